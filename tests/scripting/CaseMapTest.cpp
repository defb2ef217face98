// The table-driven case conversion against QString's own, which is what the script engine's
// toUpperCase and toLowerCase give: every character, the surrogate quirks, and random texts.
#include <gtest/gtest.h>

#include <QString>
#include <random>

#include "scripting/CaseMap.h"

using namespace qarvin;

namespace {

QString Units(std::initializer_list<char16_t> units) {
  QString s;
  for (char16_t u : units) s.append(QChar(u));
  return s;
}

QString Hex(const QString& s) {
  QString r;
  for (QChar c : s) r += QString::number(c.unicode(), 16) + u' ';
  return r;
}

void ExpectBoth(const QString& text) {
  EXPECT_EQ(ConvertCase(text, true), text.toUpper()) << qPrintable(Hex(text));
  EXPECT_EQ(ConvertCase(text, false), text.toLower()) << qPrintable(Hex(text));
}

}  // namespace

TEST(CaseMapTest, EveryCharacterAloneAndAmongOthers) {
  for (char32_t c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const QString one{QChar(char16_t(c))};
    // Alone, first (the change found at once), and after a letter that changes (converted in the walk).
    for (const QString& text : {one, one + QStringLiteral("xY"), QStringLiteral("aB") + one + QStringLiteral("c")}) {
      if (ConvertCase(text, true) != text.toUpper() || ConvertCase(text, false) != text.toLower()) {
        ADD_FAILURE() << "U+" << std::hex << unsigned(c) << " in " << qPrintable(Hex(text));
        return;
      }
    }
  }
  // Plane 1 holds the supplementary letters with cases (Deseret, Osage, Adlam...); the other planes
  // are sampled.
  for (char32_t c = 0x10000; c <= 0x10FFFF; c += c < 0x20000 ? 1 : 97) {
    const QString pair = QString::fromUcs4(&c, 1);
    for (const QString& text : {pair, QStringLiteral("a") + pair + QStringLiteral("B")}) {
      if (ConvertCase(text, true) != text.toUpper() || ConvertCase(text, false) != text.toLower()) {
        ADD_FAILURE() << "U+" << std::hex << unsigned(c) << " in " << qPrintable(Hex(text));
        return;
      }
    }
  }
}

TEST(CaseMapTest, SurrogatesAndLengthsAsQtHasThem) {
  const char16_t H = 0xD801, L = 0xDC00;  // U+10400, Deseret capital long I: it has a lower case
  const QString cases[] = {
      {},
      Units({H}),
      Units({L}),
      Units({u'a', H}),              // a high surrogate ending the text stays, also after a change
      Units({u'a', H, H}),
      Units({u'a', L}),              // a lone low surrogate after a change becomes U+FFFD
      Units({L, u'a'}),              // before the first change it stays
      Units({H, u'b', u'a'}),
      Units({u'a', H, u'b'}),
      Units({u'a', L, H, u'b', H}),
      Units({H, L, u'a', L}),        // a pair that changes first, then a lone one
      Units({u'A', u'B', H}),        // nothing to change in upper case
      Units({0x00DF, u'a', H, L, L, 0x0149, u'x'}),  // ß and ŉ grow in upper case
      Units({0xFB03, 0xFB03, 0xFB03, L}),            // ﬃ grows to three
      Units({0x0130, 0x03A3, u'A'}),                 // İ grows in lower case; final sigma is not special here
      QStringLiteral("ALREADY UPPER 日本語"),
      QStringLiteral("already lower 日本語"),
  };
  for (const QString& text : cases) ExpectBoth(text);
  // Nothing to change: the same text comes back.
  const QString upper = QStringLiteral("ABC 日本");
  EXPECT_TRUE(ConvertCase(upper, true).isSharedWith(upper));
}

TEST(CaseMapTest, RandomTextsOfEveryKindOfCharacter) {
  const char16_t pool[] = {u'a', u'Z', u' ', u'\n', u'0', 0x00DF, 0x00E9, 0x00C9, 0x0149, 0x01F0, 0x0130, 0x0131, 0x03A3,
                           0x03C2, 0x0390, 0x1E9E, 0xFB00, 0xFB03, 0x0587, 0x65E5, 0x672C, 0xFF41, 0xFF21, 0x2160,
                           0x24D0, 0xD801, 0xDC00, 0xDC28, 0xD83D, 0xDE00, 0xD800, 0xDFFF};
  // Mostly ASCII too, so that long runs of it (converted eight at a time) meet every other kind at
  // every offset; the letters' neighbours in the code table are in.
  const char16_t ascii[] = {u'@', u'A', u'M', u'Z', u'[', u'`', u'a', u'm', u'z', u'{', u' ', u'~', 0x7F, 0x80, 0xFF};
  std::mt19937 rng(20261218);
  for (int round = 0; round < 6000; ++round) {
    QString text;
    const int length = int(rng() % 300);
    const unsigned asciiShare = round % 2 ? 95 : 0;  // percent
    for (int i = 0; i < length; ++i)
      text.append(QChar(rng() % 100 < asciiShare ? ascii[rng() % std::size(ascii)] : pool[rng() % std::size(pool)]));
    ExpectBoth(text);
    if (HasFailure()) return;
  }
}
