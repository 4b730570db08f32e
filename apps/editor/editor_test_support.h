// Test support for the question editor: a fixture that starts the form as the program does
// (login box answered, welcome box closed, form shown) over a given database, and drives its
// controls as the teacher does: picking from and typing into the three lists, the
// navigator's buttons, and reading the rows the topic filter lets through.
#pragma once

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>

#include <memory>
#include <string>
#include <vector>

#include "apps/editor/Soru.h"
#include "engine/access/table.h"
#include "platform/db/application_exception.h"
#include "platform/db/field.h"
#include "platform/ui/application.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/ui_test_support.h"

namespace dadiriz::testing {

// Types `word` into the next login box and presses OK (or Cancel when `cancel`).
inline void AnswerLogin(QString word, bool cancel = false) {
  QTimer::singleShot(0, [word, cancel] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (box == nullptr) return AnswerLogin(word, cancel);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Programa Giriş"));
    EXPECT_EQ(box->labelText(), QStringLiteral("Programa girmek için şifreyi Giriniz:"));
    EXPECT_EQ(box->textEchoMode(), QLineEdit::Password);
    box->setTextValue(word);
    if (cancel) box->reject();
    else box->accept();
  });
}

class EditorFormTest : public ::testing::Test {
 protected:
  EditorFormTest() : engine_(std::make_unique<korvel::TKRVEngine>()) { platform::TApplication::Install(); }
  ~EditorFormTest() override {
    platform::SetApplicationExceptionDisplay({});
    form_.reset();
    engine_.reset();
  }

  // A new form over `options_` (the one before is closed first); true when the login let
  // the teacher in and the database opened.
  bool Start(const QString& word = QStringLiteral("kalem")) {
    form_.reset();
    form_ = std::make_unique<TForm1>(options_);
    AnswerLogin(word);
    platform::testing::ModalAnswer welcome(QMessageBox::Ok);
    if (!form_->FormCreate()) return false;
    EXPECT_EQ(welcome.Title(), QStringLiteral("Tebrikler"));
    EXPECT_EQ(welcome.Text(), QStringLiteral("Hoş geldiniz ORVANTI hocam ..!"));
    form_->show();
    return true;
  }

  template <typename T>
  T* Child(const char* name) const {
    T* child = form_->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QStringList Items(const char* list) const {
    QStringList items;
    auto* box = Child<QComboBox>(list);
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
  }
  // Picks `text` from a list as the user does.
  void Pick(const char* list, const QString& text) {
    auto* box = Child<QComboBox>(list);
    const int index = box->findText(text, Qt::MatchExactly);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // Types into a list's edit as the user does.
  void TypeInto(const char* list, const QString& text) {
    auto* box = Child<QComboBox>(list);
    box->lineEdit()->selectAll();
    platform::testing::TypeText(box->lineEdit(), text);
  }
  void Choose(const QString& sinif, const QString& ders, const QString& konu) {
    Pick("cbSinif", sinif);
    Pick("cbDers", ders);
    Pick("cbKonu", konu);
  }
  // The values of `field` in the rows the topic filter shows.
  std::vector<std::string> Rows(platform::TField* field) {
    std::vector<std::string> values;
    korvel::TKRVTable& table = form_->Tsoru();
    for (table.First(); !table.Eof(); table.Next()) values.push_back(field->AsString());
    return values;
  }
  void Click(platform::TNavigateBtn button) { Child<platform::TDBNavigator>("suiDBNavigator1")->BtnClick(button); }

  std::unique_ptr<korvel::TKRVEngine> engine_;
  TEditorOptions options_;
  std::unique_ptr<TForm1> form_;
};

}  // namespace dadiriz::testing
