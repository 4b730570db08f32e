// An operator of a query as the conditions of a WHERE clause see it while they are handed
// down the operator tree and while join keys are taken out of them: which columns its rows
// offer, its children, and the condition it evaluates. The query operators implement it.
#pragma once

#include <memory>
#include <string_view>

namespace korvel {

class TKRVExprNode;

class TKRVConditionSite {
 public:
  virtual ~TKRVConditionSite() = default;

  virtual int ChildSiteCount() const = 0;
  virtual TKRVConditionSite& ChildSite(int index) = 0;
  // Whether conditions may move into child `index` (false for the inner side of an outer join).
  virtual bool AcceptsConditions(int index) const = 0;
  // The position of the column that `qualifier`.`name` (qualifier empty: `name` alone) names
  // among the site's columns, or -1.
  virtual int FindColumn(std::string_view qualifier, std::string_view name) const = 0;
  // AND-adds `condition` to the site's own condition; the site takes it over.
  virtual void AddCondition(std::unique_ptr<TKRVExprNode> condition) = 0;
};

}  // namespace korvel
