/*
 * Tracks the master's data source for a detail dataset. ActiveChanged rebuilds fields_ from
 * fieldNames_ and signals OnMasterChange or OnMasterDisable, and RecordChanged signals only for
 * moves or changes to linked fields.
 */
#include "platform/db/master_data_link.h"

#include <algorithm>

#include "platform/db/data_set.h"
#include "platform/db/data_source.h"

namespace platform {

void TMasterDataLink::SetFieldNames(std::string names) {
  // Identical text neither refetches the fields nor notifies anything.
  if (names == fieldNames_) return;
  fieldNames_ = std::move(names);
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active()) fields_ = DataSet()->GetFieldList(fieldNames_);
  // fields_ is refreshed even when the detail is closed or being destroyed; only the events are
  // skipped.
  if (!detail_ || !detail_->Active() || detail_->HasState(csDestroying)) return;
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange(this);
  } else if (OnMasterDisable) {
    OnMasterDisable(this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  if (detail_ && detail_->Active() && detail_->CanModify()) detail_->CheckBrowseMode();
}

void TMasterDataLink::LayoutChanged() { ActiveChanged(); }

void TMasterDataLink::RecordChanged(TField* field) {
  if (DataSource()->State() == dsSetKey || !detail_ || !detail_->Active() || fields_.empty()) return;
  // A null field means the whole record changed, for example on a move; a named field counts only
  // if it is linked.
  if (field && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
  if (OnMasterChange) OnMasterChange(this);
}

}  // namespace platform
