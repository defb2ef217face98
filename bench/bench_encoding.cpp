// Detection, decoding and encoding of a generated Japanese file (default 100 MB of Shift-JIS; set
// QARVIN_BENCH_MB to change it) in Shift-JIS, EUC-JP, ISO-2022-JP, UTF-8 and UTF-16.
// Decoding and encoding are compared with iconv(3) in this process on the same bytes in memory; a
// whole load (read, detect, decode, line ends) is compared with the iconv and nkf programs converting
// the same file, whose own CPU time is reported beside their wall time. Every figure is the median of
// at least 5 runs (QARVIN_BENCH_REPETITIONS); the ratios and the peak memory of a load are printed last.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchText.h"
#include "encoding/Buffer.h"
#include "encoding/Detect.h"
#include "encoding/Jis.h"
#include "encoding/TextFile.h"
#include "encoding/Unicode.h"

namespace {

using namespace qarvin;
using namespace qarvin::bench;

struct TFormat {
  const char* Name;
  const char* File;
  const char* IconvName;  // for iconv(3) and the iconv program
  const char* NkfInput;   // nullptr: nkf does not read this form
  int CodePage;
};

const TFormat kFormats[] = {
    {"SJIS", "sjis.txt", "CP932", "-S", 932},
    {"EUC-JP", "eucjp.txt", "EUC-JP-MS", "-E", 51932},
    {"JIS", "jis.txt", "ISO-2022-JP", "-J", 50220},
    {"UTF-8", "utf8.txt", "UTF-8", "-W", 65001},
    {"UTF-16", "utf16.txt", "UTF-16", "-W16L", 1200},
};

struct TData {
  std::u16string Text;     // as loaded (LF line ends)
  std::u16string TextJis;  // half-width katakana made full width, as a JIS save does (LF)
  std::map<std::string, std::string> Bytes;  // by format name
  std::map<std::string, std::string> Paths;
};

TData& Data() {
  static TData data = [] {
    TData d;
    const std::size_t mb = DataMegabytes();
    const std::u16string crlf = GenerateJapaneseText(mb * 1000 * 1000);
    const std::u16string crlfJis = HanKanaToZenKana(crlf);
    d.Text = ConvertRetCode(crlf, RetCodeLf);
    d.TextJis = ConvertRetCode(crlfJis, RetCodeLf);
    const std::string dir = DataFolder();
    for (const TFormat& f : kFormats) {
      const std::string path = dir + "/" + std::to_string(mb) + "mb-" + f.File;
      std::string bytes = EncodeBytes(f.CodePage == 50220 ? crlfJis : crlf, f.CodePage);
      WriteFile(path, bytes);
      d.Bytes[f.Name] = std::move(bytes);
      d.Paths[f.Name] = path;
    }
    return d;
  }();
  return data;
}

// ---- iconv(3) in this process ----

// Converts In into a fresh buffer of OutCapacity bytes. The buffer is prepared the way our decoders
// and encoders prepare theirs (huge pages, mapped in one call): on this kind of machine faulting in
// 200 MB page by page costs more than the conversion, and both sides should pay the same for memory.
// Returns the bytes written, or -1.
long long IconvOnce(iconv_t cd, const char* in, std::size_t size, std::size_t outCapacity) {
  std::string out;
  detail::GrowForWrite(out, outCapacity);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in);
  std::size_t srcLeft = size;
  char* dst = out.data();
  std::size_t dstLeft = outCapacity;
  if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return -1;
  if (iconv(cd, nullptr, nullptr, &dst, &dstLeft) == static_cast<std::size_t>(-1)) return -1;
  out.resize(outCapacity - dstLeft);
  benchmark::DoNotOptimize(out.data());
  return static_cast<long long>(out.size());
}

// OutBytes: what our side wrote for the same job; iconv gets that plus a margin.
void IconvBenchmark(benchmark::State& state, const char* to, const char* from, const char* in, std::size_t size,
                    std::size_t outBytes) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  const std::size_t capacity = outBytes + outBytes / 100 + 65536;
  for (auto _ : state)
    if (IconvOnce(cd, in, size, capacity) < 0) state.SkipWithError("iconv failed");
  iconv_close(cd);
}

// ---- benchmarks ----

void SetBytes(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<std::int64_t>(n) * state.iterations());
}

benchmark::internal::Benchmark* Register(const std::string& name, std::function<void(benchmark::State&)> fn) {
  return benchmark::RegisterBenchmark(name.c_str(), fn)
      ->Iterations(1)
      ->Repetitions(Repetitions())
      ->ReportAggregatesOnly(true)
      ->Unit(benchmark::kMillisecond);
}

