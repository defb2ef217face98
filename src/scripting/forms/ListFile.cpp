/*
 * Turns lists of strings into file bytes and back. Saving goes through EncodeListFile and a
 * QSaveFile, so the target is replaced only at commit; loading decodes by the leading mark and
 * then splits at line breaks.
 */
#include "scripting/forms/ListFile.h"

#include <QFile>
#include <QSaveFile>

namespace qarvin {

QByteArray EncodeListFile(const QStringList& items, bool terminateLast) {
  QByteArray out("\xFF\xFE", 2);
  auto put = [&out](QStringView s) {
    for (QChar c : s) {
      out.append(char(c.unicode() & 0xFF));
      out.append(char(c.unicode() >> 8));
    }
  };
  for (qsizetype i = 0; i < items.size(); ++i) {
    put(items[i]);
    // With "a" and "b", terminateLast writes a break after both; without it there is one break,
    // between them.
    if (terminateLast || i + 1 < items.size()) put(u"\r\n");
  }
  return out;
}

QString DecodeListFile(const QByteArray& bytes) {
  auto utf16 = [&bytes](bool big) {
    QString s;
    s.reserve((bytes.size() - 2) / 2);
    // Starts behind the two-byte mark; an odd byte at the end is dropped because a unit needs both
    // halves.
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2) {
      const auto lo = uchar(bytes[big ? i + 1 : i]), hi = uchar(bytes[big ? i : i + 1]);
      s.append(QChar(char16_t(lo | (hi << 8))));
    }
    return s;
  };
  if (bytes.startsWith("\xFF\xFE")) return utf16(false);
  if (bytes.startsWith("\xFE\xFF")) return utf16(true);
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  return QString::fromLocal8Bit(bytes);
}

QStringList SplitListText(const QString& text) {
  QStringList items;
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'\r' && c != u'\n') continue;
    items.append(text.mid(start, i - start));
    // Steps over the LF of a pair, which would otherwise count as a second break and add an empty
    // item.
    if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  // Text after the last break is an item of its own, but an empty rest is not: "a\n" gives one
  // item and "a\n\n" gives two.
  if (start < n) items.append(text.mid(start));
  return items;
}

bool SaveListFile(const QString& path, const QStringList& items, bool terminateLast) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = EncodeListFile(items, terminateLast);
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool LoadListFile(const QString& path, QStringList& items) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  items = SplitListText(DecodeListFile(file.readAll()));
  return true;
}

}  // namespace qarvin
