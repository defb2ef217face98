/*
 * Splits text rows into coloured runs, with everything a row needs from the row above held in a
 * pooled TRowState. ScanRow starts from that state, tries the constructs at each position in a
 * fixed order of priority and stores the row's own end state; it fills the shared column buffers
 * only when colours are wanted. ParseRows and ParseOn run it without colours to bring states up to
 * date, while ColorRow runs it with colours and then paints keyword patterns on top. Because each
 * result depends on the row above, rows have to be parsed from the top down.
 */
#include "syntax/StringParser.h"

#include <algorithm>

#include "search/OnigRegexp.h"
#include "syntax/BaseStringsSource.h"
#include "text/CharClass.h"

namespace qarvin {

namespace {

// The shared column buffers: they grow by doubling and never shrink, so colouring allocates nothing once
// the longest row has been seen.
struct TColumnBuffers {
  // Both vectors have the same size, and entry i belongs to column i of the row coloured last.
  // Entries beyond that row's length are left over from earlier rows.
  std::vector<TColumnAttr> Attrs;
  std::vector<uint8_t> Blocks;
  void Reserve(size_t n) {
    if (n <= Attrs.size()) return;
    // Sizes are doublings of 256: a first row of 600 characters gives 1024 entries.
    size_t size = std::max<size_t>(Attrs.size(), 256);
    while (size < n) size *= 2;
    Attrs.resize(size);
    Blocks.resize(size);
  }
};

// One instance serves all parsers, so colouring a row overwrites the previous result, whichever
// parser made it.
TColumnBuffers& Buffers() {
  static TColumnBuffers buffers;
  return buffers;
}

bool IsCommentKind(uint16_t k) { return k >= 11 && k <= 14; }
bool IsQuoteKind(uint16_t k) { return k >= 60 && k <= 63; }
bool IsBracketKind(uint16_t k) { return k == rkBracket || k == rkBracketClosed; }
bool IsBlankKind(uint16_t k) { return k == rkTab || k == rkSpace || k == rkWideSpace; }

// Does Ch continue a run of the given kind (a number, a word run, a URL) carried over from the row above?
bool Continues(uint16_t Kind, char16_t c) {
  switch (Kind) {
    case 5:
    case 84: case 85: case 86: case 87:
      return c >= u'0' && c <= u'9';
    case 56: case 57: case 58: case 59:
      return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
    case 78: case 79: case 80: case 81:
      return c >= u'0' && c <= u'7';
    case 74: case 75: case 76: case 77:
      return c == u'0' || c == u'1';
    // A carried word run takes digits as well as letters, so if "ab" wraps before "12c", the
    // second part stays one run of the same kind.
    case 18: {
      uint8_t k = CharClass(c);
      return k == ccLetter || k == ccDigit;
    }
    case 26: return c >= 0xFF10 && c <= 0xFF19;
    case 30: return (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
    // U+30FC, the prolonged sound mark, is accepted explicitly so that it does not break a
    // Hiragana run.
    case 34: return CharClass(c) == ccHiragana || c == 0x30FC;
    case 38: return CharClass(c) == ccKatakana || (c >= 0x3099 && c <= 0x309C);
    case 42: return CharClass(c) == ccKanji;
    case 50: return c >= 0xFF66 && c <= 0xFF9F;
    case 88: return c >= 0xAC00 && c <= 0xD7A3;
    case 54: return IsUrlChar(c);
    case 55: return IsMailChar(c);
    default: return false;
  }
}

// Kinds of runs that go on over a wrapped row end.
bool IsCarriedRun(uint16_t k) {
  // Comments, quotes and brackets are absent because ScanRow resumes them in branches of its own.
  // Kinds 74..81 are the binary and octal families, which lie next to each other.
  switch (k) {
    case 5: case 18: case 26: case 30: case 34: case 38: case 42: case 50: case 88: case 54: case 55:
      return true;
    default:
      return (k >= 56 && k <= 59) || (k >= 74 && k <= 81) || (k >= 84 && k <= 87);
  }
}

}  // namespace

// The pointer holds only until a longer row makes the buffers grow.
const TColumnAttr* ColumnAttrBuffer() { return Buffers().Attrs.data(); }
const uint8_t* ColumnBlockBuffer() { return Buffers().Blocks.data(); }

// What one file type contributes to the token scan, gathered once per parser.
struct TStringParser::TRules {
  struct TNumber {
    std::u16string Prefix;
    uint16_t Kind;
  };
  const TFoundation* Type = nullptr;
  std::array<std::u16string, 4> Comments;
  // A 0 here means that no quote or escape character is set.
  std::array<char16_t, 4> Quotes{};
  std::array<char16_t, 4> Escapes{};
  char16_t TagStart = 0, TagEnd = 0;
  std::vector<TNumber> Numbers;
  bool Url = false;
  // Characters at which anything but a plain run may start; everything else takes the fast path.
  std::vector<uint64_t> Starts = std::vector<uint64_t>(1024, 0);
  bool AnyStart = false;

