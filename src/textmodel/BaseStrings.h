#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textmodel/FontObj.h"
#include "textmodel/LineAttrList.h"
#include "textmodel/RowState.h"
#include "textmodel/StrBufList.h"
#include "textmodel/UndoList.h"

namespace qarvin {

// A (column, row) place: Col counts characters from the start of display row Row.
struct TTextPoint {
  int Col = 0;
  int Row = 0;
  bool operator==(const TTextPoint&) const = default;
};

// The selected character range X..Y of one row (see SelColsInRow).
struct TSelCols {
  int X = 0;
  int Y = 0;
  bool operator==(const TSelCols&) const = default;
};

// Why the last edit did not happen (None when it did).
enum class TEditError : uint8_t {
  None,
  TooLong,      // the text would pass the model's limit
  OutOfMemory,  // memory for the edit could not be had
};

// The text model of one document: the UTF-16 text (every line end one LF), its display rows, the
// selection, line marks, modified state, undo and redo, and wrapping. The model talks to its editor only
// through the On... events.
class TBaseStrings {
 public:
  TBaseStrings();
  ~TBaseStrings();
  TBaseStrings(const TBaseStrings&) = delete;
  TBaseStrings& operator=(const TBaseStrings&) = delete;

  // ---- events
  std::function<void()> OnChange;      // at the outermost EndUpdate
  std::function<void()> OnChanging;    // at the outermost BeginUpdate
  std::function<void(bool)> OnModify;  // true after every insertion or deletion, false from ResetModified
  std::function<void()> OnRewrap;     // after any re-wrap
  std::function<void()> OnTextChange;  // characters were inserted or deleted
  std::function<void()> OnMarkChange;  // marks may have moved, been added or removed
  // Every change of the characters as one replacement, after it was made: DeleteLength characters at
  // Pos gave way to Insert (the recovery journal records these).
  std::function<void(int Pos, int DeleteLength, std::u16string_view Insert)> OnEdit;

  // ---- update bracket
  void BeginUpdate();
  void EndUpdate();
  void DirtySelection();
  void DoMarkChange();
  int UpdateCount() const { return FUpdateCount; }
  int DirtyFirst() const { return FDirtyFirst; }
  int DirtyLast() const { return FDirtyLast; }
  int RowCountAtBegin() const { return FRowCountAtBegin; }
  bool WrapChanged() const { return FWrapChanged; }
  bool NeedRewrapAll() const { return FNeedRewrapAll; }

  // ---- reading the text
  int TextLength() const { return FBuffer->Length(); }
  std::u16string GetText() const { return FBuffer->Text(); }
  // The text without a copy, as two runs (see TStrBufList::Spans); valid until the next change.
  std::pair<std::u16string_view, std::u16string_view> TextSpans() const { return FBuffer->Spans(); }
  char16_t Chars(int Pos) const { return FBuffer->Chars(Pos); }
  // Count contiguous characters from Pos, valid until the next edit (not zero-terminated in general).
  const char16_t* CharPtr(int Pos, int Count) { return FBuffer->CharPtr(Pos, Count); }
  std::u16string Copy(int Pos, int Count) const { return FBuffer->Copy(Pos, Count); }

  // ---- rows
  int RowCount() const { return FRows->Count(); }
  // The row's record (Row clamped), valid until rows are added or removed. Read offsets via RowOffset.
  TLineAttr* RowAttr(int Row) { return FRows->Items(ClampRow(Row)); }
  const TLineAttr* RowAttr(int Row) const { return FRows->Items(ClampRow(Row)); }
  int RowOffset(int Row) const { return FRows->Offset(ClampRow(Row)); }
  // Length + 1 when an LF follows the row.
  int RowLength(int Row) const;
  // The row holding Pos (a position between two rows of a wrapped line belongs to the upper one).
  TTextPoint PosToPoint(int Pos) const;
  TRowStatePool& RowStates() { return FRows->States(); }

  // ---- logical lines (the text between two LFs), counted from 0; the index is kept with every edit
  int LineCount() const { return FRows->LineCount(); }
  // The first and the last row of Line; a line beyond the last gives the last line's rows.
  int LineToRow(int Line) const { return FRows->LineToRow(Line); }
  int LineLastRow(int Line) const { return FRows->LineLastRow(std::min(Line, LineCount() - 1)); }
  // The logical line that Row (clamped) belongs to.
  int RowToLine(int Row) const { return FRows->RowToLine(ClampRow(Row)); }

