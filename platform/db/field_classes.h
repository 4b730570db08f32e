// Every field class of the framework, and the default class of each field type: what a
// dataset makes for a field definition when it has no persistent fields.
#pragma once

#include <string_view>

#include "platform/db/blob_fields.h"
#include "platform/db/boolean_field.h"
#include "platform/db/bytes_fields.h"
#include "platform/db/date_time_fields.h"
#include "platform/db/field.h"
#include "platform/db/numeric_fields.h"
#include "platform/db/string_fields.h"

namespace platform {

// A new field of the default class for `type`, owned by `owner`. "Field '%s' is of an
// unknown type" (with `name`) for a type no field class serves.
TField* CreateFieldOfType(TComponent* owner, TFieldType type, std::string_view name);

}  // namespace platform
