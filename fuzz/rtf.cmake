# The RTF reader on arbitrary bytes: it must never crash or hang, and what the writer makes
# of its result must read back to the same plain text.
korvel_fuzz_target(rtf_reader_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rtf_reader_fuzz.cpp LIBS platform_rtf)
