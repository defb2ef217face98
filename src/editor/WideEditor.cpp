// The view: construction, model events, geometry, wrapping and scrolling.
#include "editor/WideEditor.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QElapsedTimer>
#include <algorithm>
#include <limits>

#include "editor/ModelAccess.h"
#include "syntax/StringParser.h"

namespace qarvin {

// Static, so one pair is shared by all editors; -1 is also what FindBracketPair reports when there
// is no pair.
int TWideEditor::BracketPos1 = -1;
int TWideEditor::BracketPos2 = -1;

// An editor starts on a model of its own. FStrings is the pointer the code works through, and
// LinkToEditor may later aim it at another editor's model while FOwnStrings stays alive.
TWideEditor::TWideEditor(QWidget* parent)
    : QAbstractScrollArea(parent), FOwnStrings(std::make_unique<TBaseStrings>()) {
  FStrings = FOwnStrings.get();
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  // With these two attributes Qt does not clear the background, so painting has to cover the whole
  // exposed area.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent, true);
  viewport()->setAttribute(Qt::WA_NoSystemBackground, true);
  viewport()->setAttribute(Qt::WA_InputMethodEnabled, true);
  viewport()->setMouseTracking(true);
  viewport()->setCursor(Qt::IBeamCursor);
  setFrameShape(QFrame::NoFrame);

  FWrapColumn = 70;
  FShowLeftBar = FOptions.ShowLeftBar;
  FShowRuler = FOptions.ShowRuler;
  FRulerFont = QFont(QStringLiteral("Arial"));
  FRulerFont.setPointSize(8);
  FRulerFont.setStyleHint(QFont::SansSerif);

  // Connected before SetOptions below, so that events raised by its model updates already reach
  // this view.
  ConnectModel();
  FLastModified = false;

  // Qt emits this signal before it applies its own step to the value. The handler scrolls by the
  // rules of ScrollVert and then overwrites the slider position, so Qt settles on FTopRow and not
  // on its own result. Thumb moves take the default branch and are handled in scrollContentsBy.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    QScrollBar* bar = verticalScrollBar();
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: ScrollVert(TScroll::LineDown); break;
      case QAbstractSlider::SliderSingleStepSub: ScrollVert(TScroll::LineUp); break;
      case QAbstractSlider::SliderPageStepAdd: ScrollVert(TScroll::PageDown); break;
      case QAbstractSlider::SliderPageStepSub: ScrollVert(TScroll::PageUp); break;
      case QAbstractSlider::SliderToMinimum: ScrollVert(TScroll::Top); break;
      case QAbstractSlider::SliderToMaximum: ScrollVert(TScroll::Bottom); break;
      default: return;
    }
    bar->setSliderPosition(FTopRow);
  });
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    QScrollBar* bar = horizontalScrollBar();
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: ScrollHorz(TScroll::LineDown); break;
      case QAbstractSlider::SliderSingleStepSub: ScrollHorz(TScroll::LineUp); break;
      case QAbstractSlider::SliderPageStepAdd: ScrollHorz(TScroll::PageDown); break;
      case QAbstractSlider::SliderPageStepSub: ScrollHorz(TScroll::PageUp); break;
      case QAbstractSlider::SliderToMinimum: ScrollHorz(TScroll::Top); break;
      case QAbstractSlider::SliderToMaximum: ScrollHorz(TScroll::Bottom); break;
      default: return;
    }
    // The horizontal bar counts columns while FLeftPixel counts pixels, hence the division.
    bar->setSliderPosition(FLeftPixel / std::max(1, FCharWidth));
  });

  // Applies the default options once, which creates the font, the metrics, the gutter and the
  // first wrap width.
  SetOptions(FOptions);
}

TWideEditor::~TWideEditor() {
  // A partner showing this editor's model must return to its own before this model is destroyed.
  // Unlinking this editor reconnects its own model, so the callbacks are cleared last.
  if (FLinkedFrom) FLinkedFrom->LinkToEditor(nullptr);
  if (FLinkedTo) LinkToEditor(nullptr);
  // The model may outlive no one, but its callbacks must never reach a dead control.
  DisconnectModel(*FStrings);
}

int TWideEditor::ClientWidth() const { return viewport()->width(); }
int TWideEditor::ClientHeight() const { return viewport()->height(); }

// ---------------------------------------------------------------- model events

void TWideEditor::ConnectModel() {
  // Each event has a single slot in the model, so only the editor that owns the model is called.
  // It passes the events on to FLinkedFrom where the second view needs them.
  TBaseStrings& s = *FStrings;
  s.OnChanging = [this] { ModelChanging(); };
  s.OnChange = [this] { ModelChanged(); };
  s.OnModify = [this](bool m) { ModelModify(m); };
  s.OnRewrap = [this] { ModelRewrap(); };
  s.OnTextChange = [this] { ModelTextChange(); };
  s.OnMarkChange = [this] { ModelMarkChange(); };
}

void TWideEditor::ModelChanging() {
  // Kept for ModelChanged, which compares it with the new count. The partner records the count for
  // itself, since it runs the same comparison.
  FRowCountAtChanging = FStrings->RowCount();
  if (FLinkedFrom) FLinkedFrom->ModelChanging();
}

