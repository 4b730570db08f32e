/*
 * Defines a table of scripted dataset behaviour cases and a runner that plays one case against a
 * dataset built by caller-supplied factories. Each case gives its rows, optional master rows and a
 * list of steps, and each step performs one operation. The runner then compares the space-joined
 * log of events fired during that step with an expected string and checks whitespace-separated
 * key=value observations. Run builds the dataset and its data source, and for detail cases also an
 * opened master linked through the factories. It installs event recorders and runs the steps in
 * order, collecting failure messages instead of stopping. Bookmarks, result_, controlText_, the
 * grid and the field link persist for the whole case, so later steps depend on what earlier steps
 * set up.
 */
#include "platform/db/data_set_behaviour_cases.h"

#include <exception>
#include <map>
#include <sstream>

#include "platform/db/data_link.h"
#include "platform/db/data_set.h"
#include "platform/db/data_source.h"
#include "platform/db/db_errors.h"
#include "platform/db/field.h"
#include "platform/db/field_data_link.h"
#include "platform/db/names.h"
#include "platform/db/variant_text.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/number_text.h"

namespace platform {

namespace {

using O = TBehaviourOp;

// Shared fixtures: kThree holds ids 1..3 with names a..c, and kSix holds ids 1..6 with names a..f.
const std::vector<TBehaviourRow> kThree = {{1, "a"}, {2, "b"}, {3, "c"}};
const std::vector<TBehaviourRow> kSix = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}, {6, "f"}};

