# Access layer against SQLite: a walk of a MEMORY table through the table component, reading
# two strings per row, and locates on an indexed field.
korvel_benchmark(access_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/access_bench.cpp LIBS korvel_access)
