#include "search/Grep.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "encoding/Buffer.h"
#include "encoding/Detect.h"
#include "encoding/TextFile.h"
#include "encoding/Unicode.h"

namespace qarvin {

namespace {

inline char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? c + 32 : c; }

// One mask element against one character: Pos is at the element, returns the element's end or npos when
// it does not match.
size_t MatchElement(std::u16string_view m, size_t pos, char16_t ch) {
  if (m[pos] == u'?') return pos + 1;
  if (m[pos] == u'[') {
    size_t j = pos + 1;
    bool negate = j < m.size() && m[j] == u'!';
    if (negate) ++j;
    bool hit = false;
    bool first = true;
    for (; j < m.size() && (m[j] != u']' || first); ++j) {
      first = false;
      char16_t lo = FoldAscii(m[j]), hi = lo;
      if (j + 2 < m.size() && m[j + 1] == u'-' && m[j + 2] != u']') {
        hi = FoldAscii(m[j + 2]);
        j += 2;
      }
      char16_t c = FoldAscii(ch);
      hit = hit || (c >= lo && c <= hi);
    }
    if (j >= m.size()) return FoldAscii(m[pos]) == FoldAscii(ch) ? pos + 1 : std::u16string_view::npos;  // "[" alone
    return hit != negate ? j + 1 : std::u16string_view::npos;
  }
  return FoldAscii(m[pos]) == FoldAscii(ch) ? pos + 1 : std::u16string_view::npos;
}

}  // namespace

bool TWideMask::Compile(std::u16string_view Mask) {
  FMask.assign(Mask);
  FValid = std::count(Mask.begin(), Mask.end(), u'*') <= 30;
  return FValid;
}

bool TWideMask::Matches(std::u16string_view Name) const {
  if (!FValid) return false;
  std::u16string_view m = FMask;
  size_t mi = 0, ni = 0;
  size_t starM = std::u16string_view::npos, starN = 0;
  while (ni < Name.size()) {
    if (mi < m.size() && m[mi] == u'*') {
      starM = ++mi;
      starN = ni;
      continue;
    }
    if (mi < m.size()) {
      size_t next = MatchElement(m, mi, Name[ni]);
      if (next != std::u16string_view::npos) {
        mi = next;
        ++ni;
        continue;
      }
    }
    if (starM == std::u16string_view::npos) return false;
    mi = starM;
    ni = ++starN;
  }
  while (mi < m.size() && m[mi] == u'*') ++mi;
  return mi == m.size();
}

bool MaskMatches(std::u16string_view Name, std::u16string_view Mask) {
  TWideMask m;
  return m.Compile(Mask) && m.Matches(Name);
}