// Each case is {name, reference string, rows, master rows, steps}, and each step is {op, arg,
// events, expect}. A null events string leaves events unchecked, while "" requires that nothing
// fired. An "error=" entry must come last in expect, because everything after it is taken as the
// wanted message.
std::vector<TDataSetBehaviourCase> MakeCases() {
  // Expect strings list only the keys that matter to a step. Keys such as window or gridactive
  // need an AddGrid step earlier in the same case, because Observe reads them through grid_.
  return {
      // ---- Opening and closing.
      {"OpenStandsOnTheFirstRow", "A.2 B.5",
       kThree,
       {},
       {{O::Open, "", "BeforeOpen AfterOpen AfterScroll", "state=Browse bof=1 eof=0 recno=1 count=3 id=1 name=a"}}},
      {"OpenOfAnEmptyTableIsAtTheEnd", "A.2 B.5",
       {},
       {},
       {{O::Open, "", "BeforeOpen AfterOpen", "state=Browse bof=1 eof=1 empty=1 count=0"},
        {O::Next, "", "", "eof=1"}}},
      {"ClosedDatasetRefusesWork", "A.3",
       kThree,
       {},
       {{O::Next, "", "", "state=Inactive error=Cannot perform this operation on a closed dataset"},
        {O::First, "", "", "error=Cannot perform this operation on a closed dataset"},
        {O::Edit, "", "", "error=Cannot perform this operation on a closed dataset"},
        {O::Insert, "", "", "error=Cannot perform this operation on a closed dataset"},
        {O::Post, "", "", "error=Cannot perform this operation on a closed dataset"},
        {O::Delete, "", "", "state=Inactive error=Cannot perform this operation on a closed dataset"},
        {O::Open, "", nullptr, "count=3"},
        {O::Close, "", "BeforeClose AfterClose", "state=Inactive count=0"}}},
      {"CloseDropsAPendingEdit", "A.3",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Edit, "", nullptr, "state=Edit"},
        {O::SetName, "z", nullptr, "modified=1"},
        {O::Close, "", "BeforeClose AfterClose", "state=Inactive"},
        {O::Open, "", nullptr, "name=a"}}},

      // ---- Edit, insert, post, cancel, delete.
      {"EditThenPost", "A.4 A.6 A.10",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Edit, "", "BeforeEdit AfterEdit", "state=Edit modified=0 id=1"},
        {O::Edit, "", "", "state=Edit"},
        {O::SetName, "Ağaç", "", "modified=1 name=Ağaç"},
        {O::Post, "", "BeforePost AfterPost", "state=Browse modified=0 id=1 name=Ağaç recno=1 count=3"},
        {O::Refresh, "", "BeforeRefresh AfterRefresh", "name=Ağaç"}}},
      {"EditOfAnEmptyTableInserts", "A.4",
       {},
       {},
       {{O::Open, "", nullptr, ""},
        {O::Edit, "", "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll", "state=Insert id=null"},
        {O::SetId, "5", nullptr, "modified=1"},
        {O::Post, "", "BeforePost AfterPost", "state=Browse id=5 count=1 empty=0"}}},
      {"InsertStandsOnTheNewRowUntilPosted", "A.5 A.6 B.6",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Next, "", nullptr, "id=2"},
        {O::Insert, "", "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll",
         "state=Insert modified=0 recno=-1 id=null name=null"},
        {O::SetId, "7", nullptr, ""},
        {O::SetName, "g", nullptr, ""},
        {O::Post, "", "BeforePost AfterPost", "state=Browse id=7 name=g count=4"},
        {O::Cancel, "", "", "state=Browse id=7"}}},
      {"AppendAddsAtTheEnd", "A.5",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Append, "", "BeforeInsert BeforeScroll OnNewRecord AfterInsert AfterScroll", "state=Insert"},
        {O::SetId, "9", nullptr, ""},
        {O::Post, "", "BeforePost AfterPost", "id=9 ids=1,2,3,9"}}},
      {"PostRefusesAMissingRequiredValue", "A.6",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Insert, "", nullptr, ""},
        {O::SetName, "x", nullptr, ""},
        {O::Post, "", "BeforePost", "state=Insert error=Field 'ID' must have a value"},
        {O::Cancel, "", "BeforeCancel AfterCancel", "state=Browse id=1 count=3"}}},
      {"BeforePostStampsEveryWrite", "A.6",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::StampBeforePost, "stamp", nullptr, ""},
        {O::Edit, "", nullptr, ""},
        {O::SetId, "11", nullptr, ""},
        {O::Post, "", "BeforePost AfterPost", "id=11 name=stamp"},
        {O::Insert, "", nullptr, ""},
        {O::SetId, "12", nullptr, ""},
        {O::Post, "", "BeforePost AfterPost", "id=12 name=stamp"},
        {O::Refresh, "", nullptr, "id=12 name=stamp count=4"}}},
      {"AFailedBeforePostKeepsTheEdit", "A.6",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::FailBeforePost, "not now", nullptr, ""},
        {O::Edit, "", nullptr, ""},
        {O::SetName, "z", nullptr, ""},
        {O::Post, "", "BeforePost", "state=Edit name=z error=not now"},
        {O::Cancel, "", "BeforeCancel AfterCancel", "state=Browse name=a"}}},
      {"CancelRestoresTheRow", "A.7",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Next, "", nullptr, ""},
        {O::Edit, "", nullptr, ""},
        {O::SetName, "z", nullptr, ""},
        {O::Cancel, "", "BeforeCancel AfterCancel", "state=Browse modified=0 id=2 name=b"},
        {O::Insert, "", nullptr, ""},
        {O::Cancel, "", "BeforeCancel AfterCancel", "state=Browse id=2 count=3"}}},
      {"DeleteMovesOnAndRefusesAnEmptyTable", "A.8",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Next, "", nullptr, ""},
        {O::Delete, "", "BeforeDelete BeforeScroll AfterDelete AfterScroll", "id=3 count=2"},
        {O::Delete, "", nullptr, "id=1 count=1"},
        {O::Delete, "", nullptr, "count=0 empty=1 bof=1 eof=1"},
        {O::Delete, "", "", "error=Cannot perform this operation on an empty dataset"},
        {O::Insert, "", nullptr, ""},
        {O::Delete, "", "BeforeCancel AfterCancel", "state=Browse empty=1"}}},

      // ---- Moving away from a changed row.
      {"MovingAwayPostsAChangedRow", "A.9 A.10",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Edit, "", nullptr, ""},
        {O::SetName, "z", nullptr, ""},
        {O::Next, "", "BeforePost AfterPost BeforeScroll AfterScroll", "state=Browse id=2"},
        {O::Prior, "", nullptr, "id=1 name=z"}}},
      {"MovingAwayCancelsAnUntouchedEdit", "A.9 A.10",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::StampBeforePost, "stamp", nullptr, ""},
        {O::Edit, "", nullptr, ""},
        {O::Next, "", "BeforeCancel AfterCancel BeforeScroll AfterScroll", "state=Browse id=2"},
        {O::Prior, "", nullptr, "id=1 name=a"}}},
      {"AnInsertWithOnlyNewRecordValuesIsDropped", "A.5 A.9 A.10",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::StampOnNewRecord, "new", nullptr, ""},
        {O::Insert, "", nullptr, "state=Insert modified=0 name=new"},
        {O::CheckBrowseMode, "", "BeforeCancel AfterCancel", "state=Browse id=1 count=3"}}},
      {"ChangingTheFilterPostsAndGoesToTheFirstRow", "A.9 D.1",
       kSix,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Next, "", nullptr, ""},
        {O::Edit, "", nullptr, ""},
        {O::SetName, "z", nullptr, ""},
        {O::FilterOddIds, "", nullptr, "state=Browse id=1 bof=1 count=3"},
        {O::Walk, "", nullptr, "result=1@1,3@2,5@3 eof=1"},
        {O::Unfilter, "", nullptr, "id=1 count=6"},
        {O::Locate, "ID=2", nullptr, "result=1 name=z"}}},

      // ---- Navigation.
      {"EofOnlyAfterANextThatFoundNothing", "B.4 B.5 B.6",
       kThree,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Next, "", "BeforeScroll AfterScroll", "bof=0 eof=0 id=2 recno=2"},
        {O::Next, "", "BeforeScroll AfterScroll", "eof=0 id=3 recno=3"},
        {O::Next, "", "BeforeScroll AfterScroll", "eof=1 id=3 recno=3"},
        {O::Next, "", "", "eof=1 id=3"},
        {O::Prior, "", "BeforeScroll AfterScroll", "eof=0 bof=0 id=2"},
        {O::Prior, "", nullptr, "bof=0 id=1"},
        {O::Prior, "", "BeforeScroll AfterScroll", "bof=1 id=1 recno=1"},
        {O::Prior, "", "", "bof=1 id=1"},
        {O::Last, "", "BeforeScroll AfterScroll", "eof=1 bof=0 id=3 recno=3"},
        {O::First, "", "BeforeScroll AfterScroll", "bof=1 eof=0 id=1"}}},
      {"WalkAndRecordNumbers", "B.4 B.6",
       kSix,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Walk, "", nullptr, "result=1@1,2@2,3@3,4@4,5@5,6@6 eof=1 recno=6 count=6"},
        {O::MoveBy, "-2", nullptr, "result=-2 id=4"},
        {O::MoveBy, "10", nullptr, "result=2 id=6 eof=1"},
        {O::SetRecNo, "3", "BeforeScroll AfterScroll", "id=3 recno=3"}}},
      {"BookmarksReturnAndCompare", "B.9",
       kSix,
       {},
       {{O::Open, "", nullptr, ""},
        {O::Next, "", nullptr, ""},
        {O::Bookmark, "a", nullptr, ""},
        {O::Last, "", nullptr, ""},
        {O::Bookmark, "b", nullptr, ""},
        {O::GotoBookmark, "a", "BeforeScroll AfterScroll", "id=2"},
        {O::CompareBookmarks, "a,b", nullptr, "result=-1"},
        {O::CompareBookmarks, "b,a", nullptr, "result=1"},
        {O::CompareBookmarks, "a,a", nullptr, "result=0"},
        {O::CompareBookmarks, ",a", nullptr, "result=-1"},
        {O::CompareBookmarks, "a,", nullptr, "result=1"},
        {O::CompareBookmarks, ",", nullptr, "result=0"},
        {O::BookmarkValid, "a", nullptr, "result=1"},
        {O::Delete, "", nullptr, "id=3"},
        {O::BookmarkValid, "a", nullptr, "result=0"},
        {O::GotoBookmark, "b", nullptr, "id=6"}}},
      {"LocateMovesOnlyWhenFound", "D.2",
       {{1, "Ali"}, {2, "Veli"}, {3, "ayşe"}},
       {},
       {{O::Open, "", nullptr, ""},
        {O::Locate, "NAME=Veli", "BeforeScroll AfterScroll", "result=1 id=2"},
        {O::Locate, "NAME=Zeki", "", "result=0 id=2"},
        {O::Locate, "NAME=AYŞ;nocase;partial", nullptr, "result=1 id=3"},
        {O::Locate, "NAME=Ay;partial", nullptr, "result=0 id=3"},
        {O::Lookup, "ID=1", "", "result=Ali id=3"},
        {O::Lookup, "ID=9", "", "result=<empty> id=3"}}},
      {"AGridSeesAWindowThatFollowsTheRecord", "B.1 B.4 F.2",
       kSix,
       {},
       {{O::AddGrid, "3", nullptr, ""},
        {O::Open, "", "BeforeOpen grid:active source:state(Browse) AfterOpen AfterScroll",
         "window=1,2,3 gridactive=0"},
        {O::Next, "", "BeforeScroll grid:scrolled(0) source:data AfterScroll", "window=1,2,3 gridactive=1 id=2"},
        {O::Next, "", nullptr, "window=1,2,3 gridactive=2 id=3"},
        {O::Next, "", "BeforeScroll grid:scrolled(1) source:data AfterScroll", "window=2,3,4 gridactive=2 id=4"},
        {O::Last, "", "BeforeScroll grid:changed source:data AfterScroll", "window=4,5,6 gridactive=2 eof=1"},
        {O::MoveBy, "-2", nullptr, "window=4,5,6 gridactive=0 id=4"},
        {O::Prior, "", "BeforeScroll grid:scrolled(-1) source:data AfterScroll", "window=3,4,5 gridactive=0 id=3"},
        {O::First, "", nullptr, "window=1,2,3 gridactive=0 bof=1"},
        {O::Edit, "", "BeforeEdit grid:editing source:state(Edit) grid:record source:data AfterEdit", "gridactive=0"},
        {O::Cancel, "", nullptr, "window=1,2,3"},
        {O::DisableControls, "", "", ""},
        {O::Next, "", "BeforeScroll AfterScroll", "id=2"},
        {O::EnableControls, "", "grid:changed source:data", "window=1,2,3 gridactive=1"},
        {O::Close, "", "BeforeClose grid:inactive source:state(Inactive) AfterClose", ""}}},

      // ---- Fields.
      {"FieldValuesAndTheirErrors", "C.3 C.5 C.6",
       {{1, nullptr}},
       {},
       {{O::Open, "", nullptr, "name=null namevar="},
        {O::FieldByName, "NOPE", nullptr, "error=Field 'NOPE' not found"},
        {O::FieldByName, "name", nullptr, ""},
        {O::SetName, "x", nullptr, "error=Dataset not in edit or insert mode"},
        {O::Edit, "", nullptr, ""},
        {O::SetName, "abcdefghijklmnopqrstuvwxyz", nullptr, "name=abcdefghijklmnopqrst"},
        {O::SetName, "şə", nullptr, "name=abcdefghijklmnopqrst error=cannot hold the character 'ə' (U+0259)"},
        {O::ClearName, "", nullptr, "name=null namevar="},
        {O::SetName, "İçel", nullptr, "namevar=İçel"},
        {O::Post, "", nullptr, "name=İçel"}}},

      // ---- Data sources and field links.
      {"FieldLinkWritesOnlyAChangedValue", "F.1 F.3",
       kThree,
       {},
       {{O::AddFieldLink, "", nullptr, ""},
        {O::Open, "", "BeforeOpen link:editing(0) link:data(a) link:active(1) source:state(Browse) AfterOpen AfterScroll",
         "fieldtext=a"},
        {O::FieldLinkEdit, "",
         "BeforeEdit link:editing(1) source:state(Edit) link:data(a) source:data AfterEdit", "result=1 state=Edit"},
        {O::FieldLinkType, "zz", "", "linkmodified=1 modified=0 name=a"},
        {O::Next, "",
         "link:update source:data(NAME) source:update source:update BeforePost link:editing(0) "
         "source:state(Browse) link:data(zz) source:data AfterPost BeforeScroll link:data(b) source:data AfterScroll",
         "state=Browse id=2 fieldtext=b linkmodified=0"},
        {O::Prior, "", nullptr, "name=zz fieldtext=zz"},
        {O::StampBeforePost, "stamp", nullptr, ""},
        {O::FieldLinkEdit, "", nullptr, "result=1"},
        {O::Next, "", nullptr, "id=2"},
        {O::Prior, "", nullptr, "name=zz"},
        {O::FieldLinkEdit, "", nullptr, ""},
        {O::FieldLinkType, "q", nullptr, ""},
        {O::FieldLinkReset, "", "link:data(zz)", "fieldtext=zz linkmodified=0"},
        {O::Post, "", nullptr, "name=stamp"}}},

      // ---- Master and detail.
      {"DetailFollowsItsMaster", "F.4",
       {{10, "a"}, {11, "a"}, {12, "b"}},
       {{1, "a"}, {2, "b"}},
       {{O::Open, "", nullptr, "ids=10,11 count=2"},
        {O::MasterNext, "", nullptr, "ids=12 id=12 count=1"},
        {O::MasterFirst, "", nullptr, "ids=10,11 id=10"},
        {O::Insert, "", nullptr, "name=a"},
        {O::SetId, "13", nullptr, ""},
        {O::Post, "", nullptr, "id=13 ids=10,11,13"},
        {O::Edit, "", nullptr, ""},
        {O::SetId, "14", nullptr, ""},
        {O::MasterNext, "", nullptr, "state=Browse ids=12"},
        {O::MasterFirst, "", nullptr, "ids=10,11,14"}}},
  };
}

