/*
 * Runs the shared table of dataset behaviour cases against the in-memory VectorDataSetFixture and
 * checks that the case runner itself reports each kind of mismatch. The remaining tests drive the
 * fixture directly: the order of its Internal… and GetRecord calls, recorded in Calls while Trace
 * is on; how its record-buffer ring grows and shrinks with attached data links; and the state
 * rules for read-only tables, post errors, old values, DisableControls, filtering and
 * InsertRecord. Further tests cover data source links, the application exception display and
 * opening once a form has finished loading. MakeFixture and Numbered build every dataset, so each
 * error message begins with the name "Fixture".
 */
#include "platform/db/data_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "platform/db/application_exception.h"
#include "platform/db/data_link.h"
#include "platform/db/data_set_behaviour_cases.h"
#include "platform/db/field_data_link.h"
#include "platform/db/variant_text.h"
#include "platform/db/vector_data_set_fixture.h"

namespace platform {
namespace {

using fixture::FixtureColumn;
using fixture::VectorDataSetFixture;

// Builds the two-column table the behaviour cases assume: ID is an integer marked required (the
// true flag), and NAME is text of 20. Rows are added in the given order, and a null name pointer
// becomes a NULL variant.
std::unique_ptr<VectorDataSetFixture> MakeFixture(const std::vector<TBehaviourRow>& rows) {
  auto set = std::make_unique<VectorDataSetFixture>(
      std::vector<FixtureColumn>{{"ID", ftInteger, 0, true}, {"NAME", ftString, 20, false}});
  // The expected messages in this file, such as "Fixture: Cannot modify a read-only dataset",
  // begin with this name.
  set->SetName("Fixture");
  for (const TBehaviourRow& row : rows)
    set->AddRow({Variant::FromInteger(row.id), row.name ? Variant::FromString(row.name) : Variant::Null()});
  return set;
}

TDataSetFactories FixtureFactories() {
  TDataSetFactories factories;
  factories.make = [](const std::vector<TBehaviourRow>& rows) -> std::unique_ptr<TDataSet> { return MakeFixture(rows); };
  factories.linkDetail = [](TDataSet& detail, TDataSource& master) {
    // The cast holds only because the detail handed in was made by the make factory above, which
    // always builds a VectorDataSetFixture.
    auto& fixture = static_cast<VectorDataSetFixture&>(detail);
    fixture.SetMasterSource(&master);
    // The detail follows the master on NAME, which is the link the header's master/detail cases
    // are written for.
    fixture.SetMasterFields("NAME", "NAME");
  };
  return factories;
}

class DataSetBehaviour : public ::testing::TestWithParam<TDataSetBehaviourCase> {};

TEST_P(DataSetBehaviour, HoldsOnTheFixture) {
  // The fixture supplies linkDetail, so no case may be skipped here. Each failure line is reported
  // on its own, so that every mismatch of a case shows up in a single run.
  const TBehaviourOutcome outcome = RunDataSetBehaviourCase(GetParam(), FixtureFactories());
  ASSERT_FALSE(outcome.skipped);
  for (const std::string& failure : outcome.failures) ADD_FAILURE() << failure;
}

// Each parameter takes its case's name as its test name, so the case names must be valid and
// unique gtest names.
INSTANTIATE_TEST_SUITE_P(Cases, DataSetBehaviour, ::testing::ValuesIn(DataSetBehaviourCases()),
                         [](const ::testing::TestParamInfo<TDataSetBehaviourCase>& info) {
                           return std::string(info.param.name);
                         });


// The runner must report every kind of difference, or the table above proves nothing.
TEST(DataSetBehaviourRunner, ReportsEveryKindOfDifference) {
  // Traced against the two rows: step 1 fires AfterScroll as well, and it lands on ID 1, giving
  // two lines. Step 2's Next raises nothing although an error is expected. Steps 3 and 4 delete
  // both rows, so step 5's Delete hits an empty dataset and raises an error that was not expected.
  const TDataSetBehaviourCase wrong{
      "Wrong",
      "",
      {{1, "a"}, {2, "b"}},
      {},
      {{TBehaviourOp::Open, "", "BeforeOpen AfterOpen", "id=2"},
       {TBehaviourOp::Next, "", nullptr, "error=anything"},
       {TBehaviourOp::Delete, "", nullptr, ""},
       {TBehaviourOp::Delete, "", nullptr, ""},
       {TBehaviourOp::Delete, "", nullptr, "count=0"}}};
  const TBehaviourOutcome outcome = RunDataSetBehaviourCase(wrong, FixtureFactories());
  // Four lines: an event mismatch, a value mismatch, a missing error and an unexpected error. Step
  // 5's count=0 contributes no line of its own.
  ASSERT_EQ(outcome.failures.size(), 4u);
  EXPECT_EQ(outcome.failures[0], "Wrong step 1: events \"BeforeOpen AfterOpen AfterScroll\", expected \"BeforeOpen AfterOpen\"");
  EXPECT_EQ(outcome.failures[1], "Wrong step 1: id is \"1\", expected \"2\"");
  EXPECT_EQ(outcome.failures[2], "Wrong step 2: no error, expected one with \"anything\"");
  EXPECT_EQ(outcome.failures[3],
            "Wrong step 5: unexpected error \"Fixture: Cannot perform this operation on an empty dataset\"");

  // Without linkDetail, the first case that has master rows must come back skipped, not failed.
  TDataSetFactories withoutDetails = FixtureFactories();
  withoutDetails.linkDetail = nullptr;
  const auto& cases = DataSetBehaviourCases();
  const auto detail = std::find_if(cases.begin(), cases.end(), [](const auto& c) { return !c.masterRows.empty(); });
  ASSERT_NE(detail, cases.end());
  EXPECT_TRUE(RunDataSetBehaviourCase(*detail, withoutDetails).skipped);
}

// Rows with IDs 1 to rows, every one named "x".
std::unique_ptr<VectorDataSetFixture> Numbered(int rows) {
  std::vector<TBehaviourRow> list;
  for (int i = 1; i <= rows; ++i) list.push_back({i, "x"});
  return MakeFixture(list);
}

// Joins the calls with single blanks, the same format as the expected call strings below.
std::string Joined(const std::vector<std::string>& calls) {
  std::string text;
  for (const std::string& call : calls) text += (text.empty() ? "" : " ") + call;
  return text;
}

// The order in which a descendant's operations are called, which the engine's dataset is
// written against.
TEST(DataSetVirtualCalls, FollowTheFrameworkOrder) {
  // Each case runs `before` untraced on a fresh four-row set, then records only the calls made by
  // `action`.
  const struct {
    const char* name;
    std::function<void(TDataSet&)> before;
    std::function<void(TDataSet&)> action;
    const char* calls;
  } cases[] = {
      {"Open", nullptr, [](TDataSet& d) { d.Open(); }, "InternalOpen GetRecord(next)"},
      {"NextLeavesTheRing", [](TDataSet& d) { d.Open(); }, [](TDataSet& d) { d.Next(); }, "GetRecord(next)"},
      {"NextAfterTheCursorMoved",
       [](TDataSet& d) {
         // Locate, BookmarkValid and Edit/Cancel all touch the underlying cursor, yet the expected
         // trace shows the following Next making no repositioning call.
         d.Open();
         d.Locate("ID", {Variant::FromInteger(3)}, 0);
         d.BookmarkValid(d.GetBookmark());
         d.Edit();
         d.Cancel();
       },
       [](TDataSet& d) { d.Next(); }, "GetRecord(next)"},
      {"Last", [](TDataSet& d) { d.Open(); }, [](TDataSet& d) { d.Last(); }, "InternalLast GetRecord(prior)"},
      {"First", [](TDataSet& d) { d.Open(); }, [](TDataSet& d) { d.First(); }, "InternalFirst GetRecord(next)"},
      {"Edit", [](TDataSet& d) { d.Open(); }, [](TDataSet& d) { d.Edit(); }, "InternalEdit"},
      {"EditAfterAFailedNext",
       [](TDataSet& d) {
         d.Open();
         // MoveBy(10) runs past the four rows. The expected trace then has Edit call
         // InternalSetToRecord before InternalEdit.
         d.MoveBy(10);
       },
       [](TDataSet& d) { d.Edit(); }, "InternalSetToRecord InternalEdit"},
      {"Insert", [](TDataSet& d) { d.Open(); }, [](TDataSet& d) { d.Insert(); }, "InternalInitRecord InternalInsert"},
      {"PostAnInsert",
       [](TDataSet& d) {
         d.Open();
         d.Insert();
         // ID is required; without this value, Post would fail with "Field 'ID' must have a
         // value".
         d.FieldByName("ID")->SetAsInteger(9);
       },
       [](TDataSet& d) { d.Post(); }, "InternalPost GetRecord(current)"},
      {"Cancel",
       [](TDataSet& d) {
         d.Open();
         d.Edit();
       },
       [](TDataSet& d) { d.Cancel(); }, "InternalCancel GetRecord(current)"},
      {"Delete", [](TDataSet& d) { d.Open(); }, [](TDataSet& d) { d.Delete(); }, "InternalDelete GetRecord(current)"},
      {"Refresh", [](TDataSet& d) { d.Open(); }, [](TDataSet& d) { d.Refresh(); },
       "InternalRefresh GetRecord(current)"},
      {"GotoBookmark",
       [](TDataSet& d) {
         d.Open();
         d.Last();
       },
       [](TDataSet& d) {
         TBookmark b = d.GetBookmark();
         d.First();
         // Trace is already on during the action, so the calls made by First are cleared here to
         // leave only GotoBookmark's calls.
         static_cast<VectorDataSetFixture&>(d).Calls.clear();
         d.GotoBookmark(b);
       },
       "InternalGotoBookmark GetRecord(current)"},
      {"AppendRecord", [](TDataSet& d) { d.Open(); },
       [](TDataSet& d) { d.AppendRecord({Variant::FromInteger(8), Variant::FromString("h")}); },
       "InternalInitRecord InternalAddRecord GetRecord(current)"},
      {"CloseWhileEditing",
       [](TDataSet& d) {
         d.Open();
         // The expected trace shows that closing during an edit cancels it (InternalCancel) before
         // InternalClose.
         d.Edit();
       },
       [](TDataSet& d) { d.Close(); }, "InternalCancel InternalClose"},
  };
  for (const auto& c : cases) {
    auto set = Numbered(4);
    if (c.before) c.before(*set);
    // Trace is switched on only after the setup, so set->Calls compares just the action.
    set->Trace = true;
    c.action(*set);
    EXPECT_EQ(Joined(set->Calls), c.calls) << c.name;
  }
}

// A walk copies each record once: one fetch per move, never a second positioning.
TEST(DataSetRing, AWalkFetchesEachRecordOnce) {
  // Traced for a single buffer: First makes one fetch, 99 Nexts move to rows 2 to 100, and one
  // more Next meets Eof, giving 1 + 99 + 1 = 101 fetches. With four buffers the expected list is
  // exactly the same.
  for (int bufferCount : {1, 4}) {
    auto set = Numbered(100);
    TDataSource source;
    source.SetDataSet(set.get());
    TDataLink grid;
    grid.SetBufferCount(bufferCount);
    grid.SetDataSource(&source);
    set->Open();
    // Set after Open, so the fetches made by Open are not counted.
    set->Trace = true;
    int rows = 0;
    for (set->First(); !set->Eof(); set->Next()) ++rows;
    EXPECT_EQ(rows, 100);
    std::vector<std::string> expected{"InternalFirst"};
    expected.insert(expected.end(), 101, "GetRecord(next)");
    EXPECT_EQ(set->Calls, expected) << bufferCount;
  }
}

TEST(DataSetRing, BuffersFollowTheLinksAndAreFreedOnClose) {
  auto set = Numbered(10);
  TDataSource source;
  source.SetDataSet(set.get());
  set->Open();
  EXPECT_EQ(set->LiveBuffers, 2);  // the current record and the spare
  {
    TDataLink grid;
    grid.SetBufferCount(5);
    grid.SetDataSource(&source);
    EXPECT_EQ(set->BufferCount(), 5);
    // The five ring buffers of the grid plus the spare.
    EXPECT_EQ(set->LiveBuffers, 6);
    EXPECT_EQ(grid.RecordCount(), 5);
    set->Last();
    // Last puts the current row, ID 10, in the grid's final slot, index 4 of 5.
    EXPECT_EQ(grid.ActiveRecord(), 4);
    EXPECT_EQ(set->FieldByName("ID")->AsInteger(), 10);
  }
  // The grid left: the ring shrinks around the current record.
  EXPECT_EQ(set->BufferCount(), 1);
  EXPECT_EQ(set->LiveBuffers, 2);
  EXPECT_EQ(set->FieldByName("ID")->AsInteger(), 10);
  // After shrinking to one buffer, the ring still moves back correctly and fetches ID 9.
  set->Prior();
  EXPECT_EQ(set->FieldByName("ID")->AsInteger(), 9);
  set->Close();
  // Close frees every buffer, including the spare.
  EXPECT_EQ(set->LiveBuffers, 0);
}

TEST(DataSetState, ReadOnlyDatasetRefusesChanges) {
  auto set = Numbered(2);
  set->ReadOnlyTable = true;
  set->Open();
  EXPECT_FALSE(set->CanModify());
  // Each of Edit, Insert and Append must raise the same message and leave the dataset browsing.
  for (auto change : {&TDataSet::Edit, &TDataSet::Insert, &TDataSet::Append}) {
    try {
      (set.get()->*change)();
      ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), "Fixture: Cannot modify a read-only dataset");
    }
    EXPECT_EQ(set->State(), dsBrowse);
  }
  TDataSource source;
  source.SetDataSet(set.get());
  TFieldDataLink link;
  link.SetFieldName("NAME");
  link.SetDataSource(&source);
  // The refusal reaches controls as well: the field link and the field itself both report that
  // they cannot modify.
  EXPECT_FALSE(link.CanModify());
  EXPECT_FALSE(link.Edit());
  EXPECT_FALSE(set->FieldByName("NAME")->CanModify());
}