std::vector<std::u16string> SplitMasks(std::u16string_view Masks) {
  std::vector<std::u16string> out;
  std::u16string cur;
  bool quoted = false;
  for (char16_t c : Masks) {
    if (c == u'"') {
      quoted = !quoted;
    } else if (!quoted && (c == u';' || c == u' ' || c == u'\t' || c == u'\u3000')) {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

// ---- searching one text

namespace {

// Room for Extra more units in a result that may grow to many megabytes. It grows by doubling into a
// fresh buffer that asks for huge pages before the old text is copied over: a page fault for every
// small page otherwise costs as much as the search. Pages are still mapped only as they are written.
void ReserveResult(std::u16string& Text, std::size_t Extra) {
  if (Text.capacity() - Text.size() >= Extra) return;
  std::u16string grown;
  grown.reserve(std::max(Text.size() + Extra, Text.capacity() * 2));
  const std::size_t bytes = grown.capacity() * sizeof(char16_t);
  if (bytes >= 2 * detail::kHugePage) {
    const auto begin = reinterpret_cast<std::uintptr_t>(grown.data());
    const std::uintptr_t first = (begin + detail::kHugePage - 1) & ~(detail::kHugePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(detail::kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
  }
  grown.append(Text);
  Text.swap(grown);
}

// Appends Path(line/column/length):text, with an LF when the text does not end in one.
void AppendResultLine(std::u16string& Out, std::u16string_view Path, int Line, int Column, int Length,
                      const char16_t* Text, std::size_t TextLength) {
  // "(line/column/length):" is put together first, so that the line is four appends.
  char16_t head[3 * 11 + 4];
  char16_t* w = std::end(head);
  auto number = [&w](int v) {
    do *--w = static_cast<char16_t>(u'0' + v % 10), v /= 10;
    while (v);
  };
  *--w = u':';
  *--w = u')';
  number(Length);
  *--w = u'/';
  number(Column);
  *--w = u'/';
  number(Line);
  *--w = u'(';
  const auto headLength = static_cast<std::size_t>(std::end(head) - w);
  ReserveResult(Out, Path.size() + headLength + TextLength + 1);
  Out.append(Path);
  Out.append(w, headLength);
  Out.append(Text, TextLength);
  if (TextLength == 0 || Text[TextLength - 1] != u'\n') Out += u'\n';
}

// GrepText from a given line number: the byte scan hands over single lines of a larger file.
TSearchStatus GrepLines(TSearchPattern& Pattern, const char16_t* Text, int Length, std::u16string_view Path,
                        int FirstLine, TGrepTextResult& Result) {
  int line = FirstLine, lineStart = 0, scanned = 0;  // line number and start of the line holding position scanned
  int listedLine = FirstLine - 1;
  return Pattern.ForEach(Text, Length, 0, [&](const TMatch& m) {
    ++Result.Matches;
    // Lines end at CR, LF or CR LF. Most units are neither: they are passed over eight at a time.
    const __m128i lf = _mm_set1_epi16(u'\n'), cr = _mm_set1_epi16(u'\r');
    while (scanned < m.Pos) {
      if (scanned + 8 <= m.Pos) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + scanned));
        const unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr))));
        if (!mask) {
          scanned += 8;
          continue;
        }
        scanned += static_cast<int>(__builtin_ctz(mask) / 2);
      }
      const char16_t c = Text[scanned];
      if (c == u'\n' || (c == u'\r' && (scanned + 1 >= Length || Text[scanned + 1] != u'\n'))) {
        ++line;
        lineStart = scanned + 1;
      }
      ++scanned;
    }
    if (line == listedLine) return true;
    listedLine = line;
    ++Result.LineCount;
    int end = m.Pos;
    for (; end + 8 <= Length; end += 8) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text + end));
      const unsigned mask = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, cr))));
      if (mask) {
        end += static_cast<int>(__builtin_ctz(mask) / 2);
        break;
      }
    }
    while (end < Length && Text[end] != u'\n' && Text[end] != u'\r') ++end;
    if (end < Length) end += Text[end] == u'\r' && end + 1 < Length && Text[end + 1] == u'\n' ? 2 : 1;
    AppendResultLine(Result.Lines, Path, line, m.Pos - lineStart + 1, m.Len, Text + lineStart,
                     static_cast<std::size_t>(end - lineStart));
    return true;
  });
}

}  // namespace

TSearchStatus GrepText(TSearchPattern& Pattern, const char16_t* Text, int Length, std::u16string_view Path,
                       TGrepTextResult& Result) {
  return GrepLines(Pattern, Text, Length, Path, 1, Result);
}

// ---- scanning raw bytes

namespace {

// How common a byte is in source code and text, roughly (higher is more common). A needle is looked for
// at its two rarest bytes, so that few places need a full comparison.
constexpr std::array<unsigned char, 256> kByteCommonness = [] {
  std::array<unsigned char, 256> t{};
  auto set = [&t](const char* bytes, unsigned char v) {
    for (; *bytes; ++bytes) t[static_cast<unsigned char>(*bytes)] = v;
  };
  for (int b = 0; b < 256; ++b) t[static_cast<std::size_t>(b)] = 60;  // control bytes, rare symbols
  for (int b = 'A'; b <= 'Z'; ++b) t[static_cast<std::size_t>(b)] = 130;
  for (int b = '0'; b <= '9'; ++b) t[static_cast<std::size_t>(b)] = 180;
  for (int b = 0x80; b <= 0xBF; ++b) t[static_cast<std::size_t>(b)] = 220;  // UTF-8 continuation bytes
  for (int b = 0xC0; b <= 0xFF; ++b) t[static_cast<std::size_t>(b)] = 80;
  for (int b = 0xE4; b <= 0xE9; ++b) t[static_cast<std::size_t>(b)] = 170;  // leads of kanji
  t[0xE3] = 200;                                                              // lead of kana
  set("ETSACIR", 150);
  set("-/*{}[]<>:'&!+#\r\\|", 150);
  set("vkxjqz_();=\"\t", 180);
  set("hldcumfpgwyb,.\n", 220);
  set(" etaoinsr", 250);
  return t;
}();

// A needle prepared for FindBytes: the places of its two rarest bytes.
struct TRarePair {
  std::size_t First = 0, Second = 0;
};

TRarePair RarePair(std::string_view Needle) {
  TRarePair r;
  auto rank = [&](std::size_t k) { return kByteCommonness[static_cast<unsigned char>(Needle[k])]; };
  for (std::size_t k = 1; k < Needle.size(); ++k)
    if (rank(k) < rank(r.First)) r.First = k;
  r.Second = r.First == 0 && Needle.size() > 1 ? 1 : 0;
  for (std::size_t k = 0; k < Needle.size(); ++k)
    if (k != r.First && rank(k) < rank(r.Second)) r.Second = k;
  return r;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}

// Candidates are where the two rare bytes both sit, thirty-two places at a time; returns where it
// stopped looking (npos when found: At is set).
__attribute__((target("avx2"))) std::size_t FindBytesAvx2(const unsigned char* Data, std::size_t LastStart,
                                                          std::size_t From, const unsigned char* Needle,
                                                          std::size_t M, TRarePair Rare, std::size_t& At) {
  const __m256i v1 = _mm256_set1_epi8(static_cast<char>(Needle[Rare.First]));
  const __m256i v2 = _mm256_set1_epi8(static_cast<char>(Needle[Rare.Second]));
  std::size_t i = From;
  for (; i + 32 <= LastStart + 1; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + i + Rare.First));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + i + Rare.Second));
    auto mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, v1), _mm256_cmpeq_epi8(b, v2))));
    while (mask) {
      const std::size_t p = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (std::memcmp(Data + p, Needle, M) == 0) {
        At = p;
        return std::string_view::npos;
      }
      mask &= mask - 1;
    }
  }
  return i;
}

