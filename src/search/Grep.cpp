#include "search/Grep.h"

#include <emmintrin.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "encoding/Detect.h"
#include "encoding/TextFile.h"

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

TSearchStatus GrepText(TSearchPattern& Pattern, const char16_t* Text, int Length, std::u16string_view Path,
                       TGrepTextResult& Result) {
  int line = 1, lineStart = 0, scanned = 0;  // line number and start of the line holding position scanned
  int listedLine = 0;
  char16_t number[64];
  auto appendInt = [&](int v) {
    int n = 0;
    do number[n++] = static_cast<char16_t>(u'0' + v % 10), v /= 10;
    while (v);
    while (n) Result.Lines += number[--n];
  };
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
    while (end < Length && Text[end] != u'\n' && Text[end] != u'\r') ++end;
    if (end < Length) end += Text[end] == u'\r' && end + 1 < Length && Text[end + 1] == u'\n' ? 2 : 1;
    Result.Lines += Path;
    Result.Lines += u'(';
    appendInt(line);
    Result.Lines += u'/';
    appendInt(m.Pos - lineStart + 1);
    Result.Lines += u'/';
    appendInt(m.Len);
    Result.Lines += u"):";
    Result.Lines.append(Text + lineStart, static_cast<size_t>(end - lineStart));
    if (end == lineStart || Text[end - 1] != u'\n') Result.Lines += u'\n';
    return true;
  });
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

bool ReadFileBounded(const std::string& Path, std::size_t MaxBytes, std::string& Bytes, bool* TooLarge) {
  if (TooLarge) *TooLarge = false;
  Bytes.clear();
  // Non-blocking, so that a FIFO put in a file's place after the walk cannot hang the open.
  int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size > MaxBytes) {
    if (TooLarge) *TooLarge = true;
    ::close(fd);
    return false;
  }
  Bytes.resize(size);
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, Bytes.data() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the file shrank, or an error: what was read is all there is
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  Bytes.resize(got);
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

std::vector<std::string> GrepFileList(const TGrepRequest& Request, const std::atomic<bool>* Cancel) {
  std::vector<std::string> files;
  if (Request.UseFiles) {
    const std::vector<std::u16string> masks = SplitMasks(Request.Masks);
    for (const std::string& p : Request.Files) {
      const std::u16string wide = Utf16(p);
      if (std::any_of(masks.begin(), masks.end(), [&](const std::u16string& m) { return MaskMatches(wide, m); }))
        files.push_back(p);
    }
  } else {
    WalkFiles(Request.Folder, SplitMasks(Request.Masks), Request.Sub, Cancel,
              [&](const std::string& p) { files.push_back(p); });
  }
  return files;
}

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
  const std::vector<std::string> files = GrepFileList(Request, Cancel);

  struct TFileResult {
    TGrepTextResult Hits;
    bool Done = false, Searched = false, SkippedByBytes = false;
    std::string Problem;
  };
  std::vector<TFileResult> per(files.size());
  std::atomic<size_t> next{0};
  std::mutex progress;
  int workers = Request.Workers > 0 ? Request.Workers : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  workers = std::max(1, std::min<int>(workers, static_cast<int>(std::max<size_t>(1, files.size()))));

  auto work = [&] {
    TSearchPattern pattern;  // each worker its own engine instance
    pattern.Compile(Request.FindText, options);
    pattern.SetCancel(Cancel);
    // An ASCII text searched with case and without the engine can be looked for in the raw bytes first.
    std::string rawNeedle;
    if (pattern.Path() == TSearchPath::Literal && options.MatchCase) {
      std::u16string_view lit = Request.Options.Regexp || !Request.Options.EscSeq
                                    ? std::u16string_view(Request.FindText)
                                    : std::u16string_view();
      std::u16string unescaped;
      if (!Request.Options.Regexp && Request.Options.EscSeq) lit = unescaped = TOnigRegexp::Unescape(Request.FindText);
      bool ascii = !lit.empty();
      for (char16_t c : lit) ascii = ascii && c < 0x80;
      if (ascii) rawNeedle.assign(lit.begin(), lit.end());
    }
    std::string bytes;
    for (;;) {
      if (Cancel && Cancel->load(std::memory_order_relaxed)) return;
      size_t i = next.fetch_add(1);
      if (i >= files.size()) return;
      TFileResult& r = per[i];
      if (OnFile) {
        std::lock_guard<std::mutex> lock(progress);
        OnFile(files[i]);
      }
      bool tooLarge = false;
      if (!ReadFileBounded(files[i], Request.MaxFileBytes, bytes, &tooLarge)) {
        if (tooLarge) r.Problem = "too large";
        r.Done = true;
        continue;
      }
      const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
      int cp = Request.CodePage;
      if (cp == -1) cp = bytes.empty() ? -1 : DetectCodePage(data, bytes.size());
      if (bytes.empty() || cp < 0) {  // empty, binary, or no usable encoding
        r.Done = true;
        continue;
      }
      // UTF-8 only when valid: its decoder drops invalid bytes, joining the ASCII on either side.
      if (!rawNeedle.empty() && AsciiFromSameByte(cp) &&
          (cp != 65001 || IsUtf8Text(data, bytes.size(), bytes.size())) &&
          std::string_view(bytes).find(rawNeedle) == std::string_view::npos) {
        r.SkippedByBytes = r.Searched = r.Done = true;
        continue;
      }
      std::u16string text = DecodeBytes(data, bytes.size(), cp);
      if (text.size() > static_cast<size_t>(MaxTextLength)) {
        r.Problem = "too large";
        r.Done = true;
        continue;
      }
      std::u16string path = Utf16(files[i]);
      TSearchStatus s = GrepText(pattern, text.data(), static_cast<int>(text.size()), path, r.Hits);
      if (s == TSearchStatus::Error) r.Problem = pattern.ErrorText();
      r.Searched = s != TSearchStatus::Cancelled;
      r.Done = s != TSearchStatus::Cancelled;
    }
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (auto& t : threads) t.join();

  // Merged in walk order: files finished before a cancel keep their results. One allocation for the
  // whole result, so that a million result lines are not copied again at every growth.
  size_t total = 0;
  for (const TFileResult& r : per) total += r.Hits.Lines.size();
  result.Text.reserve(total);
  for (size_t i = 0; i < files.size(); ++i) {
    TFileResult& r = per[i];
    if (!r.Done) continue;
    if (r.Searched) ++result.FilesSearched;
    if (r.SkippedByBytes) ++result.FilesSkippedByBytes;
    if (!r.Problem.empty()) result.NotSearched.emplace_back(files[i], r.Problem);
    if (r.Hits.Matches == 0) continue;
    ++result.Files;
    result.Lines += r.Hits.LineCount;
    result.Matches += r.Hits.Matches;
    result.Text += r.Hits.Lines;
    std::u16string().swap(r.Hits.Lines);
  }
  if (Cancel && Cancel->load()) result.Status = TSearchStatus::Cancelled;
  else result.Status = result.Matches > 0 ? TSearchStatus::Found : TSearchStatus::NotFound;
  return result;
}

}  // namespace qarvin
