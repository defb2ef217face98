// Clipboard formats, drops and the input method.
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QUrl>

#include "EditorFixture.h"
#include "editor/EditorClipboard.h"

namespace qarvin {
namespace {

// Text passes through the application clipboard, hand-made drag events and input method events,
// and the tests then compare what the document holds. The clipboard is shared by the whole process
// and outlives a test, so a test that pastes first fills or clears it. A drop runs as enter, move
// and drop, and stops after a refused enter. A composition arrives as preedit text and reaches the
// document with a commit string.
std::u16string U16(const QString& s) { return s.toStdU16String(); }

TEST_F(EditorFixture, StreamCopyIsPlainTextWithCrLf) {
  SetText(u"ab\ncd");
  E().SelectAll();
  E().CopyToClipboard();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(U16(data->text()), u"ab\r\ncd");
  EXPECT_FALSE(MimeHasBoxText(data));
}

TEST_F(EditorFixture, BoxCopyOffersEveryMarkerAndPastesBackAsAColumn) {
  SetText(u"abcd\nefgh\nijkl");
  Select(1, 1);
  // Shift with Alt extends the selection as a box: two steps down reach row 2 and two steps right
  // widen it to columns 1 to 3, which hold bc, fg and jk.
  Key(Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier | Qt::AltModifier);
  Key(Qt::Key_Right, Qt::ShiftModifier | Qt::AltModifier);
  ASSERT_TRUE(E().IsBoxSelected());
  E().CopyToClipboard();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  EXPECT_EQ(U16(data->text()), u"bc\r\nfg\r\njk\r\n") << "other programs see rows joined by CR LF";
  for (const char* name : kBoxMimeTypes) {
    const QByteArray bytes = data->data(QString::fromLatin1(name));
    // Three rows of two letters plus CR LF make 3 * 4 = 12 UTF-16 units; the terminator makes 13,
    // hence 26 bytes.
    ASSERT_EQ(bytes.size(), (12 + 1) * 2) << name << ": UTF-16 with a terminating zero";
    EXPECT_EQ(bytes.at(bytes.size() - 1), 0);
  }
  // Paste at the start of the first row: the column goes in front of each row.
  E().SetBoxSelMode(false);
  // Box mode is off by now, so the column layout of the paste has to come from the clipboard's
  // marker, not from the editor's mode.
  Select(0, 0);
  E().PasteFromClipboard();
  EXPECT_EQ(Text(), u"bcabcd\nfgefgh\njkijkl");
}

TEST_F(EditorFixture, LinePasteOfBoxTextAndBoxPasteOfPlainText) {
  PutClipboardText(u"xy\r\nzw\r\n", true);
  SetText(u"ab\ncd", 0);
  E().LinePaste();
  EXPECT_EQ(Text(), u"xy\nzw\nab\ncd") << "line paste inserts ordinary lines";
  PutClipboardText(u"1\n2", false);
  SetText(u"ab\ncd", 1);
  E().BoxPaste();
  EXPECT_EQ(Text(), u"a1b\nc2d") << "box paste inserts a column";
  E().Undo();
  EXPECT_EQ(Text(), u"ab\ncd");
}

TEST_F(EditorFixture, CutAndPasteWithNothingOnTheClipboard) {
  SetText(u"abc");
  Select(0, 1);
  E().CutToClipboard();
  EXPECT_EQ(Text(), u"bc");
  // The cut left "a" on the clipboard; without this clear the paste would bring it back.
  QGuiApplication::clipboard()->clear();
  E().PasteFromClipboard();
  EXPECT_EQ(Text(), u"bc");
  EXPECT_FALSE(E().CanPaste());
  Select(0, 0);
  E().CopyToClipboard();  // empty selection: nothing
  EXPECT_FALSE(E().CanPaste());
}

class DropTest : public EditorFixture {
 protected:
  // Returns whether the enter event was accepted, which says nothing about what the drop then did,
  // so callers also compare the text. The events borrow the data, so the caller keeps it alive for
  // the call.
  bool Drop(QMimeData* data, QPoint at) {
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View(), &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View(), &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View(), &drop);
    return true;
  }
};

TEST_F(DropTest, TextFromElsewhereIsCopiedAtTheDropPoint) {
  SetText(u"abcd\nefgh");
  QMimeData data;
  data.setText(QStringLiteral("XY"));
  ASSERT_TRUE(Drop(&data, PointAt(2, 1)));
  EXPECT_EQ(Text(), u"abcd\nefXYgh");
}

TEST_F(DropTest, DropInsideTheSelectionChangesNothing) {
  SetText(u"abcdef");
  Select(1, 5);
  QMimeData data;
  data.setText(QStringLiteral("XY"));
  // Offset 3 lies inside the selection 1 to 5. The result is ignored because the text alone
  // decides this test, whether or not the drag was accepted.
  Drop(&data, PointAt(3, 0));
  EXPECT_EQ(Text(), u"abcdef");
}

TEST_F(DropTest, BoxModeRefusesDrops) {
  SetText(u"abcd\nefgh");
  E().SetBoxSelMode(true);
  QMimeData data;
  data.setText(QStringLiteral("XY"));
  // False means the enter event itself was refused, so neither a move nor a drop was sent.
  EXPECT_FALSE(Drop(&data, PointAt(1, 0)));
  EXPECT_EQ(Text(), u"abcd\nefgh");
}

TEST_F(DropTest, LinkInsertsItsAddressAndFilesGoToTheEvent) {
  SetText(u"ab");
  QMimeData link;
  link.setUrls({QUrl(QStringLiteral("https://example.org/x"))});
  // The link carries both an address and a title, and the address must win over the title as the
  // inserted text.
  link.setText(QStringLiteral("Example"));
  ASSERT_TRUE(Drop(&link, PointAt(1, 0)));
  EXPECT_EQ(Text(), u"ahttps://example.org/xb");

  QStringList got;
  E().OnDropFiles = [&](TWideEditor*, const QStringList& files) { got = files; };
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))});
  ASSERT_TRUE(Drop(&files, PointAt(0, 0)));
  EXPECT_EQ(got, (QStringList{QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.txt")}));
  EXPECT_EQ(Text(), u"ahttps://example.org/xb") << "a file drop inserts nothing";
}

// A null commit sends preedit only, while a non-null one is set as the commit string. The check is
// for null, not empty, so pass QString() for a pure composition step.
void SendIme(TWideEditor& e, const QString& preedit, const QString& commit) {
  QInputMethodEvent ev(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, preedit.size(), 1)});
  if (!commit.isNull()) ev.setCommitString(commit);
  QApplication::sendEvent(&e, &ev);
}