std::size_t FindRare(const unsigned char* Data, std::size_t Size, std::size_t From, std::string_view Needle,
                     TRarePair Rare) {
  const std::size_t m = Needle.size();
  if (m == 0 || From > Size || Size - From < m) return std::string_view::npos;
  const auto* needle = reinterpret_cast<const unsigned char*>(Needle.data());
  const std::size_t lastStart = Size - m;
  std::size_t i = From;
  if (HaveAvx2()) {
    std::size_t at = 0;
    i = FindBytesAvx2(Data, lastStart, From, needle, m, Rare, at);
    if (i == std::string_view::npos) return at;
  }
  const __m128i v1 = _mm_set1_epi8(static_cast<char>(needle[Rare.First]));
  const __m128i v2 = _mm_set1_epi8(static_cast<char>(needle[Rare.Second]));
  for (; i + 16 <= lastStart + 1; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i + Rare.First));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i + Rare.Second));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, v1), _mm_cmpeq_epi8(b, v2))));
    while (mask) {
      const std::size_t p = i + static_cast<std::size_t>(__builtin_ctz(mask));
      if (std::memcmp(Data + p, needle, m) == 0) return p;
      mask &= mask - 1;
    }
  }
  for (; i <= lastStart; ++i)
    if (Data[i + Rare.First] == needle[Rare.First] && std::memcmp(Data + i, needle, m) == 0) return i;
  return std::string_view::npos;
}

}  // namespace

std::size_t FindBytes(const unsigned char* Data, std::size_t Size, std::size_t From, std::string_view Needle) {
  return FindRare(Data, Size, From, Needle, RarePair(Needle));
}

namespace {

// The LF bytes of Data[I, To), thirty-two at a time while they last; I is moved past what was counted.
__attribute__((target("avx2"))) std::size_t CountLfAvx2(const unsigned char* Data, std::size_t& I, std::size_t To) {
  const __m256i lf = _mm256_set1_epi8('\n'), zero = _mm256_setzero_si256();
  std::size_t count = 0;
  while (To - I >= 32) {
    __m256i lanes = zero;
    for (int block = 0; block < 255 && To - I >= 32; ++block, I += 32)
      lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Data + I)), lf));
    const __m256i sums = _mm256_sad_epu8(lanes, zero);
    count += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                      _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  return count;
}

// CountLineEnds told whether the range holds a CR (when in doubt: true).
std::size_t CountEnds(const unsigned char* Data, std::size_t Size, std::size_t From, std::size_t To, bool anyCr) {
  // Every LF ends a line, and every CR that no LF follows (looking past To, up to Size). Matches of
  // sixteen bytes are summed in byte lanes and folded every 255 blocks, before a lane can overflow.
  std::size_t count = 0;
  std::size_t i = From;
  if (!anyCr && HaveAvx2()) count += CountLfAvx2(Data, i, To);
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
  while (To - i >= 16 && (!anyCr || Size - i >= 17)) {
    __m128i lanes = zero;
    for (int block = 0; block < 255 && To - i >= 16 && (!anyCr || Size - i >= 17); ++block, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i));
      __m128i ends = _mm_cmpeq_epi8(v, lf);
      if (anyCr) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i + 1));
        ends = _mm_or_si128(ends, _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr)));
      }
      lanes = _mm_sub_epi8(lanes, ends);  // a match is -1
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
  for (; i < To; ++i)
    count += Data[i] == '\n' || (Data[i] == '\r' && (i + 1 >= Size || Data[i + 1] != '\n'));
  return count;
}

}  // namespace

