/*
 * Turns command lines into requests to open files, and carries arguments from one process to
 * another. ResolveArguments makes names absolute against the sender's working folder and
 * EncodeHandOver packs them into bytes; DecodeHandOver gives back the text whose lines
 * ParseCommandLine reads. IsCommandLineSwitch decides for both ResolveArguments and
 * ParseCommandLine what a switch is, so the two agree on which arguments are left alone.
 */
#include "files/OpenRequests.h"

#include <sys/stat.h>

#include <charconv>
#include <filesystem>

#include "encoding/Unicode.h"

namespace qarvin {

namespace {

// The number of a switch: the whole rest of the argument must be a decimal integer.
bool SwitchNumber(std::u16string_view arg, std::int32_t& value) {
  // Two characters of switch and at least one of number. The upper bound leaves 12 for the number,
  // enough for "-2147483648" with its 11.
  if (arg.size() < 3 || arg.size() > 14) return false;
  std::string digits;
  for (size_t i = 2; i < arg.size(); ++i) {
    char16_t c = arg[i];
    if (!((c >= u'0' && c <= u'9') || (c == u'-' && i == 2) || (c == u'+' && i == 2))) return false;
    digits.push_back(static_cast<char>(c));
  }
  const char* first = digits.data();
  // from_chars accepts a minus sign but no plus, so the plus is stepped over; a sign without
  // digits fails there.
  if (*first == '+') ++first;
  long long v = 0;
  auto [end, ec] = std::from_chars(first, digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return false;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<std::int32_t>(v);
  return true;
}

std::string ToPath(const std::u16string& path) { return EncodeUtf8(path); }

// The absolute, normalised form of a path (".." and "." folded, links kept as the user named them).
std::u16string LongPathForm(const std::u16string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(ToPath(path)), ec);
  if (ec) return path;
  return DecodeUtf8(p.lexically_normal().string());
}

}  // namespace

bool IsCommandLineSwitch(std::u16string_view arg) {
  if (arg == u"/n") return true;
  if (arg.size() < 3 || arg[0] != u'/') return false;
  switch (arg[1]) {
    case u'r': case u'c': case u's': case u'l': case u'e': {
      std::int32_t v;
      return SwitchNumber(arg, v);
    }
    default:
      return false;
  }
}

std::vector<TFileInfoRec> ParseCommandLine(std::u16string_view text, const TFileExists& exists) {
  std::vector<TFileInfoRec> list;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string line(text.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one line break.
    if (end < text.size() && text[end] == u'\r' && start < text.size() && text[start] == u'\n') ++start;
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    // The file test comes before the switch test, so an existing file whose path looks like a
    // switch is still opened as a file.
    if (exists(line)) {
      TFileInfoRec rec;
      rec.Path = LongPathForm(line);
      list.push_back(std::move(rec));
    } else if (!list.empty() && IsCommandLineSwitch(line)) {
      if (line == u"/n") {
        // The newest request is moved out before clear() destroys the list: files a and b followed
        // by /n leave only b.
        TFileInfoRec last = std::move(list.back());
        last.ReadOnly = true;
        list.clear();
        list.push_back(std::move(last));
      } else {
        std::int32_t n = 0;
        // IsCommandLineSwitch has already converted this number once, so the result needs no test
        // here.
        SwitchNumber(line, n);
        TFileInfoRec& rec = list.back();
        switch (line[1]) {
          case u'r': if (n > 0) rec.Line = n; break;
          case u'c': if (n > 0) rec.Column = n; break;
          case u's': if (n > 0) rec.Position = n; break;
          case u'l': if (n > 0) rec.SelLength = n; break;
          // Zero and negative values are taken too, since -1 asks for detection.
          case u'e': rec.CodePage = n; break;
        }
      }
    }
    if (end == text.size()) break;
  }
  return list;
}

std::vector<TFileInfoRec> ParseCommandLine(std::u16string_view text) {
  return ParseCommandLine(text, [](const std::u16string& path) {
    struct stat st;
    return ::stat(ToPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
  });
}

std::vector<std::u16string> ResolveArguments(const std::vector<std::u16string>& args, const std::string& workDir) {
  std::vector<std::u16string> out;
  out.reserve(args.size());
  for (const std::u16string& arg : args) {
    // Arguments that start with "/" pass through unchanged, without normalising.
    if (arg.empty() || IsCommandLineSwitch(arg) || arg[0] == u'/') {
      out.push_back(arg);
      continue;
    }
    std::filesystem::path p = std::filesystem::path(workDir) / std::filesystem::path(ToPath(arg));
    out.push_back(DecodeUtf8(p.lexically_normal().string()));
  }
  return out;
}

std::string EncodeHandOver(const std::vector<std::u16string>& args) {
  if (args.empty()) return {};
  std::u16string joined;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) joined.push_back(u'\n');
    joined += args[i];
  }
  // DecodeHandOver refuses a payload without this closing NUL, so one cut short at an earlier unit
  // is noticed. The single argument "a" gives the bytes 61 00 00 00.
  joined.push_back(u'\0');
  std::string bytes;
  bytes.reserve(joined.size() * 2);
  for (char16_t c : joined) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

bool DecodeHandOver(std::string_view payload, std::u16string& text, std::size_t maxBytes) {
  text.clear();
  if (payload.empty()) return true;
  if (payload.size() > maxBytes || payload.size() % 2 != 0) return false;
  const size_t units = payload.size() / 2;
  text.reserve(units);
  for (size_t i = 0; i < units; ++i) {
    const auto lo = static_cast<unsigned char>(payload[2 * i]);
    const auto hi = static_cast<unsigned char>(payload[2 * i + 1]);
    text.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  // The payload is neither empty nor odd by now, so there is at least one unit and back() is
  // valid.
  if (text.back() != u'\0') {
    text.clear();
    return false;
  }
  text.pop_back();
  return true;
}

}  // namespace qarvin
