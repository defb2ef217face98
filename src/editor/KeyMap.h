#pragma once

#include <Qt>

namespace qarvin {

// Shortcut values kept in settings files and key macros are Windows virtual-key codes with modifier
// bits, so files written by older versions stay valid. These translate at the Qt edge.
constexpr int kShortcutShift = 0x2000;
constexpr int kShortcutCtrl = 0x4000;
constexpr int kShortcutAlt = 0x8000;

// A virtual-key code (0 when the key has none) for a Qt key; keypad keys map to the numeric-pad codes.
int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The Qt key of a virtual-key code (Qt::Key_unknown when none); numeric-pad codes set *keypad.
int QtKeyFromVirtualKey(int vk, bool* keypad = nullptr);

// A whole shortcut value (virtual key | modifier bits) from a Qt key event's key and modifiers, and back.
int ShortcutFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
QKeyCombination QtFromShortcut(int shortcut);

}  // namespace qarvin
