/*
 * Gives each test a fresh editor widget and short ways to set its text and selection and to feed
 * it keys and mouse clicks. The helpers go through FEditor, so they work only between SetUp and
 * TearDown. Events are sent synchronously, so a test can check the result on the next line.
 */
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "editor/WideEditor.h"

namespace qarvin {

// One editor, shown off-screen at a fixed size, with helpers that send real Qt events.
class EditorFixture : public ::testing::Test {
 protected:
  // Events are pumped after show() and again after setFocus(), so pending ones are handled before
  // the test body starts.
  void SetUp() override {
    FEditor = std::make_unique<TWideEditor>();
    FEditor->resize(640, 400);
    FEditor->show();
    QApplication::processEvents();
    FEditor->setFocus();
    QApplication::processEvents();
  }
  void TearDown() override { FEditor.reset(); }

  TWideEditor& E() { return *FEditor; }
  TBaseStrings& M() { return FEditor->Strings(); }
  std::u16string Text() { return FEditor->GetText(); }
  void SetText(const std::u16string& s, int caret = 0) {
    E().SetText(s);
    E().SetSelStart(caret);
  }
  // Both ends move inside one update, so no half-set selection is reported between them. Equal
  // offsets give a bare caret.
  void Select(int anchor, int caret) {
    M().BeginUpdate();
    M().SetAnchorPos(anchor);
    M().SetCaretPos(caret);
    M().EndUpdate();
  }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(FEditor.get(), &press);
  }
  // Sends one press per UTF-16 unit with key code 0, so only the text identifies it.
  void Type(const QString& s) {
    for (QChar c : s) Key(0, Qt::NoModifier, QString(c));
  }
  QWidget* View() { return FEditor->viewport(); }
  // Client point of the left edge of (col, row), vertically in the middle of the row.
  QPoint PointAt(int col, int row) {
    return QPoint(E().TextOriginX() + M().ColToX(col, row), E().RowY(row) + E().RowHeight() / 2);
  }
  void Mouse(QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton,
             Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // A release reports no button as still held; a move reports the left one held, as in a drag.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent ev(type, QPointF(p), View()->mapToGlobal(QPointF(p)), type == QEvent::MouseMove ? Qt::NoButton : button,
                   type == QEvent::MouseMove ? Qt::MouseButtons(Qt::LeftButton) : buttons, mods);
    QApplication::sendEvent(View(), &ev);
  }
  void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, mods);
    Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, mods);
  }

  std::unique_ptr<TWideEditor> FEditor;
};

}  // namespace qarvin