TEST_F(EditorFixture, PreeditIsShownOnlyAndCommitIsInserted) {
  SetText(u"ab", 1);
  SendIme(E(), QStringLiteral("かんじ"), QString());
  EXPECT_EQ(Text(), u"ab") << "a composition is not text yet";
  SendIme(E(), QString(), QStringLiteral("漢字"));
  EXPECT_EQ(Text(), u"a漢字b");
  // Two UTF-16 units went in at offset 1, so the caret ends at 1 + 2 = 3.
  EXPECT_EQ(M().CaretPos(), 3);
  E().Undo();
  EXPECT_EQ(Text(), u"ab") << "one commit is one undo step";
}

TEST_F(EditorFixture, CommitReplacesSelectionAndTheShellMayRewriteIt) {
  SetText(u"abcd");
  Select(1, 3);
  SendIme(E(), QString(), QStringLiteral("字"));
  EXPECT_EQ(Text(), u"a字d");
  // What the handler returns replaces the commit: "y" becomes "y!" and "x" becomes an empty
  // string, which inserts nothing.
  E().OnImeComposition = [](TWideEditor*, const std::u16string& s) { return s == u"x" ? std::u16string() : s + u"!"; };
  SendIme(E(), QString(), QStringLiteral("y"));
  SendIme(E(), QString(), QStringLiteral("x"));
  EXPECT_EQ(Text(), u"a字y!d");
}

TEST_F(EditorFixture, ReconversionHandsOverTheSelectionWithTheCaretAtItsStart) {
  SetText(u"これは漢字です");
  Select(3, 5);
  EXPECT_EQ(E().inputMethodQuery(Qt::ImCurrentSelection).toString(), QStringLiteral("漢字"));
  EXPECT_EQ(E().inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("漢字"));
  // The cursor position counts within the surrounding text, here just the selection, so a caret at
  // document offset 3 is reported as 0.
  EXPECT_EQ(E().inputMethodQuery(Qt::ImCursorPosition).toInt(), 0);
  EXPECT_EQ(M().CaretPos(), 3);
  EXPECT_EQ(M().AnchorPos(), 5);
  // Without a selection the input method sees the caret's row.
  Select(2, 2);
  EXPECT_EQ(E().inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("これは漢字です"));
  EXPECT_EQ(E().inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
  const QRect caret = E().inputMethodQuery(Qt::ImCursorRectangle).toRect();
  EXPECT_GT(caret.x(), E().LB());
}

}  // namespace
}  // namespace qarvin
