/*
 * Keeps the ordered, owned list of file types: reads them from profile files, writes them back,
 * picks the type for a file name, checks edits and produces completion dictionaries. Order carries
 * meaning, because the first type whose masks match wins and index 0 is the fallback. Links
 * between types are stored as names and also as plain pointers to other items, so whatever
 * replaces or removes items must rebuild or clear those pointers. Loading and assigning therefore
 * end by resolving links, and deleting clears links to the removed type.
 */
#include "settings/FoundList.h"

#include <algorithm>
#include <sys/stat.h>

#include "encoding/Unicode.h"
#include "platform/AtomicFile.h"
#include "settings/FileMask.h"
#include "settings/ProfileFile.h"
#include "settings/SettingsValues.h"
#include "settings/WideText.h"

namespace qarvin {
namespace {

// Only the last extension is cut, so "a/x.y.qfd" gives "x.y". A dot in first place is kept, since
// cutting there would leave an empty name.
std::u16string NameFromPath(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = file.rfind('.');
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  return DecodeUtf8(file);
}

std::u16string BaseName(std::u16string_view fileName) {
  size_t slash = fileName.rfind(u'/');
  return std::u16string(slash == std::u16string_view::npos ? fileName : fileName.substr(slash + 1));
}

bool HasMasks(const TFoundation& t) { return !SplitQuotedList(t.Options.Extensions).empty(); }

}  // namespace

// The directory must already end in a slash, because none is inserted here.
std::string ProfilePath(const std::string& userDataDir, std::u16string_view name) {
  return userDataDir + "FileType/" + EncodeUtf8(name) + ".qfd";
}

// Appends to the list without clearing it. Paths that cannot be examined are passed over silently;
// truncated profiles are kept and counted in the result.
size_t TFoundList::LoadProfiles(const std::vector<std::string>& paths) {
  size_t truncated = 0;
  for (const auto& path : paths) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) continue;
    auto type = std::make_unique<TFoundation>();
    TProfileRead r = ReadProfileFile(path, *type);
    // A file that is no profile would leave a nameless, maskless type in the list: skip it.
    if (r == TProfileRead::BadHeader || r == TProfileRead::Unreadable) continue;
    if (r == TProfileRead::Truncated) ++truncated;
    // The file's name decides the type's name, replacing whatever reading the profile set.
    type->Options.TypeName = NameFromPath(path);
    FItems.push_back(std::move(type));
  }
  // Links wait until every file is read, since a type may name one that comes later in the list.
  ResolveLinks();
  return truncated;
}

// The names go into the document in list order, including those whose profile then fails to write;
// the document itself is not saved here. Returns the number of failures, and one failure does not
// stop the rest.
size_t TFoundList::SaveProfiles(TSettingsDocument& doc, const std::string& folder) const {
  std::vector<std::u16string> names;
  for (const auto& t : FItems) names.push_back(t->Options.TypeName);
  TSettings::WriteFileTypes(doc, names);
  size_t failed = 0;
  std::string dir = folder;
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  for (const auto& t : FItems) {
    // The name is tested first, so an invalid one is counted as failed without ever becoming part
    // of a path.
    if (!IsValidFileName(t->Options.TypeName) ||
        !WriteProfileFile(dir + EncodeUtf8(t->Options.TypeName) + ".qfd", *t))
      ++failed;
  }
  return failed;
}

// Unlike LoadProfiles, this neither takes the name from the path nor resolves links. A truncated
// profile is accepted without notice. The list owns the returned type.
TFoundation* TFoundList::ImportProfile(const std::string& path) {
  auto type = std::make_unique<TFoundation>();
  TProfileRead r = ReadProfileFile(path, *type);
  if (r == TProfileRead::BadHeader || r == TProfileRead::Unreadable) return nullptr;
  FItems.push_back(std::move(type));
  return FItems.back().get();
}

// Rebuilds the pointers from LinkNames, so it can be run again after the list changes. The first
// other type with the name, ignoring case, is taken; a type never links to itself, and an unknown
// name leaves a null link. Link numbers run from 1 to 5 while LinkNames is indexed from 0.
void TFoundList::ResolveLinks() {
  for (const auto& t : FItems) {
    t->LinkedTypes.fill(nullptr);
    for (int n = 1; n <= 5; ++n) {
      const std::u16string& name = t->LinkNames[static_cast<size_t>(n - 1)];
      if (name.empty()) continue;
      for (const auto& other : FItems) {
        if (other.get() != t.get() && SameTextIgnoreCase(other->Options.TypeName, name)) {
          t->SetLink(n, other.get());
          break;
        }
      }
    }
    t->UpdateHasTags();
  }
}

