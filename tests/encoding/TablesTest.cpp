/*
 * Pins chosen cells of the JIS conversion tables to fixed values, then checks that the
 * Unicode-to-JIS table inverts the decoding tables. Two small helpers turn a two-byte code into a
 * table index, and the round trip uses them to decode each nonzero entry from U+0080 up back to
 * its character.
 */
#include <gtest/gtest.h>

#include "encoding/JisTables.h"

namespace qarvin {
namespace {

// Both bytes of the code must be at least 0x21, or the index leaves its row. 0x3021 gives 15 * 94
// + 0 = 1410; 0x7F21 gives 94 * 94 = 8836, so this table must continue past its first 94 rows.
std::uint16_t J0208(unsigned code) { return JisToUnicode0208[((code >> 8) - 0x21) * 94 + (code & 0xFF) - 0x21]; }
std::uint16_t J0212(unsigned code) { return JisToUnicode0212[((code >> 8) - 0x21) * 94 + (code & 0xFF) - 0x21]; }

TEST(JisTables, SingleBytesFollowCodePage932) {
  EXPECT_EQ(Jis0201ToUnicode[0x5C], 0x5C);
  EXPECT_EQ(Jis0201ToUnicode[0x7E], 0x7E);
  EXPECT_EQ(Jis0201ToUnicode[0xA1], 0xFF61);
  EXPECT_EQ(Jis0201ToUnicode[0xDF], 0xFF9F);
  EXPECT_EQ(Jis0201ToUnicode[0xA0], 0xF8F0);
  EXPECT_EQ(Jis0201ToUnicode[0xFD], 0xF8F1);
  EXPECT_EQ(Jis0201ToUnicode[0xFF], 0xF8F3);
  EXPECT_EQ(Jis0201ToUnicode[0x81], 0);  // lead byte: the byte value itself
  EXPECT_EQ(JisKatakanaToUnicode[0x21 - 0x20], 0xFF61);
  EXPECT_EQ(JisKatakanaToUnicode[0x5F - 0x20], 0xFF9F);
}

TEST(JisTables, Jis0208HasTheCodePage932FlavourAndExtensions) {
  const struct { unsigned code; std::uint16_t unit; } cases[] = {
      {0x2141, 0xFF5E}, {0x2142, 0x2225}, {0x215D, 0xFF0D}, {0x2171, 0xFFE0}, {0x2172, 0xFFE1},
      {0x224C, 0xFFE2}, {0x3021, 0x4E9C}, {0x2D21, 0x2460}, {0x2D35, 0x2160}, {0x7921, 0x7E8A},
      {0x7C71, 0x2170}, {0x7C7C, 0xFFE4}, {0x7C7D, 0xFF07}, {0x7F21, 0xE000},
  };
  for (const auto& c : cases) EXPECT_EQ(J0208(c.code), c.unit) << std::hex << c.code;
  EXPECT_EQ(J0212(0x3021), 0x4E02);
  EXPECT_EQ(J0208(0x2F21), 0);  // an empty row
}

TEST(JisTables, UnicodeToJisInvertsTheDecodingTables) {
  EXPECT_EQ(UnicodeToJis[0xFF5E], 0x2141);
  EXPECT_EQ(UnicodeToJis[0x4E02], 0xB021);
  EXPECT_EQ(UnicodeToJis[0xFF71], 0xB1);
  EXPECT_EQ(UnicodeToJis[u'A'], u'A');
  for (char16_t u : {0x301C, 0x2016, 0x2212, 0x00A2, 0x00A3, 0x00AC}) EXPECT_EQ(UnicodeToJis[u], 0) << int(u);
  // Every entry decodes back to its character, and lies where EUC-JP can carry it (or is the
  // user-defined area, which the EUC-JP writer replaces).
  for (unsigned u = 0x80; u < 0x10000; ++u) {
    // Zero means no mapping. The range of the value selects the table: A1..DF is a single katakana
    // byte, A121 and up is a JIS X 0212 code with its top bit set, the rest is JIS X 0208. U+4E02
    // gives B021, which masks to 3021.
    const std::uint16_t v = UnicodeToJis[u];
    if (!v) continue;
    if (v >= 0xA1 && v <= 0xDF) {
      EXPECT_EQ(Jis0201ToUnicode[v], u);
    } else if (v >= 0xA121) {
      EXPECT_EQ(J0212(v & 0x7FFF), u) << std::hex << u;
    } else {
      EXPECT_EQ(J0208(v), u) << std::hex << u;
      EXPECT_TRUE(v <= 0x7E7E || (u >= 0xE000 && u <= 0xE757)) << std::hex << u;
    }
  }
}

// The table holds three rows of 63 entries for U+FF61..U+FF9F: plain, voiced and semi-voiced.
// Voiced ｶ is at 63 + 21 = 84.
TEST(JisTables, HalfKanaRows) {
  EXPECT_EQ(HalfKanaTable[0], 0x3002);
  EXPECT_EQ(HalfKanaTable[0xFF71 - 0xFF61], 0x30A2);
  EXPECT_EQ(HalfKanaTable[0xFF9E - 0xFF61], 0x309B);
  EXPECT_EQ(HalfKanaTable[0xFF9F - 0xFF61], 0x309C);
  EXPECT_EQ(HalfKanaTable[63 + 0xFF76 - 0xFF61], 0x30AC);   // ｶ voiced: ガ
  EXPECT_EQ(HalfKanaTable[63 + 0xFF84 - 0xFF61], 0x30C9);   // ﾄ voiced: ド
  EXPECT_EQ(HalfKanaTable[126 + 0xFF8E - 0xFF61], 0x30DD);  // ﾎ semi-voiced: ポ
  EXPECT_EQ(HalfKanaTable[63 + 0xFF71 - 0xFF61], 0x30A2);   // elsewhere the plain row
}

}  // namespace
}  // namespace qarvin
