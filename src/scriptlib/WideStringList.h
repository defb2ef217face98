// An ordered list of strings as scripts use it: optionally kept sorted (with a rule for duplicates),
// compared with or without case, read and written as lines or as delimited text with quoting.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "scriptlib/ScriptFile.h"

namespace qarvin {

// What a call did wrong. Two index kinds on purpose: removing an item words its range failure
// differently from every other index, and scripts match on the texts.
enum class TListFault : uint8_t { IndexRange, RemoveIndexRange, InsertSorted, AssignSorted, Duplicate };

class TStringListError : public std::logic_error {
 public:
  explicit TStringListError(TListFault fault) : std::logic_error("string list"), FFault(fault) {}
  TListFault Fault() const { return FFault; }

 private:
  TListFault FFault;
};

enum class TDuplicates : uint8_t { Ignore = 0, Accept = 1, Error = 2 };

class TWideStringList {
 public:
  int Count() const { return int(FItems.size()); }
  const std::u16string& Item(int index) const;
  void SetItem(int index, std::u16string value);

  // Appends, or on a sorted list inserts at its place; returns the index (on a sorted list holding an
  // equal string: the existing index when duplicates are ignored).
  int Add(std::u16string value);
  void Clear() { FItems.clear(); }
  void Remove(int index);
  void Exchange(int index1, int index2);
  void Insert(int index, std::u16string value);
  // The item leaves CurIndex and is inserted at NewIndex. Everything is checked before the list
  // changes, so a refused move loses no item.
  void Move(int curIndex, int newIndex);
  // The first equal item (binary search on a sorted list), or -1.
  int IndexOf(std::u16string_view value) const;
  void Sort();

  TDuplicates Duplicates() const { return FDuplicates; }
  // Values outside 0..2 count as Ignore.
  void SetDuplicates(int value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool sorted);
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool caseSensitive);
  char16_t Delimiter() const { return FDelimiter; }
  void SetDelimiter(char16_t c) { FDelimiter = c; }
  char16_t QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(char16_t c) { FQuoteChar = c; }

  // Every item followed by LF.
  std::u16string Text() const;
  // Clears, then adds one item per line; lines end at CR, LF or CR LF.
  void SetText(std::u16string_view text);
  std::u16string DelimitedText() const;
  void SetDelimitedText(std::u16string_view text);

  // -1 / 0 of the item comparison in force.
  int Compare(std::u16string_view a, std::u16string_view b) const;

  bool LoadFromFile(const std::string& path, int codePage = -1);
  bool SaveToFile(const std::string& path, int codePage = 932, int retCode = 0, bool allowHidden = false) const;
  const TScriptFileInfo& FileInfo() const { return FFile; }

 private:
  // Adds the items in their order to the cleared list as Add would, in O(N log N) on a sorted list.
  void AddAll(std::vector<std::u16string> items);
  // The first index whose item is not less than Value.
  int LowerBound(std::u16string_view value) const;

  std::vector<std::u16string> FItems;
  TDuplicates FDuplicates = TDuplicates::Ignore;
  bool FSorted = false;
  bool FCaseSensitive = true;
  char16_t FDelimiter = u',';
  char16_t FQuoteChar = u'"';
  TScriptFileInfo FFile;
};

}  // namespace qarvin
