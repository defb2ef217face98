#pragma once

#include <QMdiSubWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "files/FileIdentity.h"

class QSplitter;

namespace qarvin {

class TJournalWriter;
class TPreviewFiles;
class TPreviewPane;
class TWideEditor;

// One document: a child window of the frame that owns its editor and what the document knows of its
// file. The frame decides what closing means, so the window's own close button only asks it.
class TExChildForm : public QMdiSubWindow {
  Q_OBJECT

 public:
  // Previews of unsaved text go to PreviewFiles (the frame's); without it they show nothing.
  explicit TExChildForm(TPreviewFiles* previewFiles = nullptr, QWidget* parent = nullptr);
  ~TExChildForm() override;

  // The main editor; the second view of a split shows the same text model.
  TWideEditor* Editor() const { return FEditor; }
  TWideEditor* SubEditor() const { return FSubEditor; }
  // Whichever of the two last had the focus: the one commands work on.
  TWideEditor* ActiveEditor() const;
  // 0 none, 1 a second view below, 2 a second view to the right, 3 the web preview below.
  int DivisionMode() const { return FDivisionMode; }
  void SetDivisionMode(int mode);
  TPreviewPane* Preview() const { return FPreview; }
  // Shows the saved file itself, or else the text written to a preview file with its base reference
  // pointing at the file's folder.
  void RefreshPreview();
  void GoBack();
  void GoForward();
  // Moves the focus to the other view of a split.
  void MoveFocus();

  // The full path, or "Untitled" + a number for a document that has no file yet.
  QString FileName;
  bool Untitled = true;         // no file: never saved or backed up anywhere without the user naming it
  std::int32_t CodePage = 65001;
  std::int32_t RetCode = 2;     // 0 CR LF, 1 CR, 2 LF
  int FileTypeIndex = 0;
  TFileIdentity DiskState;      // the file as it was when loaded or last saved
  // The text is not a faithful image of the file: binary view (code page -2), a damaged Unicode body,
  // or a load that gave no text. Writing it back needs the user's explicit consent.
  bool Damaged = false;
  bool LoadedEmpty = false;
  bool Locked = false;
  // Edits between backups (0 = none) and the edits counted since the last one.
  std::uint8_t BackupInterval = 0;
  std::uint8_t BackupCounter = 0;
  // The recovery journal of the edits since the document was loaded or saved; made at the first edit.
  // Shared with the flush that runs off the window's thread.
  std::shared_ptr<TJournalWriter> Journal;
  bool JournalOff = false;  // while a file's text is being set into the editor

  QString DisplayName() const;
  // Deletes the journal: the text is safe in its file, or was given up on purpose.
  void DropJournal();
  bool Binary() const { return CodePage == -2; }

  std::function<void(TExChildForm*)> OnCloseRequest;
  // The preview bar's close button: the frame toggles the preview off as its command does.
  std::function<void(TExChildForm*)> OnTogglePreview;

 protected:
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Unsplit();
  TPreviewFiles* FPreviewFiles = nullptr;
  QWidget* FBody = nullptr;
  TWideEditor* FEditor = nullptr;
  TWideEditor* FSubEditor = nullptr;
  QSplitter* FSplitter = nullptr;
  TPreviewPane* FPreview = nullptr;
  TWideEditor* FActive = nullptr;
  int FDivisionMode = 0;
};

}  // namespace qarvin
