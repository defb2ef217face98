// Detection, decoding and encoding of a generated Japanese file (default 100 MB of Shift-JIS; set
// QARVIN_BENCH_MB to change it) in Shift-JIS, EUC-JP, ISO-2022-JP, UTF-8 and UTF-16, side by side
// with iconv and nkf on the same bytes in one run. Prints the ratios and the peak memory of a load.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "encoding/Detect.h"
#include "encoding/Jis.h"
#include "encoding/TextFile.h"
#include "encoding/Unicode.h"

extern char** environ;

namespace {

using namespace qarvin;

// ---- generated data ----

const char16_t* const kJapaneseFragments[] = {
    u"吾輩は猫である。名前はまだ無い。",
    u"どこで生れたかとんと見当がつかぬ。",
    u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
    u"国境の長いトンネルを抜けると雪国であった。",
    u"夜の底が白くなった。信号所に汽車が止まった。",
    u"設定ファイルを読み込んで、文字コードを自動判別します。",
    u"全角英数字ＡＢＣ１２３と記号「」『』【】※→を含む行。",
    u"東京都千代田区丸の内一丁目、電話番号０３（１２３４）５６７８。",
};
const char16_t* const kAsciiFragments[] = {
    u"int main(int argc, char** argv) { return 0; }",
    u"for (std::size_t i = 0; i < n; ++i) sum += a[i];",
    u"// TODO: handle the error case and log it",
    u"SELECT id, name FROM users WHERE age > 20;",
    u"The quick brown fox jumps over the lazy dog.",
};
const char16_t* const kHalfKanaFragments[] = {
    u"ｶﾀｶﾅﾃﾞｽ", u"ﾊﾝｶｸｶﾅ ﾃｽﾄ", u"ｺﾝﾋﾟｭｰﾀ", u"ﾃﾞｰﾀﾍﾞｰｽ",
};

// Lines of about 60 characters, Japanese and ASCII mixed, some half-width katakana, CR LF ends.
std::u16string GenerateText(std::size_t targetSjisBytes) {
  std::mt19937 rng(4242);
  std::u16string text;
  text.reserve(targetSjisBytes);
  std::size_t sjis = 0;
  std::u16string line;
  while (sjis < targetSjisBytes) {
    line.clear();
    while (line.size() < 55) {
      const unsigned pick = rng() % 10;
      if (pick < 5) line += kJapaneseFragments[rng() % std::size(kJapaneseFragments)];
      else if (pick < 9) line += kAsciiFragments[rng() % std::size(kAsciiFragments)];
      else line += kHalfKanaFragments[rng() % std::size(kHalfKanaFragments)];
      line += u' ';
    }
    if (line.size() > 60) line.resize(60);
    line += u"\r\n";
    sjis += ShiftJisLength(line);
    text += line;
  }
  return text;
}

std::string DataDir() {
  const char* env = std::getenv("QARVIN_BENCH_DATA");
  std::string dir = env ? env : "build/bench-data";
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct TFormat {
  const char* Name;
  const char* File;
  const char* IconvFrom;
  const char* NkfInput;  // nullptr: nkf does not do this job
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
  std::u16string Text;       // as loaded (LF line ends)
  std::u16string TextJis;    // half-width katakana made full width, as a JIS save does
  std::map<std::string, std::string> Bytes;  // by format name
  std::map<std::string, std::string> Paths;
};

TData& Data() {
  static TData data = [] {
    TData d;
    const char* mbEnv = std::getenv("QARVIN_BENCH_MB");
    const std::size_t mb = mbEnv ? std::strtoul(mbEnv, nullptr, 10) : 100;
    const std::u16string crlf = GenerateText(mb * 1000 * 1000);
    d.Text = ConvertRetCode(crlf, RetCodeLf);
    d.TextJis = HanKanaToZenKana(crlf);
    const std::string dir = DataDir();
    for (const TFormat& f : kFormats) {
      const std::string path = dir + "/" + std::to_string(mb) + "mb-" + f.File;
      std::string bytes = EncodeBytes(f.CodePage == 50220 ? d.TextJis : crlf, f.CodePage);
      WriteFile(path, bytes);
      d.Bytes[f.Name] = std::move(bytes);
      d.Paths[f.Name] = path;
    }
    // The tools encode JIS from a UTF-16 file of the text a JIS save writes (no half-width kana).
    d.Paths["UTF-16-JIS"] = dir + "/" + std::to_string(mb) + "mb-utf16-jis.txt";
    d.Bytes["UTF-16-JIS"] = EncodeBytes(d.TextJis, 1200);
    WriteFile(d.Paths["UTF-16-JIS"], d.Bytes["UTF-16-JIS"]);
    d.TextJis = ConvertRetCode(d.TextJis, RetCodeLf);
    return d;
  }();
  return data;
}

// ---- external tools ----

bool HaveTool(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

// Runs a shell command line and waits; output goes where the command line sends it.
void RunShell(const std::string& cmd, benchmark::State& state) {
  pid_t pid;
  const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), nullptr};
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    state.SkipWithError("spawn failed");
    return;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError(("failed: " + cmd).c_str());
}

// ---- benchmarks ----

int Iterations() {
  const char* env = std::getenv("QARVIN_BENCH_ITERATIONS");
  return env ? std::atoi(env) : 3;
}

void SetBytes(benchmark::State& state, std::size_t n) {
  state.SetBytesProcessed(static_cast<std::int64_t>(n) * state.iterations());
}

void Register(const std::string& name, std::function<void(benchmark::State&)> fn) {
  benchmark::RegisterBenchmark(name.c_str(), fn)
      ->Iterations(Iterations())
      ->UseRealTime()
      ->Unit(benchmark::kMillisecond);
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
    });
    Register(n + "/decode/qarvin", [n, cp = f.CodePage](benchmark::State& state) {
      const std::string& b = Data().Bytes[n];
      for (auto _ : state) {
        std::u16string text = DecodeBytes(reinterpret_cast<const unsigned char*>(b.data()), b.size(), cp);
        benchmark::DoNotOptimize(text.data());
      }
      SetBytes(state, b.size());
    });
    Register(n + "/load/qarvin", [n](benchmark::State& state) {
      for (auto _ : state) {
        TLoadRec rec;
        if (!LoadTextFile(Data().Paths[n], rec, 0, RetCodeLf)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(rec.Text.data());
      }
      SetBytes(state, Data().Bytes[n].size());
    });
    if (haveIconv)
      Register(n + "/decode/iconv", [n, from = f.IconvFrom](benchmark::State& state) {
        const std::string cmd = std::string("iconv -f ") + from + " -t UTF-16LE '" + Data().Paths[n] + "' > /dev/null";
        for (auto _ : state) RunShell(cmd, state);
        SetBytes(state, Data().Bytes[n].size());
      });
    if (haveNkf && f.NkfInput)
      Register(n + "/decode/nkf", [n, in = f.NkfInput](benchmark::State& state) {
        const std::string cmd = std::string("nkf ") + in + " -w16L -x '" + Data().Paths[n] + "' > /dev/null";
        for (auto _ : state) RunShell(cmd, state);
        SetBytes(state, Data().Bytes[n].size());
      });
    // Encoding: from the UTF-16 text in memory; the tools read the UTF-16LE file.
    Register(n + "/encode/qarvin", [n, cp = f.CodePage](benchmark::State& state) {
      const std::u16string& text = cp == 50220 ? Data().TextJis : Data().Text;
      for (auto _ : state) {
        std::string bytes = EncodeBytes(text, cp);
        benchmark::DoNotOptimize(bytes.data());
      }
      SetBytes(state, Data().Bytes[n].size());
    });
    if (haveIconv && f.CodePage != 1200)
      Register(n + "/encode/iconv", [to = f.IconvFrom, source = f.CodePage == 50220 ? "UTF-16-JIS" : "UTF-16"](benchmark::State& state) {
        const std::string cmd = std::string("iconv -f UTF-16 -t ") + to + " '" + Data().Paths[source] + "' > /dev/null";
        for (auto _ : state) RunShell(cmd, state);
        SetBytes(state, Data().Bytes["UTF-16"].size());
      });
    if (haveNkf && f.NkfInput && f.CodePage != 1200) {
      const char* out = f.CodePage == 932 ? "-s" : f.CodePage == 51932 ? "-e" : f.CodePage == 50220 ? "-j" : "-w";
      Register(n + "/encode/nkf", [out, source = f.CodePage == 50220 ? "UTF-16-JIS" : "UTF-16"](benchmark::State& state) {
        const std::string cmd = std::string("nkf -W16L ") + out + " -x '" + Data().Paths[source] + "' > /dev/null";
        for (auto _ : state) RunShell(cmd, state);
        SetBytes(state, Data().Bytes["UTF-16"].size());
      });
    }
  }
}

