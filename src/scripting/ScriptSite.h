// One script engine with its global objects: created by language name, fed script text, and asked
// for the functions of a running script. JScript (also "JavaScript") is the one engine there is;
// any other language fails at creation as a missing engine does.
#pragma once

#include <QJSEngine>
#include <memory>
#include <string>

#include "scripting/JsBridge.h"

namespace qarvin {

// The language of a script file by its extension (".vbs" VBScript, ".pls" PerlScript, ".rb"
// RubyScript, ".pys" Python, anything else JScript).
std::u16string EngineForExtension(std::u16string_view path);
// True when an engine for the language exists.
bool EngineAvailable(std::u16string_view language);

struct TScriptRunError {
  bool Failed = false;
  bool MemberError = false;  // raised by a program object: goes to the command that started the run
  bool Interrupted = false;  // stopped from outside
  int Line = 0;              // 1-based
  std::u16string Message, SourceLine;
};

class TScriptSite : public std::enable_shared_from_this<TScriptSite> {
 public:
  // Throws TScriptError when there is no engine for the language.
  static std::shared_ptr<TScriptSite> Create(std::u16string language, const TTypeLibraries& libraries);
  ~TScriptSite();

  std::u16string ScriptLanguage;
  std::u16string ScriptFileName;
  int SourceTabIndex = -1;
  bool SourceIsMainView = false;
  // The document the text came from, as the host identifies it (a stale tab index would not).
  const void* SourceDocument = nullptr;

  // Registers a global object; its members become global too.
  void AddGlobal(const QString& name, const std::shared_ptr<TScriptObject>& obj);
  // The whole text, top-level code run at once.
  TScriptRunError Run(const std::u16string& text);
  // More text into the running engine (its functions become visible to the script).
  TScriptRunError Import(const std::u16string& text);

  QJSEngine& Engine() { return *FEngine; }
  TJsBridge& Bridge() { return *FBridge; }

 private:
  TScriptSite() = default;
  // Runs Program, the script's Source itself or that text made the body of a function (the same lines).
  TScriptRunError Evaluate(const QString& program, const QString& source);
  std::unique_ptr<QJSEngine> FEngine;
  std::unique_ptr<TJsBridge> FBridge;
};

}  // namespace qarvin
