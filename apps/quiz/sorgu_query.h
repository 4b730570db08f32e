// The selection form's query component "Sorgu": the engine's query component on the alias
// "DBVelimora", read-only, in memory off, answering the form's requests.
#pragma once

#include <memory>
#include <string>

#include "apps/quiz/selection_query.h"

namespace korvel {
class TKRVQuery;
}

namespace velimora {

class TSorguQuery : public TSelectionQuery {
 public:
  // A query named "Sorgu" on the database alias `databaseName`.
  explicit TSorguQuery(const std::string& databaseName);
  ~TSorguQuery() override;

  void SetRequest(const QStringList& lines) override;
  void SetStringParam(const QString& name, const QString& value) override;
  platform::TDataSet& Rows() override;

 private:
  std::unique_ptr<korvel::TKRVQuery> query_;
};

}  // namespace velimora
