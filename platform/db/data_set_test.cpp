#include "platform/db/data_set.h"

#include <gtest/gtest.h>

#include "platform/db/data_set_behaviour_cases.h"
#include "platform/db/vector_data_set_fixture.h"

namespace platform {
namespace {

using fixture::FixtureColumn;
using fixture::VectorDataSetFixture;

std::unique_ptr<VectorDataSetFixture> MakeFixture(const std::vector<TBehaviourRow>& rows) {
  auto set = std::make_unique<VectorDataSetFixture>(
      std::vector<FixtureColumn>{{"ID", ftInteger, 0, true}, {"NAME", ftString, 20, false}});
  set->SetName("Fixture");
  for (const TBehaviourRow& row : rows)
    set->AddRow({Variant::FromInteger(row.id), row.name ? Variant::FromString(row.name) : Variant::Null()});
  return set;
}

TDataSetFactories FixtureFactories() {
  TDataSetFactories factories;
  factories.make = [](const std::vector<TBehaviourRow>& rows) -> std::unique_ptr<TDataSet> { return MakeFixture(rows); };
  factories.linkDetail = [](TDataSet& detail, TDataSource& master) {
    auto& fixture = static_cast<VectorDataSetFixture&>(detail);
    fixture.SetMasterSource(&master);
    fixture.SetMasterFields("NAME", "NAME");
  };
  return factories;
}

class DataSetBehaviour : public ::testing::TestWithParam<TDataSetBehaviourCase> {};

TEST_P(DataSetBehaviour, HoldsOnTheFixture) {
  const TBehaviourOutcome outcome = RunDataSetBehaviourCase(GetParam(), FixtureFactories());
  ASSERT_FALSE(outcome.skipped);
  for (const std::string& failure : outcome.failures) ADD_FAILURE() << failure;
}

INSTANTIATE_TEST_SUITE_P(Cases, DataSetBehaviour, ::testing::ValuesIn(DataSetBehaviourCases()),
                         [](const ::testing::TestParamInfo<TDataSetBehaviourCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace platform
