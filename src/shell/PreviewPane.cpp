/*
 * Writes unsaved text to numbered HTML files in a temporary folder, points a page's base address
 * at the document's own folder, and shows an address in a pane under a small button bar. The pane
 * passes Show, GoBack and GoForward on to the browser it got from the factory; the browser answers
 * through callbacks that set the title and enable the history buttons. Without a browser a label
 * fills its place and Show puts the address in the title instead. Refresh and close are handed to
 * the owner's callbacks.
 */
#include "shell/PreviewPane.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

#include "encoding/TextFile.h"
#include "shell/PreviewBrowser.h"

namespace qarvin {

// Defined here because QTemporaryDir is only declared in the header, and unique_ptr needs the
// whole type to delete it.
TPreviewFiles::TPreviewFiles() = default;
TPreviewFiles::~TPreviewFiles() = default;  // QTemporaryDir removes the folder and every preview in it

QString TPreviewFiles::Folder() const { return FDir ? FDir->path() : QString(); }

QString TPreviewFiles::Write(const std::u16string& text, std::int32_t codePage, std::int32_t retCode) {
  if (!FDir) {
    FDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qarvin-preview-XXXXXX"));
    if (!FDir->isValid()) {
      // Dropping the invalid folder lets the next call try again and keeps Folder() empty.
      FDir.reset();
      return QString();
    }
  }
  // The number is used up even if the write fails: after a failed Temp0.html the next call writes
  // Temp1.html.
  const QString path = FDir->filePath(QStringLiteral("Temp%1.html").arg(FCounter++));
  TSaveRec rec;
  rec.Text = text;
  // A binary document has no encoding of its own to write with.
  rec.CodePage = codePage == -2 ? 65001 : codePage;
  rec.RetCode = retCode;
  return SaveTextFile(path.toStdString(), rec) ? path : QString();
}

QString PreviewBaseUrl(const QString& filePath) {
  const QString folder = QFileInfo(filePath).absolutePath();
  return QString::fromLatin1(QUrl::fromLocalFile(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'))
                                 .toEncoded());
}

std::u16string WithBaseReference(const std::u16string& text, const QString& baseUrl) {
  QString s = QString::fromStdU16String(text);
  static const QRegularExpression base(QStringLiteral(R"((base\shref=")[^"]+("))"),
                                       QRegularExpression::CaseInsensitiveOption);
  // The opening tag of the head only: not <header>, and not past the tag's own closing bracket.
  static const QRegularExpression head(QStringLiteral(R"(<head(?:\s[^>]*)?>)"),
                                       QRegularExpression::CaseInsensitiveOption);
  // An existing base address takes precedence over the head tag, and the first match alone is
  // rewritten.
  if (const QRegularExpressionMatch m = base.match(s); m.hasMatch()) {
    s.replace(m.capturedStart(), m.capturedLength(), m.captured(1) + baseUrl + m.captured(2));
  } else if (const QRegularExpressionMatch h = head.match(s); h.hasMatch()) {
    s.insert(h.capturedEnd(), QStringLiteral("<base href=\"%1\">").arg(baseUrl));
  } else {
    return text;
  }
  return s.toStdU16String();
}

TPreviewPane::TPreviewPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FPreviewPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("FPreviewToolbar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(2, 1, 2, 1);
  row->setSpacing(2);
  auto button = [bar, row](const QString& name, const QString& text) {
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    row->addWidget(b);
    return b;
  };
  FBack = button(QStringLiteral("Back"), QStringLiteral("戻る"));
  FForward = button(QStringLiteral("Forward"), QStringLiteral("進む"));
  QToolButton* refresh = button(QStringLiteral("Refresh"), QStringLiteral("更新"));
  FTitle = new QLabel(bar);
  FTitle->setObjectName(QStringLiteral("Title"));
  // The title comes from the page; as plain text, markup in it is shown and not rendered.
  FTitle->setTextFormat(Qt::PlainText);
  row->addWidget(FTitle, 1);
  QToolButton* close = button(QStringLiteral("Close"), QStringLiteral("閉じる"));
  column->addWidget(bar);
  // Both stay disabled until the browser reports its history.
  FBack->setEnabled(false);
  FForward->setEnabled(false);
  connect(FBack, &QToolButton::clicked, this, [this] { GoBack(); });
  connect(FForward, &QToolButton::clicked, this, [this] { GoForward(); });
  connect(refresh, &QToolButton::clicked, this, [this] {
    if (OnRefresh) OnRefresh();
  });
  connect(close, &QToolButton::clicked, this, [this] {
    if (OnClose) OnClose();
  });

  // A missing factory and a factory that returns null both end in the label below.
  if (TCreatePreviewBrowser create = PreviewBrowserFactory()) FBrowser.reset(create(this));
  if (FBrowser) {
    column->addWidget(FBrowser->Widget(), 1);
    FBrowser->OnTitle = [this](const QString& title) { FTitle->setText(title); };
    FBrowser->OnHistory = [this](bool back, bool forward) {
      FBack->setEnabled(back);
      FForward->setEnabled(forward);
    };
  } else {
    FMissing = new QLabel(QStringLiteral("この環境ではウェブプレビューを表示できません。"), this);
    FMissing->setObjectName(QStringLiteral("NoBrowser"));
    FMissing->setAlignment(Qt::AlignCenter);
    FMissing->setWordWrap(true);
    column->addWidget(FMissing, 1);
  }
}

TPreviewPane::~TPreviewPane() = default;

void TPreviewPane::Show(const QUrl& url) {
  // Kept before the browser is asked, so Url() answers without one too.
  FUrl = url;
  if (FBrowser) {
    FBrowser->Load(url);
  } else {
    FTitle->setText(url.isLocalFile() ? url.toLocalFile() : url.toString());
  }
}

void TPreviewPane::GoBack() {
  if (FBrowser) FBrowser->Back();
}

void TPreviewPane::GoForward() {
  if (FBrowser) FBrowser->Forward();
}

}  // namespace qarvin