size_t TFoundList::TypedProfileCount() const {
  return static_cast<size_t>(std::count_if(FItems.begin(), FItems.end(), [](const auto& t) { return HasMasks(*t); }));
}

// The index counts only types with masks, because the decrement is reached only for those. With
// masks on items 0, 2 and 3, index 1 drops to 0 at item 0, passes item 1 untouched and returns
// item 2.
TFoundation* TFoundList::TypedProfile(size_t index) const {
  for (const auto& t : FItems)
    if (HasMasks(*t) && index-- == 0) return t.get();
  return nullptr;
}

TFoundation* TFoundList::FindProfile(std::u16string_view name) const {
  for (const auto& t : FItems)
    if (SameTextIgnoreCase(t->Options.TypeName, name)) return t.get();
  return nullptr;
}

// The returned pointer survives later growth of the list, as the vector moves only the owning
// pointers. Links are not resolved here.
TFoundation* TFoundList::AddProfile(std::unique_ptr<TFoundation> type) {
  FItems.push_back(std::move(type));
  return FItems.back().get();
}

void TFoundList::DeleteProfile(size_t index) {
  if (index >= FItems.size()) return;
  TFoundation* gone = FItems[index].get();
  // Links must be cleared before the erase destroys the type, or they would dangle. LinkNames
  // stays, so a later ResolveLinks can bind the name again if such a type exists.
  for (const auto& t : FItems)
    for (auto& link : t->LinkedTypes)
      if (link == gone) link = nullptr;
  FItems.erase(FItems.begin() + static_cast<ptrdiff_t>(index));
}

// The target is the item's final index: moving 0 to 2 in A B C D first leaves B C D, then gives B
// C A D. The types themselves stay at their addresses, so links remain valid.
void TFoundList::MoveProfile(size_t from, size_t to) {
  if (from >= FItems.size() || to >= FItems.size() || from == to) return;
  auto item = std::move(FItems[from]);
  FItems.erase(FItems.begin() + static_cast<ptrdiff_t>(from));
  FItems.insert(FItems.begin() + static_cast<ptrdiff_t>(to), std::move(item));
}

// The copies are built aside and then replace the old items, so pointers to the previous types are
// invalid afterwards.
void TFoundList::AssignProfiles(const TFoundList& other) {
  if (&other == this) return;
  std::vector<std::unique_ptr<TFoundation>> items;
  items.reserve(other.FItems.size());
  for (const auto& src : other.FItems) {
    auto t = std::make_unique<TFoundation>();
    t->Assign(*src);
    t->Options.TypeName = src->Options.TypeName;
    t->LinkNames = src->LinkNames;
    t->HasTags = src->HasTags;
    items.push_back(std::move(t));
  }
  FItems = std::move(items);
  ResolveLinks();  // the copied references still point into the other list
}

bool TFoundList::ProfileMatchesFile(const TFoundation& type, std::u16string_view fileName) {
  return MatchesMaskList(BaseName(fileName), type.Options.Extensions);
}

// A result of 0 means either that the first type matched or that none did. An empty list also
// gives 0, so the index is usable only when the list has items.
size_t TFoundList::ProfileIndexForFile(std::u16string_view fileName) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (ProfileMatchesFile(*FItems[i], fileName)) return i;
  return 0;
}

// The result belongs with TypedProfile, not Profile: with masks on items 0 and 2 only, a file
// matching just item 2 gives 1. No match gives 0.
size_t TFoundList::TypedProfileIndexForFile(std::u16string_view fileName) const {
  size_t typed = 0;
  for (const auto& t : FItems) {
    if (!HasMasks(*t)) continue;
    if (ProfileMatchesFile(*t, fileName)) return typed;
    ++typed;
  }
  return 0;
}

// ---- Checks -------------------------------------------------------------------------------------

std::optional<TTypeCheckError> CheckTypeList(const TFoundList& list) {
  // Stops at the first problem and reports its index. The first type must have masks; later ones
  // may lack them, but with masks they also need a default extension.
  for (size_t i = 0; i < list.ProfileCount(); ++i) {
    const TFoundation& t = *list.Profile(i);
    const bool masks = HasMasks(t);
    if (i == 0 && !masks)
      return TTypeCheckError{i, t.Options.TypeName + u"\r\r\r\nこのファイルタイプの拡張子は必ず設定してください。",
                             u"拡張子が未設定です。"};
    if (i > 0 && masks && t.Options.DefaultExt.empty())
      return TTypeCheckError{i,
                             t.Options.TypeName + u"\r\n\r\nこのファイルタイプのデフォルトの拡張子が設定されていません。",
                             u"デフォルトの拡張子が未設定です。"};
  }
  return std::nullopt;
}

