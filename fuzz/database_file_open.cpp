// Fuzz target: the input makes a database file. With an odd first byte the rest of the input
// is the file; with an even one, the rest is a list of 3-byte patches (2 bytes of position,
// 1 byte to XOR in) applied to a sound database with one table, so that damage reaches deep
// into its pages. Opening the file, connecting, reading the table list and every table's
// internal files, and running the structural checker must end in an engine error or
// succeed; none of it may write a byte of the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/common/exception.h"
#include "engine/disk/disk_database.h"
#include "engine/disk/harness/sample_table.h"
#include "engine/disk/internal_direct_file.h"
#include "engine/disk/page_types.h"
#include "engine/disk/structure_checker.h"
#include "platform/os/temporary_file.h"

using namespace korvel;

namespace {

std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A sound database with one table and its three files, made once.
const std::vector<uint8_t>& Template(const std::string& path) {
  static const std::vector<uint8_t> bytes = [&] {
    {
      TKRVDiskDatabase creator;
      creator.CreateDatabase(path, {});
    }
    TKRVDiskDatabase db;
    db.OpenDatabase(path, {});
    db.Connect(false);
    const TKRVTableListEntry table = AddSampleTable(db, "Velimora", std::vector<uint8_t>(6000, 'x'));
    // Counters over two pages, so that damage meets a chain.
    TKRVInternalDBTransactedAccessFile counters(db.PageManager(), ptTableMostUpdated);
    counters.Open(table.MostUpdatedPageNo);
    const std::vector<uint8_t> values(5000, 'c');
    counters.WriteFile(kSystemSessionID, values.data(), 0, 0, static_cast<int32_t>(values.size()));
    db.Commit(kSystemSessionID, false);
    db.Disconnect(0);
    std::vector<uint8_t> b = Read(path);
    unlink(path.c_str());
    return b;
  }();
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = platform::TemporaryFolder() + "/krv-fuzz-" + std::to_string(getpid()) + ".eda";
  if (size == 0) return 0;
  std::vector<uint8_t> file;
  if (data[0] % 2 == 1) {
    file.assign(data + 1, data + size);
  } else {
    file = Template(path);
    for (size_t i = 1; i + 3 <= size; i += 3) file[(data[i] | data[i + 1] << 8) % file.size()] ^= data[i + 2];
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  }
  try {
    TKRVDiskDatabase db;
    db.SetLockRetry(1, 0);
    db.OpenDatabase(path, {});
    db.Connect(false);
    TKRVDiskPageManager& pages = db.PageManager();
    for (const std::string& name : db.TableNames()) {
      const TKRVTableListEntry table = db.GetTableInfo(name);
      try {
        TKRVInternalDBTransactedAccessFile meta(pages, ptTableMetaData), counters(pages, ptTableMostUpdated);
        meta.Open(table.MetadataPageNo);
        meta.ReadAll(0);
        counters.Open(table.MostUpdatedPageNo);
        counters.ReadAll(0);
        TKRVInternalDBDirectAccessFile locks(pages, ptTableLocks);
        locks.Open(table.LocksPageNo);
      } catch (const EKRVException&) {
      }
    }
    db.Disconnect(0);
  } catch (const EKRVException&) {
  }
  CheckDatabaseFile(path);
  if (Read(path) != file) std::abort();
  unlink(path.c_str());
  unlink((path + "-journal").c_str());
  return 0;
}
