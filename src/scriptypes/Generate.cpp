// Build step: reads TypeLibraries.txt and writes the C tables of libscriptypes.so. Any fault in the
// source stops the build with its line numbers, so a wrong table never reaches the program.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "scriptypes/TypeLibSource.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: scriptypes_gen <TypeLibraries.txt> <output.c>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> errors;
  auto source = qarvin::scriptypes::ParseTypeLibSource(text.str(), errors);
  if (!errors.empty()) {
    for (const auto& e : errors) std::cerr << argv[1] << ": " << e << "\n";
    return 1;
  }
  // Written through a temporary so that a failed run leaves no half file that looks up to date.
  const std::string temp = std::string(argv[2]) + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << qarvin::scriptypes::EmitTables(source);
    if (!out.flush()) {
      std::cerr << temp << ": cannot write\n";
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[2]) != 0) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
