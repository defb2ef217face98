// A main window with the script host installed, one script site to evaluate code in, and documents
// made for the document objects to work on.
#pragma once

#include <memory>
#include <string>

#include "ShellFixture.h"
#include "scripting/ScriptHost.h"

namespace qarvin {

class ScriptDocFixture : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    FFolders.EventsDir.clear();
  }
  void TearDown() override {
    FSite.reset();
    ShellFixture::TearDown();
  }
  TScriptHost& Host() {
    if (!FHost) {
      Form().DialogShown = [](QDialog&) { return false; };
      Form().SaveAsPrompt = [](TExChildForm&, QString&, std::int32_t&, std::int32_t&) { return false; };
      Form().OpenUrl = [](const QString&) {};
      FHost = &InstallScripting(Form());
    }
    return *FHost;
  }
  // A document holding Text, made active; the script's d, c, s, m and h are its objects.
  TWideEditor* Doc(const std::u16string& text) {
    Host();
    TWideEditor* e = TNewEdit(Form()).NewDocument(0);
    e->SetText(text);
    Eval("var d = Documents.NewActiveDocument(), c = d.Caret, s = d.Search, m = d.Marks, h = d.Highlight;");
    return e;
  }
  // The script's value as text, or "error: " and the message it raised.
  std::string Eval(const std::string& code) {
    if (!FSite) FSite = Host().CreateScriptSite(u"JScript");
    QJSValue r = FSite->Engine().evaluate(QString::fromStdString(code));
    if (r.isError()) return "error: " + r.property(QStringLiteral("message")).toString().toStdString();
    return r.toString().toStdString();
  }
  static std::string Utf8(const std::u16string& s) { return QString::fromStdU16String(s).toStdString(); }
  static std::string Error(const char16_t* message) { return "error: " + Utf8(message); }

  TScriptHost* FHost = nullptr;
  std::shared_ptr<TScriptSite> FSite;
};

}  // namespace qarvin
