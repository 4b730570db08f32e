# Table layer against SQLite: a memory table's inserts and key lookups (W9), deleting half of
# a table then counting and scanning (W8), and the distinct values of a column into a
# temporary table with little memory (W10).
korvel_benchmark(table_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/table_bench.cpp LIBS korvel_core)
