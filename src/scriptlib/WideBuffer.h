// A growable UTF-16 buffer that scripts fill piece by piece, with the editor's search over it and
// replacement templates against its last match. Positions are 0-based code units.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "scriptlib/ScriptFile.h"
#include "textmodel/RowState.h"  // TOnigSubMatchArray

namespace qarvin {

class TSearchPattern;

// A position or range outside the buffer.
class TBufferRangeError : public std::out_of_range {
 public:
  TBufferRangeError() : std::out_of_range("position outside the buffer") {}
};

class TWideBuffer {
 public:
  TWideBuffer();
  ~TWideBuffer();
  TWideBuffer(const TWideBuffer&) = delete;
  TWideBuffer& operator=(const TWideBuffer&) = delete;

  const std::u16string& Text() const { return FText; }
  int Length() const { return int(FText.size()); }
  // Room reserved, in characters; it doubles when an insertion does not fit, so that appending N
  // characters one by one costs O(N) copying in all.
  std::size_t Capacity() const { return FCapacity; }

  void Clear();
  void Append(std::u16string_view text);
  // Index may be Length (an append). Outside: TBufferRangeError, the buffer unchanged.
  void Insert(int index, std::u16string_view text);
  void Remove(int index, int len);
  // Deletes Len characters at Index and inserts Replacement(Text).
  void Replace(int index, int len, std::u16string_view text);
  // Len characters from Index; empty when Len is not positive.
  std::u16string SubString(int index, int len) const;
  char16_t CharCodeAt(int index) const;

  // ---- search
  bool MatchCase = true;
  bool WholeWord = false;
  bool EscSeq = false;
  bool Regexp = false;
  bool ZeroMatch = false;
  int MatchPos() const { return FMatchPos; }
  int MatchLen() const { return FMatchLen; }
  // Searches from Start (clamped into the buffer) forwards or backwards. An empty text or one that does
  // not compile gives false and leaves the last match as it was; not found gives false with both -1.
  bool Find(std::u16string_view findText, int start = 0, bool down = true);
  // What Replace inserts for Text: with Regexp a template ("$1", "\t") expanded against the last match
  // of Find, else with EscSeq Text unescaped, else Text itself.
  std::u16string Replacement(std::u16string_view text) const;

  // ---- files
  bool LoadFromFile(const std::string& path, int codePage = -1);
  bool SaveToFile(const std::string& path, int codePage = 932, int retCode = 0, bool allowHidden = false) const;
  const TScriptFileInfo& FileInfo() const { return FFile; }

 private:
  void Reserve(std::size_t length);
  void CheckRange(int index, int len) const;

  std::u16string FText;
  std::size_t FCapacity = 2;
  int FMatchPos = -1, FMatchLen = -1;
  // The groups of the last match, kept as text: the buffer may change before Replace uses them.
  TOnigSubMatchArray FGroups;
  std::unique_ptr<TSearchPattern> FPattern;  // made on the first search
  TScriptFileInfo FFile;
};

// A replacement template expanded against groups: "$d" is group d, "\\", "\n", "\r", "\t" are escapes,
// any other pair stays as written and a lone "$" or "\" at the end is dropped.
std::u16string ExpandTemplate(std::u16string_view templ, const TOnigSubMatchArray& groups);

}  // namespace qarvin
