#include "encoding/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "encoding/Buffer.h"
#include "encoding/CodePage.h"
#include "encoding/CodePageConverter.h"
#include "encoding/Detect.h"
#include "encoding/Jis.h"
#include "encoding/Unicode.h"
#include "platform/AtomicFile.h"
#include "platform/FreshText.h"
#include "platform/WideMessageDlg.h"
#include "text/LineEnds.h"

namespace qarvin {

namespace {

// ---- file-system helpers ----

class TFd {
public:
  explicit TFd(int fd = -1) : FFd(fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  bool Valid() const { return FFd >= 0; }
  // Closing reports write-back errors some file systems only give here.
  bool Close() {
    if (FFd < 0) return true;
    const int r = ::close(FFd);
    FFd = -1;
    return r == 0;
  }

private:
  int FFd;
};

std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsHiddenName(const std::string& path) {
  const std::string base = BaseName(path);
  return !base.empty() && base[0] == '.';
}

// Read-only: the user may not write the file, or nobody may (so that root, who may write anything,
// still sees a file without write permission as read-only, as other Linux editors do).
bool IsReadOnly(const std::string& path, const struct stat& st) {
  return ::access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0;
}

// ---- text helpers ----

std::u16string PathText(const std::string& path) { return DecodeUtf8(path); }

void ReplaceNuls(std::u16string& text, bool* damaged) {
  for (char16_t& c : text)
    if (c == 0) {
      c = u' ';
      if (damaged) *damaged = true;
    }
}

bool StartsWith(const unsigned char* d, std::size_t n, std::initializer_list<unsigned char> mark) {
  if (n < mark.size()) return false;
  return std::equal(mark.begin(), mark.end(), d);
}

const char16_t kLossNote[] = u"なお、変換できない文字は OS 既定の文字に置き換わります。";

bool AskSaveQuestion(const std::string& path, int codePage) {
  const std::u16string heading = u"ユニコード文字が含まれています。";
  std::u16string message = PathText(path) + u"\n\n";
  TMsgDlgButtons buttons = TMsgDlgButtons::OkCancel;
  switch (codePage) {
    case 932:
      message += u"Shift-JIS へ変換できない文字があります。\nこのまま保存しますか？\n";
      break;
    case 50220:
      message += u"JIS へ変換できない文字があります。\n半角カタカナは強制的に全角へ変換されます。\n"
                 u"このまま保存しますか？\n";
      break;
    case 51932:
      message += u"EUC-JP へ変換できない文字があります。\nこのまま保存しますか？\n";
      break;
    default:
      message += CodePageName(codePage) + u"に変換できない文字が含まれています。\nこのまま保存しますか？\n";
      buttons = TMsgDlgButtons::YesNo;
      break;
  }
  message += kLossNote;
  const TModalResult r = WideMessageDlg(message, heading, u"確認", 0, 2, 255, buttons,
                                        TMsgDlgType::Confirmation);
  return r == TModalResult::Ok || r == TModalResult::Yes;
}

bool AskLoadQuestion(const std::string& path, int codePage) {
  const std::u16string message = PathText(path) + u"\n\n" + CodePageName(codePage) +
                                 u"でエンコードできないコードが含まれています。\nこのまま読み込みますか？";
  return WideMessageDlg(message, u"正常にエンコードできない可能性があります。", u"警告", 0, 2, 255,
                        TMsgDlgButtons::YesNo, TMsgDlgType::Warning) == TModalResult::Yes;
}

}  // namespace

std::int32_t PackedTimeStamp(std::int64_t unixSeconds) {
  const std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  if (!::localtime_r(&t, &tm) || tm.tm_year < 80) return 0;
  const std::uint32_t v = (static_cast<std::uint32_t>(tm.tm_year - 80) << 25) |
                          (static_cast<std::uint32_t>(tm.tm_mon + 1) << 21) |
                          (static_cast<std::uint32_t>(tm.tm_mday) << 16) |
                          (static_cast<std::uint32_t>(tm.tm_hour) << 11) |
                          (static_cast<std::uint32_t>(tm.tm_min) << 5) |
                          static_cast<std::uint32_t>(tm.tm_sec / 2);
  return static_cast<std::int32_t>(v);
}

int DetectRetCode(std::u16string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n') return RetCodeLf;
    if (text[i] == u'\r') return (i + 1 < text.size() && text[i + 1] == u'\n') ? RetCodeCrLf : RetCodeCr;
  }
  return RetCodeCrLf;
}

std::u16string ConvertRetCode(std::u16string_view text, int kind) {
  if (text.empty() || kind < 0 || kind > 2 || DetectRetCode(text) == kind)
    return std::u16string(text);
  std::u16string out;
  out.reserve(kind == RetCodeCrLf ? text.size() + text.size() / 8 + 16 : text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c != u'\r' && c != u'\n') {
      out.push_back(c);
      continue;
    }
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    if (kind == RetCodeCrLf) out += u"\r\n";
    else out.push_back(kind == RetCodeCr ? u'\r' : u'\n');
  }
  return out;
}

