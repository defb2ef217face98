/*
 * Fits a remembered window rectangle to the present work areas and turns window states into their
 * stored numbers.
 */
#include "shell/WindowPlacement.h"

#include <algorithm>

namespace qarvin {

QRect FitWindowRect(const QRect& wanted, const QList<QRect>& workAreas, int primary) {
  QRect r(wanted.topLeft(), QSize(std::max(kMinWindowWidth, wanted.width()), std::max(kMinWindowHeight, wanted.height())));
  if (workAreas.isEmpty()) return r;
  int best = -1;
  qint64 bestArea = 0;
  for (int i = 0; i < workAreas.size(); ++i) {
    const QRect common = workAreas[i].intersected(r);
    const qint64 area = static_cast<qint64>(common.width()) * common.height();
    // A strict comparison leaves best at -1 when nothing overlaps and keeps the earlier area on a
    // tie.
    if (area > bestArea) bestArea = area, best = i;
  }
  const QRect work = workAreas[best >= 0 ? best : std::clamp(primary, 0, static_cast<int>(workAreas.size()) - 1)];
  if (best < 0) r.moveTopLeft(work.topLeft() + QPoint(30, 30));
  r.setWidth(std::min(r.width(), work.width()));
  r.setHeight(std::min(r.height(), work.height()));
  // Shrinking came first, so the upper bound is not below the lower. With work left 0 and width
  // 1920, an 800 wide window at 1500 moves to 1120.
  r.moveLeft(std::clamp(r.left(), work.left(), work.left() + work.width() - r.width()));
  r.moveTop(std::clamp(r.top(), work.top(), work.top() + work.height() - r.height()));
  return r;
}

std::int32_t StoredWindowState(Qt::WindowStates states) {
  // Minimised wins when both flags are set.
  if (states & Qt::WindowMinimized) return 1;
  if (states & Qt::WindowMaximized) return 2;
  return 0;
}

}  // namespace qarvin
