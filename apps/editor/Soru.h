// TForm1: the question editor's form. A teacher enters with the login word, picks or types
// a grade, a subject and a topic in three editable lists that turn typed text to capitals
// (Turkish rules), and writes the topic's questions in five data-aware rich edits (the
// question and the answers A to D, A being the correct one), moving and editing with the
// navigator.
//
// Start: FormCreate asks for the login word ("Programa Giriş"); nobody enters while the
// word is not set (the teacher is told to set it with velimora-setup) and a wrong or
// cancelled answer ends the program silently. Only then is the database connected, so an
// unauthenticated user never reaches the database's password or repair questions.
//
// Lists: the grade list is filled when the form is shown; a grade change refills the
// subjects and empties the topics, a subject change refills the topics, and a topic change
// shows the rows of exactly that topic (whatever their grade and subject). The lists are
// filled through the query component "Sorgu" with fixed requests whose only inputs are
// parameters bound to the boxes' texts; each request's rows come in its ORDER BY order and a
// value already in the list ignoring letter case is not added again. The topic is compared
// as a value: no filter text is built from it.
//
// Posting stamps the row with the three lists' texts, and refuses while any of them is
// empty. Entering one of the lists first writes a pending edit under the values it was
// made with, so changing the lists never moves an edited question elsewhere. Closing with
// unwritten changes asks whether to save them (Yes / No / Cancel).
//
// A database file that cannot be opened ends the program with the engine's message; one
// that this user may only read opens read-only, and a warning says so after the login.
//
// Every control carries its component name as its object name.
#pragma once

#include <QString>
#include <QWidget>

#include <initializer_list>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QToolButton;

namespace korvel {
class TKRVDatabase;
class TKRVQuery;
class TKRVTable;
}  // namespace korvel

namespace platform {
class TComponent;
class TDataSource;
class TDataSet;
class TDBNavigator;
class TDBRichEdit;
struct TQuestionFields;
}  // namespace platform

namespace dadiriz {

struct TEditorOptions {
  // The database component's alias and file.
  std::string DatabaseName = "DBvelimora";
  std::string DatabaseFileName = "Velimora.eda";
  // The settings file (LoginPasswordHash, DatabasePassword).
  QString SettingsPath;
};

// The warning shown after the login when the database file `fileName` opened read-only.
QString ReadOnlyDatabaseText(const std::string& fileName);

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(TEditorOptions options, QWidget* parent = nullptr);
  ~TForm1() override;

  // The login and the database's connection; false: the program ends.
  bool FormCreate();

  // The handlers, public so that a test drives them as the user does.
  void cbSinifChange();
  void cbDersChange();
  void cbKonuChange();
  void Altizili1Click();
  void AltCizgisiz1Click();
  void btnKaydetClick();

  korvel::TKRVTable& Tsoru() const noexcept { return *Tsoru_; }
  korvel::TKRVQuery& Sorgu() const noexcept { return *Sorgu_; }
  platform::TQuestionFields& Fields() const noexcept { return *fields_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildData();
  void FormShow();
  void TsoruBeforePost(platform::TDataSet* dataSet);
  void Underline(bool on);
  // Runs the list request `lines` on Sorgu with `values` bound to its parameters in order
  // of first appearance, and fills `list` from the first column of its rows.
  void FillList(QComboBox& list, std::initializer_list<const char*> lines,
                std::initializer_list<std::string> values);
  void ConnectTypedCapitals(QComboBox& list, void (TForm1::*handler)());
  // Whether the current row has changes not yet written.
  bool HasUnpostedWork() const;

  TEditorOptions options_;
  std::unique_ptr<platform::TComponent> components_;
  korvel::TKRVDatabase* Database1_ = nullptr;
  korvel::TKRVTable* Tsoru_ = nullptr;
  korvel::TKRVQuery* Sorgu_ = nullptr;
  platform::TDataSource* DSsoru_ = nullptr;
  std::unique_ptr<platform::TQuestionFields> fields_;
  std::string topic_;

  QComboBox* cbSinif_ = nullptr;
  QComboBox* cbDers_ = nullptr;
  QComboBox* cbKonu_ = nullptr;
  platform::TDBRichEdit* memSoru_ = nullptr;
  platform::TDBRichEdit* memA_ = nullptr;
  platform::TDBRichEdit* memB_ = nullptr;
  platform::TDBRichEdit* memC_ = nullptr;
  platform::TDBRichEdit* memD_ = nullptr;
  platform::TDBNavigator* suiDBNavigator1_ = nullptr;
  QToolButton* btnKaydet_ = nullptr;
  QMenu* suiPopupMenu1_ = nullptr;
};

}  // namespace dadiriz
