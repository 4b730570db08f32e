#include "engine/access/table_copy.h"

#include "engine/access/local_cursor.h"
#include "engine/common/delphi_format.h"
#include "engine/common/engine_error.h"
#include "engine/core/constraint_manager.h"

namespace korvel {

void CopyTable(TKRVLocalSession& source, std::string_view tableName, TKRVLocalSession& target, std::string& errors,
               std::string_view targetName) {
  // The record buffers outlive the cursors: closing a cursor still reads the BLOB references
  // in its buffer to free the values it holds.
  KRVBuffer row;
  KRVBuffer copy;
  TKRVLocalCursorOptions options;
  options.TableName = std::string(tableName);
  TKRVLocalCursor from(source);
  from.SetOptions(options);
  from.OpenTable();
  TKRVLocalCursor to(target);
  if (!targetName.empty()) options.TableName = std::string(targetName);
  to.SetOptions(options);
  to.TableFieldDefs().Assign(from.TableFieldDefs());
  to.TableFieldDefs().ComputeOffsets();
  to.IndexDefs().Clear();
  for (int i = 0; i < from.IndexDefs().Count(); ++i) {
    const TKRVIndexDef& index = from.IndexDefs().GetItem(i);
    if (!index.Temporary()) to.IndexDefs().AddCreated().Assign(index);
  }
  TKRVBaseConstraintManager::CopyDefinitions(from.ConstraintDefs(), to.ConstraintDefs(), 30036);
  to.CreateTable();
  to.OpenTable();

  row = KRVBuffer(static_cast<size_t>(from.SavedRowSize()));
  copy = KRVBuffer(static_cast<size_t>(to.SavedRowSize()));
  from.SetRecordBuffer(row.data());
  to.SetRecordBuffer(copy.data());
  const int fields = from.TableFieldDefs().Count();
  from.First();
  for (int recNo = 1; from.GetRecord(grmNext) == grrOK; ++recNo) {
    to.InitRecord(copy.data(), false);
    for (int f = 0; f < fields; ++f) {
      try {
        from.CopyFieldValue(f, true, to, f);
      } catch (const std::exception& error) {
        errors += DelphiFormat(
            "Error copying table \"%s\". Record #%d, field '%s' was copied with Null value due to error: %s\r\n",
            {std::string(tableName), recNo, from.TableFieldDefs().GetItem(f).Name(), std::string(error.what())});
      }
    }
    const int result = to.Post(true);
    if (result != 0) {
      const std::string text = result == krvCheckFailed ? to.ResultText() : std::string(OutcomeText(result));
      errors += DelphiFormat("Error copying table \"%s\". Record #%d was not imported due to error: %s\r\n\r\n",
                             {std::string(tableName), recNo, text});
      to.Cancel(true);
    }
  }
}

}  // namespace korvel
