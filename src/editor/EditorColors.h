#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

namespace qarvin {

inline constexpr uint32_t kSystemColorBase = 0xFF000000u;

// A stored colour (0x00BBGGRR, 0xFF0000nn = system colour nn) as a Qt colour. System colours map to
// palette roles; "none" (0x1FFFFFFF) gives an invalid colour.
QColor ColorFromValue(uint32_t value, const QPalette& palette);

}  // namespace qarvin
