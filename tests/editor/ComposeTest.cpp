// Compositions of the input method: shown inline in the caret's row until committed, with the clauses,
// the cursor and the rectangle the input method places its candidate list at.
#include <QImage>
#include <QInputMethodEvent>
#include <QTextCharFormat>

#include "EditorFixture.h"

namespace qarvin {
namespace {

struct TClause {
  int Start;
  int Length;
  bool Target;  // the clause being converted: highlighted as fcitx and ibus mark it
};

class ComposeTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    TEditorOptions o = E().Options();
    o.ShowCaretLine = false;  // the row's pixels are compared before and after a commit
    E().SetOptions(o);
  }
  static QColor Bgr(uint32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
  QColor Text() const { return Bgr(FEditor->Options().TextColor); }
  QColor Back() const { return Bgr(FEditor->Options().BackColor); }
  QColor Mark() const { return QColor(0x20, 0x40, 0xC0); }
  QColor MarkText() const { return QColor(0xFF, 0xFF, 0xF0); }

  // A composition as an input method sends it: clauses underlined, the target one highlighted.
  void Preedit(const QString& s, int cursor, const std::vector<TClause>& clauses = {}, bool cursorShown = true,
               const QString& commit = QString()) {
    QList<QInputMethodEvent::Attribute> attrs;
    attrs << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor, cursorShown ? 1 : 0);
    for (const TClause& c : clauses) {
      QTextCharFormat f;
      f.setUnderlineStyle(QTextCharFormat::SingleUnderline);
      if (c.Target) {
        f.setBackground(Mark());
        f.setForeground(MarkText());
      }
      attrs << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, c.Start, c.Length, f);
    }
    QInputMethodEvent ev(s, attrs);
    if (!commit.isNull()) ev.setCommitString(commit);
    QApplication::sendEvent(FEditor.get(), &ev);
  }
  void Commit(const QString& s) {
    QInputMethodEvent ev(QString(), {});
    ev.setCommitString(s);
    QApplication::sendEvent(FEditor.get(), &ev);
  }
  int Width(const std::u16string& s) {
    int w = 0;
    for (char16_t c : s) w += M().FontObj().CharWidth(c);
    return w;
  }
  // The cursor rectangle the input method is told, in the viewport's coordinates.
  QRect CursorRect() {
    return E().inputMethodQuery(Qt::ImCursorRectangle).toRect().translated(-E().viewport()->pos());
  }
  // The row's band in the image (text area only), as an image of its own.
  QImage Band(const QImage& img, int y, int lines = 1) {
    return img.copy(QRect(E().LB() + 7, y, E().ClientWidth() - E().LB() - 30, lines * E().RowHeight()));
  }
  int Count(const QImage& img, const QRect& r, const QColor& c) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x)
        if (img.pixelColor(x, y).rgb() == c.rgb()) ++n;
    return n;
  }
  // The first y from the top of row 0 on which a horizontal line of the text colour runs from X1 to X2.
  int UnderlineY(const QImage& img, int x1, int x2) {
    for (int y = E().RowY(0); y < E().RowY(0) + E().RowHeight(); ++y) {
      bool line = true;
      for (int x = x1; x <= x2 && line; ++x) line = img.pixelColor(x, y).rgb() == Text().rgb();
      if (line) return y;
    }
    return -1;
  }
};

TEST_F(ComposeTest, CompositionPushesTheRestOfTheRowRightAndLooksLikeTheCommittedText) {
  SetText(u"左右\nnext", 1);
  Preedit(QStringLiteral("にほんご"), 4);
  EXPECT_EQ(E().GetText(), u"左右\nnext") << "a composition is no text yet";
  EXPECT_FALSE(E().Modified());
  EXPECT_FALSE(E().CanUndo());
  const QImage composing = E().RenderImage();
  Commit(QStringLiteral("にほんご"));
  ASSERT_EQ(E().GetText(), u"左にほんご右\nnext");
  const QImage committed = E().RenderImage();
  // The same pixels but for the composition's underline: 右 stands after the composition, not under it.
  const int preLeft = E().TextOriginX() + Width(u"左");
  const int preRight = preLeft + Width(u"にほんご");
  int differ = 0, outside = 0;
  for (int y = E().RowY(0); y < E().RowY(1); ++y)
    for (int x = E().LB() + 7; x < E().ClientWidth() - 20; ++x)
      if (composing.pixel(x, y) != committed.pixel(x, y)) {
        ++differ;
        if (x < preLeft || x >= preRight) ++outside;
      }
  EXPECT_EQ(outside, 0) << "the text around the composition is where the commit puts it";
  EXPECT_GT(differ, 0) << "the composition is underlined";
  EXPECT_EQ(Band(composing, E().RowY(1)), Band(committed, E().RowY(1))) << "the next row stays";
}

