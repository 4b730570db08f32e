# A parsed WHERE condition (LIKE and a text comparison; integer arithmetic) over 1,000,000
# in-memory rows against SQLite's table scan with the same collation.
korvel_benchmark(expression_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/expression_bench.cpp LIBS korvel_sql)
