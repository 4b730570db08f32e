/*
 * Gives the framework's error helpers. Each one raises and never returns. DatabaseError passes the
 * component's name, or an empty name without a component, to EDatabaseError::FromComponent.
 * DatabaseErrorFmt formats the message first.
 */
#include "platform/db/db_errors.h"

#include <span>

#include "platform/db/component.h"

namespace platform {

void Abort() { throw EAbort(); }

void DatabaseError(std::string_view message, const TComponent* component) {
  throw EDatabaseError::FromComponent(component ? std::string_view(component->Name()) : std::string_view(), message);
}

void DatabaseErrorFmt(std::string_view format, std::initializer_list<korvel::FormatArg> args,
                      const TComponent* component) {
  DatabaseError(korvel::DelphiFormat(format, args), component);
}

}  // namespace platform
