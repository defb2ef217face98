// Work the editor leaves for the event loop: parsing below the views, and what it holds while hidden.
#include <QElapsedTimer>
#include <QImage>

#include "EditorFixture.h"
#include "syntax/Foundation.h"
#include "syntax/ParseSource.h"
#include "syntax/StringParser.h"

namespace qarvin {
namespace {

QColor Bgr(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

int CountNear(const QImage& img, const QRect& r, const QColor& c, int tolerance = 90) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor p = img.pixelColor(x, y);
      if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) <= tolerance) ++n;
    }
  return n;
}

constexpr uint32_t kReservedColour = 0x0000FF;  // red
constexpr uint32_t kCommentColour = 0x00C000;   // green
constexpr uint16_t kBracketRegion = 93;          // the run kind of an open bracket region

class BackgroundTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    FType.ReserveList.Add(TReserveRec{u"int", kReservedColour, clNone, 0, 1});
    FType.ReserveList.SortUnique();
    FType.ReserveList.BuildHash();
    TBracketRec comment;
    comment.StartText = u"/*";
    comment.EndText = u"*/";
    comment.Fore = kCommentColour;
    FType.Brackets.Add(comment);
  }
  void TearDown() override {
    E().SetFileType(nullptr);
    EditorFixture::TearDown();
  }
  // Lines of "int x;", enough that the background has work left after the first screen.
  static std::u16string Lines(int n) {
    std::u16string text;
    for (int i = 0; i < n; ++i) text += u"int x;\n";
    return text;
  }
  QRect Cells(int row, int from, int to) {
    const int x0 = E().TextOriginX() + M().ColToX(from, row);
    const int x1 = E().TextOriginX() + M().ColToX(to, row);
    return QRect(x0, E().RowY(row), x1 - x0, E().RowHeight() - 2);
  }
  // Lets the event loop run until the editor has no background work left (bounded).
  bool RunUntilIdle() {
    QElapsedTimer t;
    t.start();
    while (E().BackgroundWorkPending() && t.elapsed() < 20000) QApplication::processEvents();
    return !E().BackgroundWorkPending();
  }
  // Every row's state against a parse of the same text from scratch (the rows are the text's lines).
  void ExpectStatesOfAFullParse() {
    TTextRows full(Text());
    ASSERT_EQ(full.RowCount(), M().RowCount());
    FType.CreateParser(full)->ParseRows(0, full.RowCount() - 1);
    for (int r = 0; r < full.RowCount(); ++r) {
      ASSERT_TRUE(M().RowAttr(r)->Parsed) << r;
      ASSERT_TRUE(M().RowStates().Get(M().RowAttr(r)->State) == full.RowStates().Get(full.RowState(r))) << r;
    }
  }
  TFoundation FType;
};

TEST_F(BackgroundTest, LoadingParsesOnlyTheFirstScreenAndTheEventLoopTheRest) {
  SetText(Lines(20000));
  E().SetFileType(&FType);
  E().RenderImage();
  EXPECT_GT(E().ParsedRows(), E().TopRow() + E().VisibleRows());
  EXPECT_LT(E().ParsedRows(), 1000) << "the rows below the first screen wait for the event loop";
  EXPECT_TRUE(E().BackgroundWorkPending());
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(E().ParsedRows(), M().RowCount());
  ExpectStatesOfAFullParse();
}

TEST_F(BackgroundTest, AnOpenedCommentReachesTheEndThroughTheEventLoop) {
  SetText(Lines(20000), 0);
  E().SetFileType(&FType);
  ASSERT_TRUE(RunUntilIdle());
  Select(3 * 7, 3 * 7);
  Type(QStringLiteral("/*"));
  // The keystroke parsed the rows on screen, not the document.
  EXPECT_LT(E().ParsedRows(), 1000);
  EXPECT_EQ(M().RowStates().Get(M().RowAttr(10)->State).CarryKind, kBracketRegion);
  ASSERT_TRUE(RunUntilIdle());
  ExpectStatesOfAFullParse();
  EXPECT_EQ(M().RowStates().Get(M().RowAttr(19000)->State).CarryKind, kBracketRegion);
  // Closing it before the background is done: the half-finished walk ends where a full parse does.
  Type(QStringLiteral("*/"));
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  ASSERT_TRUE(RunUntilIdle());
  ExpectStatesOfAFullParse();
  EXPECT_EQ(M().RowStates().Get(M().RowAttr(19000)->State).CarryKind, 0);
}