namespace {

// DecodeBytes, appending to `text` (whose reserved room the decoders write into).
void DecodeBytesInto(const unsigned char* data, std::size_t size, int codePage, bool* damaged,
                     std::u16string& text) {
  switch (codePage) {
    case CodePageZeroByte: {
      std::string copy(reinterpret_cast<const char*>(data), size);
      for (char& c : copy)
        if (c == 0) c = ' ';
      DecodeShiftJis(reinterpret_cast<const unsigned char*>(copy.data()), copy.size(), text);
      break;
    }
    case 1200:
    case 1201: {
      const bool be = codePage == 1201;
      const std::size_t skip = StartsWith(data, size, be ? std::initializer_list<unsigned char>{0xFE, 0xFF}
                                                         : std::initializer_list<unsigned char>{0xFF, 0xFE}) ? 2 : 0;
      DecodeUtf16(data + skip, size - skip, be, text, damaged);
      break;
    }
    case 12000:
    case 12001: {
      const bool be = codePage == 12001;
      const std::size_t skip =
          StartsWith(data, size, be ? std::initializer_list<unsigned char>{0, 0, 0xFE, 0xFF}
                                    : std::initializer_list<unsigned char>{0xFF, 0xFE, 0, 0}) ? 4 : 0;
      DecodeUtf32(data + skip, size - skip, be, text, damaged);
      break;
    }
    case 65001:
    case 65002: {
      const std::size_t skip =
          codePage == 65002 && StartsWith(data, size, {0xEF, 0xBB, 0xBF}) ? 3 : 0;
      DecodeUtf8(data + skip, size - skip, text);
      if (std::memchr(data + skip, 0, size - skip)) ReplaceNuls(text, damaged);
      break;
    }
    case 65000:
      text = DecodeUtf7(data, size);
      ReplaceNuls(text, damaged);
      break;
    case 51932:
      DecodeEucJp(data, size, text);
      break;
    case 50220:
      DecodeJis(data, size, text);
      break;
    default:
      if (IsSystemCodePage(codePage)) CodePageDecode(codePage, data, size, false, text);
      else DecodeShiftJis(data, size, text);
      break;
  }
}

}  // namespace

std::u16string DecodeBytes(const unsigned char* data, std::size_t size, int codePage,
                           bool* damaged) {
  std::u16string text;
  DecodeBytesInto(data, size, codePage, damaged, text);
  return text;
}

std::string EncodeBytes(std::u16string_view text, int codePage) {
  switch (codePage) {
    case 50220: return EncodeJis(text);
    case 51932: return EncodeEucJp(text);
    case 1200: return EncodeUtf16(text, false, true);
    case 1201: return EncodeUtf16(text, true, true);
    case 12000: return EncodeUtf32(text, false, true);
    case 12001: return EncodeUtf32(text, true, true);
    case 65000: return EncodeUtf7(text);
    case 65001: return EncodeUtf8(text);
    case 65002: return "\xEF\xBB\xBF" + EncodeUtf8(text);
    default:
      if (IsSystemCodePage(codePage)) return CodePageEncode(codePage, text);
      return EncodeShiftJis(text);
  }
}

