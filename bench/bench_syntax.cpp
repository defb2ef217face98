// Syntax colouring speed: the state pass and the colouring pass over whole 10 MB documents (C-like source
// and Japanese prose), and the state pass after a one-character edit inside a large multi-line comment.
// Heap allocations are counted and reported per row.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "syntax/StringParser.h"
#include "textmodel/BaseStrings.h"

namespace {
// Running total for the whole process, never reset. A benchmark reads it before and after the
// calls it measures and keeps the difference.
std::atomic<long long> gAllocations{0};
}

// Counting allocations needs a replaced global operator new; GCC cannot see that delete pairs with it.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  // Relaxed order is enough, since the counter guards no other data. The default array form of new
  // forwards here and is counted too; direct calls of malloc are not.
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure here, so a request for zero bytes
  // asks for one.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Must stay paired with the malloc in operator new. The sized form below does the same and ignores
// the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace qarvin {
namespace {

// The value is 5,242,880 UTF-16 units of two bytes each. Both generators stop at the first
// function or line that reaches it, so the texts run slightly over.
constexpr size_t kTargetChars = 5 * 1024 * 1024;  // 10 MB of UTF-16

// Fixed character widths without a real font: 8 below U+1100 and 16 from there on. Half-width
// katakana lie above that limit and so count as 16 too.
class TCells : public ICharMeasurer {
 public:
  int MeasureChar(char16_t Ch) override { return Ch >= 0x1100 ? 16 : 8; }
  int FontHeight() override { return 16; }
};

// Copies byte by byte without decoding, so the input must be ASCII. A UTF-8 sequence would become
// several wrong characters.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A C type with a realistic word list: the language's keywords, common library names and more, a few
// hundred in all; comments, strings, numbers and a multi-line comment region.
void MakeCType(TFoundation& t, bool withPatterns) {
  const char* words[] = {
      "alignas", "alignof", "asm", "auto", "bool", "break", "case", "catch", "char", "char16_t", "char32_t",
      "class", "const", "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await", "co_return",
      "co_yield", "decltype", "default", "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit",
      "export", "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
      "namespace", "new", "noexcept", "nullptr", "operator", "private", "protected", "public", "register",
      "reinterpret_cast", "requires", "return", "short", "signed", "sizeof", "static", "static_assert",
      "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true", "try", "typedef",
      "typeid", "typename", "union", "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while",
      "printf", "fprintf", "sprintf", "snprintf", "malloc", "free", "calloc", "realloc", "memcpy", "memset",
      "memmove", "strlen", "strcmp", "strcpy", "strncpy", "size_t", "ptrdiff_t", "uint8_t", "uint16_t",
      "uint32_t", "uint64_t", "int8_t", "int16_t", "int32_t", "int64_t", "FILE", "NULL", "EOF", "stdin",
      "stdout", "stderr", "std", "vector", "string", "map", "unordered_map", "set", "unique_ptr", "shared_ptr",
      "make_unique", "make_shared", "move", "forward", "begin", "end", "size", "empty", "push_back", "assert"};
  for (const char* w : words) t.ReserveList.Add(TReserveRec{Widen(w), 0xFF0000, clNone, 1});
  // These are the names api_call_0 to api_call_199, the same range MakeCSource produces with fn %
  // 200, so each generated function name is in the word list.
  for (int i = 0; i < 200; ++i) t.ReserveList.Add(TReserveRec{Widen("api_call_" + std::to_string(i)), 0x800000});
  // Words are added first, then sorted, then hashed. A word added after this point would be
  // missing from the hash built here.
  t.ReserveList.SortUnique();
  t.ReserveList.BuildHash();
  t.Colors.ItemEx(ciComment1)->Text1 = u"//";
  t.Colors.ItemEx(ciQuote1)->Text1 = u"\"";
  t.Colors.ItemEx(ciQuote1)->Text2 = u"\\";
  t.Colors.ItemEx(ciQuote1 + 1)->Text1 = u"'";
  t.Colors.ItemEx(ciQuote1 + 1)->Text2 = u"\\";
  t.Colors.ItemEx(ciHex1)->Text1 = u"0x";
  t.Colors.ItemEx(ciBin1)->Text1 = u"0b";
  t.Colors.UrlMailOn = 1;
  TBracketRec b;
  b.StartText = u"/*";
  b.EndText = u"*/";
  t.Brackets.Add(b);
  // Of these patterns just the ones for api_call_1 plus a digit and for return occur in the text
  // of MakeCSource. The others cost a search without a match.
  if (withPatterns)
    for (const char16_t* p : {u"\\bTODO\\b", u"\\bFIXME\\b", u"#\\s*include", u"\\b[A-Z_]{3,}\\b", u"->", u"::",
                              u"\\bu?int(8|16|32|64)_t\\b", u"\\bstd::\\w+", u"\\b\\d+\\.\\d+f?\\b",
                              u"\\bapi_call_1\\d\\b", u"\\breturn\\b", u"\\bwhile\\s*\\("}) {
      TKeywordRec k;
      k.Pattern = p;
      t.KeywordList.Add(k);
    }
}

std::u16string MakeCSource() {
  std::string s;
  // The fixed seed gives the same text in every run, which keeps results comparable.
  std::mt19937 rng(42);
  int fn = 0;
  while (s.size() < kTargetChars) {
    // Functions 0, 50, 100 and so on are preceded by an eleven-line block comment, so the state
    // pass has to carry an open comment across lines. Each function itself takes nine lines,
    // counting the blank one.
    if (fn % 50 == 0) {
      s += "/*\n * Block comment number " + std::to_string(fn) + " explains the next functions.\n";
      for (int i = 0; i < 8; ++i) s += " * More words about what happens below, with http://example.com/x links.\n";
      s += " */\n";
    }
    s += "static int api_call_" + std::to_string(fn % 200) + "(const char* name, size_t count) {\n";
    s += "  int total = 0x1F; // running sum\n";
    s += "  for (size_t i = 0; i < count; ++i) {\n";
    s += "    total += values[i] * " + std::to_string(rng() % 1000) + "; /* inline */\n";
    s += "    if (name[i] == '\\n') printf(\"line %d: \\\"%s\\\"\\n\", total, name);\n";
    s += "  }\n  return total;\n}\n\n";
    ++fn;
  }
  return Widen(s);
}

std::u16string MakeJapanese() {
  const char16_t* parts[] = {u"吾輩は猫である。", u"名前はまだ無い。", u"どこで生れたかとんと見当がつかぬ。",
                             u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
                             u"ＡＢＣ１２３の全角英数字と、ｶﾀｶﾅの半角カナ。", u"Qarvin 3.0 で編集する。",
                             u"　全角スペース「括弧」（丸括弧）"};
  std::u16string s;
  std::mt19937 rng(7);
  while (s.size() < kTargetChars) {
    // Each line joins 2 to 5 parts, repeats allowed. The 7 below must match the number of parts.
    int n = 2 + static_cast<int>(rng() % 4);
    for (int i = 0; i < n; ++i) s += parts[rng() % 7];
    s += u'\n';
  }
  return s;
}

// Cells is declared before Model because the model's font object receives a pointer to it: members
// are destroyed in reverse order, so the measurer outlives the model. It is set before the text,
// so that the text is laid out with these widths.
struct TDocument {
  TCells Cells;
  TBaseStrings Model;
  explicit TDocument(const std::u16string& text) {
    Model.FontObj().SetMeasurer(&Cells, 8, true);
    Model.SetText(text);
  }
};

// Built on the first call and shared by the C benchmarks. The call is made as an argument, before
// the timed loop, so generating the text is not measured. Benchmarks that use it must leave the
// text unchanged.
TDocument& CDoc() {
  static TDocument doc(MakeCSource());
  return doc;
}

TDocument& JapaneseDoc() {
  static TDocument doc(MakeJapanese());
  return doc;
}

void ReportBytes(benchmark::State& state, TDocument& doc, long long allocations, long long rows) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * doc.Model.TextLength() * 2);
  state.counters["rows"] = static_cast<double>(doc.Model.RowCount());
  // Both totals run over all iterations, so the quotient is an average per row handled.
  state.counters["allocs_per_row"] = static_cast<double>(allocations) / static_cast<double>(rows);
}

