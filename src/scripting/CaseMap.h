#pragma once

#include <QString>

namespace qarvin {

// The text QString::toUpper (Upper true) or QString::toLower gives, to the unit, quicker on long texts.
// The script engine's String.prototype.toUpperCase and toLowerCase are those QString conversions, and a
// macro that upper-cases a whole document spends most of its time there: Qt looks every character up
// in its Unicode tables one by one, where a table of the 63 488 BMP characters (filled once from QString
// itself) answers nearly every character in one read. Qt's quirks are kept: a lone surrogate after the
// first character that changes becomes U+FFFD, high surrogates ending the text stay as they are, and a
// text with nothing to change comes back as it is.
QString ConvertCase(const QString& text, bool upper);

}  // namespace qarvin
