/*
 * Decodes a stored 32-bit colour by testing the special value first, then the system range, and
 * reading whatever is left as plain RGB.
 */
#include "editor/EditorColors.h"

namespace qarvin {

QColor ColorFromValue(uint32_t value, const QPalette& palette) {
  if (value == 0x1FFFFFFFu) return QColor();
  // Only the top byte is tested and only the low byte selects a role, so 0xFF00000D gives
  // Highlight; codes without a case give Window.
  if ((value & 0xFF000000u) == kSystemColorBase) {
    switch (value & 0xFFu) {
      case 5: return palette.color(QPalette::Base);
      case 8: return palette.color(QPalette::Text);
      case 13: return palette.color(QPalette::Highlight);
      case 14: return palette.color(QPalette::HighlightedText);
      case 15: return palette.color(QPalette::Button);
      case 16: return palette.color(QPalette::Dark);
      case 20: return palette.color(QPalette::Light);
      case 17: return palette.color(QPalette::Disabled, QPalette::Text);
      case 18: return palette.color(QPalette::ButtonText);
      default: return palette.color(QPalette::Window);
    }
  }
  // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

}  // namespace qarvin