bool CanEncode(std::u16string_view text, int codePage) {
  switch (NormalizeCodePage(codePage)) {
    case CodePageZeroByte:
    case 932:
      return CanEncodeShiftJis(text);
    case 50220:
      // The code-page-932 test, plus what the JIS writer replaces: the four single bytes of the
      // private area and U+0080, which have no JIS form.
      for (char16_t c : text)
        if (c == 0x80 || (c >= 0xF8F0 && c <= 0xF8F3)) return false;
      return CanEncodeShiftJis(text);
    case 51932:
      // The user-defined area is written as '?': ask before losing it.
      for (char16_t c : text)
        if (c >= 0xE000 && c <= 0xE757) return false;
      return CanEncodeEucJp(text);
    case 65001: case 65002:
      // A lone surrogate would become U+FFFD: ask first, as for any character a save would lose.
      return !HasLoneSurrogate(text);
    case 1200: case 1201: case 12000: case 12001: case 65000:
      return true;
    default:
      return CodePageCanEncode(codePage, text);
  }
}

std::int64_t EncodedSize(std::u16string_view text, int codePage, int retCode) {
  std::u16string converted;
  if (retCode != RetCodeLf) {
    converted = ConvertRetCode(text, retCode);
    text = converted;
  }
  const auto n = static_cast<std::int64_t>(text.size());
  switch (NormalizeCodePage(codePage)) {
    case CodePageZeroByte:
    case 932: return static_cast<std::int64_t>(ShiftJisLength(text));
    case 1200: case 1201: return 2 * n + 2;
    case 12000: case 12001: return 4 * n + 4;
    case 50220: return static_cast<std::int64_t>(EncodeJis(text).size());
    case 51932: return static_cast<std::int64_t>(EncodeEucJp(text).size());
    case 65000: return static_cast<std::int64_t>(EncodeUtf7(text).size());
    case 65001: return static_cast<std::int64_t>(Utf8Length(text));
    case 65002: return static_cast<std::int64_t>(Utf8Length(text)) + 3;
    default: return static_cast<std::int64_t>(CodePageEncode(codePage, text).size());
  }
}

