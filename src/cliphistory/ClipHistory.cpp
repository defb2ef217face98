#include "cliphistory/ClipHistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/AtomicFile.h"
#include "platform/FreshText.h"

namespace qarvin {

void TClipHistory::SetMaxCount(int Value) {
  FMaxCount = std::clamp(Value, kMinCount, kMaxCount);
  if (Count() > FMaxCount) {
    Trim();
    Changed();
  }
}

void TClipHistory::SetMaxSize(uint32_t Value) { FMaxSize = std::clamp(Value, kMinSize, kMaxSize); }

void TClipHistory::SetEnabled(bool Value) {
  FEnabled = Value;
  if (!Value && !FItems.empty()) Clear();
}

const std::u16string& TClipHistory::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("The range of the index of the clipboard history was exceeded.");
  return FItems[static_cast<size_t>(Index)];
}

bool TClipHistory::Add(std::u16string Text) {
  if (Text.empty() || Text.size() * 2 > FMaxSize) return false;
  auto it = std::find(FItems.begin(), FItems.end(), Text);
  if (it != FItems.end() && it == FItems.begin()) return false;  // already on top: nothing changes
  if (it != FItems.end()) {
    std::rotate(FItems.begin(), it, it + 1);
  } else {
    FItems.insert(FItems.begin(), std::move(Text));
    Trim();
  }
  Changed();
  return true;
}

void TClipHistory::Clear() {
  FItems.clear();
  Changed();
}

void TClipHistory::Trim() {
  if (Count() > FMaxCount) FItems.resize(static_cast<size_t>(FMaxCount));
}

namespace {

void PutInt(char* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t GetInt(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// 20 entries of the largest size, with room for a file written by a longer list.
constexpr size_t kMaxFileBytes = 256u * 1024 * 1024;

// The file's bytes in order, from memory or straight from the file: Take fills Dest with the next N
// bytes, or answers false when fewer are left; Left says how many are.
class TMemoryBytes {
 public:
  explicit TMemoryBytes(std::string_view Bytes) : FAt(Bytes.data()), FEnd(Bytes.data() + Bytes.size()) {}
  size_t Left() const { return static_cast<size_t>(FEnd - FAt); }
  bool Take(void* Dest, size_t N) {
    if (Left() < N) return false;
    std::memcpy(Dest, FAt, N);
    FAt += N;
    return true;
  }

 private:
  const char* FAt;
  const char* FEnd;
};

class TFileBytes {
 public:
  TFileBytes(int Fd, size_t Size) : FFd(Fd), FLeft(Size) {}
  size_t Left() const { return FLeft; }
  // Reads into the entry itself: a 100 MB history is copied once, by the kernel, and never passes
  // through a buffer of the whole file. A file that shrank meanwhile ends like a damaged tail; a read
  // the system refuses throws.
  bool Take(void* Dest, size_t N) {
    if (FLeft < N) return false;
    auto* p = static_cast<char*>(Dest);
    for (size_t done = 0; done < N;) {
      const ssize_t got = ::read(FFd, p + done, N - done);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw std::runtime_error("TWideClipWatch reading error.");
      if (got == 0) {
        FLeft = 0;
        return false;
      }
      done += static_cast<size_t>(got);
    }
    FLeft -= N;
    return true;
  }

 private:
  int FFd;
  size_t FLeft;
};

void FromLittleEndian(std::u16string& s) {
  if constexpr (std::endian::native != std::endian::little) {
    for (char16_t& c : s) c = static_cast<char16_t>((c >> 8) | (c << 8));
  }
}

// A string of Units code units about to be overwritten by the entry's bytes.
std::u16string FreshText(size_t Units) {
  std::u16string s = ReserveFreshText(Units);
  s.resize(Units);
  return s;
}

template <class TBytes>
std::vector<std::u16string> ParseFrom(TBytes& In) {
  std::vector<std::u16string> items;
  unsigned char word[4];
  if (!In.Take(word, 4)) return items;
  const int32_t count = static_cast<int32_t>(GetInt(word));
  for (int32_t i = 0; i < count; ++i) {
    if (!In.Take(word, 4)) break;
    const int32_t length = static_cast<int32_t>(GetInt(word));
    if (length < 1) continue;
    if (In.Left() < static_cast<size_t>(length)) break;  // a damaged tail
    std::u16string s = FreshText(static_cast<size_t>(length) / 2);
    if (!In.Take(s.data(), s.size() * 2)) break;
    if (length % 2 != 0) {
      char odd;
      if (!In.Take(&odd, 1)) break;
    }
    FromLittleEndian(s);
    if (!s.empty()) items.push_back(std::move(s));
  }
  return items;
}

// The file's pieces in order, each entry's text handed over where it lies (on a little-endian machine):
// nothing of the size of the history is built to write it.
bool WritePieces(const std::vector<std::u16string>& Items, const TByteSink& Sink) {
  char word[4];
  PutInt(word, static_cast<uint32_t>(Items.size()));
  if (!Sink(std::string_view(word, 4))) return false;
  std::string swapped;
  for (const auto& s : Items) {
    PutInt(word, static_cast<uint32_t>(s.size() * 2));
    if (!Sink(std::string_view(word, 4))) return false;
    if constexpr (std::endian::native == std::endian::little) {
      if (!Sink(std::string_view(reinterpret_cast<const char*>(s.data()), s.size() * 2))) return false;
    } else {
      swapped.resize(s.size() * 2);
      for (size_t k = 0; k < s.size(); ++k) {
        swapped[2 * k] = static_cast<char>(s[k] & 0xFF);
        swapped[2 * k + 1] = static_cast<char>(s[k] >> 8);
      }
      if (!Sink(swapped)) return false;
    }
  }
  return true;
}

}  // namespace

std::string TClipHistory::Serialize(const std::vector<std::u16string>& Items) {
  size_t total = 4;
  for (const auto& s : Items) total += 4 + s.size() * 2;
  std::string out;
  out.reserve(total);
  WritePieces(Items, [&out](std::string_view piece) {
    out.append(piece);
    return true;
  });
  return out;
}

std::vector<std::u16string> TClipHistory::Parse(std::string_view Bytes) {
  TMemoryBytes in(Bytes);
  return ParseFrom(in);
}

void TClipHistory::LoadFromFile(const std::string& Path) {
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return;
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("TWideClipWatch reading error.");
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) > kMaxFileBytes) {
    ::close(fd);
    throw std::runtime_error("TWideClipWatch reading error.");
  }
  TFileBytes in(fd, static_cast<size_t>(st.st_size));
  std::vector<std::u16string> items;
  try {
    items = ParseFrom(in);
  } catch (...) {
    ::close(fd);
    throw std::runtime_error("TWideClipWatch reading error.");
  }
  ::close(fd);
  FItems = std::move(items);
  Changed();
}

void TClipHistory::SaveToFile(const std::string& Path) const {
  // The replacement takes the mode of the file it replaces: make sure that is the user's alone before
  // any text lands in it.
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("TWideClipWatch writing error.");
  const bool privateMode = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  const TByteSource pieces = [this](const TByteSink& sink) { return WritePieces(FItems, sink); };
  if (!privateMode || !WriteFileAtomically(Path, pieces)) throw std::runtime_error("TWideClipWatch writing error.");
}

}  // namespace qarvin
