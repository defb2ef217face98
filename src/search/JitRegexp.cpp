#include "search/JitRegexp.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <emmintrin.h>
#include <pcre2.h>

#include <cstdio>

#include "search/SearchPattern.h"  // FoldsAtAll

namespace qarvin {

namespace {

// ---- the translator

// Quantifier bounds beyond this are left to the engine: the two libraries cap repeats differently.
constexpr unsigned kMaxRepeat = 1000;
// Deeper nesting is left to the engine rather than risking the translator's own stack.
constexpr int kMaxDepth = 200;

bool IsAsciiAlnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Punctuation that both libraries take literally after a backslash. Quotes, the backquote and the angle
// brackets are left out: some regular syntaxes give them anchor meanings.
bool IsPlainEscapedPunct(char32_t c) {
  if (c < 0x21 || c > 0x7E || IsAsciiAlnum(c)) return false;
  return c != '`' && c != '\'' && c != '<' && c != '>';
}

class TTranslator {
 public:
  TTranslator(std::u16string_view p, bool matchCase) : P(p), MatchCase(matchCase) {}

  bool Run(std::u16string& out) {
    bool nullable = false;
    if (!Alternatives(out, nullable, 0)) return false;
    return I == P.size();  // a stray ")"
  }

 private:
  std::u16string_view P;
  bool MatchCase;
  size_t I = 0;

  bool AtEnd() const { return I >= P.size(); }
  char16_t Peek(size_t k = 0) const { return I + k < P.size() ? P[I + k] : 0; }

  // One character of the pattern as a code point; false for a lone surrogate.
  bool TakeChar(char32_t& c) {
    char16_t u = P[I];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (I + 1 < P.size() && P[I + 1] >= 0xDC00 && P[I + 1] <= 0xDFFF) {
        c = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(P[I + 1]) - 0xDC00);
        I += 2;
        return true;
      }
      return false;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return false;
    c = u;
    ++I;
    return true;
  }

  // Without case a character qualifies only when no folding relates it to another one.
  bool CaseNeutral(char32_t c) const { return MatchCase || (c < 0x10000 && !FoldsAtAll(static_cast<char16_t>(c))); }

  static void Emit(std::u16string& out, char32_t c) {
    if (IsAsciiAlnum(c)) {
      out += static_cast<char16_t>(c);
      return;
    }
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(c));
    out.append(buf, buf + n);
  }

  bool Alternatives(std::u16string& out, bool& nullable, int depth) {
    if (depth > kMaxDepth) return false;
    if (!Sequence(out, nullable, depth)) return false;
    while (Peek() == u'|') {
      ++I;
      out += u'|';
      bool n = false;
      if (!Sequence(out, n, depth)) return false;
      nullable = nullable || n;
    }
    return true;
  }

  bool Sequence(std::u16string& out, bool& nullable, int depth) {
    nullable = true;
    while (!AtEnd() && Peek() != u'|' && Peek() != u')') {
      std::u16string atom;
      bool atomNullable = false, quantifiable = true;
      if (!Atom(atom, atomNullable, quantifiable, depth)) return false;
      std::u16string quant;
      unsigned min = 1;
      if (!Quantifier(quant, min)) return false;
      if (!quant.empty()) {
        // Both libraries guard loops over something that may match empty, each in its own way: the
        // groups such a loop leaves behind differ, so these stay with the engine.
        if (!quantifiable || atomNullable) return false;
        atomNullable = min == 0;
      }
      out += atom;
      out += quant;
      nullable = nullable && atomNullable;
    }
    return true;
  }

  bool Atom(std::u16string& out, bool& nullable, bool& quantifiable, int depth) {
    char16_t c = Peek();
    switch (c) {
      case u'(': {
        ++I;
        if (Peek() == u'?') {
          if (Peek(1) != u':') return false;  // look-around, names, options, atomic groups, comments...
          I += 2;
          out += u"(?:";
        } else if (Peek() == u'*') {
          return false;
        } else {
          out += u'(';
        }
        if (!Alternatives(out, nullable, depth + 1)) return false;
        if (Peek() != u')') return false;
        ++I;
        out += u')';
        return true;
      }
      case u'[':
        nullable = false;
        return Class(out);
      case u'.':
        ++I;
        out += u'.';
        nullable = false;
        return true;
      case u'^':
      case u'$':
        ++I;
        out += c;
        nullable = true;
        quantifiable = false;
        return true;
      case u'\\': {
        ++I;
        if (AtEnd()) return false;
        char16_t d = P[I++];
        char32_t lit;
        if (d == u't') lit = 9;
        else if (IsPlainEscapedPunct(d)) lit = d;
        else return false;
        Emit(out, lit);
        nullable = false;
        return true;
      }
      case u'*': case u'+': case u'?': case u'{':  // nothing to repeat
      case u']': case u'}': case u'\n':
        return false;
      default: {
        char32_t lit;
        if (!TakeChar(lit) || !CaseNeutral(lit)) return false;
        Emit(out, lit);
        nullable = false;
        return true;
      }
    }
  }

