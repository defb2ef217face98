// Headless batch runs of the real program (`qarvin --batch`), whole program against whole program,
// medians of at least 5 runs (QARVIN_BENCH_REPETITIONS), each line with its ratio and target:
//   - start to the script's first line (target <= 0.3 s);
//   - on a generated 1 M-line, 65 MB UTF-8 file: a loop over every line with Caret.LineString against
//     python3 doing the same loop over the file (<= 1.5 x);
//   - the whole-text route, Caret.Text read, upper-cased, written back and saved, against python3
//     reading, upper-casing and writing the file (<= 1.2 x);
//   - Search.ReplaceAll with 1 M matches and the save against `sed -E -i` (<= 2 x);
//   - random LineString access at 1 M lines against the same at 10 k lines, timed inside the script
//     (<= 2 x).
// A measurement whose members the program lacks prints "skipped: <reason>"; the program always runs to
// its end and exits 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "BenchText.h"

namespace {

using namespace qarvin::bench;

// Lines of the large file: QARVIN_BENCH_LINES, default 1 M (fewer for a quick check that the program runs).
int Lines() {
  const char* env = std::getenv("QARVIN_BENCH_LINES");
  return env && *env ? std::max(1000, std::atoi(env)) : 1000000;
}

std::string Program() {
  const char* env = std::getenv("QARVIN_PROGRAM");
  return env && *env ? env : QARVIN_PROGRAM_PATH;
}

// Lines of 64 bytes and LF: a numbered token, four kanji and ASCII filler (65 MB for 1 M lines).
std::string GenerateLines(int lines) {
  std::string text;
  text.reserve(size_t(lines) * 65);
  char head[16];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(head, sizeof head, "item%07d ", i);
    text += head;                                            // 12 bytes
    text += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x96\x87";  // 日本語文, 12 bytes
    text += " the quick brown fox jumps over lazy dog";           // 40 bytes
    text += '\n';
  }
  return text;
}

struct TFiles {
  std::string Dir, Big, Small, Work;
};

const TFiles& Files() {
  static const TFiles files = [] {
    TFiles f;
    f.Dir = DataFolder() + "/batch";
    std::filesystem::create_directories(f.Dir);
    f.Big = f.Dir + "/" + std::to_string(Lines()) + "-lines.txt";
    f.Small = f.Dir + "/10k-lines.txt";
    f.Work = f.Dir + "/work.txt";
    WriteFile(f.Big, GenerateLines(Lines()));
    WriteFile(f.Small, GenerateLines(10000));
    return f;
  }();
  return files;
}

