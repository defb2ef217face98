/*
 * Works out the program's folders from the environment and a small mode file, and fills the user's
 * data folder on a first run. System gathers what the machine says into a TFolderEnvironment;
 * ComputeDataFolders derives the paths from that value and asks the disk only through its
 * DirExists. PrepareUserDataDir works separately, copying shipped data through a staging folder.
 */
#include "files/DataFolders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace qarvin {

namespace fs = std::filesystem;

namespace {

const char kAppFolder[] = "Qarvin v3/";

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

// Trailing blanks and a CR go first, then the prefix if it is there in any letter case; a line
// without it is kept. With the prefix "AllUser=", both "alluser=2\r" and "2" give "2".
std::string AfterPrefix(std::string line, std::string_view prefix) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  if (line.size() >= prefix.size()) {
    bool same = true;
    for (size_t i = 0; i < prefix.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(line[i])) == std::tolower(static_cast<unsigned char>(prefix[i]));
    if (same) line.erase(0, prefix.size());
  }
  return line;
}

// Text that is empty, has a non-digit or runs past nine digits gives 0, the per-user mode. Nine
// digits reach at most 999999999, which fits an int, so atoi cannot overflow.
int ModeNumber(const std::string& text) {
  if (text.empty()) return 0;
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  if (text.size() > 9) return 0;
  return std::atoi(text.c_str());
}

}  // namespace

TFolderEnvironment TFolderEnvironment::System(const std::string& programDir) {
  TFolderEnvironment env;
  env.ProgramDir = WithSlash(programDir);
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME counts; otherwise HOME is used, and /tmp when HOME is unset or
  // empty.
  if (xdg && *xdg == '/') {
    env.UserDataHome = WithSlash(xdg);
  } else {
    const char* home = std::getenv("HOME");
    env.UserDataHome = WithSlash(std::string(home && *home ? home : "/tmp")) + ".local/share/";
  }
  const std::string common = std::string("/var/lib/") + kAppFolder;
  // The access test is on the program's folder, but the value kept is its parent, because
  // ComputeDataFolders appends kAppFolder itself.
  env.CommonDataDir = ::access(common.c_str(), W_OK | X_OK) == 0 ? "/var/lib/" : env.UserDataHome;
  std::ifstream in(env.ProgramDir + "AllUser.txt", std::ios::binary);
  if (in) {
    env.HasAllUserFile = true;
    std::ostringstream ss;
    ss << in.rdbuf();
    env.AllUserText = ss.str();
  }
  env.DirExists = [](const std::string& dir) {
    std::error_code ec;
    return fs::is_directory(dir, ec);
  };
  return env;
}

TAllUserFile ReadAllUserText(std::string_view text) {
  std::string lines[3];
  std::istringstream in{std::string(text)};
  // A short file leaves the later strings empty, so the single line "2" means mode 2 with no
  // paths.
  for (std::string& line : lines)
    if (!std::getline(in, line)) break;
  // A UTF-8 byte-order mark from an editor that writes one is not part of the mode.
  if (lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);
  TAllUserFile f;
  f.Mode = ModeNumber(AfterPrefix(lines[0], "AllUser="));
  f.DataPath = AfterPrefix(lines[1], "DataPath=");
  f.MacroPath = AfterPrefix(lines[2], "MacroPath=");
  return f;
}

std::string WriteAllUserText(const TAllUserFile& f) {
  for (const std::string* path : {&f.DataPath, &f.MacroPath})
    if (path->find_first_of("\r\n") != std::string::npos) return {};
  return "AllUser=" + std::to_string(f.Mode) + "\nDataPath=" + f.DataPath + "\nMacroPath=" + f.MacroPath + "\n";
}

TDataFolders ComputeDataFolders(const TFolderEnvironment& env) {
  TDataFolders f;
  f.ProgramDir = WithSlash(env.ProgramDir);
  f.SharedDataDir = WithSlash(env.CommonDataDir) + kAppFolder;
  const std::string perUser = WithSlash(env.UserDataHome) + kAppFolder;

  const TAllUserFile file = env.HasAllUserFile ? ReadAllUserText(env.AllUserText) : TAllUserFile{};
  f.Mode = file.Mode;

  bool sharedMacroRule = true;
  switch (f.Mode) {
    case 1:
      f.UserDataDir = f.SharedDataDir + "Data/";
      break;
    case 2:
      f.UserDataDir = f.ProgramDir + "AllUser/";
      break;
    case 3: {
      std::string path = file.DataPath;
      if (path.empty()) {
        f.UserDataDir = perUser;
        break;
      }
      // Relative paths hang on the program folder: with ProgramDir "/opt/q/", "./a/../d" becomes
      // "/opt/q/a/../d" and is normalised to "/opt/q/d/" with its slash.
      if (path.rfind("./", 0) == 0) path = f.ProgramDir + path.substr(2);
      else if (path[0] != '/') path = f.ProgramDir + path;
      f.UserDataDir = WithSlash(fs::path(path).lexically_normal().string());
      break;
    }
    default:
      f.UserDataDir = perUser;
      sharedMacroRule = false;
      break;
  }
  f.MacroDir = f.UserDataDir + "Macros/";
  if (sharedMacroRule && !file.MacroPath.empty()) {
    std::string macro = WithSlash(file.MacroPath);
    // A macro folder that does not exist, or an environment without DirExists, leaves the default
    // under UserDataDir.
    if (env.DirExists && env.DirExists(macro)) f.MacroDir = macro;
  }
  f.SettingsFile = f.UserDataDir + "XML/Setting.xml";
  f.EventsDir = f.UserDataDir + "Events/";
  f.ProjectsDir = f.UserDataDir + "Projects";
  f.TypeLibraryPath = f.ProgramDir + "DLL/libscriptypes.so";
  f.RegexLibraryPath = f.ProgramDir + "DLL/libonig.so.5";
  return f;
}

bool PrepareUserDataDir(const std::string& shippedDir, const std::string& userDataDir) {
  std::error_code ec;
  fs::path target = fs::path(userDataDir);
  // A trailing slash makes filename() empty. It is dropped because the suffix below must extend
  // the folder's name: "/u/q/" would otherwise put the staging folder inside the target.
  if (target.filename().empty()) target = target.parent_path();
  if (fs::exists(target, ec)) return fs::is_directory(target, ec);
  fs::create_directories(target.parent_path(), ec);
  if (ec) return false;

  // Built under a temporary name beside the target, so that only a whole copy ever takes its name.
  fs::path staging = target;
  staging += ".partial-" + std::to_string(::getpid());
  fs::remove_all(staging, ec);
  ec.clear();
  fs::create_directory(staging, ec);
  if (ec) return false;
  static const char* const kFolders[] = {"XML", "Complete", "FileType", "Macros", "Projects", "Events"};
  bool ok = true;
  for (const char* name : kFolders) {
    fs::path from = fs::path(shippedDir) / name;
    if (!fs::is_directory(from, ec)) continue;
    fs::copy(from, staging / name, fs::copy_options::recursive, ec);
    if (ec) {
      ok = false;
      break;
    }
  }
  if (ok) {
    fs::rename(staging, target, ec);
    ok = !ec;
  }
  if (!ok) {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  }
  // The disk is asked again instead of returning ok: if another process put a filled folder in
  // place first, the rename here fails, yet the folder exists and the answer is true.
  return fs::is_directory(target, ec);
}

}  // namespace qarvin
