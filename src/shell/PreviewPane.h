#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QTemporaryDir;
class QToolButton;

namespace qarvin {

class TPreviewBrowser;

// The files a preview of unsaved text is written to: Temp0.html, Temp1.html, ... in a private folder
// made on first use and removed with everything in it when this object goes (the frame owns it). They
// never land beside the document or in the working folder.
class TPreviewFiles {
 public:
  TPreviewFiles();
  ~TPreviewFiles();
  TPreviewFiles(const TPreviewFiles&) = delete;
  TPreviewFiles& operator=(const TPreviewFiles&) = delete;

  // Writes the text in the document's encoding and line ends to the next file; its path, or empty
  // when it could not be written.
  QString Write(const std::u16string& text, std::int32_t codePage, std::int32_t retCode);
  // The folder, empty until the first file.
  QString Folder() const;
  int Written() const { return FCounter; }

 private:
  std::unique_ptr<QTemporaryDir> FDir;
  int FCounter = 0;
};

// The address a document's relative links and images resolve against: its folder as a file URL,
// ending in "/".
QString PreviewBaseUrl(const QString& filePath);
// The text with its base reference pointing at BaseUrl: an existing <base href="..."> is rewritten,
// otherwise one is put right after the opening head tag; text with neither is returned unchanged.
std::u16string WithBaseReference(const std::u16string& text, const QString& baseUrl);

// The web preview under a split document: a bar (back, forward, refresh, the page title, close) over
// the browser. The browser's module is loaded when a pane is first made (or a page printed through
// it), so a program that does neither never loads the web engine; where it cannot run (no display
// server, no helper process, no module) the pane says so and still keeps the address.
class TPreviewPane : public QWidget {
  Q_OBJECT

 public:
  explicit TPreviewPane(QWidget* parent = nullptr);
  ~TPreviewPane() override;

  void Show(const QUrl& url);
  QUrl Url() const { return FUrl; }
  void GoBack();
  void GoForward();
  bool HasBrowser() const { return FBrowser != nullptr; }

  std::function<void()> OnRefresh;  // the bar's refresh button
  std::function<void()> OnClose;    // the bar's close button

 private:
  QUrl FUrl;
  std::unique_ptr<TPreviewBrowser> FBrowser;
  QLabel* FTitle = nullptr;
  QLabel* FMissing = nullptr;
  QToolButton* FBack = nullptr;
  QToolButton* FForward = nullptr;
};

}  // namespace qarvin
