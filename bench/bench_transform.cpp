// The editing transforms of the commands on a whole document, against the command-line tools that do
// the same work on the same bytes. The document is generated Japanese text (default 100 MB of UTF-8;
// QARVIN_BENCH_MB changes it), with an empty line after every fourth line, written to a temporary
// folder for the peers.
//
// Our side is what the command does once the document is open with everything selected: the selected
// text taken from the text model, transformed, and put back as one undo step with the re-wrap (80
// columns), in the running process. A peer reads the file and writes its result to /dev/null. Every
// figure is the median of at least 5 runs (QARVIN_BENCH_REPETITIONS), ours and the peer's taken in the
// same run. One line per operation and peer: size, our median, the peer and its median, the ratio and
// the target. Then the peak heap memory each operation added, against the selection's UTF-16 size, and the
// caret moves of go-to-line and next or previous mark among 100 000 marks.
#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <functional>
#include <optional>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "BenchText.h"
#include "encoding/Unicode.h"
#include "textmodel/BaseStrings.h"
#include "transform/Navigation.h"
#include "transform/SelectionEdit.h"
#include "transform/TextEdits.h"

// Heap bytes in use and their peak, counted at every allocation: the memory an operation adds is read
// from these rather than from the resident size, which the allocator's reuse of freed blocks blurs.
namespace {
std::atomic<long long> gHeapBytes{0}, gHeapPeak{0};

void* CountedAlloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const long long now = gHeapBytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed) +
                        static_cast<long long>(malloc_usable_size(p));
  long long peak = gHeapPeak.load(std::memory_order_relaxed);
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return p;
}
void CountedFree(void* p) {
  if (!p) return;
  gHeapBytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace

void* operator new(std::size_t n) { return CountedAlloc(n); }
void* operator new[](std::size_t n) { return CountedAlloc(n); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace {

using namespace qarvin;
using namespace qarvin::bench;
using Clock = std::chrono::steady_clock;

class TCellMeasurer : public ICharMeasurer {
 public:
  int MeasureChar(char16_t Ch) override { return Ch >= 0x1100 ? 16 : 8; }
  int FontHeight() override { return 16; }
};
TCellMeasurer gCells;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Generated text with LF line ends and an empty line after every fourth line, about Megabytes of UTF-8.
std::u16string MakeText(std::size_t megabytes) {
  // The generator counts Shift-JIS bytes; this text takes about 1.35 times as many in UTF-8.
  const std::u16string crlf = GenerateJapaneseText(megabytes * 1000 * 1000 * 100 / 135);
  std::u16string out;
  out.reserve(crlf.size());
  int line = 0;
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (crlf[i] == u'\r') continue;
    out.push_back(crlf[i]);
    if (crlf[i] == u'\n' && ++line % 4 == 0) out.push_back(u'\n');
  }
  return out;
}

struct TPeer {
  std::string Label;
  std::vector<std::string> Argv;
  double Target = 1.0;  // ours / peer must stay below it (Strict) or at most reach it
  bool Strict = true;
};

struct TOperation {
  std::string Name;
  std::function<TEditOutcome(TBaseStrings&)> Run;
  std::vector<TPeer> Peers;
  // The transform alone on the text in memory, without the model: what the model's edit adds is the
  // difference.
  std::function<std::size_t(std::u16string_view)> Core;
};

struct TOurRun {
  double Median = 0;
  double CoreMedian = 0;
  double PeakGrowthMb = 0;  // the median of the runs, like the time
};

TOurRun RunOurs(TBaseStrings& m, const std::u16string& text, const TOperation& op, int reps, bool& ok) {
  std::vector<double> times, growth;
  TOurRun r;
  for (int i = 0; i < reps; ++i) {
    m.LoadText(text, false);
    m.SetAnchorPos(0);
    m.SetCaretPos(m.TextLength());
    const long long before = gHeapBytes.load();
    gHeapPeak.store(before);
    const auto t0 = Clock::now();
    const TEditOutcome outcome = op.Run(m);
    times.push_back(Seconds(Clock::now() - t0));
    growth.push_back(static_cast<double>(gHeapPeak.load() - before) / 1048576.0);
    if (outcome != TEditOutcome::Applied || m.UndoCount() != 1) ok = false;
  }
  r.Median = Median(times);
  r.PeakGrowthMb = Median(growth);
  times.clear();
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    const std::size_t n = op.Core(text);
    times.push_back(Seconds(Clock::now() - t0));
    if (n == 0) ok = false;
  }
  r.CoreMedian = Median(times);
  return r;
}

double RunPeer(const TPeer& peer, int reps, bool& ok) {
  std::vector<double> times;
  for (int i = 0; i < reps; ++i) {
    const TChildRun run = RunChild(peer.Argv, false, {}, true);
    if (!run.Ok) ok = false;
    times.push_back(run.WallSeconds);
  }
  return Median(times);
}

}  // namespace

