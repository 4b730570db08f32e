// Evaluating numbers, dates and comparisons row after row allocates no engine buffer: every
// node reuses its value.
#include <gtest/gtest.h>

#include "engine/common/memory_manager.h"
#include "engine/sql/expression_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// Builds 200 rows in which A is NULL on every row where i % 7 is 3, so IS NULL, COALESCE and NULL
// operands are exercised along with values.
TEST(Evaluation, AllocatesNothingPerRowForFixedSizeValues) {
  TestRows rows("T", {{"A", dtInteger}, {"B", dtLargeInt}, {"F", dtFloat}, {"D", dtDate}, {"S", dtString, 20}});
  for (int i = 0; i < 200; ++i) {
    TKRVVariant date;
    date.SetAsDate(732000 + i);
    rows.Add({i % 7 == 3 ? Null() : Int(i * 37 - 500), Big(int64_t{i} * 1000003), Dbl(i * 0.25), date,
              Str(i % 2 ? "matematik" : "fizik")});
  }
  // Covers arithmetic chains, comparisons, IN, BETWEEN, numeric functions, CASE, CAST, EXTRACT,
  // date arithmetic and LIKE, so each node class's per-row path is measured.
  const char* const conditions[] = {
      "A * 3 + B / 2 > 15000 AND NOT (F < 10) OR A IS NULL",
      "A - B + 1 <> 0 AND A BETWEEN -100 AND 100",
      "A IN (1, 2, 3, 4) OR F * 2.5 / 1.5 >= 3",
      "ABS(A) + SIGN(A) + CEIL(F) + FLOOR(F) + ROUND(F, 1) + ROUND(F) > 7",
      "CASE WHEN A > 0 THEN B ELSE A END > 0 AND COALESCE(A, 1) = 1",
      "CAST(F AS INTEGER) + EXTRACT(MONTH FROM D) > 3 AND D + 1 > D",
      "S LIKE '%ma%' AND S = 'matematik' OR S LIKE 'fiz%'",
      "-A < 5 AND SQRT(F) < 3 AND POWER(F, 2) > 1",
  };
  TKRVMemoryManager& memory = TKRVMemoryManager::Instance();
  for (const char* sql : conditions) {
    Parsed p(sql, &rows);
    // The first rows give every node its value's bytes.
    for (size_t i = 0; i < 20; ++i) {
      rows.MoveTo(i);
      (void)p->GetValue(true);
    }
    // Counting starts only after the warm-up rows, so only allocations made per row are measured.
    const int64_t before = memory.BlocksHandedOut();
    for (size_t i = 20; i < rows.Count(); ++i) {
      rows.MoveTo(i);
      (void)p->GetValue(true);
      (void)p->IsTrue();
    }
    EXPECT_EQ(memory.BlocksHandedOut() - before, 0) << sql;
  }
  // Aggregates are driven by hand: reset, accumulate twenty rows, then GetValue once, so that
  // total_ and FValue hold their bytes before counting starts.
  Parsed sums("SUM(A) + COUNT(*) + AVG(F) + MIN(B) + MAX(D)", &rows, nullptr, nullptr, false);
  sums->Root()->ResetAggregate();
  for (size_t i = 0; i < 20; ++i) {
    rows.MoveTo(i);
    sums->Root()->Accumulate();
  }
  (void)sums->GetValue();
  const int64_t before = memory.BlocksHandedOut();
  for (size_t i = 20; i < rows.Count(); ++i) {
    rows.MoveTo(i);
    sums->Root()->Accumulate();
  }
  (void)sums->GetValue();
  // Accumulating, and reading the result again, must reuse the bytes from the warm-up rows.
  EXPECT_EQ(memory.BlocksHandedOut() - before, 0);
}

}  // namespace
}  // namespace korvel
