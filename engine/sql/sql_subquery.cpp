#include "engine/sql/sql_subquery.h"

#include "engine/common/exception.h"
#include "engine/sql/sql_union.h"

namespace korvel {

namespace {

[[noreturn]] void NotAvailable() { throw KRVError(40610, "sub-select"); }

}  // namespace

TKRVSQLSubquery::TKRVSQLSubquery(std::unique_ptr<TKRVSQLUnion> query) : query_(std::move(query)) {}

TKRVSQLSubquery::~TKRVSQLSubquery() = default;

void TKRVSQLSubquery::SetOuterRowSources(const TKRVExprSources& outer) { outer_ = outer; }

bool TKRVSQLSubquery::IsCorrelated() const { NotAvailable(); }

std::unique_ptr<TKRVSubqueryResult> TKRVSQLSubquery::Run() { NotAvailable(); }

bool TKRVSQLSubquery::CanEvaluateAt(const TKRVConditionSite&) const { NotAvailable(); }

TKRVDeclaredType TKRVSQLSubquery::GetDataType() const { NotAvailable(); }

int32_t TKRVSQLSubquery::GetDataSize() const { NotAvailable(); }

std::string TKRVSQLSubquery::Text() const { return query_->Text(); }

}  // namespace korvel
