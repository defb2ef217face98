// The web preview's browser on the web engine, built as a module that the program loads on demand.
#include <QAction>
#include <QPageLayout>
#include <QPageRanges>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "shell/PreviewBrowser.h"

namespace qarvin {
namespace {

class TWebBrowser : public TPreviewBrowser {
 public:
  explicit TWebBrowser(QWidget* parent) : FView(new QWebEngineView(parent)) {
    FView->setContextMenuPolicy(Qt::NoContextMenu);
    QObject::connect(FView, &QWebEngineView::titleChanged, FView, [this](const QString& title) {
      if (OnTitle) OnTitle(title);
    });
    // The back and forward buttons follow what the browser can do.
    for (QWebEnginePage::WebAction which : {QWebEnginePage::Back, QWebEnginePage::Forward})
      QObject::connect(FView->pageAction(which), &QAction::changed, FView, [this] {
        if (OnHistory)
          OnHistory(FView->pageAction(QWebEnginePage::Back)->isEnabled(),
                    FView->pageAction(QWebEnginePage::Forward)->isEnabled());
      });
    QObject::connect(FView, &QWebEngineView::loadFinished, FView, [this](bool ok) {
      if (OnLoaded) OnLoaded(ok);
    });
    QObject::connect(FView, &QWebEngineView::printFinished, FView, [this](bool ok) {
      if (OnPrinted) OnPrinted(ok);
    });
    QObject::connect(FView, &QWebEngineView::pdfPrintingFinished, FView, [this](const QString&, bool ok) {
      if (OnPrinted) OnPrinted(ok);
    });
    // A renderer that dies ends whatever was waiting for it.
    QObject::connect(FView, &QWebEngineView::renderProcessTerminated, FView,
                     [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
      if (status == QWebEnginePage::NormalTerminationStatus) return;
      if (OnLoaded) OnLoaded(false);
      if (OnPrinted) OnPrinted(false);
    });
  }
  // The view goes with this object, before the parent widget could delete it: its signals reach this.
  ~TWebBrowser() override { delete FView; }
  QWidget* Widget() override { return FView; }
  void Load(const QUrl& url) override { FView->load(url); }
  void Back() override { FView->back(); }
  void Forward() override { FView->forward(); }
  void Print(QPrinter* printer) override { FView->print(printer); }
  void PrintToPdf(const QString& path, const QPageLayout& layout, const QPageRanges& ranges) override {
    FView->printToPdf(path, layout, ranges);
  }

 private:
  QWebEngineView* FView;
};

}  // namespace
}  // namespace qarvin

extern "C" Q_DECL_EXPORT qarvin::TPreviewBrowser* QarvinCreatePreviewBrowser(QWidget* parent) {
  return new qarvin::TWebBrowser(parent);
}
