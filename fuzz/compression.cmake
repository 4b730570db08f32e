# Decompressors and the compressed BLOB stream fed with arbitrary bytes: every input must end
# in a clean failure or engine error, or in a result that survives a round trip.
foreach(algorithm IN ITEMS zlib bzip ppm)
  korvel_fuzz_target(compression_${algorithm}_fuzz
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/compression_decompress.cpp LIBS korvel_stream)
endforeach()
target_compile_definitions(compression_zlib_fuzz PRIVATE KORVEL_FUZZ_ALGORITHM=1)
target_compile_definitions(compression_bzip_fuzz PRIVATE KORVEL_FUZZ_ALGORITHM=2)
target_compile_definitions(compression_ppm_fuzz PRIVATE KORVEL_FUZZ_ALGORITHM=3)

korvel_fuzz_target(compression_blob_stream_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/compression_blob_stream.cpp LIBS korvel_stream)
