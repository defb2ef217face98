#pragma once

#include <QString>
#include <cstdint>

#include "files/OpenRequests.h"

namespace qarvin {

class TExChildForm;
class TQarvinMainForm;
class TWideEditor;

// Opens files into documents and makes new ones; used for one operation and dropped.
class TNewEdit {
 public:
  explicit TNewEdit(TQarvinMainForm& form) : FForm(form) {}

  // A new untitled document of the type, with that type's encoding and line ends.
  TWideEditor* NewDocument(int fileTypeIndex);
  // The editor that shows the file (opened now, or the tab that already had it); nullptr when
  // nothing was opened. UseRetCode adopts Info.RetCode instead of the detected line ends.
  TWideEditor* OpenDocument(const TFileInfoRec& info, bool useRetCode = false);
  // Reads the document's file again in the given encoding (-1 detects), dropping its edits; nullptr
  // (the document untouched) when the file is gone or cannot be read.
  TWideEditor* ReloadDocument(int tabIndex, std::int32_t codePage);
  TExChildForm* CreateDocumentTab(int fileTypeIndex, const QString& name);
  // False only when the one open document is an unmodified, empty untitled one that may take the file.
  bool NeedsNewTab() const;
  // The tab that shows this file already (the same file on disk, whatever name reached it), or -1.
  int IndexOfFile(const QString& path) const;

  void RestorePosition(TExChildForm& doc, const TFileInfoRec& info);
  void RememberPosition(TExChildForm& doc);
  static void ApplyPosition(TWideEditor& editor, const TFileInfoRec& info);
  // Gives the document the type's display options and syntax.
  void ApplyFileType(TExChildForm& doc, int fileTypeIndex);

 private:
  TQarvinMainForm& FForm;
};

// Days since 1899-12-30 in local time, as the file memory stores its dates.
double NowAsDays();

}  // namespace qarvin