// ---- The runner ------------------------------------------------------------------------

const char* StateName(TDataSetState state) {
  // Any state other than these five reads as "Other", so an unexpected state still produces a
  // comparable string.
  switch (state) {
    case dsInactive: return "Inactive";
    case dsBrowse: return "Browse";
    case dsEdit: return "Edit";
    case dsInsert: return "Insert";
    case dsSetKey: return "SetKey";
    default: return "Other";
  }
}

class Run;

// A grid: a link that sees several records and reports what it is told.
class RecordingGrid : public TDataLink {
 public:
  // Keeps a reference to the runner's log, so grid notifications land in the same log as dataset
  // events and appear in firing order.
  explicit RecordingGrid(std::vector<std::string>& log) : log_(log) {}

 protected:
  // Active() is read inside the notification, so the logged value is the new state: grid:active on
  // open, grid:inactive on close.
  void ActiveChanged() override { log_.push_back(Active() ? "grid:active" : "grid:inactive"); }
  void DataSetChanged() override { log_.push_back("grid:changed"); }
  // The distance is logged as given, so a one-row scroll past the window edge shows as scrolled(1)
  // and a move inside the window shows no scroll entry.
  void DataSetScrolled(int distance) override { log_.push_back("grid:scrolled(" + std::to_string(distance) + ")"); }
  void EditingChanged() override { log_.push_back(Editing() ? "grid:editing" : "grid:browsing"); }
  void LayoutChanged() override { log_.push_back("grid:layout"); }
  void RecordChanged(TField*) override { log_.push_back("grid:record"); }
  void UpdateData() override { log_.push_back("grid:update"); }

