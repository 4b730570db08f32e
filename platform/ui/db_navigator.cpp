#include "platform/ui/db_navigator.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QStyle>
#include <QToolButton>

#include "platform/db/data_set.h"
#include "platform/db/data_source.h"
#include "platform/ui/application.h"

namespace platform {

namespace {

struct TButtonLook {
  const char* Name;
  QStyle::StandardPixmap Icon;
};

constexpr TButtonLook kLooks[kNavigatorButtonCount] = {
    {"nbFirst", QStyle::SP_MediaSkipBackward}, {"nbPrior", QStyle::SP_MediaSeekBackward},
    {"nbNext", QStyle::SP_MediaSeekForward},   {"nbLast", QStyle::SP_MediaSkipForward},
    {"nbInsert", QStyle::SP_FileDialogNewFolder}, {"nbDelete", QStyle::SP_TrashIcon},
    {"nbEdit", QStyle::SP_FileDialogDetailedView}, {"nbPost", QStyle::SP_DialogApplyButton},
    {"nbCancel", QStyle::SP_DialogCancelButton}, {"nbRefresh", QStyle::SP_BrowserReload}};

}  // namespace

TDBNavigator::TDBNavigator(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < kNavigatorButtonCount; ++i) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(kLooks[i].Name));
    button->setIcon(style()->standardIcon(kLooks[i].Icon));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, [this, i] { BtnClick(static_cast<TNavigateBtn>(i)); });
    layout->addWidget(button);
    buttons_[i] = button;
  }
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() { link_.SetDataSource(nullptr); }

void TDBNavigator::SetDataSource(TDataSource* source) {
  link_.SetDataSource(source);
  UpdateButtons();
}

void TDBNavigator::SetHints(const QStringList& hints) {
  for (int i = 0; i < kNavigatorButtonCount && i < hints.size(); ++i) buttons_[i]->setToolTip(hints[i]);
}

void TDBNavigator::UpdateButtons() {
  TDataSet* dataSet = link_.Active() ? link_.DataSet() : nullptr;
  if (dataSet == nullptr) {
    for (QToolButton* button : buttons_) button->setEnabled(false);
    return;
  }
  const bool canModify = dataSet->CanModify();
  const bool editing = link_.Editing();
  const bool bof = dataSet->Bof();
  const bool eof = dataSet->Eof();
  const bool enabled[kNavigatorButtonCount] = {!bof,
                                               !bof,
                                               !eof,
                                               !eof,
                                               canModify,
                                               canModify && !(bof && eof),
                                               canModify && !editing,
                                               canModify && editing,
                                               canModify && editing,
                                               canModify};
  for (int i = 0; i < kNavigatorButtonCount; ++i) buttons_[i]->setEnabled(enabled[i]);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  TApplication::Guarded([&] { RunAction(button); });
}

void TDBNavigator::RunAction(TNavigateBtn button) {
  TDataSet* dataSet = link_.DataSet();
  if (dataSet == nullptr) return;
  switch (button) {
    case nbFirst: dataSet->First(); break;
    case nbPrior: dataSet->Prior(); break;
    case nbNext: dataSet->Next(); break;
    case nbLast: dataSet->Last(); break;
    case nbInsert: dataSet->Insert(); break;
    case nbDelete:
      if (confirmDelete_ && QMessageBox::question(this, TApplication::Title(), QStringLiteral("Delete record?"),
                                                  QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
      dataSet->Delete();
      break;
    case nbEdit: dataSet->Edit(); break;
    case nbPost: dataSet->Post(); break;
    case nbCancel: dataSet->Cancel(); break;
    case nbRefresh: dataSet->Refresh(); break;
  }
}

}  // namespace platform
