// The crash driver's table workload (KRV_WORKLOAD=tables): rows of a disk table "Sorular"
// (ID integer, NAME text, MEMO memo) inserted, updated and deleted one by one through the
// table layer, each change committed on its own, with BLOB values from empty to several
// pages long. A row's content follows from its id and version, so that what a crash left
// can be read back and checked: the digest covers (id, version, memo size) of every row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/disk/file_layer.h"

namespace korvel::harness {

// Creates the database and runs `changes` changes; `line` writes a line of the ack log
// ("pending <seq> <digest>" before each change, "ack <seq>" after it, "failed <seq> <code>"
// when it raised, which ends the run).
void RunTableWorkload(IKRVFileSystem& fileSystem, const std::string& dbName, uint64_t seed, int changes,
                      const std::function<void(const std::string&)>& line);

// Opens the database and reads the table through the engine: false with a problem when it
// cannot be read or a row's content does not follow from its id and version. `exists` is
// false when the table is not there.
bool ReadTableDigest(const std::string& dbName, bool& exists, uint64_t& digest, std::string& problem);

}  // namespace korvel::harness
