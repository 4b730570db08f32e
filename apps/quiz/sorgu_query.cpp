/*
 * Adapts the engine's query component to the selection form's query interface. It owns one
 * read-only query named "Sorgu" on the given database and hands it out as the dataset of its rows.
 */
#include "apps/quiz/sorgu_query.h"

#include "engine/sql/query.h"

namespace velimora {

TSorguQuery::TSorguQuery(const std::string& databaseName) : query_(std::make_unique<korvel::TKRVQuery>()) {
  query_->SetName("Sorgu");
  query_->SetDatabaseName(databaseName);
  query_->SetReadOnly(true);
}

TSorguQuery::~TSorguQuery() = default;

void TSorguQuery::SetRequest(const QStringList& lines) {
  // The query is closed before its text is replaced, so an open result never outlives its request.
  query_->Close();
  query_->SQL().Clear();
  for (const QString& line : lines) query_->SQL().Add(line.toStdString());
}

void TSorguQuery::SetStringParam(const QString& name, const QString& value) {
  // The name and value reach the engine as UTF-8 strings from toStdString.
  query_->ParamByName(name.toStdString()).SetAsString(value.toStdString());
}

platform::TDataSet& TSorguQuery::Rows() { return *query_; }

}  // namespace velimora
