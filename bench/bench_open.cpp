// Opening a generated 100 MB Shift-JIS file (QARVIN_BENCH_MB) from the command line of the real
// program until its window has painted for the first time (off-screen platform), with the peak
// memory at that moment, beside `iconv -f CP932 -t UTF-16LE` converting the same file in the same
// run. Medians of at least 5 runs (QARVIN_BENCH_REPETITIONS). The program reports its first paint
// when QARVIN_EXIT_AFTER_FIRST_PAINT is set, then quits.
//
// Targets: open to first paint <= 2 x iconv's conversion; peak <= file + 1.5 x the UTF-16 text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "BenchText.h"
#include "encoding/TextFile.h"

namespace {

using namespace qarvin;
using namespace qarvin::bench;

struct TData {
  std::string Path;
  std::size_t FileBytes = 0;
  std::size_t TextBytes = 0;  // the UTF-16 text the program holds (LF line ends)
};

const TData& Data() {
  static const TData data = [] {
    TData d;
    const std::size_t mb = DataMegabytes();
    const std::u16string crlf = GenerateJapaneseText(mb * 1000 * 1000);
    const std::string bytes = EncodeBytes(crlf, 932);
    d.Path = DataFolder() + "/" + std::to_string(mb) + "mb-open-sjis.txt";
    WriteFile(d.Path, bytes);
    d.FileBytes = bytes.size();
    d.TextBytes = ConvertRetCode(crlf, RetCodeLf).size() * 2;
    return d;
  }();
  return data;
}

std::string Program() {
  const char* env = std::getenv("QARVIN_PROGRAM");
  if (env && *env) return env;
  return QARVIN_PROGRAM_PATH;
}

// Reads "name=value" from the program's report line.
double Field(const std::string& output, const std::string& name) {
  const auto at = output.find(name + "=");
  return at == std::string::npos ? -1 : std::strtod(output.c_str() + at + name.size() + 1, nullptr);
}

// The program with the file, or with no file at all (the window's own memory, for comparison).
void RunQarvin(benchmark::State& state, bool withFile) {
  std::vector<std::string> env = {"QARVIN_EXIT_AFTER_FIRST_PAINT=1"};
  if (!std::getenv("QT_QPA_PLATFORM")) env.push_back("QT_QPA_PLATFORM=offscreen");
  double peakKb = 0, cpu = 0;
  for (auto _ : state) {
    std::vector<std::string> argv = {Program()};
    if (withFile) argv.push_back(Data().Path);
    const TChildRun run = RunChild(argv, true, env, true);
    const double paintNs = Field(run.Output, "monotonic-ns");
    if (!run.Ok || paintNs < 0) {
      state.SkipWithError(("no first paint reported by " + Program()).c_str());
      break;
    }
    state.SetIterationTime(paintNs * 1e-9 - run.StartSeconds);
    peakKb += Field(run.Output, "peak-kb");
    cpu += run.CpuSeconds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["peak_mb"] = peakKb * 1024 / 1e6 / n;
  state.counters["child_cpu_ms"] = cpu * 1e3 / n;
}

void OpenQarvin(benchmark::State& state) { RunQarvin(state, true); }
void EmptyQarvin(benchmark::State& state) { RunQarvin(state, false); }

void ConvertIconv(benchmark::State& state) {
  double peakKb = 0, cpu = 0;
  for (auto _ : state) {
    const TChildRun run = RunChild({"iconv", "-f", "CP932", "-t", "UTF-16LE", Data().Path});
    if (!run.Ok) {
      state.SkipWithError("iconv failed");
      break;
    }
    state.SetIterationTime(run.WallSeconds);
    peakKb += static_cast<double>(run.PeakKb);
    cpu += run.CpuSeconds;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["peak_mb"] = peakKb * 1024 / 1e6 / n;
  state.counters["child_cpu_ms"] = cpu * 1e3 / n;
}

class TMedianReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: logs stay plain.
  TMedianReporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.aggregate_name != "median") continue;
      TFigures& f = FFigures[r.run_name.function_name];
      f.Ms = r.GetAdjustedRealTime();
      if (auto it = r.counters.find("peak_mb"); it != r.counters.end()) f.PeakMb = it->second.value;
      if (auto it = r.counters.find("child_cpu_ms"); it != r.counters.end()) f.CpuMs = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  struct TFigures {
    double Ms = 0, PeakMb = 0, CpuMs = 0;
  };
  TFigures Get(const std::string& name) const {
    const auto it = FFigures.find(name);
    return it == FFigures.end() ? TFigures{} : it->second;
  }

 private:
  std::map<std::string, TFigures> FFigures;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Data();  // generate (and write) the file before any timing
  auto reg = [](const char* name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(name, fn)
        ->Iterations(1)
        ->Repetitions(Repetitions())
        ->ReportAggregatesOnly(true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  reg("Open/SJIS/qarvin-first-paint", OpenQarvin);
  reg("Open/none/qarvin-first-paint", EmptyQarvin);
  if (HaveTool("iconv")) reg("Open/SJIS/iconv-CP932-to-UTF-16LE", ConvertIconv);
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const auto ours = reporter.Get("Open/SJIS/qarvin-first-paint");
  const auto iconv = reporter.Get("Open/SJIS/iconv-CP932-to-UTF-16LE");
  const auto empty = reporter.Get("Open/none/qarvin-first-paint");
  const double fileMb = Data().FileBytes / 1e6, textMb = Data().TextBytes / 1e6;
  std::printf("\nOpen %s (%.1f MB Shift-JIS, %.1f MB of UTF-16 text), medians of %d runs:\n", Data().Path.c_str(),
              fileMb, textMb, Repetitions());
  if (ours.Ms > 0) {
    std::printf("  qarvin, command line to first paint: %8.1f ms (its CPU to exit %.1f ms), peak %.1f MB\n", ours.Ms,
                ours.CpuMs, ours.PeakMb);
  }
  if (iconv.Ms > 0)
    std::printf("  iconv -f CP932 -t UTF-16LE:          %8.1f ms (its CPU %.1f ms), peak %.1f MB\n", iconv.Ms,
                iconv.CpuMs, iconv.PeakMb);
  if (ours.Ms > 0 && iconv.Ms > 0)
    std::printf("  time ratio qarvin / iconv: %.2f (target <= 2) %s\n", ours.Ms / iconv.Ms,
                ours.Ms <= 2 * iconv.Ms ? "ok" : "OVER");
  if (ours.Ms > 0) {
    const double limit = fileMb + 1.5 * textMb;
    std::printf("  peak memory %.1f MB against file + 1.5 x text = %.1f MB %s\n", ours.PeakMb, limit,
                ours.PeakMb <= limit ? "ok" : "OVER");
    if (empty.Ms > 0)
      std::printf("  (the window without a file: first paint %.1f ms, peak %.1f MB; the file adds %.1f MB = %.2f x file "
                  "+ text)\n",
                  empty.Ms, empty.PeakMb, ours.PeakMb - empty.PeakMb, (ours.PeakMb - empty.PeakMb) / (fileMb + textMb));
  }
  benchmark::Shutdown();
  return 0;
}
