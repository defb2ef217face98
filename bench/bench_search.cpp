// The search engine against the command-line tools on the same bytes in the same run: counting a literal,
// a literal without case and a line-bounded expression in a generated 100 MB Shift-JIS document (set
// QARVIN_BENCH_MB to change it), replacing all with the commit and its undo record, and grep over a
// generated 60 MB source tree (QARVIN_BENCH_TREE_MB) with one worker and with all cores. Each line gives
// the work, our median of 5 (QARVIN_BENCH_REPETITIONS), the tool's exact command and its median, the
// ratio ours / tool, whether the counts are equal, and peak memory. Unequal counts fail the run.
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchText.h"
#include "encoding/TextFile.h"
#include "search/Find.h"
#include "search/Grep.h"
#include "textmodel/BaseStrings.h"

namespace {

using namespace qarvin;
using namespace qarvin::bench;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  return 0;
}

// Our peak resident memory during one work: the high-water mark is reset before it.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The tool's own peak, through GNU time run once more (a child's peak as the kernel counts it would
// include this process's memory at the spawn); -1 without /usr/bin/time.
long ToolPeakKb(const std::vector<std::string>& tool, const std::vector<std::string>& env) {
  if (::access("/usr/bin/time", X_OK) != 0) return -1;
  std::vector<std::string> argv = {"/usr/bin/time", "-f", "%M"};
  argv.insert(argv.end(), tool.begin(), tool.end());
  // time writes its figure last on standard error: capture it through a file.
  char path[] = "/tmp/qarvin-bench-time-XXXXXX";
  int fd = ::mkstemp(path);
  if (fd < 0) return -1;
  ::close(fd);
  argv.insert(argv.begin() + 3, {"-o", path});
  RunChild(argv, false, env, true);
  std::ifstream in(path);
  long kb = -1;
  in >> kb;
  ::unlink(path);
  return kb;
}

std::string Join(const std::vector<std::string>& argv) {
  std::string s;
  for (const auto& a : argv) {
    if (!s.empty()) s += ' ';
    bool quote = a.find_first_of(" ()\\$*[]|;'") != std::string::npos;
    s += quote ? "'" + a + "'" : a;
  }
  return s;
}

long CountLinesOf(const std::string& out) { return static_cast<long>(std::count(out.begin(), out.end(), '\n')); }

bool gFailed = false;

// Runs ours and the tool alternately, Repetitions() times each, and prints the line.
void Row(const char* work, const std::function<long()>& ours, const std::vector<std::string>& tool,
         const std::function<long(const TChildRun&)>& toolCount, const std::function<void()>& reset = {},
         const std::vector<std::string>& env = {"LC_ALL=C"}) {
  // QARVIN_BENCH_ONLY runs only the lines whose work holds that text.
  const char* only = std::getenv("QARVIN_BENCH_ONLY");
  if (only && *only && std::string(work).find(only) == std::string::npos) return;
  std::vector<double> us, them;
  long ourCount = -1, theirCount = -1;
  long ourPeak = 0;
  for (int i = 0; i < Repetitions(); ++i) {
    ResetPeak();
    double t0 = MonotonicSeconds();
    ourCount = ours();
    us.push_back(MonotonicSeconds() - t0);
    ourPeak = std::max(ourPeak, StatusKb("VmHWM:"));
    if (reset) reset();  // not timed
    TChildRun run = RunChild(tool, true, env, true);
    them.push_back(run.WallSeconds);
    theirCount = toolCount(run);
  }
  const long toolPeak = ToolPeakKb(tool, env);
  const double a = Median(us), b = Median(them);
  const bool equal = ourCount == theirCount;
  if (!equal) gFailed = true;
  std::printf("%-52s ours %8.3f s | %-58s %8.3f s | ratio %5.2f | counts %s (%ld / %ld) | peak memory ours %ld MB, tool %ld MB\n",
              work, a, Join(tool).c_str(), b, a / b, equal ? "equal" : "DIFFER", ourCount, theirCount,
              ourPeak / 1024, toolPeak < 0 ? -1 : toolPeak / 1024);
  std::fflush(stdout);
}

long ParseCount(const TChildRun& r) { return r.Output.empty() ? 0 : std::strtol(r.Output.c_str(), nullptr, 10); }

// Lines holding a match, as grep -c counts them.
long CountMatchingLines(TSearchPattern& p, const char16_t* text, int len) {
  long lines = 0;
  int from = 0;
  TMatch m;
  while (from < len && p.FindForward(text, len, from, m) == TSearchStatus::Found) {
    ++lines;
    const char16_t* lf = std::char_traits<char16_t>::find(text + m.Pos, static_cast<size_t>(len - m.Pos), u'\n');
    if (!lf) break;
    from = static_cast<int>(lf - text) + 1;
  }
  return lines;
}

// A source tree: C++-like ASCII lines with some UTF-8 Japanese comments, files of about 100 KB.
void MakeTree(const std::string& root, std::size_t megabytes) {
  std::mt19937 rng(99);
  static const char* const kLines[] = {
      "int main(int argc, char** argv) { return 0; }",
      "for (std::size_t i = 0; i < n; ++i) sum += a[i];",
      "// TODO: handle the error case and log it",
      "static void ParseBuffer(TextBuffer& buffer, int flags);",
      "    if (value > limit) throw std::out_of_range(\"value\");",
      "// 設定ファイルを読み込んで、文字コードを自動判別します。",
      "    return std::make_unique<LineBuffer>(size);",
      "#include <vector>",
  };
  std::size_t total = 0;
  int file = 0;
  while (total < megabytes * 1000 * 1000) {
    std::string dir = root + "/d" + std::to_string(file / 40) + "/s" + std::to_string(file % 3);
    std::filesystem::create_directories(dir);
    std::string body;
    while (body.size() < 100 * 1000) {
      body += kLines[rng() % std::size(kLines)];
      body += '\n';
    }
    WriteFile(dir + "/f" + std::to_string(file) + ".cpp", body);
    total += body.size();
    ++file;
  }
}

}  // namespace

