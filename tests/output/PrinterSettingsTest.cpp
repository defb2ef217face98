/*
 * Checks that printer settings survive a trip through XML, that odd values are brought into range,
 * and that paper sizes are looked up by number. WritePrinterXml emits elements in a fixed order,
 * and ReadPrinterXml fills a settings object from them. The reader forgives missing or bad values
 * but refuses a document it cannot accept as a whole, and then leaves the object as it was.
 * FindPaper searches the printer's own list before the built-in table.
 */
#include "output/PrinterSettings.h"

#include <gtest/gtest.h>

#include "output/PaperItems.h"

namespace qarvin {
namespace {

TEST(PrinterXml, WritesElementsInTheirOrderAndReadsThemBack) {
  // Nearly every number is different, so two swapped elements would show in the text or in the
  // comparison.
  TPrinterSettings s;
  s.ColumnCount = 2;
  s.ColumnSpace = 7;
  s.FontSize = 12;
  s.Footer = u"%p/%P <&>";
  s.FooterAlign = 2;
  s.Header = u"%F 日本";
  s.HeaderAlign = 1;
  s.MarginBottom = 11;
  s.MarginLeft = 12;
  s.LineGap = 1;
  s.MarginRight = 13;
  s.MarginTop = 14;
  s.PrintMode = 1;
  s.LineNumbers = true;
  s.NumberColor = 0x0000FF;
  s.NumberGap = 3;
  const std::string xml = WritePrinterXml(s);
  // Element names differ from some fields: LineGap is stored as marginline and NumberGap as
  // marginnumber. The colour is written in decimal, so 0x0000FF becomes 255, and the markup
  // characters in the footer are escaped.
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<printer>\n\t<columncount>2</columncount>\n"
            "\t<columnspace>7</columnspace>\n\t<fontsize>12</fontsize>\n\t<footer>%p/%P &lt;&amp;&gt;</footer>\n"
            "\t<footeralign>2</footeralign>\n\t<header>%F \xE6\x97\xA5\xE6\x9C\xAC</header>\n"
            "\t<headeralign>1</headeralign>\n\t<marginbottom>11</marginbottom>\n\t<marginleft>12</marginleft>\n"
            "\t<marginline>1</marginline>\n\t<marginright>13</marginright>\n\t<margintop>14</margintop>\n"
            "\t<printmode>1</printmode>\n\t<linenumber>true</linenumber>\n\t<numbercolor>255</numbercolor>\n"
            "\t<marginnumber>3</marginnumber>\n</printer>\n");
  TPrinterSettings back;
  ASSERT_TRUE(ReadPrinterXml(xml, back));
  EXPECT_EQ(back, s);
}

TEST(PrinterXml, ReadingDefaultsCaseAndClamping) {
  struct TCase {
    const char* Body;
    std::function<void(const TPrinterSettings&)> Check;
  } cases[] = {
      // Missing elements take the reading defaults; a column count of 0 becomes 1.
      {"", [](const TPrinterSettings& s) {
         EXPECT_EQ(s.ColumnCount, 1);
         EXPECT_EQ(s.ColumnSpace, 4);
         EXPECT_EQ(s.FontSize, 10);
         EXPECT_EQ(s.NumberGap, 0);
         EXPECT_EQ(s.NumberColor, 0u);
         EXPECT_FALSE(s.LineNumbers);
         EXPECT_TRUE(s.Header.empty());
       }},
      {"<linenumber>TRUE</linenumber>", [](const TPrinterSettings& s) { EXPECT_TRUE(s.LineNumbers); }},
      {"<linenumber>yes</linenumber>", [](const TPrinterSettings& s) { EXPECT_FALSE(s.LineNumbers); }},
      {"<fontsize>0</fontsize><columncount>9</columncount><marginleft>-5</marginleft><marginnumber>50</marginnumber>",
       [](const TPrinterSettings& s) {
         // Out-of-range numbers move to the nearest limit: 0 to 6, 9 to 3, -5 to 0 and 50 to 10.
         EXPECT_EQ(s.FontSize, 6);
         EXPECT_EQ(s.ColumnCount, 3);
         EXPECT_EQ(s.MarginLeft, 0);
         EXPECT_EQ(s.NumberGap, 10);
       }},
      {"<fontsize>12pt</fontsize><columnspace> 9 </columnspace><headeralign>7</headeralign>",
       [](const TPrinterSettings& s) {
         // "12pt" is not wholly a number, so the default 10 applies and not 12. Spaces around a
         // number are allowed.
         EXPECT_EQ(s.FontSize, 10);
         EXPECT_EQ(s.ColumnSpace, 9);
         EXPECT_EQ(s.HeaderAlign, 3);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Body);
    TPrinterSettings s;
    ASSERT_TRUE(ReadPrinterXml(std::string("<printer>") + c.Body + "</printer>", s));
    c.Check(s);
  }
}

TEST(PrinterXml, RefusesWhatIsNotAPrinterFile) {
  for (const char* bad : {"", "<printer>", "<other><fontsize>20</fontsize></other>",
                          "<!DOCTYPE printer [<!ENTITY x \"20\">]><printer><fontsize>&x;</fontsize></printer>"}) {
    TPrinterSettings s;
    // The value 17 is neither a default nor in any of the inputs, so it shows that a refused
    // document changed nothing. The last input is refused for its document type, so its entity is
    // not expanded to 20.
    s.FontSize = 17;
    EXPECT_FALSE(ReadPrinterXml(bad, s)) << bad;
    EXPECT_EQ(s.FontSize, 17);
  }
}

TEST(PaperItems, BuiltInTableAndPrinterListFirst) {
  ASSERT_NE(BuiltInPaper(9), nullptr);
  EXPECT_EQ(BuiltInPaper(9)->Name, u"DMPAPER_A4");
  EXPECT_EQ(BuiltInPaper(9)->Width, 210);
  EXPECT_EQ(BuiltInPaper(9)->Height, 297);
  EXPECT_EQ(BuiltInPaper(8)->Name, u"DMPAPER_A3");
  EXPECT_EQ(BuiltInPaper(13)->Width, 182);
  EXPECT_EQ(BuiltInPaper(13)->Height, 257);
  EXPECT_EQ(BuiltInPaper(1)->Name, u"DMPAPER_LETTER");
  // 68 is the last built-in number; 0 and 69 lie just outside the table and give null.
  EXPECT_NE(BuiltInPaper(68), nullptr);
  EXPECT_EQ(BuiltInPaper(0), nullptr);
  EXPECT_EQ(BuiltInPaper(69), nullptr);
  TPaperItemList printer{{9, u"A4 (printer)", 209, 296}};
  // The printer reports 209 by 296 for number 9, and its entry hides the built-in A4. Number 8 is
  // not in its list, so the table answers. A number found in neither gives null.
  EXPECT_EQ(FindPaper(printer, 9)->Name, u"A4 (printer)");
  EXPECT_EQ(FindPaper(printer, 8)->Name, u"DMPAPER_A3");
  EXPECT_EQ(FindPaper(printer, 500), nullptr);
}

}  // namespace
}  // namespace qarvin