// Post's error handler may correct the row and retry, or abort silently.
TEST(DataSetState, PostErrorHandlerRetriesOrAborts) {
  auto set = Numbered(1);
  set->Open();
  int calls = 0;
  // The first Post of a row with no ID fails the required check. The handler sets ID to 42 and
  // asks for a retry, which succeeds, so it is called exactly once.
  set->OnPostError = [&](TDataSet* d, const EDatabaseError& error, TDataAction& action) {
    ++calls;
    EXPECT_EQ(error.Message(), "Field 'ID' must have a value");
    d->FieldByName("ID")->SetAsInteger(42);
    action = daRetry;
  };
  set->Insert();
  set->Post();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(set->State(), dsBrowse);
  EXPECT_EQ(set->FieldByName("ID")->AsInteger(), 42);

  // daAbort turns the failure into the silent EAbort, and the row stays in insert mode, still
  // pending.
  set->OnPostError = [](TDataSet*, const EDatabaseError&, TDataAction& action) { action = daAbort; };
  set->Insert();
  EXPECT_THROW(set->Post(), EAbort);
  EXPECT_EQ(set->State(), dsInsert);
}

TEST(DataSetState, OldValueIsTheRowBeforeTheEdit) {
  auto set = Numbered(1);
  set->Open();
  TField* name = set->FieldByName("NAME");
  // OldValue still gives "x" after the field has been changed to "y" during the edit.
  EXPECT_EQ(VarToStr(name->OldValue(), set->Format()), "x");
  set->Edit();
  name->SetAsString("y");
  EXPECT_EQ(name->AsString(), "y");
  EXPECT_EQ(VarToStr(name->OldValue(), set->Format()), "x");
}