// ---- reporting ----

class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) FTimes[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  double Time(const std::string& name) const {
    const auto it = FTimes.find(name);
    return it == FTimes.end() ? 0 : it->second;
  }

private:
  std::map<std::string, double> FTimes;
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

void PrintRatios(const TRatioReporter& rep) {
  std::printf("\nRatios (tool time / our time; above 1 = we are faster), same bytes, same run:\n");
  std::printf("%-8s %-8s %10s %10s %10s %8s %8s\n", "format", "op", "qarvin ms", "iconv ms", "nkf ms",
              "iconv/x", "nkf/x");
  for (const TFormat& f : kFormats) {
    const std::string n = f.Name;
    for (const char* op : {"load", "decode", "encode"}) {
      const double ours = rep.Time(n + "/" + op + "/qarvin");
      const std::string toolOp = std::string(op) == "load" ? "decode" : op;
      const double iconv = rep.Time(n + "/" + toolOp + "/iconv");
      const double nkf = rep.Time(n + "/" + toolOp + "/nkf");
      if (ours <= 0) continue;
      std::printf("%-8s %-8s %10.1f %10.1f %10.1f %8.2f %8.2f\n", n.c_str(), op, ours, iconv, nkf,
                  iconv > 0 ? iconv / ours : 0.0, nkf > 0 ? nkf / ours : 0.0);
    }
    const double detect = rep.Time(n + "/detect/qarvin");
    const double iconv = rep.Time(n + "/decode/iconv");
    if (detect > 0 && iconv > 0)
      std::printf("%-8s detect   %10.1f   = %.3f of iconv's decoding time\n", n.c_str(), detect, detect / iconv);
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
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  benchmark::Shutdown();
  return 0;
}
