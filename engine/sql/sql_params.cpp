/*
 * Stores parameters as owned pointers, so references answered by Items and AddParam stay valid as
 * more are appended. FindParam answers the first match in any letter case.
 */
#include "engine/sql/sql_params.h"

#include "engine/common/exception.h"
#include "platform/text/case_mapping.h"

namespace korvel {

TKRVSQLParam& TKRVSQLParams::Items(int index) const {
  if (index < 0 || index >= Count()) throw KRVError(40011, index);
  return *FItems[static_cast<size_t>(index)];
}

TKRVSQLParam& TKRVSQLParams::AddParam() {
  FItems.push_back(std::make_unique<TKRVSQLParam>());
  return *FItems.back();
}

TKRVSQLParam* TKRVSQLParams::FindParam(std::string_view name) const {
  for (const auto& p : FItems)
    if (platform::SameIdentifier(p->Name(), name)) return p.get();
  return nullptr;
}

}  // namespace korvel