  // ---- selection
  int AnchorPos() const { return FAnchorPos; }
  int CaretPos() const { return FCaretPos; }
  TTextPoint AnchorPoint() const { return {FAnchorCol, FAnchorRow}; }
  TTextPoint CaretPoint() const { return {FCaretCol, FCaretRow}; }
  int SelLength() const { return FAnchorPos > FCaretPos ? FAnchorPos - FCaretPos : FCaretPos - FAnchorPos; }
  void SetAnchorPos(int Pos);
  void SetCaretPos(int Pos);
  void SetAnchorPoint(int Col, int Row);
  void SetCaretPoint(int Col, int Row);
  void SelectNone();
  std::u16string GetSelText();
  std::u16string GetSelTextCRLF();
  TSelCols SelColsInRow(int Row);
  std::u16string GetIndent(int Col, int Row) const;
  std::u16string GetDisplayText(bool& HasWrapped) const;
  // Col characters into logical line Line (counted from 0); beyond the last line, the end of the text.
  TTextPoint LineColToPoint(int Col, int Line) const;

  // ---- editing (nothing happens when read-only)
  // An edit either happens whole, with its undo record, or not at all: false, with LastError saying why
  // (also false, with no error, when read-only or when there was nothing to do).
  bool SetSelText(std::u16string_view S);
  bool SetSelTextBox(std::u16string_view S);
  bool ReplaceRange(std::u16string_view S, int Pos, int Len);
  bool SetText(std::u16string_view S);
  // Loads a document: replaces the text whatever the read-only state was, empties both undo stacks,
  // marks the text unmodified at the save point, then takes the new read-only state. (SetText is an edit
  // and does nothing on a read-only model, so setting the text before the flag would keep the old text.)
  bool LoadText(std::u16string_view S, bool ReadOnly);
  // The same, taking S over: its memory goes back to the system as it is copied in, so that a large
  // loaded file is never held twice. S is empty afterwards, unless nothing was loaded.
  bool LoadTextFrom(std::u16string&& S, bool ReadOnly);
  bool BackSpace();
  bool DeleteChar();
  bool OverwriteChar(char16_t Ch);
  bool OverwriteText(std::u16string_view S);
  bool MoveSelText(int Col, int Row);
  TEditError LastError() const { return FLastError; }
  // The longest text the model takes. Tests lower it to reach it without gigabytes of text.
  static constexpr int MaxTextLength = TStrBufList::MaxLength;
  int TextLimit() const { return FTextLimit; }
  void SetTextLimit(int Length) { FTextLimit = std::clamp(Length, 0, MaxTextLength); }
  // A replacement whose new text has at least this many characters rebuilds the rows it covers in one
  // pass instead of inserting them line by line and re-wrapping them one at a time. The rows come out
  // the same either way; tests move the bound to run both ways on the same edit.
  static constexpr int DefaultBulkEditLength = 1 << 14;
  int BulkEditLength() const { return FBulkEditLength; }
  void SetBulkEditLength(int Length) { FBulkEditLength = std::max(Length, 1); }
  bool IndentTab(bool Unindent);
  bool IndentSpace(bool Unindent);
  void Clear();
  void ClearText();
  // Internal steps, also used by undo and redo. InsertText inserts at the anchor (which must equal the
  // caret); it refuses a text that would pass the limit (false), and throws std::bad_alloc, changing
  // nothing, when it cannot get the room (the edits take it beforehand).
  bool InsertText(std::u16string_view S, bool Box = false);
  bool DeleteSelection(bool Box);

  // ---- marks (buffer indexes of logical-line starts, ascending)
  int MarkCount() const { return static_cast<int>(FMarks.size()); }
  int Marks(int Index) const { return Index >= 0 && Index < MarkCount() ? FMarks[Index] : -1; }
  const std::vector<int>& MarkList() const { return FMarks; }
  void AddMark(int Pos, bool Notify);
  void DeleteMark(int Index);
  void DeleteMarks(int Index, int Count);
  void ClearMarks();
  void AssignMarks(const TBaseStrings& Other);
  void MarksInserted(int Pos, int Len);
  void MarksDeleted(int Pos, int Len);

  // ---- modified state, undo and redo
  bool Modified() const { return FModified; }
  void ResetModified();
  void ClearChangeMarks();
  bool CanUndo() const;
  bool CanRedo() const;
  int UndoCount() const { return FUndoList->UndoCount(); }
  bool Undo();
  bool Redo();
  void ClearUndo();
  void SetSavePoint() { FSavedUndoCount = UndoCount(); }
  int SavedUndoCount() const { return FSavedUndoCount; }
  // The top record with both of its texts filled in.
  bool PeekUndo(TUndoData& Rec) const;
  bool PeekRedo(TUndoData& Rec) const;
  TUndoList& UndoList() { return *FUndoList; }

  // ---- settings and state flags
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  bool OverWrite() const { return FOverWrite; }
  void SetOverWrite(bool Value) { FOverWrite = Value; }
  bool BoxMode() const { return FBoxMode; }
  void SetBoxMode(bool Value) { FBoxMode = Value; }
  // 0 CR, 1 LF, 2 CR LF: the line end SetText met last.
  uint8_t LineBreak() const { return FLineBreak; }
  void SetLineBreak(uint8_t Value) { FLineBreak = Value; }
  int TabWidth() const { return FTabWidth; }
  int WrapWidth() const { return FWrapColumns; }
  void SetTabWidth(int N);
  void SetWrapWidth(int Columns);

