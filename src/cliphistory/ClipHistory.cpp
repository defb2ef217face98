#include "cliphistory/ClipHistory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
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

std::u16string_view TClipHistory::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("The range of the index of the clipboard history was exceeded.");
  return FItems[static_cast<size_t>(Index)].View();
}

std::vector<std::u16string> TClipHistory::List() const {
  std::vector<std::u16string> out;
  out.reserve(FItems.size());
  for (const TClipEntry& e : FItems) out.emplace_back(e.View());
  return out;
}

bool TClipHistory::Add(std::u16string Text) {
  if (Text.empty() || Text.size() * 2 > FMaxSize) return false;
  // Entries of another length are told apart without reading their text.
  auto it = std::find_if(FItems.begin(), FItems.end(), [&Text](const TClipEntry& e) { return e.View() == Text; });
  if (it != FItems.end() && it == FItems.begin()) return false;  // already on top: nothing changes
  if (it != FItems.end()) {
    std::rotate(FItems.begin(), it, it + 1);
  } else {
    FItems.insert(FItems.begin(), TClipEntry(std::move(Text)));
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

// Walks the entries of a file's bytes and hands each one's text, as it lies there, to Take(at, units).
// Nothing is trusted: every length is checked against the bytes left, a length below 1 is skipped,
// an odd byte at an entry's end is dropped, and a damaged tail ends the walk keeping what came before.
template <class TTake>
void WalkEntries(std::string_view Bytes, TTake&& Take) {
  const auto* at = reinterpret_cast<const unsigned char*>(Bytes.data());
  size_t left = Bytes.size();
  if (left < 4) return;
  const auto count = static_cast<int32_t>(GetInt(at));
  at += 4;
  left -= 4;
  for (int32_t i = 0; i < count && left >= 4; ++i) {
    const auto length = static_cast<int32_t>(GetInt(at));
    at += 4;
    left -= 4;
    if (length < 1) continue;
    if (left < static_cast<size_t>(length)) break;
    if (length >= 2) Take(reinterpret_cast<const char*>(at), static_cast<size_t>(length) / 2);
    at += length;
    left -= static_cast<size_t>(length);
  }
}

// An entry's text copied out of the file's bytes.
std::u16string Decode(const char* At, size_t Units) {
  std::u16string s = ReserveFreshText(Units);
  s.resize(Units);
  std::memcpy(s.data(), At, Units * 2);
  if constexpr (std::endian::native != std::endian::little) {
    for (char16_t& c : s) c = static_cast<char16_t>((c >> 8) | (c << 8));
  }
  return s;
}

// The file's pieces in order, each entry's text handed over where it lies (on a little-endian machine):
// nothing of the size of the history is built to write it.
bool WritePieces(const std::vector<TClipEntry>& Items, const TByteSink& Sink) {
  char word[4];
  PutInt(word, static_cast<uint32_t>(Items.size()));
  if (!Sink(std::string_view(word, 4))) return false;
  std::string swapped;
  for (const TClipEntry& e : Items) {
    const std::u16string_view s = e.View();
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

// A loaded file's bytes: the file mapped, or, where it cannot be mapped, read into pages of our own.
class TClipFile {
 public:
  TClipFile(void* Map, size_t Size) : FMap(Map), FSize(Size) {}
  ~TClipFile() { ::munmap(FMap, FSize); }
  TClipFile(const TClipFile&) = delete;
  TClipFile& operator=(const TClipFile&) = delete;
  std::string_view Bytes() const { return {static_cast<const char*>(FMap), FSize}; }

  // Throws std::runtime_error when the file cannot be read.
  static std::shared_ptr<const TClipFile> Open(int Fd, size_t Size) {
    void* map = ::mmap(nullptr, Size, PROT_READ, MAP_PRIVATE, Fd, 0);
    if (map != MAP_FAILED) return std::make_shared<const TClipFile>(map, Size);
    map = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) throw std::runtime_error("TWideClipWatch reading error.");
    auto file = std::make_shared<const TClipFile>(map, Size);
    // A file that shrank meanwhile ends like a damaged tail: the pages past it stay zero, which reads
    // as entries of length 0.
    auto* p = static_cast<char*>(map);
    for (size_t done = 0; done < Size;) {
      const ssize_t got = ::pread(Fd, p + done, Size - done, static_cast<off_t>(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw std::runtime_error("TWideClipWatch reading error.");
      if (got == 0) break;
      done += static_cast<size_t>(got);
    }
    return file;
  }

 private:
  void* FMap;
  size_t FSize;
};

void TClipEntry::Detach() {
  if (!FFile) return;
  FText = ReserveFreshText(FView.size());
  FText.assign(FView);
  FFile.reset();
  FView = {};
}

std::string TClipHistory::Serialize(const std::vector<std::u16string>& Items) {
  size_t total = 4;
  for (const auto& s : Items) total += 4 + s.size() * 2;
  std::string out;
  out.reserve(total);
  char word[4];
  PutInt(word, static_cast<uint32_t>(Items.size()));
  out.append(word, 4);
  for (const auto& s : Items) {
    PutInt(word, static_cast<uint32_t>(s.size() * 2));
    out.append(word, 4);
    if constexpr (std::endian::native == std::endian::little) {
      out.append(reinterpret_cast<const char*>(s.data()), s.size() * 2);
    } else {
      for (char16_t c : s) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
      }
    }
  }
  return out;
}

std::vector<std::u16string> TClipHistory::Parse(std::string_view Bytes) {
  std::vector<std::u16string> items;
  WalkEntries(Bytes, [&items](const char* At, size_t Units) { items.push_back(Decode(At, Units)); });
  return items;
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
  std::vector<TClipEntry> items;
  if (st.st_size >= 4) {
    std::shared_ptr<const TClipFile> file;
    try {
      file = TClipFile::Open(fd, static_cast<size_t>(st.st_size));
    } catch (...) {
      ::close(fd);
      throw;
    }
    // Only the length words are read now; an entry's text is touched when it is used. Text at an odd
    // address (after an entry of odd length) or in the other byte order is copied out at once.
    WalkEntries(file->Bytes(), [&items, &file](const char* At, size_t Units) {
      const bool inPlace = std::endian::native == std::endian::little &&
                           reinterpret_cast<uintptr_t>(At) % alignof(char16_t) == 0;
      if (inPlace)
        items.emplace_back(file, std::u16string_view(reinterpret_cast<const char16_t*>(At), Units));
      else
        items.emplace_back(Decode(At, Units));
    });
  }
  ::close(fd);
  FItems = std::move(items);
  Changed();
}

void TClipHistory::SaveToFile(const std::string& Path) {
  // The replacement takes the mode of the file it replaces: make sure that is the user's alone before
  // any text lands in it.
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("TWideClipWatch writing error.");
  const bool privateMode = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  const TByteSource pieces = [this](const TByteSink& sink) { return WritePieces(FItems, sink); };
  // Rewriting the file in place would overwrite the bytes that loaded entries still lie in.
  const auto takeOut = [this] {
    for (TClipEntry& e : FItems) e.Detach();
  };
  if (!privateMode || !WriteFileAtomically(Path, pieces, nullptr, takeOut))
    throw std::runtime_error("TWideClipWatch writing error.");
}

}  // namespace qarvin
