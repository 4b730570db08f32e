// Links between a master dataset and its detail.
//
// TDetailDataLink is any link through which a dataset follows another as its detail; the
// master can list its details through it. TMasterDataLink is the detail's link to the
// master's data source with the master fields (";"-separated names) whose values select
// the detail rows: OnMasterChange runs when the master moves to another record or one of
// those fields changes (so the detail applies its range), OnMasterDisable when the master
// closes or the link loses its fields (so the detail shows everything again or nothing, as
// it decides); both only while the detail is open, which applies the master's values
// itself when it opens. A move of the master first lets the detail post a pending edit.
#pragma once

#include <string>
#include <vector>

#include "platform/db/data_link.h"

namespace platform {

class TDetailDataLink : public TDataLink {
 public:
  virtual TDataSet* DetailDataSet() const { return nullptr; }
};

class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* detail) : detail_(detail) {}

  TDataSet* DetailDataSet() const override { return detail_; }
  const std::string& FieldNames() const noexcept { return fieldNames_; }
  // Reads the master fields again when the link is active ("Field '%s' not found").
  void SetFieldNames(std::string names);
  const std::vector<TField*>& Fields() const noexcept { return fields_; }

  TNotifyEvent OnMasterChange;
  TNotifyEvent OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  TDataSet* detail_;
  std::string fieldNames_;
  std::vector<TField*> fields_;
};

}  // namespace platform