TEST(DataSetState, DisabledControlsHearOnceWhenEnabledAgain) {
  auto set = Numbered(3);
  TDataSource source;
  source.SetDataSet(set.get());
  int changes = 0;
  source.OnDataChange = [&](TObject*, TField*) { ++changes; };
  std::vector<TDataSetState> states;
  source.OnStateChange = [&](TObject*) { states.push_back(source.State()); };
  set->Open();
  // Disabling twice takes two EnableControls. Only the second one sends a single data change for
  // the Next, Edit and Cancel, and no state change, because the state ended where it began, in
  // browse.
  set->DisableControls();
  set->DisableControls();
  set->Next();
  set->Edit();
  set->Cancel();
  set->EnableControls();
  EXPECT_EQ(changes, 0);
  set->EnableControls();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(states, std::vector<TDataSetState>{dsBrowse});
  // Closed while disabled: the links learn the state once enabled again.
  set->DisableControls();
  set->Close();
  set->EnableControls();
  // While closed, the source passes on nothing but the state, so the change count stays at 1.
  EXPECT_EQ(states, (std::vector<TDataSetState>{dsBrowse, dsInactive}));
  EXPECT_EQ(changes, 1);
}

TEST(DataSetState, FilterCallbackRunsInFilterStateOnEachCandidate) {
  auto set = Numbered(4);
  std::vector<int> seen;
  // Fields are read in dsFilter state during the callback. With no links, Open looks only until
  // the first accepted row, so ID 4 is never offered.
  set->SetOnFilterRecord([&](TDataSet* d, bool& accept) {
    EXPECT_EQ(d->State(), dsFilter);
    seen.push_back(d->FieldByName("ID")->AsInteger());
    accept = d->FieldByName("ID")->AsInteger() > 2;
  });
  set->SetFiltered(true);
  set->Open();
  EXPECT_EQ(set->State(), dsBrowse);
  EXPECT_EQ(set->FieldByName("ID")->AsInteger(), 3);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(DataSetState, InsertRecordPlacesTheValuesThroughTheDescendant) {
  auto set = Numbered(2);
  set->Open();
  std::vector<std::string> events;
  set->BeforePost = [&](TDataSet* d) { events.push_back("BeforePost " + d->FieldByName("NAME")->AsString()); };
  // The values go through the normal post path, so BeforePost already sees NAME as "q".
  set->InsertRecord({Variant::FromInteger(7), Variant::FromString("q")});
  EXPECT_EQ(set->FieldByName("ID")->AsInteger(), 7);
  EXPECT_EQ(set->State(), dsBrowse);
  EXPECT_EQ(events, std::vector<std::string>{"BeforePost q"});
  // A NULL ID fails the required check. The insert is dropped, the dataset is back in browse, and
  // the count is 2 + 1 = 3.
  EXPECT_THROW(set->InsertRecord({Variant(), Variant::FromString("no id")}), EDatabaseError);
  EXPECT_EQ(set->State(), dsBrowse);
  EXPECT_EQ(set->RecordCount(), 3);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A ring that grows while a record is being inserted fetches the records that follow the
// ones it holds, none skipped.
TEST(DataSetRing, GrowingWhileInsertingKeepsTheOrder) {
  auto set = Numbered(6);
  TDataSource source;
  source.SetDataSet(set.get());
  TDataLink small;
  small.SetBufferCount(3);
  small.SetDataSource(&source);
  // The 3-buffer link sets the ring's size at Open.
  set->Open();  // ring 1 2 3, the cursor on 3 after filling
  set->Insert();
  TDataLink large;
  large.SetBufferCount(5);
  // Attaching a 5-buffer link during the insert makes the ring grow while the new row is pending.
  large.SetDataSource(&source);
  std::vector<std::string> seen;
  for (int i = 0; i < large.RecordCount(); ++i) {
    // Moving the link's active record changes the record that FieldByName reads from the set. The
    // inserted row has no ID yet, so it shows as null.
    large.SetActiveRecord(i);
    TField* id = set->FieldByName("ID");
    seen.push_back(id->IsNull() ? "new" : id->AsString());
  }
  // Puts the link back on index 0, the inserted row.
  large.SetActiveRecord(0);
  EXPECT_EQ(seen, (std::vector<std::string>{"new", "1", "2", "3", "4"}));
}

}  // namespace
}  // namespace platform

