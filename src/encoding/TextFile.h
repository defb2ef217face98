// Reading and writing whole text files: detection, decoding, line ends, encoding, safe saving.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qarvin {

inline constexpr int RetCodeCrLf = 0;
inline constexpr int RetCodeCr = 1;
inline constexpr int RetCodeLf = 2;
// As a load request: leave the line ends as they are.
inline constexpr std::uint32_t RetCodeKeep = 0xFFFFFFFFu;

// The longest text a document can hold: positions are 32-bit, so a text of 2^31 UTF-16 code units
// or more is refused when it is loaded instead of being cut or wrapped around.
inline constexpr std::size_t MaxTextLength = 0x7FFFFFFF;

struct TLoadRec {
  std::u16string Text;
  std::int32_t CodePage = -1;   // in: -1 detect; out: the encoding used, -1 after a read error
  std::int32_t RetCode = 0;     // line-end kind found before any conversion
  std::int32_t TimeStamp = 0;   // packed date-time of the last write (local time)
  std::int32_t FileSize = 0;    // low 32 bits
  bool ReadOnly = false;        // not writable, zero-byte text, or a damaged Unicode body
  bool Hidden = false;          // the name begins with "."
  // The text is not a faithful image of the file (a Unicode body with an odd tail, a U+0000 inside
  // or no code point). ReadOnly is set too, so that a save never silently shortens the file.
  bool Damaged = false;
  // in: the longest text accepted (tests set it low; callers keep the default).
  std::size_t MaxLength = MaxTextLength;
  // out: the decoded text would be longer than MaxLength; nothing was delivered and false returned.
  bool TooLarge = false;
  // out: the length the decoded text had when TooLarge is set.
  std::size_t DecodedLength = 0;
};

struct TSaveRec {
  std::u16string Text;          // in (may be rewritten: line ends, half-width kana for JIS)
  // in, instead of Text when not empty: the text as runs read in order (a document's buffer on either
  // side of its gap), so that saving never copies the whole text; they must stay valid and unchanged
  // during the call.
  std::vector<std::u16string_view> Spans;
  std::int32_t CodePage = 932;
  std::int32_t RetCode = 0;
  std::int32_t TimeStamp = 0;   // out
  std::int32_t FileSize = 0;    // out
  bool ReadOnlyError = false;   // out: the target is read-only; nothing written
  bool HiddenError = false;     // out: the target is hidden and AllowHidden is false
  bool AllowHidden = false;     // in
  bool Cancelled = false;       // out: the user declined a lossy save
  // out: why the write failed (the system's own words, "No space left on device"), empty otherwise.
  std::u16string Error;
};

bool LoadTextFile(const std::string& path, TLoadRec& rec, std::size_t limit = 0,
                  std::uint32_t retCode = RetCodeKeep);
bool SaveTextFile(const std::string& path, TSaveRec& rec);

int DetectRetCode(std::u16string_view text);
std::u16string ConvertRetCode(std::u16string_view text, int kind);
std::int64_t EncodedSize(std::u16string_view text, int codePage, int retCode);
bool CanEncode(std::u16string_view text, int codePage);

// Decodes a byte image in a settled encoding (no question is asked; system code pages decode
// leniently). `damaged` as in TLoadRec.
std::u16string DecodeBytes(const unsigned char* data, std::size_t size, int codePage,
                           bool* damaged = nullptr);
// Encodes without asking: the byte image SaveTextFile writes (mark included).
std::string EncodeBytes(std::u16string_view text, int codePage);

// The file's last-write time as the packed 32-bit date-time of a directory entry.
std::int32_t PackedTimeStamp(std::int64_t unixSeconds);

}  // namespace qarvin
