// The command line of a headless batch run: `qarvin --batch [--answers FILE] SCRIPT [FILE...]`.
// Options come before the script; everything after the script names a file to open, so that a file
// whose name starts with "--" can still be given.
#pragma once

#include <string>
#include <vector>

namespace qarvin {

struct TBatchOptions {
  std::string Script;
  std::vector<std::string> Files;
  std::string AnswersFile;  // empty: the built-in policy alone
};

// True when the arguments (without the program name) ask for a batch run: "--batch" among the
// leading options.
bool IsBatchCommandLine(const std::vector<std::string>& args);

// False with Error set (one line, no trailing newline) when the line is malformed.
bool ParseBatchOptions(const std::vector<std::string>& args, TBatchOptions& options, std::string& error);

// The usage text printed with a command-line error.
const char* BatchUsage();

}  // namespace qarvin
