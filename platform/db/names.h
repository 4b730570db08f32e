// Names of fields, parameters, indexes and components compare without regard to letter
// case through the engine's locale-free identifier fold (platform/text/case_mapping.h),
// applied to their code page 1254 form: "Sira", "SIRA" and "sıra" are one name. Names on
// this side of the framework are UTF-8.
#pragma once

#include <string_view>

namespace platform {

bool SameName(std::string_view a, std::string_view b);

}  // namespace platform