void TWideEditor::RaiseChanged() {
  // Listeners on both sides of a split are told, with the view that noticed the change as sender.
  if (OnChanged) OnChanged(this);
  if (FLinkedFrom && FLinkedFrom->OnChanged) FLinkedFrom->OnChanged(this);
  if (FLinkedTo && FLinkedTo->OnChanged) FLinkedTo->OnChanged(this);
}

void TWideEditor::ModelChanged() {
  InvalidateCompose();
  TBaseStrings& s = *FStrings;
  if (DocEditor()->FInRewrapSlice) {
    // Lines re-wrapped in the background: the view keeps its text where it is (the slice puts the top row
    // back) and never jumps to the caret.
    if (FLinkedFrom) FLinkedFrom->ModelChanged();
    return;
  }
  // A selection exists when anchor and caret differ. The event is raised only when that changes,
  // not each time the selection grows or shrinks.
  const bool selected = s.AnchorPos() != s.CaretPos();
  if (selected != FWasSelected) {
    FWasSelected = selected;
    if (OnSelectionChange) OnSelectionChange(this, selected);
  }
  ComputeBracketPair();
  if (FShowRuler) viewport()->update(0, 0, ClientWidth(), kRulerHeight + 1);
  // The count is compared with two earlier ones, taken at the start of the update and at
  // ModelChanging; a difference from either counts as a change.
  const bool rowCountChanged = s.RowCount() != RowCountAtBegin(s) || s.RowCount() != FRowCountAtChanging;
  if (rowCountChanged) UpdateGutter();
  UpdateVisible();
  UpdateScrollBars();
  // A view without focus keeps its place unless ScrollCaret asked for the move. Dragging in the
  // ruler also suspends following.
  if (FScrollToCaret || (hasFocus() && !FRulerDragging)) {
    FScrollToCaret = false;
    // FollowCaret returns true only after it has repainted the view, placed the caret and raised
    // the change event, so nothing is left here but to inform the partner.
    if (FollowCaret()) {
      if (FLinkedFrom) FLinkedFrom->ModelChanged();
      return;
    }
  } else {
    // Keeps the top row inside a shortened text: with 100 rows left it is at most 97, with three
    // or fewer it is 0.
    FTopRow = std::min(FTopRow, std::max(0, s.RowCount() - 3));
  }
  // A different row count shifts the rows below the edit, so a partial repaint would leave old
  // ones on screen.
  if (rowCountChanged) {
    InvalidateAll();
  } else {
    // A re-wrapped row may push its continuation rows down: repaint them too.
    InvalidateRows(DirtyFirst(s), std::max(DirtyLast(s), LineLastRowOf(s, DirtyLast(s))));
    // When the bar numbers logical lines, the numbers can change although the row count did not,
    // for example when two lines are joined and the result wraps into just as many rows.
    if (!FOptions.RowNumbers && FShowLeftBar) viewport()->update(0, 0, LB() + LM() + 3, ClientHeight());
  }
  UpdateCaret();
  RaiseChanged();
  if (FLinkedFrom) FLinkedFrom->ModelChanged();
}

void TWideEditor::ModelModify(bool modified) {
  if (modified != FLastModified) {
    FLastModified = modified;
    if (OnModifyChanged) OnModifyChanged(this, modified);
  }
}

TStringParser* TWideEditor::Parser() {
  // Created on first use and tied to both the file type and the current model. DropParser must
  // therefore run whenever either changes. The result is null without a file type.
  if (!FFileType) return nullptr;
  if (!FParser) {
    FParser = FFileType->CreateParser(*FStrings);
  }
  return FParser.get();
}

void TWideEditor::DropParser() {
  FParser.reset();
}

void TWideEditor::ModelRewrap() {
  TStringParser* parser = Parser();
  if (parser) {
    TBaseStrings& s = *FStrings;
    const int rows = s.RowCount();
    // The dirty range is widened to whole logical lines. The clamps guard against dirty rows that
    // lie outside the present row count.
    const int first = LineFirstRowOf(s, std::clamp(DirtyFirst(s), 0, rows - 1));
    const int last = LineLastRowOf(s, std::clamp(DirtyLast(s), 0, rows - 1));
    if (OnBeginParse) OnBeginParse(this, first, last);
    try {
      // Lines re-wrapped in parts were unparsed by the model, only where their rows changed.
      if (!FInRewrapSlice) parser->Unparse(first, last);
      // FParsedRows is both the number of rows parsed from the top and the first row still to do.
      // An edit can only pull it back: with 500 rows parsed and an edit at row 120 it becomes 120.
      FParsedRows = std::min(FParsedRows, first);
      // Only what the views show is parsed now: an opened comment may change every row below it, and
      // those rows follow from the event loop.
      const int bottom = ViewsBottomRow();
      if (first <= bottom && !FInRewrapSlice) {
        parser->OnParseProgress = [this](int row) {
          if (OnParseOver) OnParseOver(this, row);
        };
        // Returns the last row whose state changed, or -1. If that row lies above the end of the
        // edited lines, nothing beyond them needs repainting.
        const int changed = ParseDownTo(bottom);
        // The rows below the edited ones whose row above now ends in another state look different.
        if (changed >= last) RepaintViews(last + 1, changed + 1);
      }
    } catch (...) {
    }
    // Reached after a failure as well. The callback is removed so that later slices do not report
    // through it, and since FParsedRows was not advanced by a failed call, the background starts
    // from the same row.
    parser->OnParseProgress = nullptr;
    StartBackground();
    if (OnEndParse) OnEndParse(this);
  }
  // During a slice RewrapSlice moves its own bounds and RewrapInParts sets them afterwards;
  // adjusting them here too would count the shift twice.
  if (!FInRewrapSlice) {
    FollowRewrapEdit(DirtyFirst(*FStrings), DirtyLast(*FStrings));
    if (FLinkedFrom) FLinkedFrom->InvalidateAll();
  }
}

