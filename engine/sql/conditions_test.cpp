// Conditions handed around an operator tree: DistributeConditions, ExtractJoinKeys,
// ResolveSelectListReferences and AddAnd.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/sql/condition_site.h"
#include "engine/sql/expression_test_support.h"

namespace korvel {
namespace {

using namespace korvel::testing;

// An operator of a test tree: the columns of its tables, its children, and the conditions
// handed to it (as text).
class Site : public TKRVConditionSite {
 public:
  // The positions FindColumn returns count the site's own columns first, qualified by its table
  // name, then each child's columns in the order the children were added.
  Site(std::string table, std::vector<std::string> columns) : table_(std::move(table)), columns_(std::move(columns)) {}
  Site& Add(std::unique_ptr<Site> child, bool acceptsConditions = true) {
    // The child's columns are copied as they are at this moment, so a column the child gains later
    // is not seen by its parent.
    for (const auto& c : child->AllColumns()) all_.push_back(c);
    children_.push_back(std::move(child));
    accepts_.push_back(acceptsConditions);
    // The child lives behind a unique_ptr, so this reference stays valid as more children are
    // added.
    return *children_.back();
  }
  int ChildSiteCount() const override { return static_cast<int>(children_.size()); }
  TKRVConditionSite& ChildSite(int i) override { return *children_[static_cast<size_t>(i)]; }
  bool AcceptsConditions(int i) const override { return accepts_[static_cast<size_t>(i)]; }
  int FindColumn(std::string_view qualifier, std::string_view name) const override {
    const auto columns = AllColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
      const auto& [table, column] = columns[i];
      // The first match wins and an empty qualifier matches any table, so this site reports no
      // ambiguity itself.
      if (platform::SameIdentifier(column, name) && (qualifier.empty() || platform::SameIdentifier(table, qualifier)))
        return static_cast<int>(i);
    }
    return -1;
  }
  void AddCondition(std::unique_ptr<TKRVExprNode> condition) override {
    // Only the condition's text is kept; the node is freed on return.
    condition->WriteText(received_);
    received_ += ";";
  }
  const std::string& Received() const { return received_; }
  std::vector<std::pair<std::string, std::string>> AllColumns() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& c : columns_) out.emplace_back(table_, c);
    out.insert(out.end(), all_.begin(), all_.end());
    return out;
  }

 private:
  std::string table_;
  std::vector<std::string> columns_;
  std::vector<std::pair<std::string, std::string>> all_;
  std::vector<std::unique_ptr<Site>> children_;
  std::vector<bool> accepts_;
  std::string received_;
};

TEST(Conditions, DistributedAsDeepAsTheyCanBeEvaluated) {
  // join(P(k, a), Q(k, b)), the right side the inner side of an outer join.
  Site join("", {});
  Site& p = join.Add(std::make_unique<Site>("P", std::vector<std::string>{"k", "a"}));
  Site& q = join.Add(std::make_unique<Site>("Q", std::vector<std::string>{"k", "b"}), false);
  // a > 1 names only P. 1 = 1 names no column and lands in P, the first child that accepts. Q
  // refuses conditions, so P.k = Q.k, the OR over both sides and b < 5 stay at the join.
  Parsed where("P.k = Q.k AND a > 1 AND (b = 2 OR a = 3) AND 1 = 1 AND b < 5");
  where->DistributeConditions(join);
  EXPECT_EQ(p.Received(), "([a] > 1);(1 = 1);");
  EXPECT_EQ(q.Received(), "");
  EXPECT_EQ(join.Received(), "([P].[k] = [Q].[k]);(([b] = 2) OR ([a] = 3));([b] < 5);");
  // Every part went to some site, the join itself included, so nothing is left in the expression.
  EXPECT_TRUE(where->IsEmpty());
  // A root that is not an AND moves whole, when it can.
  Parsed single("a = 1");
  Site only("P", {"a"});
  single->DistributeConditions(only);
  EXPECT_EQ(only.Received(), "([a] = 1);");
  EXPECT_TRUE(single->IsEmpty());
  Parsed stays("x = 1");
  stays->DistributeConditions(only);
  // x names no column of the site, so the condition stays where it was.
  EXPECT_FALSE(stays->IsEmpty());
}

TEST(Conditions, JoinKeysAreTakenOut) {
  Site p("P", {"k", "a", "dup"});
  Site q("Q", {"k", "b", "dup"});
  // Both sites list k, then a or b, then dup, at positions 0, 1, 2. P.k = Q.k pairs 0 with 0. b =
  // a is turned round to pair a (1 in P) with b (1 in Q). a = 1 and Q.k = 3 compare a column with
  // a constant and stay.
  Parsed where("P.k = Q.k AND a = 1 AND b = a AND Q.k = 3");
  std::vector<int> left, right;
  EXPECT_EQ(where->ExtractJoinKeys(p, q, left, right), 2);
  EXPECT_EQ(left, (std::vector<int>{0, 1}));
  EXPECT_EQ(right, (std::vector<int>{0, 1}));
  EXPECT_EQ(where->Text(), "(([a] = 1) AND ([Q].[k] = 3))");
  // dup is in both sites. The error number tells whether the ambiguous name was the left operand
  // (10404) or the right one (10405).
  Parsed ambiguous("dup = b");
  EXPECT_EQ(ErrorOf([&] { ambiguous->ExtractJoinKeys(p, q, left, right); }),
            "Ambiguous field reference to 'dup' - Native error: 10404");
  Parsed ambiguousRight("a = dup");
  EXPECT_EQ(ErrorOf([&] { ambiguousRight->ExtractJoinKeys(p, q, left, right); }),
            "Ambiguous field reference to 'dup' - Native error: 10405");
  Parsed whole("P.k = Q.k");
  EXPECT_EQ(whole->ExtractJoinKeys(p, q, left, right), 1);
  EXPECT_TRUE(whole->IsEmpty());
}

TEST(Conditions, SelectListAliasesAndAddAnd) {
  TestRows rows("T", {{"A", dtInteger}});
  rows.Add({Int(4)});
  Parsed item("A * 10", &rows, nullptr, nullptr, false);
  const TKRVSelectListReference items[] = {{"TOTAL", item->Root()}};
  // total is found as the alias TOTAL without regard to case. A * 10 is 40, and both 40 > 30 and
  // 40 < 50 hold.
  Parsed having("total > 30 AND total < 50");
  having->ResolveSelectListReferences(items);
  having->SetRowSource({&rows});
  rows.MoveTo(0);
  EXPECT_EQ(TruthOf(*having), "T");
  EXPECT_EQ(having->GetDataType(), dtLogical);
  // A qualified reference stays a column reference.
  Parsed qualified("T.total > 30");
  qualified->ResolveSelectListReferences(items);
  // The qualified name fails only once a row source is set, because no column T.total exists.
  EXPECT_EQ(ErrorOf([&] { qualified->SetRowSource({&rows}); }), "Field 'T.total' not found - Native error: 30197");

  TKRVExpression combined;
  Parsed first("a = 1");
  Parsed second("b = 2 AND c = 3");
  combined.AddAnd(first->TakeRoot());
  EXPECT_EQ(combined.Text(), "([a] = 1)");
  // The added AND is flattened into the existing one, giving three children rather than a nested
  // AND.
  combined.AddAnd(std::move(*second));
  EXPECT_EQ(combined.Text(), "(([a] = 1) AND ([b] = 2) AND ([c] = 3))");
  // A null root adds nothing.
  combined.AddAnd(nullptr);
  EXPECT_EQ(combined.Root()->ChildCount(), 3);
}

}  // namespace
}  // namespace korvel
