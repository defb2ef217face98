/*
 * Gives a test a private scratch folder that lasts as long as its TTempDir object, and helpers
 * that read and write whole files byte for byte.
 */
#pragma once
// Scratch folders and small file helpers for the settings tests.
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace qarvin::test {

class TTempDir {
 public:
  TTempDir() {
    std::random_device rd;
    FPath = std::filesystem::temp_directory_path() / ("qarvin-settings-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(FPath);
  }
  ~TTempDir() {
    std::error_code ec;
    // If a test took rights away from the folder, its entries could not be removed without this.
    // Errors go into ec, so a failure here does not throw from the destructor.
    std::filesystem::permissions(FPath, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(FPath, ec);
  }
  std::string operator/(const std::string& name) const { return (FPath / name).string(); }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// A file that cannot be opened gives an empty string, just as an empty file does.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
}

}  // namespace qarvin::test
