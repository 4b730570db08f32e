# Database files against SQLite files, with and without syncs: bulk insert, autocommit
# inserts, point lookups, an update of an indexed column and long names sharing a prefix.
korvel_benchmark(file_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/file_bench.cpp LIBS korvel_access)