 private:
  std::vector<std::string>& log_;
};

// Holds everything one case needs and is used for a single Execute call.
class Run {
 public:
  // Both references must outlive the Run; RunDataSetBehaviourCase keeps them alive for the whole
  // call.
  Run(const TDataSetBehaviourCase& c, const TDataSetFactories& f) : case_(c), factories_(f) {}

  // Links go first, then sources, then datasets, so each object detaches while what it points at
  // still exists. Members are destroyed in reverse declaration order, so without these resets log_
  // would be destroyed before grid_ and fieldLink_, whose callbacks write into it.
  ~Run() {
    fieldLink_.reset();
    grid_.reset();
    source_.reset();
    dataSet_.reset();
    masterSource_.reset();
    master_.reset();
  }

  TBehaviourOutcome Execute() {
    TBehaviourOutcome outcome;
    // A detail case needs linkDetail; without it the case is reported as skipped with no failures
    // instead of being run.
    if (!case_.masterRows.empty() && !factories_.linkDetail) {
      outcome.skipped = true;
      return outcome;
    }
    // The dataset is created but not opened, so cases open it themselves; ClosedDatasetRefusesWork
    // depends on it starting Inactive.
    dataSet_ = factories_.make(case_.rows);
    source_ = std::make_unique<TDataSource>();
    source_->SetDataSet(dataSet_.get());
    // The master is opened before linking, so the detail's first Open already follows the master's
    // first row (ids=10,11 for master name a).
    if (!case_.masterRows.empty()) {
      master_ = factories_.make(case_.masterRows);
      masterSource_ = std::make_unique<TDataSource>();
      masterSource_->SetDataSet(master_.get());
      master_->Open();
      factories_.linkDetail(*dataSet_, *masterSource_);
    }
    InstallRecorders();
    // Steps run even after earlier failures, and every mismatch is appended to outcome.failures.
    for (size_t i = 0; i < case_.steps.size(); ++i) RunStep(i, case_.steps[i], outcome.failures);
    return outcome;
  }

