// A main window over a private data folder (a copy of the build's shipped data), with the message
// dialog answered from a script.
#pragma once

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "editor/WideEditor.h"
#include "files/DataFolders.h"
#include "platform/ScriptedMessageDlg.h"
#include "shell/ExChildForm.h"
#include "shell/ExTabCtrl.h"
#include "shell/NewEdit.h"
#include "shell/QarvinMainForm.h"

namespace qarvin {

class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    FDir = FTemp.path().toStdString() + "/";
    // Journals of these documents stay in the test folder.
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(FDir + "state"));
    FFolders.UserDataDir = FDir + "data/";
    FFolders.SettingsFile = FFolders.UserDataDir + "XML/Setting.xml";
    ASSERT_TRUE(PrepareUserDataDir(std::string(QARVIN_DATA_DIR) + "/", FFolders.UserDataDir));
  }
  void TearDown() override { FForm.reset(); }

  TQarvinMainForm& Form() {
    if (!FForm) {
      FForm = std::make_unique<TQarvinMainForm>(FFolders);
      FForm->resize(800, 600);
    }
    return *FForm;
  }
  // Shows the form and lets the first showing run.
  TQarvinMainForm& Shown() {
    Form().show();
    Pump();
    return *FForm;
  }
  static void Pump() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = FDir + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  TWideEditor* Open(const std::string& path, int line = 0, int column = 0) {
    TFileInfoRec r;
    r.Path = QString::fromStdString(path).toStdU16String();
    r.Line = line;
    r.Column = column;
    return TNewEdit(Form()).OpenDocument(r);
  }
  // An edit as the user makes it: the document becomes modified.
  static void Edit(TWideEditor* e, const std::u16string& text) {
    e->SelectAll();
    e->SetSelText(text);
  }
  TExTabCtrl& Tabs() { return Form().Tabs(); }
  QString ActiveName() { return Tabs().ActiveDocument() ? Tabs().ActiveDocument()->DisplayName() : QString(); }

  QTemporaryDir FTemp;
  std::string FDir;
  TDataFolders FFolders;
  TScriptedMessageDlg FDialogs;
  TWideMessageDlgScope FScope{&FDialogs};
  std::unique_ptr<TQarvinMainForm> FForm;
};

}  // namespace qarvin
