// TDBRichEdit: the data-aware rich edit. It shows one memo field of the current record of
// a data source as rich text and edits it.
//
// Load: when the record changes (a move, opening, cancel, Reset, a change of this field by
//   other code) the field's bytes are loaded: "{\rtf..." as RTF, anything else as code page
//   1254 text; without a field or with the dataset closed the edit is empty. Loading does
//   not count as a change.
// Start editing: typed characters, Backspace, Delete, Enter, paste, cut and drops first ask
//   the link to edit (AutoEdit puts the dataset into edit mode); when it cannot (no dataset,
//   read-only, not modifiable) the input is dropped. Escape drops the pending change and
//   reloads the field.
// Modified: any change of the text or its formatting (SetSelectionUnderline included)
//   marks the link modified, so that the post writes it and a move posts instead of
//   cancelling.
// Save: when the dataset posts, a modified edit writes its RTF into the field; an
//   untouched one leaves the field as it was.
#pragma once

#include <string>

#include "platform/db/field_data_link.h"
#include "platform/ui/rich_edit.h"

namespace platform {

class TDataSource;

class TDBRichEdit : public TRichEdit {
  Q_OBJECT

 public:
  explicit TDBRichEdit(QWidget* parent = nullptr);
  ~TDBRichEdit() override;

  TDataSource* DataSource() const noexcept { return link_.DataSource(); }
  void SetDataSource(TDataSource* source) { link_.SetDataSource(source); }
  const std::string& DataField() const noexcept { return link_.FieldName(); }
  void SetDataField(std::string name) { link_.SetFieldName(std::move(name)); }
  TField* Field() const noexcept { return link_.Field(); }
  bool Modified() const noexcept { return link_.IsModified(); }

  // Starts editing the record first; nothing changes when it cannot.
  void SetSelectionUnderline(bool underline) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Asks the link to edit; an error it raises is shown. False: drop the input.
  bool StartEdit();
  void LoadField();
  void SaveField();
  void DocumentChanged();

  TFieldDataLink link_;
  bool loading_ = false;
  // What the edit last loaded, and whether the user changed it since.
  std::string loadedBytes_;
  bool showsValue_ = false;
  bool changedSinceLoad_ = false;
};

}  // namespace platform
