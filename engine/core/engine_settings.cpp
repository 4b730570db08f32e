#include "engine/core/engine_settings.h"

namespace korvel {

TKRVEngineSettings TKRVEngineSettings::Turkish() { return TKRVEngineSettings{}; }

const TKRVEngineSettings& DefaultEngineSettings() {
  static const TKRVEngineSettings settings = TKRVEngineSettings::Turkish();
  return settings;
}

}  // namespace korvel