int main() {
  const std::size_t mb = DataMegabytes();
  const int reps = Repetitions();
  const std::u16string text = MakeText(mb);
  const std::string utf8 = EncodeUtf8(text);

  char folderTemplate[] = "/tmp/qarvin-bench-transform-XXXXXX";
  if (!::mkdtemp(folderTemplate)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string folder = folderTemplate;
  const std::string file = folder + "/text.txt";
  WriteFile(file, utf8);

  const auto sh = [](const std::string& command) { return std::vector<std::string>{"sh", "-c", command}; };
  // Without options nkf makes half-width katakana full width, and only that.
  const auto nkf = [&](const std::string& options) {
    const std::string command = "nkf -W -w" + (options.empty() ? "" : " " + options);
    return TPeer{command, sh(command + " '" + file + "'")};
  };
  const auto uconv = [&](const std::string& transform) {
    return TPeer{"uconv -x " + transform, {"uconv", "-f", "UTF-8", "-t", "UTF-8", "-x", transform, file}};
  };
  const auto tool = [&](const std::string& label, const std::string& command, double target) {
    return TPeer{label, sh(command + " < '" + file + "'"), target, false};
  };
  const auto convert = [](TConversion kind) {
    return [kind](TBaseStrings& m) { return ConvertSelection(m, kind); };
  };
  const auto core = [](TConversion kind) {
    return [kind](std::u16string_view t) { return ConvertText(kind, t).size(); };
  };
  const std::vector<TOperation> ops = {
      {"upper case", convert(TConversion::UpperCase), {tool("tr a-z A-Z", "tr a-z A-Z", 3), uconv("Any-Upper")},
       core(TConversion::UpperCase)},
      {"lower case", convert(TConversion::LowerCase), {tool("tr A-Z a-z", "tr A-Z a-z", 3), uconv("Any-Lower")},
       core(TConversion::LowerCase)},
      {"half width", convert(TConversion::NarrowCase), {nkf("-Z1"), uconv("Fullwidth-Halfwidth")},
       core(TConversion::NarrowCase)},
      {"full width", convert(TConversion::WideCase), {nkf(""), uconv("Halfwidth-Fullwidth")},
       core(TConversion::WideCase)},
      {"katakana", convert(TConversion::Katakana), {nkf("--katakana"), uconv("Hiragana-Katakana")},
       core(TConversion::Katakana)},
      {"hiragana", convert(TConversion::Hiragana), {nkf("--hiragana"), uconv("Katakana-Hiragana")},
       core(TConversion::Hiragana)},
      {"half-width kana to full", convert(TConversion::Zenkana), {nkf("")}, core(TConversion::Zenkana)},
      {"comment / quote", [](TBaseStrings& m) { return PrefixSelectionLines(m, u"> "); },
       {tool("sed 's/^/> /'", "sed 's/^/> /'", 1.5)},
       [](std::u16string_view t) { return PrefixLines(u"> ", t).size(); }},
      {"join lines", RemoveSelectionLineEnds, {tool("tr -d '\\n'", "tr -d '\\n'", 2)},
       [](std::u16string_view t) { return RemoveLineEnds(t)->size(); }},
      {"empty-line deletion", [](TBaseStrings& m) { return DeleteEmptyLinesOfText(m, 1); },
       {tool("sed '/^$/d'", "sed '/^$/d'", 1)}, [](std::u16string_view t) { return DeleteEmptyLines(t, 1).Text.size(); }},
  };

  auto model = std::make_unique<TBaseStrings>();
  model->FontObj().SetMeasurer(&gCells, 8, true);
  model->SetWrapWidth(80);

  std::printf("bench_transform: %.1f MB of UTF-8 (%zu UTF-16 units, selection %.1f MB as UTF-16), "
              "median of %d, wrap 80 columns\n",
              utf8.size() / 1e6, text.size(), text.size() * 2 / 1e6, reps);
  bool allOk = true;
  std::vector<std::string> memoryLines;
  for (const TOperation& op : ops) {
    bool ok = true;
    const TOurRun ours = RunOurs(*model, text, op, reps, ok);
    if (!ok) {
      std::printf("%-24s our side failed (no single undo step applied)\n", op.Name.c_str());
      allOk = false;
    }
    std::printf("%-24s %6.1f MB  the transform alone, without the model: %.3f s\n", op.Name.c_str(),
                utf8.size() / 1e6, ours.CoreMedian);
    for (const TPeer& p : op.Peers) {
      bool peerOk = true;
      const double theirs = RunPeer(p, reps, peerOk);
      const double ratio = ours.Median / theirs;
      const bool met = p.Strict ? ratio < p.Target : ratio <= p.Target;
      std::printf("%-24s %6.1f MB  ours %7.3f s  %-28s %7.3f s  ratio %5.2f  target %s %.1f  %s%s\n", op.Name.c_str(),
                  utf8.size() / 1e6, ours.Median, p.Label.c_str(), theirs, ratio, p.Strict ? "<" : "<=", p.Target,
                  met ? "met" : "MISSED", peerOk ? "" : " (the peer failed)");
      std::fflush(stdout);
    }
    char line[256];
    const double selMb = text.size() * 2 / 1048576.0;
    std::snprintf(line, sizeof line, "%-24s peak growth %7.1f MB = %.3f x the selection  target <= 3  %s",
                  op.Name.c_str(), ours.PeakGrowthMb, ours.PeakGrowthMb / selMb,
                  ours.PeakGrowthMb / selMb <= 3 ? "met" : "MISSED");
    memoryLines.push_back(line);
  }
  for (const std::string& l : memoryLines) std::printf("%s\n", l.c_str());

  // ---- go-to-line and marks among 100 000 marks
  model->LoadText(text, false);
  const int lines = model->LineCount();
  const int markCount = std::min(100000, lines);
  for (int k = 0; k < markCount; ++k)
    model->AddMark(model->RowOffset(model->LineToRow(static_cast<int>(static_cast<long long>(k) * lines / markCount))),
                   false);
  std::vector<double> jump, next, prev;
  std::mt19937 rng(11);
  for (int i = 0; i < 1001; ++i) {
    const int line = static_cast<int>(rng() % static_cast<unsigned>(lines));
    const std::u16string number = DecodeUtf8(std::to_string(line + 1));
    auto t0 = Clock::now();
    const std::optional<int> pos = GoToLinePosition(*model, number, true);
    if (pos) model->SetCaretPos(*pos);
    jump.push_back(Seconds(Clock::now() - t0) * 1e6);
    t0 = Clock::now();
    if (const std::optional<int> m = NextMark(*model)) model->SetCaretPos(*m);
    next.push_back(Seconds(Clock::now() - t0) * 1e6);
    t0 = Clock::now();
    if (const std::optional<int> m = PrevMark(*model)) model->SetCaretPos(*m);
    prev.push_back(Seconds(Clock::now() - t0) * 1e6);
  }
  // Judged on the 99th percentile: on a shared machine the slowest of a thousand single moves is the one
  // during which the process was put aside, and it is printed beside it.
  const auto report = [](const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const double p99 = v[v.size() * 99 / 100];
    std::printf("%-24s median %.2f us, 99th percentile %.2f us, max %.2f us over %zu moves  target <= 1000 us  %s\n",
                what, Median(v), p99, v.back(), v.size(), p99 <= 1000 ? "met" : "MISSED");
  };
  std::printf("%d lines, %d marks\n", lines, model->MarkCount());
  report("go to line", jump);
  report("next mark", next);
  report("previous mark", prev);

  std::system(("rm -rf '" + folder + "'").c_str());
  return allOk ? 0 : 1;
}
