// TKRVQuery: the dataset that runs SQL text. It holds the text as lines (SQL), keeps a
// parameter list in step with the `:name` markers of the text, hands text and parameter
// values to the statement processor and shows the result of a SELECT as its rows.
//
// Text changes. Every change of SQL (each Add, Clear, or an assigned list whose text
// differs) closes the query, which unprepares it; with ParamCheck (the default) the
// parameter list is rebuilt from the markers of the new text, and each parameter that
// keeps its name keeps its value. While the component is loading only the parameters are
// parsed. A colon inside a quoted string or name is no marker.
//
// Prepare: 30141 "Cannot perform this operation on an open dataset" when open; nothing when
// prepared; the kept rows-affected count becomes -1; a text shorter than two characters
// raises 30142 "No SQL statement available"; then the processor is made with RequestLive,
// InMemory and the text, and use reason 1 is taken (the database component is held).
// Unprepare keeps the processor's rows-affected count, frees the processor and releases the
// reason. Close unprepares.
//
// Execution (Open, ExecSQL): an empty text raises 20034 "No SQL statement available";
// the query prepares; with a DataSource every parameter not bound takes the value of the
// master field of its name (a parameter still NULL becomes an integer); the parameters go
// to the processor in order with their values (time as date-time, BLOB and graphic values
// as binary). Open borrows the result cursor (20001 "Error creating table handle" when the
// request gives none); the query is read-only when the result is or the database is.
// ExecSQL needs a closed query, runs under use reason 2 and discards any result. The
// database component's SilentMode is on while Open makes the cursor and is restored
// however that ends, after the database has been connected.
//
// Master link: when the master's data change while the query is open, it is closed and
// opened again with the data-aware controls disabled, unless the master is setting a key.
// Refresh re-reads the result's rows as a table does; it does not run the request again.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/access/data_set.h"
#include "platform/db/master_data_link.h"
#include "platform/db/params.h"
#include "platform/db/string_list.h"

namespace korvel {

class TKRVSQLProcessor;
class TKRVStatementQuery;

class TKRVQuery : public TKRVDataSet {
 public:
  explicit TKRVQuery(platform::TComponent* owner = nullptr);
  ~TKRVQuery() override;

  platform::TStrings& SQL() noexcept { return sql_; }
  // Takes the lines of `lines`; the query closes only when the text differs.
  void SetSQL(const platform::TStrings& lines);
  platform::TParams& Params() noexcept { return params_; }
  platform::TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }
  bool ParamCheck() const noexcept { return paramCheck_; }
  void SetParamCheck(bool value) noexcept { paramCheck_ = value; }
  bool RequestLive() const noexcept { return requestLive_; }
  void SetRequestLive(bool value);
  platform::TDataSource* DataSource() const noexcept { return masterLink_.DataSource(); }
  void SetDataSource(platform::TDataSource* source);
  platform::TDataSource* GetDataSource() const override { return masterLink_.DataSource(); }

  void Prepare();
  void Unprepare() noexcept;
  bool Prepared() const noexcept { return processor_ != nullptr; }
  void ExecSQL();
  // While prepared the processor's count, else the count kept when it was freed (-1 before
  // any statement ran).
  int64_t RowsAffected() const noexcept;
  bool IsQuery() const override { return true; }

 protected:
  void CreateCursor() override;
  void CloseCursor() override;

 private:
  class Statements;

  void SQLChanged();
  void MasterChanged();
  // Runs the request; with `withResult` borrows its cursor.
  void Execute(bool withResult);
  void PassParameters();

  platform::TStringList sql_;
  platform::TParams params_;
  platform::TMasterDataLink masterLink_;
  bool paramCheck_ = true;
  bool requestLive_ = false;
  int64_t keptRowsAffected_ = -1;
  std::unique_ptr<TKRVStatementQuery> statements_;
  std::unique_ptr<TKRVSQLProcessor> processor_;
};

}  // namespace korvel
