// The keyword patterns of the shipped file types, read the way the program gets them: the readable
// source turned into a profile file and read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "settings/ProfileFile.h"
#include "settings/ProfileSource.h"
#include "syntax/StringParser.h"
#include "text/CharClass.h"

namespace qarvin {
namespace {

namespace fs = std::filesystem;

const fs::path kSources = fs::path(QARVIN_SOURCE_DIR) / "data" / "filetypes-src";

std::unique_ptr<TFoundation> LoadShipped(const fs::path& source) {
  std::ifstream in(source, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  TFoundation parsed;
  std::string error;
  EXPECT_TRUE(ParseProfileSource(text.str(), parsed, error)) << source << error;
  auto type = std::make_unique<TFoundation>();
  EXPECT_EQ(ReadProfile(WriteProfile(parsed), *type), TProfileRead::Complete) << source;
  return type;
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Each row's columns as the keyword patterns left them: '.' not a pattern's, else the pattern's style
// (b bold, u underline, k neither). Rows are separated by '|'.
std::string PatternMarks(const TFoundation& type, const std::string& text) {
  TTextRows rows(Widen(text));
  auto parser = type.CreateParser(rows);
  parser->ParseRows(0, rows.RowCount() - 1);
  std::string out;
  for (int r = 0; r < rows.RowCount(); ++r) {
    if (r) out += '|';
    parser->ColorRow(r);
    for (int i = 0; i < rows.RowLength(r); ++i) {
      const TColumnAttr& a = ColumnAttrBuffer()[i];
      out += a.Kind != rkKeyword ? '.' : (a.Style & 4) ? 'u' : (a.Style & 1) ? 'b' : 'k';
    }
  }
  return out;
}

// Each pattern colours what it was written for and nothing else: a pattern source whose backslashes were
// taken as the source's own escapes turns into another expression, which colours plain rows whole
// (Markdown) or never matches (Shell, Makefile).
TEST(ShippedPatterns, ColourWhatTheyWereWrittenFor) {
  struct {
    const char* Type;
    const char* Text;
    const char* Marks;
  } cases[] = {
      {"Markdown",
       "# Title\nA plain line (with parens).\nSee [the docs](docs/a.md) now\n- item\n  12. step\n**bold** and __this__",
       "bbbbbbb|...........................|....uuuuuuuuuuuuuuuuuuuuu....|bb....|bbbbbb....|bbbbbbbb.....bbbbbbbb"},
      {"INI", "[section]\n  key = value\nplain", "bbbbbbbbb|kkkkkk.......|....."},
      {"C++", "  # include <x>\nint TODO;", "kkkkkkkkkkk....|....bbbb."},
      {"Python", "    @property\nx = 1", "kkkkkkkkkkkkk|....."},
      {"Shell", "echo $HOME ${x} $1 $?", ".....kkkkk.kkkk.kk.kk"},
      {"Makefile", "$(CC) ${X} $@", "kkkkk.kkkk.kk"},
      {"PHP", "<?php $name ?>", "bbbbb.kkkkk.bb"},
      {"Perl", "my @list = %h;", "...kkkkk...kk."},
      {"GREP", "src/a.c(12/3/4):text", "uuuuuuukkkkkkkkk...."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    auto type = LoadShipped(kSources / (std::string(c.Type) + ".qft"));
    EXPECT_EQ(PatternMarks(*type, c.Text), c.Marks) << c.Text;
  }
}

// Plain prose is nothing any shipped pattern is meant for, in every shipped type. (No colon after the
// first words: in a makefile that is a rule.)
TEST(ShippedPatterns, LeavePlainProseAlone) {
  const std::string prose =
      "A plain sentence of words, with punctuation (and parentheses) and [brackets].\n"
      "Another one, which runs on (over a line end\n"
      "and closes here) then stops.";
  int types = 0;
  for (const auto& entry : fs::directory_iterator(kSources)) {
    if (entry.path().extension() != ".qft") continue;
    ++types;
    SCOPED_TRACE(entry.path().filename().string());
    auto type = LoadShipped(entry.path());
    EXPECT_EQ(PatternMarks(*type, prose).find_first_not_of(".|"), std::string::npos) << PatternMarks(*type, prose);
  }
  EXPECT_GT(types, 0) << kSources;
}

}  // namespace
}  // namespace qarvin
