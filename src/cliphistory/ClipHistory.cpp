#include "cliphistory/ClipHistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/AtomicFile.h"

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

void PutInt(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

uint32_t GetInt(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// 20 entries of the largest size, with room for a file written by a longer list.
constexpr size_t kMaxFileBytes = 256u * 1024 * 1024;

}  // namespace

std::string TClipHistory::Serialize(const std::vector<std::u16string>& Items) {
  size_t total = 4;
  for (const auto& s : Items) total += 4 + s.size() * 2;
  std::string out;
  out.reserve(total);
  PutInt(out, static_cast<uint32_t>(Items.size()));
  for (const auto& s : Items) {
    PutInt(out, static_cast<uint32_t>(s.size() * 2));
    const size_t at = out.size();
    out.resize(at + s.size() * 2);
    char* p = out.data() + at;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, s.data(), s.size() * 2);
    } else {
      for (char16_t c : s) {
        *p++ = static_cast<char>(c & 0xFF);
        *p++ = static_cast<char>(c >> 8);
      }
    }
  }
  return out;
}

std::vector<std::u16string> TClipHistory::Parse(std::string_view Bytes) {
  std::vector<std::u16string> items;
  if (Bytes.size() < 4) return items;
  const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data());
  const auto* end = p + Bytes.size();
  const int32_t count = static_cast<int32_t>(GetInt(p));
  p += 4;
  for (int32_t i = 0; i < count; ++i) {
    if (end - p < 4) break;
    const int32_t length = static_cast<int32_t>(GetInt(p));
    p += 4;
    if (length < 1) continue;
    if (static_cast<size_t>(end - p) < static_cast<size_t>(length)) break;  // a damaged tail
    std::u16string s(static_cast<size_t>(length) / 2, u'\0');
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(s.data(), p, s.size() * 2);
    } else {
      for (size_t k = 0; k < s.size(); ++k) s[k] = static_cast<char16_t>(p[2 * k] | (p[2 * k + 1] << 8));
    }
    p += length;
    if (!s.empty()) items.push_back(std::move(s));
  }
  return items;
}

void TClipHistory::LoadFromFile(const std::string& Path) {
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return;
  std::string bytes;
  if (!ReadWholeFile(Path, bytes, kMaxFileBytes)) throw std::runtime_error("TWideClipWatch reading error.");
  FItems = Parse(bytes);
  Changed();
}

void TClipHistory::SaveToFile(const std::string& Path) const {
  // The replacement takes the mode of the file it replaces: make sure that is the user's alone before
  // any text lands in it.
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("TWideClipWatch writing error.");
  const bool privateMode = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  if (!privateMode || !WriteFileAtomically(Path, Serialize(FItems)))
    throw std::runtime_error("TWideClipWatch writing error.");
}

}  // namespace qarvin
