/*
 * Converts between code-page bytes and UTF-16 by handing 932 and UTF-8 to their own routines and
 * the remaining known ids to iconv. Both directions open a converter for the call, let it run
 * until it stops, and then deal with the cause: a full buffer is enlarged, a bad character is
 * replaced and stepped over. Afterwards they flush what the converter still holds and trim the
 * output to the bytes written. Decoding appends to the caller's string, whereas encoding returns a
 * new one.
 */
#include "encoding/CodePageConverter.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "encoding/Jis.h"
#include "encoding/Unicode.h"

namespace qarvin {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Owns one iconv descriptor for the length of a scope, so the early returns close it too. Copying
// is disabled because two owners would close the same descriptor twice.
class TIconv {
public:
  TIconv(const char* to, const char* from) : FHandle(iconv_open(to, from)) {}
  ~TIconv() {
    if (Valid()) iconv_close(FHandle);
  }
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  // iconv_open reports failure as -1 cast to the handle type, not as null.
  bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
  iconv_t Get() const { return FHandle; }

private:
  iconv_t FHandle;
};

}  // namespace

const char* IconvName(int codePage) {
  switch (codePage) {
    case 866: return "CP866";
    case 874: return "CP874";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1361: return "JOHAB";
    case 20936: return "GB2312";
    case 51949: return "EUC-KR";
    case 1250: return "CP1250";
    case 1251: return "CP1251";
    case 1252: return "CP1252";
    case 1253: return "CP1253";
    case 1254: return "CP1254";
    case 1255: return "CP1255";
    case 1256: return "CP1256";
    case 1257: return "CP1257";
    case 1258: return "CP1258";
    default: return nullptr;
  }
}

bool CodePageDecode(int codePage, const unsigned char* data, std::size_t size, bool strict,
                    std::u16string& out) {
  if (codePage == 932) return DecodeShiftJis(data, size, out) || !strict;
  if (codePage == 65001) {
    DecodeUtf8(data, size, out);
    return true;
  }
  const char* name = IconvName(codePage);
  if (!name) return false;
  TIconv cd("UTF-16LE", name);
  if (!cd.Valid()) return false;

  std::size_t base = out.size();
  // One unit per input byte plus some room is a first guess; the loop enlarges it on E2BIG. Text
  // already in `out` before `base` is kept.
  out.resize(base + size + 16);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(data));
  std::size_t inLeft = size;
  char* dst = reinterpret_cast<char*>(out.data() + base);
  std::size_t dstLeft = (out.size() - base) * 2;
  auto used = [&] { return static_cast<std::size_t>(dst - reinterpret_cast<char*>(out.data())); };
  // Resizing may move the string, so the write position is saved as a byte offset and rebuilt from
  // the new address. `used` counts from the start of the string, including the part before `base`.
  auto grow = [&](std::size_t extraUnits) {
    const std::size_t u = used();
    out.resize(out.size() + extraUnits);
    dst = reinterpret_cast<char*>(out.data()) + u;
    dstLeft = out.size() * 2 - u;
  };
  auto put = [&](char16_t c) {
    if (dstLeft < 2) grow(64);
    std::memcpy(dst, &c, 2);
    dst += 2;
    dstLeft -= 2;
  };
  while (inLeft > 0) {
    // iconv advances the pointers and counts past what it managed to convert, even when it fails,
    // so the next round resumes exactly at the spot that stopped it.
    const std::size_t r = iconv(cd.Get(), &in, &inLeft, &dst, &dstLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      grow(inLeft + 64);
      continue;
    }
    if (strict) return false;
    // EILSEQ: skip the bad byte; EINVAL: a sequence cut off by the end.
    put(kReplacement);
    // The cut-off tail gets a single U+FFFD however many bytes it has, since nothing can follow
    // it.
    if (errno == EINVAL) break;
    ++in;
    --inLeft;
    iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
  }
  // Converters that compose (CP1255, CP1258) hold the last character back until flushed.
  for (;;) {
    if (iconv(cd.Get(), nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno != E2BIG) break;
    grow(64);
  }
  out.resize(used() / 2);
  return true;
}

std::string CodePageEncode(int codePage, std::u16string_view text, bool* usedDefault) {
  if (codePage == 932) return EncodeShiftJis(text, usedDefault);
  if (usedDefault) *usedDefault = false;
  if (codePage == 65001) return EncodeUtf8(text);
  const char* name = IconvName(codePage);
  std::string out;
  if (!name) {
    // Without a converter each UTF-16 unit turns into one '?', so a surrogate pair gives two.
    // Empty text loses nothing and leaves the flag false.
    if (usedDefault) *usedDefault = !text.empty();
    out.assign(text.size(), '?');
    return out;
  }
  TIconv cd(name, "UTF-16LE");
  if (!cd.Valid()) {
    if (usedDefault) *usedDefault = !text.empty();
    out.assign(text.size(), '?');
    return out;
  }
  out.resize(text.size() * 2 + 16);
  char* in = const_cast<char*>(reinterpret_cast<const char*>(text.data()));
  std::size_t inLeft = text.size() * 2;
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  bool missing = false;
  auto grow = [&](std::size_t extra) {
    const std::size_t u = static_cast<std::size_t>(dst - out.data());
    out.resize(out.size() + extra);
    dst = out.data() + u;
    dstLeft = out.size() - u;
  };
  while (inLeft > 0) {
    const std::size_t r = iconv(cd.Get(), &in, &inLeft, &dst, &dstLeft);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      grow(inLeft + 64);
      continue;
    }
    // An unmappable character (or a lone surrogate): the default character stands for it.
    missing = true;
    if (dstLeft < 1) grow(64);
    *dst++ = '?';
    --dstLeft;
    // Steps are in bytes: 2 for a single unit, 4 for a full surrogate pair, so that D83D DE00
    // yields one '?' and not two.
    std::size_t skip = 2;
    char16_t c;
    std::memcpy(&c, in, 2);
    if (c >= 0xD800 && c <= 0xDBFF && inLeft >= 4) {
      char16_t d;
      std::memcpy(&d, in + 2, 2);
      if (d >= 0xDC00 && d <= 0xDFFF) skip = 4;
    }
    // EINVAL means the input ends inside a character, such as a high surrogate as the last unit;
    // its '?' is already written and nothing is left to convert.
    if (errno == EINVAL || skip > inLeft) break;
    in += skip;
    inLeft -= skip;
    iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
  }
  // Return to the initial shift state (stateful encodings).
  for (;;) {
    if (iconv(cd.Get(), nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1)) break;
    if (errno != E2BIG) break;
    grow(64);
  }
  out.resize(static_cast<std::size_t>(dst - out.data()));
  if (usedDefault) *usedDefault = missing;
  return out;
}

bool CodePageCanEncode(int codePage, std::u16string_view text) {
  if (codePage == 932) return CanEncodeShiftJis(text);
  if (codePage == 65001) return true;
  // Runs the whole conversion just for its flag, so the cost is that of encoding the text. An id
  // without a converter gives false unless the text is empty.
  bool usedDefault = false;
  CodePageEncode(codePage, text, &usedDefault);
  return !usedDefault;
}

}  // namespace qarvin
