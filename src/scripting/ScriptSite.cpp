#include "scripting/ScriptSite.h"

#include <algorithm>

#include "scripting/Messages.h"

namespace qarvin {

namespace {

std::u16string Upper(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return r;
}

}  // namespace

std::u16string EngineForExtension(std::u16string_view path) {
  const size_t slash = path.find_last_of(u'/');
  const size_t dot = path.find_last_of(u'.');
  const std::u16string ext = dot == std::u16string_view::npos || (slash != std::u16string_view::npos && dot < slash)
                                 ? std::u16string()
                                 : Upper(path.substr(dot));
  if (ext == u".VBS") return u"VBScript";
  if (ext == u".PLS") return u"PerlScript";
  if (ext == u".RB") return u"RubyScript";
  if (ext == u".PYS") return u"Python";
  return u"JScript";
}

bool EngineAvailable(std::u16string_view language) {
  const std::u16string up = Upper(language);
  return up == u"JSCRIPT" || up == u"JAVASCRIPT";
}

std::shared_ptr<TScriptSite> TScriptSite::Create(std::u16string language, const TTypeLibraries& libraries) {
  if (language == u"RubyScript") language = u"GlobalRubyScript";
  if (!EngineAvailable(language)) throw TScriptError(u"\"" + language + u"\"" + scriptmsg::kNoEngine);
  std::shared_ptr<TScriptSite> site(new TScriptSite());
  site->ScriptLanguage = std::move(language);
  site->FEngine = std::make_unique<QJSEngine>();
  site->FBridge = std::make_unique<TJsBridge>(*site->FEngine, libraries);
  site->FBridge->KeepAlive = [weak = std::weak_ptr<TScriptSite>(site)]() -> std::shared_ptr<void> { return weak.lock(); };
  site->FBridge->Start();
  return site;
}

TScriptSite::~TScriptSite() {
  // The engine goes first: it may still reference the bridge's wrapper.
  FEngine.reset();
  FBridge.reset();
}

void TScriptSite::AddGlobal(const QString& name, const std::shared_ptr<TScriptObject>& obj) {
  FBridge->AddGlobal(name, obj, true);
}

TScriptRunError TScriptSite::Evaluate(const QString& program, const QString& source) {
  TScriptRunError err;
  QStringList trace;
  QJSValue r = FEngine->evaluate(program, QString::fromStdU16String(ScriptFileName), 1, &trace);
  const bool interrupted = FEngine->isInterrupted();
  FEngine->setInterrupted(false);
  // A thrown value that is no Error object (throw "text") fails the run as well: only a throw leaves
  // a trace.
  if (!r.isError() && trace.isEmpty() && !interrupted) return err;
  err.Failed = true;
  err.Interrupted = interrupted;
  err.MemberError = r.property(QStringLiteral("qarvinMemberError")).toBool();
  err.Message = (r.isError() ? r.property(QStringLiteral("message")) : r).toString().toStdU16String();
  err.Line = r.property(QStringLiteral("lineNumber")).toInt();
  // An error a program object raised is made inside the bridge's own code, whose line it carries, and
  // a thrown value that is no Error object carries none: the script's line is then that of the first
  // frame of the trace that is not the program's own code.
  bool inOwnCode = false;
  for (const QString& frame : trace) {
    const QStringList parts = frame.split(u':');  // function:line:column:source
    if (parts.size() < 4) continue;
    if (parts.mid(3).join(u':').startsWith(QLatin1String("qrc:/qarvin/"))) {
      inOwnCode = true;
      continue;
    }
    bool ok = false;
    const int line = parts[1].toInt(&ok);
    if (!ok || line <= 0) continue;  // "[elided tail calls]" and the like
    if (inOwnCode || err.Line <= 0) err.Line = line;
    break;
  }
  if (err.Line >= 1) {
    qsizetype start = 0;
    for (int line = 1; line < err.Line && start >= 0; ++line) {
      start = source.indexOf(u'\n', start);
      if (start >= 0) ++start;
    }
    if (start >= 0) {
      qsizetype end = source.indexOf(u'\n', start);
      err.SourceLine = source.mid(start, end < 0 ? -1 : end - start).toStdU16String();
      if (!err.SourceLine.empty() && err.SourceLine.back() == u'\r') err.SourceLine.pop_back();
    }
  }
  return err;
}

namespace {

// Whether top-level code can run as the body of a function without a difference a script could see.
// The engine reaches a function's own variables directly, but every use of a top-level variable is a
// look-up on the global object: a loop at the top of a macro runs far slower than the same loop in a
// function. The difference shows only through the global object itself (this, globalThis, eval, the
// Function constructor), through `arguments`, and to a file imported during the run, which would look
// for the script's names there: a text that names none of these runs as a function body.
bool RunsAsFunctionBody(const std::u16string& text) {
  for (const char16_t* word : {u"this", u"globalThis", u"eval", u"Function", u"arguments"})
    if (text.find(word) != std::u16string::npos) return false;
  static constexpr std::u16string_view kImport = u"importfile";  // a member name, matched without case
  const auto it = std::search(text.begin(), text.end(), kImport.begin(), kImport.end(), [](char16_t a, char16_t b) {
    return (a >= u'A' && a <= u'Z' ? char16_t(a + 32) : a) == b;
  });
  return it == text.end();
}

}  // namespace

TScriptRunError TScriptSite::Run(const std::u16string& text) {
  const QString source = QString::fromStdU16String(text);
  if (RunsAsFunctionBody(text)) {
    // On the first line, so that every line keeps its number. A text that is no function body (an
    // unclosed brace closed by the wrapper's own) fails this parse, which runs nothing, and then runs as
    // it is, with its own error.
    const QString body = QStringLiteral("(function () {") + source + QStringLiteral("\n})");
    if (!FEngine->evaluate(body, QString::fromStdU16String(ScriptFileName)).isError())
      return Evaluate(body + QStringLiteral(".call(this)"), source);
  }
  return Evaluate(source, source);
}

TScriptRunError TScriptSite::Import(const std::u16string& text) {
  const QString source = QString::fromStdU16String(text);
  return Evaluate(source, source);
}

}  // namespace qarvin