// Parses from the frontier through the given row, inclusive, with no limit on the number of rows.
// It returns -1 if that row was already parsed, if there is no parser or if no state changed.
// Exceptions from the parser pass through to the caller.
int TWideEditor::ParseDownTo(int row) {
  TStringParser* parser = Parser();
  if (!parser || FParsedRows > row) return -1;
  const TStringParser::TReach reach = parser->ParseOn(FParsedRows, row, std::numeric_limits<int>::max());
  FParsedRows = reach.Frontier;
  return reach.LastChanged;
}

void TWideEditor::RestartParse() {
  // Row states live in the model and survive a dropped parser, so they have to be marked unparsed
  // as well as resetting the frontier.
  FParsedRows = 0;
  if (TStringParser* parser = Parser()) {
    parser->Unparse(0, FStrings->RowCount() - 1);
    StartBackground();
  } else {
    FBackgroundTimer.stop();
  }
}

int TWideEditor::ParsedRows() const { return DocEditor()->FParsedRows; }

// Called for what one view is about to show, but the work is done by the document's editor, which
// holds the parser and the frontier. Other views are repainted here; this one must repaint itself
// when the result is not -1, as ParseThrough does.
int TWideEditor::ParseForView(int row) {
  TWideEditor* doc = DocEditor();
  int changed = -1;
  try {
    changed = doc->ParseDownTo(row);
  } catch (...) {
  }
  if (changed >= 0) {
    // States changed: the other view of a split window may show those rows too.
    if (doc != this) doc->InvalidateAll();
    if (doc->FLinkedFrom && doc->FLinkedFrom != this) doc->FLinkedFrom->InvalidateAll();
  }
  doc->StartBackground();
  return changed;
}

void TWideEditor::ParseThrough(int row) {
  if (ParseForView(row) >= 0) InvalidateAll();
}

bool TWideEditor::BackgroundWorkPending() const { return DocEditor()->FBackgroundTimer.isActive(); }

void TWideEditor::StartBackground() {
  // The single entry point for background work: it starts the timer if rewrapping or parsing is
  // left and stops it otherwise. It is cheap to call after anything that may have created or
  // finished work.
  if (FRewrapPending || (FFileType && FParsedRows < FStrings->RowCount())) {
    // A zero timer runs when the event loop has nothing else to do: input always comes first.
    if (!FBackgroundTimer.isActive()) FBackgroundTimer.start(0, this);
  } else {
    FBackgroundTimer.stop();
  }
}

void TWideEditor::BackgroundSlice() {
  // Rows are walked in small batches until a few milliseconds have passed, so a keystroke that arrives
  // meanwhile waits at most that long.
  constexpr int kBatchRows = 1024;
  constexpr qint64 kSliceNs = 4'000'000;
  // Wrapping goes first because it renumbers the rows that parsing counts by.
  if (FRewrapPending) {
    RewrapSlice();
    return;
  }
  TStringParser* parser = Parser();
  const int rows = FStrings->RowCount();
  if (!parser || FParsedRows >= rows) {
    FBackgroundTimer.stop();
    return;
  }
  QElapsedTimer clock;
  clock.start();
  const int from = FParsedRows;
  int changed = -1;
  try {
    // At least one batch is parsed per slice, so progress is made even if a batch takes longer
    // than the time limit.
    do {
      const TStringParser::TReach reach = parser->ParseOn(FParsedRows, rows - 1, kBatchRows);
      FParsedRows = reach.Frontier;
      changed = std::max(changed, reach.LastChanged);
    } while (FParsedRows < rows && clock.nsecsElapsed() < kSliceNs);
  } catch (...) {
    // A row the parser cannot handle: painting tries again, the background stops here.
    FBackgroundTimer.stop();
    return;
  }
  // One row past the last changed state is included, because a row is drawn from the state in
  // which the row above it ends.
  if (changed >= 0) RepaintViews(from, changed + 1);
  if (OnParseOver) OnParseOver(this, FParsedRows);
  if (FParsedRows >= rows) FBackgroundTimer.stop();
}

int TWideEditor::ViewsBottomRow() const {
  // The lower of the two bottoms counts, so one parse serves both halves of a split. The result is
  // limited to the last existing row.
  int bottom = FTopRow + FVisibleRows;
  if (FLinkedFrom) bottom = std::max(bottom, FLinkedFrom->FTopRow + FLinkedFrom->FVisibleRows);
  return std::min(bottom, FStrings->RowCount() - 1);
}

