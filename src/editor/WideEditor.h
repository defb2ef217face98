#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRawFont>
#include <QStringList>
#include <QTextCharFormat>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/CharMeasurer.h"
#include "editor/ModelAccess.h"
#include "syntax/EditorOptions.h"
#include "textmodel/BaseStrings.h"

class QMimeData;
class QPainter;

namespace qarvin {

class TFoundation;
class TStringParser;
class TWideEditor;

// One character's paint attributes for the row being drawn.
struct TCellAttr {
  uint32_t Fore;
  uint32_t Back;
  uint8_t Style;
};

// The editing control of a document: a view over one text model (its own, or a split partner's).
class TWideEditor : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static constexpr int kRulerHeight = 17;
  static constexpr int kMarkColumnWidth = 12;
  static constexpr uint32_t kNoColor = 0x1FFFFFFF;

  explicit TWideEditor(QWidget* parent = nullptr);
  ~TWideEditor() override;

  // ---- the model and the view (geometry and scrolling)
  TBaseStrings& Strings() { return *FStrings; }
  const TBaseStrings& Strings() const { return *FStrings; }
  void SetOptions(const TEditorOptions& options);
  void GetOptions(TEditorOptions& options) const { options = FOptions; }
  const TEditorOptions& Options() const { return FOptions; }
  void SetFileType(TFoundation* type);
  TFoundation* FileType() const { return FFileType; }
  void SetWrapMode(int mode);
  int WrapMode() const { return FWrapMode; }
  void SetWrapColumn(int column);
  int WrapColumn() const { return FWrapColumn; }
  void SetShowLeftBar(bool on);
  void SetShowRuler(bool on);
  void LinkToEditor(TWideEditor* other);
  TWideEditor* LinkedTo() const { return FLinkedTo; }
  TWideEditor* LinkedFrom() const { return FLinkedFrom; }

  // Derived geometry.
  int LM() const { return FOptions.LeftMargin + 8; }
  int TM() const { return FOptions.TopMargin + 1; }
  int RH() const { return FShowRuler ? kRulerHeight : 0; }
  int LB() const { return FShowLeftBar ? FGutterWidth + 12 : 3; }
  int ClientWidth() const;
  int ClientHeight() const;

  QPoint PixelToPoint(int x, int y, bool nearest) const;
  QPoint CaretClientPoint() const;
  void ScrollCaret();
  int TopRow() const { return FTopRow; }
  int LeftPixel() const { return FLeftPixel; }
  void SetTopRow(int row);
  int VisibleRows() const { return FVisibleRows; }
  int VisibleCols() const { return FVisibleCols; }
  int CharWidth() const { return FCharWidth; }
  int RowHeight() const { return FRowHeight; }
  int GutterWidth() const { return FGutterWidth; }
  int GutterDigits() const { return FGutterDigits; }
  int WindowWrapColumns() const { return FWindowWrapColumns; }
  // Vertical and horizontal scroll requests in rows and columns, as the scroll bars send them.
  enum class TScroll { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };
  void ScrollVert(TScroll kind, int thumb = 0);
  void ScrollHorz(TScroll kind, int thumb = 0);  // LineUp = left, Top = left end, Bottom = right end
  // Top of a row in client pixels; rows below a composition that takes more than one screen line are
  // pushed down by its extra lines.
  int RowY(int row) const;
  int TextOriginX() const { return LB() + LM() + 3 - FLeftPixel; }

  // ---- caret, selection and edits
  int SelStart() const;
  int SelLength() const;
  std::u16string SelText() const;
  std::u16string GetText() const { return FStrings->GetText(); }
  // The text without a copy (two runs, line ends LF); valid until the next change.
  std::pair<std::u16string_view, std::u16string_view> TextSpans() const { return FStrings->TextSpans(); }
  int TextLength() const { return FStrings->TextLength(); }
  int CaretLine() const;
  bool CanUndo() const;
  bool CanRedo() const;
  bool BoxSelMode() const;
  bool IsBoxSelected() const;
  bool IsSingleLineSelection() const;
  int MarkCount() const;
  int MarkAt(int index) const;