std::optional<TTypeCheckError> CheckDeleteProfile(const TFoundList& list, size_t index) {
  // Only the first type is protected. Testing the count as well keeps Profile(0) from being asked
  // of an empty list.
  if (index != 0 || list.ProfileCount() == 0) return std::nullopt;
  return TTypeCheckError{0, list.Profile(0)->Options.TypeName + u"\r\n\r\nこのファイルタイプを削除することはできません。",
                         u"削除できません。"};
}

std::optional<std::u16string> CheckTypeName(const TFoundList& list, std::u16string_view name,
                                            std::optional<size_t> except) {
  // The emptiness test guards front() and back(), which need at least one character.
  if (!name.empty() && (name.front() == u' ' || name.back() == u' '))
    return std::u16string(u"名前の先頭または末尾に半角空白文字があります。");
  if (!IsValidFileName(name)) return std::u16string(u"ファイル名として使えません。");
  // The excepted index lets a type keep its own name while being edited. Case is ignored as in
  // FindProfile and ResolveLinks, so a lookup by name has one answer.
  for (size_t i = 0; i < list.ProfileCount(); ++i)
    if ((!except || *except != i) && SameTextIgnoreCase(list.Profile(i)->Options.TypeName, name))
      return std::u16string(u"名前が重複しています。");
  return std::nullopt;
}

// ---- Completion dictionary ----------------------------------------------------------------------

std::string CompletionDictionaryPath(const std::string& userDataDir, std::u16string_view name) {
  return userDataDir + "Complete/" + EncodeUtf8(name) + ".xml";
}

static std::u16string ConvertCase(std::u16string word, TKeywordCase c) {
  auto lower = [](char16_t ch) { return FoldCase(ch); };
  auto upper = [](char16_t ch) -> char16_t {
    if (ch >= u'a' && ch <= u'z') return static_cast<char16_t>(ch - 32);
    // Full-width small letters also sit 32 above their capitals: U+FF41 becomes U+FF21.
    if (ch >= 0xFF41 && ch <= 0xFF5A) return static_cast<char16_t>(ch - 32);
    return ch;
  };
  switch (c) {
    case TKeywordCase::Lower:
      for (auto& ch : word) ch = lower(ch);
      break;
    case TKeywordCase::Upper:
      for (auto& ch : word) ch = upper(ch);
      break;
    case TKeywordCase::Capitalised:
      for (size_t i = 0; i < word.size(); ++i) word[i] = i == 0 ? upper(word[i]) : lower(word[i]);
      break;
    case TKeywordCase::Unchanged:
      break;
  }
  return word;
}

std::string CompletionDictionaryXml(const TFoundation& type, TKeywordCase letterCase) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("complete");
  root.append_attribute("face") = EncodeUtf8(u"ＭＳ ゴシック").c_str();
  root.append_attribute("color") = "#000000";
  root.append_attribute("hintcolor") = "#000000";
  root.append_attribute("bgcolor") = "#FFFFFF";
  root.append_attribute("selcolor") = "#DDEEFF";
  for (size_t i = 0; i < type.ReserveList.Count(); ++i) {
    pugi::xml_node tag = root.append_child("tag");
    tag.append_attribute("element") = EncodeUtf8(ConvertCase(type.ReserveList.Items(i)->Word, letterCase)).c_str();
    tag.append_attribute("hint") = "";
  }
  // Collects the serialised document in memory, as pugixml may hand it over in several pieces.
  struct TWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
  } writer;
  doc.save(writer, "\t", pugi::format_indent, pugi::encoding_utf8);
  // A member of a local object is not moved implicitly on return, so std::move avoids copying the
  // text.
  return std::move(writer.out);
}

bool WriteCompletionDictionary(const std::string& path, const TFoundation& type, TKeywordCase letterCase) {
  return WriteFileAtomically(path, CompletionDictionaryXml(type, letterCase));
}

// A file that fails to load and one without entries both give an empty list. A missing attribute
// reads as an empty text, and the root's name, font and colours are ignored.
std::vector<TCompletionEntry> ReadCompletionDictionary(const std::string& path) {
  std::vector<TCompletionEntry> out;
  TSettingsDocument doc;
  if (doc.LoadFromFile(path) != TSettingsLoad::Loaded) return out;
  for (pugi::xml_node tag : doc.Doc().document_element().children("tag"))
    out.push_back({DecodeUtf8(tag.attribute("element").value()), DecodeUtf8(tag.attribute("hint").value())});
  return out;
}

}  // namespace qarvin