std::size_t CountLineEnds(const unsigned char* Data, std::size_t Size, std::size_t From, std::size_t To) {
  return CountEnds(Data, Size, From, To, std::memchr(Data + From, '\r', To - From) != nullptr);
}

bool AllAscii(const unsigned char* Data, std::size_t Size) {
  std::size_t i = 0;
  for (; Size - i >= 64; i += 64) {
    const auto* p = reinterpret_cast<const __m128i*>(Data + i);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                     _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
    if (_mm_movemask_epi8(any)) return false;
  }
  for (; i < Size; ++i)
    if (Data[i] >= 0x80) return false;
  return true;
}

// ---- the walk

namespace {

// The kernel's pseudo file systems: their files are not text and reading some of them blocks or never ends.
bool IsPseudoFileSystem(const struct statfs& fs) {
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9fa0:      // proc
    case 0x62656572:  // sysfs
    case 0x1cd1:      // devpts
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x27e0eb:    // cgroup
    case 0x63677270:  // cgroup2
    case 0x73636673:  // securityfs
    case 0xcafe4a11:  // bpf
    case 0x62656570:  // configfs
    case 0x6165676C:  // pstore
    case 0x42494e4d:  // binfmt_misc
    case 0x19800202:  // mqueue
      return true;
    default:
      return false;
  }
}

std::u16string Utf16(const std::string& s) {
  return DecodeBytes(reinterpret_cast<const unsigned char*>(s.data()), s.size(), 65001);
}

struct TWalker {
  std::vector<std::u16string> Masks;
  bool Sub;
  const std::atomic<bool>* Cancel;
  const std::function<void(const std::string&)>* OnFile;
  std::set<std::pair<dev_t, ino_t>> Entered;

  bool Stopped() const { return Cancel && Cancel->load(std::memory_order_relaxed); }

  bool Passes(const std::string& name) const {
    std::u16string n = Utf16(name);
    for (const auto& m : Masks)
      if (MaskMatches(n, m)) return true;
    return false;
  }

  void Walk(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    struct statfs fs;
    if (::fstat(fd, &st) != 0 || !Entered.insert({st.st_dev, st.st_ino}).second ||
        (::fstatfs(fd, &fs) == 0 && IsPseudoFileSystem(fs))) {
      ::close(fd);
      return;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
      ::close(fd);
      return;
    }
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      names.emplace_back(e->d_name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (Stopped()) break;
      // A link is followed to what it names; FIFOs, devices and sockets are never opened.
      if (::fstatat(::dirfd(dir), name.c_str(), &st, 0) != 0) continue;
      std::string path = folder + "/" + name;
      if (S_ISDIR(st.st_mode)) {
        if (Sub) Walk(path);
      } else if (S_ISREG(st.st_mode) && Passes(name)) {
        (*OnFile)(path);
      }
    }
    ::closedir(dir);
  }
};

}  // namespace

void WalkFiles(const std::string& Folder, const std::vector<std::u16string>& Masks, bool Sub,
               const std::atomic<bool>* Cancel, const std::function<void(const std::string&)>& OnFile) {
  std::string folder = Folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  TWalker w{Masks, Sub, Cancel, &OnFile, {}};
  w.Walk(folder);
}

namespace {

// Reads a regular file of at most MaxBytes into the memory Reserve(size) hands out, in one pass of
// reads: the bytes read, or -1.
template <class TReserve>
std::ptrdiff_t ReadBoundedInto(const std::string& Path, std::size_t MaxBytes, TReserve&& Reserve, bool* TooLarge) {
  if (TooLarge) *TooLarge = false;
  // Non-blocking, so that a FIFO put in a file's place after the walk cannot hang the open.
  int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size > MaxBytes) {
    if (TooLarge) *TooLarge = true;
    ::close(fd);
    return -1;
  }
  unsigned char* data = Reserve(size);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank, or an error: what was read is all there is
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return static_cast<std::ptrdiff_t>(got);
}

}  // namespace

bool ReadFileBounded(const std::string& Path, std::size_t MaxBytes, std::string& Bytes, bool* TooLarge) {
  Bytes.clear();
  const std::ptrdiff_t got = ReadBoundedInto(
      Path, MaxBytes,
      [&](std::size_t size) {
        Bytes.resize(size);
        return reinterpret_cast<unsigned char*>(Bytes.data());
      },
      TooLarge);
  if (got < 0) return false;
  Bytes.resize(static_cast<std::size_t>(got));
  return true;
}

