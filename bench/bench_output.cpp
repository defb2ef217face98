// Output and clipboard history, measured side by side where a peer exists:
// - HTML export of a 10 MB coloured C source (our conversion, UTF-8 encoding and writing the file)
//   against source-highlight on the same file, and our peak heap growth against the output's size;
// - the print layout of a 100 MB document (copying the text, wrapping it to the printed column and
//   counting pages) and drawing its first page in colour;
// - a clipboard history of 20 entries of 5 MB saved to and loaded from Clip.dat.
// Every figure is the median of QARVIN_BENCH_REPETITIONS runs (default 5; 3 for the peer).
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "BenchText.h"
#include "cliphistory/ClipHistory.h"
#include "encoding/TextFile.h"
#include "encoding/Unicode.h"
#include "output/Source2Html.h"
#include "output/WidePrinter.h"
#include "platform/AtomicFile.h"
#include "syntax/Foundation.h"
#include "syntax/ParseSource.h"
#include "textmodel/FontObj.h"

namespace {
// Live heap bytes and their highest value so far, fed by the replaced operator new and delete
// below. Memory taken straight from malloc is not counted. HtmlExport lowers the peak to the
// current level before each run, so that peak minus start is that run's own growth.
std::atomic<long long> gHeapBytes{0}, gHeapPeak{0};

// Asks for one byte when n is 0, since operator new must return a non-null pointer even then. The
// size counted is what malloc_usable_size reports, not n, so CountedFree can subtract the same
// amount from the pointer alone.
void* CountedAlloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  // fetch_add returns the total before the addition, so the block's size is added once more to get
  // the total after it: 1000 live bytes and a 24-byte block give 1024.
  const long long now = gHeapBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                        static_cast<long long>(malloc_usable_size(p));
  // A failed exchange reloads peak, so the loop ends either when this thread has stored its total
  // or when another thread has already recorded one at least as high.
  long long peak = gHeapPeak.load(std::memory_order_relaxed);
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}
void CountedFree(void* p) {
  if (!p) return;
  // The size has to be read before std::free, as the block may not be touched afterwards.
  gHeapBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// These replace the global operators for the whole program, containers of the standard library
// included. All six must go through the same pair of functions: a block counted on allocation but
// released elsewhere would leave gHeapBytes too high for good.
void* operator new(std::size_t n) { return CountedAlloc(n); }
void* operator new[](std::size_t n) { return CountedAlloc(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace qarvin {
namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
// This thread's CPU time: on a shared machine the wall time also counts other people's work.
double CpuSeconds() {
  timespec t;
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
// Takes the vector by value, so sorting leaves the caller's order alone. An even count gives the
// upper of the two middle values (index 2 of 4), and an empty vector gives 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Turns each byte into one UTF-16 unit without decoding, which is right for ASCII only; the
// keyword list below is plain ASCII.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Sets up C colouring in a document type: keywords, line comments, both kinds of quotes, hex
// numbers, digits and the block comment bracket. HtmlExport and PrintLayout share it, so a change
// here alters the work measured in both.
void MakeCType(TFoundation& t) {
  const char* words[] = {"auto", "break", "case", "char", "const", "continue", "default", "do", "double", "else",
                         "enum", "extern", "float", "for", "goto", "if", "inline", "int", "long", "register",
                         "restrict", "return", "short", "signed", "sizeof", "static", "struct", "switch",
                         "typedef", "union", "unsigned", "void", "volatile", "while", "printf", "size_t", "NULL"};
  for (const char* w : words) t.ReserveList.Add(TReserveRec{Widen(w), 0xFF0000, clNone, 1});
  // Sorting and hashing come after the last Add, so that the hash is built from the final list.
  t.ReserveList.SortUnique();
  t.ReserveList.BuildHash();
  t.Colors.ItemEx(ciComment1)->Text1 = u"//";
  t.Colors.Items(ciComment1)->Fore = 0x008000;
  t.Colors.ItemEx(ciQuote1)->Text1 = u"\"";
  t.Colors.ItemEx(ciQuote1)->Text2 = u"\\";
  t.Colors.Items(ciQuote1)->Fore = 0x800080;
  t.Colors.ItemEx(ciQuote1 + 1)->Text1 = u"'";
  t.Colors.ItemEx(ciHex1)->Text1 = u"0x";
  t.Colors.Items(ciDigit)->Fore = 0x000080;
  t.Colors.Items(ciLetter)->Fore = clNone;
  TBracketRec b;
  b.StartText = u"/*";
  b.EndText = u"*/";
  b.Fore = 0x008000;
  t.Brackets.Add(b);
}

// Appends whole functions until the size is reached, so the result may run past it by part of a
// function. The fixed seed makes the text the same in every run, which keeps figures comparable.
std::string MakeCSource(size_t bytes) {
  std::string s;
  std::mt19937 rng(42);
  int fn = 0;
  while (s.size() < bytes) {
    // True for functions 0, 50, 100 and so on, which gives the bracket rule something to match.
    if (fn % 50 == 0) {
      s += "/*\n * Block comment number " + std::to_string(fn) + " explains the next functions.\n */\n";
    }
    s += "static int call_" + std::to_string(fn) + "(const char* name, size_t count) {\n";
    // The &, < and > have to be escaped in HTML, and the line also holds a hex number and a line
    // comment.
    s += "  int total = 0x1F; // running sum & <more>\n";
    s += "  for (size_t i = 0; i < count; ++i) {\n";
    s += "    total += values[i] * " + std::to_string(rng() % 1000) + ";\n";
    s += "    if (name[i] == '\\n') printf(\"line %d: \\\"%s\\\"\\n\", total, name);\n";
    s += "  }\n  return total;\n}\n\n";
    ++fn;
  }
  return s;
}

// Fixed widths keep the layout independent of installed fonts: "ab" measures 2 x 50 = 100, as much
// as one character from U+1100 up. The values agree with the font height and digit width set in
// PrintLayout.
struct TCells : ICharMeasurer {
  int MeasureChar(char16_t c) override { return c >= 0x1100 ? 100 : 50; }
  int FontHeight() override { return 100; }
};

// Unset gives 5. Text that is not a number makes atoi return 0, which is raised to 1, so the loops
// run at least once and the medians have a value.
int Reps() {
  const char* r = std::getenv("QARVIN_BENCH_REPETITIONS");
  return r ? std::max(1, std::atoi(r)) : 5;
}

void HtmlExport(const std::string& folder) {
  const std::string source = MakeCSource(10u * 1024 * 1024);
  const std::string file = folder + "/source.c";
  std::ofstream(file, std::ios::binary) << source;
  const std::u16string text = DecodeUtf8(source);
  TFoundation type;
  MakeCType(type);
  std::vector<double> ours, oursCpu, peaks;
  size_t outBytes = 0;
  for (int i = 0; i < Reps(); ++i) {
    const long long before = gHeapBytes.load();
    // Without this reset the peak of an earlier run, or of generating the source, would be taken
    // for this one's.
    gHeapPeak.store(before);
    const auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    {
      // The document is open already: its text model exists before the command runs.
      static TTextRows rows{std::u16string(text)};
      TSource2Html html(rows, &type);
      // As the export dialog saves: the fragment in pieces, encoded and written piece by piece.
      std::vector<std::u16string> pieces;
      // Each piece is copied into a string of its own. The vector is declared before rec, so it
      // outlives the spans filled from it.
      html.ConvertInPieces([&pieces](std::u16string_view piece) {
        pieces.emplace_back(piece);
        return true;
      });
      TSaveRec rec;
      rec.Spans.assign(pieces.begin(), pieces.end());
      rec.CodePage = 65001;
      rec.RetCode = RetCodeLf;
      SaveTextFile(folder + "/ours.html", rec);
      outBytes = static_cast<size_t>(rec.FileSize);
    }
    // Taken after the inner block has closed, so releasing the pieces and the converter counts
    // towards the time as well.
    ours.push_back(Seconds(Clock::now() - t0));
    oursCpu.push_back(CpuSeconds() - c0);
    peaks.push_back(static_cast<double>(gHeapPeak.load() - before));
  }
  std::vector<double> peer, peerCpu;
  bool peerOk = true;
  for (int i = 0; i < 3; ++i) {
    const bench::TChildRun run =
        bench::RunChild({"source-highlight", "-s", "c", "-f", "html", "-i", file, "-o", folder + "/peer.html"}, false, {}, true);
    // One failed run is enough to mark the peer as FAILED in the report; its times are still
    // collected.
    peerOk = peerOk && run.Ok;
    peer.push_back(run.WallSeconds);
    peerCpu.push_back(run.CpuSeconds);
  }
  const double o = Median(ours), p = Median(peer), peak = Median(peaks);
  std::printf("HTML export, 10 MB C source (%zu bytes of HTML):\n", outBytes);
  const double oc = Median(oursCpu), pc = Median(peerCpu);
  std::printf("  wall: ours %.0f ms, source-highlight%s %.0f ms, ours / peer = %.2f (target <= 1.0)\n", o * 1000,
              peerOk ? "" : " (FAILED)", p * 1000, p > 0 ? o / p : 0.0);
  std::printf("  CPU:  ours %.0f ms, source-highlight %.0f ms, ours / peer = %.2f\n", oc * 1000, pc * 1000,
              pc > 0 ? oc / pc : 0.0);
  std::printf("  peak heap growth %.1f MB = %.2f x the output (target <= 3)\n", peak / 1048576.0,
              peak / static_cast<double>(outBytes));
}

void PrintLayout() {
  std::string source = MakeCSource(100u * 1024 * 1024);
  const std::u16string text = DecodeUtf8(source);
  // Swapping with an empty temporary gives the 100 MB buffer back at once, whereas clear() would
  // keep the capacity.
  std::string().swap(source);
  TFoundation type;
  MakeCType(type);
  TCells cells;
  TPrintDevice d;
  d.Dpi = 600;
  // 210 mm / 25.4 x 600 = 4960.6 and 297 mm / 25.4 x 600 = 7015.7, both rounded up.
  d.PaperWidth = d.PageWidth = 4961;  // A4 at 600 dpi
  d.PaperHeight = d.PageHeight = 7016;
  TPrintFont f;
  f.Height = 100;
  f.Ascent = 80;
  f.DigitWidth = 50;
  std::vector<double> count, countCpu, first;
  int pages = 0, rows = 0;
  for (int i = 0; i < Reps(); ++i) {
    // A new printer for each run, so no layout is carried over from the run before.
    TWidePrinter printer;
    printer.Settings.ColumnCount = 2;
    printer.Settings.LineNumbers = true;
    printer.Settings.Footer = u"%p/%P";
    printer.Settings.FooterAlign = 2;
    printer.Settings.PrintMode = 1;
    const auto t0 = Clock::now();
    const double c0 = CpuSeconds();
    printer.SetText(text, 4, &type);
    printer.SetDevice(d, f, &cells);
    // Both counts are fetched inside the timed span, so the layout is paid for here even if the
    // setters above put it off.
    pages = printer.PageCount();
    rows = printer.RowCount();
    count.push_back(Seconds(Clock::now() - t0));
    countCpu.push_back(CpuSeconds() - c0);
    const auto t1 = Clock::now();
    TPagePicture pic;
    printer.DrawPage(0, pic);
    first.push_back(Seconds(Clock::now() - t1));
  }
  std::printf("Print layout, 100 MB C source (%zu MB of UTF-16, %d rows, %d pages, two columns, line numbers):\n",
              text.size() * 2 / 1048576, rows, pages);
  std::printf("  copy, wrap and page count %.0f ms wall, %.0f ms CPU (target <= 2000); page 1 drawn in colour %.1f ms "
              "(target <= 100)\n",
              Median(count) * 1000, Median(countCpu) * 1000, Median(first) * 1000);
}

void ClipHistory(const std::string& folder) {
  TClipHistory h;
  h.SetMaxCount(20);
  h.SetMaxSize(TClipHistory::kMaxSize);
  // Each entry is kMaxSize / 2 units of two bytes, thus kMaxSize bytes, filled with its own letter
  // from a to t so that no two are equal.
  for (int i = 0; i < 20; ++i) h.Add(std::u16string(TClipHistory::kMaxSize / 2, static_cast<char16_t>(u'a' + i)));
  const std::string file = folder + "/Clip.dat";
  // Besides the load itself: what the window does with a loaded history at once (the panel shows the
  // first 50 characters of each entry), every entry read through (as the history dialog does), and
  // saving a loaded history, whose entries may still lie in the file being replaced.
  std::vector<double> save, saveCpu, load, loadCpu, panelCpu, readAllCpu, resaveCpu;
  // Printed at the end so that the reading loops have a visible result and cannot be optimised
  // away. The panel loop adds 50 x (97 + ... + 116) = 106500 per run.
  unsigned long long sum = 0;
  for (int i = 0; i < Reps(); ++i) {
    auto t0 = Clock::now();
    double c0 = CpuSeconds();
    h.SaveToFile(file);
    save.push_back(Seconds(Clock::now() - t0));
    saveCpu.push_back(CpuSeconds() - c0);
    TClipHistory back;
    back.SetMaxCount(20);
    t0 = Clock::now();
    c0 = CpuSeconds();
    back.LoadFromFile(file);
    load.push_back(Seconds(Clock::now() - t0));
    loadCpu.push_back(CpuSeconds() - c0);
    // A wrong count is only reported; the run goes on with the entries that were read.
    if (back.Count() != 20) std::printf("  (read back %d entries!)\n", back.Count());
    c0 = CpuSeconds();
    for (int k = 0; k < back.Count(); ++k)
      for (char16_t c : back.Items(k).substr(0, 50)) sum += c;
    panelCpu.push_back(CpuSeconds() - c0);
    c0 = CpuSeconds();
    for (int k = 0; k < back.Count(); ++k)
      for (char16_t c : back.Items(k)) sum += c;
    readAllCpu.push_back(CpuSeconds() - c0);
    c0 = CpuSeconds();
    back.SaveToFile(file);
    resaveCpu.push_back(CpuSeconds() - c0);
  }
  std::printf("Clipboard history, 20 entries of 5 MB (%s):\n", folder.c_str());
  std::printf("  save %.1f ms wall, %.1f ms CPU (atomic, flushed); load %.1f ms wall, %.1f ms CPU (target <= 50 each)\n",
              Median(save) * 1000, Median(saveCpu) * 1000, Median(load) * 1000, Median(loadCpu) * 1000);
  std::printf("  after the load: the panel's 50 characters of each entry %.1f ms CPU, every entry read through %.1f ms "
              "CPU; the loaded history saved again %.1f ms CPU (checksum %llu)\n",
              Median(panelCpu) * 1000, Median(readAllCpu) * 1000, Median(resaveCpu) * 1000, sum);
}

}  // namespace
}  // namespace qarvin

// Arguments name the parts to run ("html", "print", "clip"); none runs them all.
int main(int argc, char** argv) {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char tmpl[] = "/tmp/qarvin-bench-output-XXXXXX";
  const char* dir = ::mkdtemp(tmpl);
  if (!dir) return 1;
  const std::string folder = dir;
  auto wanted = [&](const char* part) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i)
      if (std::string(argv[i]) == part) return true;
    return false;
  };
  if (wanted("html")) qarvin::HtmlExport(folder);
  if (wanted("print")) qarvin::PrintLayout();
  if (wanted("clip")) qarvin::ClipHistory(folder);
  // Removes the generated source, both HTML files and Clip.dat along with the folder, whichever
  // parts ran.
  std::system(("rm -rf '" + folder + "'").c_str());
  return 0;
}
