# The quiz runner's list requests and a topic's question rows through its query component
# over a database file, the start-up to the filled lists, and the same on an SQLite file.
if(KORVEL_BUILD_UI)
  korvel_benchmark(fills_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fills_bench.cpp LIBS apps_quiz velimora_setup)
endif()
