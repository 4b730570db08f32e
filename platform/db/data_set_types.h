// The small types of the dataset framework: states, data events, record fetch modes and
// results, bookmark flags, field kinds and the option sets. Ordinals are those of the
// platform the engine was written for (a state or event number can appear in a message).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

class TDataSet;
class TField;
class EDatabaseError;

enum TDataSetState : uint8_t {
  dsInactive = 0,
  dsBrowse = 1,
  dsEdit = 2,
  dsInsert = 3,
  dsSetKey = 4,
  dsCalcFields = 5,
  dsFilter = 6,
  dsNewValue = 7,
  dsOldValue = 8,
  dsCurValue = 9,
  dsBlockRead = 10,
  dsInternalCalc = 11,
};

// dsEditModes: edit, insert, set-key.
constexpr bool IsEditMode(TDataSetState s) noexcept { return s == dsEdit || s == dsInsert || s == dsSetKey; }
// The states in which fields may be written: the edit modes and the temporary states of
// calculation, filtering and the new value.
constexpr bool IsWriteMode(TDataSetState s) noexcept {
  return IsEditMode(s) || s == dsCalcFields || s == dsFilter || s == dsNewValue || s == dsInternalCalc;
}

// What a dataset tells its data sources and links.
enum TDataEvent : uint8_t {
  deFieldChange = 0,      // a field's value changed (the field is given)
  deRecordChange = 1,     // the active record changed as a whole (Edit)
  deDataSetChange = 2,    // the buffers were rebuilt (open, First, Last, Post, Cancel ...)
  deDataSetScroll = 3,    // the active record moved (the ring shift is given)
  deLayoutChange = 4,     // fields were added, removed or changed
  deUpdateRecord = 5,     // controls must write their pending values (Post, UpdateRecord)
  deUpdateState = 6,      // the dataset's state changed
  deCheckBrowseMode = 7,  // a move or post is about to happen
  deFocusControl = 10,    // the control of the given field should take the focus
};

enum TGetMode : uint8_t { gmCurrent = 0, gmNext = 1, gmPrior = 2 };
enum TGetResult : uint8_t { grOK = 0, grBOF = 1, grEOF = 2, grError = 3 };
// The same numbers as the flag byte of the engine's record buffers.
enum TBookmarkFlag : uint8_t { bfCurrent = 0, bfBOF = 1, bfEOF = 2, bfInserted = 3 };

enum TFieldKind : uint8_t { fkData = 0, fkCalculated = 1, fkLookup = 2, fkInternalCalc = 3 };

enum TDataAction : uint8_t { daFail = 0, daAbort = 1, daRetry = 2 };

enum TBlobStreamMode : uint8_t { bmRead = 0, bmWrite = 1, bmReadWrite = 2 };

// Option sets, as bit masks.
enum TResyncModeFlag : uint8_t { rmExact = 1, rmCenter = 2 };
using TResyncMode = uint8_t;
enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;
enum TFilterOption : uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = uint8_t;

// A bookmark: the BookmarkSize bytes a dataset copies out of a record buffer. Empty means
// no bookmark.
using TBookmark = std::vector<uint8_t>;

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, const EDatabaseError& error, TDataAction& action)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;

}  // namespace platform
