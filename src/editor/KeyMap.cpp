/*
 * Translates key codes in both directions between Qt and the virtual-key values used in shortcuts.
 * Contiguous runs (letters, digits, function keys, keypad digits) are computed by offset, and the
 * remaining keys are looked up linearly in two constant tables. The shortcut functions build on
 * the single-key ones and add or strip the modifier bits. No state is kept, so calls are
 * independent of each other.
 */
#include "editor/KeyMap.h"

#include <array>
#include <utility>

namespace qarvin {

namespace {

// Keys that have no letter or digit of their own. Punctuation follows the US layout, which is what the
// virtual-key names describe; a Japanese layout yields the same Qt keys for the same virtual keys.
constexpr std::pair<int, int> kTable[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},        {0x0C, Qt::Key_Clear},
    {0x0D, Qt::Key_Return},    {0x10, Qt::Key_Shift},      {0x11, Qt::Key_Control},
    {0x12, Qt::Key_Alt},       {0x13, Qt::Key_Pause},      {0x14, Qt::Key_CapsLock},
    {0x19, Qt::Key_Kanji},     {0x1B, Qt::Key_Escape},     {0x1C, Qt::Key_Henkan},
    {0x1D, Qt::Key_Muhenkan},  {0x20, Qt::Key_Space},      {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},        {0x24, Qt::Key_Home},
    {0x25, Qt::Key_Left},      {0x26, Qt::Key_Up},         {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},      {0x29, Qt::Key_Select},     {0x2A, Qt::Key_Print},
    {0x2B, Qt::Key_Execute},   {0x2C, Qt::Key_SysReq},     {0x2D, Qt::Key_Insert},
    {0x2E, Qt::Key_Delete},    {0x2F, Qt::Key_Help},       {0x5B, Qt::Key_Meta},
    {0x5D, Qt::Key_Menu},      {0x5F, Qt::Key_Sleep},      {0x6A, Qt::Key_Asterisk},
    {0x6B, Qt::Key_Plus},      {0x6C, Qt::Key_Enter},      {0x6D, Qt::Key_Minus},
    {0x6E, Qt::Key_Period},    {0x6F, Qt::Key_Slash},      {0x90, Qt::Key_NumLock},
    {0x91, Qt::Key_ScrollLock}, {0xBA, Qt::Key_Semicolon}, {0xBB, Qt::Key_Equal},
    {0xBC, Qt::Key_Comma},     {0xBD, Qt::Key_Minus},      {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},     {0xC0, Qt::Key_QuoteLeft},  {0xDB, Qt::Key_BracketLeft},
    {0xDC, Qt::Key_Backslash}, {0xDD, Qt::Key_BracketRight}, {0xDE, Qt::Key_Apostrophe},
    {0xE2, Qt::Key_Underscore}, {0xF3, Qt::Key_Zenkaku_Hankaku}, {0xF4, Qt::Key_Zenkaku_Hankaku},
};

// Shifted punctuation arrives from Qt as its own key; it is the same physical key as its base.
constexpr std::pair<int, int> kShifted[] = {
    {Qt::Key_Colon, 0xBA},      {Qt::Key_Plus, 0xBB},      {Qt::Key_Less, 0xBC},
    {Qt::Key_Greater, 0xBE},    {Qt::Key_Question, 0xBF},  {Qt::Key_AsciiTilde, 0xC0},
    {Qt::Key_BraceLeft, 0xDB},  {Qt::Key_Bar, 0xDC},       {Qt::Key_BraceRight, 0xDD},
    {Qt::Key_QuoteDbl, 0xDE},   {Qt::Key_Exclam, 0x31},    {Qt::Key_At, 0x32},
    {Qt::Key_NumberSign, 0x33}, {Qt::Key_Dollar, 0x34},    {Qt::Key_Percent, 0x35},
    {Qt::Key_AsciiCircum, 0x36}, {Qt::Key_Ampersand, 0x37}, {Qt::Key_ParenLeft, 0x39},
    {Qt::Key_ParenRight, 0x30}, {Qt::Key_Backtab, 0x09},   {Qt::Key_Enter, 0x0D},
};

// Marks codes that a key pressed without the keypad modifier should get only as a last resort.
// Several Qt keys occur twice in kTable, and the keypad entry comes first there.
bool IsKeypadVk(int vk) { return (vk >= 0x60 && vk <= 0x6F) || vk == 0x0C; }

}  // namespace

