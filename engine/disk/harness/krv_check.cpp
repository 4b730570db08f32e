// krv_check: runs the structural checker on a database file and prints "ok" or each fault
// found, one a line. Exit status: 0 without errors, 1 with errors, 2 for wrong use.
#include <cstdio>

#include "engine/disk/structure_checker.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: krv_check <database file>\n");
    return 2;
  }
  const korvel::TKRVCheckReport report = korvel::CheckDatabaseFile(argv[1]);
  for (const std::string& line : report.Lines()) std::printf("%s\n", line.c_str());
  return report.Ok() ? 0 : 1;
}
