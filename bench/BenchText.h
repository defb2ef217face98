// What the file benchmarks share: the generated Japanese text, the data folder, and starting a peer
// program with its own CPU time and peak memory.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "encoding/Jis.h"

extern char** environ;

namespace qarvin::bench {

// Lines of about 60 characters, Japanese and ASCII mixed, some half-width katakana, CR LF ends, until
// the Shift-JIS form reaches TargetSjisBytes.
inline std::u16string GenerateJapaneseText(std::size_t targetSjisBytes) {
  static const char16_t* const kJapanese[] = {
      u"吾輩は猫である。名前はまだ無い。",
      u"どこで生れたかとんと見当がつかぬ。",
      u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。",
      u"国境の長いトンネルを抜けると雪国であった。",
      u"夜の底が白くなった。信号所に汽車が止まった。",
      u"設定ファイルを読み込んで、文字コードを自動判別します。",
      u"全角英数字ＡＢＣ１２３と記号「」『』【】※→を含む行。",
      u"東京都千代田区丸の内一丁目、電話番号０３（１２３４）５６７８。",
  };
  static const char16_t* const kAscii[] = {
      u"int main(int argc, char** argv) { return 0; }",
      u"for (std::size_t i = 0; i < n; ++i) sum += a[i];",
      u"// TODO: handle the error case and log it",
      u"SELECT id, name FROM users WHERE age > 20;",
      u"The quick brown fox jumps over the lazy dog.",
  };
  static const char16_t* const kHalfKana[] = {u"ｶﾀｶﾅﾃﾞｽ", u"ﾊﾝｶｸｶﾅ ﾃｽﾄ", u"ｺﾝﾋﾟｭｰﾀ", u"ﾃﾞｰﾀﾍﾞｰｽ"};
  std::mt19937 rng(4242);
  std::u16string text;
  text.reserve(targetSjisBytes);
  std::size_t sjis = 0;
  std::u16string line;
  while (sjis < targetSjisBytes) {
    line.clear();
    while (line.size() < 55) {
      const unsigned pick = rng() % 10;
      if (pick < 5) line += kJapanese[rng() % std::size(kJapanese)];
      else if (pick < 9) line += kAscii[rng() % std::size(kAscii)];
      else line += kHalfKana[rng() % std::size(kHalfKana)];
      line += u' ';
    }
    if (line.size() > 60) line.resize(60);
    line += u"\r\n";
    sjis += ShiftJisLength(line);
    text += line;
  }
  return text;
}

// Megabytes of generated text: QARVIN_BENCH_MB, default 100.
inline std::size_t DataMegabytes() {
  const char* env = std::getenv("QARVIN_BENCH_MB");
  return env && *env ? std::strtoul(env, nullptr, 10) : 100;
}

// Repetitions of each measurement, of which the median is reported: QARVIN_BENCH_REPETITIONS, at least 5.
inline int Repetitions() {
  const char* env = std::getenv("QARVIN_BENCH_REPETITIONS");
  return std::max(5, env && *env ? std::atoi(env) : 5);
}

inline std::string ExecutableFolder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// The folder for generated files: QARVIN_BENCH_DATA, else "bench-data" beside the program, so that the
// program runs from any working folder. Made with its parents.
inline std::string DataFolder() {
  const char* env = std::getenv("QARVIN_BENCH_DATA");
  const std::string dir = env && *env ? env : ExecutableFolder() + "/bench-data";
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    ::mkdir(dir.substr(0, slash).c_str(), 0755);
    if (slash == std::string::npos) break;
  }
  return dir;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline bool HaveTool(const char* name) {
  const std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

inline double MonotonicSeconds() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One run of a peer program: wall time from its start to its end, its own CPU time (user + system)
// and its peak resident memory.
struct TChildRun {
  bool Ok = false;
  double StartSeconds = 0;  // the monotonic clock just before the program was started
  double WallSeconds = 0, CpuSeconds = 0;
  long PeakKb = 0;
  std::string Output;  // its standard output, when asked for
};

// Starts Argv[0] (looked up in PATH) with standard output to /dev/null, or into Run.Output when
// CaptureOutput; Env adds variables to the environment; QuietErrors sends standard error to /dev/null.
inline TChildRun RunChild(const std::vector<std::string>& argv, bool captureOutput = false,
                          const std::vector<std::string>& env = {}, bool quietErrors = false) {
  TChildRun run;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  for (const std::string& e : env) envStrings.push_back(e);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipeFds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (captureOutput) {
    if (::pipe(pipeFds) != 0) return run;
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (quietErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const double start = MonotonicSeconds();
  run.StartSeconds = start;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (captureOutput) ::close(pipeFds[1]);
  if (rc != 0) {
    if (captureOutput) ::close(pipeFds[0]);
    return run;
  }
  if (captureOutput) {
    char buf[4096];
    for (;;) {
      const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      run.Output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  run.WallSeconds = MonotonicSeconds() - start;
  run.CpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  run.PeakKb = usage.ru_maxrss;
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

}  // namespace qarvin::bench