// A peer program converting the file: its wall time is the measured time, its own CPU time a counter.
void RegisterProgram(const std::string& name, std::vector<std::string> argv, const std::string& format) {
  Register(name, [argv, format](benchmark::State& state) {
    double cpu = 0;
    for (auto _ : state) {
      const TChildRun run = RunChild(argv);
      if (!run.Ok) state.SkipWithError("the program failed");
      state.SetIterationTime(run.WallSeconds);
      cpu += run.CpuSeconds;
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1e3 / static_cast<double>(state.iterations()));
    SetBytes(state, Data().Bytes[format].size());
  })->UseManualTime();
}

void RegisterAll() {
  const bool haveNkf = HaveTool("nkf"), haveIconv = HaveTool("iconv");
  for (const TFormat& f : kFormats) {
    const std::string n = f.Name;
    Register(n + "/detect/qarvin", [n](benchmark::State& state) {
      const std::string& b = Data().Bytes[n];
      for (auto _ : state)
        benchmark::DoNotOptimize(DetectCodePage(reinterpret_cast<const unsigned char*>(b.data()), b.size(), 0));
      SetBytes(state, b.size());
    })->UseRealTime();
    Register(n + "/decode/qarvin", [n, cp = f.CodePage](benchmark::State& state) {
      const std::string& b = Data().Bytes[n];
      for (auto _ : state) {
        std::u16string text = DecodeBytes(reinterpret_cast<const unsigned char*>(b.data()), b.size(), cp);
        benchmark::DoNotOptimize(text.data());
      }
      SetBytes(state, b.size());
    })->UseRealTime();
    Register(n + "/decode/iconv3", [n, from = f.IconvName, cp = f.CodePage](benchmark::State& state) {
      const std::string& b = Data().Bytes[n];
      const std::size_t units = DecodeBytes(reinterpret_cast<const unsigned char*>(b.data()), b.size(), cp).size();
      IconvBenchmark(state, "UTF-16LE", from, b.data(), b.size(), 2 * units);
      SetBytes(state, b.size());
    })->UseRealTime();
    Register(n + "/load/qarvin", [n](benchmark::State& state) {
      for (auto _ : state) {
        TLoadRec rec;
        if (!LoadTextFile(Data().Paths[n], rec, 0, RetCodeLf)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(rec.Text.data());
      }
      SetBytes(state, Data().Bytes[n].size());
    })->UseRealTime();
    if (haveIconv)
      RegisterProgram(n + "/load/iconv", {"iconv", "-f", f.IconvName, "-t", "UTF-16LE", Data().Paths[n]}, n);
    if (haveNkf && f.NkfInput)
      RegisterProgram(n + "/load/nkf", {"nkf", f.NkfInput, "-w16L", "-x", Data().Paths[n]}, n);
    // Encoding: from the UTF-16 text in memory, both sides.
    Register(n + "/encode/qarvin", [n, cp = f.CodePage](benchmark::State& state) {
      const std::u16string& text = cp == 50220 ? Data().TextJis : Data().Text;
      for (auto _ : state) {
        std::string bytes = EncodeBytes(text, cp);
        benchmark::DoNotOptimize(bytes.data());
      }
      SetBytes(state, Data().Bytes[n].size());
    })->UseRealTime();
    if (f.CodePage != 1200)
      Register(n + "/encode/iconv3", [n, to = f.IconvName, cp = f.CodePage](benchmark::State& state) {
        const std::u16string& text = cp == 50220 ? Data().TextJis : Data().Text;
        IconvBenchmark(state, to, "UTF-16LE", reinterpret_cast<const char*>(text.data()), text.size() * 2,
                       EncodeBytes(text, cp).size());
        SetBytes(state, Data().Bytes[n].size());
      })->UseRealTime();
  }
}

// ---- reporting ----

class TMedianReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: logs stay plain.
  TMedianReporter() : ConsoleReporter(::isatty(1) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.aggregate_name != "median") continue;
      const std::string name = r.run_name.function_name;
      FTimes[name] = r.GetAdjustedRealTime();
      const auto cpu = r.counters.find("child_cpu_ms");
      if (cpu != r.counters.end()) FChildCpu[name] = cpu->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const { return Find(FTimes, name); }
  double ChildCpu(const std::string& name) const { return Find(FChildCpu, name); }

 private:
  static double Find(const std::map<std::string, double>& m, const std::string& name) {
    const auto it = m.find(name);
    return it == m.end() ? 0 : it->second;
  }
  std::map<std::string, double> FTimes, FChildCpu;
};

