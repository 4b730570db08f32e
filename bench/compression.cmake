# Compression and decompression of RTF question text with every algorithm and mode, and
# random reads of a block-compressed BLOB value.
korvel_benchmark(compression_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/compression_bench.cpp LIBS korvel_stream platform_text)
