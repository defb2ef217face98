// Grep: the dialog that takes the request, and the progress dialog that does the work.
#pragma once

#include <QDialog>
#include <array>
#include <atomic>
#include <string>

#include "search/Grep.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qarvin {

class TSearchUi;

// The encodings of the dialog's list, by position: detection first.
inline constexpr std::array<int, 27> kGrepCodePages = {-1,    932,  50220, 51932, 65000, 65001, 1200,
                                                       1201,  12000, 12001, 950,  936,   20936, 949,
                                                       51949, 1361, 866,   874,   1250,  1251,  1252,
                                                       1253,  1254, 1255,  1256,  1257,  1258};

enum class TGrepMode { Disk = 0, Documents = 1, Project = 2 };

struct TGrepOutcome {
  TSearchStatus Status = TSearchStatus::NotFound;
  std::u16string Text;
  int Files = 0, Lines = 0, Matches = 0;
  std::vector<std::pair<std::string, std::string>> NotSearched;
  std::string Error;
};

// "検索中...": searches while it is shown and closes itself at the end. Files on disk are read and searched
// on worker threads (each with its own engine); open documents are read here, on the window's thread.
class TGrepDlgForm : public QDialog {
  Q_OBJECT

 public:
  TGrepDlgForm(TSearchUi& ui, TGrepMode mode, TGrepRequest request, QWidget* parent);
  TGrepOutcome Run();
  void Cancel() { FCancel = true; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void reject() override { Cancel(); }

 private:
  TGrepOutcome RunDocuments();
  TGrepOutcome RunFiles();
  TSearchUi& FUi;
  TGrepMode FMode;
  TGrepRequest FRequest;
  std::atomic<bool> FCancel{false};
  QLabel* FPath = nullptr;
};

class TGrepForm : public QDialog {
  Q_OBJECT

 public:
  explicit TGrepForm(TSearchUi& ui);
  ~TGrepForm() override;

  void Start();
  TGrepMode Mode() const;
  // The request the dialog's fields make (the project's files asked for in project mode).
  TGrepRequest BuildRequest() const;
  // "置換(&R)...": replacing across the same files, with a preview.
  void OpenReplace();

  QComboBox* FindBox = nullptr;
  QComboBox* MaskBox = nullptr;
  QComboBox* FolderBox = nullptr;
  QComboBox* Encoding = nullptr;
  QCheckBox* Sub = nullptr;
  QCheckBox* MatchCase = nullptr;
  QCheckBox* WholeWord = nullptr;
  QCheckBox* Regexp = nullptr;
  QCheckBox* EscSeq = nullptr;
  QRadioButton* ModeDisk = nullptr;
  QRadioButton* ModeDocuments = nullptr;
  QRadioButton* ModeProject = nullptr;
  QPushButton* StartButton = nullptr;
  QPushButton* ReplaceButton = nullptr;

 private:
  void UpdateControls();
  void Save();
  TSearchUi& FUi;
  QPushButton* FBrowse = nullptr;
};

}  // namespace qarvin