// The order of the lookups decides the result. Key_Minus gives 0x6D with the keypad modifier, but
// 0xBD without it, because the first pass over kTable skips 0x6D. Key_Asterisk without the
// modifier matches nothing until the last pass, which gives 0x6A.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
  if (keypad) {
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 0x60 + (qtKey - Qt::Key_0);
    // Keypad keys not listed here, such as the arrows with NumLock off, fall through and get the
    // same code as their counterparts on the main keyboard.
    switch (qtKey) {
      case Qt::Key_Asterisk: return 0x6A;
      case Qt::Key_Plus: return 0x6B;
      case Qt::Key_Minus: return 0x6D;
      case Qt::Key_Period: case Qt::Key_Comma: return 0x6E;
      case Qt::Key_Slash: return 0x6F;
      case Qt::Key_Enter: return 0x0D;
      default: break;
    }
  }
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 0x41 + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return 0x30 + (qtKey - Qt::Key_0);
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 0x70 + (qtKey - Qt::Key_F1);
  // Searched before kTable so that Key_Plus gives 0xBB, and Key_Enter gives 0x0D instead of the
  // table's 0x6C.
  for (auto [q, vk] : kShifted)
    if (q == qtKey) return vk;
  for (auto [vk, q] : kTable)
    if (q == qtKey && !IsKeypadVk(vk)) return vk;
  // Keys found only in the keypad half of the table (e.g. Clear, keypad 5 without NumLock).
  for (auto [vk, q] : kTable)
    if (q == qtKey) return vk;
  return 0;
}

int QtKeyFromVirtualKey(int vk, bool* keypad) {
  if (keypad) *keypad = false;
  if (vk >= 0x41 && vk <= 0x5A) return Qt::Key_A + (vk - 0x41);
  if (vk >= 0x30 && vk <= 0x39) return Qt::Key_0 + (vk - 0x30);
  if (vk >= 0x70 && vk <= 0x87) return Qt::Key_F1 + (vk - 0x70);
  if (vk >= 0x60 && vk <= 0x69) {
    if (keypad) *keypad = true;
    return Qt::Key_0 + (vk - 0x60);
  }
  for (auto [v, q] : kTable)
    if (v == vk) {
      // Clear (0x0C) leaves the flag false, although IsKeypadVk counts it among the keypad codes.
      if (keypad && vk >= 0x6A && vk <= 0x6F) *keypad = true;
      return q;
    }
  return Qt::Key_unknown;
}

// Ctrl+S gives 0x53 | 0x4000 = 0x4053. The keypad modifier has no bit of its own; it survives only
// through the choice of virtual key.
int ShortcutFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
  const int vk = VirtualKeyFromQt(qtKey, modifiers);
  if (vk == 0) return 0;
  int value = vk;
  if (modifiers.testFlag(Qt::ShiftModifier)) value |= kShortcutShift;
  if (modifiers.testFlag(Qt::ControlModifier)) value |= kShortcutCtrl;
  if (modifiers.testFlag(Qt::AltModifier)) value |= kShortcutAlt;
  return value;
}

// The way back restores the base key, not the shifted symbol: Shift with Key_Exclam is stored as
// 0x2031 and returns as Shift with Key_1. For 0x4065 the result is Key_5 with Control and Keypad.
QKeyCombination QtFromShortcut(int shortcut) {
  bool keypad = false;
  const int key = QtKeyFromVirtualKey(shortcut & 0xFF, &keypad);
  Qt::KeyboardModifiers mods;
  if (shortcut & kShortcutShift) mods |= Qt::ShiftModifier;
  if (shortcut & kShortcutCtrl) mods |= Qt::ControlModifier;
  if (shortcut & kShortcutAlt) mods |= Qt::AltModifier;
  if (keypad) mods |= Qt::KeypadModifier;
  return QKeyCombination(mods, static_cast<Qt::Key>(key));
}

}  // namespace qarvin
