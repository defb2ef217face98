/*
 * Turns files and requests for new text into document tabs, and carries caret and marks between
 * the settings and the editors. An open first asks the Loading event, then looks for a tab that
 * already shows the file, may switch to a newer backup, and reads the text before it takes or
 * makes a tab, so a failed read does not disturb the open documents. Opening and reloading both
 * pass through Fill, which installs the text as an unmodified base, and then RestorePosition,
 * which needs that text in place. The main form holds the tabs, types and settings used
 * throughout.
 */
#include "shell/NewEdit.h"

#include <QDateTime>
#include <QFileInfo>

#include "editor/WideEditor.h"
#include "encoding/TextFile.h"
#include "files/FileIdentity.h"
#include "platform/WideMessageDlg.h"
#include "settings/Settings.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/QarvinMainForm.h"
#include "syntax/Foundation.h"

namespace qarvin {

namespace {

std::u16string U16(const QString& s) { return s.toStdU16String(); }

// Puts a file just read into its document: the text (taken over), encoding, line ends and what the disk
// held, with no undo, no journal entry and not modified. The document is left editable.
void Fill(TExChildForm& doc, TLoadRec& rec, const TFileIdentity& identity, std::int32_t retCode) {
  TWideEditor* editor = doc.Editor();
  // The loaded text is the journal's base, not an edit of it.
  doc.JournalOff = true;
  // Emptiness has to be noted before the text is moved out on the next line.
  const bool loadedEmpty = rec.Text.empty();
  editor->LoadTextFrom(std::move(rec.Text), false);
  doc.JournalOff = false;
  doc.DropJournal();
  editor->ClearUndo();
  doc.CodePage = rec.CodePage;
  doc.RetCode = retCode;
  editor->TimeStamp = rec.TimeStamp;
  doc.DiskState = identity;
  doc.Damaged = rec.Damaged;
  // Marks a file that had bytes but gave no text: Size 3 with empty text sets it, while a file of
  // 0 bytes does not.
  doc.LoadedEmpty = loadedEmpty && identity.Size > 0;
  // This comes last so that nothing done above leaves the document counted as modified.
  editor->ResetModified();
}

// A directory or an empty path counts as not existing.
bool IsExistingFile(const QString& path) { return !path.isEmpty() && QFileInfo(path).isFile(); }

}  // namespace

double NowAsDays() {
  const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
  const QDateTime now = QDateTime::currentDateTime();
  // Dividing by the milliseconds in a day keeps the time as a fraction: 216000000 ms gives 2.5
  // days.
  return static_cast<double>(epoch.msecsTo(now)) / 86400000.0;
}

TExChildForm* TNewEdit::CreateDocumentTab(int fileTypeIndex, const QString& name) {
  TExTabCtrl& tabs = FForm.Tabs();
  const int index = tabs.AddDocument(name);
  TExChildForm* doc = tabs.Document(index);
  ApplyFileType(*doc, fileTypeIndex);
  doc->BackupInterval = static_cast<std::uint8_t>(TSettings::ReadSaveOptions(FForm.Settings()).EditorBackupInterval());
  return doc;
}

void TNewEdit::ApplyFileType(TExChildForm& doc, int fileTypeIndex) {
  TFoundList& types = FForm.FoundList();
  // An index out of range falls back to the first profile: with three profiles, -1 and 3 both
  // become 0. The negative test must come first, as a negative value turns huge when cast to
  // size_t. The corrected index is what the document stores.
  if (fileTypeIndex < 0 || static_cast<size_t>(fileTypeIndex) >= types.ProfileCount()) fileTypeIndex = 0;
  doc.FileTypeIndex = fileTypeIndex;
  TFoundation* type = types.Profile(static_cast<size_t>(fileTypeIndex));
  if (type) ApplyProfile(*doc.Editor(), *type);
  doc.Editor()->SetFileType(type);
}

TWideEditor* TNewEdit::NewDocument(int fileTypeIndex) {
  int& counter = FForm.UntitledCounter();
  const QString name = QStringLiteral("Untitled%1").arg(counter);
  TExChildForm* doc = CreateDocumentTab(fileTypeIndex, name);
  // The counter lives in the form, so numbering runs on across TNewEdit objects: at 1 this tab is
  // "Untitled1" and the next one "Untitled2".
  ++counter;
  // New documents take the encoding and line ends of the default type.
  if (TFoundation* type0 = FForm.FoundList().Profile(0)) {
    // A code page of 0 means the type sets none and the document keeps its own; the line ends are
    // taken over without such a test.
    if (type0->Options.DefaultCodePage != 0) doc->CodePage = type0->Options.DefaultCodePage;
    doc->RetCode = type0->Options.DefaultRetCode;
  }
  std::u16string text;
  // Text supplied by the event goes in before ResetModified, so a document with prefilled text
  // still starts out unmodified.
  if (FForm.Events().NewDocumentText(fileTypeIndex, text) && !text.empty()) doc->Editor()->SetText(text);
  doc->Editor()->ResetModified();
  FForm.Tabs().RefreshTab(FForm.Tabs().IndexOfDocument(doc));
  FForm.UpdateCaption();
  FForm.UpdateStatus();
  return doc->Editor();
}

bool TNewEdit::NeedsNewTab() const {
  TExTabCtrl& tabs = FForm.Tabs();
  // With no tab or several there is no single document to reuse, and Document(0) below relies on
  // exactly one being there.
  if (tabs.Count() != 1) return true;
  TExChildForm* doc = tabs.Document(0);
  // The last test also spares an untitled document whose name happens to be that of an existing
  // file.
  return doc->Editor()->Modified() || doc->Editor()->TextLength() != 0 || !doc->Untitled ||
         IsExistingFile(doc->FileName);
}

// Tabs are tested in order and the first match wins. Their files are looked up on disk again, so
// what counts is the present state and not the DiskState stored at loading.
int TNewEdit::IndexOfFile(const QString& path) const {
  const TFileIdentity wanted = StatFile(path.toStdString());
  const QString canonical = QFileInfo(path).canonicalFilePath();
  TExTabCtrl& tabs = FForm.Tabs();
  for (int i = 0; i < tabs.Count(); ++i) {
    TExChildForm* doc = tabs.Document(i);
    if (doc->Untitled) continue;
    if (SameFile(wanted, StatFile(doc->FileName.toStdString()))) return i;
    // A file that is gone (or not yet there) is the same when the real path is.
    if (!canonical.isEmpty() && QFileInfo(doc->FileName).canonicalFilePath() == canonical) return i;
  }
  return -1;
}

void TNewEdit::ApplyPosition(TWideEditor& editor, const TFileInfoRec& info) {
  // The caret goes to the start first, so a request with neither position nor line leaves it
  // there, without scrolling.
  editor.SetSelStart(0);
  TBaseStrings& s = editor.Strings();
  if (info.Position > 0) {
    // A position takes precedence over a line and is held within the text: 500 in a text of 120
    // becomes 120.
    editor.SetSelStart(std::min(info.Position, editor.TextLength()));
  } else if (info.Line >= 1) {
    // Line 1 takes its column like any other line.
    const TTextPoint p = s.LineColToPoint(info.Column > 0 ? info.Column - 1 : 0, info.Line - 1);
    const int pos = s.RowOffset(p.Row) + p.Col;
    editor.SetSelStart(pos);
    // The selection is cut at the end of the text: a length of 30 at offset 100 of 120 becomes 20.
    if (info.SelLength > 0) editor.SetSelLength(std::min(info.SelLength, editor.TextLength() - pos));
  } else {
    return;
  }
  editor.ScrollCaret();
}

// Remembered marks are restored if the options say so, whatever sets the caret. For the caret, a
// position or line in the request beats the remembered one, which in turn needs the Caret option.
void TNewEdit::RestorePosition(TExChildForm& doc, const TFileInfoRec& info) {
  TWideEditor& editor = *doc.Editor();
  if (doc.Untitled) return;
  const auto memory = TSettings::ReadFileMemory(FForm.Settings(), U16(doc.FileName));
  if (!memory) {
    ApplyPosition(editor, info);
    return;
  }
  const TOpenOptions options = TSettings::ReadOpenOptions(FForm.Settings());
  if (options.Mark)
    for (int32_t mark : memory->Marks)
      if (mark <= editor.TextLength()) editor.AddMark(mark);
  if (info.Position != 0 || info.Line != 0) {
    ApplyPosition(editor, info);
  } else if (options.Caret) {
    // The file may have shrunk since the caret was stored, so the value is held between 0 and the
    // text length, as marks past the end are skipped above.
    editor.SetSelStart(std::min(std::max(0, memory->SelStart), editor.TextLength()));
    editor.ScrollCaret();
  } else {
    ApplyPosition(editor, info);
  }
}

void TNewEdit::RememberPosition(TExChildForm& doc) {
  // Nothing is stored for a document without a file on disk, so an entry always had a file when it
  // was written.
  if (doc.Untitled || !IsExistingFile(doc.FileName)) return;
  TFileMemory memory;
  memory.SelStart = doc.Editor()->Strings().CaretPos();
  memory.Date = NowAsDays();
  for (int i = 0; i < doc.Editor()->MarkCount(); ++i) memory.Marks.push_back(doc.Editor()->MarkAt(i));
  TSettings::WriteFileMemory(FForm.Settings(), U16(doc.FileName), memory);
}

TWideEditor* TNewEdit::ReloadDocument(int tabIndex, std::int32_t codePage) {
  TExChildForm* doc = FForm.Tabs().Document(tabIndex);
  if (!doc || doc->Untitled) return nullptr;
  if (!IsExistingFile(doc->FileName)) {
    WideMessageDlg(U16(doc->FileName) + u"\r\nこのファイルが見つからないため読み直すことができません。", u"ファイルが見つかりません。",
                   u"警告", 0, 0, 255, TMsgDlgButtons::Ok, TMsgDlgType::Warning);
    return nullptr;
  }
  // Taken before the read, so a write that happens during it still shows up as a difference from
  // the stored identity.
  const TFileIdentity identity = StatFile(doc->FileName.toStdString());
  TLoadRec rec;
  rec.CodePage = codePage;
  // A code page still at -1 after loading counts as failure too. The document is touched only past
  // this point, which keeps its edits when the read fails.
  if (!LoadTextFile(doc->FileName.toStdString(), rec, 0, 2) || rec.CodePage == -1) {
    WideMessageDlg(U16(doc->FileName) + u"\r\nこのファイルの読み込みに失敗しました。", u"読み直しできません。", u"警告", 0, 0,
                   255, TMsgDlgButtons::Ok, TMsgDlgType::Warning);
    return nullptr;
  }
  TWideEditor* editor = doc->Editor();
  Fill(*doc, rec, identity, rec.RetCode);
  // Only the path is set, so the caret comes from the file memory when there is one and allowed by
  // the options, and otherwise goes to the start.
  TFileInfoRec only;
  only.Path = U16(doc->FileName);
  RestorePosition(*doc, only);
  FForm.UpdateCaption();
  FForm.UpdateStatus();
  return editor;
}

TWideEditor* TNewEdit::OpenDocument(const TFileInfoRec& info, bool useRetCode) {
  std::u16string asked = info.Path;
  // The event gets a copy of the path, and the rest of the open works from that copy. A false
  // answer ends the open without any message.
  if (!FForm.Events().Loading(asked)) return nullptr;
  const QString path = QFileInfo(QString::fromStdU16String(asked)).absoluteFilePath();
  // The type depends on the file name alone. It is found this early because the offers to create a
  // new document below use it as well.
  const int type = static_cast<int>(FForm.FoundList().ProfileIndexForFile(U16(QFileInfo(path).fileName())));

  if (!IsExistingFile(path)) {
    const TModalResult r = WideMessageDlg(U16(path) + u"\r\nこのファイルが見つかりませんでした。\r\nかわりに新規作成しますか？",
                                          u"不正なパスです。", u"確認", 0, 0, 255, TMsgDlgButtons::YesNo,
                                          TMsgDlgType::Confirmation);
    return r == TModalResult::Yes ? NewDocument(type) : nullptr;
  }

  if (const int open = IndexOfFile(path); open >= 0) {
    FForm.Tabs().SelectTab(open);
    TWideEditor* editor = FForm.Tabs().Editor(open);
    // An open file is not read again, and its caret moves only when the request names a place.
    if (info.Line >= 1 || info.Position >= 1) ApplyPosition(*editor, info);
    return editor;
  }

  QString source = path;
  if (TSettings::ReadOpenOptions(FForm.Settings()).CompareBackup) {
    const QFileInfo backup(path + QStringLiteral(".bak"));
    if (backup.isFile() && backup.lastModified() > QFileInfo(path).lastModified()) {
      const TModalResult r = WideMessageDlg(
          U16(path) + u"\r\nこのファイルよりバックアップファイルの方が新しいタイムスタンプです。\r\n"
                      u"なお、必ずしもバックアップファイルが最新とは限りません。\r\n\r\nバックアップファイルの方を開きますか？",
          u"タイムスタンプの比較。", u"確認", 0, 2, 255, TMsgDlgButtons::YesNoCancel, TMsgDlgType::Confirmation);
      if (r == TModalResult::Cancel) return nullptr;
      // Only the source of the text changes; path remains the name under which the document is
      // shown, saved and remembered.
      if (r == TModalResult::Yes) source = backup.absoluteFilePath();
    }
  }

  // The identity is taken before reading, so that a write during the load shows as a change later.
  const TFileIdentity identity = StatFile(path.toStdString());
  TLoadRec rec;
  rec.CodePage = info.CodePage;
  TLoadRec original;
  if (source != path) {
    // The backup's text under the file's own encoding, line ends and time stamp: the next save must
    // write the file as it was, not as the backup is stored.
    original.CodePage = info.CodePage;
    if (LoadTextFile(path.toStdString(), original, 0, 2) && original.CodePage != -1) {
      // Only the encoding, line ends, time stamp and attributes are needed from this read, so its
      // text is released before the backup is loaded.
      original.Text.clear();
    } else {
      original = TLoadRec{};
    }
  }
  rec.MaxLength = FForm.MaxTextLength();
  if (!LoadTextFile(source.toStdString(), rec, 0, 2) || rec.CodePage == -1) {
    // A text too long to hold says so: the user must not take it for a damaged file.
    const std::u16string why =
        rec.TooLarge ? U16(QStringLiteral("このファイルは大きすぎるため開けません（文字数 %1、上限 %2）。\r\n")
                               .arg(rec.DecodedLength)
                               .arg(rec.MaxLength))
                     : std::u16string();
    const TModalResult r = WideMessageDlg(U16(source) + u"\r\n" + why + u"このファイルのオープンに失敗しました。\r\nかわりに新規作成しますか？",
                                          u"ファイルを開くことができません。", u"確認", 0, 0, 255,
                                          TMsgDlgButtons::YesNo, TMsgDlgType::Confirmation);
    return r == TModalResult::Yes ? NewDocument(type) : nullptr;
  }

  if (source != path && original.CodePage != -1) {
    // If the backup was read as 65001 and the file itself as 932, the document takes 932.
    rec.CodePage = original.CodePage;
    rec.RetCode = original.RetCode;
    rec.TimeStamp = original.TimeStamp;
    rec.ReadOnly = original.ReadOnly;
    rec.Hidden = original.Hidden;
  }
  TExChildForm* doc = nullptr;
  // The tab is chosen only now, after the read succeeded, so a failure leaves no empty tab behind.
  if (NeedsNewTab()) {
    doc = CreateDocumentTab(type, path);
  } else {
    doc = FForm.Tabs().Document(0);
    doc->FileName = path;
    ApplyFileType(*doc, type);
  }
  TWideEditor* editor = doc->Editor();
  doc->Untitled = false;
  doc->FileName = path;
  // The identity is that of path even when the text came from the backup, so later disk checks
  // compare the document's own file.
  Fill(*doc, rec, identity, useRetCode ? info.RetCode : rec.RetCode);
  editor->SetReadOnly(rec.ReadOnly || info.ReadOnly);
  editor->Hidden = rec.Hidden;
  // A reused untitled tab takes the setting as a new one would.
  doc->BackupInterval = static_cast<std::uint8_t>(TSettings::ReadSaveOptions(FForm.Settings()).EditorBackupInterval());
  doc->BackupCounter = 0;
  // This must follow Fill, because offsets are held against the length of the loaded text.
  RestorePosition(*doc, info);
  TSettings::AddFileHistory(FForm.Settings(), U16(path));
  FForm.Tabs().RefreshTab(FForm.Tabs().IndexOfDocument(doc));
  FForm.UpdateCaption();
  FForm.UpdateStatus();
  if (editor->isVisible()) editor->setFocus();
  // The event comes last, when text, attributes, caret and tab are all in place for its handlers.
  FForm.Events().Loaded(*doc, rec.ReadOnly || info.ReadOnly, rec.Hidden);
  return editor;
}

}  // namespace qarvin