  // ---- widths and wrapping
  TFontObj& FontObj() { return *FFontObj; }
  int ColToX(int Col, int Row);
  int XToCol(int X, int Row, bool& Beyond);
  int XToCol(int X, int Row) {
    bool beyond;
    return XToCol(X, Row, beyond);
  }
  void RewrapAll();
  void RewrapDirty();
  // Re-wrapping in parts, for a window that is being resized: the width is stored at once and the lines
  // follow a few at a time, those on screen first. Until a line is re-wrapped it keeps its old rows.
  void SetWrapWidthLater(int Columns);
  // Re-wraps the logical lines that hold rows FirstRow..LastRow at the current width, inside one update.
  // A line whose rows change gets them unparsed, and so does the row after it. Returns the row after the
  // last line re-wrapped.
  int RewrapRows(int FirstRow, int LastRow);

  // ---- sharing one document between two views: each drops its own object and adopts the given one
  std::shared_ptr<TStrBufList> Buffer() const { return FBuffer; }
  std::shared_ptr<TLineAttrList> Rows() const { return FRows; }
  std::shared_ptr<TUndoList> Undos() const { return FUndoList; }
  std::shared_ptr<TFontObj> Font() const { return FFontObj; }
  void ShareBuffer(std::shared_ptr<TStrBufList> B);
  void ShareRows(std::shared_ptr<TLineAttrList> R);
  void ShareUndo(std::shared_ptr<TUndoList> U);
  void ShareFont(std::shared_ptr<TFontObj> F);
  bool Shared() const { return FShared; }

  // Bytes held by the buffer and the row index (their capacities, not the undo history).
  size_t MemoryBytes() const;

 private:
  int ClampRow(int Row) const {
    int n = FRows->Count();
    return Row < 0 ? 0 : (Row >= n ? n - 1 : Row);
  }
  void SetPos(int Pos, int& P, int& C, int& R, int OtherP, int OtherC, int OtherR);
  void SetPoint(int Col, int Row, int& P, int& C, int& R);
  void RecomputePoints();
  // Opens the update bracket when it replays (true); false, or std::bad_alloc, with nothing changed.
  bool ReplayReplacement(int Pos, std::u16string& PresentText, int& PresentLength, std::u16string& IncomingText,
                         int& IncomingLength, int MarksFrom, const std::vector<int>& IncomingMarks);
  void MarkLineChanged(int Row);
  void SetModifiedAndNotify();
  void FireTextChange();
  void WidenDirty(int First, int Last);
  int CharWidthAt(char16_t Ch, int X);
  // Characters from Offset (Length of them) that stay on the row; Length when the row fits.
  int FindBreak(int Offset, int Length);
  // FindBreak's choice once the walk has found J, the first character past the wrap edge: Sum is the
  // width up to and including it, Width(k) the width of character k of the row (k <= J). Text, when
  // given, holds the row's characters contiguous (read instead of the buffer).
  template <class TWidth>
  int SettleBreak(int Offset, int Length, int J, long long Sum, TWidth Width, const char16_t* Text = nullptr);
  // FindBreak over Text (the characters from Offset, contiguous), summing widths from Cells, a copy of
  // the font's cache in which a huge width stands for a tab or a character not measured yet: those are
  // measured one at a time (and cached in Cells), the rest eight at a time.
  int QuickBreak(const char16_t* Text, int Offset, int Length, uint32_t* Cells);
  // Replaces the (stream) selection by S (line ends already converted, not empty) as DeleteSelection and
  // InsertText followed by the re-wrap would, rebuilding the rows of the lines it touches in one pass.
  void ReplaceBulk(std::u16string_view S);
  // [Pos, Pos + Len) replaced by S: in one pass when S is long, else deleted and inserted.
  void ReplaceSelected(int Pos, int Len, std::u16string_view S);
  // Inserts at Row the rows of the Count characters from Start: each line wrapped, the last one ending
  // with LastEnd. Returns the row after the last one inserted.
  int PutWrappedRows(int Row, int Start, int Count, uint8_t LastEnd);
  // The cells QuickBreak starts from: the font's cached widths, unknown for the rest and for a tab.
  void FillQuickCells(uint32_t* Cells) const;
  // Adds to the rows' open run the rows of one line (Length characters at Offset, Text pointing at
  // them), wrapped by QuickBreak; the last row ends with RowEnd.
  void RunAddWrapped(const char16_t* Text, int Offset, int Length, uint8_t RowEnd, uint32_t* Cells);
  // Fills Rec's position, old text and the marks the edit can move, before it replaces Pos..Pos+Len;
  // PushUndo adds the marks after it.
  void RecordOld(TUndoData& Rec, int Pos, int Len);
  void PushUndo(TUndoData&& Rec);
  // Marks from From to To, both included.
  std::vector<int> MarksIn(int From, int To) const;
  bool EraseMarksIn(int From, int To);
  // Characters after the end of row LastRow (0 when it is the last row or beyond): the part of the text
  // that an edit of rows up to LastRow leaves alone.
  int UntouchedTail(int LastRow) const;
  int SnapToLineStart(int Pos) const;
  // A replacement of Lo..Hi keeps the mark of every line that starts again at the same place: the
  // marks from Lo to Hi are taken out before the deletion (as their line numbers counted from Lo, Hi
  // as -1) and put back after the insertion of S at Lo. Returns whether any came back.
  std::vector<int> TakeReplacedMarks(int Lo, int Hi);
  bool RestoreReplacedMarks(int Lo, std::u16string_view S, const std::vector<int>& Lines);
  // Replaces Len characters at Pos by S (line ends already converted) through the two editing steps;
  // Marked comes from TakeReplacedMarks(Pos, Pos + Len).
  void ReplaceSpan(int Pos, int Len, std::u16string_view S, const std::vector<int>& Marked);
  // Runs one edit: whatever allocation fails before the edit changes anything is reported, not thrown.
  // One undo step deleting the N characters that BackSpace or DeleteChar walked the caret over from
  // Before; with N = 0 the caret goes back to Before.
  bool DeleteAtCaret(int Before, int N);
  // SetText and the loads; Consumed, when given, is the string S views, released as it is copied.
  bool SetTextFrom(std::u16string_view S, std::u16string* Consumed);
  bool Load(std::u16string_view S, std::u16string* Consumed, bool ReadOnly);
  template <class TStep>
  bool Edit(TStep&& Step) {
    FLastError = TEditError::None;
    try {
      return Step();
    } catch (const std::bad_alloc&) {
      FLastError = TEditError::OutOfMemory;
      return false;
    }
  }
  // Checks the limit and takes the room an edit needs (Growth characters, NewRows line ends, one undo
  // record) before it changes anything: false when too long, std::bad_alloc when memory is short.
  bool Room(long long Growth, long long NewRows, TUndoData& Rec);
  // One row per line, unwrapped: what always fits in the rows a text had or reserved.
  void BuildLineRows();
  std::u16string SelTextOrdered(bool Box);
  bool Indent(char16_t Ch, bool Unindent);
  void ReplaceSelectionRaw(std::u16string_view S);
  bool BuildRowsFromBuffer();

