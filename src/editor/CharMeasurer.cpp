#include "editor/CharMeasurer.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace qarvin {

namespace {

bool IsInstalledFamily(const QString& face) {
  if (face.isEmpty()) return false;
  const QStringList families = QFontDatabase::families();
  return families.contains(face, Qt::CaseInsensitive);
}

}  // namespace

QFont MakeEditorFont(const QString& faceName, int pixelHeight) {
  QString face = faceName;
  // The Windows gothic faces are stand-ins for "fixed-pitch Japanese": IPAGothic is that here.
  if (face.isEmpty() || face.contains(QStringLiteral("ゴシック")) || !IsInstalledFamily(face))
    face = QStringLiteral("IPAGothic");
  QFont font;
  if (IsInstalledFamily(face)) {
    font = QFont(face);
  } else {
    font = QFont(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
  }
  font.setFixedPitch(true);
  font.setKerning(false);
  // Widths come from our own per-character table; hinting must not make Qt's advances disagree with it.
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoSubpixelAntialias));
  if (pixelHeight > 0) font.setPixelSize(pixelHeight);
  return font;
}

TQtCharMeasurer::TQtCharMeasurer(const QFont& font) : FFont(font), FMetrics(font) {}

void TQtCharMeasurer::SetFont(const QFont& font) {
  FFont = font;
  FMetrics = QFontMetrics(font);
}

int TQtCharMeasurer::MeasureChar(char16_t ch) {
  // A lone surrogate has no glyph; it is measured as the replacement the font would draw.
  return FMetrics.horizontalAdvance(QChar(ch));
}

int TQtCharMeasurer::FontHeight() { return FMetrics.height(); }

}  // namespace qarvin