  void SetSelStart(int pos);
  void SetSelLength(int len);
  void SetSelText(const std::u16string& s);
  void SetSelTextBox(const std::u16string& s);
  void InsertChar(char16_t ch);
  // Fills the control with a document (not an edit: no undo, not modified) and sets its read-only
  // state; SetText keeps the state it has.
  bool LoadText(const std::u16string& s, bool readOnly);
  // The same, taking the text over (see TBaseStrings::LoadTextFrom): for files just read.
  bool LoadTextFrom(std::u16string&& s, bool readOnly);
  bool SetText(const std::u16string& s) { return LoadText(s, ReadOnly()); }
  void SetBoxSelMode(bool on);
  void SelectAll();
  bool SelectWordAt(int column, int row);
  void SelectWordFromCaret();
  std::u16string WordFromCaret();
  void SelectRowAtCursor();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  void BoxPaste();
  void LinePaste();
  bool CanPaste() const;
  void Undo();
  void Redo();
  void ClearUndo();
  void TabsToSpaces();
  void SpacesToTabs();
  void AddMark(int pos);
  void DeleteMark(int index);
  void ToggleMarkAtCaret();

  // Key handling by the Part's table; Key is a Qt key. Returns false when the key is not an editor key.
  bool HandleKey(int key, Qt::KeyboardModifiers modifiers);
  void TypeChar(char16_t ch);
  // The control's own character message: one UTF-16 unit typed as by the input method.
  void ImeCharMessage(char16_t ch);

  // ---- published properties
  bool ReadOnly() const;
  void SetReadOnly(bool on);
  bool OverWrite() const;
  void SetOverWrite(bool on);
  bool Hidden = false;
  int TimeStamp = 0;
  uint8_t DivisionMode = 0;
  bool Modified() const { return FLastModified; }
  void ResetModified();

  // Search and script highlight; flags: bit0 case, bit1 word, bit2 escapes, bit3 regexp.
  void SetHighlightText(const std::u16string& s);
  void SetHighlightFlags(int flags);
  void SetScriptHighlight(const std::u16string& s, int flags, uint32_t fore, uint32_t back, uint8_t style);

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // A guide line at a text column (1..2000) in the given colour, below the ruler.
  void DrawVerticalLine(QPainter& p, int column, uint32_t colour);

  // Renders the whole client area into an image (what the window shows, caret excluded).
  QImage RenderImage();

  // ---- input method
  // The composition being typed: shown in the caret's row, never part of the text until committed.
  const QString& PreeditText() const { return FPreedit; }
  // Screen lines the caret's row takes while a composition is shown in it (1 without one).
  int PreeditLines() const { return Compose().Lines; }
  // Commits the composition where it stands, as the input method would (nothing without one).
  void CommitPreedit();

  // ---- parsing
  // The document's parsed row: every row above it holds the state a parse of the whole text gives. An
  // edit parses at once only as far as the views show; the rest follows in slices from the event loop.
  int ParsedRows() const;
  // Parses every row down to Row now. Whatever reads the states of rows further down (printing, export,
  // searches by run kind) calls it first.
  void ParseThrough(int row);
  // Parsing (or re-wrapping) is left for the event loop.
  bool BackgroundWorkPending() const;
  // How often the search highlight's pattern was compiled (once for each change of pattern or flags).
  int HighlightCompilations() const { return FHighlightMatcher.Compilations(); }
  // Whether the off-screen image of the client area is held (it is released while the editor is hidden).
  bool HasBackBuffer() const;

  // ---- events
  std::function<void(TWideEditor*)> OnChanged;
  std::function<void(TWideEditor*, bool)> OnModifyChanged;
  std::function<void(TWideEditor*, const QStringList&)> OnDropFiles;
  std::function<void(TWideEditor*, int)> OnRulerDown, OnRulerMove, OnRulerUp;
  std::function<void(TWideEditor*, bool)> OnOverWrite;
  std::function<void(TWideEditor*)> OnStrChange;
  std::function<void(TWideEditor*, const char16_t*, int, const std::u16string&)> OnBackup;
  std::function<void(TWideEditor*, bool)> OnSelectionChange;
  std::function<void(TWideEditor*, int, int)> OnBeginParse;
  std::function<void(TWideEditor*, int)> OnParseOver;
  std::function<void(TWideEditor*)> OnEndParse;
  std::function<void(TWideEditor*)> OnPaint;
  std::function<std::u16string(TWideEditor*, const std::u16string&)> OnImeComposition;
  std::function<void(TWideEditor*)> OnMarkChanged;
  // Opening a URL or mail address found by a double click; the default opens it with the desktop.
  std::function<void(const std::u16string&)> OnOpenLink;