void ParseAll(benchmark::State& state, TDocument& doc, const TFoundation& type) {
  long long allocations = 0, rows = 0;
  for (auto _ : state) {
    // Creating the parser falls inside the timed loop but before the counter is read, so its
    // allocations are left out of the figure.
    auto parser = type.CreateParser(doc.Model);
    long long before = gAllocations.load();
    int last = parser->ParseRows(0, doc.Model.RowCount() - 1);
    allocations += gAllocations.load() - before;
    // ParseRows returns the index of the last row it reached, and indexes start at 0: a result of
    // 99 means 100 rows.
    rows += last + 1;
    benchmark::DoNotOptimize(last);
  }
  ReportBytes(state, doc, allocations, rows);
}

void ColorAll(benchmark::State& state, TDocument& doc, const TFoundation& type) {
  // Colouring needs the row states of this type. They are computed here, outside the clock, by a
  // separate parser.
  type.CreateParser(doc.Model)->ParseRows(0, doc.Model.RowCount() - 1);
  long long allocations = 0, rows = 0;
  for (auto _ : state) {
    auto parser = type.CreateParser(doc.Model);
    parser->ColorRow(0);  // the first row sizes the shared buffers and compiles the patterns
    long long before = gAllocations.load();
    int count = doc.Model.RowCount();
    uint16_t k = 0;
    // Folding the results together gives the loop a value to hand to DoNotOptimize, so the calls
    // cannot be dropped. Row 0 was coloured above, hence count - 1 rows.
    for (int r = 1; r < count; ++r) k ^= parser->ColorRow(r);
    allocations += gAllocations.load() - before;
    rows += count - 1;
    benchmark::DoNotOptimize(k);
  }
  ReportBytes(state, doc, allocations, rows);
}

