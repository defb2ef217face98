#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/SearchPattern.h"

namespace qarvin {

// A file mask: "*", "?", "[...]", "[!...]", ASCII letters compared without case, matched against a
// whole name. More than 30 "*" is a mask error: such a mask matches nothing.
class TWideMask {
 public:
  bool Compile(std::u16string_view Mask);
  bool Matches(std::u16string_view Name) const;

 private:
  std::u16string FMask;
  bool FValid = false;
};
bool MaskMatches(std::u16string_view Name, std::u16string_view Mask);
// The masks of the grep dialog's box: split at ";" and blanks; a double quote quotes a mask that holds either.
std::vector<std::u16string> SplitMasks(std::u16string_view Masks);

// What one text contributes to a grep: its result lines and counts.
struct TGrepTextResult {
  std::u16string Lines;
  int LineCount = 0;
  int Matches = 0;
};

// Searches one text for grep: every match counted, the first match of each line listed as
// Path(line/column/length):line text with its line end (an LF added when it has none). Lines end at CR,
// LF or CR LF; columns and lengths count UTF-16 units from 1. Error when the engine gave up.
TSearchStatus GrepText(TSearchPattern& Pattern, const char16_t* Text, int Length, std::u16string_view Path,
                       TGrepTextResult& Result);

struct TGrepRequest {
  std::u16string FindText;
  TSearchOptions Options;  // ZeroMatch is ignored: grep never reports empty matches
  std::string Folder;
  std::u16string Masks = u"*";
  bool Sub = true;
  int CodePage = -1;       // -1: detect each file's encoding
  int Workers = 1;         // threads searching files; 0: one per core
  std::size_t MaxFileBytes = std::size_t(512) << 20;  // larger files are listed as not searched
  // Search these files (in this order) instead of walking Folder; the masks are matched against each
  // whole path. The project's files come this way.
  bool UseFiles = false;
  std::vector<std::string> Files;
};

struct TGrepResult {
  TSearchStatus Status = TSearchStatus::NotFound;  // Found, NotFound, Cancelled, Error (does not compile)
  std::string Error;
  std::u16string Text;  // the result lines, in walk order
  int Files = 0, Lines = 0, Matches = 0;
  int FilesSearched = 0;
  int FilesSkippedByBytes = 0;  // passed over because the literal's bytes were nowhere in them
  // Files that could not be searched, each with the reason (the engine's words, "too large", a read error).
  std::vector<std::pair<std::string, std::string>> NotSearched;
};

// The walk of a grep: regular files below Folder (sorted by name, subfolders in place) whose names pass
// the masks. It follows links to folders but never enters one folder twice, never descends into the
// kernel's pseudo file systems, and reports no FIFO, device or socket.
void WalkFiles(const std::string& Folder, const std::vector<std::u16string>& Masks, bool Sub,
               const std::atomic<bool>* Cancel, const std::function<void(const std::string& Path)>& OnFile);

// Reads a file for searching: one read of at most MaxBytes (a file that grows meanwhile is read to the
// size it had; one that shrinks or vanishes gives what could be read). False when it cannot be opened,
// is no regular file, or is larger than MaxBytes (TooLarge).
bool ReadFileBounded(const std::string& Path, std::size_t MaxBytes, std::string& Bytes, bool* TooLarge = nullptr);

// The encodings whose decoders give an ASCII character only from that same byte, so that an ASCII text
// absent from a file's bytes is absent from its decoded text (UTF-8: when the bytes are valid UTF-8).
bool AsciiFromSameByte(int CodePage);

// The first occurrence of Needle in Data[From, Size), or npos: a vector scan.
std::size_t FindBytes(const unsigned char* Data, std::size_t Size, std::size_t From, std::string_view Needle);
// The lines that end in Data[From, To): at each LF, and at each CR that no LF follows (the byte after To
// is looked at, up to Size).
std::size_t CountLineEnds(const unsigned char* Data, std::size_t Size, std::size_t From, std::size_t To);
bool AllAscii(const unsigned char* Data, std::size_t Size);

// Calls OnFile with each file a grep of the request searches, in walk order.
void ForEachGrepFile(const TGrepRequest& Request, const std::atomic<bool>* Cancel,
                     const std::function<void(const std::string&)>& OnFile);
// The files a grep of the request searches, in walk order (the walk, or the request's own list through
// the masks).
std::vector<std::string> GrepFileList(const TGrepRequest& Request, const std::atomic<bool>* Cancel = nullptr);

// Runs a grep over the files below the request's folder. OnFile is told each path as it is searched.
// Workers search while the walk goes on. Where a file's bytes are its text (valid UTF-8, or all ASCII in
// a code page that decodes ASCII to itself) and every match holds a known text within one line, only the
// lines holding that text's bytes are decoded and searched; the result is the same as decoding it whole.
TGrepResult RunGrep(const TGrepRequest& Request, const std::atomic<bool>* Cancel = nullptr,
                    const std::function<void(const std::string&)>& OnFile = {});

}  // namespace qarvin
