/*
 * Checks that edits written to a journal can be read back and replayed on the base text after an
 * interruption. TJournalWriter must be opened with a header first; Record and RecordHeader then
 * queue entries, and Flush puts them in the file. ReadJournal returns the newest header and the
 * edits it could verify, and ApplyJournal replays them in order. The fixture gives each test an
 * empty folder and a filled-in header, and its byte helpers let tests cut or corrupt a journal.
 */
#include "files/RecoveryJournal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace qarvin {
namespace {

namespace fs = std::filesystem;

class JournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("qarvin-journal-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    path = (dir / "1.qjournal").string();
    header.FileName = u"/home/u/日本語.txt";
    header.HasFile = true;
    header.CodePage = 932;
    header.RetCode = 0;
    header.BaseModifiedNs = 1765000000123456789LL;
    header.BaseSize = 4096;
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Bytes() {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  }
  void WriteBytes(const std::string& b) { std::ofstream(path, std::ios::binary | std::ios::trunc) << b; }
  fs::path dir;
  std::string path;
  TJournalHeader header;
};

TEST_F(JournalTest, EditsComeBackInOrderAndRebuildTheText) {
  // Random replacements against a plain string: the journal must rebuild exactly the same text.
  std::mt19937 rng(7);
  std::u16string base = u"あいうえお\nabc\n", text = base;
  TJournalWriter w;
  ASSERT_TRUE(w.Open(path, header));
  for (int i = 0; i < 300; ++i) {
    std::int64_t pos = rng() % (text.size() + 1);
    // The position may equal the length, which appends. The removed count is clipped to what
    // follows the position, so each edit is valid for the text at that moment.
    std::int64_t del = std::min<std::int64_t>(rng() % 4, static_cast<std::int64_t>(text.size()) - pos);
    std::u16string ins(rng() % 3, static_cast<char16_t>(u'ぁ' + rng() % 80));
    if (i % 50 == 0) ins = u"\n";
    text.replace(pos, del, ins);
    w.Record(pos, del, ins);
    // Flushing only now and then mixes batches of many records with single ones, so record
    // boundaries do not depend on flushes.
    if (i % 37 == 0) ASSERT_TRUE(w.Flush());
  }
  ASSERT_TRUE(w.Flush());
  EXPECT_FALSE(w.HasPending());

  TJournalContents got;
  ASSERT_TRUE(ReadJournal(path, got));
  EXPECT_FALSE(got.Damaged);
  EXPECT_EQ(got.Header, header);
  // Edits are neither merged nor dropped, even those that remove nothing and insert nothing.
  EXPECT_EQ(got.Edits.size(), 300u);
  std::u16string rebuilt = base;
  ASSERT_TRUE(ApplyJournal(rebuilt, got.Edits));
  EXPECT_EQ(rebuilt, text);
  // The journal holds the user's text, so only the owner may read or write it.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(JournalTest, HeaderUpdatesReplaceTheHeader) {
  TJournalWriter w;
  TJournalHeader untitled;
  untitled.FileName = u"Untitled1";
  untitled.CodePage = 65001;
  untitled.RetCode = 2;
  ASSERT_TRUE(w.Open(path, untitled));
  w.Record(0, 0, u"x");
  untitled.CodePage = 51932;
  w.RecordHeader(untitled);
  ASSERT_TRUE(w.Flush());
  TJournalContents got;
  ASSERT_TRUE(ReadJournal(path, got));
  // The later header wins without disturbing the edit recorded before it.
  EXPECT_EQ(got.Header.CodePage, 51932);
  EXPECT_FALSE(got.Header.HasFile);
  ASSERT_EQ(got.Edits.size(), 1u);
}

TEST_F(JournalTest, ATornTailIsDroppedButDamageIsReported) {
  TJournalWriter w;
  ASSERT_TRUE(w.Open(path, header));
  w.Record(0, 0, u"first");
  w.Record(5, 0, u"second");
  ASSERT_TRUE(w.Flush());
  const std::string whole = Bytes();

  struct Case {
    const char* name;
    std::string bytes;
    bool readable, damaged;
    size_t edits;
  };
  std::string flipped = whole;
  flipped[whole.size() - 20] ^= 0x40;  // inside the second record's text
  std::string flippedFirst = whole;
  // The 41 steps back over the second record, and 15 more bytes reach into the first. These
  // offsets depend on the record layout and the two texts, so changing either means recounting
  // them.
  flippedFirst[whole.size() - 41 - 15] ^= 0x01;  // inside the first record's text
  // An incomplete last record is the normal result of a crash, so it is dropped without setting
  // Damaged. A complete record with wrong content sets Damaged, and reading stops there: a flip in
  // the first record leaves 0 edits although the second is intact. Without a whole header there is
  // nothing to return, and the read fails.
  const Case cases[] = {
      {"whole", whole, true, false, 2},
      {"cut inside the last record", whole.substr(0, whole.size() - 7), true, false, 1},
      {"cut inside the last record's length", whole.substr(0, whole.size() - 31), true, false, 1},
      {"a flipped bit", flipped, true, true, 1},
      {"a flipped bit earlier", flippedFirst, true, true, 0},
      {"no journal", "hello world", false, false, 0},
      {"magic only", whole.substr(0, 8), false, false, 0},
  };
  for (const Case& c : cases) {
    WriteBytes(c.bytes);
    TJournalContents got;
    std::string error;
    EXPECT_EQ(ReadJournal(path, got, &error), c.readable) << c.name;
    if (!c.readable) {
      EXPECT_FALSE(error.empty()) << c.name;
      continue;
    }
    EXPECT_EQ(got.Damaged, c.damaged) << c.name;
    EXPECT_EQ(got.Edits.size(), c.edits) << c.name;
  }
}

TEST_F(JournalTest, OpenNeverReplacesAnExistingFileOrFollowsALink) {
  WriteBytes("someone's file");
  TJournalWriter w;
  std::string error;
  EXPECT_FALSE(w.Open(path, header, &error));
  EXPECT_NE(error.find("File exists"), std::string::npos) << error;
  EXPECT_EQ(Bytes(), "someone's file");

  const std::string link = (dir / "2.qjournal").string();
  fs::create_symlink(dir / "target", link);
  // The link dangles, so following it would create "target". The check below shows that nothing
  // was created through it.
  EXPECT_FALSE(w.Open(link, header));
  EXPECT_FALSE(fs::exists(dir / "target"));
}

TEST_F(JournalTest, RemoveDeletesTheFileAndStopsRecording) {
  TJournalWriter w;
  ASSERT_TRUE(w.Open(path, header));
  w.Record(0, 0, u"x");
  w.Remove();
  EXPECT_FALSE(fs::exists(path));
  w.Record(0, 0, u"y");
  EXPECT_FALSE(w.HasPending());
  // After Remove there is no file to write to, so Flush reports failure and new records are not
  // queued.
  EXPECT_FALSE(w.Flush());
}

TEST(ApplyJournal, AnEditOutsideTheTextLeavesTheTextAlone) {
  std::u16string text = u"abc";
  // The first edit is valid and gives "Xbc", but the second removes 1 unit at position 3, past the
  // end. The whole list fails and the text keeps its old value, not the half-edited one.
  EXPECT_FALSE(ApplyJournal(text, {{0, 1, u"X"}, {3, 1, u""}}));
  EXPECT_EQ(text, u"abc");
  EXPECT_FALSE(ApplyJournal(text, {{-1, 0, u"X"}}));
  // Each edit refers to the text left by the one before. Position 3 equals the length of "Xbc", so
  // removing 0 there appends "!".
  EXPECT_TRUE(ApplyJournal(text, {{0, 1, u"X"}, {3, 0, u"!"}}));
  EXPECT_EQ(text, u"Xbc!");
}

TEST_F(JournalTest, ListsJournalsOnly) {
  TJournalWriter a, b;
  ASSERT_TRUE(a.Open((dir / "a.qjournal").string(), header));
  ASSERT_TRUE(b.Open((dir / "b.qjournal").string(), header));
  std::ofstream(dir / "c.txt") << "x";
  auto list = ListJournals(dir.string());
  ASSERT_EQ(list.size(), 2u);
  // A folder that does not exist gives an empty list, not an exception.
  EXPECT_EQ(ListJournals((dir / "none").string()).size(), 0u);
}

}  // namespace
}  // namespace qarvin
