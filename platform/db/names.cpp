#include "platform/db/names.h"

#include <string>

#include "platform/text/case_mapping.h"
#include "platform/text/code_page_1254.h"

namespace platform {

namespace {

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
  }
  std::string ca, cb;
  // A name with a character the code page cannot hold matches only itself.
  if (!TryUtf8ToCp1254(a, ca) || !TryUtf8ToCp1254(b, cb)) return a == b;
  return SameIdentifier(ca, cb);
}

}  // namespace platform