  bool FDeletedBeforeInsert = false;
  std::shared_ptr<TFontObj> FFontObj;
  std::shared_ptr<TStrBufList> FBuffer;
  int FAnchorPos = 0, FAnchorCol = 0, FAnchorRow = 0;
  int FCaretPos = 0, FCaretCol = 0, FCaretRow = 0;
  int FDirtyFirst = 0, FDirtyLast = 0;
  int FRowCountAtBegin = 0;
  std::shared_ptr<TLineAttrList> FRows;
  std::shared_ptr<TUndoList> FUndoList;
  int FWrapColumns = 2500;
  int FTabWidth = 4;
  bool FBoxMode = false;
  bool FModified = false;
  int FUpdateCount = 0;
  bool FNeedRewrapAll = false;
  bool FWrapChanged = false;
  std::vector<int> FMarks;
  uint8_t FLineBreak = 2;
  bool FReadOnly = false;
  bool FOverWrite = false;
  bool FShared = false;
  int FSavedUndoCount = 0;
  std::vector<int> FWidthScratch;  // per-character widths of the row being broken
  std::vector<TSelCols> FBoxCols;  // the columns of a box being deleted
  TEditError FLastError = TEditError::None;
  int FTextLimit = MaxTextLength;
  int FBulkEditLength = DefaultBulkEditLength;
  // Set when SetText has just built rows that are already wrapped for these settings, so that the full
  // re-wrap that follows it need not break every line a second time. Any edit clears it.
  struct TWrapStamp {
    bool Valid = false;
    unsigned Generation = 0;
    int HalfWidth = 0, TabWidth = 0, WrapColumns = 0;
  } FWrapStamp;
  bool WrapStampCurrent() const;
  void AppendWrappedLine(TLineAttrList& List, const TLineAttr& Base, int Offset, int Length, uint8_t RowEnd);
};

// Converts CR LF and lone CR to LF. LastBreak receives the style of the last line end met (0 CR, 1 LF,
// 2 CR LF) and is left alone when there is none.
std::u16string ConvertLineEnds(std::u16string_view S, uint8_t* LastBreak = nullptr);

}  // namespace qarvin
