// Input completion on the main window: the popup list at the caret (TCompForm; as TValueForm it
// offers an attribute's values), and the triggers that open it from the keys typed in an editor.
#pragma once

#include <QAbstractTableModel>
#include <QFrame>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "completion/CompDictionary.h"

class QTreeView;

namespace qarvin {

class TQarvinMainForm;
class TWideEditor;

class TCompModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  TCompModel(TCompDictionary dictionary, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The filtered list (or all of it when Rows is empty).
  void Show(std::vector<int> rows);
  const TCompRec* Entry(int row) const;
  const TCompDictionary& Dictionary() const { return FDictionary; }

 private:
  TCompDictionary FDictionary;
  std::vector<int> FRows;
  bool FAll = true;
};

class TCompForm : public QFrame {
  Q_OBJECT

 public:
  // 0 words, 1 element names, 2 attribute names of an element, 3 the values of an attribute.
  enum TMode { Words = 0, Elements = 1, Attributes = 2, Values = 3 };
  TCompForm(TWideEditor* editor, TCompDictionary dictionary, TMode mode, int wordStart, QWidget* parent);

  // Typed so far, for a popup opened on a word already begun.
  void SetTyped(std::u16string typed);
  // Shows the popup below the caret's line (above it where the screen ends) and takes the keys.
  void Popup(const QSize& size);
  const std::u16string& Typed() const { return FTyped; }
  bool ClosingTag() const { return FClosingTag; }
  QTreeView* List() const { return FList; }
  TCompModel& Model() const { return *FModel; }
  // The selected entry, or nullptr.
  const TCompRec* Selected() const;
  // Inserts the selected entry (Enter), or closes when none is selected.
  void Choose();

  // Set by the owner: the tag end character; what runs an entry's script (text, language); what opens
  // what is done as the popup closes (its size; not for the values).
  char16_t TagEnd = u'>';
  std::function<void(const TCompRec& entry)> OnScript;
  std::function<void(const QSize& size)> OnClosed;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void Filter();
  bool TypeKey(char16_t ch);
  void Insert(const TCompRec& entry);
  // After an attribute with values: the same popup offers them, as the value form.
  void ShowValues(const TCompRec& entry);
  QPointer<TWideEditor> FEditor;
  TCompModel* FModel;
  QTreeView* FList;
  TMode FMode;
  int FWordStart;
  std::u16string FTyped;
  bool FClosingTag = false;
  bool FClosed = false;
};

// The triggers: every key typed into the active editor passes here first.
class TCompletion : public QObject {
  Q_OBJECT

 public:
  explicit TCompletion(TQarvinMainForm& form);
  ~TCompletion() override;
  // Opens the popup as Ctrl+Space or the tag start character would; false when nothing was shown.
  bool OpenWords(TWideEditor& editor);
  bool OpenElements(TWideEditor& editor);
  bool OpenAttributes(TWideEditor& editor);
  TCompForm* Current() const { return FCurrent; }
  // Runs an attribute's script (text, language); nothing while no script engine is installed.
  std::function<void(const std::u16string& text, const std::u16string& lang)> RunScript;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  bool Open(TWideEditor& editor, std::optional<TCompDictionary> dictionary, TCompForm::TMode mode, int wordStart,
            std::u16string typed);
  std::u16string TypeName(TWideEditor& editor) const;
  QSize StoredSize() const;
  TQarvinMainForm& FForm;
  QPointer<TCompForm> FCurrent;
};

TCompletion* CompletionOf(TQarvinMainForm& form);

}  // namespace qarvin
