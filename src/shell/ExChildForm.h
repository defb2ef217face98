#pragma once

#include <QMdiSubWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "files/FileIdentity.h"

namespace qarvin {

class TJournalWriter;
class TWideEditor;

// One document: a child window of the frame that owns its editor and what the document knows of its
// file. The frame decides what closing means, so the window's own close button only asks it.
class TExChildForm : public QMdiSubWindow {
  Q_OBJECT

 public:
  explicit TExChildForm(QWidget* parent = nullptr);
  ~TExChildForm() override;

  TWideEditor* Editor() const { return FEditor; }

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

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  TWideEditor* FEditor = nullptr;
};

}  // namespace qarvin
