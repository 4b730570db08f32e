// TKRVTable: the dataset of one table of a database.
//
// Opening makes a local cursor on the database component's local session for TableName
// (trimmed; "Missing TableName property" when blank) with the table's options (Exclusive,
// read-only when the table or the database is, InMemory, the temporary switch, keeping
// temporary data in memory for in-memory tables or when the database disables temporary
// files, the repair switch), opens it, refreshes IndexDefs and switches the cursor to the
// index that IndexName names or that serves IndexFieldNames. ReadOnly then holds what the
// cursor granted.
//
// IndexName and IndexFieldNames share one text: setting one clears the other; while open,
// a change posts a pending edit, switches the cursor's index (its range goes), re-applies
// the master range and reads the rows again. 10325 "Cannot find index %s" for an unknown
// name, "No index for fields '%s'" when no index serves the fields.
//
// Keys and ranges: SetKey / EditKey put the dataset into the set-key state on the search
// key, SetRangeStart / SetRangeEnd (EditRangeStart / EditRangeEnd) on the range's start or
// end; only index fields take values there (20019). Post stores the key, Cancel restores
// it as it was. GotoKey / GotoNearest (FindKey / FindNearest with values) search the
// current index; ApplyRange hands a changed range to the cursor and goes to its first row;
// CancelRange removes it. Work buffers: 0 the search key, 1 range start, 2 range end, 3 and
// 4 the applied range, 5 the saved key; in a key buffer the record-id bytes hold "modified"
// (byte 0), "exclusive" (byte 1) and the number of key fields (bytes 2-5, 0 for all).
//
// Master and detail: with MasterSource and MasterFields the table shows the rows whose
// current index fields equal the master's fields (a range), follows the master's moves, and
// gives a new row the master's values ("Circular datalinks are not allowed", "Field index
// out of range", "Cannot access index field '%s'").
//
// Exists answers whether the table exists, opening and releasing the database as needed;
// only "does not exist" answers false: every other error (a wrong password, a file that
// cannot be read) is raised.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/data_set.h"
#include "platform/db/index_defs.h"
#include "platform/db/master_data_link.h"

namespace platform {
class TDataSource;
}

namespace korvel {

class TKRVTable;

using TKRVDataSetNotifyEvent = std::function<void(platform::TObject* sender)>;
using TKRVTableProgressEvent = std::function<void(platform::TObject* sender, int percentDone, bool& Continue)>;

struct TKRVExportToSqlOptions {
  bool Structure = true;
  bool AddDropTable = true;
  bool BlobSettings = false;
  bool Data = false;
  bool FieldNamesInInserts = false;
};

class TKRVTable : public TKRVDataSet {
 public:
  explicit TKRVTable(platform::TComponent* owner = nullptr);
  ~TKRVTable() override;

  const std::string& TableName() const noexcept { return tableName_; }
  void SetTableName(std::string name);
  bool Exclusive() const noexcept { return exclusive_; }
  void SetExclusive(bool value);
  bool StoreDefs() const noexcept { return storeDefs_; }
  void SetStoreDefs(bool value) noexcept { storeDefs_ = value; }
  // The table of the temporary database ("TEMP").
  bool TemporaryTable() const noexcept { return temporary_; }
  void SetTemporaryTable(bool value);
  bool RepairMode() const noexcept { return repair_; }
  void SetRepairMode(bool value);
  TKRVExportToSqlOptions ExportToSqlOptions;

  // Indexes.
  platform::TIndexDefs& IndexDefs() noexcept { return indexDefs_; }
  std::string IndexName() const { return indexFieldNames_ ? std::string() : indexText_; }
  void SetIndexName(std::string name) { SetIndexText(std::move(name), false); }
  std::string IndexFieldNames() const { return indexFieldNames_ ? indexText_ : std::string(); }
  void SetIndexFieldNames(std::string fields) { SetIndexText(std::move(fields), true); }

  // Master and detail.
  platform::TDataSource* MasterSource() const noexcept { return masterLink_.DataSource(); }
  void SetMasterSource(platform::TDataSource* source);
  const std::string& MasterFields() const noexcept { return masterLink_.FieldNames(); }
  void SetMasterFields(std::string fields) { masterLink_.SetFieldNames(std::move(fields)); }
  platform::TDataSource* GetDataSource() const override { return masterLink_.DataSource(); }

  // Keys and ranges.
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const std::vector<platform::Variant>& values);
  void FindNearest(const std::vector<platform::Variant>& values);
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  void SetRange(const std::vector<platform::Variant>& startValues, const std::vector<platform::Variant>& endValues);
  // The key buffer being edited: its ends excluded from the range, and how many key fields
  // count (0 for all).
  void SetKeyExclusive(bool exclusive);
  void SetKeyFieldCount(int32_t count);

  bool Exists();
  int64_t GetLastAutoincValue(int fieldIndex);
  int64_t GetLastAutoincValue(std::string_view fieldName);

  void Post() override;
  void Cancel() override;

  // Events of the maintenance operations.
  TKRVDataSetNotifyEvent BeforeCopy, AfterCopy, BeforeImport, AfterImport, BeforeExport, AfterExport,
      BeforeRestructure, AfterRestructure, BeforeBatchMove, AfterBatchMove;
  TKRVTableProgressEvent OnCopyProgress, OnImportProgress, OnExportProgress, OnRestructureProgress,
      OnBatchMoveProgress;

 protected:
  void CreateCursor() override;
  void InternalOpen() override;
  uint8_t* GetStateRecordBuffer(platform::TDataSetState state) const override;
  void DoOnNewRecord() override;

 private:
  enum TKeyIndex : int { kiLookup = 0, kiRangeStart = 1, kiRangeEnd = 2, kiCurRangeStart = 3, kiCurRangeEnd = 4, kiSave = 5 };

  // The cursor's index for IndexName / IndexFieldNames ("" for none).
  std::string ResolveIndex();
  void RefreshIndexDefs();
  void SwitchIndex();
  // Sets the shared index text (a name, or field names), switching the open cursor's
  // index; the old text stays when the switch fails.
  void SetIndexText(std::string text, bool fieldNames);
  void EnterKeyState(int key, bool clear);
  bool KeyModified(int key) const;
  void SetKeyValues(const std::vector<platform::Variant>& values);
  bool SearchKey(bool nearest);
  void MasterChanged();
  void MasterDisabled();
  // Sets the range to the master's values on the index fields and applies it.
  void ApplyMasterRange();

  std::string tableName_;
  bool exclusive_ = false;
  bool storeDefs_ = false;
  bool temporary_ = false;
  bool repair_ = false;
  std::string indexText_;
  bool indexFieldNames_ = false;
  platform::TIndexDefs indexDefs_;
  platform::TMasterDataLink masterLink_;
  int keyIndex_ = kiLookup;
};

}  // namespace korvel
