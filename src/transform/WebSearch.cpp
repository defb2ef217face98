#include "transform/WebSearch.h"

#include "encoding/Jis.h"
#include "encoding/Unicode.h"

namespace qarvin {
namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

void PutEscaped(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned char b : bytes) {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
}

std::string EncodeRun(std::u16string_view run, TQueryEncoding encoding) {
  switch (encoding) {
    case TQueryEncoding::ShiftJis: return EncodeShiftJis(run);
    case TQueryEncoding::EucJp: return EncodeEucJp(run);
    case TQueryEncoding::Utf8: break;
  }
  return EncodeUtf8(run);
}

}  // namespace

std::string EscapeSearchText(std::u16string_view Text, TQueryEncoding Encoding) {
  std::string out;
  out.reserve(Text.size() * 3);
  std::size_t i = 0;
  while (i < Text.size()) {
    const char16_t c = Text[i];
    if (c == u'\r' || c == u'\n' || c == u' ' || c == 0x3000) {
      out.push_back('+');
      ++i;
    } else if (c == u'%') {
      out += "%25";
      ++i;
    } else if (c == u'&') {
      out += "%26";
      ++i;
    } else if (IsAsciiLetter(c)) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else {
      // A run of characters that are escaped byte by byte, encoded together so that a surrogate pair
      // stays one character.
      std::size_t j = i + 1;
      while (j < Text.size()) {
        const char16_t d = Text[j];
        if (d == u'\r' || d == u'\n' || d == u' ' || d == 0x3000 || d == u'%' || d == u'&' || IsAsciiLetter(d)) break;
        ++j;
      }
      PutEscaped(out, EncodeRun(Text.substr(i, j - i), Encoding));
      i = j;
    }
  }
  return out;
}

std::string SearchAddress(TSearchEngine Engine, bool JapaneseOnly, std::u16string_view Text) {
  std::string address;
  switch (Engine) {
    case TSearchEngine::Google:
      address = JapaneseOnly ? "https://www.google.co.jp/search?hl=ja&lr=lang_ja&ie=UTF-8&oe=UTF-8&num=50&q="
                             : "https://www.google.co.jp/search?hl=ja&lr=&ie=UTF-8&oe=UTF-8&num=50&q=";
      break;
    case TSearchEngine::Yahoo:
      address = JapaneseOnly ? "https://search.yahoo.co.jp/search?&ei=UTF-8&fr=top_v2&x=wrt&meta=vl%3Dlang_ja&p="
                             : "https://search.yahoo.co.jp/search?&ei=UTF-8&fr=top_v2&x=wrt&meta=vl%3D&p=";
      break;
    case TSearchEngine::Wikipedia:
      // The search page with "go" (表示) as a query parameter: a "&" before the "?" would make it part
      // of the page name, and the encyclopedia would find no such page.
      address = "https://ja.wikipedia.org/wiki/%E7%89%B9%E5%88%A5:Search?go=%E8%A1%A8%E7%A4%BA&search=";
      break;
  }
  return address + EscapeSearchText(Text);
}

}  // namespace qarvin