bool AsciiFromSameByte(int CodePage) {
  switch (CodePage) {
    case 932: case 936: case 949: case 950: case 65001:
    case 866: case 874: case 1250: case 1251: case 1252: case 1253: case 1254: case 1255: case 1256: case 1257: case 1258:
      return true;
    default:
      return false;
  }
}

// ---- the whole grep

void ForEachGrepFile(const TGrepRequest& Request, const std::atomic<bool>* Cancel,
                     const std::function<void(const std::string&)>& OnFile) {
  if (Request.UseFiles) {
    const std::vector<std::u16string> masks = SplitMasks(Request.Masks);
    for (const std::string& p : Request.Files) {
      const std::u16string wide = Utf16(p);
      if (std::any_of(masks.begin(), masks.end(), [&](const std::u16string& m) { return MaskMatches(wide, m); }))
        OnFile(p);
    }
  } else {
    WalkFiles(Request.Folder, SplitMasks(Request.Masks), Request.Sub, Cancel, OnFile);
  }
}

std::vector<std::string> GrepFileList(const TGrepRequest& Request, const std::atomic<bool>* Cancel) {
  std::vector<std::string> files;
  ForEachGrepFile(Request, Cancel, [&](const std::string& p) { files.push_back(p); });
  return files;
}

namespace {

// What one file gives a grep.
struct TFileResult {
  TGrepTextResult Hits;
  bool Done = false, Searched = false, SkippedByBytes = false;
  std::string Problem;
};

// One worker's search of files: its own engine instance, and one read buffer and one line buffer
// that every file reuses.
class TFileSearcher {
 public:
  TFileSearcher(const TGrepRequest& Request, const TSearchOptions& Options, const std::atomic<bool>* Cancel)
      : FRequest(Request), FCancel(Cancel) {
    FPattern.Compile(Request.FindText, Options);
    FPattern.SetCancel(Cancel);
    // A text that every match holds within one line lets the raw bytes be scanned: the pattern's own
    // literal, or the run of plain characters a line-bounded expression requires.
    std::u16string needle;
    if (FPattern.Path() == TSearchPath::Literal)
      needle = !Request.Options.Regexp && Request.Options.EscSeq ? TOnigRegexp::Unescape(Request.FindText)
                                                                 : Request.FindText;
    else if (FPattern.Path() == TSearchPath::Regex)
      needle = FPattern.RequiredText();
    if (!needle.empty() && needle.find(u'\n') == std::u16string::npos) {
      FNeedle = EncodeBytes(needle, 65001);
      FNeedleAscii = std::all_of(needle.begin(), needle.end(), [](char16_t c) { return c < 0x80; });
      FNeedleBlank = needle.find(u' ') != std::u16string::npos;
      FRare = RarePair(FNeedle);
      FNeedleUnits = static_cast<int>(needle.size());
      FDirect = FPattern.Path() == TSearchPath::Literal && !Options.WholeWord && needle.find(u'\r') == std::u16string::npos;
      // A lone surrogate has no UTF-8 form: no byte scan for it.
      if (DecodeBytes(reinterpret_cast<const unsigned char*>(FNeedle.data()), FNeedle.size(), 65001) != needle)
        FNeedle.clear();
    }
  }

  // Searches the file at Path; its result lines are appended to R.Hits.Lines.
  void Search(const std::string& Path, TFileResult& R);

 private:
  enum class TForm : uint8_t { Decoded, Utf8, Ascii };
  TSearchStatus SearchBytes(const unsigned char* Data, std::size_t Size, TForm Form, std::u16string_view Path,
                            TGrepTextResult& Hits, bool& Candidates);
  bool AsciiIsItself(int CodePage);

  TSearchStatus SearchLiteralBytes(const unsigned char* Data, std::size_t Size, TForm Form, std::u16string_view Path,
                                   TGrepTextResult& Hits, bool& Candidates);
  void AppendDecoded(const unsigned char* Data, std::size_t Size, TForm Form);

