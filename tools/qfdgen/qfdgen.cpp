// Turns the readable file-type sources of the data folder into binary profile files and, for the
// types that have keywords, completion dictionaries.
// Usage: qfdgen [--complete FOLDER] OUTPUT-FOLDER SOURCE.qft...
//   each NAME.qft becomes OUTPUT-FOLDER/NAME.qfd (and FOLDER/NAME.xml when it has keywords)
#include <cstdio>
#include <string>

#include "platform/AtomicFile.h"
#include "settings/FoundList.h"
#include "settings/ProfileFile.h"
#include "settings/ProfileSource.h"

namespace {

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder.push_back('/');
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  std::string complete;
  if (arg + 1 < argc && std::string(argv[arg]) == "--complete") {
    complete = WithSlash(argv[arg + 1]);
    arg += 2;
  }
  if (arg >= argc) {
    std::fprintf(stderr, "usage: %s [--complete FOLDER] OUTPUT-FOLDER SOURCE.qft...\n", argv[0]);
    return 2;
  }
  const std::string out = WithSlash(argv[arg++]);
  int failures = 0;
  for (; arg < argc; ++arg) {
    const std::string path = argv[arg];
    std::string source;
    if (!qarvin::ReadWholeFile(path, source, 16 * 1024 * 1024)) {
      std::fprintf(stderr, "%s: cannot read\n", path.c_str());
      ++failures;
      continue;
    }
    qarvin::TFoundation type;
    std::string error;
    if (!qarvin::ParseProfileSource(source, type, error)) {
      std::fprintf(stderr, "%s:%s\n", path.c_str(), error.c_str());
      ++failures;
      continue;
    }
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    name = name.substr(0, name.rfind('.'));
    if (!qarvin::WriteProfileFile(out + name + ".qfd", type)) {
      std::fprintf(stderr, "%s: cannot write %s%s.qfd\n", path.c_str(), out.c_str(), name.c_str());
      ++failures;
    }
    if (!complete.empty() && type.ReserveList.Count() > 0 &&
        !qarvin::WriteCompletionDictionary(complete + name + ".xml", type, qarvin::TKeywordCase::Unchanged)) {
      std::fprintf(stderr, "%s: cannot write %s%s.xml\n", path.c_str(), complete.c_str(), name.c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
