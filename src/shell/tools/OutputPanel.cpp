#include "shell/tools/OutputPanel.h"

#include <QAction>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>

namespace qarvin {

int TOutputModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FShown; }

QString TOutputModel::LineText(int row) const {
  const std::u16string_view line = FLines.Line(static_cast<std::size_t>(row));
  return QString::fromUtf16(line.data(), static_cast<qsizetype>(line.size()));
}

QVariant TOutputModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FShown) return {};
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    QString text = LineText(index.row());
    // The list draws no tab stops of its own: every 16 columns, as the panel always showed them.
    if (text.contains(QLatin1Char('\t'))) {
      QString out;
      out.reserve(text.size() + 32);
      for (QChar c : text) {
        if (c == QLatin1Char('\t')) out.append(QString(16 - out.size() % 16, QLatin1Char(' ')));
        else out.append(c);
      }
      return out;
    }
    return text;
  }
  return {};
}

void TOutputModel::Publish() {
  const int count = static_cast<int>(std::min<std::size_t>(FLines.Count(), INT_MAX));
  if (count == FShown) return;
  beginInsertRows({}, FShown, count - 1);
  FShown = count;
  endInsertRows();
}

void TOutputModel::Clear() {
  beginResetModel();
  FLines.Clear();
  FShown = 0;
  endResetModel();
}

TOutputPanel::TOutputPanel(QWidget* parent) : QDockWidget(QStringLiteral("出力リスト"), parent) {
  setObjectName(QStringLiteral("OutputPanel"));
  FModel = new TOutputModel(this);
  FList = new QListView(this);
  FList->setObjectName(QStringLiteral("OutList"));
  FList->setModel(FModel);
  FList->setUniformItemSizes(true);
  FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FList->setSelectionMode(QAbstractItemView::SingleSelection);
  QFont font(QStringLiteral("IPAGothic"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(14);
  FList->setFont(font);
  FList->setContextMenuPolicy(Qt::CustomContextMenu);
  FPopup = new QMenu(this);
  FPopup->setObjectName(QStringLiteral("PopOut"));
  QAction* clear = FPopup->addAction(QStringLiteral("クリア(&C)"));
  connect(clear, &QAction::triggered, this, [this] { FModel->Clear(); });
  connect(FList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { FPopup->popup(FList->viewport()->mapToGlobal(at)); });
  connect(FList, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) { Activate(index); });
  FList->installEventFilter(this);
  setWidget(FList);
}

void TOutputPanel::Publish() {
  FModel->Publish();
  FList->scrollToBottom();
}

void TOutputPanel::Activate(const QModelIndex& index) {
  if (index.isValid() && OnLineActivated) OnLineActivated(FModel->LineText(index.row()));
}

bool TOutputPanel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FList && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const QString text = k->text();
    // Any character key (Enter among them) acts on the selected line; moving keys stay the list's.
    if (!text.isEmpty() && (text.at(0).isPrint() || text.at(0) == QLatin1Char('\r')) &&
        FList->currentIndex().isValid() && FList->selectionModel()->isSelected(FList->currentIndex())) {
      Activate(FList->currentIndex());
      return true;
    }
  }
  return QDockWidget::eventFilter(watched, e);
}

}  // namespace qarvin
