// The recovery journal: every edit of a document appended to a small file, so that the text typed
// since the last save survives a crash of the program or the machine. The file is removed when the
// document is saved or closed cleanly; after a crash the next start reads it back.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qarvin {

// What the edits apply to. For a document with a file the base is that file as it was loaded (the
// journal is refused when the file changed since); an untitled document starts from an empty text.
struct TJournalHeader {
  std::u16string FileName;   // the full path, or the untitled name
  bool HasFile = false;
  std::int32_t CodePage = 0;
  std::int32_t RetCode = 0;
  std::int64_t BaseModifiedNs = 0;  // the file's modification time when loaded or saved
  std::int64_t BaseSize = 0;
  bool operator==(const TJournalHeader&) const = default;
};

// One replacement: DeleteLength characters at Pos give way to Insert.
struct TJournalEdit {
  std::int64_t Pos = 0;
  std::int64_t DeleteLength = 0;
  std::u16string Insert;
  bool operator==(const TJournalEdit&) const = default;
};

// Writes one journal. Record is called on the editing thread and costs only the size of the change;
// Flush writes what was recorded and may run on any one other thread.
class TJournalWriter {
 public:
  TJournalWriter() = default;
  ~TJournalWriter();
  TJournalWriter(const TJournalWriter&) = delete;
  TJournalWriter& operator=(const TJournalWriter&) = delete;

  // Creates the file (never over an existing one, readable by the user alone) and queues the header.
  bool Open(const std::string& path, const TJournalHeader& header, std::string* error = nullptr);
  bool IsOpen() const { return FFd >= 0; }
  const std::string& Path() const { return FPath; }

  void Record(std::int64_t pos, std::int64_t deleteLength, std::u16string_view insert);
  // The encoding, line ends or name changed without a save (they are restored with the text).
  void RecordHeader(const TJournalHeader& header);
  // Writes the queued records and flushes them to the disk; false when the write failed.
  bool Flush();
  bool HasPending() const;
  // Closes and deletes the file: the document was saved or closed on purpose.
  void Remove();

 private:
  void QueueHeader(const TJournalHeader& header, std::uint8_t kind);
  mutable std::mutex FPendingLock;
  std::string FPending;
  std::mutex FWriteLock;
  int FFd = -1;
  std::string FPath;
};

struct TJournalContents {
  TJournalHeader Header;
  std::vector<TJournalEdit> Edits;
  // A record whose check sum does not match (the journal must not be applied blindly).
  bool Damaged = false;
};

// Reads a journal. A last record cut short by the crash is left out; anything else that does not
// check out sets Damaged. False when the file is no journal at all.
bool ReadJournal(const std::string& path, TJournalContents& out, std::string* error = nullptr);

// Applies the edits in order; false (text unchanged) when one of them does not fit the text.
bool ApplyJournal(std::u16string& text, const std::vector<TJournalEdit>& edits);

// The journal files of a folder ("*.qjournal"), oldest first.
std::vector<std::string> ListJournals(const std::string& folder);

}  // namespace qarvin