  // Keeps one bit for each 16-bit character in 1024 words of 64 bits. Marking 'h' (104) sets bit
  // 40 of word 1, and its upper-case form 'H' (72) sets bit 8 of the same word, so texts that
  // ignore case are found too.
  void Mark(char16_t c) {
    Starts[c >> 6] |= uint64_t(1) << (c & 63);
    char16_t u = UpperChar(c);
    Starts[u >> 6] |= uint64_t(1) << (u & 63);
  }
  void Mark(const std::u16string& s) {
    if (!s.empty()) Mark(s[0]);
  }
  // May say yes for a character that starts nothing, which costs only time. A wrong no would make
  // ScanRow skip steps 3 to 9 and lose the construct.
  bool MayStart(char16_t c) const {
    if (AnyStart) return true;
    char16_t u = UpperChar(c);
    return ((Starts[c >> 6] >> (c & 63)) & 1) || ((Starts[u >> 6] >> (u & 63)) & 1);
  }

  // Every text that ScanRow looks for behind MayStart has to be marked here. The comment, quote,
  // tag and number texts are copied, so a parser does not see later changes to them in the type.
  explicit TRules(const TFoundation& T) : Type(&T) {
    const TColorList& c = T.Colors;
    for (int k = 0; k < 4; ++k) {
      Comments[k] = c.ItemEx(ciComment1 + k)->Text1;
      Mark(Comments[k]);
      const TColorItemEx* q = c.ItemEx(ciQuote1 + k);
      Quotes[k] = q->Text1.empty() ? 0 : q->Text1[0];
      Escapes[k] = q->Text2.empty() ? 0 : q->Text2[0];
      if (Quotes[k]) Mark(Quotes[k]);
    }
    if (T.DefinesTags()) {
      TagStart = c.ItemEx(ciTag)->Text1[0];
      TagEnd = c.ItemEx(ciTag)->Text2[0];
      Mark(TagStart);
      Mark(TagEnd);
    }
    // The order sets the priority, since the scan takes the first prefix that matches: with 0x for
    // hexadecimal and 0 for octal, "0x1F" is tried as hexadecimal first.
    const std::pair<int, uint16_t> groups[] = {{ciHex1, 56}, {ciOct1, 78}, {ciBin1, 74}, {ciDec1, 84}};
    for (auto [item, kind] : groups)
      for (int k = 0; k < 4; ++k) {
        const std::u16string& p = c.ItemEx(item + k)->Text1;
        if (p.empty()) continue;
        Numbers.push_back({p, static_cast<uint16_t>(kind + k)});
        Mark(p);
      }
    Url = c.UrlMailOn != 0;
    // LinkSchemeAt is called only behind MayStart, so a scheme with another first letter would
    // need its own mark here.
    if (Url) {
      Mark(u'f');
      Mark(u'h');
      Mark(u'm');
    }
    for (size_t i = 0; i < T.Brackets.Count(); ++i) Mark(T.Brackets.Items(i)->StartText);
    for (size_t i = 0; i < T.ReserveList.Count(); ++i) Mark(T.ReserveList.Items(i)->Word);
  }
};

// FRules[0] holds the type's own rules and FRules[n] those of link n, so a block number is also an
// index. A link without a type gets the rules of the type itself, which keeps all six slots
// filled.
TStringParser::TStringParser(const TFoundation& Type, TParseSource& Strings) : FType(Type), FStrings(Strings) {
  FRules.push_back(std::make_unique<TRules>(Type));
  size_t longest = 8;  // "https://" and the character after it
  auto consider = [&longest](const std::u16string& s) { longest = std::max(longest, s.size()); };
  for (int n = 1; n <= 5; ++n) {
    const TFoundation* linked = Type.LinkedTypes[static_cast<size_t>(n - 1)];
    FRules.push_back(std::make_unique<TRules>(linked ? *linked : Type));
    if (Type.Links.IsEmpty(n)) continue;
    const TBlockRec* link = Type.Links.Items(n);
    if (!link->StartRegex) {
      FRules[0]->Mark(link->StartText);
      consider(link->StartText);
    }
    if (!link->EndRegex) {
      FRules.back()->Mark(link->EndText);
      consider(link->EndText);
    } else {
      // The first character of a regex match is not known beforehand, so no character inside this
      // link may take the fast path.
      FRules.back()->AnyStart = true;
    }
  }
  for (const auto& rules : FRules) {
    const TFoundation& t = *rules->Type;
    // Only the size counts for consider, so a string of blanks stands for the longest word.
    consider(std::u16string(t.ReserveList.MaxWordLength(), u' '));
    for (size_t i = 0; i < t.Brackets.Count(); ++i) {
      consider(t.Brackets.Items(i)->StartText);
      consider(t.Brackets.Items(i)->EndText);
    }
    for (const auto& c : rules->Comments) consider(c);
    for (const auto& n : rules->Numbers) consider(n.Prefix);
  }
  // The extra character is the one behind the longest text, where a word boundary can be checked:
  // a longest text of 8 gives 9.
  FLookahead = static_cast<int>(longest) + 1;
  FLinkRegex.resize(10);
  FLinkRegexText.resize(10);
}

TStringParser::TStringParser(const TFoundation& Type, std::unique_ptr<TParseSource> Strings)
    : TStringParser(Type, *Strings) {
  // FStrings was bound to the object by the delegated constructor; moving the pointer changes the
  // owner but not the object's address, so the reference stays valid.
  FOwnedStrings = std::move(Strings);
}

TStringParser::~TStringParser() = default;

const TStringParser::TRules& TStringParser::RulesOf(int Block) const {
  // The top bit is masked off, and a block above 5 falls back to the type's own rules instead of
  // indexing past FRules.
  int b = Block & 0x7F;
  return *FRules[static_cast<size_t>(b <= 5 ? b : 0)];
}

// Compiles a link pattern again only when its text or case setting has changed. Returns nullptr
// for a pattern that does not compile, which callers treat as no match.
TOnigRegexp* TStringParser::LinkRegex(int Link, bool End, const std::u16string& Pattern, bool MatchCase) {
  // Each link has two neighbouring slots, start before end: link 3 uses slots 4 and 5.
  size_t slot = static_cast<size_t>((Link - 1) * 2 + (End ? 1 : 0));
  auto& r = FLinkRegex[slot];
  if (!r) {
    r = std::make_unique<TOnigRegexp>();
    FLinkRegexText[slot].clear();
  }
  if (!r->Compiled() || FLinkRegexText[slot] != Pattern || r->MatchCase != MatchCase) {
    r->MatchCase = MatchCase;
    r->ZeroMatch = false;
    r->Compile(Pattern, true);
    FLinkRegexText[slot] = Pattern;
  }
  return r->Compiled() ? r.get() : nullptr;
}

// Returns whether the row's state index changed. The state above is taken as stored, without
// checking that it is up to date; the first row starts from index 0.
bool TStringParser::ScanRow(int Row, bool Color) {
  TRowStatePool& pool = FStrings.RowStates();
  const uint32_t prevIndex = Row > 0 ? FStrings.RowState(Row - 1) : 0;
  const int len = FStrings.RowLength(Row);
  // An empty row passes on the state above as it is, so an open region, tag or link continues
  // below it.
  if (len <= 0) return StoreState(Row, prevIndex);
  // A copy, because the scan changes these fields while the pooled state may belong to other rows
  // as well.
  TRowState s = pool.Get(prevIndex);

  const int textLen = FStrings.TextLength();
  const int off = FStrings.RowOffset(Row);
  const bool wrapped = FStrings.RowEnd(Row) == 1;
  // The window: a few characters before the row (for escape characters and word boundaries), the row, and
  // enough after it for a word, a start or end text or a link pattern that runs over the row end.
  const int back = std::min(off, 64);
  // A row of 80 characters with FLookahead 9 and 1000 characters of text behind it sees 80 of
  // them; near the end of the text only what is left is taken.
  const int ahead = std::clamp(textLen - off - len, 0, std::max(len, FLookahead));
  const char16_t* B = FStrings.CharPtr(off - back, back + len + ahead);
  // The row is [rs, re) within B, and wl ends the window: at offset 100 with length 80, rs is 64
  // and re is 144. Regex positions count from 1, hence the p + 1 and MatchPos - 1 below.
  const int rs = back, re = back + len, wl = back + len + ahead;

  TColumnAttr* attrs = nullptr;
  uint8_t* blocks = nullptr;
  if (Color) {
    Buffers().Reserve(static_cast<size_t>(len));
    attrs = Buffers().Attrs.data();
    blocks = Buffers().Blocks.data();
  }

  int block = s.Block & 0x7F;
  std::shared_ptr<const TOnigSubMatchArray> captures = s.Captures;
  // A link's start text is still coloured by the type's own rules, so the new block waits in
  // pendingLink until p reaches pendingAt. Likewise suppressUntil keeps a link's end text from
  // being taken as a new link start.
  int pendingLink = 0, pendingAt = 0, suppressUntil = rs;
  char16_t lastSig = 0;
  uint16_t lastKind = s.LastKind;
  uint16_t carryKind = 0;
  int carryIndex = 0, carryLength = 0;

  // Clips the run to the row and turns window positions into columns. Without Color it does
  // nothing, and the scan still takes the same path, so both modes end in the same state.
  auto emit = [&](int from, int to, uint16_t kind, const TColumnAttr* own) {
    if (to > re) to = re;
    if (from >= to) return;
    if (Color) {
      TColumnAttr a;
      if (own) {
        a = *own;
        a.Kind = kind;
      } else {
        RulesOf(block).Type->Colors.KindColor(kind, a);
      }
      std::fill(attrs + (from - rs), attrs + (to - rs), a);
      std::fill(blocks + (from - rs), blocks + (to - rs), static_cast<uint8_t>(block));
    }
  };
  // Blanks leave both values alone, so in "a = b" the last significant character before b is still
  // the equals sign.
  auto noteKind = [&](uint16_t kind, int to) {
    if (!IsBlankKind(kind)) {
      lastKind = kind;
      lastSig = B[std::min(to, re) - 1];
    }
  };
  // A stored state may hold an index that the list no longer has; nullptr tells the caller so.
  auto bracketColors = [&](int index, TColumnAttr& a) -> const TColumnAttr* {
    const TBracketList& list = RulesOf(block).Type->Brackets;
    if (index < 0 || static_cast<size_t>(index) >= list.Count()) return nullptr;
    const TBracketRec* b = list.Items(static_cast<size_t>(index));
    a.Fore = b->Fore;
    a.Back = b->Back;
    a.Style = b->Style;
    return &a;
  };
  auto reserveColors = [&](int index, TColumnAttr& a) -> const TColumnAttr* {
    const TReserveList& list = RulesOf(block).Type->ReserveList;
    if (index < 0 || static_cast<size_t>(index) >= list.Count()) return nullptr;
    const TReserveRec* r = list.Items(static_cast<size_t>(index));
    a.Fore = r->Fore;
    a.Back = r->Back;
    a.Style = r->Style;
    return &a;
  };
  // An odd run of escape characters right before j escapes the character at j. Low bounds the run, so
  // that the construct's own opening text never counts.
  auto escaped = [&](int j, int low, char16_t esc) {
    // Escape characters cancel out in pairs: two before j leave it active, while three escape it.
    int n = 0;
    for (int k = j - 1; k >= low && B[k] == esc; --k) ++n;
    return (n & 1) != 0;
  };

  // Scans an open bracket region from `from` (colouring from colourFrom) to its end or the row end.
  auto scanRegion = [&](int colourFrom, int from, int escLow) -> int {
    // Returns where the scan goes on. If the region stays open that is the row end, and
    // s.OpenBracket and the counts remain set for the end state.
    TColumnAttr a;
    const TColumnAttr* own = bracketColors(s.OpenBracket, a);
    if (!own) {  // the entry no longer exists: the region is over
      s.OpenBracket = -1;
      s.NestStarts = s.NestEnds = 0;
      return from;
    }
    const TBracketRec& br = *RulesOf(block).Type->Brackets.Items(static_cast<size_t>(s.OpenBracket));
    char16_t esc = br.EscapeChar.empty() ? 0 : br.EscapeChar[0];
    int closeAt = -1;
    for (int j = from; j < re; ++j) {
      // The region closes at an end text only when both counts are equal. In "(a(b)c)" the outer
      // start leaves them at 0 and 0, the inner start makes 1 and 0, the inner end 1 and 1, and
      // the last end then closes. Escape characters are not looked at in nesting regions.
      if (br.Nest) {
        if (MatchTextAt(B, wl, j, br.EndText, br.EndMatchCase, br.EndWholeWord)) {
          if (s.NestStarts == s.NestEnds) {
            closeAt = j + static_cast<int>(br.EndText.size());
            break;
          }
          ++s.NestEnds;
        }
        if (MatchTextAt(B, wl, j, br.StartText, br.StartMatchCase, br.StartWholeWord)) ++s.NestStarts;
      } else if (MatchTextAt(B, wl, j, br.EndText, br.EndMatchCase, br.EndWholeWord) &&
                 !(esc && escaped(j, escLow, esc))) {
        closeAt = j + static_cast<int>(br.EndText.size());
        break;
      }
    }
    if (closeAt < 0) {
      emit(colourFrom, re, rkBracket, own);
      lastKind = rkBracket;
      return re;
    }
    emit(colourFrom, closeAt, rkBracketClosed, own);
    lastKind = rkBracketClosed;
    // If a two-character end text begins in the last column, closeAt is re + 1 and one character
    // is carried to the next row.
    if (closeAt > re) {  // the end text runs over a wrapped row end
      carryKind = rkBracketClosed;
      carryIndex = s.OpenBracket;
      carryLength = closeAt - re;
    }
    s.OpenBracket = -1;
    s.NestStarts = s.NestEnds = 0;
    return std::min(closeAt, re);
  };

  // Scans a quoted string whose text starts at `from` (after the opening quote, or the row start).
  auto scanString = [&](int colourFrom, int from, int k, int escLow) -> int {
    const TRules& rules = RulesOf(block);
    char16_t q = rules.Quotes[static_cast<size_t>(k)], esc = rules.Escapes[static_cast<size_t>(k)];
    int j = from;
    while (j < re) {
      if (B[j] == q) {
        // The escape test comes before the doubled-quote test, so an escaped quote is passed over
        // alone and the quote after it can still close the string.
        if (esc && escaped(j, escLow, esc)) {
          ++j;
          continue;
        }
        // In "a""b" the scan jumps over the two inner quotes and closes at the last one, giving a
        // single run.
        if (j + 1 < re && B[j + 1] == q) {  // a doubled quote stands for itself
          j += 2;
          continue;
        }
        ++j;
        emit(colourFrom, j, static_cast<uint16_t>(60 + k), nullptr);
        noteKind(static_cast<uint16_t>(60 + k), j);
        return j;
      }
      ++j;
    }
    emit(colourFrom, re, static_cast<uint16_t>(60 + k), nullptr);
    noteKind(static_cast<uint16_t>(60 + k), re);
    // An LF ends an unclosed string; only a wrapped row hands it on.
    if (wrapped) carryKind = static_cast<uint16_t>(60 + k);
    return re;
  };

  int p = rs;

  // Continue what the row above left open.
  if (s.CarryLength > 0 && (s.CarryKind == rkReserved || s.CarryKind == rkBracket || s.CarryKind == rkBracketClosed)) {
    // The rest of a text that ran over the row end is coloured by its carried length, without
    // matching again: with 3 characters carried into a row of 2, both are painted and 1 is handed
    // on.
    int n = std::min(s.CarryLength, len);
    TColumnAttr a;
    const TColumnAttr* own =
        s.CarryKind == rkReserved ? reserveColors(s.CarryIndex, a) : bracketColors(s.CarryIndex, a);
    uint16_t kind = s.CarryKind;
    emit(rs, rs + n, kind, own);
    lastKind = kind;
    p = rs + n;
    if (s.CarryLength > len) {
      carryKind = s.CarryKind;
      carryIndex = s.CarryIndex;
      carryLength = s.CarryLength - len;
    }
    // A carried start text leads into its region, whereas after a word or an end text normal
    // scanning resumes. Passing p as the low bound keeps the start text out of the escape count.
    if (kind == rkBracket && p < re) p = scanRegion(p, p, p);
  } else if (s.CarryKind == rkBracket || (s.OpenBracket >= 0)) {
    // The low bound 0 lets an escape run reach back into the text before the row, as far as the
    // window holds it.
    p = scanRegion(rs, rs, 0);
  } else if (IsCommentKind(s.CarryKind)) {
    // A comment kind is carried only over a wrap, so this row is still the same line and belongs
    // to the comment as a whole.
    emit(rs, re, s.CarryKind, nullptr);
    lastKind = s.CarryKind;
    if (wrapped) carryKind = s.CarryKind;
    p = re;
  } else if (IsQuoteKind(s.CarryKind)) {
    p = scanString(rs, rs, s.CarryKind - 60, 0);
  } else if (IsCarriedRun(s.CarryKind)) {
    // If the first character does not continue the run, p stays at the row start and the row is
    // scanned afresh.
    int j = rs;
    while (j < re && Continues(s.CarryKind, B[j])) ++j;
    if (j > rs) {
      emit(rs, j, s.CarryKind, nullptr);
      lastKind = s.CarryKind;
      if (j == re && wrapped) carryKind = s.CarryKind;
      p = j;
    }
  }

  const TBlockList& links = FType.Links;
  while (p < re) {
    if (pendingLink && p >= pendingAt) {
      block = pendingLink;
      pendingLink = 0;
    }
    const TRules& rules = RulesOf(block);
    const int lim = pendingLink ? std::min(re, std::max(pendingAt, p + 1)) : re;
    const char16_t c = B[p];
    // Cleared at each step, because only the construct that reaches the row end may leave
    // something to carry.
    carryKind = 0;
    carryLength = 0;

    // 1. A link start, only outside any link and not while a link end is being scanned.
    if (block == 0 && !pendingLink && p >= suppressUntil) {
      // Links are tried from 1 to 5, and the first that matches wins.
      for (int n = 1; n <= 5 && !pendingLink; ++n) {
        if (links.IsEmpty(n)) continue;
        const TBlockRec* link = links.Items(n);
        if (link->StartRegex) {
          // One search from the row start covers the whole row. The text before a match further
          // along is still scanned by the type's own rules, because the block changes only at
          // pendingAt.
          if (p != rs) continue;
          TOnigRegexp* r = LinkRegex(n, false, link->StartText, link->StartMatchCase);
          if (!r) continue;
          r->WholeWord = link->StartWholeWord;
          r->Forward = true;
          r->SetSubject(B);
          if (r->SearchWord(p + 1, std::min(wl, re + len), re) && r->MatchPos - 1 < re) {
            auto groups = std::make_shared<TOnigSubMatchArray>();
            r->GetGroups(*groups);
            // The groups are kept because the link's end pattern is built from them, possibly many
            // rows further down; the end state shares them through this pointer.
            captures = std::move(groups);
            pendingLink = n;
            pendingAt = r->MatchEnd - 1;
          }
        } else if (MatchTextAt(B, wl, p, link->StartText, link->StartMatchCase, link->StartWholeWord)) {
          pendingLink = n;
          pendingAt = p + static_cast<int>(link->StartText.size());
          // A fixed start text has no groups, so those of an earlier link must not reach this
          // link's end pattern.
          captures.reset();
        }
      }
    }

    // 2. The end of the link in force: its text is coloured by the type's own rules.
    if (block != 0 && !links.IsEmpty(block)) {
      const TBlockRec* link = links.Items(block);
      int m = 0;
      if (link->EndRegex) {
        // The end pattern, built from the start's captures, must match right here: \G anchors it at the
        // search start (a narrow range of start positions would not do, as the engine then refuses
        // matches longer than that range).
        if (FEndKeyBlock != block || FEndKeyCaptures != captures || FEndPattern.empty()) {
          // The pattern is built again only when the block or the captures object changes.
          // Comparing pointers is enough, as FEndKeyCaptures keeps its object alive and the
          // address cannot be reused meanwhile.
          static const TOnigSubMatchArray kNoGroups;
          FEndPattern = u"\\G(?:" + TOnigRegexp::ExpandWithGroups(link->EndText, captures ? *captures : kNoGroups) + u")";
          FEndKeyBlock = block;
          FEndKeyCaptures = captures;
        }
        if (TOnigRegexp* r = LinkRegex(block, true, FEndPattern, link->EndMatchCase)) {
          r->WholeWord = link->EndWholeWord;
          r->Forward = true;
          r->SetSubject(B);
          if (r->SearchWord(p + 1, wl, wl) && r->MatchPos == p + 1) m = r->MatchLen;
        }
      } else if (MatchTextAt(B, wl, p, link->EndText, link->EndMatchCase, link->EndWholeWord)) {
        m = static_cast<int>(link->EndText.size());
      }
      if (m > 0) {
        // p does not move: the next turn scans the end text again with block 0, and so with the
        // type's own rules. Without suppressUntil, a link whose start and end texts are equal
        // would reopen at its own end.
        block = 0;
        captures.reset();
        suppressUntil = p + m;
        continue;
      }
    }

    if (rules.MayStart(c)) {
      // 3. A bracket region.
      const TBracketList& brackets = rules.Type->Brackets;
      bool opened = false;
      // The first matching entry opens the region, so the list order decides between start texts
      // that share a beginning. Entries without an end text are skipped.
      for (size_t i = 0; i < brackets.Count(); ++i) {
        const TBracketRec* br = brackets.Items(i);
        if (br->EndText.empty() || !MatchTextAt(B, wl, p, br->StartText, br->StartMatchCase, br->StartWholeWord))
          continue;
        s.OpenBracket = static_cast<int32_t>(i);
        s.NestStarts = s.NestEnds = 0;
        int q = p + static_cast<int>(br->StartText.size());
        // A start text of 4 characters beginning two columns before the row end carries 2 to the
        // next row, where the region then goes on.
        if (q > re) {  // the start text runs over a wrapped row end
          TColumnAttr a;
          emit(p, re, rkBracket, bracketColors(s.OpenBracket, a));
          lastKind = rkBracket;
          carryKind = rkBracket;
          carryIndex = s.OpenBracket;
          carryLength = q - re;
          p = re;
        } else {
          // Colours from the start text but searches behind it, so a region with equal start and
          // end texts does not close on its own opening.
          p = scanRegion(p, q, q);
        }
        opened = true;
        break;
      }
      if (opened) continue;

      // 4. A comment to the end of the line.
      bool done = false;
      for (int k = 0; k < 4 && !done; ++k) {
        const std::u16string& cm = rules.Comments[static_cast<size_t>(k)];
        if (cm.empty() || !MatchTextAt(B, wl, p, cm, true, false)) continue;
        emit(p, re, static_cast<uint16_t>(11 + k), nullptr);
        lastKind = static_cast<uint16_t>(11 + k);
        if (wrapped) carryKind = lastKind;
        // The comment takes the rest of the row, so a link end inside it is not looked for.
        p = re;
        done = true;
      }
      if (done) continue;

      // 5. A quoted string: inside a link, inside a tag, or in a type without tags.
      if (block != 0 || s.InTag || !rules.TagStart) {
        // With an apostrophe as quote character in a type with tags, the one in "<p>it's</p>"
        // opens no string, since it lies between tags.
        for (int k = 0; k < 4 && !done; ++k) {
          if (!rules.Quotes[static_cast<size_t>(k)] || c != rules.Quotes[static_cast<size_t>(k)]) continue;
          p = scanString(p, p + 1, k, p + 1);
          done = true;
        }
        if (done) continue;
      }

      // 6. Tag characters.
      if (rules.TagStart) {
        if (!s.InTag && c == rules.TagStart) {
          emit(p, p + 1, rkTagStart, nullptr);
          noteKind(rkTagStart, p + 1);
          // InTag goes into the end state, so a tag may span several rows.
          s.InTag = 1;
          ++p;
          continue;
        }
        if (s.InTag && c == rules.TagEnd) {
          emit(p, p + 1, rkTagEnd, nullptr);
          noteKind(rkTagEnd, p + 1);
          s.InTag = 0;
          ++p;
          continue;
        }
      }

      // 7. Numbers by their prefixes.
      for (const auto& num : rules.Numbers) {
        int plen = static_cast<int>(num.Prefix.size());
        // Prefixes ignore case and word boundaries. With the hexadecimal prefix 0x, "0xFFg" gives
        // a run of 4 that stops at g; a prefix with no digits behind it counts as a number too.
        if (p + plen > lim || !MatchTextAt(B, wl, p, num.Prefix, false, false)) continue;
        int j = p + plen;
        while (j < lim && Continues(num.Kind, B[j])) ++j;
        emit(p, j, num.Kind, nullptr);
        noteKind(num.Kind, j);
        if (j == re && wrapped) carryKind = num.Kind;
        p = j;
        done = true;
        break;
      }
      if (done) continue;

      // 8. URLs and mail addresses.
      if (rules.Url) {
        uint16_t kind = 0;
        if (int n = static_cast<int>(LinkSchemeAt(B, wl, p, true, kind))) {
          int j = std::min(p + n, re);
          while (j < re && Continues(kind, B[j])) ++j;
          emit(p, j, kind, nullptr);
          noteKind(kind, j);
          // The next row continues the address by its kind alone, so the scheme need not appear
          // again.
          if (j == re && wrapped) carryKind = kind;
          p = j;
          continue;
        }
      }

      // 9. A reserved word.
      int w = rules.Type->ReserveList.MatchAt(B, wl, p);
      if (w >= 0) {
        int wlen = static_cast<int>(rules.Type->ReserveList.Items(static_cast<size_t>(w))->Word.size());
        TColumnAttr a;
        emit(p, p + wlen, rkReserved, reserveColors(w, a));
        lastKind = rkReserved;
        lastSig = B[std::min(p + wlen, re) - 1];
        // MatchAt sees the whole window, so a word may run over the row end: "while" starting
        // three columns before it leaves 2 characters to carry.
        if (p + wlen > re) {
          carryKind = rkReserved;
          carryIndex = w;
          carryLength = p + wlen - re;
        }
        p = std::min(p + wlen, re);
        continue;
      }
    }

    // 10. A plain run by the character's class.
    int n = static_cast<int>(PlainRunLength(B, lim, p, false));
    uint16_t kind = CharKind(c);
    if (kind == rkUnassigned) kind = rkOtherUnicode;
    if (kind == rkLetter && s.InTag && rules.TagStart) {
      // In "<a href=x>" the letters after the tag start are the element, href follows another word
      // and is an attribute, and x follows the equals sign and is a value. lastSig is 0 at the
      // start of each row, so a tag start that ended the row above is recognised by lastKind
      // instead.
      if (lastSig == u'=')
        kind = rkTagValue;
      else if (lastSig == rules.TagStart || lastSig == u'/' || (lastSig == 0 && lastKind == rkTagStart))
        kind = rkTagElement;
      else
        kind = rkTagAttr;
    }
    emit(p, p + n, kind, nullptr);
    noteKind(kind, p + n);
    p += n;
    if (p == re && wrapped && IsCarriedRun(kind)) carryKind = kind;
  }

  if (pendingLink) block = pendingLink;  // the start text ends the row: the link takes over from the next

  // The row's end state.
  TRowState e;
  // Fields that mean nothing to the next row keep their defaults, so rows that end alike hand
  // equal records to Intern and cause no needless change below.
  e.InTag = s.InTag;
  e.LastKind = lastKind;
  e.OpenBracket = s.OpenBracket;
  e.Block = static_cast<uint8_t>(block);
  e.Spare = s.Spare;
  // An open region is recorded whatever ends the row, so it also continues past an LF. Other kinds
  // are carried only over a wrap or when part of a text is left over.
  if (s.OpenBracket >= 0) {
    e.CarryKind = rkBracket;
    e.NestStarts = s.NestStarts;
    e.NestEnds = s.NestEnds;
    if (carryKind == rkBracket) {
      e.CarryIndex = carryIndex;
      e.CarryLength = carryLength;
    }
  } else if (carryKind != 0 && (wrapped || carryLength > 0)) {
    e.CarryKind = carryKind;
    e.CarryIndex = carryLength > 0 ? carryIndex : 0;
    e.CarryLength = carryLength;
  }
  // Groups are kept only while a link is in force, as nothing else uses them.
  if (block != 0) e.Captures = std::move(captures);
  return StoreState(Row, pool.Intern(e));
}

// Stores the index, marks the row parsed and returns whether the index differs from the one held
// before.
bool TStringParser::StoreState(int Row, uint32_t State) {
  const bool changed = FStrings.RowState(Row) != State;
  FStrings.SetRowState(Row, State, 1);
  // The row below was parsed from the old state: it no longer agrees with this one.
  if (changed && Row + 1 < FStrings.RowCount()) FStrings.SetRowState(Row + 1, FStrings.RowState(Row + 1), 0);
  return changed;
}

// Includes the row after the range, because it starts from the state of LastRow: for rows 3..5 of
// 10, rows 3..6 are cleared.
void TStringParser::Unparse(int FirstRow, int LastRow) {
  const int rows = FStrings.RowCount();
  FirstRow = std::max(FirstRow, 0);
  LastRow = std::min(LastRow + 1, rows - 1);
  FStrings.ClearParsed(FirstRow, LastRow);
}

// Parses in portions: from row 10 with MaxRows 20 it walks rows 10..29 and returns 30 as the next
// frontier. Rows already parsed are passed over but count towards the limit. A change keeps moving
// down because StoreState marks the next row unparsed. The second result is the last row whose
// state changed, or -1.
TStringParser::TReach TStringParser::ParseOn(int Frontier, int Until, int MaxRows) {
  const int rows = FStrings.RowCount();
  Until = std::min(Until, rows - 1);
  int r = std::max(Frontier, 0);
  int changed = -1;
  for (int walked = 0; r <= Until && walked < MaxRows; ++r, ++walked) {
    if (FStrings.RowParsed(r)) continue;
    if (OnParseProgress) OnParseProgress(r);
    if (ScanRow(r, false)) changed = r;
  }
  return {r, changed};
}

void TStringParser::ApplyKeywords(int Row, int RowLen) {
  // The keyword lists of the type and of its linked types, each type once.
  std::array<const TFoundation*, 6> types{};
  int typeCount = 0;
  for (size_t b = 0; b < FRules.size(); ++b) {
    const TFoundation* t = FRules[b]->Type;
    // Slots of links without a type repeat the type itself, hence the search for duplicates. The
    // order is the same on each call, so index i also selects the matching list in FKeywordRegex.
    if (std::find(types.begin(), types.begin() + typeCount, t) == types.begin() + typeCount) types[static_cast<size_t>(typeCount++)] = t;
  }
  bool any = false;
  for (int i = 0; i < typeCount; ++i) any |= types[static_cast<size_t>(i)]->KeywordList.Count() > 0;
  if (!any) return;
  // Compiled on the first call that finds keywords and then kept, so a parser does not take up
  // later changes to the patterns.
  if (FKeywordRegex.empty()) {
    FKeywordRegex.resize(static_cast<size_t>(typeCount));
    for (int i = 0; i < typeCount; ++i) {
      const TKeywordList& list = types[static_cast<size_t>(i)]->KeywordList;
      for (size_t e = 0; e < list.Count(); ++e) {
        auto r = std::make_unique<TOnigRegexp>();
        r->MatchCase = list.Items(e)->MatchCase;
        r->ZeroMatch = false;
        // A failed pattern leaves a null entry, so index e still agrees with the keyword list.
        if (!r->Compile(list.Items(e)->Pattern, true)) r.reset();  // skipped silently
        FKeywordRegex[static_cast<size_t>(i)].push_back(std::move(r));
      }
    }
  }
  const int off = FStrings.RowOffset(Row);
  const int back = std::min(off, 64);
  const char16_t* B = FStrings.CharPtr(off - back, back + RowLen);
  const int rs = back, re = back + RowLen;
  FKeywordMatches.clear();
  for (int i = 0; i < typeCount; ++i) {
    const TKeywordList& list = types[static_cast<size_t>(i)]->KeywordList;
    // Matches are painted in the order they are found, so going backwards paints entry 0 last and
    // lets the earlier entry win an overlap.
    for (size_t e = list.Count(); e-- > 0;) {
      TOnigRegexp* r = FKeywordRegex[static_cast<size_t>(i)][e].get();
      if (!r) continue;
      r->WholeWord = list.Items(e)->WholeWord;
      r->Forward = true;
      r->SetSubject(B);
      int start = rs + 1;
      while (start - 1 < re && r->SearchWord(start, re, re)) {
        // Turns a 1-based window position into a column: with rs = 64, MatchPos 70 is column 5.
        FKeywordMatches.push_back({r->MatchPos - 1 - rs, r->MatchLen, static_cast<int>(e), i});
        start = r->MatchEnd;
      }
    }
  }
  TColumnAttr* attrs = Buffers().Attrs.data();
  const uint8_t* blocks = Buffers().Blocks.data();
  for (const auto& m : FKeywordMatches) {
    if (m.Start < 0 || m.Start >= RowLen || m.Length <= 0) continue;
    // The first character alone decides whether the match is painted, both by its kind here and by
    // its block below; the whole match then takes the keyword's colours.
    uint16_t k = attrs[m.Start].Kind;
    if (IsCommentKind(k) || IsQuoteKind(k) || IsBracketKind(k)) continue;
    if (RulesOf(blocks[m.Start]).Type != types[static_cast<size_t>(m.TypeIndex)]) continue;
    const TKeywordRec* rec = types[static_cast<size_t>(m.TypeIndex)]->KeywordList.Items(static_cast<size_t>(m.Entry));
    TColumnAttr a{rec->Fore, rec->Back, rec->Style, rkKeyword};
    std::fill(attrs + m.Start, attrs + std::min(m.Start + m.Length, RowLen), a);
  }
}

// Scans the given rows in any case, then goes on down until the states agree again. Returns the
// last row scanned.
int TStringParser::ParseRows(int FirstRow, int LastRow) {
  const int rows = FStrings.RowCount();
  if (rows <= 0) return 0;
  FirstRow = std::clamp(FirstRow, 0, rows - 1);
  LastRow = std::clamp(LastRow, FirstRow, rows - 1);
  // Whether a row held a state before this pass: a scan above it marks it unparsed when it changes.
  uint8_t parsed = LastRow + 1 < rows ? FStrings.RowParsed(LastRow + 1) : 0;
  for (int r = FirstRow; r <= LastRow; ++r) {
    if (OnParseProgress) OnParseProgress(r);
    ScanRow(r, false);
  }
  if (LastRow == rows - 1) return LastRow;
  for (int r = LastRow + 1;; ++r) {
    const uint32_t before = FStrings.RowState(r);
    // Has to be read before ScanRow, which clears this flag when the state of row r changes.
    const uint8_t parsedNext = r + 1 < rows ? FStrings.RowParsed(r + 1) : 0;
    if (OnParseProgress) OnParseProgress(r);
    ScanRow(r, false);
    // An unchanged state ends the pass only if the row had been parsed before, as the rows below
    // were then built on that same state. An unparsed row gives no such assurance.
    if ((parsed && FStrings.RowState(r) == before) || r == rows - 1) return r;
    parsed = parsedNext;
  }
}

// The row above must be parsed already, since its stored state is the starting point. The result
// is the row's last non-blank kind from its end state, which keyword painting does not affect; a
// row out of range gives 0.
uint16_t TStringParser::ColorRow(int Row) {
  const int rows = FStrings.RowCount();
  if (Row < 0 || Row >= rows) return 0;
  ScanRow(Row, true);
  const int len = FStrings.RowLength(Row);
  if (len > 0) ApplyKeywords(Row, len);
  return FStrings.RowStates().Get(FStrings.RowState(Row)).LastKind;
}

// The parser keeps pointers to this type and to its linked types, so they must all outlive it, as
// must Strings.
std::unique_ptr<TStringParser> TFoundation::CreateParser(TParseSource& Strings) const {
  return std::make_unique<TStringParser>(*this, Strings);
}

// The parser owns the adapter made here, but the text model stays with the caller and must outlive
// the parser.
std::unique_ptr<TStringParser> TFoundation::CreateParser(TBaseStrings& Strings) const {
  return std::make_unique<TStringParser>(*this, std::make_unique<TBaseStringsSource>(Strings));
}

}  // namespace qarvin
