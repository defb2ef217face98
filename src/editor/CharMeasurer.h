#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QString>

#include "textmodel/FontObj.h"

namespace qarvin {

// The face every new editor starts with; it stands for "a fixed-pitch Japanese font".
inline constexpr char16_t kDefaultFontName[] = u"ＭＳ ゴシック";

// Resolves a configured face to an installed one: the Windows Japanese gothic faces (which do not exist
// here) and any face fontconfig does not know become IPAGothic, and without IPAGothic the `monospace`
// match. PixelHeight > 0 sets the pixel size.
QFont MakeEditorFont(const QString& faceName, int pixelHeight);

// Character widths for the text model's font object, measured with the editor font.
class TQtCharMeasurer : public ICharMeasurer {
 public:
  explicit TQtCharMeasurer(const QFont& font = QFont());
  void SetFont(const QFont& font);
  const QFont& Font() const { return FFont; }

  int MeasureChar(char16_t ch) override;
  int FontHeight() override;

 private:
  QFont FFont;
  QFontMetrics FMetrics;
};

}  // namespace qarvin
