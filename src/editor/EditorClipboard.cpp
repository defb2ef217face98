/*
 * Carries editor text to and from the clipboard, with the box (column) property expressed by the
 * presence of extra MIME formats. Writing builds one data object holding plain text and, for a
 * box, the same text under the four marker names. Reading checks for the markers and fetches the
 * text separately, so the two answers can come from different formats of the same data.
 */
#include "editor/EditorClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

namespace qarvin {

// The order matters to MimeText, which takes its fallback text from the first marker present.
const char* const kBoxMimeTypes[4] = {"TEditor Box Type", "EmSoftBoxSelectW", "MSVCColumnSelect",
                                      "MSDEVColumnSelect"};
const char* const kProjectMimeType = "Qarvin Project Data";

namespace {

// Bytes are written low first whatever the machine's order: "AB" becomes 41 00 42 00 00 00.
QByteArray Utf16ZeroTerminated(const std::u16string& text) {
  QByteArray bytes;
  bytes.resize(static_cast<qsizetype>((text.size() + 1) * 2));
  char* out = bytes.data();
  for (char16_t c : text) {
    *out++ = static_cast<char>(c & 0xFF);
    *out++ = static_cast<char>(c >> 8);
  }
  *out++ = 0;
  *out = 0;
  return bytes;
}

std::u16string FromUtf16Bytes(const QByteArray& bytes) {
  std::u16string s;
  s.reserve(static_cast<size_t>(bytes.size() / 2));
  for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
    // Without the unsigned casts, a byte of 0x80 or more would be sign-extended where char is
    // signed: E9 00 would give 0xFFE9 instead of 0x00E9.
    const char16_t c = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}

}  // namespace

QMimeData* MakeTextMime(const std::u16string& text, bool box) {
  auto* data = new QMimeData;
  data->setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
  if (box) {
    const QByteArray bytes = Utf16ZeroTerminated(text);
    for (const char* name : kBoxMimeTypes) data->setData(QString::fromLatin1(name), bytes);
  }
  return data;
}

bool MimeHasBoxText(const QMimeData* data) {
  if (!data) return false;
  for (const char* name : kBoxMimeTypes)
    if (data->hasFormat(QString::fromLatin1(name))) return true;
  return false;
}

std::u16string MimeText(const QMimeData* data) {
  if (!data) return {};
  if (data->hasText()) {
    const QString t = data->text();
    // Empty plain text does not end the search; a marker may still carry the text.
    if (!t.isEmpty()) return std::u16string(reinterpret_cast<const char16_t*>(t.utf16()), t.size());
  }
  for (const char* name : kBoxMimeTypes) {
    const QString mime = QString::fromLatin1(name);
    if (data->hasFormat(mime)) return FromUtf16Bytes(data->data(mime));
  }
  return {};
}

bool MimeHasText(const QMimeData* data) { return !MimeText(data).empty(); }

void PutClipboardText(const std::u16string& text, bool box) {
  QClipboard* cb = QGuiApplication::clipboard();
  if (!cb) return;
  cb->clear();
  // The clipboard takes ownership of the data object, so it is not deleted here.
  cb->setMimeData(MakeTextMime(text, box));
}

bool ClipboardHasText() {
  QClipboard* cb = QGuiApplication::clipboard();
  return cb && MimeHasText(cb->mimeData());
}

std::u16string ClipboardText(bool* box) {
  QClipboard* cb = QGuiApplication::clipboard();
  const QMimeData* data = cb ? cb->mimeData() : nullptr;
  // Set on every call, to false when there is no clipboard or no data, so the caller need not
  // initialise it.
  if (box) *box = MimeHasBoxText(data);
  return MimeText(data);
}

}  // namespace qarvin
