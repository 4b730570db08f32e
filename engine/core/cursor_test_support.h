// Test support: cursors whose dataset operations are refused, for tests of what the cursor
// base and the table layer do themselves. The operations belong to the local cursor.
#pragma once

#include <stdexcept>
#include <string>

#include "engine/core/cursor.h"

namespace korvel::testing {

// Derives from `Base` (TKRVCursor or a class derived from it) and refuses every cursor
// operation except InitRecord, which each test cursor supplies.
template <class Base>
class OperationsRefused : public Base {
 public:
  // Each override reaches Refuse, so a test that calls a table operation fails with a
  // std::logic_error rather than running some default. InitRecord is left pure, so a class built
  // on this template stays abstract until the test cursor supplies it.
  void CreateTable() override { Refuse(); }
  void DeleteTable() override { Refuse(); }
  void EmptyTable() override { Refuse(); }
  void RenameTable(std::string_view) override { Refuse(); }
  void InitFieldDefs() override { Refuse(); }
  void OpenTable() override { Refuse(); }
  void CloseTable() override { Refuse(); }
  void BeginAccess() override { Refuse(); }
  void EndAccess() override { Refuse(); }
  // Value-returning overrides need no return statement, because Refuse is declared never to
  // return.
  bool LockTable(int, int, int, bool) override { Refuse(); }
  bool UnlockTable(int, bool) override { Refuse(); }
  void AddIndex(const TKRVIndexDef&) override { Refuse(); }
  void DeleteIndex(std::string_view) override { Refuse(); }
  void DeleteAllIndexes() override { Refuse(); }
  // The refused methods keep the base's parameter lists, so each one still overrides its virtual.
  std::string CreateTemporaryIndex(std::span<const std::string>, std::span<const std::string>,
                                   std::span<const std::string>) override {
    Refuse();
  }
  bool HasIndex(std::span<const std::string>, std::span<const std::string>, std::span<const std::string>) override {
    Refuse();
  }
  void CopyFieldValue(int, bool, TKRVCursor&, int) override { Refuse(); }
  int64_t GetRecordCount() override { Refuse(); }
  int GetRecord(TKRVGetRecordMode) override { Refuse(); }
  void SetRecNo(int64_t) override { Refuse(); }
  int64_t GetRecNo() override { Refuse(); }
  void First() override { Refuse(); }
  void Last() override { Refuse(); }
  void PrepareInsert() override { Refuse(); }
  int Edit() override { Refuse(); }
  int Cancel(bool) override { Refuse(); }
  int Post(bool) override { Refuse(); }
  int Delete() override { Refuse(); }
  void SortByFields(std::span<const std::string>, std::span<const std::string>,
                    std::span<const std::string>) override {
    Refuse();
  }
  void SetFilter(std::string_view, bool, bool) override { Refuse(); }
  void ClearFilter() override { Refuse(); }
  bool Locate(std::span<const std::string>, std::span<const TKRVVariant>, bool, bool) override { Refuse(); }
  bool FindKey(bool) override { Refuse(); }
  bool LocateValue(std::string_view, int, const TKRVVariant&) override { Refuse(); }
  TKRVStream* OpenBlob(int, TKRVDatasetEditState, TKRVBlobMode) override { Refuse(); }
  void CloseBlob(int) override { Refuse(); }
  void FreeBlobs(bool) override { Refuse(); }
  int64_t GetLastAutoincValue(int) override { Refuse(); }
  void BeginBatch() override { Refuse(); }
  void EndBatch() override { Refuse(); }
  void AbortBatch() override { Refuse(); }
  // CheckConstraints is refused too; the cursor base does not implement constraint checks itself.
  bool CheckConstraints(bool) override { Refuse(); }

 private:
  // The exception is std::logic_error, not an engine error, so ErrorCode-based checks cannot
  // mistake it for a native code.
  [[noreturn]] static void Refuse() { throw std::logic_error("a dataset operation of the local cursor"); }
};

}  // namespace korvel::testing
