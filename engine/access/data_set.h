// TKRVDataSet: the engine's dataset. It keeps its rows in a local cursor (owned, or
// borrowed from a query's result) and implements the dataset framework's operations over
// it (platform/db/data_set.h gives the order of the calls).
//
// Record buffers come from the cursor, in its layout (local_cursor.h): the engine record,
// the 6-byte record id (the bookmark, of BookmarkSize 7), the flag byte, the calculated
// area. A move reads the row once, straight into the buffer.
//
// Use reasons (0 cursor open, 1 query prepared, 2 executing, 3 table maintenance, 4 field
// and 5 index definitions, 10 transaction, 11 repair): the dataset holds its database
// component through its session while any reason remains.
//
// Native field values: dates are day numbers (1 = 1 January of year 1) and times
// milliseconds of the day, as the engine keeps them; a date-time is the double day number
// x 86,400,000 + milliseconds, which the engine keeps as the two numbers.
//
// Errors: the row-change outcome codes raise EKRVEngineError (for -8 the failed check's
// message); open without a DatabaseName "DatabaseName property is blank"; no cursor made
// 20001; a failed read with checking 10026; post outside edit or insert 10030, on a read-only
// dataset 10032; AddRecord 10075-10077 and "Error adding record"; Delete 10068 / 10069;
// field data outside the writing states 10007, a non-index field in set-key state 20019;
// Locate on a closed dataset 10271; the index of the cursor unknown 10325. A failed edit or
// post leaves the dataset in its edit or insert state.
//
// Filters: when Filtered, a non-empty Filter goes to the cursor as an expression of the SQL
// layer (case-insensitive with foCaseInsensitive, partial compare unless
// foNoPartialCompare), and OnFilterRecord as the cursor's callback (run in the filter state
// with the row as the filter buffer; an exception goes to the default error display and
// the row counts as accepted only as far as the handler set it). Every change of Filter,
// FilterOptions, Filtered or OnFilterRecord on an open dataset posts a pending edit and
// ends on the first row; a filter the cursor refuses leaves the old one in force.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/access/local_cursor.h"
#include "platform/db/data_set.h"

namespace korvel {

class TKRVBLOBStream;
class TKRVDatabase;

// Use reasons.
enum TKRVUseReason : int {
  urCursorOpen = 0,
  urQueryPrepared = 1,
  urExecuting = 2,
  urMaintenance = 3,
  urFieldDefs = 4,
  urIndexDefs = 5,
  urTransaction = 10,
  urRepair = 11,
};

class TKRVDataSet : public platform::TDataSet {
 public:
  explicit TKRVDataSet(platform::TComponent* owner = nullptr);
  ~TKRVDataSet() override;

  std::string_view CurrentVersion() const noexcept;
  const std::string& DatabaseName() const noexcept { return databaseName_; }
  void SetDatabaseName(std::string name);
  const std::string& SessionName() const noexcept { return sessionName_; }
  void SetSessionName(std::string name);
  bool InMemory() const noexcept { return inMemory_; }
  void SetInMemory(bool value);
  bool ReadOnly() const noexcept { return readOnly_; }
  void SetReadOnly(bool value);

  TKRVLocalCursor* Cursor() const noexcept { return cursor_; }
  TKRVDatabase* Database() const noexcept { return database_; }
  uint16_t UseReasons() const noexcept { return useReasons_; }
  // Takes and releases a use reason: the first one obtains the database component
  // (connecting it), the last one gives it back.
  void AddUseReason(int reason);
  void RemoveUseReason(int reason) noexcept;
  // Queries are closed before the other datasets when their database closes.
  virtual bool IsQuery() const { return false; }

  // The framework's operations.
  bool GetFieldData(platform::TField* field, void* buffer) override;
  void SetFieldData(platform::TField* field, const void* buffer) override;
  std::unique_ptr<TKRVStream> CreateBlobStream(platform::TField* field, platform::TBlobStreamMode mode) override;
  bool Locate(std::string_view keyFields, const std::vector<platform::Variant>& keyValues,
              platform::TLocateOptions options) override;
  platform::Variant Lookup(std::string_view keyFields, const std::vector<platform::Variant>& keyValues,
                           std::string_view resultFields) override;
  bool BookmarkValid(const platform::TBookmark& bookmark) override;
  int CompareBookmarks(const platform::TBookmark& a, const platform::TBookmark& b) override;

  // Operations the SQL engine uses.
  // A filter the SQL layer compiled (replacing the text filter) on the open cursor.
  void SetCursorFilter(std::unique_ptr<ISearchExpression> expression);
  // The value of a field of the current row as an engine value (BLOBs read whole).
  void ReadFieldValue(platform::TField* field, TKRVVariant& value);
  // Writes an engine value into a field of the row being edited (BLOBs through a stream).
  void WriteFieldValue(platform::TField* field, TKRVVariant& value);

  // The index fields of the cursor's current index (1-based field numbers) and the sum of
  // their slot sizes.
  const std::vector<int>& IndexFieldNos() const noexcept { return indexFieldNos_; }
  int KeySize() const noexcept { return keySize_; }

