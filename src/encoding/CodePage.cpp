/*
 * Holds one constant table that ties each encoding id to its short name and dialog label, and
 * answers the lookups from it. Ids are resolved by a linear search whose null result the callers
 * turn into a fallback: 932, "Unknown" or an empty label. The dialog list is derived from the same
 * table, while the test for system code pages keeps its own list of ids.
 */
#include "encoding/CodePage.h"

#include <array>

namespace qarvin {

namespace {

struct TCodePageRow {
  int Id;
  const char16_t* Name;
  const char16_t* Label;
};

// Dialog order.
constexpr std::array<TCodePageRow, 27> kRows = {{
    {932, u"Shift-JIS", u"日本語 Shift-JIS"},
    {50220, u"JIS", u"日本語 JIS"},
    {51932, u"EUC-JP", u"日本語 EUC-JP"},
    {65000, u"UTF-7", u"Unicode UTF-7"},
    {65001, u"UTF-8", u"Unicode UTF-8"},
    {65002, u"UTF-8(BOM)", u"Unicode UTF-8 with BOM"},
    {1200, u"UTF-16LE", u"Unicode UTF-16 Little Endian"},
    {1201, u"UTF-16BE", u"Unicode UTF-16 Big Endian"},
    {12000, u"UTF-32LE", u"Unicode UTF-32 Little Endian"},
    {12001, u"UTF-32BE", u"Unicode UTF-32 Big Endian"},
    {950, u"繁体字中国語BIG5", u"繁体字中国語 BIG5 (950)"},
    {936, u"簡体字中国語GBK", u"簡体字中国語 GBK (936)"},
    {20936, u"簡体字中国語GB2312", u"簡体字中国語 GB2312 (20936)"},
    {949, u"韓国語", u"韓国語 (949)"},
    {51949, u"韓国語EUC-KR", u"韓国語 EUC-KR (51949)"},
    {1361, u"韓国語JOHAB", u"韓国語 JOHAB (1361)"},
    {866, u"ロシア語", u"ロシア語 (866)"},
    {874, u"タイ語", u"タイ語 (874)"},
    {1250, u"中央ヨーロッパ言語", u"中央ヨーロッパ言語 (1250)"},
    {1251, u"キリル言語", u"キリル言語 (1251)"},
    {1252, u"西ヨーロッパ言語", u"西ヨーロッパ言語 (1252)"},
    {1253, u"ギリシャ語", u"ギリシャ語 (1253)"},
    {1254, u"トルコ語", u"トルコ語 (1254)"},
    {1255, u"ヘブライ語", u"ヘブライ語 (1255)"},
    {1256, u"アラビア語", u"アラビア語 (1256)"},
    {1257, u"バルト言語", u"バルト言語 (1257)"},
    {1258, u"ベトナム語", u"ベトナム語 (1258)"},
}};

// Built from kRows at compile time, so a new row reaches the dialogs without a second list. Being
// static, it also keeps the span from DialogCodePages valid for the whole run.
constexpr std::array<int, 27> kDialogOrder = [] {
  std::array<int, 27> ids{};
  for (std::size_t i = 0; i < kRows.size(); ++i) ids[i] = kRows[i].Id;
  return ids;
}();

const TCodePageRow* FindRow(int id) {
  for (const auto& row : kRows)
    if (row.Id == id) return &row;
  return nullptr;
}

}  // namespace

int NormalizeCodePage(int id) {
  // -2 has no row, so without this early return the lookup below would turn it into 932.
  if (id == CodePageZeroByte) return id;
  return FindRow(id) ? id : CodePageShiftJis;
}

std::u16string CodePageName(int id) {
  const TCodePageRow* row = FindRow(id);
  return row ? row->Name : u"Unknown";
}

std::u16string CodePageLabel(int id) {
  const TCodePageRow* row = FindRow(id);
  return row ? row->Label : u"";
}

std::span<const int> DialogCodePages() { return kDialogOrder; }

// Names the same ids as IconvName in CodePageConverter.cpp; a code page added to one belongs in
// the other too.
bool IsSystemCodePage(int id) {
  switch (id) {
    case 866: case 874: case 936: case 949: case 950: case 1361: case 20936: case 51949:
      return true;
    default:
      return id >= 1250 && id <= 1258;
  }
}

}  // namespace qarvin
