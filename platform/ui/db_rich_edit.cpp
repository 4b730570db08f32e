#include "platform/ui/db_rich_edit.h"

#include <QKeyEvent>
#include <QKeySequence>

#include "platform/db/application_exception.h"
#include "platform/db/field.h"

namespace platform {

namespace {

// Keys that change the text, and so need the record in edit mode first.
bool ChangesText(const QKeyEvent& event) {
  if (event.matches(QKeySequence::Paste) || event.matches(QKeySequence::Cut) ||
      event.matches(QKeySequence::Undo) || event.matches(QKeySequence::Redo) ||
      event.matches(QKeySequence::DeleteEndOfWord) || event.matches(QKeySequence::DeleteStartOfWord))
    return true;
  switch (event.key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
      return true;
    default:
      break;
  }
  if (event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
  const QString text = event.text();
  return !text.isEmpty() && text.front().isPrint();
}

}  // namespace

TDBRichEdit::TDBRichEdit(QWidget* parent) : TRichEdit(parent) {
  link_.OnDataChange = [this](TObject*) { LoadField(); };
  link_.OnActiveChange = [this](TObject*) { LoadField(); };
  link_.OnUpdateData = [this](TObject*) { SaveField(); };
  connect(document(), &QTextDocument::contentsChanged, this, [this] { DocumentChanged(); });
}

TDBRichEdit::~TDBRichEdit() {
  link_.OnDataChange = nullptr;
  link_.OnActiveChange = nullptr;
  link_.OnUpdateData = nullptr;
  link_.SetDataSource(nullptr);
}

void TDBRichEdit::LoadField() {
  TField* field = link_.Field();
  const bool hasValue = field != nullptr && link_.Active();
  std::string bytes = hasValue ? field->AsString() : std::string();
  // Entering edit mode announces the record again; the edit already shows exactly these
  // bytes, and reloading would lose the caret and the selection the user is working on.
  if (!changedSinceLoad_ && hasValue == showsValue_ && bytes == loadedBytes_) return;
  loading_ = true;
  try {
    if (hasValue) LoadRichText(bytes);
    else Clear();
  } catch (...) {
    loading_ = false;
    throw;
  }
  loading_ = false;
  loadedBytes_ = std::move(bytes);
  showsValue_ = hasValue;
  changedSinceLoad_ = false;
}

void TDBRichEdit::SaveField() {
  if (TField* field = link_.Field()) field->SetAsString(RichText());
}

void TDBRichEdit::DocumentChanged() {
  if (loading_) return;
  changedSinceLoad_ = true;
  link_.Modified();
}

bool TDBRichEdit::StartEdit() {
  try {
    return link_.Edit();
  } catch (...) {
    // The dataset refused (for instance a database granted read-only): the input is dropped.
    ApplicationHandleException();
    return false;
  }
}

void TDBRichEdit::SetSelectionUnderline(bool underline) {
  if (!link_.Edit()) return;
  TRichEdit::SetSelectionUnderline(underline);
  changedSinceLoad_ = true;
  link_.Modified();
}

void TDBRichEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && link_.Active()) {
    link_.Reset();
    event->accept();
    return;
  }
  if (ChangesText(*event)) {
    if (!StartEdit()) {
      event->accept();
      return;
    }
  }
  TRichEdit::keyPressEvent(event);
}

void TDBRichEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (!StartEdit()) {
    event->accept();
    return;
  }
  TRichEdit::inputMethodEvent(event);
}

void TDBRichEdit::insertFromMimeData(const QMimeData* source) {
  if (StartEdit()) TRichEdit::insertFromMimeData(source);
}

void TDBRichEdit::dropEvent(QDropEvent* event) {
  if (!StartEdit()) {
    event->ignore();
    return;
  }
  TRichEdit::dropEvent(event);
}

}  // namespace platform
