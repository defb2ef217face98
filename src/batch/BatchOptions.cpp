/*
 * Recognises a batch command line and splits it into the answers file, the script and the files to
 * open. IsBatchCommandLine only looks for --batch among the leading options, while
 * ParseBatchOptions checks everything and reports the first error.
 */
#include "batch/BatchOptions.h"

namespace qarvin {

namespace {
// A bare "--" is too short to count, so it ends the options in both functions.
bool IsOption(const std::string& a) { return a.size() > 2 && a[0] == '-' && a[1] == '-'; }
}  // namespace

bool IsBatchCommandLine(const std::vector<std::string>& args) {
  // Unknown options are stepped over here; ParseBatchOptions is the one that rejects them.
  for (size_t i = 0; i < args.size() && IsOption(args[i]); ++i) {
    if (args[i] == "--batch") return true;
    // The value of --answers is not an option of its own.
    if (args[i] == "--answers") ++i;
  }
  return false;
}

// On failure, options may already hold the answers file, so use it only after true.
bool ParseBatchOptions(const std::vector<std::string>& args, TBatchOptions& options, std::string& error) {
  options = TBatchOptions{};
  bool batch = false, answers = false;
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") {
      // Stepping past "--" allows a script whose own name starts with two dashes.
      ++i;
      break;
    }
    if (!IsOption(a)) break;
    if (a == "--batch") {
      batch = true;
    } else if (a == "--answers" || a.rfind("--answers=", 0) == 0) {
      if (answers) {
        error = "--answers given twice";
        return false;
      }
      answers = true;
      if (a == "--answers") {
        if (i + 1 >= args.size()) {
          error = "--answers needs a file";
          return false;
        }
        options.AnswersFile = args[++i];
      } else {
        // "--answers=" is 10 characters long, so "--answers=a.txt" leaves "a.txt".
        options.AnswersFile = a.substr(10);
      }
      if (options.AnswersFile.empty()) {
        error = "--answers needs a file";
        return false;
      }
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  if (!batch) {
    error = "not a batch run (--batch missing)";
    return false;
  }
  if (i >= args.size() || args[i].empty()) {
    error = "no script named";
    return false;
  }
  options.Script = args[i++];
  // Everything after the script is a file name, even when it looks like an option.
  for (; i < args.size(); ++i) {
    if (args[i].empty()) {
      error = "an empty file name";
      return false;
    }
    options.Files.push_back(args[i]);
  }
  return true;
}

const char* BatchUsage() {
  return "usage: qarvin --batch [--answers FILE] SCRIPT [FILE...]\n"
         "  Runs the macro SCRIPT without a window, with every FILE opened as a document.\n"
         "  Exit status: 0 done, 1 script error, 2 bad command line or answers file,\n"
         "  3 interrupted, 4 no engine for the script's language.\n";
}

}  // namespace qarvin