  // One character of a class: a plain one, "\t", "\n" or "\" with punctuation. False for anything else.
  bool ClassChar(char32_t& c) {
    char16_t u = Peek();
    if (u == u'[' || u == u'&' || u == u']') return false;  // nested classes, intersections
    if (u == u'\\') {
      char16_t d = Peek(1);
      if (d == u't') c = 9;
      else if (d == u'n') c = 10;
      else if (IsPlainEscapedPunct(d)) c = d;
      else return false;
      I += 2;
      return true;
    }
    return TakeChar(c);
  }

  bool Class(std::u16string& out) {
    ++I;  // "["
    out += u'[';
    if (Peek() == u'^') {
      ++I;
      out += u'^';
    }
    if (Peek() == u']') return false;  // empty, or a "]" that the syntaxes may read differently
    bool first = true;
    while (true) {
      if (AtEnd()) return false;
      if (Peek() == u']') break;
      char32_t lo;
      if (Peek() == u'-') {
        // A "-" stands for itself only first or last.
        if (!(first && Peek(1) != u'-') && Peek(1) != u']') return false;
        ++I;
        lo = u'-';
      } else if (!ClassChar(lo)) {
        return false;
      }
      first = false;
      char32_t hi = lo;
      if (Peek() == u'-' && Peek(1) != u']') {
        ++I;
        if (Peek() == u'-' || !ClassChar(hi) || hi < lo) return false;
        if (Peek() == u'-' && Peek(1) != u']') return false;  // "a-c-e"
      }
      if (!MatchCase) {
        if (hi >= 0x10000) return false;
        for (char32_t k = lo; k <= hi; ++k)
          if (!CaseNeutral(k)) return false;
      }
      Emit(out, lo);
      if (hi != lo) {
        out += u'-';
        Emit(out, hi);
      }
    }
    ++I;  // "]"
    out += u']';
    return true;
  }

  bool Number(unsigned& v) {
    if (!(Peek() >= u'0' && Peek() <= u'9')) return false;
    v = 0;
    while (Peek() >= u'0' && Peek() <= u'9') {
      v = v * 10 + (Peek() - u'0');
      if (v > kMaxRepeat) return false;
      ++I;
    }
    return true;
  }

  // An optional quantifier; Out stays empty without one. False for forms that the syntaxes read apart.
  bool Quantifier(std::u16string& out, unsigned& min) {
    char16_t c = Peek();
    bool exact = false;
    if (c == u'*' || c == u'+' || c == u'?') {
      ++I;
      out += c;
      min = c == u'+' ? 1 : 0;
    } else if (c == u'{') {
      ++I;
      unsigned lo = 0, hi = 0;
      bool hasLo = Number(lo), bounded = true;
      if (Peek() == u',') {
        ++I;
        bounded = Peek() != u'}';
        if (bounded && !Number(hi)) return false;
        if (!hasLo && !bounded) return false;  // "{,}"
      } else {
        if (!hasLo) return false;
        hi = lo;
        exact = true;
      }
      if (Peek() != u'}') return false;
      ++I;
      if (bounded && hi < lo) return false;
      min = lo;
      std::string q = "{" + std::to_string(lo);
      if (!exact) q += bounded ? "," + std::to_string(hi) : ",";
      q += "}";
      out.append(q.begin(), q.end());
    } else {
      return true;
    }
    // "{n}?" is an optional repeat in this syntax, a lazy one in PCRE2's; "+" after a quantifier is
    // possessive or a repeat of a repeat. Both are left to the engine, and so is any other stacking.
    if (Peek() == u'?') {
      if (exact) return false;
      ++I;
      out += u'?';
    }
    char16_t d = Peek();
    return !(d == u'*' || d == u'+' || d == u'?' || d == u'{');
  }
};

// Units that may need the slow look: surrogates and the line feed.
inline bool NeedsCare(char16_t c) { return c == u'\n' || (c >= 0xD800 && c <= 0xDFFF); }

