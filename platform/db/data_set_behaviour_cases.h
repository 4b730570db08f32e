// The dataset behaviours that the programs and the engine's components rely on, as a table
// of cases that any dataset can be run against: the framework's tests run it over their
// in-memory fixture, and the engine's table component runs the same table over its tables.
//
// Every case starts from a closed dataset over a table of two columns, ID (integer,
// required) and NAME (text of 20 characters), holding the case's rows in order, with
// default fields; the factory makes it. A case with master rows makes a second dataset over
// them, opens it as the master and lets the factory make the first one its detail on NAME;
// factories without master/detail skip those cases.
//
// A case is a list of steps. Each step runs one operation and then checks
//   events  the events it fired, in order, separated by blanks (null: not checked):
//           the dataset's (BeforeOpen ... OnNewRecord), and once a data link is attached
//           its notifications (grid:..., link:...) and its data source's (source:...);
//   expect  observations "key=value" separated by blanks, each compared as text:
//           state (Inactive, Browse, Edit, Insert), bof, eof, modified, empty (0 or 1),
//           recno, count (RecordCount), id, name (the current row's fields, "null" when
//           NULL), namevar (the text of NAME's variant), result (what the operation
//           answered), ids (the IDs from First to the end, in order; browse state only),
//           window and gridactive (the rows a grid link sees, and its active row),
//           fieldtext and linkmodified (what a field link's control shows, and whether it
//           holds a change), and last of all error=<text>: the operation must raise an
//           error whose message contains the text. Without error= it must not raise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TDataSet;
class TDataSource;

struct TBehaviourRow {
  int32_t id;
  const char* name;  // UTF-8; null for NULL
};

enum class TBehaviourOp : uint8_t {
  Open,
  Close,
  First,
  Last,
  Next,
  Prior,
  MoveBy,            // arg: the distance; result: how far it moved
  Walk,              // First, then Next until Eof; result: "id@recno,..." of every row
  SetRecNo,          // arg: the number
  Edit,
  Insert,
  Append,
  Post,
  Cancel,
  Delete,
  Refresh,
  CheckBrowseMode,
  SetName,           // NAME := arg (UTF-8)
  ClearName,         // NAME := NULL
  SetId,             // ID := arg
  FieldByName,       // looks up the field named arg
  Bookmark,          // remembers the current bookmark as arg
  GotoBookmark,      // goes to the bookmark remembered as arg
  CompareBookmarks,  // arg "a,b" (an empty name is no bookmark); result: -1, 0 or 1
  BookmarkValid,     // arg: a remembered bookmark; result: 0 or 1
  Locate,            // arg "FIELD=value[;nocase][;partial]"; result: 0 or 1
  Lookup,            // arg "ID=n"; result: NAME of that row, "<empty>" when none
  FilterOddIds,      // OnFilterRecord passes odd IDs; Filtered := true
  Unfilter,          // Filtered := false
  DisableControls,
  EnableControls,
  StampBeforePost,   // from now on BeforePost sets NAME := arg
  StampOnNewRecord,  // from now on OnNewRecord sets NAME := arg
  FailBeforePost,    // from now on BeforePost raises an error with the text arg
  AddGrid,           // attaches a data link that sees arg records at a time
  AddFieldLink,      // attaches a field data link on NAME with a control that shows it
  FieldLinkEdit,     // the control asks to edit; result: 0 or 1
  FieldLinkType,     // the user types arg into the control
  FieldLinkReset,    // the control drops its change (Escape)
  MasterFirst,       // moves the master
  MasterNext,
};

struct TBehaviourStep {
  TBehaviourOp op;
  const char* arg;
  const char* events;
  const char* expect;
};

struct TDataSetBehaviourCase {
  const char* name;
  const char* behaviour;  // which of the relied-on behaviours it shows
  std::vector<TBehaviourRow> rows;
  std::vector<TBehaviourRow> masterRows;
  std::vector<TBehaviourStep> steps;
};

struct TDataSetFactories {
  // A closed dataset over ID and NAME holding `rows` in this order.
  std::function<std::unique_ptr<TDataSet>(const std::vector<TBehaviourRow>& rows)> make;
  // Makes `detail` show the rows whose NAME equals the NAME of `master`'s current row, and
  // gives a new detail row the master's NAME. Empty: the master/detail cases are skipped.
  std::function<void(TDataSet& detail, TDataSource& master)> linkDetail;
};

struct TBehaviourOutcome {
  bool skipped = false;
  // One line per failed check, naming the step.
  std::vector<std::string> failures;
};

const std::vector<TDataSetBehaviourCase>& DataSetBehaviourCases();

TBehaviourOutcome RunDataSetBehaviourCase(const TDataSetBehaviourCase& behaviourCase,
                                          const TDataSetFactories& factories);

}  // namespace platform
