/*
 * Gives a control a window of bufferCount_ records onto the dataset's ring, placed at ring index
 * firstRecord_. Activity and editing follow the data source's state through UpdateState. DataEvent
 * turns dataset events into the virtual notifications, shifting the window first for change,
 * scroll and layout events. Row access converts window indexes to ring indexes by adding
 * firstRecord_.
 */
#include "platform/db/data_link.h"

#include <algorithm>

#include "platform/db/data_set.h"
#include "platform/db/data_source.h"

namespace platform {

TDataLink::~TDataLink() {
  if (dataSource_) dataSource_->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* dataSource) {
  if (dataSource == dataSource_) return;
  if (dataSource_) dataSource_->RemoveDataLink(this);
  if (dataSource) dataSource->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool readOnly) {
  if (readOnly_ == readOnly) return;
  readOnly_ = readOnly;
  UpdateState();
}

void TDataLink::SetBufferCount(int count) {
  // Counts below 1 become 1. A changed count lets the dataset resize its ring to the largest wish
  // before this window is clamped again.
  count = std::max(count, 1);
  if (bufferCount_ == count) return;
  bufferCount_ = count;
  if (TDataSet* dataSet = DataSet()) dataSet->UpdateBufferCount();
  UpdateRange();
}

bool TDataLink::InSetKey() const { return dataSource_ && dataSource_->State() == dsSetKey; }

int TDataLink::ActiveRecord() const {
  // In dsSetKey the window shows a single record, so ActiveRecord is 0 and RecordCount is 1
  // whatever the ring holds.
  if (!active_ || InSetKey()) return 0;
  return DataSet()->ActiveRecord() - firstRecord_;
}

void TDataLink::SetActiveRecord(int index) {
  if (active_ && !InSetKey()) DataSet()->SetActiveRecord(index + firstRecord_);
}

int TDataLink::RecordCount() const {
  if (!active_) return 0;
  if (InSetKey()) return 1;
  return std::clamp(DataSet()->BufferedRecordCount() - firstRecord_, 0, bufferCount_);
}

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  return editing_;
}

void TDataLink::UpdateRecord() {
  // updating_ is cleared on both paths, so a throwing UpdateData does not leave field changes
  // muted for this link.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::UpdateState() {
  // A read-only link is never editing, even while the dataset is in an edit state.
  SetActive(dataSource_ && dataSource_->State() != dsInactive);
  SetEditing(dataSource_ && IsEditMode(dataSource_->State()) && !readOnly_);
}

void TDataLink::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  if (active) {
    UpdateRange();
  } else {
    firstRecord_ = 0;
  }
  ActiveChanged();
}

void TDataLink::SetEditing(bool editing) {
  if (editing_ == editing) return;
  editing_ = editing;
  EditingChanged();
}

void TDataLink::UpdateRange() {
  if (!active_) return;
  const TDataSet* dataSet = DataSet();
  const int active = dataSet->ActiveRecord();
  // Example: with ActiveRecord 7, bufferCount_ 3 and a dataset BufferCount of 10, lowest is 5 and
  // highest is 7, so a firstRecord_ of 2 becomes 5.
  const int lowest = std::max(0, active - bufferCount_ + 1);
  const int highest = std::max(lowest, std::min(active, std::max(0, dataSet->BufferCount() - bufferCount_)));
  firstRecord_ = std::clamp(firstRecord_, lowest, highest);
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int distance) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(field);
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      // Keep the window on the same records as the ring rotates, then move it as little
      // as needed to hold the current record.
      int moved = 0;
      if (!InSetKey()) {
        const int active = DataSet()->ActiveRecord();
        // A scroll distance is the ring's rotation, added first. Example: firstRecord_ 2,
        // bufferCount_ 3, distance -1 and active 4 give first 1 and last 3. Active is past last,
        // so moved is 1, firstRecord_ stays 2 and DataSetScrolled receives 1.
        const int first = firstRecord_ + (event == deDataSetScroll ? distance : 0);
        const int last = first + bufferCount_ - 1;
        if (active > last) {
          moved = active - last;
        } else if (active < first) {
          moved = active - first;
        }
        firstRecord_ = first + moved;
      }
      if (event == deDataSetChange) {
        DataSetChanged();
      } else if (event == deDataSetScroll) {
        DataSetScrolled(moved);
      } else {
        LayoutChanged();
      }
      break;
    }
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(field); break;
    default: break;
  }
}

}  // namespace platform
