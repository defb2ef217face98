// Docking and anchoring of script-form controls, as plain geometry: the aligned controls share out
// the parent's client area in the order top, bottom, left, right, client; a control that is not
// aligned keeps its distance to the parent edges it is anchored to. Positions are computed from the
// place the script last gave a control, never from the previous layout, so that repeated resizing
// does not drift.
#pragma once

#include <vector>

namespace qarvin {

enum TVclAlign : int { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5, alCustom = 6 };
enum TVclAnchor : int { akTop = 1, akLeft = 2, akRight = 4, akBottom = 8 };

struct TVclRect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TVclRect&) const = default;
};

struct TVclLayoutItem {
  int Align = alNone;
  int Anchors = akTop | akLeft;
  bool Visible = true;
  TVclRect Rect;         // the current place, changed by the layout
  TVclRect Base;         // where the script put it
  int BaseParentWidth = 0, BaseParentHeight = 0;  // the parent's client size at that time
};

// The place of a control that is not aligned once its parent's client area is Width x Height.
TVclRect AnchoredRect(const TVclLayoutItem& item, int width, int height);

// Lays out Items (in creation order) inside Client, the parent's area for aligned controls.
// ParentWidth/ParentHeight is the parent's whole client size, which anchors refer to.
void AlignControls(const TVclRect& client, int parentWidth, int parentHeight, std::vector<TVclLayoutItem*>& items);

// The positions of the items of a radio group in Columns columns (filled column by column) inside a
// box of that size; Top is where the first row starts below the caption.
std::vector<TVclRect> ArrangeRadioItems(int count, int columns, int width, int height, int top);

}  // namespace qarvin