void TWideEditor::RepaintViews(int first, int last) {
  InvalidateRows(first, last);
  if (FLinkedFrom) FLinkedFrom->InvalidateRows(first, last);
}

void TWideEditor::ModelTextChange() {
  if (OnStrChange) OnStrChange(this);
}

void TWideEditor::ModelMarkChange() {
  if (OnMarkChanged) OnMarkChanged(this);
  // Only the narrow mark column is repainted. The partner runs the same method, which also raises
  // its own event.
  viewport()->update(0, 0, kMarkColumnWidth + 1, ClientHeight());
  if (FLinkedFrom) FLinkedFrom->ModelMarkChange();
}

void TWideEditor::ResetModified() {
  FStrings->ResetModified();
  SetSavePointIfAny(*FStrings);
}

// ---------------------------------------------------------------- options and metrics

void TWideEditor::SetOptions(const TEditorOptions& options) {
  // The order of the steps matters: the font gives the metrics, the metrics give the character
  // width, and the gutter, the visible counts and the wrap width are computed from that.
  FOptions = options;
  FOptions.LineSpacing = std::clamp<int>(FOptions.LineSpacing, 0, 16);
  FShowLeftBar = FOptions.ShowLeftBar;
  FShowRuler = FOptions.ShowRuler;
  const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
  // Points become pixels, rounded to the nearest: 10 points at 96 dpi is 13.33 and gives 13. The
  // result is at least 1.
  const int pixelHeight = std::max(1, static_cast<int>(FOptions.FontSize * dpi / 72.0 + 0.5));
  FFont = MakeEditorFont(QString::fromStdU16String(FOptions.FontName), pixelHeight);
  FStrings->BeginUpdate();
  FStrings->SetTabWidth(std::max(1, static_cast<int>(FOptions.TabWidth)));
  UpdateMetrics();
  FStrings->EndUpdate();
  UpdateGutter();
  UpdateVisible();
  CheckWrapWidth();
  UpdateScrollBars();
  InvalidateAll();
}

void TWideEditor::UpdateMetrics() {
  QFontMetrics fm(FFont);
  // Used as a divisor throughout the view, so it must not be 0.
  FCharWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
  FAscent = fm.ascent();
  FDescent = fm.descent();
  FRowHeight = fm.height() + fm.leading() + FOptions.LineSpacing + 1;
  const int em = FFont.pixelSize() > 0 ? FFont.pixelSize() : fm.height();
  // Half of the font's height beyond its em size: height 19 and em 16 give 3 / 2 = 1.
  FHalfLeading = std::max(0, fm.height() - em) / 2;
  FMeasurer.SetFont(FFont);
  FRawFont = QRawFont::fromFont(FFont);
  const bool fixedPitch = QFontInfo(FFont).fixedPitch();
  // The model measures text through this view's measurer, so wrapping and column positions match
  // the font that is painted.
  FStrings->FontObj().SetMeasurer(&FMeasurer, FCharWidth, fixedPitch);
  // Tells CheckWrapWidth to wrap again even if the number of columns stays the same.
  FFontChanged = true;
}

bool TWideEditor::UpdateGutter() {
  // The gutter is as wide as the digits of the largest number: 1234 lines need 4, unless
  // MinGutterDigits asks for more. Returns true, with a repaint requested, only if the width
  // changed.
  const int old = FGutterWidth;
  if (FShowLeftBar) {
    int count = FOptions.RowNumbers ? FStrings->RowCount() : LogicalLineCount(*FStrings);
    int digits = 1;
    while (count >= 10) {
      count /= 10;
      ++digits;
    }
    FGutterDigits = std::max(digits, static_cast<int>(FOptions.MinGutterDigits));
    FGutterWidth = FGutterDigits * FCharWidth;
  } else {
    FGutterWidth = 0;
  }
  if (old != FGutterWidth) {
    InvalidateAll();
    return true;
  }
  return false;
}

void TWideEditor::UpdateVisible() {
  // The partly visible row at the bottom is counted, hence the + 1: 410 usable pixels at a row
  // height of 20 give 21. The minimums of 5 and 20 keep the paging and following arithmetic usable
  // in a tiny window.
  FVisibleRows = std::max(5, (ClientHeight() - RH() - TM() - 1) / FRowHeight + 1);
  FVisibleCols = std::max(20, (ClientWidth() - LB() - LM() - 6) / FCharWidth + 1);
}

int TWideEditor::WrapColumns() const { return ModelWrapWidth(*FStrings); }

void TWideEditor::UpdateScrollBars() {
  // Setting range or value makes Qt call scrollContentsBy at once. The flag keeps those calls from
  // being taken for scrolling by the user.
  FInScrollUpdate = true;
  const int rows = FStrings->RowCount();
  QScrollBar* v = verticalScrollBar();
  // Qt counts the range in top positions; the bar reaches as far as a row scroll may go.
  int vmax = FStrings->TextLength() > 0 ? std::max(FTopRow, rows - 2) : std::max(0, rows + 3 - FVisibleRows);
  v->setRange(0, std::max(0, vmax));
  v->setPageStep(FVisibleRows);
  v->setSingleStep(1);
  v->setValue(FTopRow);
  QScrollBar* h = horizontalScrollBar();
  const int leftCol = FLeftPixel / FCharWidth;
  // Wrap width 70 in mode 1 with 50 visible columns gives 70 - 50 + 3 = 23. ScrollHorz computes
  // the same limit, so the two formulas must stay in step. The present column is always kept
  // within the range.
  const int hmax = std::max(leftCol, WrapColumns() + (FWrapMode == 0 ? 29 : 0) - FVisibleCols + 3);
  h->setRange(0, std::max(0, hmax));
  h->setPageStep(FVisibleCols);
  h->setSingleStep(1);
  h->setValue(leftCol);
  FInScrollUpdate = false;
}

