// The output panel: the lines of console tools, kept in large blocks and drawn straight from them, so
// that a tool printing hundreds of megabytes costs neither a widget item per line nor a layout of
// every line whenever more arrive.
#pragma once

#include <QAbstractScrollArea>
#include <QDockWidget>
#include <functional>
#include <string_view>

#include "tools/ToolOutput.h"

class QMenu;

namespace qarvin {

// The list "OutList": one line per row, a current row, tab stops every 16 columns.
class TOutputList : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit TOutputList(QWidget* parent);
  const TOutputLines& Lines() const { return FLines; }
  // Lines are stored at once and shown at the next Publish.
  void Append(std::u16string_view line);
  // Shows what was appended since the last call and scrolls to the last line.
  void Publish();
  void Clear();
  int RowCount() const { return FShown; }
  int CurrentRow() const { return FCurrent; }
  void SetCurrentRow(int row);
  QString LineText(int row) const;
  // The row under a point of the viewport, or -1.
  int RowAt(const QPoint& at) const;
  int RowHeight() const;
  // A double click on a row, or a character key with a row current.
  std::function<void(int row)> OnActivated;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void UpdateScrollBars();
  void ScrollToRow(int row);
  TOutputLines FLines;
  int FShown = 0;
  int FCurrent = -1;
  std::size_t FLongest = 0;  // characters of the longest line, tabs expanded
};

class TOutputPanel : public QDockWidget {
  Q_OBJECT

 public:
  explicit TOutputPanel(QWidget* parent);
  TOutputList* List() const { return FList; }
  QMenu* Popup() const { return FPopup; }
  // The text of a row the user acted on.
  std::function<void(const QString& line)> OnLineActivated;

 private:
  TOutputList* FList;
  QMenu* FPopup;
};

}  // namespace qarvin
