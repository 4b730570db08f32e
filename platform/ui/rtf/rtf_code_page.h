// The code pages of 8-bit text in RTF. A font's character set names the code page of its
// bytes; a font without one uses the document's ANSI code page. Turkish (1254) and Western
// (1252) text is decoded by built-in tables; every other Windows code page (including the
// double-byte ones) is decoded by ICU. A code page that neither knows is read as 1254.
//
// A symbol font's bytes are glyph numbers, not letters: its printable bytes 0x20 to 0xFF
// become the private-use characters U+F020 to U+F0FF (U+F000 + byte), where a symbol font
// keeps its glyphs and where a Windows rich edit puts them; its control bytes below 0x20
// (tab, line ends) keep their meaning, as in every other code page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

constexpr int kSymbolCodePage = 42;
constexpr char16_t kSymbolGlyphBase = 0xF000;

// The symbol-font byte that reads as `c`: true for U+F020 to U+F0FF.
bool SymbolGlyphByte(char32_t c, uint8_t& byte);

// The code page of a font character set; the document's ANSI code page for the default
// character set 1 and for an unknown one.
int CodePageOfCharset(int charset, int ansiCodePage);

// Decodes byte strings, keeping one ICU converter a code page for reuse.
class CodePageDecoder {
 public:
  CodePageDecoder();
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  void Append(int codePage, std::string_view bytes, std::u16string& out);

 private:
  struct Converter;
  Converter* Find(int codePage);
  std::map<int, std::unique_ptr<Converter>> converters_;
};

}  // namespace platform
