#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <memory>

#include "settings/FoundList.h"

namespace qarvin {

class TWideEditor;
class TFoundation;

// The first main window: one editor, open from the command line, save with Ctrl+S. The full shell
// (documents, tabs, commands) replaces it.
class TMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainWindow(QWidget* parent = nullptr);
  ~TMainWindow() override;

  // Opens Path (a missing file starts an empty document that will be saved there). False on a read error.
  bool OpenFile(const QString& path);
  bool Save();
  bool SaveAs();
  // Saves under Path in the document's encoding and line ends (what Save and SaveAs end in).
  bool SaveTo(const QString& path);
  TWideEditor* Editor() const { return FEditor; }
  const QString& FilePath() const { return FPath; }
  int32_t CodePage() const { return FCodePage; }
  int32_t RetCode() const { return FRetCode; }
  // The longest text a file may decode to (tests lower it; see TLoadRec::MaxLength).
  void SetMaxTextLength(size_t n) { FMaxTextLength = n; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool WouldOverwriteUnfaithfulFile(const QString& path) const;
  void UpdateTitle();
  void UpdateStatus();
  void ApplyFileType(const QString& path);
  void LoadFileTypes();
  static QString DataDir();

  TWideEditor* FEditor = nullptr;
  QLabel* FPosLabel = nullptr;
  QLabel* FCodeLabel = nullptr;
  QString FPath;
  int32_t FCodePage = 65001;
  int32_t FRetCode = 0;
  // The file this text was loaded from when the text is not a faithful image of it (zero bytes shown
  // as spaces, a damaged Unicode body): saving over it would change bytes the user never touched.
  QString FUnfaithfulSource;
  bool FZeroByteText = false;
  size_t FMaxTextLength = 0x7FFFFFFF;
  TFoundList FFoundList;
};

}  // namespace qarvin