  const TGrepRequest& FRequest;
  const std::atomic<bool>* FCancel;
  TSearchPattern FPattern;
  std::string FNeedle;  // UTF-8; empty when no byte scan applies
  bool FNeedleAscii = false;
  TRarePair FRare;
  bool FNeedleBlank = false;  // a NUL byte of a UTF-8 file reads as a blank, which the bytes do not show
  int FNeedleUnits = 0;
  bool FHasCr = true, FHasNul = true;  // of the file searched now
  // The needle is the whole pattern and holds no line end: its places in the bytes are the matches.
  bool FDirect = false;
  std::unique_ptr<unsigned char[]> FBuffer;
  std::size_t FCapacity = 0;
  std::u16string FLine;
  std::vector<std::pair<int, bool>> FAsciiIsItself;
};

// For a text that is all ASCII, whether the code page's decoder gives each byte as that same unit.
// Asked of the decoder itself, once per code page and worker.
bool TFileSearcher::AsciiIsItself(int CodePage) {
  for (const auto& [cp, same] : FAsciiIsItself)
    if (cp == CodePage) return same;
  unsigned char ascii[128];
  for (int b = 0; b < 128; ++b) ascii[b] = static_cast<unsigned char>(b);
  const std::u16string text = DecodeBytes(ascii, sizeof ascii, CodePage);
  bool same = text.size() == 128;
  for (int b = 0; same && b < 128; ++b) same = text[static_cast<std::size_t>(b)] == b;
  FAsciiIsItself.emplace_back(CodePage, same);
  return same;
}

void TFileSearcher::Search(const std::string& Path, TFileResult& R) {
  // Cancelled before the file is searched: it gives nothing, as one cut short does.
  if (FCancel && FCancel->load(std::memory_order_relaxed)) return;
  bool tooLarge = false;
  const std::ptrdiff_t got = ReadBoundedInto(
      Path, FRequest.MaxFileBytes,
      [&](std::size_t size) {
        if (size > FCapacity) {
          FBuffer.reset(new unsigned char[size]);  // not cleared: every byte used is read first
          FCapacity = size;
        }
        return FBuffer.get();
      },
      &tooLarge);
  // One huge file must not keep its buffer for the rest of the walk.
  struct TRelease {
    TFileSearcher& S;
    ~TRelease() {
      if (S.FCapacity > (std::size_t(64) << 20)) S.FBuffer.reset(), S.FCapacity = 0;
    }
  } release{*this};
  if (got < 0) {
    if (tooLarge) R.Problem = "too large";
    R.Done = true;
    return;
  }
  const unsigned char* data = FBuffer.get();
  const auto size = static_cast<std::size_t>(got);
  int cp = FRequest.CodePage;
  if (cp == -1) cp = size == 0 ? -1 : DetectCodePage(data, size);
  if (size == 0 || cp < 0) {  // empty, binary, or no usable encoding
    R.Done = true;
    return;
  }
  if (!FNeedle.empty()) {
    // The bytes are searched as they are where they are the text: valid UTF-8 (detection has already
    // checked the whole file), or all ASCII in a code page that decodes ASCII to itself.
    TForm form = TForm::Decoded;
    std::size_t skip = 0;
    if (cp == 65001 || cp == 65002) {
      skip = cp == 65002 && size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
      const bool valid = (FRequest.CodePage == -1 && cp == 65001) || IsUtf8Text(data + skip, size - skip, size - skip) ||
                         AllAscii(data + skip, size - skip);
      if (valid && !(FNeedleBlank && std::memchr(data + skip, 0, size - skip))) form = TForm::Utf8;
    } else if (AsciiFromSameByte(cp) && AllAscii(data, size) && AsciiIsItself(cp)) {
      form = TForm::Ascii;
    } else if (AsciiFromSameByte(cp) && FNeedleAscii && FindRare(data, size, 0, FNeedle, FRare) == std::string_view::npos) {
      // Elsewhere an ASCII text absent from the bytes is absent from the text.
      R.SkippedByBytes = R.Searched = R.Done = true;
      return;
    }
    if (form != TForm::Decoded) {
      bool candidates = false;
      const TSearchStatus s = SearchBytes(data + skip, size - skip, form, Utf16(Path), R.Hits, candidates);
      if (s == TSearchStatus::Error) R.Problem = FPattern.ErrorText();
      R.SkippedByBytes = !candidates;
      R.Searched = R.Done = s != TSearchStatus::Cancelled;
      return;
    }
  }
  std::u16string text = DecodeBytes(data, size, cp);
  if (text.size() > static_cast<size_t>(MaxTextLength)) {
    R.Problem = "too large";
    R.Done = true;
    return;
  }
  TSearchStatus s = GrepText(FPattern, text.data(), static_cast<int>(text.size()), Utf16(Path), R.Hits);
  if (s == TSearchStatus::Error) R.Problem = FPattern.ErrorText();
  R.Searched = R.Done = s != TSearchStatus::Cancelled;
}

void TFileSearcher::AppendDecoded(const unsigned char* Data, std::size_t Size, TForm Form) {
  if (Form == TForm::Ascii) {
    FLine.append(Data, Data + Size);
    return;
  }
  const std::size_t base = FLine.size();
  DecodeUtf8(Data, Size, FLine);
  if (FHasNul && std::memchr(Data, 0, Size))  // as the whole file's decoding does
    for (std::size_t i = base; i < FLine.size(); ++i)
      if (FLine[i] == 0) FLine[i] = u' ';
}

namespace {

// The first CR or LF in Data[From, Size), or Size.
std::size_t FindLineEnd(const unsigned char* Data, std::size_t Size, std::size_t From) {
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  std::size_t i = From;
  for (; Size - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr))));
    if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  while (i < Size && Data[i] != '\n' && Data[i] != '\r') ++i;
  return i;
}

}  // namespace

