/*
 * Converts one file type between its in-memory form and a little-endian binary profile. Reading
 * checks a four-byte header, then runs a bounds-checked cursor over a body shared by both versions
 * and a tail that differs by version. Afterwards the options are brought into range, the keyword
 * hash is built and the base colours are synchronised, even if the data ended early. Writing emits
 * version 2 in the order the reader expects, because fields carry no names or tags. A field added
 * or moved on one side must change on the other too, or what follows it is misread.
 */
#include "settings/ProfileFile.h"

#include <cmath>
#include <cstring>

#include "platform/AtomicFile.h"

namespace qarvin {
namespace {

// Where each colour item of the file lives in the colour set: the file keeps its own order.
constexpr int kFileColorOrder[ColorItemCount] = {
    ciBase,         ciSymbol,       ciDigit,       ciLetter,     ciWideSymbol,   ciWideDigit,   ciWideLetter,
    ciHiragana,     ciKatakana,     ciKanji,       ciHalfKanaPunct, ciHalfKatakana, ciHangul,   ciUrl,
    ciMail,         ciSelection,    ciTagElement,  ciTagAttr,    ciTagValue,     ciOtherUnicode, ciSearchMatch,
    ciTag,          ciBin1,         ciBin1 + 1,    ciBin1 + 2,   ciBin1 + 3,     ciOct1,        ciOct1 + 1,
    ciOct1 + 2,     ciOct1 + 3,     ciDec1,        ciDec1 + 1,   ciDec1 + 2,     ciDec1 + 3,    ciHex1,
    ciHex1 + 1,     ciHex1 + 2,     ciHex1 + 3,    ciQuote1,     ciQuote1 + 1,   ciQuote1 + 2,  ciQuote1 + 3,
    ciComment1,     ciComment1 + 1, ciComment1 + 2, ciComment1 + 3};

// A bounds-checked cursor: the first read past the end fails, and every later one too.
class TReader {
 public:
  explicit TReader(std::string_view data) : FData(data) {}
  bool Ok() const { return FOk; }
  bool AtEnd() const { return FPos >= FData.size(); }
  size_t Left() const { return FData.size() - FPos; }

  bool Byte(uint8_t& v) {
    if (!Need(1)) return false;
    v = static_cast<uint8_t>(FData[FPos++]);
    return true;
  }
  // Assembles the value from bytes, lowest first, so the machine's own byte order does not matter:
  // 90 01 00 00 gives 0x190, which is 400. The cast through uint8_t keeps a byte of 0x80 or more
  // from spreading its sign into the higher bits.
  bool Int(int32_t& v) {
    if (!Need(4)) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(FData[FPos + i])) << (8 * i);
    FPos += 4;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool Color(uint32_t& v) {
    int32_t i;
    if (!Int(i)) return false;
    v = static_cast<uint32_t>(i);
    return true;
  }
  // The file holds the float's 32 bits as an integer and memcpy carries them over unchanged. NaN
  // and infinity can therefore come out of here; Sanitize deals with them for the font size.
  bool Float(float& v) {
    int32_t i;
    if (!Int(i)) return false;
    uint32_t u = static_cast<uint32_t>(i);
    std::memcpy(&v, &u, 4);
    return true;
  }
  // A text is a 16-bit byte count followed by UTF-16 code units, low byte first in both. "ab" is
  // stored as 04 00 61 00 62 00.
  bool Text(std::u16string& s) {
    if (!Need(2)) return false;
    size_t len = static_cast<uint8_t>(FData[FPos]) | (static_cast<size_t>(static_cast<uint8_t>(FData[FPos + 1])) << 8);
    FPos += 2;
    // An odd byte count cannot hold whole code units, so it fails the cursor just as a read past
    // the end does. The test comes before the resize, so a bad length allocates nothing.
    if (len % 2 != 0 || !Need(len)) return FOk = false;
    s.resize(len / 2);
    for (size_t i = 0; i < len / 2; ++i)
      s[i] = static_cast<char16_t>(static_cast<uint8_t>(FData[FPos + 2 * i]) |
                                   (static_cast<uint8_t>(FData[FPos + 2 * i + 1]) << 8));
    FPos += len;
    return true;
  }
  // A count of entries each at least MinSize bytes long: a count the rest of the file cannot hold
  // is a bad value, not a reason to loop or allocate.
  bool Count(int32_t& n, size_t minSize) {
    if (!Int(n)) return false;
    // Dividing the remaining bytes avoids the overflow that multiplying the count could cause.
    // With 100 bytes left and entries of at least 12 bytes, a count of 8 passes and 9 fails.
    // MinSize must not be zero.
    if (n < 0 || static_cast<size_t>(n) > Left() / minSize) return FOk = false;
    return true;
  }

