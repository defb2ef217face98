// The document objects as scripts use them, on a real main window: lines against rows, the search,
// marks and highlight objects, and what every object does once its document is gone.
#include <QDate>
#include <QImage>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include "ScriptDocFixture.h"
#include "scripting/Messages.h"

namespace qarvin {

namespace {

using DocObjectsTest = ScriptDocFixture;

// A line of 50 characters at a wrap width of 20 columns takes three rows.
const std::u16string kWrapped = u"one\nabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX\nlast";

}  // namespace

TEST_F(DocObjectsTest, LinesAndRowsOfAWrappedText) {
  TWideEditor* e = Doc(kWrapped);
  e->SetWrapMode(1);
  e->SetWrapColumn(20);
  ASSERT_EQ(e->Strings().RowCount(), 5);
  const struct {
    const char* code;
    const char* value;
  } cases[] = {
      {"c.LineCount", "3"},
      {"c.RowCount", "5"},
      // Lines are read without their line break, all their rows together.
      {"c.LineString(0)", "one"},
      {"c.LineString(1).length", "50"},
      {"c.LineString[2]", "last"},
      {"[c.RowToLines(0), c.RowToLines(1), c.RowToLines(3), c.RowToLines(4), c.RowToLines(5), c.RowToLines(-1)].join()",
       "0,1,1,2,-1,-1"},
      {"[c.LinesToRow(0), c.LinesToRow(1), c.LinesToRow(2), c.LinesToRow(3)].join()", "0,1,4,-1"},
      // Offset 2 of the line's third row is offset 2 plus the two rows before it in the line.
      {"c.RowColToLineCol(3, 2) - c.GetRowString(1).length - c.GetRowString(2).length", "2"},
      {"[c.RowColToLineCol(0, 3), c.RowColToLineCol(9, 0), c.RowColToLineCol(0, -1)].join()", "-1,-1,-1"},
      {"c.GetRowString(0)", "one"},
      {"c.GetRowString(4) + c.GetRowString(7)", "last"},
      {"c.SelectLine(1); c.SelText.length", "50"},
      {"c.SelectRow(0); c.SelText", "one"},
      {"c.SelectRow(4); c.SelText", "last"},
      // On the third row of a line, column 0 is that row's start.
      {"c.SelStart = 2 + c.GetRowString(1).length + c.GetRowString(2).length + 4 + 3; c.Col = 0;"
       "[c.Row, c.Col, c.Line].join()", "3,0,1"},
      // Past its end, the caret goes to the row's last place before the line break.
      {"c.Col = 999; c.Col == c.GetRowString(3).length", "true"},
      {"c.Line = 2; [c.SelStart, c.SelLength, c.Line].join()", "55,0,2"},
      // Writing Row n goes to the start of line n - 1, as the rows that end a line count.
      {"c.Row = 2; c.SelStart", "4"},
      {"c.Row = 3; c.SelStart", "55"},
      {"c.Row = 1; c.SelStart", "0"},
      {"c.SelStart = 7; c.Row = 9; c.SelStart", "7"},
      {"c.SelStart = 4; c.SelLength = 3; [c.SelStartLine, c.SelEndLine].join()", "1,1"},
      {"c.SelStart = 2; c.SelLength = 60; [c.SelStartLine, c.SelEndLine].join()", "0,2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.code), c.value) << c.code;
}

TEST_F(DocObjectsTest, SelectionReadsTheSameWhicheverWayItWasMade) {
  TWideEditor* e = Doc(u"0123456789");
  e->Strings().SetAnchorPos(7);
  e->Strings().SetCaretPos(3);
  EXPECT_EQ(Eval("[c.SelStart, c.SelLength, c.SelText, c.Selected].join()"), "3,4,3456,true");
  EXPECT_EQ(Eval("c.SelLength = 2; c.SelText"), "34");
  EXPECT_EQ(Eval("c.SelStart = 20; [c.SelStart, c.Selected].join()"), "10,false");
}

TEST_F(DocObjectsTest, LineEditsAndTheirIndexErrors) {
  TWideEditor* e = Doc(u"one\ntwo\nthree");
  EXPECT_EQ(Eval("c.LineString[1] = 'TWO'; c.Text"), "one\nTWO\nthree");
  EXPECT_EQ(Eval("c.Insert(0, 'zero'); c.Insert(3, 'before three'); c.Text"), "zero\none\nTWO\nbefore three\nthree");
  EXPECT_EQ(Eval("c.DeleteLine(1); c.Add('four'); c.Text"), "zero\nTWO\nbefore three\nthree\nfour");
  EXPECT_EQ(Eval("c.Undo(); c.Undo(); c.Text"), "zero\none\nTWO\nbefore three\nthree");
  for (const char* code : {"c.LineString(5)", "c.LineString(-1)", "c.LineString[5] = 'x'", "c.Insert(5, 'x')"})
    EXPECT_EQ(Eval(code), Error(scriptmsg::kDocIndexRange)) << code;
  // The whole text takes any value that reads as a text, and goes back in one undo step.
  EXPECT_EQ(Eval("c.Text = 12; c.Text"), "12");
  EXPECT_EQ(Eval("c.Undo(); c.Text"), "zero\none\nTWO\nbefore three\nthree");
  e->SetText(u"");
  EXPECT_EQ(Eval("c.LineString(0)"), Error(scriptmsg::kDocIndexRange));
  EXPECT_EQ(Eval("c.Insert(0, 'x')"), Error(scriptmsg::kDocIndexRange));
  EXPECT_EQ(Eval("c.Add('first'); c.Add('second'); c.Text"), "first\nsecond");
}

// A loop reading lines in order gets them in runs; whatever changes the text in between (another call,
// or the program during an event loop turn inside one) shows in the next line read.
TEST_F(DocObjectsTest, ReadingLinesInOrderSeesEveryEdit) {
  std::u16string text;
  for (int i = 0; i < 300; ++i) text += (i ? u"\n" : u"") + (u"l" + QString::number(i).toStdU16String());
  struct {
    const char* edit;  // made when the loop stands at line 100
    const char* line150;
    bool fromProgram;  // the edit is the program's, during App.DoEvents()
  } const cases[] = {
      {"c.LineString[150] = 'X'", "X", false},
      {"c.Text = c.Text.replace('l150', 'Y')", "Y", false},
      {"s.ReplaceAll('l15', 'Z')", "Z0", false},
      {"c.SelStart = 0; c.SelLength = 0; c.SelText = 'new\\n'", "l149", false},
      {"App.DoEvents()", "P", true},
  };
  // The loop's bound read once, and read on every pass (a read that keeps the run).
  for (const char* bound : {"n", "c.LineCount"}) {
    for (const auto& c : cases) {
      TWideEditor* e = Doc(text);
      if (c.fromProgram) {
        QTimer::singleShot(0, &Form(), [e] {
          TBaseStrings& m = e->Strings();
          m.ReplaceRange(u"P", m.RowOffset(m.LineToRow(150)), 4);
        });
      }
      const std::string code = std::string("var n = c.LineCount, out = [];\n"
                                           "for (var i = 0; i < ") + bound + "; i++) { if (i === 100) { " +
                               c.edit + "; } out.push(c.LineString(i)); }\n"
                               "var now = c.Text.split('\\n');\n"
                               "[out[150], out.length === (" + bound + " === n ? n : now.length),"
                               " out.slice(100).every(function (x, j) { return x === now[j + 100]; })].join()";
      EXPECT_EQ(Eval(code), std::string(c.line150) + ",true,true") << c.edit << " / " << bound;
    }
  }
}

// With a run of lines going, an index past the end still raises the index error, and a document closed
// during App.DoEvents() raises the invalid-object error on the next line read.
TEST_F(DocObjectsTest, ReadingLinesInOrderKeepsTheErrors) {
  std::u16string text;
  for (int i = 0; i < 100; ++i) text += u"line\n";
  TWideEditor* e = Doc(text);
  EXPECT_EQ(Eval("var n = c.LineCount; for (var i = 0; i <= n; i++) c.LineString(i);"), Error(scriptmsg::kDocIndexRange));
  EXPECT_EQ(Eval("var n = c.LineCount; for (var i = 0; i < n; i++) c.LineString(i); i"), "101");
  EXPECT_EQ(Eval("var k = c.LineCount - 1; for (var i = 0; i < k; i++) c.LineString(i); c.LineString(k + 1)"),
            Error(scriptmsg::kDocIndexRange));
  EXPECT_EQ(Eval("for (var i = 0; i < 50; i++) c.LineString(i); [c.LineString(50), c.LineString(-1)].join()"),
            Error(scriptmsg::kDocIndexRange));
  QTimer::singleShot(0, &Form(), [&] { Form().CloseDocument(Tabs().IndexOfEditor(e)); });
  EXPECT_EQ(Eval("for (var i = 0; i < 50; i++) c.LineString(i); App.DoEvents(); c.LineString(50)"),
            Error(scriptmsg::kDocumentInvalid));
  EXPECT_EQ(Tabs().IndexOfEditor(e), -1);
}

TEST_F(DocObjectsTest, WrapToReturnMakesEverySoftWrapALineBreakInOneStep) {
  TWideEditor* e = Doc(kWrapped);
  e->SetWrapMode(1);
  e->SetWrapColumn(20);
  // Every row becomes a line of its own.
  std::u16string rows;
  for (int row = 0; row < e->Strings().RowCount(); ++row)
    rows += (row ? u"\n" : u"") + e->Strings().Copy(e->Strings().RowOffset(row), e->Strings().RowAttr(row)->Length);
  EXPECT_EQ(Eval("c.SelStart = 30; [c.WrapToReturn(), c.SelStart, c.LineCount].join()"), "true,0,5");
  EXPECT_EQ(e->GetText(), rows);
  EXPECT_EQ(Eval("c.WrapToReturn()"), "false");
  EXPECT_EQ(Eval("c.Undo(); c.LineCount"), "3");
  EXPECT_EQ(e->GetText(), kWrapped);
  e->SetText(u"");
  EXPECT_EQ(Eval("c.WrapToReturn()"), "false");
}

TEST_F(DocObjectsTest, InsertDateTimeWritesTheLettersAtTheSelection) {
  TWideEditor* e = Doc(u"[]");
  Eval("c.SelStart = 1; c.InsertDateTime(\"yyyy-mm-dd hh:mm:ss.zzz 'd' AM/PM\")");
  const QString text = QString::fromStdU16String(e->GetText());
  const QRegularExpression shape(QStringLiteral(R"(^\[(\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3}) d (.+)\]$)"));
  const QRegularExpressionMatch match = shape.match(text);
  ASSERT_TRUE(match.hasMatch()) << text.toStdString();
  // A twelve-hour clock; "mm" after the hour is the minute, a number below 60, not the month.
  EXPECT_LE(match.captured(4).toInt(), 12);
  EXPECT_LT(match.captured(5).toInt(), 60);
  EXPECT_TRUE(match.captured(8) == QLocale::system().amText() || match.captured(8) == QLocale::system().pmText());
  EXPECT_EQ(match.captured(1).toInt(), QDate::currentDate().year());
}

TEST_F(DocObjectsTest, SearchExecuteAndReplace) {
  TWideEditor* e = Doc(u"Alpha beta alpha BETA");
  e->SetSelStart(3);
  const struct {
    const char* code;
    const char* value;
  } cases[] = {
      {"[s.MatchCase, s.WholeWord, s.Regexp, s.EscSeq, s.Highlight, s.ZeroMatch, s.MatchPos, s.MatchLen].join()",
       "true,false,false,false,false,false,-1,-1"},
      {"[s.Execute('alpha'), s.MatchPos, s.MatchLen].join()", "true,11,5"},
      {"[s.Execute('alpha', 12), s.MatchPos].join()", "false,-1"},
      {"s.MatchCase = false; [s.Execute('alpha'), s.MatchPos].join()", "true,0"},
      {"[s.Execute('alpha', 1), s.MatchPos].join()", "true,11"},
      {"[s.Execute('beta', 21, false), s.MatchPos].join()", "true,17"},
      {"[s.Execute('beta', 16, false), s.MatchPos].join()", "true,6"},
      {"s.WholeWord = true; [s.Execute('alph'), s.MatchPos].join()", "false,-1"},
      {"s.WholeWord = false; s.Regexp = true; [s.Execute('b(e)t(a)'), s.MatchPos, s.MatchLen].join()", "true,6,4"},
      // A pattern that does not compile changes nothing.
      {"[s.Execute('('), s.MatchPos].join()", "false,6"},
      {"[s.Execute(''), s.MatchPos].join()", "false,6"},
      // The caret stays where it was.
      {"c.SelStart", "3"},
      // The template is expanded against the last match, even after the text changed.
      {"c.Text = 'xx ' + c.Text; s.Replace(9, 4, '[$2$1]'); c.Text", "xx Alpha [ae] alpha BETA"},
      {"s.Regexp = false; s.EscSeq = true; s.Replace(0, 2, 'a\\\\tb'); c.Text", "a\tb Alpha [ae] alpha BETA"},
      {"s.EscSeq = false; s.Replace(0, 3, 'a\\\\tb'); c.Text", "a\\tb Alpha [ae] alpha BETA"},
      // A selection that cannot be that long replaces nothing.
      {"s.Replace(20, 40, 'x'); c.Text", "a\\tb Alpha [ae] alpha BETA"},
      // With case the expression runs on the JIT engine: its groups are the ones expanded.
      {"s.Regexp = true; s.MatchCase = true; [s.Execute('B(E)T(A)'), s.MatchPos].join()", "true,22"},
      {"s.Replace(22, 4, '<$2$1>'); c.Text", "a\\tb Alpha [ae] alpha <AE>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.code), c.value) << c.code;
}

TEST_F(DocObjectsTest, ReplaceAllIsOnePassAndOneUndoStep) {
  const struct {
    std::u16string text;
    const char* setup;
    const char* call;
    const char* result;
    std::u16string after;
  } cases[] = {
      {u"aaa", "", "s.ReplaceAll('a', 'b')", "3", u"bbb"},
      {u"aaa", "", "s.ReplaceAll('a')", "3", u""},
      {u"abc", "s.Regexp = true; s.ZeroMatch = true;", "s.ReplaceAll('x*', '-')", "3", u"-a-b-c"},
      {u"abc", "s.Regexp = true;", "s.ReplaceAll('x*', '-')", "0", u"abc"},
      {u"a1 b22 c333", "s.Regexp = true;", "s.ReplaceAll('([a-z])(\\\\d+)', '$2$1')", "3", u"1a 22b 333c"},
      // Matches after the start only; the text before it still counts as context.
      {u"cat cat cat", "s.WholeWord = true;", "s.ReplaceAll('cat', 'dog', 5)", "1", u"cat cat dog"},
      {u"ab ab", "", "s.ReplaceAll('ab', 'abab')", "2", u"abab abab"},
      {u"line\nline", "s.EscSeq = true;", "s.ReplaceAll('e\\\\nl', '|')", "1", u"lin|ine"},
      {u"A a", "s.MatchCase = false;", "s.ReplaceAll('a', 'x')", "2", u"x x"},
      {u"abc", "s.Regexp = true;", "s.ReplaceAll('(', 'x')", "-1", u"abc"},
      {u"abc", "", "s.ReplaceAll('', 'x')", "0", u"abc"},
  };
  for (const auto& c : cases) {
    TWideEditor* e = Doc(c.text);
    EXPECT_EQ(Eval(std::string(c.setup) + c.call), c.result) << c.call;
    EXPECT_EQ(e->GetText(), c.after) << c.call;
    EXPECT_EQ(Eval("c.CanUndo"), c.after == c.text ? "false" : "true") << c.call;
    if (c.after != c.text) {
      Eval("c.Undo()");
      EXPECT_EQ(e->GetText(), c.text) << c.call;
      EXPECT_EQ(Eval("c.CanUndo"), "false") << c.call;
    }
  }
}

TEST_F(DocObjectsTest, MarksAddRemoveAndMoveTheCaret) {
  TWideEditor* e = Doc(u"l0\nl1\nl2\nl3\nl4");
  const struct {
    const char* code;
    const char* value;
  } cases[] = {
      {"m.Count", "0"},
      {"[m.Add(3), m.Add(3), m.Count].join()", "true,false,1"},
      {"[m.Add(1), m.Add(5), m.Add(-1), m.Count].join()", "true,false,false,2"},
      {"[m.Line(0), m.Line(1)].join()", "1,3"},
      {"c.SelStart = 0; [m.GotoNext(), c.Line, m.GotoNext(), c.Line, m.GotoNext(), c.Line].join()", "true,1,true,3,false,3"},
      {"c.SelStart = 13; [m.GoToPrev(), c.Line, m.GoToPrev(), c.Line, m.GoToPrev()].join()", "true,3,true,1,false"},
      {"[m.MoveTo(1), c.SelStart, m.MoveTo(2), m.MoveTo(-1)].join()", "true,9,false,false"},
      {"[m.Remove(1), m.Remove(1), m.Count, m.Line(0)].join()", "true,false,1,3"},
      {"m.Clear(); m.Count", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Eval(c.code), c.value) << c.code;
  EXPECT_EQ(e->MarkCount(), 0);
  for (const char* code : {"m.Line(0)", "m.Add(2); m.Line(1)", "m.Line(-1)"})
    EXPECT_EQ(Eval(code), Error(scriptmsg::kMarksIndex)) << code;
  EXPECT_EQ(e->MarkCount(), 1);
  EXPECT_EQ(e->MarkAt(0), 6);
}

// The highlight is drawn: yellow cells appear where the text is found and go with an empty text.
TEST_F(DocObjectsTest, HighlightIsHandedToTheViewOnUpdate) {
  Shown();
  TWideEditor* e = Doc(u"find the needle in the needle stack");
  Pump();
  auto yellow = [&] {
    const QImage image = e->RenderImage();
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == qRgb(255, 255, 0) ? 1 : 0;
    return n;
  };
  EXPECT_EQ(Eval("[h.MatchCase, h.WholeWord, h.Regexp, h.EscSeq, h.Color, h.BkColor, h.Bold, h.Italic, h.Underline,"
                 " h.SearchText].join()"),
            "true,false,false,false,0,65535,true,false,false,");
  Eval("h.SearchText = 'needle';");
  EXPECT_EQ(yellow(), 0);  // stored only, until Update
  Eval("h.Update();");
  const int one = yellow();
  EXPECT_GT(one, 0);
  Eval("h.Regexp = true; h.SearchText = 'n[e]+dle|stack'; h.Update();");
  EXPECT_GT(yellow(), one);
  Eval("h.SearchText = ''; h.Update();");
  EXPECT_EQ(yellow(), 0);
}

TEST_F(DocObjectsTest, ModifiedFalseMakesTheSavePointAndClearsTheChangeMarks) {
  TWideEditor* e = Doc(u"abc");
  EXPECT_EQ(Eval("d.Modified = false; d.Modified"), "false");
  Eval("c.SelStart = 3; c.SelText = 'd';");
  ASSERT_TRUE(e->Modified());
  ASSERT_TRUE(e->Strings().RowAttr(0)->Changed);
  EXPECT_EQ(Eval("d.Modified = false; [d.Modified, c.CanUndo].join()"), "false,true");
  EXPECT_FALSE(e->Strings().RowAttr(0)->Changed);
  EXPECT_EQ(Eval("d.Modified = true"), Error(scriptmsg::kModifiedTrue));
  // Undoing past the save point makes the document modified again.
  Eval("c.Undo();");
  EXPECT_TRUE(e->Modified());
}

TEST_F(DocObjectsTest, SubObjectsAreMadeOnceForTheirDocument) {
  Doc(u"x");
  EXPECT_EQ(Eval("[d.Caret === c, d.Search === s, d.Marks === m, d.Highlight === h].join()"), "true,true,true,true");
  EXPECT_EQ(Eval("var d2 = Documents.NewActiveDocument(); d2.Search === s"), "false");
}

// After its document was closed, every object of it raises the invalid-object error, also when the
// document went while the script waited in DoEvents.
TEST_F(DocObjectsTest, ObjectsOfAClosedDocumentRaiseTheInvalidObjectError) {
  TWideEditor* e = Doc(u"text");
  Doc(u"other");
  const int index = Tabs().IndexOfEditor(e);
  Eval("d = Documents.NewDocument(" + std::to_string(index) + "); c = d.Caret; s = d.Search; m = d.Marks; h = d.Highlight;");
  QTimer::singleShot(0, &Form(), [&] { Form().CloseDocument(Tabs().IndexOfEditor(e)); });
  const std::string log = Eval(
      "var log = [];\n"
      "log.push(c.Text);\n"
      "App.DoEvents();\n"
      "var calls = [function () { return d.FileName; }, function () { return d.Caret; },"
      " function () { d.Modified = false; }, function () { return c.Text; }, function () { c.SelStart = 0; },"
      " function () { return c.LineString(0); }, function () { return s.Execute('t'); },"
      " function () { return s.MatchPos; }, function () { return m.Count; }, function () { return m.Add(0); },"
      " function () { h.Update(); }, function () { return h.Color; }, function () { c.Text = 'x'; }];\n"
      "for (var i = 0; i < calls.length; ++i) {\n"
      "  try { calls[i](); log.push('answered'); } catch (e) { log.push(e.message); }\n"
      "}\n"
      "log.join('|')");
  const std::string invalid = Utf8(scriptmsg::kDocumentInvalid);
  std::string expected = "text";
  for (int i = 0; i < 13; ++i) expected += "|" + invalid;
  EXPECT_EQ(log, expected);
  EXPECT_EQ(Tabs().IndexOfEditor(e), -1);
  // The collection itself works on.
  EXPECT_EQ(Eval("Documents.NewActiveDocument().Caret.Text"), "other");
}

}  // namespace qarvin
