/*
 * A dataset whose rows come from SQL text run by a TKRVSQLProcessor. Changing the text closes,
 * unprepares and rebuilds the parameter list; Prepare builds the processor from the current text;
 * Execute prepares, copies the parameters (taking unbound ones from an active master dataset) and
 * either runs the statements or borrows the processor's local cursor. The urQueryPrepared use
 * reason is held exactly while a processor exists, and closing the cursor drops the processor,
 * keeping its last rows-affected count. A change of the master's record reopens an active query.
 */
#include "engine/sql/query.h"

#include "engine/access/database.h"
#include "engine/access/local_cursor.h"
#include "engine/common/exception.h"
#include "engine/sql/sql_processor.h"
#include "engine/sql/statement_query.h"
#include "platform/db/data_source.h"
#include "platform/db/field.h"

namespace korvel {

// The query as its statements see it: its database's session, name and in-memory flag.
class TKRVQuery::Statements : public TKRVStatementQuery {
 public:
  explicit Statements(TKRVQuery& query) : query_(query) {}
  TKRVLocalSession* ExecutionSession() override {
    // Without a database the statements get no session.
    return query_.Database() ? query_.Database()->LocalSession() : nullptr;
  }
  bool InMemory() const override { return query_.InMemory(); }
  std::string DatabaseName() const override { return query_.DatabaseName(); }

 private:
  TKRVQuery& query_;
};

namespace {

// Restores the database component's SilentMode however the scope ends.
class SilentScope {
 public:
  // The previous mode is saved, so a nested scope restores the outer one's setting.
  explicit SilentScope(TKRVDatabase& database) : database_(database), before_(database.SilentMode()) {
    database_.SetSilentMode(true);
  }
  SilentScope(const SilentScope&) = delete;
  SilentScope& operator=(const SilentScope&) = delete;
  ~SilentScope() { database_.SetSilentMode(before_); }

 private:
  TKRVDatabase& database_;
  bool before_;
};

}  // namespace

TKRVQuery::TKRVQuery(platform::TComponent* owner)
    : TKRVDataSet(owner), params_(this), masterLink_(this), statements_(std::make_unique<Statements>(*this)) {
  // Both handlers capture this; the destructor clears the SQL handler and detaches the master
  // link.
  sql_.OnChange = [this](platform::TObject*) { SQLChanged(); };
  masterLink_.OnMasterChange = [this](platform::TObject*) { MasterChanged(); };
}

TKRVQuery::~TKRVQuery() {
  try {
    // Close may raise; Unprepare below is noexcept and runs in any case.
    Close();
  } catch (...) {
    // A destructor raises nothing; the cursor is gone either way.
  }
  Unprepare();
  sql_.OnChange = nullptr;
  masterLink_.SetDataSource(nullptr);
}

void TKRVQuery::SetSQL(const platform::TStrings& lines) {
  // Equal text changes nothing, so the query is not closed and its parameters are not rebuilt.
  if (lines.Text() == sql_.Text()) return;
  sql_.Assign(lines);
}

void TKRVQuery::SetRequestLive(bool value) {
  if (value == requestLive_) return;
  // requestLive_ reaches the processor only in Prepare, and closing drops the processor, so the
  // next open sees the new value.
  Close();
  requestLive_ = value;
}

void TKRVQuery::SetDataSource(platform::TDataSource* source) { masterLink_.SetDataSource(source); }

void TKRVQuery::SQLChanged() {
  if (HasState(platform::csLoading)) {
    // While loading, only the parameter list is built from the text; nothing is closed.
    params_.ParseSQL(sql_.Text(), true);
    return;
  }
  Close();
  Unprepare();
  if (paramCheck_) {
    platform::TParams rebuilt(this);
    rebuilt.ParseSQL(sql_.Text(), true);
    // The rebuilt list takes values over from the old one, so a changed text keeps the values its
    // parameters already had.
    rebuilt.AssignValues(params_);
    params_.Assign(rebuilt);
  }
  DataEvent(platform::deLayoutChange);
}

void TKRVQuery::Prepare() {
  if (Active()) throw KRVError(30141);
  // An existing processor is reused; new text only takes effect after SQLChanged has unprepared.
  if (processor_) return;
  keptRowsAffected_ = -1;
  const std::string text = sql_.Text();
  if (text.size() < 2) throw KRVError(30142);
  // The use reason is removed again if building fails, so it is held only while processor_ is set.
  AddUseReason(urQueryPrepared);
  try {
    auto processor = std::make_unique<TKRVSQLProcessor>(*statements_);
    processor->SetRequestLive(requestLive_);
    processor->SetInMemory(InMemory());
    processor->SetSQLText(text);
    // processor_ is set only after SetSQLText has succeeded, so a failing text leaves the query
    // unprepared.
    processor_ = std::move(processor);
  } catch (...) {
    RemoveUseReason(urQueryPrepared);
    throw;
  }
}

void TKRVQuery::Unprepare() noexcept {
  if (!processor_) return;
  // The count is kept only when a command ran, so RowsAffected still answers after the processor
  // is gone.
  if (processor_->LastCommand() != nullptr) keptRowsAffected_ = processor_->RowsAffected();
  processor_.reset();
  RemoveUseReason(urQueryPrepared);
}

int64_t TKRVQuery::RowsAffected() const noexcept {
  return processor_ && processor_->LastCommand() != nullptr ? processor_->RowsAffected() : keptRowsAffected_;
}

void TKRVQuery::PassParameters() {
  platform::TDataSet* master = masterLink_.DataSource() ? masterLink_.DataSource()->DataSet() : nullptr;
  if (master != nullptr && master->Active()) {
    // The master fields that parameters name are the link's fields: their changes reopen.
    std::string linkFields;
    for (int i = 0; i < params_.Count(); ++i) {
      platform::TParam& param = params_[i];
      platform::TField* field = master->FindField(param.Name());
      if (field != nullptr) linkFields += (linkFields.empty() ? "" : ";") + field->FieldName();
      if (param.Bound()) continue;
      if (field != nullptr) param.AssignField(*field);
      // A parameter still NULL gets the integer type.
      if (param.IsNull()) param.SetDataType(platform::ftInteger);
    }
    masterLink_.SetFieldNames(linkFields);
  }
  TKRVSQLParams& target = processor_->Params();
  // The processor's parameters are rebuilt on each execution; a NULL parameter is added with its
  // name and no value.
  target.Clear();
  for (int i = 0; i < params_.Count(); ++i) {
    const platform::TParam& param = params_[i];
    TKRVSQLParam& value = target.AddParam();
    value.SetName(param.Name());
    if (param.IsNull()) continue;
    switch (param.DataType()) {
      case platform::ftTime: value.SetAsDateTime(param.AsDateTime()); break;
      case platform::ftBlob:
      case platform::ftGraphic: {
        const std::string bytes = param.AsString();
        // Blob and graphic values are copied as raw bytes of type stBlob.
        value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), stBlob, true);
        break;
      }
      default: value.SetAsVariant(param.Value()); break;
    }
  }
}

