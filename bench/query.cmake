# SELECT requests through the query component against SQLite: point lookups, the programs'
# list requests, a scan with LIKE, ORDER BY a text column and positional access.
korvel_benchmark(query_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/query_bench.cpp LIBS korvel_sql)
