#pragma once
// The clipboard history: the last texts copied, newest first, and the file "Clip.dat" that keeps them
// across restarts (little-endian: an int32 count, then per entry an int32 byte length and the UTF-16LE
// text).
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qarvin {

class TClipHistory {
 public:
  static constexpr int kMinCount = 5, kMaxCount = 20;
  static constexpr uint32_t kMinSize = 524288, kMaxSize = 5242880;

  int MaxCount() const { return FMaxCount; }
  // Clamped to 5..20; the oldest entries beyond it go.
  void SetMaxCount(int Value);
  // The largest text taken, in bytes of UTF-16; clamped to 512 KiB..5 MiB.
  uint32_t MaxSize() const { return FMaxSize; }
  void SetMaxSize(uint32_t Value);
  bool Enabled() const { return FEnabled; }
  // Switching it off forgets the history.
  void SetEnabled(bool Value);

  int Count() const { return static_cast<int>(FItems.size()); }
  // Throws std::out_of_range outside 0..Count-1.
  const std::u16string& Items(int Index) const;
  const std::vector<std::u16string>& List() const { return FItems; }

  // A text seen on the clipboard: an empty or too large one is ignored (false); one already held moves
  // to the top, any other goes on top, and the oldest beyond MaxCount drop off.
  bool Add(std::u16string Text);
  void Clear();
  // After every change of the list.
  std::function<void()> OnChange;

  // Nothing happens when the file does not exist. A file that cannot be read throws
  // std::runtime_error("TWideClipWatch reading error."); a damaged tail keeps the entries before it.
  void LoadFromFile(const std::string& Path);
  // Written atomically and private to the user (0600); throws std::runtime_error("TWideClipWatch writing
  // error.") on failure.
  void SaveToFile(const std::string& Path) const;

  // The file's bytes and back. Parsing trusts nothing: every length is checked against the bytes left,
  // a length below 1 is skipped, an odd byte at an entry's end is dropped, and the entries read before
  // a damaged tail are kept.
  static std::string Serialize(const std::vector<std::u16string>& Items);
  static std::vector<std::u16string> Parse(std::string_view Bytes);

 private:
  void Trim();
  void Changed() {
    if (OnChange) OnChange();
  }

  std::vector<std::u16string> FItems;
  int FMaxCount = 10;
  uint32_t FMaxSize = kMinSize;
  bool FEnabled = true;
};

}  // namespace qarvin
