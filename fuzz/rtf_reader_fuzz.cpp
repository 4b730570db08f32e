// Reads any bytes as rich text, writes the result as RTF and reads that again: the reader
// must survive every input, and the writer's output must carry the same plain text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ui/rtf/rtf_reader.h"
#include "platform/ui/rtf/rtf_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const platform::RtfDocument first = platform::ReadRichText(input);
  const std::string written = platform::WriteRtf(first);
  const platform::RtfDocument second = platform::ReadRtf(written);
  if (platform::PlainText(first) != platform::PlainText(second)) std::abort();
  if (platform::WriteRtf(second) != platform::WriteRtf(platform::ReadRtf(platform::WriteRtf(second)))) std::abort();
  return 0;
}
