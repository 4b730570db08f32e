// TDataSource: the connector between one dataset and the data links of the controls (and
// detail datasets) that follow it.
//
// Notification order: the dataset tells its data sources in the order they were attached;
// a data source tells its links in the order they were attached, then runs its own event:
//   deUpdateState          each link's active and editing flags are brought up to date
//                          (ActiveChanged, EditingChanged), then OnStateChange;
//   deFieldChange          links' RecordChanged(field), then OnDataChange(field);
//   deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange
//                          links, then OnDataChange(null);
//   deUpdateRecord         links' UpdateData, then OnUpdateData;
//   deCheckBrowseMode, deFocusControl   links only.
// A disabled data source, or one whose dataset is closed, passes nothing on but the state.
#pragma once

#include <functional>
#include <vector>

#include "platform/db/component.h"
#include "platform/db/data_set_types.h"

namespace platform {

class TDataLink;

using TDataChangeEvent = std::function<void(TObject* sender, TField* field)>;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const noexcept { return dataSet_; }
  // "Circular datalinks are not allowed" when `dataSet` leads back to this source.
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool enabled);
  // Whether a control may put the dataset into edit mode by itself (default true).
  bool AutoEdit() const noexcept { return autoEdit_; }
  void SetAutoEdit(bool autoEdit) noexcept { autoEdit_ = autoEdit; }
  TDataSetState State() const noexcept { return state_; }

  // Edits the dataset when AutoEdit is on and it is browsing.
  void Edit();
  // Whether this source is reached from `dataSet` through master sources.
  bool IsLinkedTo(const TDataSet* dataSet) const;

  const std::vector<TDataLink*>& DataLinks() const noexcept { return dataLinks_; }

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;
  TNotifyEvent OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  void DataEvent(TDataEvent event, TField* field, int distance);
  void UpdateState();

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  bool autoEdit_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> dataLinks_;
};

}  // namespace platform