 private:
  void Log(const std::string& entry) { log_.push_back(entry); }

  // Each handler logs only its own name. The name pointer captured by the inner lambda is a string
  // literal, so it stays valid for the life of the closure.
  void InstallRecorders() {
    TDataSet& d = *dataSet_;
    auto note = [this](const char* name) { return [this, name](TDataSet*) { Log(name); }; };
    d.BeforeOpen = note("BeforeOpen");
    d.AfterOpen = note("AfterOpen");
    d.BeforeClose = note("BeforeClose");
    d.AfterClose = note("AfterClose");
    d.BeforeInsert = note("BeforeInsert");
    d.AfterInsert = note("AfterInsert");
    d.BeforeEdit = note("BeforeEdit");
    d.AfterEdit = note("AfterEdit");
    d.BeforePost = note("BeforePost");
    d.AfterPost = note("AfterPost");
    d.BeforeCancel = note("BeforeCancel");
    d.AfterCancel = note("AfterCancel");
    d.BeforeDelete = note("BeforeDelete");
    d.AfterDelete = note("AfterDelete");
    d.BeforeScroll = note("BeforeScroll");
    d.AfterScroll = note("AfterScroll");
    d.BeforeRefresh = note("BeforeRefresh");
    d.AfterRefresh = note("AfterRefresh");
    d.OnNewRecord = note("OnNewRecord");
  }

  // Called by both AddGrid and AddFieldLink; a second call only reassigns the same three handlers.
  // Source events appear in logs only in cases that ran one of those steps. source:data carries a
  // field name only when the source reports a specific field, as with source:data(NAME).
  void WatchSource() {
    source_->OnStateChange = [this](TObject*) {
      Log(std::string("source:state(") + StateName(source_->State()) + ")");
    };
    source_->OnDataChange = [this](TObject*, TField* field) {
      Log(field ? "source:data(" + field->FieldName() + ")" : std::string("source:data"));
    };
    source_->OnUpdateData = [this](TObject*) { Log("source:update"); };
  }

  // Fields are looked up by name on every use instead of being cached.
  TField* Name() { return dataSet_->FieldByName("NAME"); }
  TField* Id() { return dataSet_->FieldByName("ID"); }

