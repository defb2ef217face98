#include "shell/PreviewBrowser.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibrary>
#include <QLibraryInfo>
#include <QOpenGLContext>

// The context every OpenGL context of the application shares, which the web engine draws with. Qt
// makes it in the application's constructor when asked to (Qt::AA_ShareOpenGLContexts), which loads
// the OpenGL driver at every start (with a software driver a third of a second and 60 MB); it is made
// here, the first time a browser is needed. Qt exports these two without a public header.
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace qarvin {

namespace {
TCreatePreviewBrowser gFactory = nullptr;
}  // namespace

void SetPreviewBrowserFactory(TCreatePreviewBrowser factory) { gFactory = factory; }

// The browser module's entry point, or none where a browser cannot run in this process.
TCreatePreviewBrowser PreviewBrowserFactory() {
  if (gFactory) return gFactory;
  if (qEnvironmentVariableIsSet("QARVIN_NO_BROWSER")) return nullptr;
  // The browser renders through the window system and a helper process; without either it would
  // abort the whole program instead of failing.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return nullptr;
  const QString helper = qEnvironmentVariableIsSet("QTWEBENGINEPROCESS_PATH")
                             ? qEnvironmentVariable("QTWEBENGINEPROCESS_PATH")
                             : QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) +
                                   QStringLiteral("/QtWebEngineProcess");
  if (!QFileInfo(helper).isExecutable()) return nullptr;
  if (!qt_gl_global_share_context()) {
    auto* context = new QOpenGLContext(qApp);
    if (!context->create()) {
      delete context;
      return nullptr;
    }
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  }
  // Beside the program in a build, in its library folder once installed.
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString& path : {dir + QStringLiteral("/libqarvin_browser.so"),
                              dir + QStringLiteral("/../lib/qarvin/libqarvin_browser.so")}) {
    if (!QFileInfo::exists(path)) continue;
    // The module stays loaded for the rest of the run: a QLibrary does not unload when it goes.
    QLibrary module(path);
    if (auto create = reinterpret_cast<TCreatePreviewBrowser>(module.resolve(kCreatePreviewBrowser))) return create;
  }
  return nullptr;
}

}  // namespace qarvin