  // Positions of the highlighted bracket pair shared by every editor of the process (-1 = none).
  static int BracketPos1, BracketPos2;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void inputMethodEvent(QInputMethodEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void timerEvent(QTimerEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  bool event(QEvent* e) override;
  bool focusNextPrevChild(bool next) override { return false; }

 private:
  // Fills the document through Load (one of the model's loads) without raising edit events.
  bool Fill(const std::function<bool()>& load);
  friend class TEditorTestAccess;

  // model events
  void ConnectModel();
  void ModelChanging();
  void ModelChanged();
  void ModelModify(bool modified);
  void ModelRewrap();
  void ModelTextChange();
  void ModelMarkChange();
  void RaiseChanged();

  // geometry
  void UpdateMetrics();
  bool UpdateGutter();
  void UpdateVisible();
  void UpdateScrollBars();
  bool CheckWrapWidth();
  bool FollowCaret();
  void SetLeftPixel(int px);
  int WrapColumns() const;
  int ColToX(int col, int row) const;
  int XToCol(int x, int row, bool* beyond = nullptr) const;
  void InvalidateRows(int first, int last);
  void InvalidateAll();

  // caret and edit helpers
  void ApplyTarget(int col, int row, Qt::KeyboardModifiers mods);
  void ApplyTargetPos(int pos, Qt::KeyboardModifiers mods);
  void Collapse(Qt::KeyboardModifiers mods);
  bool VerticalMove(int key, Qt::KeyboardModifiers mods);
  void WordBounds(int pos, int& wordStart, int& wordLength, int& prevWordStart, int& linkKind) const;
  void DoEnter(Qt::KeyboardModifiers mods);
  void DoTab(bool shift);
  void ToggleOverWrite();
  std::u16string ConvertTabs(const std::u16string& row, bool toTabs) const;
  void ConvertSelectedRows(bool toTabs);
  int LogicalLineStartRow(int row) const { return FStrings->LineToRow(FStrings->RowToLine(row)); }

  // painting
  void PaintArea(QPainter& p, const QRegion& region);
  void PaintRow(QPainter& p, int row, int y, bool caretLine);
  void PaintRuler(QPainter& p, const QRect& update);
  void FillRowAttrs(int row, int len);
  void OverlayHighlight(THighlightMatcher& matcher, int row, int len, const std::u16string& pattern, int flags,
                        uint32_t fore, uint32_t back, uint8_t style);
  void DrawRun(QPainter& p, int x, int yBase, const char16_t* s, const int* widths, int n, uint32_t color,
               uint8_t style);
  QColor Color(uint32_t value) const;
  void ComputeBracketPair();
  QRect CaretRect() const;
  void UpdateCaret();

  // input helpers
  enum class TArea { MarkColumn, LeftBar, Ruler, Text };
  TArea AreaAt(const QPoint& p) const;
  void MoveCaretToPoint(const QPoint& p, bool extend);
  bool PointInSelection(const QPoint& p) const;
  void StartDrag();
  void InsertImeText(std::u16string s);
  // A drop at client point At: files go to OnDropFiles, text is moved (own drag without Ctrl) or copied.
  bool DropData(const QMimeData* data, const QPoint& at, bool own, bool ctrl);
  void AutoScrollStep();

  std::unique_ptr<TBaseStrings> FOwnStrings;
  TBaseStrings* FStrings = nullptr;
  TQtCharMeasurer FMeasurer;
  TEditorOptions FOptions;
  TFoundation* FFileType = nullptr;
  // The parser of the file type over the shown model; remade when either changes.
  std::unique_ptr<TStringParser> FParser;
  TStringParser* Parser();
  void DropParser();
  // The editor that owns the shown model and its parse: this one, or the split partner it borrows from.
  TWideEditor* DocEditor() { return FLinkedTo ? FLinkedTo : this; }
  const TWideEditor* DocEditor() const { return FLinkedTo ? FLinkedTo : this; }
  // Parses down to Row from the parsed row; returns the last row whose state changed, -1 for none.
  int ParseDownTo(int row);
  // The same for this view's rows down to Row, from whichever editor owns the parse; the other view of a
  // split window is repainted when states changed. Returns the last row whose state changed.
  int ParseForView(int row);
  void RestartParse();
  void StartBackground();
  void BackgroundSlice();
  // The last row that this editor or its split partner shows.
  int ViewsBottomRow() const;
  // Repaints rows First..Last in this editor and its split partner.
  void RepaintViews(int first, int last);
  int FParsedRows = 0;
  QBasicTimer FBackgroundTimer;
  // Re-wrapping after the window's width changed: the rows on screen at once, the rest in slices. Rows
  // FRewrapAboveDone..FRewrapAboveEnd - 1 and FRewrapBelowStart.. still have their old rows; the bounds
  // follow edits, FRewrapRowCount being the row count they were last adjusted for.
  void RewrapInParts(int columns);
  void RewrapSlice();
  void FollowRewrapEdit(int first, int last);
  int RowAtOffset(int offset) const;
  bool FRewrapPending = false;
  bool FInRewrapSlice = false;
  int FRewrapAboveDone = 0;
  int FRewrapAboveEnd = 0;
  int FRewrapBelowStart = 0;
  int FRewrapRowCount = 0;
  QFont FFont;
  QFont FRulerFont;
  QRawFont FRawFont;

  int FLeftPixel = 0;
  int FTopRow = 0;
  int FGutterWidth = 0;
  int FGutterDigits = 1;
  int FWrapMode = 0;
  int FWrapColumn = 70;
  int FWindowWrapColumns = 0;
  bool FShowLeftBar = true;
  bool FShowRuler = true;
  int FCharWidth = 8;
  int FRowHeight = 16;
  int FAscent = 12;
  int FDescent = 4;
  int FHalfLeading = 0;
  int FVisibleRows = 5;
  int FVisibleCols = 20;
  int FDesiredX = -1;
  bool FScrollToCaret = false;
  bool FRulerDragging = false;
  bool FFontChanged = true;
  TWideEditor* FLinkedTo = nullptr;
  TWideEditor* FLinkedFrom = nullptr;
  QImage FBackBuffer;
  int FRowCountAtChanging = 0;
  bool FWasSelected = false;
  bool FLastModified = false;
  bool FInScrollUpdate = false;

  // highlight
  std::u16string FHighlightText;
  int FHighlightFlags = 0;
  THighlightMatcher FHighlightMatcher, FScriptHighlightMatcher;
  std::u16string FScriptHighlightText;
  int FScriptHighlightFlags = 0;
  uint32_t FScriptFore = 0xFFFFFF, FScriptBack = 0xFF0000;
  uint8_t FScriptStyle = 0;

  // painting scratch, reused from row to row
  std::vector<TCellAttr> FAttrs;
  std::vector<int> FWidths;
  std::vector<uint32_t> FGlyphs;
  std::vector<QPointF> FGlyphPos;
  int FRulerCaretX = -1;

  // caret
  QBasicTimer FCaretTimer;
  bool FCaretVisible = false;
  QRect FCaretShownRect;

  // mouse state
  QPoint FPressPoint{-1, -1};
  bool FDragPending = false;
  int FRowSelectAnchor = -1;
  bool FWrapLineDragging = false;
  bool FAfterDoubleClick = false;
  bool FPressMoved = false;
  bool FLeftDown = false;
  bool FBoxAtPress = false;
  QPoint FLastMousePos;
  QBasicTimer FAutoScrollTimer;
  bool FDragging = false;  // this control is the source of a running drag
  int FDropEffect = 0;
  QPoint FDropPoint{-1, -1};
  bool FDropCaretShown = false;

  // input method
  // One clause of the composition with the look the input method asks for.
  struct TPreeditClause {
    int Start = 0;
    int Length = 0;
    uint32_t Fore = kNoColor;
    uint32_t Back = kNoColor;
    bool Bold = false;
    Qt::PenStyle Underline = Qt::SolidLine;  // Qt::NoPen: none
    bool Target = false;                     // the clause being converted
  };
  // The caret's row as shown with the composition inserted at the caret: the characters after it move
  // right and the row breaks into more screen lines at the wrap width. Only this row is laid out again;
  // the model's rows stay as they are.
  struct TComposeLayout {
    bool Valid = false;
    int Row = -1;  // the model row, -1 = no composition
    int Col = 0;   // the column where the composition is inserted
    int Lines = 1;
    std::u16string Chars;
    std::vector<int> Widths;
    std::vector<int> LineStart;  // the first cell of each screen line
    int CursorLine = 0;          // the composition's cursor: screen line within the row, x from its start
    int CursorX = 0;
    // What the layout was made from: it is made again when any of it changed.
    int KeyCaret = -1, KeyOffset = -1, KeyLength = -1, KeyWrapPx = -1, KeyTab = -1;
    unsigned KeyFont = 0;
  };
  const TComposeLayout& Compose() const;
  void InvalidateCompose() { FCompose.Valid = false; }
  // Screen lines the composition adds below its row on screen (0 when there is none or it is scrolled off).
  int ComposeExtraLines() const;
  const TPreeditClause* ClauseAt(int index) const;
  void PaintPreeditMarks(QPainter& p, int y, int preFrom);
  QString FPreedit;
  int FPreeditCursor = 0;
  bool FPreeditCursorVisible = true;
  std::vector<TPreeditClause> FPreeditClauses;
  mutable TComposeLayout FCompose;
};

}  // namespace qarvin