int main() {
  for (const char* tool : {"grep", "rg", "sed"})
    if (!HaveTool(tool)) {
      std::fprintf(stderr, "bench_search: %s is missing (scripts/install-deps.sh installs it)\n", tool);
      return 1;
    }
  const std::string dir = DataFolder();
  const std::size_t mb = DataMegabytes();
  std::printf("Generating a %zu MB Shift-JIS document and a source tree in %s ...\n", mb, dir.c_str());
  std::fflush(stdout);
  const std::string doc = dir + "/search-sjis.txt";
  TBaseStrings model;
  {
    std::u16string crlf = GenerateJapaneseText(mb * 1000 * 1000);
    WriteFile(doc, EncodeBytes(crlf, 932));
    model.LoadTextFrom(ConvertRetCode(crlf, RetCodeLf), false);
  }
  const char* treeEnv = std::getenv("QARVIN_BENCH_TREE_MB");
  const std::size_t treeMb = treeEnv && *treeEnv ? std::strtoul(treeEnv, nullptr, 10) : 60;
  const std::string tree = dir + "/search-tree";
  std::filesystem::remove_all(tree);
  MakeTree(tree, treeMb);
  std::printf("Medians of %d runs; ratio = ours / tool (target at most 1.5, 1.0 for the regex replace).\n\n",
              Repetitions());

  const int len = model.TextLength();
  auto count = [&](const std::u16string& find, TSearchOptions o) {
    TSearchPattern p;
    p.Compile(find, o);
    const char16_t* text = model.CharPtr(0, len);
    return CountMatchingLines(p, text, len);
  };
  TSearchOptions literal;
  literal.MatchCase = true;
  Row("count a literal in the document", [&] { return count(u"lazy dog", literal); },
      {"grep", "-c", "-F", "lazy dog", doc}, ParseCount);
  TSearchOptions noCase;
  Row("count a case-insensitive literal", [&] { return count(u"the QUICK", noCase); },
      {"grep", "-ci", "-F", "the QUICK", doc}, ParseCount);
  TSearchOptions regex;
  regex.MatchCase = true;
  regex.Regexp = true;
  Row("count a line-bounded regex", [&] { return count(u"[a-z]+\\(int [a-z]+", regex); },
      {"rg", "-c", "-j1", "[a-z]+\\(int [a-z]+", doc}, ParseCount);

  // Replace all: the commit and its undo record are timed; the undo that restores the text is not.
  auto replaceAll = [&](const std::u16string& find, const std::u16string& with, TSearchOptions o) {
    TSearchPattern p;
    p.Compile(find, o);
    p.SetReplacement(with);
    TReplaceAllResult r = ReplaceAllInModel(model, p, false);
    return static_cast<long>(r.Count);
  };
  auto grepCount = [&](const char* ere) {
    TChildRun r = RunChild({"grep", "-o", "-E", ere, doc}, true, {"LC_ALL=C"}, true);
    return CountLinesOf(r.Output);
  };
  const long literalHits = grepCount("lazy dog");
  Row("replace-all literal with its commit and undo record",
      [&] { return replaceAll(u"lazy dog", u"LAZY CAT", literal); }, {"sed", "s/lazy dog/LAZY CAT/g", doc},
      [&](const TChildRun&) { return literalHits; }, [&] { model.Undo(); });
  const long regexHits = grepCount("([a-z]+)\\(int ([a-z]+)");
  Row("replace-all regex with groups",
      [&] { return replaceAll(u"([a-z]+)\\(int ([a-z]+)", u"$2(int $1", regex); },
      {"sed", "-E", "s/([a-z]+)\\(int ([a-z]+)/\\2(int \\1/g", doc}, [&](const TChildRun&) { return regexHits; },
      [&] { model.Undo(); });

  auto grep = [&](const std::u16string& find, TSearchOptions o, int workers) {
    TGrepRequest q;
    q.FindText = find;
    q.Options = o;
    q.Folder = tree;
    q.Masks = u"*";
    q.Workers = workers;
    TGrepResult r = RunGrep(q);
    return static_cast<long>(r.Lines);
  };
  Row("grep a literal over the tree, one worker", [&] { return grep(u"TODO: handle", literal, 1); },
      {"rg", "-n", "-j1", "-F", "TODO: handle", tree}, [](const TChildRun& r) { return CountLinesOf(r.Output); });
  Row("grep a literal over the tree, all cores", [&] { return grep(u"TODO: handle", literal, 0); },
      {"rg", "-n", "-F", "TODO: handle", tree}, [](const TChildRun& r) { return CountLinesOf(r.Output); });
  Row("grep a regex over the tree, one worker", [&] { return grep(u"[a-z]+\\(int [a-z]+", regex, 1); },
      {"rg", "-n", "-j1", "[a-z]+\\(int [a-z]+", tree}, [](const TChildRun& r) { return CountLinesOf(r.Output); });
  Row("grep a regex over the tree, all cores", [&] { return grep(u"[a-z]+\\(int [a-z]+", regex, 0); },
      {"rg", "-n", "[a-z]+\\(int [a-z]+", tree}, [](const TChildRun& r) { return CountLinesOf(r.Output); });

  std::filesystem::remove_all(tree);
  if (gFailed) {
    std::fprintf(stderr, "bench_search: the match counts differ\n");
    return 1;
  }
  return 0;
}
