// Where the program keeps its files: the folders computed once at start-up, and the first run's copy
// of the shipped data into the user's data folder.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qarvin {

// Every folder ends with "/" except ProjectsDir, as the rest of the program expects.
struct TDataFolders {
  std::string ProgramDir;     // the folder of the program file
  std::string SharedDataDir;  // the machine's common data folder + "Qarvin v3/"
  std::string UserDataDir;
  std::string SettingsFile;   // UserDataDir + "XML/Setting.xml"
  std::string EventsDir;      // UserDataDir + "Events/"
  std::string ProjectsDir;    // UserDataDir + "Projects"
  std::string MacroDir;
  std::string TypeLibraryPath;   // ProgramDir + "DLL/libscriptypes.so"
  std::string RegexLibraryPath;  // ProgramDir + "DLL/libonig.so.5"
  int Mode = 0;                   // the data-folder mode that was applied
};

// What the computation reads from the machine; the real one comes from TFolderEnvironment::System().
struct TFolderEnvironment {
  std::string ProgramDir;     // with a trailing "/"
  std::string UserDataHome;   // $XDG_DATA_HOME, or ~/.local/share
  std::string CommonDataDir;  // "/var/lib/" when "/var/lib/Qarvin v3/" exists and is writable, else UserDataHome
  bool HasAllUserFile = false;
  std::string AllUserText;    // the content of ProgramDir + "AllUser.txt" (UTF-8)
  std::function<bool(const std::string& dir)> DirExists;

  static TFolderEnvironment System(const std::string& programDir);
};

// "AllUser.txt": the data-folder mode and its two paths, read leniently (an optional "AllUser=",
// "DataPath=" or "MacroPath=" before each value, a UTF-8 mark, CR LF or LF) and written in the same form.
struct TAllUserFile {
  int Mode = 0;
  std::string DataPath;
  std::string MacroPath;
};
TAllUserFile ReadAllUserText(std::string_view text);
// Empty when a path holds a line break, which the next read would take for the following line.
std::string WriteAllUserText(const TAllUserFile& file);

// The folders for the environment. "AllUser.txt" lines: mode (after an optional "AllUser="), data path
// (after "DataPath="), macro path (after "MacroPath="). Mode 1 shares one data folder among the users,
// 2 keeps it beside the program, 3 takes the data path (a leading "./" means the program folder);
// anything else is the per-user folder.
TDataFolders ComputeDataFolders(const TFolderEnvironment& env);

// The first run: when UserDataDir does not exist, it is made as a copy of the shipped folders of
// ShippedDir ("XML", "Complete", "FileType", "Macros", "Projects", "Events"). The copy is built beside
// the target and renamed into place, so a failure leaves no half-made data folder. Returns true when
// the folder exists afterwards; errors are not reported beyond that.
bool PrepareUserDataDir(const std::string& shippedDir, const std::string& userDataDir);

}  // namespace qarvin
