/*
 * Builds byte strings, converts them through iconv and packs UTF-16 into little-endian bytes for
 * the encoding tests. The fixture gives each test its own folder, where files are written and read
 * back as raw bytes, so a test can compare exact contents.
 */
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qarvin::testing {

inline std::string Bytes(std::initializer_list<unsigned char> b) {
  return std::string(b.begin(), b.end());
}

// The pointer borrows the string's storage, so it is valid only while the string lives unchanged.
// The length must travel separately, because the bytes may include zeros.
inline const unsigned char* U8(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Converts with the system's iconv, an independent converter. `ok` reports a clean conversion.
inline std::string Iconv(const std::string& in, const char* from, const char* to, bool* ok = nullptr) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (ok) *ok = false;
    return {};
  }
  // One call must fit the whole result, so the buffer allows four bytes per input byte plus 16
  // spare; running out of room counts as a failure.
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  bool good = r != static_cast<std::size_t>(-1);
  // The call without input writes any closing shift sequence, such as the return to ASCII in
  // ISO-2022-JP. Without it the output would lack its end.
  if (good) good = iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  // Cuts the unused tail. After a failed conversion this leaves whatever was converted before the
  // error, so callers need the flag to tell.
  out.resize(out.size() - dstLeft);
  if (ok) *ok = good;
  return out;
}

// ASCII text (system messages in the C locale) as UTF-16.
inline std::u16string Utf16(const char* ascii) {
  std::u16string s;
  while (*ascii) s.push_back(static_cast<unsigned char>(*ascii++));
  return s;
}

// An odd last byte is dropped: five bytes give two units. The unsigned casts stop a byte such as
// 0x82 from sign-extending into the upper half.
inline std::u16string FromUtf16Le(const std::string& b) {
  std::u16string s(b.size() / 2, u'\0');
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char16_t>(static_cast<unsigned char>(b[2 * i]) |
                                 (static_cast<unsigned char>(b[2 * i + 1]) << 8));
  return s;
}

inline std::string ToUtf16Le(const std::u16string& s) {
  std::string b;
  for (char16_t c : s) {
    b.push_back(static_cast<char>(c & 0xFF));
    b.push_back(static_cast<char>(c >> 8));
  }
  return b;
}

// A fresh folder per test, removed afterwards.
class TTempDirTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qarvin-enc-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // mkdtemp fills in the X's in place, so the name is final only now.
    FDir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // Restores owner access first, since a test may have taken it away and removal needs it. The
    // error code keeps cleanup from throwing.
    std::filesystem::permissions(FDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(FDir, ec);
  }
  std::string Path(const std::string& name) const { return FDir + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const { return ReadPath(Path(name)); }
  static std::string ReadPath(const std::string& path) {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::size_t EntryCount() const {
    std::size_t n = 0;
    // Counts hidden files too, so a leftover temporary file shows up, but does not descend into
    // subfolders.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(FDir)) ++n;
    return n;
  }
  std::string FDir;
};

// Real Japanese text: kanji, hiragana, katakana, full-width forms, symbols, ASCII.
inline const std::u16string kJapanese =
    u"吾輩は猫である。名前はまだ無い。\n"
    u"どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\n"
    u"ＡＢＣ　ａｂｃ　０１２３　「括弧」『二重』【隅付き】※〒→←↑↓○●◎□■△▲▽▼◇◆★☆\n"
    u"ギリシャ文字 αβγΔΣΩ とキリル文字 АБВгдё、単位 ℃ と ￥ と §。\n"
    u"if (a < b && c > d) { return \"ok\"; } // ASCII line 0123456789\n";

}  // namespace qarvin::testing
