// The script-form objects: the global VCL factory and one object per form or control it makes. A
// form object owns its form; a control object only refers to its control, which belongs to its
// parent. Objects refer to their controls by table number, so a control destroyed under an object
// (freed, or with its parent) makes the object raise an error instead of touching freed memory.
#pragma once

#include <QPointer>
#include <memory>
#include <optional>

#include "scripting/ScriptObject.h"
#include "scripting/forms/VclWidgets.h"

class QKeyEvent;

namespace qarvin {

class TScriptHost;

// The global "VCL".
class TVCL : public TScriptObject {
 public:
  explicit TVCL(TScriptHost& host);

 private:
  TScriptHost& FHost;
};

// The members every form and control object shares, and the delivery of its control's events.
class TVclObject : public TScriptObject {
 public:
  TVclObject(TScriptHost& host, TVclKind kind, QWidget* widget, bool noArgs);
  ~TVclObject() override;
  int Id() const { return FId; }
  TVclKind Kind() const { return FKind; }
  // The control, or the invalid-object error when it is gone.
  QWidget& W() const;
  TVclEntry& E() const;

 protected:
  // Calls the sink's handler Name; nothing when there is no sink or the handler failed.
  std::optional<TVariant> Fire(const char16_t* name, std::vector<TVariant> args);
  // An event with no arguments for VBScript, one missing argument otherwise.
  void FireSimple(const char16_t* name);
  bool Has(const char* name) const;
  // Binds the member when the interface has it.
  void Bind(const char* name, THandler get, THandler put = {}, int minArgs = -1);
  void Realign();
  void ApplyColors();
  uint32_t ReadColor(TVclEntry& entry);
  QObject& Events() const { return *FEvents; }

  TScriptHost& FHost;
  TVclRegistry& FRegistry;
  TVclKind FKind;
  int FId = 0;
  bool FNoArgs = false;
  TVariant FSink;
  std::weak_ptr<TScriptObject> FProgramSink;
  std::unique_ptr<QObject> FEvents;  // connections and filters live and die with it

 private:
  void BindCommon();
  void HookEvents();
  bool Filter(QObject* watched, QEvent* event);
  bool KeyPress(QObject* watched, QKeyEvent* event);
  bool FResending = false;
};

// Every class name newVCLObject knows makes one of these.
class TVCLForm : public TVclObject {
 public:
  TVCLForm(TScriptHost& host, bool noArgs);
  ~TVCLForm() override;
};

class TVCLControl : public TVclObject {
 public:
  TVCLControl(TScriptHost& host, TVclKind kind, QWidget* parent, bool noArgs);
};

// The class of a name, exactly as written (case counts).
std::optional<TVclKind> VclKindOfName(std::u16string_view name);
bool VclCanBeParent(TVclKind kind);

}  // namespace qarvin
