#include "platform/text/code_page_1254.h"

#include <algorithm>
#include <array>

#include "platform/text/unicode_text.h"

namespace platform {

namespace {

// Bytes 0x80..0x9F; every other byte maps to itself except the six Turkish letters below.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x008E, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x009E, 0x0178};

constexpr std::array<char16_t, 256> MakeToUnicode() {
  std::array<char16_t, 256> t{};
  for (int b = 0; b < 256; ++b) t[b] = static_cast<char16_t>(b);
  for (int b = 0x80; b < 0xA0; ++b) t[b] = kHigh[b - 0x80];
  t[0xD0] = 0x011E;  // Ğ
  t[0xDD] = 0x0130;  // İ
  t[0xDE] = 0x015E;  // Ş
  t[0xF0] = 0x011F;  // ğ
  t[0xFD] = 0x0131;  // ı
  t[0xFE] = 0x015F;  // ş
  return t;
}

constexpr std::array<char16_t, 256> kToUnicode = MakeToUnicode();

struct ReverseEntry {
  char16_t unicode;
  uint8_t byte;
};

// Every byte whose character is not the byte's own value, sorted by character.
constexpr std::array<ReverseEntry, 64> MakeReverse(size_t& count) {
  std::array<ReverseEntry, 64> r{};
  count = 0;
  for (int b = 0x80; b < 256; ++b)
    if (kToUnicode[b] != b) r[count++] = {kToUnicode[b], static_cast<uint8_t>(b)};
  // insertion sort (constexpr)
  for (size_t i = 1; i < count; ++i)
    for (size_t j = i; j > 0 && r[j - 1].unicode > r[j].unicode; --j) {
      ReverseEntry tmp = r[j];
      r[j] = r[j - 1];
      r[j - 1] = tmp;
    }
  return r;
}

struct ReverseTable {
  std::array<ReverseEntry, 64> entries;
  size_t count;
};

constexpr ReverseTable MakeReverseTable() {
  size_t count = 0;
  auto entries = MakeReverse(count);
  return {entries, count};
}

constexpr ReverseTable kReverse = MakeReverseTable();

template <class Next>
bool Encode(Next next, std::string& out, char32_t* unmappable, bool lossy) {
  bool exact = true;
  char32_t cp;
  while (next(cp)) {
    uint8_t b;
    if (UnicodeToCp1254(cp, b)) {
      out.push_back(static_cast<char>(b));
      continue;
    }
    if (exact && unmappable) *unmappable = cp;
    exact = false;
    if (!lossy) return false;
    out.push_back('?');
  }
  return exact;
}

}  // namespace

char16_t Cp1254ToUnicode(uint8_t byte) noexcept { return kToUnicode[byte]; }

bool UnicodeToCp1254(char32_t cp, uint8_t& byte) noexcept {
  if (cp < 0x100 && kToUnicode[cp] == cp) {
    byte = static_cast<uint8_t>(cp);
    return true;
  }
  auto begin = kReverse.entries.begin();
  auto end = begin + static_cast<std::ptrdiff_t>(kReverse.count);
  auto it = std::lower_bound(begin, end, cp, [](const ReverseEntry& e, char32_t c) { return e.unicode < c; });
  if (it != end && it->unicode == cp) {
    byte = it->byte;
    return true;
  }
  return false;
}

void Cp1254ToUtf16(std::string_view text, char16_t* out) noexcept {
  for (size_t i = 0; i < text.size(); ++i) out[i] = kToUnicode[static_cast<unsigned char>(text[i])];
}

std::u16string Cp1254ToUtf16(std::string_view text) {
  std::u16string out(text.size(), u'\0');
  Cp1254ToUtf16(text, out.data());
  return out;
}

std::string Cp1254ToUtf8(std::string_view text) {
  // Sized exactly first, so that the result is the only allocation (field text is read
  // through here for every row a program walks).
  size_t size = 0;
  for (unsigned char c : text) size += c < 0x80 ? 1 : (kToUnicode[c] < 0x800 ? 2 : 3);
  if (size == text.size()) return std::string(text);
  std::string out(size, '\0');
  char* p = out.data();
  for (unsigned char c : text) {
    const char16_t u = kToUnicode[c];
    if (u < 0x80) {
      *p++ = static_cast<char>(u);
    } else if (u < 0x800) {
      *p++ = static_cast<char>(0xC0 | (u >> 6));
      *p++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      *p++ = static_cast<char>(0xE0 | (u >> 12));
      *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *p++ = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

static auto Utf16Reader(std::u16string_view text) {
  return [text, pos = size_t(0)](char32_t& cp) mutable {
    if (pos >= text.size()) return false;
    cp = NextUtf16CodePoint(text, pos);
    return true;
  };
}

static auto Utf8Reader(std::string_view text) {
  return [text, pos = size_t(0)](char32_t& cp) mutable {
    if (pos >= text.size()) return false;
    cp = NextUtf8CodePoint(text, pos);
    return true;
  };
}

std::string Utf16ToCp1254(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  Encode(Utf16Reader(text), out, nullptr, true);
  return out;
}

std::string Utf8ToCp1254(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Encode(Utf8Reader(text), out, nullptr, true);
  return out;
}

bool TryUtf16ToCp1254(std::u16string_view text, std::string& out, char32_t* unmappable) {
  out.clear();
  return Encode(Utf16Reader(text), out, unmappable, false);
}

bool TryUtf8ToCp1254(std::string_view text, std::string& out, char32_t* unmappable) {
  out.clear();
  return Encode(Utf8Reader(text), out, unmappable, false);
}

}  // namespace platform