// Subject[Start, End) holds no line feed and no lone surrogate, and Start is not inside a pair.
bool PlainSubject(const char16_t* s, int start, int end) {
  if (start > 0 && start < end && s[start] >= 0xDC00 && s[start] <= 0xDFFF && s[start - 1] >= 0xD800 &&
      s[start - 1] <= 0xDBFF)
    return false;
  const __m128i base = _mm_set1_epi16(static_cast<short>(0xD800)), width = _mm_set1_epi16(0x7FF);
  const __m128i lf = _mm_set1_epi16(u'\n'), zero = _mm_setzero_si128();
  int i = start;
  while (i < end) {
    if (i + 8 <= end) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
      __m128i sur = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, base), width), zero);
      if (_mm_movemask_epi8(_mm_or_si128(sur, _mm_cmpeq_epi16(v, lf))) == 0) {
        i += 8;
        continue;
      }
    }
    char16_t c = s[i];
    if (!NeedsCare(c)) {
      ++i;
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < end && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

// Checking the subject costs a pass over it at every call, and a long line with many matches is searched
// once per match: longer parts go to the other engine, whose calls read only what they need.
constexpr int kMaxCheckedUnits = 16384;

}  // namespace

bool TranslateForJit(std::u16string_view Pattern, bool MatchCase, std::u16string& Out) {
  Out.clear();
  // Without case, what folds is the engine's to say: no library, no answer.
  if (!MatchCase && !RegexLibrary().Available()) return false;
  TTranslator t(Pattern, MatchCase);
  if (t.Run(Out)) return true;
  Out.clear();
  return false;
}

TJitRegexp::~TJitRegexp() { Clear(); }

void TJitRegexp::Clear() {
  if (FMatchData) pcre2_match_data_free(static_cast<pcre2_match_data*>(FMatchData));
  if (FCode) pcre2_code_free(static_cast<pcre2_code*>(FCode));
  if (FContext) pcre2_match_context_free(static_cast<pcre2_match_context*>(FContext));
  if (FStack) pcre2_jit_stack_free(static_cast<pcre2_jit_stack*>(FStack));
  FMatchData = FCode = FContext = FStack = nullptr;
  FGroups = 0;
  FSubject = nullptr;
}

bool TJitRegexp::Compile(const std::u16string& Translated, bool NotEmpty) {
  Clear();
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  if (!cc) return false;
  // The line feed alone ends a line, as in the engine (which is not built to treat CR as one).
  pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Translated.data()), Translated.size(),
                                   PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C, &error, &offset, cc);
  pcre2_compile_context_free(cc);
  if (!code) return false;
  FCode = code;
  if (pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0) {
    Clear();
    return false;
  }
  FMatchData = pcre2_match_data_create_from_pattern(code, nullptr);
  FContext = pcre2_match_context_create(nullptr);
  FStack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
  if (!FMatchData || !FContext || !FStack) {
    Clear();
    return false;
  }
  pcre2_jit_stack_assign(static_cast<pcre2_match_context*>(FContext), nullptr, FStack);
  FOptions = NotEmpty ? PCRE2_NOTEMPTY : 0;
  return true;
}

int TJitRegexp::Exec(const char16_t* Subject, int Start, int Limit, int End) {
  FGroups = 0;
  FSubject = nullptr;
  if (!FCode || Start < 0 || Start > End || Limit < Start) return kDecline;
  if (End - Start > kMaxCheckedUnits || !PlainSubject(Subject, Start, End)) return kDecline;
  auto* md = static_cast<pcre2_match_data*>(FMatchData);
  int rc = pcre2_jit_match(static_cast<pcre2_code*>(FCode), reinterpret_cast<PCRE2_SPTR>(Subject),
                           static_cast<PCRE2_SIZE>(End), static_cast<PCRE2_SIZE>(Start), FOptions, md,
                           static_cast<pcre2_match_context*>(FContext));
  if (rc == PCRE2_ERROR_NOMATCH) return -1;
  if (rc <= 0) return kDecline;  // limits, the JIT stack: the engine decides, errors included
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  const int pos = static_cast<int>(ov[0]);
  if (pos > Limit) return -1;
  FGroups = rc;
  FSubject = Subject;
  FMatchLen = static_cast<int>(ov[1] - ov[0]);
  return pos;
}

std::u16string_view TJitRegexp::Group(int I) const {
  if (!FSubject || I < 0 || I >= FGroups) return {};
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(static_cast<pcre2_match_data*>(FMatchData));
  PCRE2_SIZE b = ov[2 * I], e = ov[2 * I + 1];
  if (b == PCRE2_UNSET || e <= b) return {};
  return std::u16string_view(FSubject + b, e - b);
}

}  // namespace qarvin
