/*
 * Adds a panel for encoding, line ends and recent folders to Qt's file dialog. The constructor
 * builds the boxes first, then connects them and sets the starting values, since the setters and
 * RefreshHistory use those widgets. Each box carries its real value as item data, which CodePage,
 * RetCode and the history handler read back. Accepting the dialog records the folder in the
 * settings document; without a document the history stays empty and nothing is recorded.
 */
#include "shell/CodeFileDialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "encoding/CodePage.h"
#include "settings/Settings.h"

namespace qarvin {

TCodeFileDialog::TCodeFileDialog(QWidget* parent, TKind kind, TSettingsDocument* settings)
    : QFileDialog(parent), FKind(kind), FSettings(settings) {
  // The panel needs the widget dialog; a platform dialog cannot take it.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setAcceptMode(kind == TKind::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  setFileMode(kind == TKind::Save ? QFileDialog::AnyFile : QFileDialog::ExistingFiles);

  auto* panel = new QWidget(this);
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new QLabel(QStringLiteral("コードページ"), panel));
  FCodePage = new QComboBox(panel);
  // The -1 entry exists only in the open dialog, so a save dialog has no item that stands for
  // detection.
  if (kind == TKind::Open) FCodePage->addItem(QStringLiteral("日本語自動判別"), -1);
  for (int id : DialogCodePages()) FCodePage->addItem(QString::fromStdU16String(CodePageLabel(id)), id);
  row->addWidget(FCodePage);
  if (kind == TKind::Save) {
    row->addWidget(new QLabel(QStringLiteral("改行コード"), panel));
    FRetCode = new QComboBox(panel);
    FRetCode->addItem(QStringLiteral("CR+LF (Windows)"), 0);
    FRetCode->addItem(QStringLiteral("CR (Old Macintosh)"), 1);
    FRetCode->addItem(QStringLiteral("LF (UNIX)"), 2);
    row->addWidget(FRetCode);
  }
  FHistoryLabel = new QLabel(QStringLiteral("フォルダ履歴"), panel);
  row->addWidget(FHistoryLabel);
  FHistory = new QComboBox(panel);
  FHistory->setMinimumContentsLength(24);
  FHistory->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  row->addWidget(FHistory, 1);
  FClear = new QPushButton(QStringLiteral("履歴クリア"), panel);
  row->addWidget(FClear);
  // Qt's widget dialog lays itself out in a grid; the panel goes into a new row below it, and the
  // span of -1 stretches it to the right edge.
  if (auto* grid = qobject_cast<QGridLayout*>(layout())) grid->addWidget(panel, grid->rowCount(), 0, 1, -1);

  // activated fires for a choice by the user and not for setCurrentIndex, so only a real choice
  // replaces a code page that has no entry.
  connect(FCodePage, &QComboBox::activated, this, [this] { FHasUnlisted = false; });
  connect(FHistory, &QComboBox::activated, this, [this](int index) {
    const QString dir = FHistory->itemData(index).toString();
    // The folder may have disappeared since the list was filled, so it is tested again.
    if (QFileInfo(dir).isDir()) setDirectory(dir);
  });
  connect(FClear, &QPushButton::clicked, this, [this] {
    if (FSettings) {
      // In pugixml the child of a missing node is a null node without children, so the loop simply
      // does not run when no history is stored.
      pugi::xml_node node = FSettings->Root().child("Common").child("DialogHistories");
      while (pugi::xml_node c = node.first_child()) node.remove_child(c);
    }
    RefreshHistory();
  });
  connect(this, &QFileDialog::accepted, this, [this] { RememberFolder(); });

  SetCodePage(kind == TKind::Open ? -1 : 932);
  SetRetCode(0);
  RefreshHistory();
}

std::int32_t TCodeFileDialog::CodePage() const {
  // While an unlisted value is held, the box still shows an earlier entry, so the stored value has
  // to take precedence.
  if (FHasUnlisted) return FUnlistedCodePage;
  return FCodePage->currentData().toInt();
}

void TCodeFileDialog::SetCodePage(std::int32_t codePage) {
  // In the open dialog -1 bypasses normalisation, because it means detection and is no code page
  // to normalise.
  const std::int32_t value = (FKind == TKind::Open && codePage == -1) ? -1 : NormalizeCodePage(codePage);
  const int index = FCodePage->findData(value);
  if (index < 0) {
    FUnlistedCodePage = value;
    FHasUnlisted = true;
    return;
  }
  FHasUnlisted = false;
  FCodePage->setCurrentIndex(index);
}

// The line-end box is created only for saving; an open dialog answers 0.
std::int32_t TCodeFileDialog::RetCode() const { return FRetCode ? FRetCode->currentData().toInt() : 0; }

void TCodeFileDialog::SetRetCode(std::int32_t retCode) {
  if (!FRetCode) return;
  // The items were added in the order of their values 0, 1 and 2, so the value serves directly as
  // the index. Reordering them would break this.
  FRetCode->setCurrentIndex(retCode >= 0 && retCode <= 2 ? retCode : 0);
}

void TCodeFileDialog::RefreshHistory() {
  FHistory->clear();
  if (FSettings) {
    for (const std::u16string& dir : TSettings::ReadDialogHistory(*FSettings)) {
      const QString path = QString::fromStdU16String(dir);
      if (!QFileInfo(path).isDir()) continue;
      // The user sees native separators, while the item data keeps the path as stored for
      // setDirectory.
      FHistory->addItem(QDir::toNativeSeparators(path), path);
    }
  }
  const bool any = FHistory->count() > 0;
  FHistoryLabel->setEnabled(any);
  FHistory->setEnabled(any);
  FClear->setEnabled(any);
}

void TCodeFileDialog::RememberFolder() {
  const QStringList files = selectedFiles();
  if (!FSettings || files.isEmpty()) return;
  // The first file stands for the whole selection, and only its folder is recorded.
  TSettings::AddDialogHistory(*FSettings, QFileInfo(files.first()).absolutePath().toStdU16String());
}

}  // namespace qarvin
