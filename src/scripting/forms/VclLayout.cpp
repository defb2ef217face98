/*
 * Computes control rectangles from plain numbers, without touching a widget. AlignControls first
 * places the unaligned controls through AnchoredRect, then lets the docked ones cut strips off a
 * shrinking rectangle, so the order of the groups decides who gets the corners. ArrangeRadioItems
 * is a separate grid computation.
 */
#include "scripting/forms/VclLayout.h"

#include <algorithm>

namespace qarvin {

namespace {

// One axis: Start/Size of the control, its base, and the parent's extent now and then.
void Anchor(bool nearEdge, bool farEdge, int baseStart, int baseSize, int parentNow, int parentThen, int& start,
            int& size) {
  // Both edges stretch the control by the difference, the far edge alone moves it. With a parent
  // grown from 100 to 130, a width of 40 becomes 70 in the first case, and a start of 50 becomes
  // 80 in the second.
  const int delta = parentNow - parentThen;
  size = baseSize;
  if (nearEdge && farEdge) {
    start = baseStart;
    size = std::max(0, baseSize + delta);
  } else if (farEdge) {
    start = baseStart + delta;
  } else if (nearEdge) {
    start = baseStart;
  } else if (parentThen > 0) {
    // Neither edge: the control's centre keeps its proportional place.
    const long long centre2 = 2LL * baseStart + baseSize;
    // Works on twice the centre to avoid halves, in long long so that the product does not
    // overflow. Start 10, size 20 and a parent going from 100 to 200 give 40, then 80, and a new
    // start of 30.
    start = int((centre2 * parentNow / parentThen - baseSize) / 2);
  } else {
    start = baseStart;
  }
}

}  // namespace

TVclRect AnchoredRect(const TVclLayoutItem& item, int width, int height) {
  TVclRect r;
  Anchor(item.Anchors & akLeft, item.Anchors & akRight, item.Base.Left, item.Base.Width, width, item.BaseParentWidth,
         r.Left, r.Width);
  Anchor(item.Anchors & akTop, item.Anchors & akBottom, item.Base.Top, item.Base.Height, height,
         item.BaseParentHeight, r.Top, r.Height);
  return r;
}

void AlignControls(const TVclRect& client, int parentWidth, int parentHeight, std::vector<TVclLayoutItem*>& items) {
  for (TVclLayoutItem* item : items)
    if (item->Align == alNone && item->Visible) item->Rect = AnchoredRect(*item, parentWidth, parentHeight);

  int left = client.Left, top = client.Top;
  int right = client.Left + client.Width, bottom = client.Top + client.Height;
  auto pick = [&](int align) {
    // Hidden controls are left out, so they take up no space. The stable sort keeps creation order
    // for controls at the same edge position.
    std::vector<TVclLayoutItem*> list;
    for (TVclLayoutItem* item : items)
      if (item->Align == align && item->Visible) list.push_back(item);
    // Among controls docked to the same edge, the one nearer that edge comes first.
    std::stable_sort(list.begin(), list.end(), [align](const TVclLayoutItem* a, const TVclLayoutItem* b) {
      switch (align) {
        case alTop: return a->Rect.Top < b->Rect.Top;
        case alBottom: return a->Rect.Top + a->Rect.Height > b->Rect.Top + b->Rect.Height;
        case alLeft: return a->Rect.Left < b->Rect.Left;
        case alRight: return a->Rect.Left + a->Rect.Width > b->Rect.Left + b->Rect.Width;
        default: return false;
      }
    });
    return list;
  };
  for (TVclLayoutItem* item : pick(alTop)) {
    item->Rect = {left, top, std::max(0, right - left), item->Rect.Height};
    top += item->Rect.Height;
  }
  for (TVclLayoutItem* item : pick(alBottom)) {
    // The edge moves up first, because the new bottom is the top of this control.
    bottom -= item->Rect.Height;
    item->Rect = {left, bottom, std::max(0, right - left), item->Rect.Height};
  }
  for (TVclLayoutItem* item : pick(alLeft)) {
    item->Rect = {left, top, item->Rect.Width, std::max(0, bottom - top)};
    left += item->Rect.Width;
  }
  for (TVclLayoutItem* item : pick(alRight)) {
    right -= item->Rect.Width;
    item->Rect = {right, top, item->Rect.Width, std::max(0, bottom - top)};
  }
  // Clients do not share the rest: several of them get the same rectangle.
  for (TVclLayoutItem* item : pick(alClient)) item->Rect = {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

std::vector<TVclRect> ArrangeRadioItems(int count, int columns, int width, int height, int top) {
  std::vector<TVclRect> rects;
  if (count <= 0) return rects;
  columns = std::max(1, columns);
  // Rounded up so that the items fit: 5 items in 2 columns make 3 per column, filled as 3 and 2.
  const int perColumn = (count + columns - 1) / columns;
  // A width of 185 with 2 columns gives 87 each, starting at 8 and 95.
  const int columnWidth = std::max(0, (width - 10) / columns);
  const int rowHeight = std::max(1, (height - top - 4) / perColumn);
  for (int i = 0; i < count; ++i) {
    const int column = i / perColumn, row = i % perColumn;
    rects.push_back({8 + column * columnWidth, top + row * rowHeight, columnWidth, rowHeight});
  }
  return rects;
}

}  // namespace qarvin