void TWideEditor::scrollContentsBy(int, int) {
  if (FInScrollUpdate) return;
  // Thumb drags and programmatic changes of the bars arrive here.
  const int row = verticalScrollBar()->value();
  // Both bars are read before scrolling, because ScrollVert ends in UpdateScrollBars, which resets
  // the horizontal bar from FLeftPixel and would lose its new value.
  const int col = horizontalScrollBar()->value();
  if (row != FTopRow) ScrollVert(TScroll::Thumb, row);
  if (col * FCharWidth != FLeftPixel) ScrollHorz(TScroll::Thumb, col);
}

void TWideEditor::ScrollVert(TScroll kind, int thumb) {
  const int rows = FStrings->RowCount();
  int delta = 0;
  // A page is three rows less than the visible count, so some text stays in sight.
  const int page = std::max(1, FVisibleRows - 3);
  switch (kind) {
    case TScroll::LineUp: delta = -1; break;
    case TScroll::LineDown: delta = 1; break;
    case TScroll::PageUp: delta = -page; break;
    case TScroll::PageDown: delta = page; break;
    case TScroll::Top: delta = -FTopRow; break;
    case TScroll::Bottom: delta = rows - FVisibleRows - 2 - FTopRow; break;
    case TScroll::Thumb: delta = thumb - FTopRow; break;
  }
  // Computed before the caret moves, since HandleKey may itself scroll. The view thus ends one row
  // from where it started, whatever the key did.
  const int target = std::clamp(FTopRow + delta, 0, std::max(0, rows - 2));
  if (FOptions.ScrollMovesCaret && (kind == TScroll::LineUp || kind == TScroll::LineDown))
    HandleKey(kind == TScroll::LineUp ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
  SetTopRow(target);
}

void TWideEditor::SetTopRow(int row) {
  // Allows the last row as top, one further than ScrollVert goes. An unchanged row returns early
  // and causes no repaint.
  row = std::clamp(row, 0, std::max(0, FStrings->RowCount() - 1));
  if (row == FTopRow) return;
  FTopRow = row;
  UpdateScrollBars();
  InvalidateAll();
  UpdateCaret();
}

void TWideEditor::ScrollHorz(TScroll kind, int thumb) {
  const int col = FLeftPixel / FCharWidth;
  const int page = std::max(1, FVisibleCols - 3);
  const int limit = std::max(0, WrapColumns() + (FWrapMode == 0 ? 29 : 0) - FVisibleCols + 3);
  int target = col;
  switch (kind) {
    case TScroll::LineUp: target = col - 1; break;
    case TScroll::LineDown: target = col + 1; break;
    case TScroll::PageUp: target = col - page; break;
    case TScroll::PageDown: target = col + page; break;
    case TScroll::Top: target = 0; break;
    case TScroll::Bottom: target = limit; break;
    case TScroll::Thumb: target = thumb; break;
  }
  // Scrolling lands on whole columns; only the clamp here limits the position, as SetLeftPixel
  // takes its argument unchecked.
  SetLeftPixel(std::clamp(target, 0, limit) * FCharWidth);
}

void TWideEditor::SetLeftPixel(int px) {
  if (px == FLeftPixel) return;
  FLeftPixel = px;
  UpdateScrollBars();
  InvalidateAll();
  UpdateCaret();
}

void TWideEditor::wheelEvent(QWheelEvent* e) {
  // Other modifiers, such as the keypad one, are masked out so that the exact comparisons below
  // hold.
  const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier |
                                                       Qt::MetaModifier);
  int units = e->angleDelta().y();
  if (units == 0) units = e->angleDelta().x();
  // Qt reports 120 units for one notch of a common wheel.
  const int notches = units / 120;
  if (notches == 0) return;
  int lines = QApplication::wheelScrollLines();
  const bool horizontal = mods.testFlag(Qt::ShiftModifier);
  // Control makes the wheel five times as fast, so 3 lines become 15. Shift turns it sideways and
  // may be combined with Control; combinations with Alt or Meta do nothing.
  if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier)) lines *= 5;
  else if (mods != Qt::NoModifier && mods != Qt::ShiftModifier) return;
  const int count = std::abs(notches) * lines;
  // Single steps are used so that each one follows the rules of ScrollVert, including moving the
  // caret when that option is on.
  for (int i = 0; i < count; ++i) {
    if (horizontal) ScrollHorz(notches > 0 ? TScroll::LineUp : TScroll::LineDown);
    else ScrollVert(notches > 0 ? TScroll::LineUp : TScroll::LineDown);
  }
  e->accept();
}