namespace platform {

// gtest uses this to print a parameter in its messages, so a case prints as its name alone.
void PrintTo(const TDataSetBehaviourCase& c, std::ostream* os) { *os << c.name; }

namespace {

TEST(DataSource, RefusesCircularLinks) {
  auto master = Numbered(2);
  auto detail = Numbered(2);
  TDataSource masterSource;
  masterSource.SetDataSet(master.get());
  // The detail follows the master through masterSource on ID.
  detail->SetMasterSource(&masterSource);
  detail->SetMasterFields("ID", "ID");
  TDataSource detailSource;
  detailSource.SetName("DetailSource");
  detailSource.SetDataSet(detail.get());
  try {
    // Making the master follow the detail's source would close the loop. The dataset refuses, and
    // its message carries the dataset's name.
    master->SetMasterSource(&detailSource);
    ADD_FAILURE() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Fixture: Circular datalinks are not allowed");
  }
  // masterSource is already the detail's master source, so IsLinkedTo finds itself. The check runs
  // before the old dataset is detached, so master stays.
  EXPECT_THROW(masterSource.SetDataSet(detail.get()), EDatabaseError);
  EXPECT_EQ(masterSource.DataSet(), master.get());
}

TEST(DataSource, AutoEditAndEnabledDecideWhatLinksMayDo) {
  auto set = Numbered(2);
  TDataSource source;
  source.SetDataSet(set.get());
  TFieldDataLink link;
  link.SetFieldName("NAME");
  link.SetDataSource(&source);
  set->Open();
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(link.Field(), set->FieldByName("NAME"));
  // With AutoEdit off, the link may not put the dataset into edit mode.
  source.SetAutoEdit(false);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(set->State(), dsBrowse);
  source.SetAutoEdit(true);
  link.SetReadOnly(true);
  EXPECT_FALSE(link.Edit());
  link.SetReadOnly(false);
  EXPECT_TRUE(link.Edit());
  EXPECT_TRUE(link.Editing());
  set->Cancel();
  // A disabled source reports Inactive, so its link turns inactive and loses its field until the
  // source is enabled again.
  source.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.Field(), nullptr);
  EXPECT_EQ(source.State(), dsInactive);
  source.SetEnabled(true);
  EXPECT_TRUE(link.Active());
  // A dataset that goes leaves its data sources empty.
  set.reset();
  EXPECT_EQ(source.DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
}

TEST(ApplicationException, ShowsAllButTheSilentException) {
  std::vector<std::string> shown;
  // The display callback collects each exception that ApplicationHandleException shows.
  SetApplicationExceptionDisplay([&](const std::exception& e) { shown.push_back(e.what()); });
  try {
    throw EDatabaseError("Table1: Cannot modify a read-only dataset");
  } catch (...) {
    ApplicationHandleException();
  }
  try {
    Abort();
  } catch (...) {
    ApplicationHandleException();
  }
  ApplicationHandleException();  // outside a handler: nothing to show
  // Cleared so that later tests never call into this lambda, whose `shown` vector is about to go
  // away.
  SetApplicationExceptionDisplay(nullptr);
  EXPECT_EQ(shown, std::vector<std::string>{"Table1: Cannot modify a read-only dataset"});
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// A form that sets up its components opens the dataset once everything is in place.
TEST(DataSetState, OpensWhenLoadingEnds) {
  TComponent form;
  // The fixture is given the form as its owner and is not deleted here. Its one column is ID
  // alone.
  auto* set = new VectorDataSetFixture(std::vector<FixtureColumn>{{"ID", ftInteger}}, &form);
  set->AddRow({Variant::FromInteger(1)});
  form.BeginLoading();
  // Activating while the form is loading is held back until EndLoading, which opens the dataset
  // and reaches row 1.
  set->SetActive(true);
  EXPECT_FALSE(set->Active());
  form.EndLoading();
  EXPECT_TRUE(set->Active());
  EXPECT_EQ(set->FieldByName("ID")->AsInteger(), 1);
}

}  // namespace
}  // namespace platform
