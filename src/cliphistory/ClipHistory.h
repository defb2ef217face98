#pragma once
// The clipboard history: the last texts copied, newest first, and the file "Clip.dat" that keeps them
// across restarts (little-endian: an int32 count, then per entry an int32 byte length and the UTF-16LE
// text).
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qarvin {

// The bytes of a loaded Clip.dat (a mapping of the file), shared by the entries that lie in it.
class TClipFile;

// One entry's text: held by the entry, or lying in the loaded file until the list changes or the text
// is used. A history of 100 MB is then loaded without copying it, and an entry costs its memory only
// once it is taken out.
class TClipEntry {
 public:
  TClipEntry() = default;
  explicit TClipEntry(std::u16string Text) : FText(std::move(Text)) {}
  TClipEntry(std::shared_ptr<const TClipFile> File, std::u16string_view Text)
      : FFile(std::move(File)), FView(Text) {}
  std::u16string_view View() const { return FFile ? FView : std::u16string_view(FText); }
  // True while the text lies in the loaded file.
  bool InFile() const { return FFile != nullptr; }
  // Takes the text out of the file into the entry.
  void Detach();

 private:
  std::u16string FText;
  std::shared_ptr<const TClipFile> FFile;
  std::u16string_view FView;
};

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
  // Valid until the list next changes. Throws std::out_of_range outside 0..Count-1.
  std::u16string_view Items(int Index) const;
  // The texts copied out, in order.
  std::vector<std::u16string> List() const;

  // A text seen on the clipboard: an empty or too large one is ignored (false); one already held moves
  // to the top, any other goes on top, and the oldest beyond MaxCount drop off.
  bool Add(std::u16string Text);
  void Clear();
  // After every change of the list.
  std::function<void()> OnChange;

  // Nothing happens when the file does not exist. A file that cannot be read throws
  // std::runtime_error("TWideClipWatch reading error."); a damaged tail keeps the entries before it.
  // The file is mapped and its entries are read where they lie: rewriting it through SaveToFile keeps
  // them valid (the old file stays mapped after the new one is renamed over it, and a rewrite in
  // place takes them out first), but another program truncating the file meanwhile would not.
  void LoadFromFile(const std::string& Path);
  // Written atomically and private to the user (0600); throws std::runtime_error("TWideClipWatch writing
  // error.") on failure.
  void SaveToFile(const std::string& Path);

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

  std::vector<TClipEntry> FItems;
  int FMaxCount = 10;
  uint32_t FMaxSize = kMinSize;
  bool FEnabled = true;
};

}  // namespace qarvin