void TWideEditor::SetFileType(TFoundation* type) {
  // The old parser was made by the old type, so it goes before the type is replaced.
  DropParser();
  FFileType = type;
  // States come from the type: the document starts over, parsed as the views need it and in the
  // background. A split partner shows its owner's states.
  if (!FLinkedTo) {
    if (OnBeginParse) OnBeginParse(this, 0, FStrings->RowCount() - 1);
    RestartParse();
    if (OnEndParse) OnEndParse(this);
  }
  ComputeBracketPair();
  InvalidateAll();
}

// ---------------------------------------------------------------- wrapping

void TWideEditor::SetWrapMode(int mode) {
  FWrapMode = std::clamp(mode, 0, 2);
  CheckWrapWidth();
  InvalidateAll();
}

void TWideEditor::SetWrapColumn(int column) {
  FWrapColumn = std::clamp(column, 20, 2500);
  CheckWrapWidth();
  InvalidateAll();
}

// Mode 0 wraps at 2500 columns, mode 1 at FWrapColumn and mode 2 at the window width. Returns true
// if the text was wrapped again or that work was begun.
bool TWideEditor::CheckWrapWidth() {
  int columns = 2500;
  if (FWrapMode == 1) {
    columns = FWrapColumn;
  } else if (FWrapMode == 2) {
    // Two columns are held back: 800 usable pixels at 8 per character give 100 - 2 = 98.
    columns = (ClientWidth() - LB() - LM() - 6) / FCharWidth - 2;
    FWindowWrapColumns = std::clamp(columns, 20, 2500);
  }
  columns = std::clamp(columns, 20, 2500);
  // After a font change the same number of columns can still break lines elsewhere, because the
  // character widths differ.
  if (columns == WrapColumns() && !FFontChanged) return false;
  // Wrapping in parts holds only this view's top row in place, so a split is wrapped in one go, as
  // is a changed font.
  if (FWrapMode == 2 && !FFontChanged && !FLinkedTo && !FLinkedFrom) {
    // The window's width changed: what is on screen now, the rest of the document in slices.
    RewrapInParts(columns);
    return true;
  }
  FFontChanged = false;
  FStrings->BeginUpdate();
  FStrings->SetWrapWidth(columns);
  ForceRewrapAll(*FStrings);
  FStrings->EndUpdate();
  UpdateGutter();
  // The full wrap width fits in the window, so no sideways scroll is needed.
  if (columns < FVisibleCols) FLeftPixel = 0;
  UpdateScrollBars();
  InvalidateAll();
  return true;
}

int TWideEditor::RowAtOffset(int offset) const {
  // Finds the top row again after wrapping has renumbered the rows. If row 4 is a wrapped row of
  // 80 characters, an offset at its column 80 gives row 5.
  const TBaseStrings& s = *FStrings;
  const TTextPoint p = s.PosToPoint(offset);
  // A position between two rows of a wrapped line belongs to the upper one; a row starts at the lower.
  if (p.Row + 1 < s.RowCount() && s.RowAttr(p.Row)->RowEnd == 1 && p.Col >= s.RowAttr(p.Row)->Length) return p.Row + 1;
  return p.Row;
}

void TWideEditor::RewrapInParts(int columns) {
  TBaseStrings& s = *FStrings;
  // Wrapping changes rows but not characters, so the text offset identifies the top row across it.
  const int topOffset = s.RowOffset(FTopRow);
  s.SetWrapWidthLater(columns);
  // The lines from the top row's one down to the bottom of the window, the top row keeping its text.
  FInRewrapSlice = true;
  const int lineStart = LogicalLineStartRow(FTopRow);
  // The returned row is where the next call continues. A wider width leaves fewer rows, so the
  // loop below goes on until the window is filled.
  int end = s.RewrapRows(lineStart, FTopRow + FVisibleRows);
  FTopRow = RowAtOffset(topOffset);
  while (end < s.RowCount() && end <= FTopRow + FVisibleRows) end = s.RewrapRows(end, end + FVisibleRows);
  FInRewrapSlice = false;
  // Two stretches are left, one above the window and one below. With lineStart 40, end 75 and 1000
  // rows they are rows 0 to 39 and 75 to 999.
  FRewrapPending = true;
  FRewrapAboveDone = 0;
  FRewrapAboveEnd = lineStart;
  FRewrapBelowStart = end;
  FRewrapRowCount = s.RowCount();
  UpdateGutter();
  if (columns < FVisibleCols) FLeftPixel = 0;
  UpdateScrollBars();
  InvalidateAll();
  StartBackground();
}