TEST_F(BackgroundTest, PaintingBelowTheParsedRowParsesDownToItFirst) {
  SetText(Lines(20000), 0);
  E().SetFileType(&FType);
  ASSERT_TRUE(RunUntilIdle());
  Select(0, 0);
  Type(QStringLiteral("/*"));
  ASSERT_LT(E().ParsedRows(), 15000);
  // Straight to a row far below the parsed one, before the event loop had a turn.
  E().SetTopRow(15000);
  const QImage img = E().RenderImage();
  EXPECT_GT(E().ParsedRows(), 15000 + E().VisibleRows() - 1);
  EXPECT_GT(CountNear(img, Cells(15002, 0, 3), Bgr(kCommentColour)), 8) << "comment colour, from the fresh states";
  EXPECT_EQ(CountNear(img, Cells(15002, 0, 3), Bgr(kReservedColour)), 0) << "not the reserved word's colour";
  // The window's own paint does the same.
  E().SetTopRow(17000);
  E().viewport()->repaint();
  EXPECT_GT(E().ParsedRows(), 17000 + E().VisibleRows() - 1);
}

TEST_F(BackgroundTest, AHiddenEditorReleasesItsBackBuffer) {
  SetText(u"abc\n");
  E().viewport()->repaint();
  EXPECT_TRUE(E().HasBackBuffer());
  E().hide();
  QApplication::processEvents();
  EXPECT_FALSE(E().HasBackBuffer());
  E().show();
  QApplication::processEvents();
  E().viewport()->repaint();
  EXPECT_TRUE(E().HasBackBuffer());
}

}  // namespace
}  // namespace qarvin

#include <random>

#include "text/CharClass.h"

