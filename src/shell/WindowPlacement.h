#pragma once

#include <QList>
#include <QRect>
#include <Qt>
#include <cstdint>

namespace qarvin {

// The smallest main window we restore; a smaller remembered size is a damaged setting.
inline constexpr int kMinWindowWidth = 200;
inline constexpr int kMinWindowHeight = 150;

// Where a remembered window goes now that the screens may have changed. It stays on the screen whose
// work area holds most of it, moved and shrunk to lie inside that work area; a window that no work
// area holds any more (its screen is gone) takes the primary work area at the default offset.
QRect FitWindowRect(const QRect& wanted, const QList<QRect>& workAreas, int primary);

// The window state as the settings store it: 0 normal, 1 minimised, 2 maximised.
std::int32_t StoredWindowState(Qt::WindowStates states);

}  // namespace qarvin
