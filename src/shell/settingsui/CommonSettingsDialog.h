// The common settings: every option section of the settings file that a user changes, on pages.
#pragma once

#include <QDialog>

#include "files/DataFolders.h"
#include "settings/Settings.h"

class QTabWidget;

namespace qarvin {

class TQarvinMainForm;

class TCommonSettingsDialog : public QDialog {
  Q_OBJECT
 public:
  // Reads the settings into its own copies; nothing changes until Apply.
  TCommonSettingsDialog(TQarvinMainForm& form, QWidget* parent);
  // Shows the page of that name ("タブ", ...).
  void ShowPage(const QString& title);
  // Checks the values; on a refusal says why and returns false.
  bool Validate();
  // Writes the copies into the settings, stores the file and applies what shows at once.
  bool Apply();

 private:
  QWidget* FilesPage();
  QWidget* EditPage();
  QWidget* SearchPage();
  QWidget* ClipboardPage();
  QWidget* TabPage();
  QWidget* TreePage();
  QWidget* DataPage();

  TQarvinMainForm& FForm;
  QTabWidget* FPages = nullptr;
  TOpenOptions FOpen;
  TSaveOptions FSave;
  int32_t FDialogMode = 3;
  TEditOptions FEdit;
  TDateTimeOptions FDateTime;
  TFindOptions FFind;
  TReplaceOptions FReplace;
  TGrepOptions FGrep;
  bool FGoogleJapanese = true, FYahooJapanese = true;
  TClipboardOptions FClipboard;
  bool FReside = false;
  TTabOptions FTab;
  TProjectLook FLook;
  TDirTreeOptions FTree;
  std::u16string FTreeMask, FTreeDblMask;
  // "AllUser.txt" beside the program: as read, and as the page edits it (written only when they differ).
  TAllUserFile FAllUserRead, FAllUser;
  bool FAllUserWritable = false;
  bool WriteAllUserFile();
};

}  // namespace qarvin
