/*
 * Connects one dataset to the data links that follow it. SetDataSet registers the source with the
 * dataset and refuses a dataset whose master-source chain leads back here. AddDataLink and
 * RemoveDataLink keep the list of links and have the dataset resize its buffer ring to match. The
 * dataset calls DataEvent, which hands each event to the links and then to the source's own
 * handlers. UpdateState mirrors the dataset's state, or Inactive when the source is disabled or
 * has no dataset.
 */
#include "platform/db/data_source.h"

#include <algorithm>

#include "platform/db/data_link.h"
#include "platform/db/data_set.h"
#include "platform/db/db_errors.h"

namespace platform {

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Marks the source as destroying first, so that RemoveDataLink skips resizing the ring once per
  // departing link. The loop below ends only as links leave the list.
  Destroying();
  while (!dataLinks_.empty()) dataLinks_.back()->SetDataSource(nullptr);
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = nullptr;
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  // Setting the same dataset again changes nothing and fires no state notification.
  if (dataSet == dataSet_) return;
  // Checked before detaching, so a refused dataset leaves the current one in place.
  if (dataSet && IsLinkedTo(dataSet)) DatabaseError(texts::kCircularDataLink, this);
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->AddDataSource(this);
  UpdateState();
}

void TDataSource::SetEnabled(bool enabled) {
  enabled_ = enabled;
  UpdateState();
}

void TDataSource::Edit() {
  if (autoEdit_ && state_ == dsBrowse && dataSet_) dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const {
  // Walks the chain: the dataset's master source, then that source's dataset's master source, and
  // so on. It answers true as soon as this source is met.
  const TDataSource* source = dataSet ? dataSet->GetDataSource() : nullptr;
  while (source) {
    if (source == this) return true;
    source = source->DataSet() ? source->DataSet()->GetDataSource() : nullptr;
  }
  return false;
}

void TDataSource::AddDataLink(TDataLink* link) {
  dataLinks_.push_back(link);
  link->dataSource_ = this;
  // The dataset resizes its ring to cover the new link's buffer count before the link learns the
  // state.
  if (dataSet_) dataSet_->UpdateBufferCount();
  link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  dataLinks_.erase(std::remove(dataLinks_.begin(), dataLinks_.end(), link), dataLinks_.end());
  link->dataSource_ = nullptr;
  link->UpdateState();
  // Skipped while destroying, because the destructor removes every link in turn and then detaches
  // from the dataset.
  if (dataSet_ && !HasState(csDestroying)) dataSet_->UpdateBufferCount();
}

void TDataSource::UpdateState() {
  const TDataSetState state = dataSet_ && enabled_ ? dataSet_->State() : dsInactive;
  if (state == state_) return;
  state_ = state;
  // A copy, because a link's UpdateState may detach links. The dataSource_ check passes over any
  // link that has already left.
  const std::vector<TDataLink*> links = dataLinks_;
  for (TDataLink* link : links)
    if (link->dataSource_ == this) link->UpdateState();
  if (OnStateChange) OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int distance) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  // An inactive source passes on nothing but the state.
  if (state_ == dsInactive) return;
  if (dataLinks_.size() == 1) {
    dataLinks_.front()->DataEvent(event, field, distance);
  } else if (!dataLinks_.empty()) {
    // A snapshot: a link may leave while it is told.
    const std::vector<TDataLink*> links = dataLinks_;
    for (TDataLink* link : links)
      if (link->dataSource_ == this) link->DataEvent(event, field, distance);
  }
  switch (event) {
    case deFieldChange:
      if (OnDataChange) OnDataChange(this, field);
      break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      if (OnDataChange) OnDataChange(this, nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(this);
      break;
    default: break;
  }
}

}  // namespace platform
