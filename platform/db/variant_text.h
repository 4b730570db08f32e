// The text of a platform Variant, as a program shows it: UTF-8, "" for Empty and Null (so
// a NULL field's value converts to an empty text), numbers and dates written with the given
// settings, booleans as the settings' true and false texts. varString values are code page
// 1254 text (or, from a BLOB field, bytes taken as such).
#pragma once

#include <string>

#include "platform/db/variant.h"
#include "platform/text/format_settings.h"

namespace platform {

std::string VarToStr(const Variant& value, const FormatSettings& settings);

}  // namespace platform