std::size_t StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtoul(line.c_str() + std::strlen(key), nullptr, 10);
  return 0;
}

// Peak memory of one load in a fresh child: the high-water mark is reset first.
void ReportPeakMemory(const std::string& format) {
  const std::string path = Data().Paths[format];
  const std::size_t fileBytes = Data().Bytes[format].size();
  int fds[2];
  if (::pipe(fds) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t base = StatusKb("VmRSS:");
    TLoadRec rec;
    LoadTextFile(path, rec, 0, RetCodeLf);
    const std::size_t peak = StatusKb("VmHWM:");
    const std::size_t result[2] = {(peak - base) * 1024, rec.Text.size() * 2};
    if (::write(fds[1], result, sizeof result) != sizeof result) _exit(1);
    _exit(0);
  }
  ::close(fds[1]);
  std::size_t result[2] = {0, 0};
  const bool ok = ::read(fds[0], result, sizeof result) == sizeof result;
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  if (!ok) return;
  const double limit = double(fileBytes) + 2.0 * double(result[1]);
  std::printf("%-8s load peak memory: %.1f MB (file %.1f MB + text %.1f MB; target <= %.1f MB) %s\n",
              format.c_str(), result[0] / 1e6, fileBytes / 1e6, result[1] / 1e6, limit / 1e6,
              double(result[0]) <= limit ? "ok" : "OVER");
}

double Ratio(double peer, double ours) { return peer > 0 && ours > 0 ? peer / ours : 0.0; }

void PrintRatios(const TMedianReporter& rep) {
  std::printf("\nMedians of %d runs, same bytes, same run; ratio = peer / ours (above 1: we are faster).\n",
              Repetitions());
  std::printf("\nIn memory, against iconv(3) in this process:\n");
  std::printf("%-8s %-7s %10s %10s %7s\n", "format", "op", "qarvin ms", "iconv3 ms", "ratio");
  for (const TFormat& f : kFormats) {
    const std::string n = f.Name;
    for (const char* op : {"decode", "encode"}) {
      const double ours = rep.Time(n + "/" + op + "/qarvin"), peer = rep.Time(n + "/" + op + "/iconv3");
      if (ours <= 0) continue;
      if (peer > 0) std::printf("%-8s %-7s %10.1f %10.1f %7.2f\n", n.c_str(), op, ours, peer, Ratio(peer, ours));
      else std::printf("%-8s %-7s %10.1f %10s %7s\n", n.c_str(), op, ours, "-", "-");
    }
    const double detect = rep.Time(n + "/detect/qarvin"), iconv = rep.Time(n + "/decode/iconv3");
    if (f.CodePage == 1200)
      std::printf("%-8s detect  %10.2f   (the byte-order mark decides)\n", n.c_str(), detect);
    else if (detect > 0 && iconv > 0)
      std::printf("%-8s detect  %10.1f   = %.3f of iconv(3)'s decoding time\n", n.c_str(), detect, detect / iconv);
  }
  std::printf("\nA whole load from the file (ours: read, detect, decode, CR LF to LF; the programs: start, read,\n"
              "convert to UTF-16LE, write to /dev/null), wall time and the program's own CPU time:\n");
  std::printf("%-8s %10s %10s %10s %7s %10s %10s %7s\n", "format", "qarvin ms", "iconv ms", "iconv cpu",
              "ratio", "nkf ms", "nkf cpu", "ratio");
  for (const TFormat& f : kFormats) {
    const std::string n = f.Name;
    const double ours = rep.Time(n + "/load/qarvin");
    const double iconv = rep.Time(n + "/load/iconv"), nkf = rep.Time(n + "/load/nkf");
    if (ours <= 0) continue;
    std::printf("%-8s %10.1f %10.1f %10.1f %7.2f %10.1f %10.1f %7.2f\n", n.c_str(), ours, iconv,
                rep.ChildCpu(n + "/load/iconv"), Ratio(iconv, ours), nkf, rep.ChildCpu(n + "/load/nkf"),
                Ratio(nkf, ours));
  }
  std::printf("\n");
  for (const char* f : {"SJIS", "UTF-8"}) ReportPeakMemory(f);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Data();  // generate (and write) the files before any timing
  RegisterAll();
  TMedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