TEST_F(ComposeTest, ClausesAreUnderlinedApartAndTheTargetIsMarked) {
  SetText(u"x", 1);
  // 私は|日本語を|話す, the second clause being converted.
  const QString s = QStringLiteral("私は日本語を話す");
  Preedit(s, 2, {{0, 2, false}, {2, 4, true}, {6, 2, false}});
  const QImage img = E().RenderImage();
  const int x0 = E().TextOriginX() + Width(u"x");
  const int b1 = x0 + Width(u"私は"), b2 = b1 + Width(u"日本語を"), end = b2 + Width(u"話す");
  const int y = UnderlineY(img, x0 + 2, b1 - 3);
  ASSERT_GE(y, 0) << "the first clause is underlined";
  EXPECT_EQ(UnderlineY(img, b2 + 2, end - 3), y) << "the third clause is underlined";
  for (int x : {b1 - 1, b1, b2 - 1, b2})
    EXPECT_NE(img.pixelColor(x, y).rgb(), Text().rgb()) << "a gap in the underline at the clause boundary x=" << x;
  // The target: highlighted, with a thicker line than the others.
  const QRect target(b1 + 1, E().RowY(0) + 1, b2 - b1 - 2, 3);
  EXPECT_GT(Count(img, target, Mark()), target.width() * target.height() / 2) << "the target's background";
  EXPECT_EQ(img.pixelColor((b1 + b2) / 2, y + 1).rgb(), Text().rgb()) << "the target's line is thick";
  EXPECT_NE(img.pixelColor((x0 + b1) / 2, y + 1).rgb(), Text().rgb()) << "the other clauses' lines are thin";
  EXPECT_EQ(Count(img, QRect(x0, E().RowY(0), b1 - x0, E().RowHeight()), Mark()), 0);

  // The cursor the input method places at the target is where the caret and its candidate list go.
  const QRect caret = CursorRect();
  EXPECT_EQ(caret.x(), b1);
  EXPECT_EQ(caret.y(), E().RowY(0) + E().Options().LineSpacing / 2);
  // The input method still reads the text without its own composition.
  EXPECT_EQ(E().inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("x"));
  EXPECT_EQ(E().inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);

  // Converting the third clause moves the rectangle to it.
  Preedit(s, 6, {{0, 2, false}, {2, 4, false}, {6, 2, true}});
  EXPECT_EQ(CursorRect().x(), b2);
  const QImage third = E().RenderImage();
  EXPECT_EQ(Count(third, target, Mark()), 0);
  EXPECT_GT(Count(third, QRect(b2 + 1, E().RowY(0) + 1, end - b2 - 2, 3), Mark()), 0);
}

TEST_F(ComposeTest, CaretIsDrawnAtTheCompositionsCursorUnlessHidden) {
  SetText(u"ab", 1);
  ASSERT_TRUE(E().hasFocus());
  Preedit(QStringLiteral("かな"), 1);
  const QRect caret = CursorRect();
  EXPECT_EQ(caret.x(), E().TextOriginX() + Width(u"aか"));
  auto drawn = [&] {
    const QImage shot = E().viewport()->grab().toImage();
    return Count(shot, QRect(caret.x(), caret.y() + 2, 2, caret.height() - 4), Text()) == 2 * (caret.height() - 4);
  };
  EXPECT_TRUE(drawn()) << "a caret at the composition's cursor";
  Preedit(QStringLiteral("かな"), 1, {}, false);
  EXPECT_FALSE(drawn()) << "the input method hid the cursor";
}