  // Checks IsNull first, so a null field reads "null" and stays distinct from an empty string. The
  // namevar key uses VarToStr instead, which the cases expect to give "" for null.
  static std::string FieldText(TField* field) { return field->IsNull() ? "null" : field->AsString(); }

  // A null arg becomes "". Query results go into result_, which keeps its value until another
  // query overwrites it.
  void Perform(const TBehaviourStep& step) {
    TDataSet& d = *dataSet_;
    const std::string arg = step.arg ? step.arg : "";
    switch (step.op) {
      case O::Open: d.Open(); break;
      case O::Close: d.Close(); break;
      case O::First: d.First(); break;
      case O::Last: d.Last(); break;
      case O::Next: d.Next(); break;
      case O::Prior: d.Prior(); break;
      // result_ is the distance actually moved. From id=6, MoveBy -2 gives -2 and lands on id 4;
      // MoveBy 10 from there can move only 2, so it gives 2 and sets eof.
      case O::MoveBy: result_ = std::to_string(d.MoveBy(std::stoi(arg))); break;
      case O::Walk: {
        std::string visited;
        // Records id@recno for each visible row, so walking the odd-id filter gives 1@1,3@2,5@3
        // because recno counts only visible rows. The walk leaves the dataset at Eof.
        for (d.First(); !d.Eof(); d.Next())
          visited += (visited.empty() ? "" : ",") + Id()->AsString() + "@" + std::to_string(d.RecNo());
        result_ = visited;
        break;
      }
      case O::SetRecNo: d.SetRecNo(std::stoi(arg)); break;
      case O::Edit: d.Edit(); break;
      case O::Insert: d.Insert(); break;
      case O::Append: d.Append(); break;
      case O::Post: d.Post(); break;
      case O::Cancel: d.Cancel(); break;
      case O::Delete: d.Delete(); break;
      case O::Refresh: d.Refresh(); break;
      case O::CheckBrowseMode: d.CheckBrowseMode(); break;
      case O::SetName: Name()->SetAsString(arg); break;
      case O::ClearName: Name()->Clear(); break;
      case O::SetId: Id()->SetAsString(arg); break;
      case O::FieldByName: d.FieldByName(arg); break;
      // Bookmarks are stored under the arg label. GotoBookmark and BookmarkValid use at(), so an
      // unknown label throws std::out_of_range, which RunStep reports as an error.
      case O::Bookmark: bookmarks_[arg] = d.GetBookmark(); break;
      case O::GotoBookmark: d.GotoBookmark(bookmarks_.at(arg)); break;
      case O::CompareBookmarks: {
        // Splits at the first comma: "a," compares a with an empty bookmark, and "," compares two
        // empty ones. With no comma, both substrings are the whole arg, because npos + 1 wraps to
        // 0.
        const size_t comma = arg.find(',');
        result_ = std::to_string(d.CompareBookmarks(Remembered(arg.substr(0, comma)), Remembered(arg.substr(comma + 1))));
        break;
      }
      case O::BookmarkValid: result_ = d.BookmarkValid(bookmarks_.at(arg)) ? "1" : "0"; break;
      case O::Locate: {
        // Suffixes are stripped from the right: "nocase" sets loCaseInsensitive, and any other
        // suffix sets loPartialKey. For example "NAME=AYŞ;nocase;partial" yields both options and
        // keys "NAME=AYŞ".
        TLocateOptions options = 0;
        std::string keys = arg;
        for (size_t semicolon; (semicolon = keys.rfind(';')) != std::string::npos;) {
          const std::string option = keys.substr(semicolon + 1);
          options |= option == "nocase" ? loCaseInsensitive : loPartialKey;
          keys.resize(semicolon);
        }
        // The field name before the first '=' serves as the key field list and also selects how
        // KeyValue converts the value after it.
        const size_t equals = keys.find('=');
        result_ = d.Locate(keys.substr(0, equals), {KeyValue(keys.substr(0, equals), keys.substr(equals + 1))}, options)
                      ? "1"
                      : "0";
        break;
      }
      case O::Lookup: {
        const size_t equals = arg.find('=');
        // Looks up the NAME of the matching row; an empty variant shows as "<empty>". The cases
        // expect no events and an unchanged position.
        const Variant value =
            d.Lookup(arg.substr(0, equals), {KeyValue(arg.substr(0, equals), arg.substr(equals + 1))}, "NAME");
        result_ = value.IsEmpty() ? "<empty>" : VarToStr(value, d.Format());
        break;
      }
      case O::FilterOddIds:
        // The filter handler is installed before SetFiltered(true), so the first filtering pass
        // already uses it.
        d.SetOnFilterRecord([](TDataSet* set, bool& accept) { accept = set->FieldByName("ID")->AsInteger() % 2 != 0; });
        d.SetFiltered(true);
        break;
      case O::Unfilter: d.SetFiltered(false); break;
      case O::DisableControls: d.DisableControls(); break;
      case O::EnableControls: d.EnableControls(); break;
      case O::StampBeforePost:
        // Replaces the recorder, so it logs "BeforePost" itself to keep event traces matching,
        // then overwrites NAME. arg is captured by value because the local string ends with
        // Perform.
        d.BeforePost = [this, arg](TDataSet* set) {
          Log("BeforePost");
          set->FieldByName("NAME")->SetAsString(arg);
        };
        break;
      case O::StampOnNewRecord:
        d.OnNewRecord = [this, arg](TDataSet* set) {
          Log("OnNewRecord");
          set->FieldByName("NAME")->SetAsString(arg);
        };
        break;
      case O::FailBeforePost:
        // Throws from inside BeforePost. AFailedBeforePostKeepsTheEdit expects the error to
        // surface from Post with the edit still pending.
        d.BeforePost = [this, arg](TDataSet*) {
          Log("BeforePost");
          throw EDatabaseError(arg);
        };
        break;
      case O::AddGrid:
        // The arg sets the buffer count, which is the number of rows the grid's window holds (3
        // gives windows such as 1,2,3).
        grid_ = std::make_unique<RecordingGrid>(log_);
        grid_->SetBufferCount(std::stoi(arg));
        grid_->SetDataSource(source_.get());
        WatchSource();
        break;
      case O::AddFieldLink: AddFieldLink(); break;
      case O::FieldLinkEdit: result_ = fieldLink_->Edit() ? "1" : "0"; break;
      case O::FieldLinkType:
        // Stands in for typing into a control: the text is kept in controlText_ and the link is
        // marked modified. It reaches the field only when OnUpdateData copies controlText_ back.
        controlText_ = arg;
        fieldLink_->Modified();
        break;
      case O::FieldLinkReset: fieldLink_->Reset(); break;
      case O::MasterFirst: master_->First(); break;
      case O::MasterNext: master_->Next(); break;
    }
  }