 protected:
  // Makes the cursor (SetOwnCursor or SetBorrowedCursor); called by the open unless a
  // cursor exists.
  virtual void CreateCursor() = 0;
  void SetOwnCursor(std::unique_ptr<TKRVLocalCursor> cursor);
  void SetBorrowedCursor(TKRVLocalCursor* cursor);
  // The database component of DatabaseName, held while a use reason remains.
  TKRVDatabase& RequireDatabase();
  // Computes IndexFieldNos and KeySize from the cursor's current index (10325).
  void UpdateIndexFieldNos();
  // Hands the filter settings to the cursor.
  void ApplyCursorFilter();
  uint8_t* WorkBuffer(int index) const noexcept { return workBuffers_[static_cast<size_t>(index)]; }
  void CheckCursor(int code) const;

  // The framework's virtual operations.
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  uint8_t* AllocRecordBuffer() override;
  void FreeRecordBuffer(uint8_t*& buffer) override;
  void GetBookmarkData(const uint8_t* buffer, void* data) const override;
  void SetBookmarkData(uint8_t* buffer, const void* data) override;
  platform::TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const override;
  void SetBookmarkFlag(uint8_t* buffer, platform::TBookmarkFlag flag) override;
  platform::TGetResult GetRecord(uint8_t* buffer, platform::TGetMode mode, bool doCheck) override;
  int GetRecordSize() const override;
  int CalcFieldsOffset() const override;
  void InternalInitRecord(uint8_t* buffer) override;
  bool IsCursorOpen() const override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(uint8_t* buffer) override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalRefresh() override;
  void InternalEdit() override;
  void InternalInsert() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(uint8_t* buffer, bool append) override;
  bool GetCanModify() const override;
  void CloseBlob(platform::TField* field) override;
  int GetRecNo() const override;
  void SetRecNoValue(int recNo) override;
  int GetRecordCount() const override;
  uint8_t* GetStateRecordBuffer(platform::TDataSetState state) const override;
  void SetFilterText(std::string text) override;
  void SetFilteredValue(bool filtered) override;
  void SetFilterOptionsValue(platform::TFilterOptions options) override;
  void SetOnFilterRecordValue(platform::TFilterRecordEvent handler) override;
  bool FindRecord(bool restart, bool goForward) override;

  void SetReadOnlyGranted(bool readOnly) noexcept { readOnly_ = readOnly; }

 private:
  friend class TKRVBLOBStream;

  // How a visible field's native value moves between the record and a field buffer.
  struct TFieldMap {
    int TableFieldNo = 0;
    bool DateTime = false;
  };

  const TFieldMap& MapOf(const platform::TField& field) const;
  void BuildFieldMap();
  // Runs a filter change: posts a pending edit, applies it to the cursor (restoring the
  // previous settings when the cursor refuses it) and goes to the first row.
  template <class Change>
  void ChangeFilter(Change change);
  bool FilterCallback(const uint8_t* record);
  // The record number of the row with `id` in the cursor's order (position kept).
  int64_t RecNoOf(const TKRVRecordID& id) const;
  void FreeEditBackup() noexcept;
  void FreeWorkBuffers() noexcept;
  std::vector<TKRVVariant> EngineValues(std::string_view keyFields, const std::vector<platform::Variant>& keyValues,
                                        std::vector<std::string>& names) const;
  bool LocateInto(uint8_t* buffer, std::string_view keyFields, const std::vector<platform::Variant>& keyValues,
                  platform::TLocateOptions options);

  std::string databaseName_;
  std::string sessionName_;
  bool inMemory_ = false;
  bool readOnly_ = false;
  bool readOnlyRequested_ = false;
  std::unique_ptr<TKRVLocalCursor> ownCursor_;
  TKRVLocalCursor* cursor_ = nullptr;
  TKRVDatabase* database_ = nullptr;
  uint16_t useReasons_ = 0;
  uint8_t* editBackup_ = nullptr;
  std::vector<uint8_t*> workBuffers_ = std::vector<uint8_t*>(6, nullptr);
  std::vector<int> indexFieldNos_;
  int keySize_ = 0;
  std::vector<TFieldMap> fieldMap_;
};

// TKRVBLOBStream: a stream over one BLOB field of the dataset's current row, through the
// cursor's engine stream. Writing modes need an editable dataset (10106 on a read-only
// one) in the edit or insert state (10111); the write mode starts empty. Freeing the stream
// stores what was written into the row and, when it was changed, tells the dataset that
// the field changed (an error there goes to the default error display).
class TKRVBLOBStream : public TKRVStream {
 public:
  TKRVBLOBStream(TKRVDataSet& dataSet, platform::TField* field, platform::TBlobStreamMode mode);
  ~TKRVBLOBStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TKRVSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t newSize) override;
  bool Modified() const noexcept { return modified_; }

 private:
  TKRVDataSet& dataSet_;
  platform::TField* field_;
  TKRVLocalBLOBStream* stream_ = nullptr;
  bool modified_ = false;
};

}  // namespace korvel
