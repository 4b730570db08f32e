// TKRVEngineSettings: the engine-owned settings that value conversion and comparison use.
// Nothing is taken from the process environment or locale: the number, date and time text
// follow `Format`. Every conversion takes the record explicitly; DefaultEngineSettings() is
// the Turkish profile the system ships with.
//
// String order is not part of these settings: index order is stored in database files, so
// the collation locale is one setting of the whole process (platform/text/collation.h),
// chosen at start-up and fixed when the first database opens.
#pragma once

#include "platform/text/format_settings.h"

namespace korvel {

struct TKRVEngineSettings {
  platform::FormatSettings Format = platform::FormatSettings::Turkish();

  static TKRVEngineSettings Turkish();
};

// The Turkish profile; immutable, safe to share between threads.
const TKRVEngineSettings& DefaultEngineSettings();

}  // namespace korvel
