// The file format of the form controls' lists (memo lines, combo-box and list-box items): written as
// UTF-16LE after the mark FF FE; read as UTF-16LE, UTF-16BE or UTF-8 when the file starts with that
// mark, otherwise in the locale's character set.
#pragma once

#include <QString>
#include <QStringList>

namespace qarvin {

// Items each followed by CR LF (TerminateLast), or joined by CR LF with no break after the last.
QByteArray EncodeListFile(const QStringList& items, bool terminateLast);
// The text of the file's bytes.
QString DecodeListFile(const QByteArray& bytes);
// Text split into items at CR LF, LF or CR; a break at the very end makes no empty item.
QStringList SplitListText(const QString& text);

// Writes through a temporary file renamed over the target; false when it cannot.
bool SaveListFile(const QString& path, const QStringList& items, bool terminateLast);
// False when the file cannot be read.
bool LoadListFile(const QString& path, QStringList& items);

}  // namespace qarvin