void TWideEditor::RewrapSlice() {
  constexpr int kBatchRows = 2048;
  constexpr qint64 kSliceNs = 4'000'000;
  TBaseStrings& s = *FStrings;
  QElapsedTimer clock;
  clock.start();
  const int topOffset = s.RowOffset(FTopRow);
  const int oldTop = FTopRow;
  FInRewrapSlice = true;
  try {
    // The clock is read between batches, so a slice can run over the limit by one batch.
    while (FRewrapPending && clock.nsecsElapsed() < kSliceNs) {
      if (FRewrapBelowStart < s.RowCount()) {
        // Below the window first: nothing on screen moves.
        FRewrapBelowStart = s.RewrapRows(FRewrapBelowStart, FRewrapBelowStart + kBatchRows - 1);
      } else if (FRewrapAboveDone < FRewrapAboveEnd) {
        const int before = s.RowCount();
        // The batch stops at FRewrapAboveEnd, so lines already wrapped for the window are not done
        // twice.
        FRewrapAboveDone = s.RewrapRows(FRewrapAboveDone, std::min(FRewrapAboveDone + kBatchRows, FRewrapAboveEnd) - 1);
        const int delta = s.RowCount() - before;
        // Both bounds lie below the rows just made and shift with them. If 10 rows were added and
        // FRewrapBelowStart stayed put, it would fall below the row count and the finished end of
        // the text would be wrapped again.
        FRewrapAboveEnd += delta;
        FRewrapBelowStart += delta;
      } else {
        FRewrapPending = false;
      }
    }
  } catch (...) {
    FRewrapPending = false;
  }
  FInRewrapSlice = false;
  // The base from which FollowRewrapEdit measures how far the next edit moved the rows.
  FRewrapRowCount = s.RowCount();
  FTopRow = RowAtOffset(topOffset);
  UpdateGutter();
  UpdateScrollBars();
  if (FTopRow != oldTop) InvalidateAll();  // the row numbers in the left bar moved
  // Continues with wrapping if some is left, otherwise with parsing, or stops the timer.
  StartBackground();
}

void TWideEditor::FollowRewrapEdit(int first, int last) {
  if (!FRewrapPending) return;
  TBaseStrings& s = *FStrings;
  const int rows = s.RowCount();
  // Covers an update that rewrapped the whole text, as CheckWrapWidth does; the remaining slices
  // would repeat it.
  if (first <= 0 && last >= rows - 1) {
    FRewrapPending = false;  // every row was made again at the current width
    return;
  }
  first = LogicalLineStartRow(std::clamp(first, 0, rows - 1));
  last = std::clamp(last, 0, rows - 1);
  while (last + 1 < rows && s.RowAttr(last)->RowEnd == 1) ++last;
  // Rows above the edited lines keep their numbers, rows below them moved by the change of the row count;
  // a bound inside the edited lines (which the edit re-wrapped at the current width) goes to their start.
  const int delta = rows - FRewrapRowCount;
  // Say 1000 rows became 1003 and the edited lines now span rows 50 to 55. A bound at 200 moves to
  // 203, one at 52 lands inside the edit and goes to 50, and one at 30 stays.
  auto follow = [&](int& bound) {
    if (bound > first) bound = bound + delta > last ? bound + delta : first;
  };
  follow(FRewrapAboveDone);
  follow(FRewrapAboveEnd);
  follow(FRewrapBelowStart);
  FRewrapRowCount = rows;
}

void TWideEditor::SetShowLeftBar(bool on) {
  FShowLeftBar = FOptions.ShowLeftBar = on;
  // The gutter comes first, since the visible columns and the window wrap width depend on the room
  // it leaves.
  UpdateGutter();
  UpdateVisible();
  CheckWrapWidth();
  UpdateScrollBars();
  InvalidateAll();
}

void TWideEditor::SetShowRuler(bool on) {
  // The ruler takes height and not width, so the wrap width needs no check here.
  FShowRuler = FOptions.ShowRuler = on;
  UpdateVisible();
  UpdateScrollBars();
  InvalidateAll();
}

void TWideEditor::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateVisible();
  UpdateScrollBars();
  InvalidateAll();
}

// ---------------------------------------------------------------- positions

int TWideEditor::ColToX(int col, int row) const { return FStrings->ColToX(col, row); }

int TWideEditor::XToCol(int x, int row, bool* beyond) const {
  bool b = false;
  const int col = FStrings->XToCol(x, row, b);
  if (beyond) *beyond = b;
  return col;
}

// Returns the row and an x in text pixels, not a column. Past the end of a row the x is the raw
// position; within the text it is the edge of a character.
QPoint TWideEditor::PixelToPoint(int x, int y, bool nearest) const {
  const int yy = y - TM() - RH();
  // Floor division: a point above the first row belongs to the row before it.
  int line = yy >= 0 ? yy / FRowHeight : -((-yy + FRowHeight - 1) / FRowHeight);
  // The screen lines a composition adds belong to its row.
  if (const int extra = ComposeExtraLines(); extra > 0) {
    const int at = Compose().Row - FTopRow;
    if (line > at) line = line <= at + extra ? at : line - extra;
  }
  int row = line + FTopRow;
  const bool above = row < FTopRow;
  row = std::max(0, row);
  const int xx = std::max(0, x + FLeftPixel - LB() - LM() - 3);
  // Above the window no text is measured; x is only snapped to the character grid.
  if (above) return QPoint(xx / FCharWidth * FCharWidth, row);
  row = std::min(row, FStrings->RowCount() - 1);
  bool beyond = false;
  const int col = XToCol(xx, row, &beyond);
  if (beyond) return QPoint(xx, row);
  int left = ColToX(col, row);
  if (nearest) {
    const int right = ColToX(col + 1, row);
    // Past the middle of a character the right edge is nearer: for one spanning 40 to 48, x 45
    // gives 48 and x 44 gives 40.
    if (xx - left > (right - left) / 2) left = right;
  }
  return QPoint(left, row);
}

