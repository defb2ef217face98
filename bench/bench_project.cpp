// Projects of 100 000 items and the folder tree on a folder of 100 000 files, side by side with the
// command-line tools doing the nearest work: `find` listing the names and `sort` ordering them, `ls`
// listing the folder.
//
// Targets: adding the folder, saving, loading, sorting and pasting each <= 1 s; the folder tree's
// expansion (first rows and all rows arrive together) <= 0.3 s.
#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "encoding/Unicode.h"
#include "platform/AtomicFile.h"
#include "project/ProjectFile.h"
#include "project/ProjectOps.h"
#include "shell/project/DirTreeView.h"

namespace {

using namespace qarvin;
namespace fs = std::filesystem;

// Times project and folder-tree operations in-process against files on disk. All the benchmarks
// share one temporary folder through Fixture(), while Project() rescans its "tree" half on each
// call, so no benchmark sees a tree another has changed. The command-line peers run through
// Seconds() once, after the timed loop, and appear as counters beside our time. The count here is
// split over 100 subfolders, 100000 / 100 = 1000 files each, so it has to stay a multiple of 100.
constexpr int kFiles = 100000;

// One folder of 100 000 empty files in 100 subfolders (the project), and the same number flat (the
// folder tree), made once.
struct TFixture {
  std::string Root;
  TFixture() {
    std::string t = (fs::temp_directory_path() / "qarvin-bench-project-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, so it needs the writable buffer of t rather than a
    // constant string.
    Root = mkdtemp(t.data());
    std::mt19937 rng(7);
    for (int d = 0; d < 100; ++d) {
      const std::string dir = Root + "/tree/d" + std::to_string(d);
      fs::create_directories(dir);
      // The fixed seed gives the same names on every run. The random number comes first, so
      // creation order is not name order, and the trailing index keeps names unique when that
      // number repeats. The temporary stream creates the empty file and closes it at once.
      for (int i = 0; i < kFiles / 100; ++i) std::ofstream(dir + "/f" + std::to_string(rng() % 1000000) + "_" + std::to_string(i) + ".txt");
    }
    fs::create_directories(Root + "/flat");
    for (int i = 0; i < kFiles; ++i) std::ofstream(Root + "/flat/file" + std::to_string(rng() % 1000000) + "_" + std::to_string(i) + ".txt");
  }
  // Runs after main returns, as the object is a function-local static, and also removes the
  // project files and name list the benchmarks write under Root.
  ~TFixture() { fs::remove_all(Root); }
};

TFixture& Fixture() {
  static TFixture f;
  return f;
}

// Wall time of the command including the shell's own start. A counter showing -1 means the command
// failed, not that it took no time.
double Seconds(const std::string& command) {
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Reads the disk on each call. Children is assigned directly, so Renumber has to follow it, as it
// does after the reversal in BM_ProjectDeepSort. The group then moves into a one-element vector
// because InsertFirst takes ownership of a list of nodes.
TProjectTree Project() {
  TProjectTree t;
  t.New(u"Bench");
  TFolderScan scan;
  auto group = MakeGroupItem(u"tree", DecodeUtf8(Fixture().Root + "/tree"), 2);
  group->Children = ScanFolder(group->Data.Path, scan);
  TProjectTree::Renumber(group.get());
  std::vector<std::unique_ptr<TProjectNode>> one;
  one.push_back(std::move(group));
  t.InsertFirst(t.ProjectRoot(), std::move(one));
  return t;
}

void BM_ProjectAddFolder(benchmark::State& state) {
  for (auto _ : state) {
    // Declared inside the loop, so destroying the tree is part of the measured time.
    TProjectTree t = Project();
    benchmark::DoNotOptimize(t.Count());
  }
  state.counters["items"] = static_cast<double>(Project().Count());
  state.counters["find_s"] = Seconds("find '" + Fixture().Root + "/tree' >/dev/null");
}
BENCHMARK(BM_ProjectAddFolder)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProjectSave(benchmark::State& state) {
  TProjectTree t = Project();
  const std::string path = Fixture().Root + "/bench.qapd";
  for (auto _ : state) {
    const TProjectWriteResult w = WriteProjectData(t);
    if (!WriteFileAtomically(path, w.Bytes)) state.SkipWithError("write failed");
  }
  state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_ProjectSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProjectLoad(benchmark::State& state) {
  TProjectTree t = Project();
  const std::string path = Fixture().Root + "/load.qapd";
  // Written once before the loop; a pass times only reading and parsing.
  WriteFileAtomically(path, WriteProjectData(t).Bytes);
  for (auto _ : state) {
    std::string bytes;
    ReadWholeFile(path, bytes, kMaxProjectFileSize);
    TProjectReadResult r = ReadProjectData(bytes);
    if (!r) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r.Roots.size());
  }
}
BENCHMARK(BM_ProjectLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProjectDeepSort(benchmark::State& state) {
  const std::string names = Fixture().Root + "/names.txt";
  std::system(("find '" + Fixture().Root + "/tree' >'" + names + "'").c_str());
  for (auto _ : state) {
    // Sorting leaves the tree in order, so each pass needs a fresh one, built off the clock.
    state.PauseTiming();
    TProjectTree t = Project();
    // Reverse every group first so that the sort has work to do.
    WalkNodes(t.ProjectRoot(), [](TProjectNode* n) {
      std::reverse(n->Children.begin(), n->Children.end());
      TProjectTree::Renumber(n);
      return true;
    });
    state.ResumeTiming();
    SortItems(t, t.ProjectRoot(), true, true);
  }
  // The list was written before the loop, so this times sort alone, without find's walk.
  state.counters["sort_s"] = Seconds("LC_ALL=C sort -f '" + names + "' >/dev/null");
}
BENCHMARK(BM_ProjectDeepSort)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ProjectCopyPaste(benchmark::State& state) {
  TProjectTree t = Project();
  TProjectNode* group = t.ProjectRoot()->Children[0].get();
  for (auto _ : state) {
    const auto bytes = EncodeProjectClipboard(*group);
    auto forest = DecodeProjectClipboard(*bytes);
    t.InsertFirst(t.ProjectRoot(), std::move(forest));
    state.PauseTiming();
    // Takes the pasted copy out again, untimed, so the tree does not grow from pass to pass and
    // the node behind group stays in place.
    t.Take(t.ProjectRoot()->Children[0].get());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ProjectCopyPaste)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FolderTreeExpand(benchmark::State& state) {
  // QApplication keeps references to argc and argv, so both must outlive it; static storage
  // ensures that.
  static int argc = 1;
  static char name[] = "bench_project";
  static char* argv[] = {name, nullptr};
  static QApplication* app = QApplication::instance() ? nullptr : new QApplication(argc, argv);
  (void)app;
  int rows = 0;
  for (auto _ : state) {
    // A new model per pass, so no rows loaded earlier are reused. The roots and mask are set
    // before Rebuild, and the rows are counted after fetchMore.
    TDirTreeModel m;
    m.Roots = {QString::fromStdString(Fixture().Root + "/flat")};
    m.FileMask = {QStringLiteral(".txt")};
    m.Rebuild();
    const QModelIndex root = m.index(0, 0);
    m.fetchMore(root);
    rows = m.rowCount(root);
  }
  state.counters["rows"] = rows;
  state.counters["ls_s"] = Seconds("ls '" + Fixture().Root + "/flat' >/dev/null");
}
BENCHMARK(BM_FolderTreeExpand)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The last argument 0 keeps a platform already set in the environment. This has to come before
  // BM_FolderTreeExpand creates the QApplication, which reads the variable.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  benchmark::Initialize(&argc, argv);
  Fixture();  // made before any timing starts
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
