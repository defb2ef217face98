/*
 * Vets what the settings dialogs are about to store and does the saving. The check functions
 * return std::nullopt for an acceptable value and otherwise a finished message for the user, so a
 * caller tests the optional and shows its text. CheckTypeListValues runs CheckTypeValues over the
 * types, which relies on the mask, extension and regex checks and stops at the first problem. The
 * word-list functions turn edited text into words and merge them into a type's reserve list. The
 * saving functions pass bytes to WriteFileAtomically and turn a failure into text.
 */
#include "settings/SettingsChecks.h"

#include <algorithm>
#include <sys/stat.h>
#include <unordered_set>

#include "encoding/Unicode.h"
#include "platform/AtomicFile.h"
#include "search/OnigRegexp.h"
#include "settings/FileMask.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsValues.h"

namespace qarvin {
namespace {

// std::to_string yields only ASCII digits and a minus sign, so widening char by char is a correct
// conversion.
std::u16string Num(long v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Both bounds are named as allowed values, matching TIntRange::Contains, which is inclusive:
// kGutterDigitsRange reads as 1 to 8.
std::u16string Range(const char16_t* what, TIntRange r) {
  return std::u16string(what) + u"は " + Num(r.Min) + u" から " + Num(r.Max) + u" の範囲で指定してください。";
}

// Includes the ideographic space U+3000, so words typed with full-width spaces between them still
// separate.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u3000'; }

// A set "[...]" that never closes makes the mask match nothing at all.
bool MaskParses(std::u16string_view mask) {
  for (size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] != u'[') continue;
    size_t j = i + 1;
    if (j < mask.size() && mask[j] == u'!') ++j;
    if (j < mask.size() && mask[j] == u']') ++j;  // a leading ']' is a member
    while (j < mask.size() && mask[j] != u']') ++j;
    // j at the end means no closing bracket was found. "[]" fails because its ']' counts as a
    // member and nothing follows, while "[!]]" passes: '!' and the first ']' are skipped and the
    // second one closes.
    if (j >= mask.size()) return false;
    // Continues from the closing bracket, so a '[' inside a set is not taken for the start of
    // another one.
    i = j;
  }
  return true;
}

std::u16string Wide(const std::string& s) { return DecodeUtf8(s); }

}  // namespace

// ---- Keys -------------------------------------------------------------------------------------------

std::map<int32_t, std::vector<size_t>> FindKeyClashes(const std::vector<TKeyHolder>& holders) {
  std::map<int32_t, std::vector<size_t>> byKey;
  for (size_t i = 0; i < holders.size(); ++i)
    if (holders[i].Key != 0) byKey[holders[i].Key].push_back(i);
  // Single holders can be dropped only after the whole list has been read, since a later holder
  // may turn a key into a clash.
  std::erase_if(byKey, [](const auto& entry) { return entry.second.size() < 2; });
  return byKey;
}

std::vector<size_t> KeyHoldersOf(const std::vector<TKeyHolder>& holders, int32_t key, std::optional<size_t> except) {
  std::vector<size_t> out;
  // Without this, key 0 would match every holder that has no shortcut. Passing a holder's own
  // position as except keeps it from clashing with itself.
  if (key == 0) return out;
  for (size_t i = 0; i < holders.size(); ++i)
    if (holders[i].Key == key && (!except || *except != i)) out.push_back(i);
  return out;
}

// ---- Values -----------------------------------------------------------------------------------------

std::optional<std::u16string> CheckFileMasks(std::u16string_view masks) {
  // The split has already removed quotes and empty entries, so an empty list runs no iteration and
  // is accepted.
  for (const std::u16string& mask : SplitQuotedList(masks)) {
    if (mask.find(u'/') != std::u16string::npos)
      return u"「" + mask + u"」: マスクにフォルダは指定できません。";
    if (!MaskParses(mask)) return u"「" + mask + u"」: [ に対応する ] がありません。";
  }
  return std::nullopt;
}

std::optional<std::u16string> CheckDefaultExt(std::u16string_view ext) {
  if (ext.empty()) return std::nullopt;
  // The size test refuses a lone ".", which has no name part after the dot.
  if (ext.size() < 2 || ext[0] != u'.')
    return u"デフォルトの拡張子は「.txt」のようにピリオドから始めてください。";
  // The search starts at 1 to pass over the leading dot: ".txt" has no further dot and is
  // accepted, ".tar.gz" has one at position 4 and is refused.
  if (!IsValidFileName(ext.substr(1)) || ext.find(u'.', 1) != std::u16string_view::npos)
    return u"デフォルトの拡張子に使えない文字が含まれています。";
  return std::nullopt;
}

