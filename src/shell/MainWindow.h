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
  TWideEditor* Editor() const { return FEditor; }
  const QString& FilePath() const { return FPath; }
  int32_t CodePage() const { return FCodePage; }
  int32_t RetCode() const { return FRetCode; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  bool SaveTo(const QString& path);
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
  TFoundList FFoundList;
};

}  // namespace qarvin
