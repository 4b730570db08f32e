/*
 * Keeps the registered dialogs in one process-wide atomic pointer; release and acquire order
 * publishes the object with its setup to every reader.
 */
#include "engine/access/database_dialogs.h"

#include <atomic>

namespace korvel {

namespace {
std::atomic<IKRVDatabaseDialogs*> gDialogs{nullptr};
}

void SetDatabaseDialogs(IKRVDatabaseDialogs* dialogs) noexcept { gDialogs.store(dialogs, std::memory_order_release); }

IKRVDatabaseDialogs* DatabaseDialogs() noexcept { return gDialogs.load(std::memory_order_acquire); }

}  // namespace korvel
