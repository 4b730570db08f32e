// TDBNavigator: the database navigator, a row of ten buttons that move through and edit
// the dataset of a data source. Buttons in order, with their object names:
//   nbFirst nbPrior nbNext nbLast nbInsert nbDelete nbEdit nbPost nbCancel nbRefresh
// running First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh. Delete asks
// "Delete record?" (OK / Cancel) first while ConfirmDelete is on (the default).
//
// Enabled: every button is disabled while the dataset is closed; otherwise
//   First, Prior   not at the beginning (Bof)
//   Next, Last     not at the end (Eof)
//   Insert         the dataset can be modified
//   Delete         can be modified and not empty (not Bof and Eof at once)
//   Edit           can be modified and not editing
//   Post, Cancel   can be modified and editing
//   Refresh        can be modified
// An error of a button's action goes to the application's default error display.
#pragma once

#include <QStringList>
#include <QWidget>

#include <array>

#include "platform/db/data_link.h"

class QToolButton;

namespace platform {

class TDataSource;

enum TNavigateBtn : int { nbFirst = 0, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
inline constexpr int kNavigatorButtonCount = 10;

class TDBNavigator : public QWidget {
  Q_OBJECT

 public:
  explicit TDBNavigator(QWidget* parent = nullptr);
  ~TDBNavigator() override;

  TDataSource* DataSource() const noexcept { return link_.DataSource(); }
  void SetDataSource(TDataSource* source);
  bool ConfirmDelete() const noexcept { return confirmDelete_; }
  void SetConfirmDelete(bool confirm) noexcept { confirmDelete_ = confirm; }
  // The buttons' hints, in button order.
  void SetHints(const QStringList& hints);

  QToolButton* Button(TNavigateBtn button) const { return buttons_[button]; }
  // Runs a button's action as a click does.
  void BtnClick(TNavigateBtn button);

 private:
  class TNavigatorLink : public TDataLink {
   public:
    explicit TNavigatorLink(TDBNavigator& navigator) : navigator_(navigator) {}

   protected:
    void ActiveChanged() override { navigator_.UpdateButtons(); }
    void DataSetChanged() override { navigator_.UpdateButtons(); }
    void EditingChanged() override { navigator_.UpdateButtons(); }

   private:
    TDBNavigator& navigator_;
  };

  void UpdateButtons();
  void RunAction(TNavigateBtn button);

  std::array<QToolButton*, kNavigatorButtonCount> buttons_{};
  TNavigatorLink link_{*this};
  bool confirmDelete_ = true;
};

}  // namespace platform
