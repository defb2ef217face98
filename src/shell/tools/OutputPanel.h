// The output panel: the lines of console tools, kept in large blocks and shown through a list view
// that only ever asks for the rows on screen, so that a tool printing hundreds of megabytes neither
// stalls the window nor costs a widget item per line.
#pragma once

#include <QAbstractListModel>
#include <QDockWidget>
#include <functional>
#include <string_view>

#include "tools/ToolOutput.h"

class QListView;
class QMenu;

namespace qarvin {

class TOutputModel : public QAbstractListModel {
  Q_OBJECT

 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Lines are stored at once and shown at the next Publish, one row insertion for the lot.
  void Append(std::u16string_view line) { FLines.Append(line); }
  void Publish();
  void Clear();
  const TOutputLines& Lines() const { return FLines; }
  QString LineText(int row) const;

 private:
  TOutputLines FLines;
  int FShown = 0;
};

class TOutputPanel : public QDockWidget {
  Q_OBJECT

 public:
  explicit TOutputPanel(QWidget* parent);
  TOutputModel& Model() { return *FModel; }
  QListView* List() const { return FList; }
  // Shows what was appended since the last call and scrolls to the last line.
  void Publish();
  // A double click on a line, or a character key while one is selected: the line's text.
  std::function<void(const QString& line)> OnLineActivated;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Activate(const QModelIndex& index);
  TOutputModel* FModel;
  QListView* FList;
  QMenu* FPopup;
};

}  // namespace qarvin