  // controlText_ plays the part of the control's displayed text: OnDataChange copies the field
  // into it, and OnUpdateData copies it back into the field.
  void AddFieldLink() {
    fieldLink_ = std::make_unique<TFieldDataLink>();
    TFieldDataLink& link = *fieldLink_;
    link.OnDataChange = [this](TObject*) {
      controlText_ = fieldLink_->Field() ? fieldLink_->Field()->AsString() : std::string();
      Log("link:data(" + controlText_ + ")");
    };
    link.OnEditingChange = [this](TObject*) { Log(fieldLink_->Editing() ? "link:editing(1)" : "link:editing(0)"); };
    link.OnUpdateData = [this](TObject*) {
      Log("link:update");
      fieldLink_->Field()->SetAsString(controlText_);
    };
    link.OnActiveChange = [this](TObject*) { Log(fieldLink_->Active() ? "link:active(1)" : "link:active(0)"); };
    link.SetFieldName("NAME");
    link.SetDataSource(source_.get());
    WatchSource();
  }

  // An unknown label, including "", yields a default TBookmark, which CompareBookmarks accepts as
  // an empty bookmark.
  TBookmark Remembered(const std::string& name) const {
    auto it = bookmarks_.find(name);
    return it == bookmarks_.end() ? TBookmark() : it->second;
  }

  // ID keys are compared as integers, so a non-numeric value makes stoi throw. Other keys are
  // converted from UTF-8 to code page 1254 so that text such as "ayşe" matches the stored row.
  static Variant KeyValue(const std::string& field, const std::string& text) {
    if (SameName(field, "ID")) return Variant::FromInteger(std::stoi(text));
    return Variant::FromString(Utf8ToCp1254(text));
  }

  // Returns each observable as text. An unrecognised key returns a marker string, so a misspelt
  // key shows up as a mismatch.
  std::string Observe(const std::string& key) {
    TDataSet& d = *dataSet_;
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    if (key == "state") return StateName(d.State());
    if (key == "bof") return flag(d.Bof());
    if (key == "eof") return flag(d.Eof());
    if (key == "modified") return flag(d.Modified());
    if (key == "empty") return flag(d.IsEmpty());
    if (key == "recno") return std::to_string(d.RecNo());
    if (key == "count") return std::to_string(d.RecordCount());
    if (key == "id") return FieldText(Id());
    if (key == "name") return FieldText(Name());
    if (key == "namevar") return VarToStr(Name()->AsVariant(), d.Format());
    if (key == "result") return result_;
    if (key == "fieldtext") return controlText_;
    // Reads as "0" when the case has no field link.
    if (key == "linkmodified") return flag(fieldLink_ && fieldLink_->IsModified());
    if (key == "gridactive") return std::to_string(grid_->ActiveRecord());
    // Moves the grid's active record through each buffered row to read its ID, then restores it,
    // e.g. window=2,3,4 after scrolling one row.
    if (key == "window") {
      std::string ids;
      const int active = grid_->ActiveRecord();
      for (int i = 0; i < grid_->RecordCount(); ++i) {
        grid_->SetActiveRecord(i);
        ids += (i ? "," : "") + Id()->AsString();
      }
      grid_->SetActiveRecord(active);
      return ids;
    }
    if (key == "ids") {
      // Walks the whole dataset with controls disabled so links do not follow the walk. It returns
      // to the saved bookmark and restores the log, so the observation leaves position and log as
      // they were. If the bookmark is empty, the dataset is left where the walk ended.
      const std::vector<std::string> saved = log_;
      d.DisableControls();
      const TBookmark here = d.GetBookmark();
      std::string ids;
      for (d.First(); !d.Eof(); d.Next()) ids += (ids.empty() ? "" : ",") + Id()->AsString();
      if (!here.empty()) d.GotoBookmark(here);
      d.EnableControls();
      log_ = saved;
      return ids;
    }
    return "<unknown key " + key + ">";
  }

