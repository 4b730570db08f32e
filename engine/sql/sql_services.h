// The services that the SQL layer supplies to the layers below it, which declare hooks for
// them and cannot call upward: today the compiler of field defaults that are expressions
// (engine/core/default_expression.h).
//
// RegisterSqlServices is the engine-start call of the SQL layer: a program, tool or test
// that uses the engine calls it once at start, before it opens a database (a static library
// drops registrations made by static initialisers of objects nothing refers to, so there are
// none). Calling it again changes nothing.
#pragma once

namespace korvel {

void RegisterSqlServices();

}  // namespace korvel