std::optional<std::u16string> CheckRegex(const std::u16string& pattern, bool matchCase) {
  if (pattern.empty()) return u"正規表現が空です。";
  TOnigRegexp re;
  re.MatchCase = matchCase;
  if (re.Compile(pattern, true)) return std::nullopt;
  // A compile can also fail because the library is not loaded. That is ruled out first, so the
  // error text below is only requested from a library that is there.
  if (!RegexLibrary().Available()) return u"正規表現ライブラリを読み込めません。";
  return u"「" + pattern + u"」: " + Wide(RegexLibrary().ErrorText(re.LastError()));
}

// Reports only the first problem, in the order of the tests below, so a type with several bad
// values needs one correction per attempt.
std::optional<std::u16string> CheckTypeValues(const TFoundation& type) {
  const TFoundationOptions& o = type.Options;
  if (auto e = CheckFileMasks(o.Extensions)) return e;
  if (auto e = CheckDefaultExt(o.DefaultExt)) return e;
  // The widths are a list of single values and not a range, so 3 or 5 is refused although it lies
  // between valid ones.
  if (std::find(std::begin(kTypeTabWidths), std::end(kTypeTabWidths), o.TabWidth) == std::end(kTypeTabWidths))
    return u"タブの幅は 2、4、6、8 のいずれかです。";
  if (!kMarginRange.Contains(o.LeftMargin)) return Range(u"左マージン", kMarginRange);
  if (!kMarginRange.Contains(o.TopMargin)) return Range(u"上マージン", kMarginRange);
  if (!kGutterDigitsRange.Contains(o.MinGutterDigits)) return Range(u"行番号の桁数", kGutterDigitsRange);
  if (!kWrapColumnRange.Contains(o.WrapColumn)) return Range(u"折り返し桁", kWrapColumnRange);
  if (o.WrapMode > 2) return u"折り返しの方法が正しくありません。";
  // Written as a negated range test so that NaN is refused too: every comparison with NaN is
  // false, which makes the negation true.
  if (!(o.FontSize >= 1.0f && o.FontSize <= 500.0f)) return u"フォントサイズが正しくありません。";
  for (const TVertLine& v : type.VertLines)
    if (!kGuideColumnRange.Contains(v.Column)) return Range(u"ガイドラインの桁", kGuideColumnRange);
  for (size_t i = 0; i < type.KeywordList.Count(); ++i) {
    const TKeywordRec* k = type.KeywordList.Items(i);
    if (auto e = CheckRegex(k->Pattern, k->MatchCase != 0)) return u"正規表現キーワード " + *e;
  }
  for (size_t i = 0; i < type.Brackets.Count(); ++i) {
    const TBracketRec* b = type.Brackets.Items(i);
    if (b->StartText.empty() || b->EndText.empty()) return u"複数行コメントの開始文字列と終了文字列を指定してください。";
  }
  // The links checked are items 1 to 5, and the same n serves as the number in the messages.
  for (int n = 1; n <= 5; ++n) {
    const TBlockRec* link = type.Links.Items(n);
    // A link with both texts empty is unused and accepted; one with only one of them is an error.
    if (link->StartText.empty() && link->EndText.empty()) continue;
    if (link->StartText.empty() || link->EndText.empty())
      return u"リンク " + Num(n) + u" の開始文字列と終了文字列を指定してください。";
    // Only texts flagged as regular expressions are compiled. A plain start text such as "(" is
    // accepted, though it would not compile as a pattern.
    if (link->StartRegex)
      if (auto e = CheckRegex(link->StartText, link->StartMatchCase != 0)) return u"リンク " + Num(n) + u" " + *e;
    if (link->EndRegex)
      if (auto e = CheckRegex(link->EndText, link->EndMatchCase != 0)) return u"リンク " + Num(n) + u" " + *e;
  }
  return std::nullopt;
}

std::optional<TTypeCheckError> CheckTypeListValues(const TFoundList& list) {
  for (size_t i = 0; i < list.ProfileCount(); ++i) {
    // The position i goes into the error here, because CheckTypeValues sees one type and not its
    // place in the list.
    if (auto e = CheckTypeValues(*list.Profile(i)))
      return TTypeCheckError{i, list.Profile(i)->Options.TypeName + u"\r\n\r\n" + *e, u"設定値が正しくありません。"};
  }
  // Reached only when each type has passed by itself; what remains is the check of the list as a
  // whole.
  return CheckTypeList(list);
}

