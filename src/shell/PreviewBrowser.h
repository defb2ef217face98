#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QPageLayout;
class QPageRanges;
class QPrinter;
class QWidget;

namespace qarvin {

// The browser of the web preview and of printing through the web engine. The web engine is large and
// sets itself up as soon as its library is loaded, so it lives in a module of its own (qarvin_browser)
// that the program loads only when a browser is first needed; this is all the shell knows of it.
class TPreviewBrowser {
 public:
  virtual ~TPreviewBrowser() = default;
  // The browser's widget, a child of the parent it was made with.
  virtual QWidget* Widget() = 0;
  virtual void Load(const QUrl& url) = 0;
  virtual void Back() = 0;
  virtual void Forward() = 0;
  // The page as laid out for paper, painted into the printer's pages (a preview's too); ends with
  // OnPrinted. The printer must outlive the job.
  virtual void Print(QPrinter* printer) = 0;
  // The page written by the engine itself as a PDF file, its text kept as text; ends with OnPrinted.
  virtual void PrintToPdf(const QString& path, const QPageLayout& layout, const QPageRanges& ranges) = 0;

  std::function<void(const QString&)> OnTitle;
  // What the history allows now: back, forward.
  std::function<void(bool, bool)> OnHistory;
  // A load ended: whether the page came.
  std::function<void(bool)> OnLoaded;
  // A print job ended: whether every page was delivered.
  std::function<void(bool)> OnPrinted;
};

// The module's one entry point, looked up by this name.
using TCreatePreviewBrowser = TPreviewBrowser* (*)(QWidget* parent);
inline constexpr const char* kCreatePreviewBrowser = "QarvinCreatePreviewBrowser";

// The module's entry point, or none where a browser cannot run in this process (no window system, no
// helper process, no module, or QARVIN_NO_BROWSER set). The module is loaded on the first call.
TCreatePreviewBrowser PreviewBrowserFactory();
// Puts a factory in the module's place (none restores the module); for tests that fake the browser.
void SetPreviewBrowserFactory(TCreatePreviewBrowser factory);

}  // namespace qarvin