void BM_ParseRows_C(benchmark::State& state) {
  TFoundation t;
  MakeCType(t, true);
  ParseAll(state, CDoc(), t);
}

// This type has no words, brackets or patterns; just the URL and mail setting is switched on.
void BM_ParseRows_Japanese(benchmark::State& state) {
  TFoundation t;
  t.Colors.UrlMailOn = 1;
  ParseAll(state, JapaneseDoc(), t);
}

// Uses the same document as the variant with patterns, so the gap between the two is the cost of
// the patterns.
void BM_ColorRow_C_NoPatterns(benchmark::State& state) {
  TFoundation t;
  MakeCType(t, false);
  ColorAll(state, CDoc(), t);
}

void BM_ColorRow_C_Patterns(benchmark::State& state) {
  TFoundation t;
  MakeCType(t, true);
  ColorAll(state, CDoc(), t);
}

void BM_ColorRow_Japanese(benchmark::State& state) {
  TFoundation t;
  t.Colors.UrlMailOn = 1;
  ColorAll(state, JapaneseDoc(), t);
}

// One character typed inside a comment of 100 000 rows, then the state pass over the dirty rows. Only the
// edited row and the one below it should be parsed.
void BM_EditInsideLargeComment(benchmark::State& state) {
  TFoundation t;
  MakeCType(t, true);
  std::string s = "int a;\n/*\n";
  for (int i = 0; i < 100000; ++i) s += " * comment line " + std::to_string(i) + " with some words\n";
  s += "*/\nint b;\n";
  // The library may call this function several times; being static, the document is loaded just
  // once. It is separate from CDoc because this benchmark edits it.
  static TDocument doc(Widen(s));
  t.CreateParser(doc.Model)->ParseRows(0, doc.Model.RowCount() - 1);
  int first = 0, last = 0;
  // Keeps the dirty range the model reports during an edit, clamped to existing rows, for the
  // parse that follows.
  doc.Model.OnRewrap = [&] {
    first = std::max(0, doc.Model.DirtyFirst());
    last = std::min(doc.Model.RowCount() - 1, doc.Model.DirtyLast());
  };
  int pos = doc.Model.RowOffset(50000) + 3;
  long long parsed = 0;
  bool insert = true;
  for (auto _ : state) {
    // Inserting and deleting take turns, so the text does not grow with the iterations. The edit
    // and its re-wrap are outside the clock.
    state.PauseTiming();
    if (insert)
      doc.Model.ReplaceRange(u"x", pos, 0);
    else
      doc.Model.ReplaceRange(u"", pos, 1);
    insert = !insert;
    state.ResumeTiming();
    auto parser = t.CreateParser(doc.Model);
    int reached = parser->ParseRows(first, last);
    // With first at 50000 and reached at 50001 this adds 2.
    parsed += reached - first + 1;
  }
  // The callback refers to local variables while the document outlives this function, so it must
  // be removed before returning.
  doc.Model.OnRewrap = nullptr;
  state.counters["rows_parsed"] = static_cast<double>(parsed) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_ParseRows_C)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRows_Japanese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorRow_C_NoPatterns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorRow_C_Patterns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorRow_Japanese)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditInsideLargeComment)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qarvin

BENCHMARK_MAIN();
