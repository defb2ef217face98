/*
 * Keeps the print setup inside its permitted ranges and converts it to and from an XML document
 * with a root element named printer. Reading parses the bytes, refuses any document type
 * declaration, fills a copy of the caller's settings through IntOf and BoolOf, clamps the copy and
 * only then assigns it back. Writing builds the same elements in a fixed order and collects the
 * serialised bytes in a TWriter. The page range and the first line number are not stored, so
 * reading leaves those to the caller's values, clamped.
 */
#include "output/PrinterSettings.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "encoding/Unicode.h"

namespace qarvin {

void TPrinterSettings::Clamp() {
  FontSize = std::clamp(FontSize, 6, 30);
  // The unsigned fields cannot be negative, so an upper bound is enough for them.
  HeaderAlign = std::min<uint8_t>(HeaderAlign, 3);
  FooterAlign = std::min<uint8_t>(FooterAlign, 3);
  ColumnCount = std::clamp(ColumnCount, 1, 3);
  ColumnSpace = std::clamp(ColumnSpace, 0, 100);
  MarginLeft = std::clamp(MarginLeft, 0, 100);
  MarginRight = std::clamp(MarginRight, 0, 100);
  MarginTop = std::clamp(MarginTop, 0, 100);
  MarginBottom = std::clamp(MarginBottom, 0, 100);
  LineGap = std::clamp(LineGap, 0, 100);
  NumberGap = std::clamp(NumberGap, 0, 10);
  PrintMode = std::min<uint8_t>(PrintMode, 1);
  RangeMode = std::min<uint8_t>(RangeMode, 1);
  FirstPage = std::clamp(FirstPage, 1, 999999);
  // FirstPage must be clamped first because it is the lower bound here: a range of 20 to 5 becomes
  // 20 to 20.
  LastPage = std::clamp(LastPage, FirstPage, 999999);
  FirstLineNumber = std::max(FirstLineNumber, 0);
}

namespace {

// Surrounding XML blanks are ignored, but the rest must be one whole decimal number: "12px", an
// empty element and a missing one all give def.
int32_t IntOf(pugi::xml_node root, const char* name, int32_t def) {
  const char* s = root.child(name).text().get();
  const char* end = s + std::strlen(s);
  while (s < end && (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')) ++s;
  while (end > s && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
  if (s == end) return def;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s, end, v);
  // The upper limit is that of an unsigned 32-bit value, so a colour may be written either way:
  // 4294967295 and -1 both return -1.
  if (ec != std::errc() || p != end || v < INT32_MIN || v > UINT32_MAX) return def;
  return static_cast<int32_t>(v);
}

// Blanks are not trimmed here as they are in IntOf, so any text but the two words, in whatever
// case, gives def.
bool BoolOf(pugi::xml_node root, const char* name, bool def) {
  std::string s = root.child(name).text().get();
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (s == "true") return true;
  if (s == "false") return false;
  return def;
}

struct TWriter : pugi::xml_writer {
  std::string Out;
  // pugixml may deliver the document in several blocks, so each one is appended.
  void write(const void* data, size_t size) override { Out.append(static_cast<const char*>(data), size); }
};

}  // namespace

bool ReadPrinterXml(std::string_view Bytes, TPrinterSettings& Settings) {
  pugi::xml_document doc;
  // Without parse_doctype pugixml would skip a document type silently and the loop below could not
  // see it.
  const unsigned options = pugi::parse_default | pugi::parse_doctype;
  if (!doc.load_buffer(Bytes.data(), Bytes.size(), options, pugi::encoding_auto)) return false;
  for (pugi::xml_node n : doc.children())
    if (n.type() == pugi::node_doctype) return false;
  pugi::xml_node root = doc.child("printer");
  if (!root) return false;
  // Starting from a copy preserves the fields that have no element, such as RangeMode and
  // FirstPage.
  TPrinterSettings s = Settings;
  // The default 0 is outside the range; Clamp below turns it into one column.
  s.ColumnCount = IntOf(root, "columncount", 0);
  s.ColumnSpace = IntOf(root, "columnspace", 4);
  s.FontSize = IntOf(root, "fontsize", 10);
  s.Footer = DecodeUtf8(root.child("footer").text().get());
  // Clamping comes before the narrowing, since 256 cast straight to eight bits would become 0
  // instead of 3.
  s.FooterAlign = static_cast<uint8_t>(std::clamp(IntOf(root, "footeralign", 0), 0, 3));
  s.Header = DecodeUtf8(root.child("header").text().get());
  s.HeaderAlign = static_cast<uint8_t>(std::clamp(IntOf(root, "headeralign", 0), 0, 3));
  s.MarginBottom = IntOf(root, "marginbottom", 0);
  s.MarginLeft = IntOf(root, "marginleft", 0);
  s.LineGap = IntOf(root, "marginline", 0);
  s.MarginRight = IntOf(root, "marginright", 0);
  s.MarginTop = IntOf(root, "margintop", 0);
  s.PrintMode = static_cast<uint8_t>(std::clamp(IntOf(root, "printmode", 0), 0, 1));
  s.LineNumbers = BoolOf(root, "linenumber", false);
  s.NumberColor = static_cast<uint32_t>(IntOf(root, "numbercolor", 0));
  s.NumberGap = IntOf(root, "marginnumber", 0);
  s.Clamp();
  Settings = s;
  return true;
}

std::string WritePrinterXml(const TPrinterSettings& Settings) {
  pugi::xml_document doc;
  pugi::xml_node decl = doc.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node root = doc.append_child("printer");
  // Values are set as text nodes, so pugixml escapes characters such as & in a header when it
  // saves.
  auto add = [&](const char* name, const std::string& value) { root.append_child(name).text().set(value.c_str()); };
  auto num = [&](const char* name, int64_t v) { add(name, std::to_string(v)); };
  num("columncount", Settings.ColumnCount);
  num("columnspace", Settings.ColumnSpace);
  num("fontsize", Settings.FontSize);
  add("footer", EncodeUtf8(Settings.Footer));
  num("footeralign", Settings.FooterAlign);
  add("header", EncodeUtf8(Settings.Header));
  num("headeralign", Settings.HeaderAlign);
  num("marginbottom", Settings.MarginBottom);
  num("marginleft", Settings.MarginLeft);
  num("marginline", Settings.LineGap);
  num("marginright", Settings.MarginRight);
  num("margintop", Settings.MarginTop);
  num("printmode", Settings.PrintMode);
  add("linenumber", Settings.LineNumbers ? "true" : "false");
  // Stored as the signed 32-bit value the colour is on the platform ("none" reads back as itself).
  num("numbercolor", static_cast<int32_t>(Settings.NumberColor));
  num("marginnumber", Settings.NumberGap);
  TWriter w;
  doc.save(w, "\t", pugi::format_default, pugi::encoding_utf8);
  return w.Out;
}

}  // namespace qarvin
