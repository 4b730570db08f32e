// krv_check: runs the structural checker, with the walker of disk tables' content, on a
// database file and prints "ok" or each fault found, one a line. Exit status: 0 without errors, 1 with errors, 2 for wrong use.
#include <cstdio>

#include "engine/disk/structure_checker.h"
#include "engine/disk/table_content_walker.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: krv_check <database file>\n");
    return 2;
  }
  korvel::TKRVDiskTableContentWalker walker;
  const korvel::TKRVCheckReport report = korvel::CheckDatabaseFile(argv[1], &walker);
  for (const std::string& line : report.Lines()) std::printf("%s\n", line.c_str());
  return report.Ok() ? 0 : 1;
}
