/*
 * Keeps a journal of edits on disk and reads it back to rebuild a text after a crash.
 * TJournalWriter queues records in memory under FPendingLock; Flush takes the queue and writes it
 * under FWriteLock, so recording waits for a swap and not for the disk. ReadJournal walks the
 * records up to the first that is incomplete or fails a check, and ApplyJournal replays the edits
 * it kept on the base text. Open must succeed before Record, RecordHeader or Flush has any effect,
 * and Remove ends the journal.
 */
#include "files/RecoveryJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/AtomicFile.h"

namespace qarvin {

namespace {

// File: magic, then records. A record: kind (1 byte), payload length (4 bytes), payload, CRC-32 of
// kind, length and payload (4 bytes). Numbers are little-endian.
constexpr char kMagic[8] = {'Q', 'R', 'V', 'J', 'R', 'N', 'L', '1'};
constexpr std::uint8_t kHeaderRecord = 1;
constexpr std::uint8_t kEditRecord = 2;
constexpr std::uint8_t kHeaderUpdateRecord = 3;
// A payload up to this limit plus the five bytes of kind and length fits 32 bits, as the narrowing
// to uInt in the CRC calls requires.
constexpr std::uint32_t kMaxRecord = 0x7FFFFFF0u;

void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void Put64(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
// The count is in code units, not bytes: "ab" gives 02 00 00 00 61 00 62 00.
void PutText(std::string& s, std::u16string_view t) {
  Put32(s, static_cast<std::uint32_t>(t.size()));
  for (char16_t c : t) {
    s.push_back(static_cast<char>(c & 0xFF));
    s.push_back(static_cast<char>(c >> 8));
  }
}

// A cursor over bytes it does not own, so the buffer must outlive it. P and Left move together,
// and the reads check Left first, returning false instead of running past the end.
struct TReader {
  const unsigned char* P;
  size_t Left;
  bool Get32(std::uint32_t& v) {
    if (Left < 4) return false;
    // The top byte is widened to unsigned before its shift, since 0x80 or more shifted by 24 does
    // not fit a signed int.
    v = P[0] | (P[1] << 8) | (P[2] << 16) | (static_cast<std::uint32_t>(P[3]) << 24);
    P += 4;
    Left -= 4;
    return true;
  }
  bool Get64(std::uint64_t& v) {
    std::uint32_t lo, hi;
    if (!Get32(lo) || !Get32(hi)) return false;
    v = lo | (static_cast<std::uint64_t>(hi) << 32);
    return true;
  }
  bool GetText(std::u16string& t) {
    std::uint32_t n;
    // Dividing Left avoids doubling the 32-bit count, which could wrap: 0x80000000 times two would
    // become 0 and pass.
    if (!Get32(n) || Left / 2 < n) return false;
    t.resize(n);
    for (std::uint32_t i = 0; i < n; ++i) t[i] = static_cast<char16_t>(P[2 * i] | (P[2 * i + 1] << 8));
    P += 2 * static_cast<size_t>(n);
    Left -= 2 * static_cast<size_t>(n);
    return true;
  }
};

// The CRC runs from this record's first byte, because out may already hold the magic and earlier
// records. A record takes nine bytes more than its payload.
void AppendRecord(std::string& out, std::uint8_t kind, const std::string& payload) {
  const size_t start = out.size();
  out.push_back(static_cast<char>(kind));
  Put32(out, static_cast<std::uint32_t>(payload.size()));
  out += payload;
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
  Put32(out, static_cast<std::uint32_t>(crc));
}

// ParseHeader reads the fields in exactly this order and width, so a change here needs the same
// change there.
std::string HeaderPayload(const TJournalHeader& h) {
  std::string p;
  PutText(p, h.FileName);
  p.push_back(h.HasFile ? 1 : 0);
  Put32(p, static_cast<std::uint32_t>(h.CodePage));
  Put32(p, static_cast<std::uint32_t>(h.RetCode));
  Put64(p, static_cast<std::uint64_t>(h.BaseModifiedNs));
  Put64(p, static_cast<std::uint64_t>(h.BaseSize));
  return p;
}

bool ParseHeader(TReader r, TJournalHeader& h) {
  std::uint32_t cp, rc;
  std::uint64_t mt, size;
  if (!r.GetText(h.FileName) || r.Left < 1) return false;
  h.HasFile = *r.P != 0;
  ++r.P;
  --r.Left;
  if (!r.Get32(cp) || !r.Get32(rc) || !r.Get64(mt) || !r.Get64(size)) return false;
  h.CodePage = static_cast<std::int32_t>(cp);
  h.RetCode = static_cast<std::int32_t>(rc);
  h.BaseModifiedNs = static_cast<std::int64_t>(mt);
  h.BaseSize = static_cast<std::int64_t>(size);
  // Leftover bytes mean the payload has another layout, so it is refused.
  return r.Left == 0;
}

void SetError(std::string* error, const std::string& what) {
  if (error) *error = what + ": " + std::strerror(errno);
}

}  // namespace

TJournalWriter::~TJournalWriter() {
  if (FFd >= 0) ::close(FFd);
}

bool TJournalWriter::Open(const std::string& path, const TJournalHeader& header, std::string* error) {
  // O_EXCL makes the open fail when the name already exists, so an earlier journal is not
  // overwritten. Mode 0600 gives access to the owner alone.
  FFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FFd < 0) {
    SetError(error, path);
    return false;
  }
  FPath = path;
  std::lock_guard<std::mutex> lock(FPendingLock);
  // Magic and header are only queued here and reach the file with the first Flush, ahead of the
  // edits recorded later.
  FPending.assign(kMagic, sizeof kMagic);
  AppendRecord(FPending, kHeaderRecord, HeaderPayload(header));
  return true;
}

void TJournalWriter::Record(std::int64_t pos, std::int64_t deleteLength, std::u16string_view insert) {
  if (FFd < 0) return;
  std::string payload;
  payload.reserve(24 + insert.size() * 2);
  Put64(payload, static_cast<std::uint64_t>(pos));
  Put64(payload, static_cast<std::uint64_t>(deleteLength));
  PutText(payload, insert);
  // The payload is complete before the lock is taken, so the lock covers only the append.
  std::lock_guard<std::mutex> lock(FPendingLock);
  AppendRecord(FPending, kEditRecord, payload);
}

void TJournalWriter::RecordHeader(const TJournalHeader& header) { QueueHeader(header, kHeaderUpdateRecord); }

void TJournalWriter::QueueHeader(const TJournalHeader& header, std::uint8_t kind) {
  if (FFd < 0) return;
  std::lock_guard<std::mutex> lock(FPendingLock);
  AppendRecord(FPending, kind, HeaderPayload(header));
}

bool TJournalWriter::HasPending() const {
  std::lock_guard<std::mutex> lock(FPendingLock);
  return !FPending.empty();
}

bool TJournalWriter::Flush() {
  // Held for the whole write, so two flushes cannot mix their batches and Remove cannot close the
  // descriptor midway. Flush and Remove both take this lock before FPendingLock; the opposite
  // order in one of them could deadlock.
  std::lock_guard<std::mutex> write(FWriteLock);
  if (FFd < 0) return false;
  std::string batch;
  {
    std::lock_guard<std::mutex> lock(FPendingLock);
    // Edits recorded while this batch is being written collect in the emptied queue for the next
    // Flush.
    batch.swap(FPending);
  }
  if (batch.empty()) return true;
  const char* p = batch.data();
  size_t left = batch.size();
  while (left > 0) {
    ssize_t n = ::write(FFd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // A true result for a non-empty batch means the data was synced, not merely handed to the
  // system's cache.
  return ::fdatasync(FFd) == 0;
}

void TJournalWriter::Remove() {
  std::lock_guard<std::mutex> write(FWriteLock);
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
  if (!FPath.empty()) ::unlink(FPath.c_str());
  FPath.clear();
  std::lock_guard<std::mutex> lock(FPendingLock);
  // Records not yet flushed are dropped, and with FFd at -1 later calls to Record queue nothing.
  FPending.clear();
}

bool ReadJournal(const std::string& path, TJournalContents& out, std::string* error) {
  out = TJournalContents{};
  std::string data;
  if (!ReadWholeFile(path, data, size_t{1} << 34)) {
    SetError(error, path);
    return false;
  }
  if (data.size() < sizeof kMagic || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) {
    if (error) *error = path + ": not a recovery journal";
    return false;
  }
  const auto* base = reinterpret_cast<const unsigned char*>(data.data());
  size_t at = sizeof kMagic;
  bool haveHeader = false;
  while (at < data.size()) {
    const size_t left = data.size() - at;
    // Nine bytes is the smallest record: kind, length and CRC around an empty payload. A tail
    // shorter than its record ends the walk without setting Damaged, while a failed check sets it.
    if (left < 9) break;  // a record cut short by the crash
    std::uint32_t length = base[at + 1] | (base[at + 2] << 8) | (base[at + 3] << 16) |
                           (static_cast<std::uint32_t>(base[at + 4]) << 24);
    if (length > kMaxRecord) {
      out.Damaged = true;
      break;
    }
    if (left < 9 + static_cast<size_t>(length)) break;
    const std::uint8_t kind = base[at];
    const unsigned char* crcAt = base + at + 5 + length;
    std::uint32_t stored = crcAt[0] | (crcAt[1] << 8) | (crcAt[2] << 16) | (static_cast<std::uint32_t>(crcAt[3]) << 24);
    uLong crc = crc32(0L, base + at, static_cast<uInt>(5 + length));
    if (static_cast<std::uint32_t>(crc) != stored) {
      out.Damaged = true;
      break;
    }
    TReader r{base + at + 5, length};
    if (kind == kHeaderRecord || kind == kHeaderUpdateRecord) {
      // The comparison holds for a second header record and for an update before any header; both
      // are out of order. A valid update replaces the header read before it.
      if (!ParseHeader(r, out.Header) || (kind == kHeaderRecord) == haveHeader) {
        out.Damaged = true;
        break;
      }
      haveHeader = true;
    } else if (kind == kEditRecord && haveHeader) {
      TJournalEdit e;
      std::uint64_t pos, del;
      if (!r.Get64(pos) || !r.Get64(del) || !r.GetText(e.Insert) || r.Left != 0) {
        out.Damaged = true;
        break;
      }
      e.Pos = static_cast<std::int64_t>(pos);
      e.DeleteLength = static_cast<std::int64_t>(del);
      out.Edits.push_back(std::move(e));
    } else {
      out.Damaged = true;
      break;
    }
    // An edit that inserts "ab" has a payload of 8 + 8 + 4 + 4 = 24 bytes, so the walk moves on by
    // 33.
    at += 9 + length;
  }
  // Damage after a header still returns true with the edits read so far, so a caller must look at
  // Damaged as well.
  if (!haveHeader) {
    if (error) *error = path + ": the journal has no header";
    return false;
  }
  return true;
}

bool ApplyJournal(std::u16string& text, const std::vector<TJournalEdit>& edits) {
  // Checked on lengths alone first, so a bad edit leaves the text as it was without a copy of it.
  std::int64_t length = static_cast<std::int64_t>(text.size());
  for (const TJournalEdit& e : edits) {
    // Each edit is checked against the length the earlier ones leave. With length 5, deleting 2 at
    // 3 and inserting 4 units passes and makes 7. Subtracting Pos from length avoids a sum of two
    // large numbers that could overflow.
    if (e.Pos < 0 || e.DeleteLength < 0 || e.Pos > length || e.DeleteLength > length - e.Pos) return false;
    length += static_cast<std::int64_t>(e.Insert.size()) - e.DeleteLength;
  }
  for (const TJournalEdit& e : edits)
    text.replace(static_cast<size_t>(e.Pos), static_cast<size_t>(e.DeleteLength), e.Insert);
  return true;
}

std::vector<std::string> ListJournals(const std::string& folder) {
  namespace fs = std::filesystem;
  std::vector<std::pair<fs::file_time_type, std::string>> found;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list, not an error.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".qjournal" || !it->is_regular_file(ec)) continue;
    found.emplace_back(it->last_write_time(ec), it->path().string());
  }
  // Pairs compare by time first and then by path, so the oldest journal comes first and equal
  // times keep a fixed order.
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

}  // namespace qarvin
