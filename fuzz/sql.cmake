# The SQL lexer, the expression parser, the dataset filter parser and whole requests of
# statements on arbitrary text: every input must end in an engine error or a result, and what
# parses must write text that parses back to the same tree.
if(TARGET korvel_sql)
  foreach(part IN ITEMS lexer expression filter statement)
    korvel_fuzz_target(sql_${part}_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sql_${part}_fuzz.cpp LIBS korvel_sql)
  endforeach()
endif()