namespace qarvin {
namespace {

// Words on a line far longer than the window the finder looks at: double clicks and Ctrl+Left/Right
// find what the finder finds over the whole line.
TEST_F(BackgroundTest, WordsOnAVeryLongLineAreTheWholeLinesWords) {
  const char16_t* const pieces[] = {u"alpha", u" ", u"beta_12", u"  ", u"\t", u"漢字", u"かな", u"カナ", u"{\"key\":",
                                    u"[1,2,3]", u",", u"http://x.y/z?q=1", u"mailto:a@b.c", u"ＡＢ", u"１２", u"!",
                                    u"(", u")", u"\"", u"x.y", u"가나"};
  std::mt19937 rng(99);
  std::u16string line;
  while (line.size() < 60000) line += pieces[rng() % std::size(pieces)];
  // A run with no word start inside the window: the finder's result may be cut there, but stays inside it.
  const std::u16string text = line + u"\nnext line\n";
  SetText(text);
  std::u16string opened;
  E().OnOpenLink = [&](const std::u16string& s) { opened = s; };
  const int len = static_cast<int>(line.size());
  for (int k = 0; k < 300; ++k) {
    const int pos = k < 4 ? std::vector<int>{0, 1, len - 1, len}[k] : static_cast<int>(rng() % static_cast<unsigned>(len));
    SCOPED_TRACE(pos);
    TSelectParser whole(line.data(), len, pos);
    const int ws = static_cast<int>(whole.WordStart()), wl = static_cast<int>(whole.WordLength());
    const int pws = static_cast<int>(whole.PrevWordStart());
    // Double click.
    const TTextPoint p = M().PosToPoint(pos);
    opened.clear();
    const bool link = E().SelectWordAt(p.Col, p.Row);
    EXPECT_EQ(link, whole.LinkKind() != 0 && wl > 0);
    if (link) {
      EXPECT_EQ(opened, line.substr(static_cast<size_t>(ws), static_cast<size_t>(wl)));
    } else {
      EXPECT_EQ(M().AnchorPos(), ws);
      EXPECT_EQ(M().CaretPos(), ws + wl);
    }
    // Word right and word left.
    E().SetSelStart(pos);
    E().HandleKey(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(M().CaretPos(), ws + wl > pos ? ws + wl : pos + 1);
    E().SetSelStart(pos);
    E().HandleKey(Qt::Key_Left, Qt::ControlModifier);
    if (pos > 0) {
      int target = ws;
      if (target >= pos) target = pws;
      if (target >= pos) target = pos - 1;
      EXPECT_EQ(M().CaretPos(), target);
    }
  }
}

}  // namespace
}  // namespace qarvin

namespace qarvin {
namespace {

struct TRowShape {
  int Offset, Length, End;
  bool operator==(const TRowShape&) const = default;
};

std::vector<TRowShape> Shapes(TBaseStrings& s, int from, int to) {
  std::vector<TRowShape> out;
  for (int r = from; r < to && r < s.RowCount(); ++r) out.push_back({s.RowOffset(r), s.RowAttr(r)->Length, s.RowAttr(r)->RowEnd});
  return out;
}

// Narrowing a window-wrapped document: the rows on screen are right at the next paint, the rest of the
// document follows from the event loop, and it all ends as a wrap of the whole text at the new width.
TEST_F(BackgroundTest, ResizingAWindowWrappedDocumentRewrapsTheScreenFirst) {
  std::u16string text;
  for (int i = 0; i < 4000; ++i)
    text += (i % 5 == 0) ? u"int longer line that goes on and on, well past the narrow window width " + std::u16string(i % 40, u'x') + u"\n"
                         : u"int x; /* short */\n";
  SetText(text);
  E().SetFileType(&FType);
  E().SetWrapMode(2);
  ASSERT_TRUE(RunUntilIdle());
  E().SetTopRow(E().Strings().RowCount() / 2);
  const int topOffset = M().RowOffset(E().TopRow());
  const int rowsBefore = M().RowCount();

  E().resize(360, E().height());
  const QImage img = E().RenderImage();
  const int columns = E().WindowWrapColumns();
  ASSERT_LT(columns, 60);
  // The reference: the same text wrapped whole at that width.
  TWideEditor ref;
  ref.resize(640, 400);
  ref.SetText(text);
  ref.SetFileType(&FType);
  ref.SetWrapColumn(columns);
  ref.SetWrapMode(1);
  ref.ParseThrough(ref.Strings().RowCount() - 1);
  TBaseStrings& r = ref.Strings();
  const int refTop = ref.Strings().PosToPoint(topOffset).Row;
  EXPECT_EQ(Shapes(M(), E().TopRow(), E().TopRow() + E().VisibleRows()),
            Shapes(r, refTop, refTop + E().VisibleRows()))
      << "the rows on screen are the new width's";
  EXPECT_EQ(M().RowOffset(E().TopRow()), topOffset) << "the top row keeps its text";
  EXPECT_TRUE(E().BackgroundWorkPending());
  EXPECT_NE(M().RowCount(), r.RowCount()) << "the rest is left for the event loop";
  EXPECT_NE(M().RowCount(), rowsBefore);

  // An edit at the top meanwhile, made in both.
  Select(0, 0);
  Type(QStringLiteral("/*"));
  ref.SetSelStart(0);
  ref.SetSelText(u"/*");
  ASSERT_TRUE(RunUntilIdle());
  ref.ParseThrough(r.RowCount() - 1);
  ASSERT_EQ(M().RowCount(), r.RowCount());
  EXPECT_TRUE(Shapes(M(), 0, M().RowCount()) == Shapes(r, 0, r.RowCount()));
  for (int row = 0; row < r.RowCount(); ++row)
    ASSERT_TRUE(M().RowStates().Get(M().RowAttr(row)->State) == r.RowStates().Get(r.RowAttr(row)->State)) << row;
}

}  // namespace
}  // namespace qarvin