// The needle's places in the bytes are the matches: a character of the decoded text begins at every byte
// that is not a continuation byte, the needle begins with one, and its bytes decode to nothing else. So
// each line (ended by CR, LF or CR LF, as the result lines count them) that holds the needle is decoded
// in two parts, before the first match and from it, which gives the column.
TSearchStatus TFileSearcher::SearchLiteralBytes(const unsigned char* Data, std::size_t Size, TForm Form,
                                                std::u16string_view Path, TGrepTextResult& Hits, bool& Candidates) {
  const std::size_t m = FNeedle.size();
  std::size_t pos = 0, counted = 0, line = 1;
  for (;;) {
    const std::size_t hit = FindRare(Data, Size, pos, FNeedle, FRare);
    if (hit == std::string_view::npos) return TSearchStatus::Found;
    Candidates = true;
    if (FCancel && FCancel->load(std::memory_order_relaxed)) return TSearchStatus::Cancelled;
    std::size_t ls = hit;
    while (ls > pos && Data[ls - 1] != '\n' && Data[ls - 1] != '\r') --ls;
    line += CountEnds(Data, Size, counted, ls, FHasCr);
    counted = ls;
    const std::size_t le = FindLineEnd(Data, Size, hit + m);
    const std::size_t end = le == Size ? Size : le + (Data[le] == '\r' && le + 1 < Size && Data[le + 1] == '\n' ? 2 : 1);
    int matches = 1;
    for (std::size_t q = hit + m; (q = FindRare(Data, le, q, FNeedle, FRare)) != std::string_view::npos; q += m) ++matches;
    FLine.clear();
    AppendDecoded(Data + ls, hit - ls, Form);
    const int column = static_cast<int>(FLine.size()) + 1;
    AppendDecoded(Data + hit, end - hit, Form);
    AppendResultLine(Hits.Lines, Path, static_cast<int>(line), column, FNeedleUnits, FLine.data(), FLine.size());
    ++Hits.LineCount;
    Hits.Matches += matches;
    pos = end;
  }
}

// Only the lines (LF to LF, as the engine sees them) that hold the needle's bytes are decoded and
// searched, each as a text of its own that starts at its line number: a match never leaves its line, and
// a line's edges look to the engine and to the whole-word test as the text's edges do, so the matches,
// columns and result lines are those of the whole decoded text.
TSearchStatus TFileSearcher::SearchBytes(const unsigned char* Data, std::size_t Size, TForm Form,
                                         std::u16string_view Path, TGrepTextResult& Hits, bool& Candidates) {
  // Whether the file holds a CR or a NUL at all, in one pass, instead of asking at every line.
  {
    const __m128i cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    __m128i crs = zero, nuls = zero;
    std::size_t i = 0;
    for (; Size - i >= 16; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data + i));
      crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, cr));
      nuls = _mm_or_si128(nuls, _mm_cmpeq_epi8(v, zero));
    }
    FHasCr = _mm_movemask_epi8(crs) != 0;
    FHasNul = _mm_movemask_epi8(nuls) != 0;
    for (; i < Size; ++i) {
      FHasCr = FHasCr || Data[i] == '\r';
      FHasNul = FHasNul || Data[i] == 0;
    }
  }
  if (FDirect) return SearchLiteralBytes(Data, Size, Form, Path, Hits, Candidates);
  std::size_t pos = 0, counted = 0, line = 1;
  for (;;) {
    const std::size_t hit = FindRare(Data, Size, pos, FNeedle, FRare);
    if (hit == std::string_view::npos) return TSearchStatus::Found;
    Candidates = true;
    const void* lfBefore = hit > pos ? ::memrchr(Data + pos, '\n', hit - pos) : nullptr;
    const std::size_t ls = lfBefore ? static_cast<std::size_t>(static_cast<const unsigned char*>(lfBefore) - Data) + 1 : pos;
    const void* lfAfter = std::memchr(Data + hit, '\n', Size - hit);
    const std::size_t le = lfAfter ? static_cast<std::size_t>(static_cast<const unsigned char*>(lfAfter) - Data) + 1 : Size;
    line += CountEnds(Data, Size, counted, ls, FHasCr);
    counted = ls;
    FLine.clear();
    AppendDecoded(Data + ls, le - ls, Form);
    const TSearchStatus s = GrepLines(FPattern, FLine.data(), static_cast<int>(FLine.size()), Path,
                                      static_cast<int>(line), Hits);
    if (s == TSearchStatus::Error || s == TSearchStatus::Cancelled) return s;
    pos = le;
  }
}

}  // namespace