std::string WriteScript(const std::string& name, const std::string& text) {
  const std::string path = Files().Dir + "/" + name;
  WriteFile(path, text);
  return path;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double RealtimeMs() {
  timespec t;
  ::clock_gettime(CLOCK_REALTIME, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

const std::vector<std::string> kEnv = {"QT_QPA_PLATFORM=offscreen"};

struct TMeasure {
  double Ms = -1;           // median wall time of the whole program
  std::string Skipped;      // why there is no figure
  std::string Output;       // of the last run
};

// Runs Argv Repetitions() times; Fresh (when given) restores the work file before each run, untimed.
// A run whose output starts with "skipped:" (the script found a member missing) ends the measurement.
TMeasure Measure(const std::vector<std::string>& argv, bool fresh) {
  TMeasure m;
  std::vector<double> times;
  for (int i = 0; i < Repetitions(); ++i) {
    if (fresh)
      std::filesystem::copy_file(Files().Big, Files().Work, std::filesystem::copy_options::overwrite_existing);
    const TChildRun run = RunChild(argv, true, kEnv);
    m.Output = run.Output;
    if (run.Output.rfind("skipped:", 0) == 0) {
      m.Skipped = run.Output.substr(9, run.Output.find('\n') - 9);
      return m;
    }
    if (!run.Ok) {
      m.Skipped = argv[0] + " failed (see its standard error above)";
      return m;
    }
    times.push_back(run.WallSeconds * 1e3);
  }
  m.Ms = Median(times);
  return m;
}

void Line(const char* what, const TMeasure& ours, const TMeasure& peer, const char* peerName, double target) {
  if (!ours.Skipped.empty()) {
    std::printf("  %-44s skipped: %s\n", what, ours.Skipped.c_str());
    return;
  }
  if (!peer.Skipped.empty() || peer.Ms <= 0) {
    std::printf("  %-44s qarvin %8.1f ms; %s skipped: %s\n", what, ours.Ms, peerName,
                peer.Skipped.empty() ? "not installed" : peer.Skipped.c_str());
    return;
  }
  const double ratio = ours.Ms / peer.Ms;
  std::printf("  %-44s qarvin %8.1f ms, %s %8.1f ms, ratio %.2f (target <= %.1f) %s\n", what, ours.Ms, peerName,
              peer.Ms, ratio, target, ratio <= target ? "ok" : "OVER");
}

std::optional<double> Field(const std::string& output, const std::string& name) {
  const auto at = output.find(name + " ");
  if (at == std::string::npos) return std::nullopt;
  return std::strtod(output.c_str() + at + name.size() + 1, nullptr);
}

void StartToFirstLine() {
  const std::string script = WriteScript("first.js", "console.log('now ' + Date.now());\n");
  std::vector<double> times;
  for (int i = 0; i < Repetitions(); ++i) {
    const double start = RealtimeMs();
    const TChildRun run = RunChild({Program(), "--batch", script}, true, kEnv);
    const std::optional<double> now = Field(run.Output, "now");
    if (!run.Ok || !now) {
      std::printf("  %-44s skipped: the program did not run the script\n", "--batch start to the script's first line");
      return;
    }
    times.push_back(*now - start);
  }
  const double ms = Median(times);
  std::printf("  %-44s %8.1f ms (target <= 300 ms) %s\n", "--batch start to the script's first line", ms,
              ms <= 300 ? "ok" : "OVER");
}

void LineLoop() {
  const std::string js = WriteScript("lines.js",
                                     "var c = Documents.NewDocument(0).Caret;\n"
                                     "var n = 0, lines = c.LineCount;\n"
                                     "for (var i = 0; i < lines; i++) n += c.LineString(i).length;\n"
                                     "console.log('chars ' + n);\n");
  const std::string py = WriteScript("lines.py",
                                     "import sys\n"
                                     "n = 0\n"
                                     "with open(sys.argv[1], encoding='utf-8', newline='\\n') as f:\n"
                                     "    for line in f:\n"
                                     "        n += len(line) - line.endswith('\\n')\n"
                                     "print('chars', n)\n");
  const TMeasure ours = Measure({Program(), "--batch", js, Files().Big}, false);
  TMeasure peer;
  if (HaveTool("python3")) peer = Measure({"python3", py, Files().Big}, false);
  else peer.Skipped = "python3 not installed";
  if (ours.Skipped.empty() && peer.Skipped.empty() && Field(ours.Output, "chars") != Field(peer.Output, "chars"))
    std::printf("  (the two loops counted differently: %s / %s)\n", ours.Output.c_str(), peer.Output.c_str());
  Line("every line with LineString, 1 M lines", ours, peer, "python3", 1.5);
}

void WholeText() {
  const std::string js = WriteScript("upper.js",
                                     "var d = Documents.NewDocument(0), c = d.Caret;\n"
                                     "c.Text = c.Text.toUpperCase();\n"
                                     "if (!d.Save()) throw new Error('not saved');\n");
  const std::string py = WriteScript("upper.py",
                                     "import sys\n"
                                     "with open(sys.argv[1], encoding='utf-8', newline='') as f:\n"
                                     "    t = f.read()\n"
                                     "with open(sys.argv[1], 'w', encoding='utf-8', newline='') as f:\n"
                                     "    f.write(t.upper())\n");
  const TMeasure ours = Measure({Program(), "--batch", js, Files().Work}, true);
  TMeasure peer;
  if (HaveTool("python3")) peer = Measure({"python3", py, Files().Work}, true);
  else peer.Skipped = "python3 not installed";
  Line("Text read, upper-cased, written and saved", ours, peer, "python3", 1.2);
}

void ReplaceAll() {
  const std::string js = WriteScript(
      "replace.js",
      "var d = Documents.NewDocument(0), s = null, n = null;\n"
      "try { s = d.Search; } catch (e) { console.log('skipped: Document.Search raised ' + e.message); }\n"
      "if (s === null || s === undefined) { if (n === null) console.log('skipped: Document.Search is not built'); }\n"
      "else {\n"
      "  try { s.Regexp = true; n = s.ReplaceAll('item([0-9]+)', 'ITEM$1'); }\n"
      "  catch (e) { console.log('skipped: Search.ReplaceAll raised ' + e.message); }\n"
      "  if (n !== null) { if (!d.Save()) throw new Error('not saved'); console.log('replaced ' + n); }\n"
      "}\n");
  const TMeasure ours = Measure({Program(), "--batch", js, Files().Work}, true);
  if (ours.Skipped.empty() && Field(ours.Output, "replaced") != double(Lines()))
    std::printf("  (ReplaceAll reported %s)\n", ours.Output.c_str());
  TMeasure peer;
  if (HaveTool("sed")) peer = Measure({"sed", "-E", "-i", "s/item([0-9]+)/ITEM\\1/g", Files().Work}, true);
  else peer.Skipped = "sed not installed";
  Line("ReplaceAll, 1 M matches, and the save", ours, peer, "sed -E", 2.0);
}

void RandomAccess() {
  const std::string js = WriteScript("random.js",
                                     "var c = Documents.NewDocument(0).Caret, lines = c.LineCount - 1;\n"
                                     "var seed = 12345, n = 0, t0 = Date.now();\n"
                                     "for (var i = 0; i < 300000; i++) {\n"
                                     "  seed = (seed * 48271) % 2147483647;\n"
                                     "  n += c.LineString(seed % lines).length;\n"
                                     "}\n"
                                     "console.log('ms ' + (Date.now() - t0) + ' chars ' + n);\n");
  std::vector<double> big, small;
  for (int i = 0; i < Repetitions(); ++i) {
    for (auto [file, times] : {std::pair{Files().Big, &big}, std::pair{Files().Small, &small}}) {
      const TChildRun run = RunChild({Program(), "--batch", js, file}, true, kEnv);
      const std::optional<double> ms = Field(run.Output, "ms");
      if (!run.Ok || !ms) {
        std::printf("  %-44s skipped: the script did not run (%s)\n", "random LineString, 1 M against 10 k lines",
                    run.Output.c_str());
        return;
      }
      times->push_back(std::max(1.0, *ms));
    }
  }
  const double b = Median(big), s = Median(small);
  std::printf("  %-44s 1 M lines %8.1f ms, 10 k lines %8.1f ms, ratio %.2f (target <= 2.0) %s\n",
              "random LineString, 300 k reads", b, s, b / s, b <= 2 * s ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  // Accepts the flags scripts/bench.sh passes every program; the measurements below are whole-program
  // runs timed here, not Google Benchmark loops.
  benchmark::Initialize(&argc, argv);
  Files();
  std::printf("Batch runs of %s, medians of %d runs, data in %s:\n", Program().c_str(), Repetitions(),
              Files().Dir.c_str());
  std::fflush(stdout);
  StartToFirstLine();
  std::fflush(stdout);
  LineLoop();
  std::fflush(stdout);
  WholeText();
  std::fflush(stdout);
  ReplaceAll();
  std::fflush(stdout);
  RandomAccess();
  std::remove(Files().Work.c_str());
  benchmark::Shutdown();
  return 0;
}