bool LoadTextFile(const std::string& path, TLoadRec& rec, std::size_t limit,
                  std::uint32_t retCode) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  rec.TimeStamp = PackedTimeStamp(st.st_mtim.tv_sec);
  rec.FileSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(st.st_size));
  rec.ReadOnly = IsReadOnly(path, st);
  rec.Hidden = IsHiddenName(path);
  rec.Damaged = false;
  rec.TooLarge = false;
  rec.DecodedLength = 0;

  auto readError = [&] {
    rec.CodePage = -1;
    return false;
  };
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return readError();
  struct stat now;
  if (::fstat(fd.Get(), &now) != 0 || !S_ISREG(now.st_mode)) return readError();

  // The whole file plus a margin of zero bytes; a file that grows while we read is read to its end.
  std::size_t size = 0;
  detail::TByteBuffer buffer;
  if (!buffer.Allocate(static_cast<std::size_t>(now.st_size) + 10)) return readError();
  for (;;) {
    if (size + 10 == buffer.Capacity()) {
      unsigned char probe;
      const ssize_t r = ::read(fd.Get(), &probe, 1);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return readError();
      if (r == 0) break;
      if (!buffer.Grow(buffer.Capacity() + buffer.Capacity() / 2 + 4096)) return readError();
      buffer.Data()[size++] = probe;
      continue;
    }
    const ssize_t r = ::read(fd.Get(), buffer.Data() + size, buffer.Capacity() - 10 - size);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return readError();
    if (r == 0) break;
    size += static_cast<std::size_t>(r);
  }
  fd.Close();
  std::memset(buffer.Data() + size, 0, 10);

  if (size == 0) {
    rec.Text.clear();
    rec.CodePage = 932;
    rec.RetCode = DetectRetCode(rec.Text);
    return true;
  }

  int codePage = rec.CodePage;
  if (codePage == -1) codePage = DetectCodePage(buffer.Data(), size, limit);
  codePage = NormalizeCodePage(codePage);
  rec.CodePage = codePage;

  // Room for the text in the worst case (no encoding gives more than one UTF-16 unit per byte, but for
  // the iconv code pages' margin) and a sixteenth more: the decoders write straight into it, and a
  // document takes the string over as its buffer, gap included, instead of copying it. Only what is
  // written is ever touched.
  std::u16string text = ReserveFreshText(size + size / 16 + 32);
  bool damaged = false;
  if (IsSystemCodePage(codePage)) {
    if (!CodePageDecode(codePage, buffer.Data(), size, true, text)) {
      if (!AskLoadQuestion(path, codePage)) return false;
      text.clear();
      CodePageDecode(codePage, buffer.Data(), size, false, text);
    }
  } else {
    DecodeBytesInto(buffer.Data(), size, codePage, &damaged, text);
  }
  buffer.Release();

  rec.RetCode = DetectRetCode(text);
  if (retCode < 3 && static_cast<int>(retCode) != rec.RetCode) {
    if (retCode == RetCodeLf) ConvertToLfInPlace(text);
    else text = ConvertRetCode(text, static_cast<int>(retCode));
  }
  // The caller's document keeps what it had: no text at all rather than a cut one.
  if (text.size() > rec.MaxLength) {
    rec.TooLarge = true;
    rec.DecodedLength = text.size();
    return false;
  }
  detail::ReleaseSlack(text);
  if (codePage == CodePageZeroByte) rec.ReadOnly = true;
  if (damaged) {
    rec.Damaged = true;
    rec.ReadOnly = true;
  }
  rec.Text = std::move(text);
  return true;
}

namespace {

// A text given as runs, cut into pieces of about PieceLength units, each a view of the runs themselves.
// A piece never ends between CR and LF or between the two halves of a surrogate pair, so each piece
// converts, checks and encodes on its own exactly as the whole text would; where such a couple
// straddles two runs, the couple is a piece of its own.
class TTextPieces {
 public:
  static constexpr std::size_t PieceLength = 1 << 20;

  explicit TTextPieces(const std::vector<std::u16string_view>& spans) : FSpans(spans) {}

  bool Next(std::u16string_view& piece) {
    while (FSpan < FSpans.size() && FOffset == FSpans[FSpan].size()) {
      ++FSpan;
      FOffset = 0;
    }
    if (FSpan == FSpans.size()) return false;
    const std::u16string_view s = FSpans[FSpan];
    std::size_t end = std::min(s.size(), FOffset + PieceLength);
    if (end < s.size()) {
      if (Couple(s[end - 1], s[end])) ++end;
    } else {
      std::size_t next = FSpan + 1;
      while (next < FSpans.size() && FSpans[next].empty()) ++next;
      if (next < FSpans.size() && Couple(s[end - 1], FSpans[next][0])) {
        if (end - FOffset == 1) {
          FCouple[0] = s[end - 1];
          FCouple[1] = FSpans[next][0];
          piece = std::u16string_view(FCouple, 2);
          FSpan = next;
          FOffset = 1;
          return true;
        }
        --end;  // the last unit goes with the next run's first
      }
    }
    piece = s.substr(FOffset, end - FOffset);
    FOffset = end;
    return true;
  }

 private:
  static bool Couple(char16_t a, char16_t b) {
    return (a == u'\r' && b == u'\n') || (a >= 0xD800 && a <= 0xDBFF && b >= 0xDC00 && b <= 0xDFFF);
  }

