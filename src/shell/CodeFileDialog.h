#pragma once

#include <QFileDialog>
#include <cstdint>

class QComboBox;
class QLabel;
class QPushButton;

namespace qarvin {

class TSettingsDocument;

// The open and save dialogs: Qt's file dialog with a panel below it for the encoding ("コードページ",
// with "日本語自動判別" first in the open dialog), the line ends ("改行コード", save only), and the
// recent folders ("フォルダ履歴", "履歴クリア") kept in the settings document.
class TCodeFileDialog : public QFileDialog {
  Q_OBJECT

 public:
  enum class TKind { Open, Save };
  TCodeFileDialog(QWidget* parent, TKind kind, TSettingsDocument* settings);

  // -1 = detect (open dialog only). Setting normalises the value; one without an entry (-2) is
  // kept as it is and leaves the list where it was.
  std::int32_t CodePage() const;
  void SetCodePage(std::int32_t codePage);
  std::int32_t RetCode() const;
  void SetRetCode(std::int32_t retCode);  // above 2 stores 0

  QComboBox* CodePageBox() const { return FCodePage; }
  QComboBox* RetCodeBox() const { return FRetCode; }
  QComboBox* HistoryBox() const { return FHistory; }
  QPushButton* ClearHistoryButton() const { return FClear; }

  // The recent folders from the settings (existing ones only), and the list's enabled state.
  void RefreshHistory();
  // The chosen file's folder goes to the top of the recent folders.
  void RememberFolder();

 private:
  TKind FKind;
  TSettingsDocument* FSettings;
  QComboBox* FCodePage = nullptr;
  QComboBox* FRetCode = nullptr;
  QComboBox* FHistory = nullptr;
  QLabel* FHistoryLabel = nullptr;
  QPushButton* FClear = nullptr;
  std::int32_t FUnlistedCodePage = 0;
  bool FHasUnlisted = false;
};

}  // namespace qarvin