TEST_F(ComposeTest, CompositionWrapsWithTheRowAndPushesTheRowsBelowDown) {
  E().SetWrapMode(1);
  E().SetWrapColumn(20);
  SetText(u"abcdefghij\nbelow", 5);
  const int rows = M().RowCount();
  const QImage before = E().RenderImage();
  const int belowY = E().RowY(1);
  // Twelve full-width characters after five columns: 29 columns, two screen lines at a width of 20.
  const QString s = QStringLiteral("あいうえおかきくけこさし");
  Preedit(s, 12, {{0, 12, false}});
  EXPECT_EQ(E().PreeditLines(), 2);
  EXPECT_EQ(M().RowCount(), rows) << "the model is not re-wrapped";
  EXPECT_EQ(E().RowY(1), belowY + E().RowHeight());
  const QImage img = E().RenderImage();
  EXPECT_EQ(Band(img, E().RowY(1)), Band(before, belowY)) << "the next row is drawn one line lower, unchanged";
  // The cursor at the end: on the second line, after the composition's characters that did not fit on the first.
  const int onFirst = (20 * E().CharWidth() - Width(u"abcde")) / Width(u"あ");
  const QRect caret = CursorRect();
  EXPECT_EQ(caret.y(), E().RowY(0) + E().RowHeight() + E().Options().LineSpacing / 2);
  EXPECT_EQ(caret.x(), E().TextOriginX() + (12 - onFirst) * Width(u"あ"));
  // Clicking on the second row commits first, then the caret goes where the click was.
  Click(PointAt(2, 1));
  EXPECT_EQ(E().PreeditText(), QString());
  EXPECT_EQ(E().GetText(), u"abcde" + s.toStdU16String() + u"fghij\nbelow");
  EXPECT_EQ(E().PreeditLines(), 1);
  const TTextPoint c = M().CaretPoint();
  EXPECT_EQ(M().Copy(M().RowOffset(c.Row), M().RowAttr(c.Row)->Length), u"below");
  EXPECT_EQ(c.Col, 2);
}

TEST_F(ComposeTest, ClickDuringCompositionCommitsItWhereItStood) {
  SetText(u"左右\nxyz", 1);
  Preedit(QStringLiteral("かな"), 2);
  Click(PointAt(1, 1));
  EXPECT_EQ(E().GetText(), u"左かな右\nxyz");
  EXPECT_EQ(M().CaretPos(), 6) << "the caret is where the click was";
  EXPECT_EQ(E().PreeditText(), QString());
  E().Undo();
  EXPECT_EQ(E().GetText(), u"左右\nxyz") << "the commit is one undo step";
}

TEST_F(ComposeTest, EscapeAndBackspaceLeaveTheTextAlone) {
  SetText(u"左右", 1);
  Preedit(QStringLiteral("にほ"), 2);
  Preedit(QStringLiteral("に"), 1);  // Backspace inside the composition
  EXPECT_EQ(E().PreeditText(), QStringLiteral("に"));
  Preedit(QString(), 0);  // Escape: the composition is dropped
  EXPECT_EQ(E().GetText(), u"左右");
  EXPECT_FALSE(E().CanUndo());
  EXPECT_EQ(CursorRect().x(), E().TextOriginX() + Width(u"左"));
}

TEST_F(ComposeTest, LongCompositionAtTheRightEdgeIsScrolledIntoView) {
  const int cols = E().VisibleCols();
  SetText(std::u16string(static_cast<size_t>(cols - 5), u'x'), cols - 5);
  ASSERT_EQ(E().LeftPixel(), 0);
  Preedit(QString(20, QChar(u'あ')), 20);
  EXPECT_GT(E().LeftPixel(), 0);
  const QRect caret = CursorRect();
  EXPECT_GT(caret.x(), E().LB() + E().LM());
  EXPECT_LT(caret.right(), E().ClientWidth());
}

}  // namespace
}  // namespace qarvin
