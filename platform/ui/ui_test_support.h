// Test support for the data-aware controls and the programs: an engine with the question
// table in the in-memory database, a table component over it with the editor's fields,
// and the closing of the modal boxes a test provokes.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/access/database.h"
#include "engine/access/engine.h"
#include "engine/access/table.h"
#include "platform/db/blob_fields.h"
#include "platform/db/data_source.h"
#include "platform/db/numeric_fields.h"
#include "platform/db/string_fields.h"
#include "platform/ui/question_table.h"

namespace platform::testing {

// Answers the next message box with `button` once it is up, and records its title and
// text. A box that never comes is not waited for beyond the object's life.
class ModalAnswer {
 public:
  explicit ModalAnswer(QMessageBox::StandardButton button) : button_(button) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(0);
  }
  const QString& Text() const noexcept { return text_; }
  const QString& Title() const noexcept { return title_; }

 private:
  void Answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    timer_.stop();
    text_ = box->text();
    title_ = box->windowTitle();
    box->button(button_)->click();
  }
  QMessageBox::StandardButton button_;
  QTimer timer_;
  QString text_, title_;
};

// Types `text` into `widget` one character at a time as key presses carrying the
// character, as a keyboard with any layout does (QTest's own typing knows only ASCII keys).
inline void TypeText(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

// An engine, the question table in "MEMORY" and the table component "Tsoru" with the
// editor's fields and a data source.
class QuestionTableTest : public ::testing::Test {
 protected:
  QuestionTableTest() : engine_(std::make_unique<korvel::TKRVEngine>()), owner_(std::make_unique<TComponent>()) {
    database_ = new korvel::TKRVDatabase(owner_.get());
    database_->SetDatabaseName("MEMORY");
    CreateQuestionTable(*database_);
    table_ = new korvel::TKRVTable(owner_.get());
    table_->SetName("Tsoru");
    table_->SetDatabaseName("MEMORY");
    table_->SetTableName(std::string(kQuestionTableName));
    fields_ = std::make_unique<TQuestionFields>(*owner_, *table_, "Tsoru");
    source_ = new TDataSource(owner_.get());
    source_->SetDataSet(table_);
  }
  ~QuestionTableTest() override {
    owner_.reset();
    engine_.reset();
  }

  void AddQuestion(const std::string& konu, const std::string& soru) {
    if (!table_->Active()) table_->Open();
    table_->Append();
    fields_->SINIF->SetAsString("9");
    fields_->DERS->SetAsString("TARİH");
    fields_->KONU->SetAsString(konu);
    fields_->SORU->SetAsString(soru);
    table_->Post();
  }

  std::unique_ptr<korvel::TKRVEngine> engine_;
  std::unique_ptr<TComponent> owner_;
  korvel::TKRVDatabase* database_ = nullptr;
  korvel::TKRVTable* table_ = nullptr;
  std::unique_ptr<TQuestionFields> fields_;
  TDataSource* source_ = nullptr;
};

}  // namespace platform::testing
