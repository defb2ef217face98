#pragma once

#include <QStringList>
#include <string>

class QMimeData;

namespace qarvin {

// MIME names of the box-text markers shared with other editors; any one of them marks box text.
extern const char* const kBoxMimeTypes[4];
extern const char* const kProjectMimeType;

// Builds the data offered for text: text/plain always, plus the four box markers carrying the same text
// as UTF-16LE with a terminating zero when Box is set. Caller owns the result.
QMimeData* MakeTextMime(const std::u16string& text, bool box);
// True when the data carries any box marker.
bool MimeHasBoxText(const QMimeData* data);
// The text of the data: text/plain, else a box marker's UTF-16 text; empty when there is none.
std::u16string MimeText(const QMimeData* data);
bool MimeHasText(const QMimeData* data);

// Whole-clipboard helpers over QGuiApplication::clipboard().
void PutClipboardText(const std::u16string& text, bool box);
bool ClipboardHasText();
std::u16string ClipboardText(bool* box = nullptr);

}  // namespace qarvin
