// krv_repair <db>: repairs a database file as the programs do when they answer yes to the
// repair question: every table copied into "<db>.tmp", the original kept as "<db>.bak" and
// the copy renamed into place. Nothing is asked: a copy with errors does not replace the
// original. Prints "repaired" (exit 0), or the error text (exit 1) with the original left
// as it was. The crash harness runs it on what a killed process left, then verifies.
#include <cstdio>
#include <exception>
#include <string>

#include "engine/access/database.h"
#include "engine/access/engine.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: krv_repair <database file>\n");
    return 2;
  }
  try {
    korvel::TKRVEngine engine;
    korvel::TKRVDatabase database;
    database.SetDatabaseName("REPAIR");
    database.SetDatabaseFileName(argv[1]);
    database.SetSilentMode(true);
    const std::string errors = database.RepairDatabase();
    if (!errors.empty()) {
      std::printf("errors: %s\n", errors.c_str());
      return 1;
    }
    std::printf("repaired\n");
    return 0;
  } catch (const std::exception& error) {
    std::printf("errors: %s\n", error.what());
    return 1;
  }
}