  // Failure messages start with "<case name> step N: ", where N counts from 1. The log is cleared
  // first, so only events fired by this step are compared.
  void RunStep(size_t index, const TBehaviourStep& step, std::vector<std::string>& failures) {
    const std::string where = std::string(case_.name) + " step " + std::to_string(index + 1) + ": ";
    log_.clear();
    std::string error;
    bool raised = false;
    // Any std::exception is caught, so an operation failure becomes a checked outcome instead of
    // ending the case.
    try {
      Perform(step);
    } catch (const std::exception& e) {
      raised = true;
      error = e.what();
    }
    if (step.events) {
      std::string fired;
      for (const std::string& entry : log_) fired += (fired.empty() ? "" : " ") + entry;
      if (fired != step.events) failures.push_back(where + "events \"" + fired + "\", expected \"" + step.events + "\"");
    }
    std::string expect = step.expect ? step.expect : "";
    std::string wantError;
    // Everything after "error=" is the wanted message, matched as a substring of what(); the text
    // before it remains for the key=value checks.
    const size_t errorAt = expect.find("error=");
    if (errorAt != std::string::npos) {
      wantError = expect.substr(errorAt + 6);
      expect.resize(errorAt);
    }
    if (errorAt != std::string::npos && (!raised || error.find(wantError) == std::string::npos))
      failures.push_back(where + (raised ? "error \"" + error + "\"" : std::string("no error")) + ", expected one with \"" +
                         wantError + "\"");
    // A step whose expect has no error= entry must not throw.
    if (errorAt == std::string::npos && raised) failures.push_back(where + "unexpected error \"" + error + "\"");
    std::istringstream pairs(expect);
    // Pairs are split on whitespace, so only the trailing error message can contain spaces. A pair
    // without '=' expects an empty value.
    for (std::string pair; pairs >> pair;) {
      const size_t equals = pair.find('=');
      const std::string key = pair.substr(0, equals);
      const std::string want = equals == std::string::npos ? "" : pair.substr(equals + 1);
      std::string have;
      try {
        have = Observe(key);
      } catch (const std::exception& e) {
        have = std::string("<error: ") + e.what() + ">";
      }
      if (have != want) failures.push_back(where + key + " is \"" + have + "\", expected \"" + want + "\"");
    }
  }

  const TDataSetBehaviourCase& case_;
  const TDataSetFactories& factories_;
  // master_ and masterSource_ are created only for cases with master rows.
  std::unique_ptr<TDataSet> master_;
  std::unique_ptr<TDataSource> masterSource_;
  std::unique_ptr<TDataSet> dataSet_;
  std::unique_ptr<TDataSource> source_;
  std::unique_ptr<RecordingGrid> grid_;
  std::unique_ptr<TFieldDataLink> fieldLink_;
  // Labelled bookmarks that live for the whole case, so a later step can return to or compare one
  // taken earlier.
  std::map<std::string, TBookmark> bookmarks_;
  std::vector<std::string> log_;
  // Output of the last querying step, read through the result key; it is not reset between steps.
  std::string result_;
  // Simulated control text, updated by the field link callbacks and by FieldLinkType.
  std::string controlText_;
};

}  // namespace

const std::vector<TDataSetBehaviourCase>& DataSetBehaviourCases() {
  // Built once on first call and shared by every later call.
  static const std::vector<TDataSetBehaviourCase> kCases = MakeCases();
  return kCases;
}

TBehaviourOutcome RunDataSetBehaviourCase(const TDataSetBehaviourCase& behaviourCase,
                                          const TDataSetFactories& factories) {
  // The Run is a temporary: it is destroyed after Execute returns, and the outcome is returned by
  // value.
  return Run(behaviourCase, factories).Execute();
}

}  // namespace platform