TGrepResult RunGrep(const TGrepRequest& Request, const std::atomic<bool>* Cancel,
                    const std::function<void(const std::string&)>& OnFile) {
  TGrepResult result;
  TSearchOptions options = Request.Options;
  options.ZeroMatch = false;
  {
    TSearchPattern probe;
    if (!probe.Compile(Request.FindText, options)) {
      result.Status = TSearchStatus::Error;
      result.Error = probe.ErrorText();
      return result;
    }
  }
  auto cancelled = [Cancel] { return Cancel && Cancel->load(std::memory_order_relaxed); };
  // Files finished before a cancel keep their results; one cut short by it gives none.
  auto count = [&](const std::string& path, const TFileResult& r) {
    if (!r.Done) return false;
    if (r.Searched) ++result.FilesSearched;
    if (r.SkippedByBytes) ++result.FilesSkippedByBytes;
    if (!r.Problem.empty()) result.NotSearched.emplace_back(path, r.Problem);
    if (r.Hits.Matches == 0) return true;
    ++result.Files;
    result.Lines += r.Hits.LineCount;
    result.Matches += r.Hits.Matches;
    return true;
  };
  const int workers =
      Request.Workers > 0 ? Request.Workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (workers == 1) {
    // Each file is searched as the walk reaches it, its lines appended to the result in place.
    TFileSearcher searcher(Request, options, Cancel);
    ForEachGrepFile(Request, Cancel, [&](const std::string& path) {
      if (cancelled()) return;
      if (OnFile) OnFile(path);
      TFileResult r;
      const std::size_t before = result.Text.size();
      r.Hits.Lines = std::move(result.Text);
      searcher.Search(path, r);
      result.Text = std::move(r.Hits.Lines);
      if (!count(path, r)) result.Text.resize(before);
    });
  } else {
    // The walk feeds the workers as it goes; the main thread joins them when it is over. A file's result
    // is appended as soon as the files before it in walk order are, by whichever worker finishes it.
    struct TJob {
      std::string Path;
      TFileResult Result;
      bool Finished = false;
    };
    std::deque<TJob> jobs;  // grows at its end only: a job's address stays valid
    std::size_t next = 0, merged = 0;
    bool walked = false;
    std::mutex lock, progress, merging;
    std::condition_variable ready;
    auto append = [&](TJob& job) {
      if (count(job.Path, job.Result)) {
        ReserveResult(result.Text, job.Result.Hits.Lines.size());
        result.Text += job.Result.Hits.Lines;
      }
      std::u16string().swap(job.Result.Hits.Lines);
    };
    auto mergeFinished = [&] {
      std::unique_lock<std::mutex> m(merging, std::try_to_lock);
      if (!m.owns_lock()) return;  // the worker merging now, or the final pass, takes this one
      for (;;) {
        TJob* job;
        {
          std::lock_guard<std::mutex> l(lock);
          if (merged >= jobs.size() || !jobs[merged].Finished) return;
          job = &jobs[merged++];
        }
        append(*job);
      }
    };
    auto work = [&] {
      TFileSearcher searcher(Request, options, Cancel);
      for (;;) {
        TJob* job;
        {
          std::unique_lock<std::mutex> l(lock);
          ready.wait(l, [&] { return next < jobs.size() || walked; });
          if (next >= jobs.size()) return;
          job = &jobs[next++];
        }
        if (cancelled()) return;
        if (OnFile) {
          std::lock_guard<std::mutex> g(progress);
          OnFile(job->Path);
        }
        searcher.Search(job->Path, job->Result);
        {
          std::lock_guard<std::mutex> l(lock);
          job->Finished = true;
        }
        mergeFinished();
      }
    };
    std::vector<std::thread> threads;
    for (int t = 1; t < workers; ++t) threads.emplace_back(work);
    ForEachGrepFile(Request, Cancel, [&](const std::string& path) {
      {
        std::lock_guard<std::mutex> l(lock);
        jobs.push_back({path, {}, false});
      }
      ready.notify_one();
    });
    {
      std::lock_guard<std::mutex> l(lock);
      walked = true;
    }
    ready.notify_all();
    work();
    for (auto& t : threads) t.join();
    // What is left after a cancel: files finished out of order, and files never started.
    for (; merged < jobs.size(); ++merged) append(jobs[merged]);
  }
  if (cancelled()) result.Status = TSearchStatus::Cancelled;
  else result.Status = result.Matches > 0 ? TSearchStatus::Found : TSearchStatus::NotFound;
  return result;
}

}  // namespace qarvin
