// TKRVSQLParams: the values of a request's named parameters, in the order the query component
// gives them. A parameter is a typed engine value with a name (TKRVSQLParam). The lexer copies
// each parameter's value into the token that refers to it while it tokenises, so a later
// change of a parameter has no effect on a request already tokenised.
//
// FindParam compares names without regard to case through the engine's identifier fold, so
// ":snf", ":SNF" and ":Snf" find the same parameter on every machine.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/variant.h"

namespace korvel {

class TKRVSQLParam : public TKRVVariant {
 public:
  TKRVSQLParam() = default;

  const std::string& Name() const noexcept { return FName; }
  void SetName(std::string_view name) { FName = name; }

 private:
  std::string FName;
};

class TKRVSQLParams {
 public:
  TKRVSQLParams() = default;
  TKRVSQLParams(const TKRVSQLParams&) = delete;
  TKRVSQLParams& operator=(const TKRVSQLParams&) = delete;

  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  // 40011 "List index out of bounds (%d)" outside 0 .. Count() - 1.
  TKRVSQLParam& Items(int index) const;
  // Appends a new, empty parameter and answers it.
  TKRVSQLParam& AddParam();
  void Clear() noexcept { FItems.clear(); }
  // The first parameter named `name` in any letter case, or nullptr.
  TKRVSQLParam* FindParam(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<TKRVSQLParam>> FItems;
};

}  // namespace korvel
