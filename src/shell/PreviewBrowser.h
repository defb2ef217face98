#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace qarvin {

// The browser of the web preview. The web engine is large and sets itself up as soon as its library is
// loaded, so it lives in a module of its own (qarvin_browser) that the program loads only when a
// preview is first shown; this is all the shell knows of it.
class TPreviewBrowser {
 public:
  virtual ~TPreviewBrowser() = default;
  // The browser's widget, a child of the parent it was made with.
  virtual QWidget* Widget() = 0;
  virtual void Load(const QUrl& url) = 0;
  virtual void Back() = 0;
  virtual void Forward() = 0;

  std::function<void(const QString&)> OnTitle;
  // What the history allows now: back, forward.
  std::function<void(bool, bool)> OnHistory;
};

// The module's one entry point, looked up by this name.
using TCreatePreviewBrowser = TPreviewBrowser* (*)(QWidget* parent);
inline constexpr const char* kCreatePreviewBrowser = "QarvinCreatePreviewBrowser";

}  // namespace qarvin