QPoint TWideEditor::CaretClientPoint() const {
  // The y is the lower edge of the caret row's text. The point is not clipped and may lie outside
  // the viewport when the caret is scrolled away.
  const TCaret c = CaretOf(*FStrings);
  const int x = LB() + ColToX(c.Col, c.Row) - FLeftPixel + LM() + 5;
  const int y = (c.Row - FTopRow) * FRowHeight + TM() + FOptions.LineSpacing / 2 + FAscent + FDescent + RH();
  return QPoint(x, y);
}

void TWideEditor::ScrollCaret() {
  // The empty update makes the model report a change, and ModelChanged then acts on the flag. In a
  // linked view the report reaches the owner first, which passes it on to this view.
  FScrollToCaret = true;
  FStrings->BeginUpdate();
  FStrings->EndUpdate();
}

bool TWideEditor::FollowCaret() {
  const TBaseStrings& s = *FStrings;
  const TCaret c = CaretOf(s);
  int cx = ColToX(c.Col, c.Row);
  // During a composition the view follows its cursor, which may stand on a later screen line of the row.
  int below = 0;
  if (!FPreedit.isEmpty()) {
    cx = Compose().CursorX;
    below = Compose().CursorLine;
  }
  const int rows = s.RowCount();
  int top = FTopRow;
  // A caret above the window becomes the top row. Below, with 21 visible rows and top 0, a caret
  // on row 30 exceeds 17 and gives top 30 - 21 + 4 = 13. For a tall composition the top goes no
  // further than the caret's own row, so the row's start stays visible.
  if (c.Row < top && top > 0) top = c.Row;
  else if (c.Row + below > top + FVisibleRows - 4 && (top < rows - FVisibleRows + 3 || below > 0))
    top = std::min(c.Row, std::max(0, c.Row + below - FVisibleRows + 4));
  top = std::max(0, std::min(top, rows - 1));
  int left = FLeftPixel;
  const int wrapCols = WrapColumns();
  // Near the left edge the view moves until two columns precede the caret: at column 10 it starts
  // from column 8. On the right, 50 visible columns and a caret at column 60 give 60 - 50 + 4 =
  // 14.
  if (cx < left + 3 * FCharWidth && left > 0) left = std::max(0, FCharWidth * (cx / FCharWidth - 2));
  else if (cx > left + (FVisibleCols - 4) * FCharWidth && left / FCharWidth < wrapCols - FVisibleCols + 3)
    left = std::max(0, FCharWidth * (cx / FCharWidth - FVisibleCols + 4));
  left = std::min(left, (wrapCols - 1) * FCharWidth);
  // False tells ModelChanged that nothing moved and that it still has to repaint the changed rows
  // itself.
  if (top == FTopRow && left == FLeftPixel) return false;
  FTopRow = top;
  FLeftPixel = left;
  UpdateScrollBars();
  InvalidateAll();
  UpdateCaret();
  RaiseChanged();
  return true;
}

void TWideEditor::InvalidateRows(int first, int last) {
  // Rows outside the window cost nothing, and a long range is cut to the visible part. Callers can
  // therefore pass ranges that run far beyond the screen.
  if (last < FTopRow || first > FTopRow + FVisibleRows) return;
  first = std::max(first, FTopRow);
  last = std::min(last, FTopRow + FVisibleRows);
  const int y0 = RowY(first);
  const int y1 = RowY(last + 1);
  viewport()->update(0, y0, ClientWidth(), y1 - y0);
}

void TWideEditor::InvalidateAll() { viewport()->update(); }

// ---------------------------------------------------------------- split view

void TWideEditor::LinkToEditor(TWideEditor* other) {
  // Makes this editor a second view of the other's model, or with null returns it to its own. Both
  // ends of an old link are cleared first, so FLinkedTo and FLinkedFrom stay a matching pair.
  if (other == this) return;
  if (FLinkedTo) {
    TWideEditor* old = FLinkedTo;
    FLinkedTo = nullptr;
    old->FLinkedFrom = nullptr;
  }
  if (other) {
    // An editor has room for one partner only, so an earlier one is sent back to its own model.
    if (other->FLinkedFrom) other->FLinkedFrom->LinkToEditor(nullptr);
    // The two views show one model; each keeps its own scroll position, the model keeps one selection.
    FStrings = other->FStrings;
    FLinkedTo = other;
    other->FLinkedFrom = this;
    FTopRow = other->FTopRow;
    FLeftPixel = other->FLeftPixel;
  } else {
    FStrings = FOwnStrings.get();
    // Only a view on its own model connects; while linked, the callbacks stay with the owner of
    // the shared model.
    ConnectModel();
    FTopRow = 0;
    FLeftPixel = 0;
  }
  // The parser refers to the model it was created for, and FStrings may now point to another. A
  // linked view leaves the states to the owner, while an unlinked one parses its own text from the
  // start.
  DropParser();
  if (!FLinkedTo) RestartParse();
  UpdateGutter();
  UpdateVisible();
  UpdateScrollBars();
  InvalidateAll();
}

}  // namespace qarvin