  const std::vector<std::u16string_view>& FSpans;
  std::size_t FSpan = 0, FOffset = 0;
  char16_t FCouple[2] = {};
};

// The piece with every line end (CR LF, CR alone, LF alone) written as RetCode's, in Buffer, which
// keeps its size from piece to piece.
std::u16string_view ConvertPieceRetCode(std::u16string_view piece, int retCode, std::u16string& buffer) {
  const std::size_t need = retCode == RetCodeCrLf ? 2 * piece.size() : piece.size();
  if (buffer.size() < need) buffer.resize(need);
  char16_t* const out = buffer.data();
  char16_t* w = out;
  const char16_t* p = piece.data();
  const char16_t* const end = p + piece.size();
  while (p < end) {
#if defined(__SSE2__)
    // Lines are long next to their ends: sixteen units go across at a time up to the next CR or LF.
    // All sixteen are stored even when a line end is among them (there is room: the output never
    // falls behind the input) and the ones after it are overwritten next.
    const __m128i cr = _mm_set1_epi16(u'\r'), lf = _mm_set1_epi16(u'\n');
    while (end - p >= 16) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w), a);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 8), b);
      const unsigned ends = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_packs_epi16(_mm_or_si128(_mm_cmpeq_epi16(a, cr), _mm_cmpeq_epi16(a, lf)),
                          _mm_or_si128(_mm_cmpeq_epi16(b, cr), _mm_cmpeq_epi16(b, lf)))));
      const int n = ends ? std::countr_zero(ends) : 16;
      p += n;
      w += n;
      if (ends) break;
    }
    if (p == end) break;
#endif
    const char16_t c = *p++;
    if (c != u'\r' && c != u'\n') {
      *w++ = c;
      continue;
    }
    if (c == u'\r' && p < end && *p == u'\n') ++p;
    if (retCode == RetCodeCrLf) *w++ = u'\r';
    *w++ = retCode == RetCodeCr ? u'\r' : u'\n';
  }
  return {out, static_cast<std::size_t>(w - out)};
}

// The first line end of the runs, as DetectRetCode finds it in one string.
int DetectRetCode(const std::vector<std::u16string_view>& spans) {
  bool cr = false;
  for (std::u16string_view s : spans)
    for (char16_t c : s) {
      if (cr) return c == u'\n' ? RetCodeCrLf : RetCodeCr;
      if (c == u'\n') return RetCodeLf;
      if (c == u'\r') cr = true;
    }
  return cr ? RetCodeCr : RetCodeCrLf;
}

// The encodings whose writers keep no state from one character to the next, so that a text can be
// encoded piece by piece; the mark, where there is one, goes before the first piece only.
bool EncodesInPieces(int codePage) {
  switch (codePage) {
    case 932: case 51932: case 65001: case 65002: case 1200: case 1201: case 12000: case 12001: return true;
    default: return false;
  }
}

bool IsUtf8(int codePage) { return codePage == 65001 || codePage == 65002; }

// The piece's bytes, the mark first when First is set. UTF-8 is written straight into Buffer, which
// keeps its size from piece to piece, and sets Lone when it replaced a lone surrogate.
std::string_view EncodePiece(std::u16string_view piece, int codePage, bool first, std::string& buffer,
                             bool& lone) {
  switch (codePage) {
    case 65001:
    case 65002: {
      const std::size_t mark = codePage == 65002 && first ? 3 : 0;
      const std::size_t need = mark + 3 * piece.size();
      if (buffer.size() < need) buffer.resize(need);
      std::memcpy(buffer.data(), "\xEF\xBB\xBF", mark);
      return {buffer.data(), mark + EncodeUtf8To(piece, buffer.data() + mark, &lone)};
    }
    case 51932: buffer = EncodeEucJp(piece); break;
    case 1200: buffer = EncodeUtf16(piece, false, first); break;
    case 1201: buffer = EncodeUtf16(piece, true, first); break;
    case 12000: buffer = EncodeUtf32(piece, false, first); break;
    case 12001: buffer = EncodeUtf32(piece, true, first); break;
    default: buffer = EncodeShiftJis(piece); break;
  }
  return buffer;
}

}  // namespace