void TKRVQuery::Execute(bool withResult) {
  // Empty text fails here (20034), before Prepare's check of texts shorter than two characters
  // (30142).
  if (sql_.Text().empty()) throw KRVError(20034);
  Prepare();
  PassParameters();
  if (!withResult) {
    processor_->ExecSQL();
    return;
  }
  TKRVCursor* cursor = processor_->Execute();
  auto* local = dynamic_cast<TKRVLocalCursor*>(cursor);
  // Only a local cursor can back the dataset; any other cursor raises 20001.
  if (local == nullptr) throw KRVError(20001);
  SetBorrowedCursor(local);
  // The data is read-only if either the processor or the database says so.
  SetReadOnlyGranted(processor_->ReadOnly() || (Database() != nullptr && Database()->ReadOnly()));
}

void TKRVQuery::ExecSQL() {
  CheckInactive();
  // urExecuting is held only while the statements run and is removed on failure as well.
  AddUseReason(urExecuting);
  try {
    Execute(false);
  } catch (...) {
    RemoveUseReason(urExecuting);
    throw;
  }
  RemoveUseReason(urExecuting);
}

void TKRVQuery::CreateCursor() {
  // The database connects (and may ask for its password) before the silent window opens.
  SilentScope silent(RequireDatabase());
  Execute(true);
}

void TKRVQuery::CloseCursor() {
  TKRVDataSet::CloseCursor();
  // Dropping the processor here makes each Open prepare again with the current text and settings.
  Unprepare();
}

void TKRVQuery::MasterChanged() {
  if (!Active()) return;
  platform::TDataSet* master = masterLink_.DataSource() ? masterLink_.DataSource()->DataSet() : nullptr;
  // A master that is setting a key is left alone; the query reopens on a later change.
  if (master != nullptr && master->State() == platform::dsSetKey) return;
  DisableControls();
  try {
    Close();
    Open();
  } catch (...) {
    // Controls are enabled again before the error goes on, so a failed reopen leaves them usable.
    EnableControls();
    throw;
  }
  EnableControls();
}

}  // namespace korvel
