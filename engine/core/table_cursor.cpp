/*
 * Out-of-line parts of the table-layer cursor: a cursor without a session uses the system
 * session's id, and by default every record passes the filter.
 */
#include "engine/core/table_cursor.h"

#include "engine/core/page_manager.h"
#include "engine/core/session.h"

namespace korvel {

TKRVTableCursor::TKRVTableCursor() = default;
TKRVTableCursor::~TKRVTableCursor() = default;

int32_t TKRVTableCursor::SessionID() const noexcept { return Session() != nullptr ? Session()->SessionID() : kSystemSessionID; }

bool TKRVTableCursor::RecordPassesFilter(const uint8_t*) { return true; }

}  // namespace korvel