bool SaveTextFile(const std::string& path, TSaveRec& rec) {
  rec.Cancelled = false;
  rec.ReadOnlyError = false;
  rec.HiddenError = false;
  rec.Error.clear();

  const std::string target = ResolveLinkTarget(path);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode) && IsReadOnly(target, st)) {
      rec.ReadOnlyError = true;
      return false;
    }
    if (IsHiddenName(path) && !rec.AllowHidden) {
      rec.HiddenError = true;
      return false;
    }
  }

  int codePage = NormalizeCodePage(rec.CodePage);
  if (codePage == CodePageZeroByte) codePage = 932;
  std::string error;
  bool written = false;
  if (EncodesInPieces(codePage)) {
    // Piece by piece: a document of hundreds of megabytes is never copied whole, converted whole or
    // encoded whole before it reaches the disk.
    const std::vector<std::u16string_view> spans = rec.Spans.empty() ? std::vector<std::u16string_view>{rec.Text} : rec.Spans;
    std::size_t total = 0;
    for (std::u16string_view s : spans) total += s.size();
    const int retCode = total > 0 && rec.RetCode >= 0 && rec.RetCode <= 2 && DetectRetCode(spans) != rec.RetCode ? rec.RetCode : -1;
    // UTF-8 finds a lone surrogate while it writes, sparing a pass over the whole text: the writing
    // stops there, the temporary file goes, and the question comes before the file is replaced. A
    // file written in place is checked before its writing begins, so that none of the new content
    // reaches it before the answer. The other encodings are checked before anything is written.
    bool lossAccepted = false, lossFound = false;
    auto checkAll = [&spans, codePage, &lossFound] {
      std::u16string_view piece;
      for (TTextPieces pieces(spans); !lossFound && pieces.Next(piece);) lossFound = !CanEncode(piece, codePage);
    };
    if (!IsUtf8(codePage)) checkAll();
    const TByteSource source = [&spans, retCode, codePage, &lossAccepted, &lossFound](const TByteSink& sink) {
      TTextPieces pieces(spans);
      std::u16string lines;
      std::string bytes;
      std::u16string_view piece;
      bool lone = false;
      for (bool first = true; pieces.Next(piece) || first; first = false, piece = {}) {
        if (retCode >= 0) piece = ConvertPieceRetCode(piece, retCode, lines);
        const std::string_view encoded = EncodePiece(piece, codePage, first, bytes, lone);
        if (lone) lossFound = true;
        if (lossFound && !lossAccepted) {
          errno = ECANCELED;  // the writer's reason for the failed write
          return false;
        }
        if (!sink(encoded)) return false;
      }
      return true;
    };
    const auto beforeInPlace = [&] {
      if (!lossFound && IsUtf8(codePage)) checkAll();
    };
    for (;;) {
      if (lossFound && !lossAccepted) {
        if (!AskSaveQuestion(path, codePage)) {
          rec.Cancelled = true;
          return false;
        }
        lossAccepted = true;
      }
      error.clear();
      written = WriteFileAtomically(path, source, &error, beforeInPlace);
      if (written || !lossFound || lossAccepted) break;
    }
  } else {
    if (!rec.Spans.empty()) {
      rec.Text.clear();
      for (std::u16string_view s : rec.Spans) rec.Text.append(s);
    }
    if (DetectRetCode(rec.Text) != rec.RetCode && rec.RetCode >= 0 && rec.RetCode <= 2)
      rec.Text = ConvertRetCode(rec.Text, rec.RetCode);
    if (codePage == 50220) rec.Text = HanKanaToZenKana(rec.Text);
    if (!CanEncode(rec.Text, codePage) && !AskSaveQuestion(path, codePage)) {
      rec.Cancelled = true;
      return false;
    }
    written = WriteFileAtomically(path, EncodeBytes(rec.Text, codePage), &error);
  }
  if (!written) {
    rec.Error = DecodeUtf8(error);
    return false;
  }

  if (::stat(target.c_str(), &st) == 0) {
    rec.TimeStamp = PackedTimeStamp(st.st_mtim.tv_sec);
    rec.FileSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(st.st_size));
  }
  return true;
}

}  // namespace qarvin
