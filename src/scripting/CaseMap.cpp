#include "scripting/CaseMap.h"

#include "platform/FreshText.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qarvin {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

QString Converted(const QString& s, bool upper) { return upper ? s.toUpper() : s.toLower(); }

// Per BMP unit: the one unit it becomes, or kLong when QString makes it longer (ß to SS); surrogates
// are never looked up here.
struct TCaseTable {
  static constexpr uint32_t kLong = 0x10000;
  uint32_t To[0x10000];
  explicit TCaseTable(bool upper) {
    for (uint32_t c = 0; c < 0x10000; ++c) {
      if (QChar::isSurrogate(c)) {
        To[c] = c;
        continue;
      }
      const QString one{QChar(char16_t(c))};
      const QString to = Converted(one, upper);
      To[c] = to.size() == 1 ? to.at(0).unicode() : kLong;
    }
  }
};

const TCaseTable& Table(bool upper) {
  // Built on first use and never changed: a function of the Unicode tables of the Qt in use.
  if (upper) {
    static const std::unique_ptr<TCaseTable> up(new TCaseTable(true));
    return *up;
  }
  static const std::unique_ptr<TCaseTable> low(new TCaseTable(false));
  return *low;
}

}  // namespace

QString ConvertCase(const QString& text, bool upper) {
  const char16_t* p = reinterpret_cast<const char16_t*>(text.utf16());
  const qsizetype n = text.size();
  // High surrogates at the very end are left out of the conversion, as QString leaves them.
  qsizetype e = n;
  while (e > 0 && QChar::isHighSurrogate(p[e - 1])) --e;
  const TCaseTable& table = Table(upper);

  // The first character that changes; a lone surrogate reads as U+FFFD, which never does.
  qsizetype i = 0;
  while (i < e) {
    const char16_t c = p[i];
    if (QChar::isHighSurrogate(c) && i + 1 < e && QChar::isLowSurrogate(p[i + 1])) {
      const QString pair(reinterpret_cast<const QChar*>(p + i), 2);
      if (Converted(pair, upper) != pair) break;
      i += 2;
    } else if (QChar::isSurrogate(c)) {
      ++i;
    } else if (table.To[c] != c) {
      break;
    } else {
      ++i;
    }
  }
  if (i >= e) return text;

  // Room for what is left is kept at all times (out.size() >= w + n - i): most characters write one
  // unit for each they read, and a longer one makes its own room.
  QString out;
  out.resize(n);
  AdviseFreshMemory(out.data(), size_t(n) * sizeof(char16_t));
  char16_t* o = reinterpret_cast<char16_t*>(out.data());
  std::copy(p, p + i, o);
  qsizetype w = i;
  const auto put = [&](const QString& s, qsizetype read) {
    const qsizetype need = w + s.size() + (n - i - read);
    if (need > out.size()) {
      out.resize(need + need / 8);
      o = reinterpret_cast<char16_t*>(out.data());
    }
    const char16_t* from = reinterpret_cast<const char16_t*>(s.utf16());
    std::copy(from, from + s.size(), o + w);
    w += s.size();
    i += read;
  };
  // Eight units at a time while they are all ASCII, which changes by arithmetic.
#ifdef __SSE2__
  const __m128i high = _mm_set1_epi16(short(0xFF80)), zero = _mm_setzero_si128();
  const __m128i below = _mm_set1_epi16(short(upper ? u'a' - 1 : u'A' - 1));
  const __m128i above = _mm_set1_epi16(short(upper ? u'z' + 1 : u'Z' + 1));
  const __m128i step = _mm_set1_epi16(32);
#endif
  while (i < e) {
#ifdef __SSE2__
    while (i + 8 <= e) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(v, high), zero)) != 0xFFFF) break;
      const __m128i in = _mm_and_si128(_mm_cmpgt_epi16(v, below), _mm_cmplt_epi16(v, above));
      const __m128i d = _mm_and_si128(in, step);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + w), upper ? _mm_sub_epi16(v, d) : _mm_add_epi16(v, d));
      i += 8;
      w += 8;
    }
    if (i >= e) break;
#endif
    const char16_t c = p[i];
    if (QChar::isHighSurrogate(c) && i + 1 < e && QChar::isLowSurrogate(p[i + 1])) {
      put(Converted(QString(reinterpret_cast<const QChar*>(p + i), 2), upper), 2);
    } else if (QChar::isSurrogate(c)) {
      o[w++] = kReplacement;
      ++i;
    } else if (const uint32_t to = table.To[c]; to != TCaseTable::kLong) {
      o[w++] = char16_t(to);
      ++i;
    } else {
      put(Converted(QString(QChar(c)), upper), 1);
    }
  }
  std::copy(p + e, p + n, o + w);  // the high surrogates left out at the end
  out.resize(w + (n - e));
  return out;
}

}  // namespace qarvin