 private:
  bool Need(size_t n) {
    // FPos moves only after a successful check, so it never passes the end and the subtraction
    // cannot wrap. FOk is not set back to true, which makes the first failure final.
    if (!FOk || FData.size() - FPos < n) return FOk = false;
    return true;
  }
  std::string_view FData;
  size_t FPos = 0;
  bool FOk = true;
};

// The counterpart of TReader, with the same encodings appended to FOut. It keeps no error state.
class TWriter {
 public:
  void Byte(uint8_t v) { FOut.push_back(static_cast<char>(v)); }
  void Int(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) FOut.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
  }
  void Color(uint32_t v) { Int(static_cast<int32_t>(v)); }
  void Float(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    Int(static_cast<int32_t>(u));
  }
  void Text(const std::u16string& s) {
    // The length field holds 16 bits: a longer text is cut at a character boundary.
    size_t n = std::min<size_t>(s.size(), 0x7FFF);
    // 0x7FFF units make 65534 bytes, the largest even count the field can hold. A high surrogate
    // in last place has lost its partner to the cut, so it is dropped as well.
    if (n > 0 && n < s.size() && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
    uint16_t len = static_cast<uint16_t>(2 * n);
    Byte(len & 0xFF);
    Byte(len >> 8);
    for (size_t i = 0; i < n; ++i) {
      Byte(s[i] & 0xFF);
      Byte(s[i] >> 8);
    }
  }
  std::string FOut;
};

constexpr size_t kMinColorItem = 10;                 // fg, bk, style, flag
constexpr size_t kMinKeyword1 = 2 + kMinColorItem;  // empty word + colour
// 14 bytes: the length field of an empty pattern, two colours and four single bytes.
constexpr size_t kMinKeyword2 = 2 + 4 + 4 + 1 + 1 + 1 + 1;
constexpr size_t kMinBracket = 2 + 2 + 2 + 4 + 4 + 1 + 8;
constexpr size_t kMinVertLine = 8;

// The chain reads in file order and stops at the first failure; the members after it keep their
// earlier values.
bool ReadItem(TReader& r, TColorItem& item) {
  return r.Color(item.Fore) && r.Color(item.Back) && r.Byte(item.Style) && r.Byte(item.Flag);
}

// A record enters the list once its fields are all read, so a failure leaves the complete records
// before it in place and drops the partial one.
bool ReadBrackets(TReader& r, TBracketList& list) {
  int32_t n;
  if (!r.Count(n, kMinBracket)) return false;
  for (int32_t i = 0; i < n; ++i) {
    TBracketRec b;
    if (!(r.Text(b.StartText) && r.Text(b.EndText) && r.Text(b.EscapeChar) && r.Color(b.Fore) && r.Color(b.Back) &&
          r.Byte(b.Style) && r.Byte(b.StartMatchCase) && r.Byte(b.StartWholeWord) && r.Byte(b.Nest) &&
          r.Byte(b.EndMatchCase) && r.Byte(b.EndWholeWord) && r.Byte(b.Spare) && r.Byte(b.Flag)))
      return false;
    list.Add(std::move(b));
  }
  return true;
}

// The order of the fields must stay that of ReadBrackets.
void WriteBrackets(TWriter& w, const TBracketList& list) {
  w.Int(static_cast<int32_t>(list.Count()));
  for (size_t i = 0; i < list.Count(); ++i) {
    const TBracketRec& b = *list.Items(i);
    w.Text(b.StartText);
    w.Text(b.EndText);
    w.Text(b.EscapeChar);
    w.Color(b.Fore);
    w.Color(b.Back);
    w.Byte(b.Style);
    w.Byte(b.StartMatchCase);
    w.Byte(b.StartWholeWord);
    w.Byte(b.Nest);
    w.Byte(b.EndMatchCase);
    w.Byte(b.EndWholeWord);
    w.Byte(b.Spare);
    w.Byte(b.Flag);
  }
}

template <class T>
T ClampTo(T v, T lo, T hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// Values the editor divides by or sizes with: a hostile or damaged file must not reach it with
// one that would break it. Values within their range are kept as they are.
void Sanitize(TFoundationOptions& o) {
  // A width out of range falls back to 4 instead of the nearest limit: 0 and 200 both become 4,
  // while 32 stays.
  if (o.TabWidth < 1 || o.TabWidth > 32) o.TabWidth = 4;
  o.LeftMargin = ClampTo(o.LeftMargin, 0, 20);
  o.TopMargin = ClampTo(o.TopMargin, 0, 20);
  o.MinGutterDigits = ClampTo(o.MinGutterDigits, 1, 8);
  if (o.WrapMode > 2) o.WrapMode = 0;
  // Here the nearest limit is taken: 5 becomes 20 and 5000 becomes 1000.
  o.WrapColumn = ClampTo(o.WrapColumn, 20, 1000);
  // NaN would slip through both comparisons, since they are false for it, so isfinite is tested
  // first.
  if (!std::isfinite(o.FontSize) || o.FontSize < 1.0f || o.FontSize > 500.0f) o.FontSize = 10.0f;
  o.LineSpacing = ClampTo(o.LineSpacing, 0, 100);
  if (o.DefaultRetCode < 0 || o.DefaultRetCode > 2) o.DefaultRetCode = 0;
}

// Items 2 to 15 of both versions, up to and including the guide lines.
bool ReadBody(TReader& r, TFoundation& t, TBracketList& commentList) {
  for (int k = 0; k < ColorItemCount; ++k) {
    TColorItem* item = t.Colors.Items(kFileColorOrder[k]);
    // Items that have an extended record store two texts and a flag ahead of their colours.
    // Whether ItemEx returns a record thus decides how many bytes the item takes up, here and in
    // WriteProfile.
    if (TColorItemEx* ex = t.Colors.ItemEx(kFileColorOrder[k])) {
      if (!(r.Text(ex->Text1) && r.Text(ex->Text2) && r.Byte(ex->ExFlag))) return false;
    }
    if (!ReadItem(r, *item)) return false;
  }
  uint8_t caseSensitive;
  if (!r.Byte(t.Colors.UrlMailOn) || !r.Byte(caseSensitive)) return false;
  t.ReserveList.SetCaseSensitive(caseSensitive != 0);

  int32_t n;
  if (!r.Count(n, kMinKeyword1)) return false;
  for (int32_t i = 0; i < n; ++i) {
    TReserveRec w;
    if (!(r.Text(w.Word) && r.Color(w.Fore) && r.Color(w.Back) && r.Byte(w.Style) && r.Byte(w.Flag))) return false;
    t.ReserveList.Add(std::move(w));
  }
  if (!r.Count(n, kMinKeyword2)) return false;
  for (int32_t i = 0; i < n; ++i) {
    TKeywordRec k;
    if (!(r.Text(k.Pattern) && r.Color(k.Fore) && r.Color(k.Back) && r.Byte(k.Style) && r.Byte(k.MatchCase) &&
          r.Byte(k.WholeWord) && r.Byte(k.Flag)))
      return false;
    t.KeywordList.Add(std::move(k));
  }
  // The caller chooses the target: OldBrackets for version 1, whose tail brings a second list, and
  // Brackets for version 2.
  if (!ReadBrackets(r, commentList)) return false;

  int32_t links;
  if (!r.Int(links)) return false;
  // Records are read only for a count of 5; after any other value reading goes straight on with
  // the options. The link items are numbered from 1.
  if (links == 5) {
    for (int i = 1; i <= 5; ++i) {
      TBlockRec& b = *t.Links.Items(i);
      if (!(r.Text(b.StartText) && r.Text(b.EndText) && r.Byte(b.StartMatchCase) && r.Byte(b.StartWholeWord) &&
            r.Byte(b.StartRegex) && r.Byte(b.EndMatchCase) && r.Byte(b.EndWholeWord) && r.Byte(b.EndRegex)))
        return false;
    }
  }

  TFoundationOptions& o = t.Options;
  if (!(r.Text(o.Extensions) && r.Text(o.DefaultExt) && r.Text(o.FindList) && r.Text(o.FontName))) return false;
  // The order of these pointers is the file order, and WriteProfile repeats it. Swapping two
  // entries on one side alone would exchange two colours without any error.
  uint32_t* colors[] = {&o.RulerColor,   &o.CaretLineColor,  &o.SpaceMarkColor,   &o.DBSpaceMarkColor, &o.TabMarkColor,
                        &o.EofMarkColor, &o.RetMarkColor,    &o.WrapMarkColor,    &o.RulerCaretColor,  &o.RulerBackColor,
                        &o.LeftBarBackColor, &o.LeftBarColor, &o.MarkColor};
  for (uint32_t* c : colors)
    if (!r.Color(*c)) return false;
  uint8_t* shows[] = {&o.ShowRuler,   &o.ShowLeftBar, &o.ShowSpaceMark, &o.ShowDBSpaceMark, &o.ShowTabMark,
                      &o.ShowEofMark, &o.ShowRetMark, &o.ShowWrapMark,  &o.ShowCaretLine};
  for (uint8_t* s : shows)
    if (!r.Byte(*s)) return false;
  if (!(r.Int(o.TabWidth) && r.Byte(o.SpareFlag) && r.Int(o.LineSpacing) && r.Int(o.AutoIndent) &&
        r.Int(o.SpareNumber) && r.Byte(o.KeepColumn) && r.Int(o.LeftMargin) && r.Int(o.TopMargin) &&
        r.Int(o.MinGutterDigits) && r.Float(o.FontSize) && r.Byte(o.WrapMode) && r.Int(o.WrapColumn) &&
        r.Color(o.BracketColor)))
    return false;
  if (!(r.Byte(o.HighlightBraces) && r.Byte(o.HighlightParens) && r.Byte(o.HighlightSquare) &&
        r.Byte(o.HighlightAngle) && r.Byte(o.ScrollMovesCaret) && r.Byte(o.CompletionMode)))
    return false;
  if (!(r.Text(t.Colors.SpareText) && r.Byte(t.Colors.SpareByte))) return false;

  if (!r.Count(n, kMinVertLine)) return false;
  for (int32_t i = 0; i < n; ++i) {
    TVertLine v;
    if (!(r.Int(v.Column) && r.Color(v.Color))) return false;
    // A damaged column is moved into range, not rejected: 0 becomes 1 and 9999 becomes 2000.
    // ParseProfileSource accepts the same range.
    v.Column = ClampTo(v.Column, 1, 2000);
    t.VertLines.push_back(v);
  }
  return true;
}

// Unlike the version 1 tail, this one has to be complete: a missing field makes the result
// Truncated, and the fields before it keep what was read.
bool ReadVersion2Tail(TReader& r, TFoundation& t) {
  TFoundationOptions& o = t.Options;
  if (!(r.Byte(o.CompletionEnabled) && r.Color(o.MarkBorderColor) && r.Int(o.DefaultCodePage) &&
        r.Int(o.DefaultRetCode)))
    return false;
  for (auto& name : t.LinkNames)
    if (!r.Text(name)) return false;
  return true;
}

// Version 1 may stop anywhere after the guide lines; what is missing keeps its default.
bool ReadVersion1Tail(TReader& r, TFoundation& t) {
  TFoundationOptions& o = t.Options;
  // Set before the first early return, so that a file without these fields still gets them. 932 is
  // the Windows code page for Shift-JIS, and 0 stands for CRLF.
  o.DefaultCodePage = 932;
  o.DefaultRetCode = 0;
  // The AtEnd tests tell a file that stops between two fields, which counts as complete, from one
  // that stops inside a field. With two bytes left where a four-byte colour is due, the read fails
  // and the result is Truncated.
  if (r.AtEnd()) return true;
  if (!ReadBrackets(r, t.Brackets)) return false;
  if (r.AtEnd()) return true;
  if (!r.Byte(o.CompletionEnabled)) return false;
  if (r.AtEnd()) return true;
  if (!r.Color(o.MarkBorderColor)) return false;
  if (r.AtEnd()) return true;
  // Read into locals so that both options change together: a file that ends after the code page
  // keeps both defaults.
  int32_t cp, ret;
  if (!(r.Int(cp) && r.Int(ret))) return false;
  o.DefaultCodePage = cp;
  o.DefaultRetCode = ret;
  return true;
}

}  // namespace

TProfileRead ReadProfile(std::string_view bytes, TFoundation& t) {
  // Tested before anything is stored, so BadHeader leaves the type untouched. The header is 00 FE
  // FF and a version byte of 1 or 2.
  if (bytes.size() < 4 || bytes[0] != '\x00' || bytes[1] != '\xFE' || bytes[2] != '\xFF' ||
      (bytes[3] != '\x01' && bytes[3] != '\x02'))
    return TProfileRead::BadHeader;
  const bool version1 = bytes[3] == '\x01';
  TReader r(bytes.substr(4));
  bool ok = ReadBody(r, t, version1 ? t.OldBrackets : t.Brackets);
  if (ok) ok = version1 ? ReadVersion1Tail(r, t) : ReadVersion2Tail(r, t);
  // These steps also run after a failed read, because the caller may keep a partly read type. They
  // must follow the reading: the hash needs the finished word list, and the range checks need the
  // final options.
  Sanitize(t.Options);
  t.ReserveList.BuildHash();
  t.SyncBaseColors();
  return ok ? TProfileRead::Complete : TProfileRead::Truncated;
}

TProfileRead ReadProfileFile(const std::string& path, TFoundation& type) {
  std::string bytes;
  // The type is not touched on this path; the size limit is handed to the read itself.
  if (!ReadWholeFile(path, bytes, kMaxProfileSize)) return TProfileRead::Unreadable;
  return ReadProfile(bytes, type);
}

// Produces version 2 whichever version the type was read from.
std::string WriteProfile(const TFoundation& t) {
  TWriter w;
  w.FOut.reserve(4096);
  w.Byte(0x00);
  w.Byte(0xFE);
  w.Byte(0xFF);
  w.Byte(0x02);
  for (int k = 0; k < ColorItemCount; ++k) {
    const TColorItem* item = t.Colors.Items(kFileColorOrder[k]);
    if (const TColorItemEx* ex = t.Colors.ItemEx(kFileColorOrder[k])) {
      w.Text(ex->Text1);
      w.Text(ex->Text2);
      w.Byte(ex->ExFlag);
    }
    w.Color(item->Fore);
    w.Color(item->Back);
    w.Byte(item->Style);
    w.Byte(item->Flag);
  }
  w.Byte(t.Colors.UrlMailOn);
  w.Byte(t.ReserveList.CaseSensitive() ? 1 : 0);
  w.Int(static_cast<int32_t>(t.ReserveList.Count()));
  for (size_t i = 0; i < t.ReserveList.Count(); ++i) {
    const TReserveRec& r = *t.ReserveList.Items(i);
    w.Text(r.Word);
    w.Color(r.Fore);
    w.Color(r.Back);
    w.Byte(r.Style);
    w.Byte(r.Flag);
  }
  w.Int(static_cast<int32_t>(t.KeywordList.Count()));
  for (size_t i = 0; i < t.KeywordList.Count(); ++i) {
    const TKeywordRec& k = *t.KeywordList.Items(i);
    w.Text(k.Pattern);
    w.Color(k.Fore);
    w.Color(k.Back);
    w.Byte(k.Style);
    w.Byte(k.MatchCase);
    w.Byte(k.WholeWord);
    w.Byte(k.Flag);
  }
  // Only Brackets is written; version 2 has no place for OldBrackets.
  WriteBrackets(w, t.Brackets);
  // ReadBody reads the link records only when it finds exactly this number.
  w.Int(5);
  for (int i = 1; i <= 5; ++i) {
    const TBlockRec& b = *t.Links.Items(i);
    w.Text(b.StartText);
    w.Text(b.EndText);
    w.Byte(b.StartMatchCase);
    w.Byte(b.StartWholeWord);
    w.Byte(b.StartRegex);
    w.Byte(b.EndMatchCase);
    w.Byte(b.EndWholeWord);
    w.Byte(b.EndRegex);
  }
  const TFoundationOptions& o = t.Options;
  w.Text(o.Extensions);
  w.Text(o.DefaultExt);
  w.Text(o.FindList);
  w.Text(o.FontName);
  for (uint32_t c : {o.RulerColor, o.CaretLineColor, o.SpaceMarkColor, o.DBSpaceMarkColor, o.TabMarkColor,
                     o.EofMarkColor, o.RetMarkColor, o.WrapMarkColor, o.RulerCaretColor, o.RulerBackColor,
                     o.LeftBarBackColor, o.LeftBarColor, o.MarkColor})
    w.Color(c);
  for (uint8_t s : {o.ShowRuler, o.ShowLeftBar, o.ShowSpaceMark, o.ShowDBSpaceMark, o.ShowTabMark, o.ShowEofMark,
                    o.ShowRetMark, o.ShowWrapMark, o.ShowCaretLine})
    w.Byte(s);
  w.Int(o.TabWidth);
  w.Byte(o.SpareFlag);
  w.Int(o.LineSpacing);
  w.Int(o.AutoIndent);
  w.Int(o.SpareNumber);
  w.Byte(o.KeepColumn);
  w.Int(o.LeftMargin);
  w.Int(o.TopMargin);
  w.Int(o.MinGutterDigits);
  w.Float(o.FontSize);
  w.Byte(o.WrapMode);
  w.Int(o.WrapColumn);
  w.Color(o.BracketColor);
  for (uint8_t b : {o.HighlightBraces, o.HighlightParens, o.HighlightSquare, o.HighlightAngle, o.ScrollMovesCaret,
                    o.CompletionMode})
    w.Byte(b);
  w.Text(t.Colors.SpareText);
  w.Byte(t.Colors.SpareByte);
  w.Int(static_cast<int32_t>(t.VertLines.size()));
  for (const TVertLine& v : t.VertLines) {
    w.Int(v.Column);
    w.Color(v.Color);
  }
  w.Byte(o.CompletionEnabled);
  w.Color(o.MarkBorderColor);
  w.Int(o.DefaultCodePage);
  w.Int(o.DefaultRetCode);
  for (const auto& name : t.LinkNames) w.Text(name);
  // FOut is a member of a local object, which a plain return would copy; the explicit move hands
  // over the buffer.
  return std::move(w.FOut);
}

// The bytes are built completely in memory before the file is written; the result is that of the
// write.
bool WriteProfileFile(const std::string& path, const TFoundation& type) {
  return WriteFileAtomically(path, WriteProfile(type));
}

}  // namespace qarvin
