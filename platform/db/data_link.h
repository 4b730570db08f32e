// TDataLink: how a control (or a detail dataset) follows a data source. A descendant
// overrides the notifications it cares about; data_source.h gives their order.
//
// The window: a link sees BufferCount consecutive records of the dataset's ring (a grid
// asks for as many as it shows rows, a single-record control for 1; the dataset's ring is
// as large as the largest wish). ActiveRecord is the dataset's current record within the
// window and RecordCount how many records the window holds; a control reads row i by
// setting ActiveRecord to i, reading its fields and setting it back. The window follows the
// current record: it moves only as far as needed to keep the current record inside, and
// with the ring when the ring rotates.
//
// Edit asks the data source to put the dataset into edit mode (AutoEdit) and answers
// whether it is now editing. UpdateRecord runs UpdateData, during which field changes are
// not reported back to this link.
#pragma once

#include "platform/db/component.h"
#include "platform/db/data_set_types.h"

namespace platform {

class TDataSource;

class TDataLink : public TObject {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  ~TDataLink() override;

  TDataSource* DataSource() const noexcept { return dataSource_; }
  void SetDataSource(TDataSource* dataSource);
  TDataSet* DataSet() const;
  bool Active() const noexcept { return active_; }
  bool Editing() const noexcept { return editing_; }
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool readOnly);

  int BufferCount() const noexcept { return bufferCount_; }
  void SetBufferCount(int count);
  int ActiveRecord() const;
  void SetActiveRecord(int index);
  int RecordCount() const;

  bool Edit();
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void FocusControl(TField* /*field*/) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent event, TField* field, int distance);
  void UpdateState();
  void UpdateRange();
  void SetActive(bool active);
  void SetEditing(bool editing);
  bool InSetKey() const;

  TDataSource* dataSource_ = nullptr;
  int firstRecord_ = 0;
  int bufferCount_ = 1;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
};

}  // namespace platform