// ---- Word lists -------------------------------------------------------------------------------------

std::vector<std::u16string> ParseWordList(std::u16string_view text) {
  std::vector<std::u16string> words;
  std::unordered_set<std::u16string> seen;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !IsBlank(text[j])) ++j;
    // Blanks at the end of the text leave j equal to i, and no empty word is added.
    if (j > i) {
      std::u16string w(text.substr(i, j - i));
      // insert copies w, so moving it afterwards is allowed. Words compare exactly: "if else if"
      // gives "if" and "else", but "If" and "if" are both kept.
      if (seen.insert(w).second) words.push_back(std::move(w));
    }
    i = j;
  }
  return words;
}

// The line feed after each word counts as a blank for ParseWordList, which therefore reads the
// same words back.
std::u16string WordListText(const std::vector<std::u16string>& words) {
  std::u16string out;
  for (const std::u16string& w : words) {
    out += w;
    out += u'\n';
  }
  return out;
}

std::vector<std::u16string> ReservedWords(const TFoundation& type) {
  std::vector<std::u16string> words;
  words.reserve(type.ReserveList.Count());
  for (size_t i = 0; i < type.ReserveList.Count(); ++i) words.push_back(type.ReserveList.Items(i)->Word);
  return words;
}

void SetReservedWords(TFoundation& type, const std::vector<std::u16string>& words, const TReserveRec& colour) {
  TReserveList& list = type.ReserveList;
  std::vector<TReserveRec> kept;
  kept.reserve(words.size());
  for (const std::u16string& w : words) {
    // Starts as a new word in the given colour; a record already in the list under the same text
    // replaces it whole, and the first match wins.
    TReserveRec rec = colour;
    rec.Word = w;
    for (size_t i = 0; i < list.Count(); ++i) {
      if (list.Items(i)->Word == w) {
        rec = *list.Items(i);
        break;
      }
    }
    kept.push_back(std::move(rec));
  }
  // The old records are needed until kept is complete, so the list is cleared only now. colour has
  // also been copied by then and may refer to a record of this same list.
  list.Clear();
  for (const TReserveRec& r : kept) list.Add(r);
  // Must follow the last Add so that the hash covers the new records.
  list.BuildHash();
}

// ---- Saving -----------------------------------------------------------------------------------------

std::optional<std::u16string> SaveSettingsFile(TSettingsDocument& doc, const std::string& path) {
  std::string error;
  // The writer may fail without giving a reason; a general message then stands in, so the user
  // never sees a bare path.
  if (!WriteFileAtomically(path, doc.SaveToBytes(), &error))
    return Wide(path) + u"\r\n" + (error.empty() ? std::u16string(u"書き込めませんでした。") : Wide(error));
  return std::nullopt;
}

std::vector<TProfileWriteError> SaveProfileFiles(const TFoundList& list, TSettingsDocument& doc,
                                                 const std::string& folder) {
  std::vector<std::u16string> names;
  for (size_t i = 0; i < list.ProfileCount(); ++i) names.push_back(list.Profile(i)->Options.TypeName);
  // This puts the type names into doc; SaveSettingsFile is not called here, so saving the document
  // remains a separate step for the caller.
  TSettings::WriteFileTypes(doc, names);
  std::string dir = folder;
  // The file names are appended directly to dir, so it must end in a slash. The result of mkdir is
  // not looked at: it fails normally when the folder exists, and a folder that could not be made
  // shows up as a write error for the files below.
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  ::mkdir(dir.c_str(), 0777);
  std::vector<TProfileWriteError> failed;
  for (size_t i = 0; i < list.ProfileCount(); ++i) {
    const TFoundation& t = *list.Profile(i);
    // The type name becomes part of the path, where a '/' would point to another folder. A bad
    // name is reported and skipped, and the remaining profiles are still written.
    if (!IsValidFileName(t.Options.TypeName)) {
      failed.push_back({t.Options.TypeName, u"ファイル名として使えません。"});
      continue;
    }
    std::string error;
    if (!WriteFileAtomically(dir + EncodeUtf8(t.Options.TypeName) + ".qfd", WriteProfile(t), &error))
      failed.push_back({t.Options.TypeName, error.empty() ? std::u16string(u"書き込めませんでした。") : Wide(error)});
  }
  return failed;
}

}  // namespace qarvin
