# Arbitrary bytes opened as a database file: every input ends in an engine error or in a
# database whose system structures read without a crash, a hang or a write.
korvel_fuzz_target(database_file_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/database_file_open.cpp LIBS korvel_disk)
