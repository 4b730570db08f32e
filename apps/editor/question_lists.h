// The distinct grades, subjects and topics of the question table, for the editor's three
// lists: the values of one column among the rows whose other columns equal the given
// values, each value once (values that differ only in letter case are different, as in
// "Select distinct ..."), in the engine's case-sensitive collation order (as "order by").
//
// The rows are read through a read-only table component of its own, so the editor's
// current row and its pending edit are not disturbed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/question_table.h"

namespace korvel {
class TKRVTable;
}

namespace platform {

class TQuestionLists {
 public:
  // `table`: a closed table component over the question table; it is opened read-only.
  explicit TQuestionLists(korvel::TKRVTable& table);

  using TCondition = std::pair<TQuestionColumn, std::string>;
  std::vector<std::string> Distinct(TQuestionColumn column, const std::vector<TCondition>& conditions);

 private:
  korvel::TKRVTable& table_;
};

}  // namespace platform
