/*
 * Maps RTF font character sets to code pages and turns byte strings into UTF-16. Code pages 1254
 * and 1252 use built-in tables, symbol fonts use a fixed private-use mapping, and every other code
 * page uses a cached ICU converter. CodePageDecoder::Find opens one converter per code page on
 * first use and keeps it in converters_, whether or not it opened. Append picks the path on each
 * call and falls back to the 1254 table whenever ICU cannot decode.
 */
#include "platform/ui/rtf/rtf_code_page.h"

#include <unicode/ucnv.h>

#include <string>

#include "platform/text/code_page_1254.h"

namespace platform {

// Charsets not listed here, including the default charset 1, take the document's ANSI code page.
int CodePageOfCharset(int charset, int ansiCodePage) {
  switch (charset) {
    case 0: return 1252;
    case 2: return kSymbolCodePage;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return ansiCodePage;
  }
}

bool SymbolGlyphByte(char32_t c, uint8_t& byte) {
  // Bytes below 0x20 are never mapped into the glyph range, so only U+F020 to U+F0FF invert; for
  // example, U+F041 gives byte 0x41.
  if (c < kSymbolGlyphBase + 0x20u || c > kSymbolGlyphBase + 0xFFu) return false;
  byte = static_cast<uint8_t>(c - kSymbolGlyphBase);
  return true;
}

namespace {

// Code page 1252 differs from 1254 in eight bytes: the six Turkish letters and two that
// 1254 leaves undefined.
char16_t Cp1252ToUnicode(uint8_t byte) {
  switch (byte) {
    case 0x8E: return 0x017D;
    case 0x9E: return 0x017E;
    // For these six bytes code page 1252 matches Latin-1, so the byte value is itself the code
    // point.
    case 0xD0: case 0xDD: case 0xDE: case 0xF0: case 0xFD: case 0xFE: return byte;
    default: return Cp1254ToUnicode(byte);
  }
}

std::string IcuName(int codePage) {
  switch (codePage) {
    case 10000: return "macintosh";
    case 437: return "ibm-437";
    case 850: return "ibm-850";
    case 932: return "windows-31j";
    case 936: return "windows-936";
    case 949: return "windows-949";
    case 950: return "windows-950";
    case 874: return "windows-874";
    // Code pages not listed are tried under ICU's windows-N name; a name ICU does not know leaves
    // the converter without a handle.
    default: return "windows-" + std::to_string(codePage);
  }
}

}  // namespace

struct CodePageDecoder::Converter {
  UConverter* handle = nullptr;
  ~Converter() {
    if (handle != nullptr) ucnv_close(handle);
  }
};

CodePageDecoder::CodePageDecoder() = default;
CodePageDecoder::~CodePageDecoder() = default;

CodePageDecoder::Converter* CodePageDecoder::Find(int codePage) {
  auto found = converters_.find(codePage);
  if (found != converters_.end()) return found->second.get();
  auto converter = std::make_unique<Converter>();
  UErrorCode status = U_ZERO_ERROR;
  converter->handle = ucnv_open(IcuName(codePage).c_str(), &status);
  // A failed open that still returned a handle is closed, leaving a null handle as the mark of an
  // unusable code page.
  if (U_FAILURE(status) && converter->handle != nullptr) {
    ucnv_close(converter->handle);
    converter->handle = nullptr;
  }
  // Remembered even when ICU does not know the code page, so it is asked only once.
  return converters_.emplace(codePage, std::move(converter)).first->second.get();
}

void CodePageDecoder::Append(int codePage, std::string_view bytes, std::u16string& out) {
  if (bytes.empty()) return;
  // Symbol bytes from 0x20 upward become U+F000 plus the byte, so 0x41 becomes U+F041; control
  // bytes keep their values.
  if (codePage == kSymbolCodePage) {
    for (char b : bytes) {
      const auto byte = static_cast<uint8_t>(b);
      out.push_back(static_cast<char16_t>(byte >= 0x20 ? kSymbolGlyphBase + byte : byte));
    }
    return;
  }
  if (codePage == 1252) {
    for (char b : bytes) out.push_back(Cp1252ToUnicode(static_cast<uint8_t>(b)));
    return;
  }
  // Code page 1254 bypasses ICU for the built-in table. The size limit keeps 2 * size + 2 within
  // the int32_t length that ICU takes.
  if (codePage != 1254 && bytes.size() < (1u << 28)) {
    Converter* converter = Find(codePage);
    if (converter->handle != nullptr) {
      // The converter is shared across calls, so state left by an earlier byte string, such as
      // half a double-byte character, is cleared first.
      ucnv_reset(converter->handle);
      const size_t start = out.size();
      // A byte never yields more than two UTF-16 units.
      out.resize(start + 2 * bytes.size() + 2);
      UErrorCode status = U_ZERO_ERROR;
      const int32_t length =
          ucnv_toUChars(converter->handle, reinterpret_cast<UChar*>(out.data() + start),
                        static_cast<int32_t>(out.size() - start), bytes.data(), static_cast<int32_t>(bytes.size()),
                        &status);
      if (U_SUCCESS(status) && length >= 0) {
        out.resize(start + static_cast<size_t>(length));
        return;
      }
      // On an ICU error the partial output is discarded, and the bytes are decoded again by the
      // 1254 table below.
      out.resize(start);
    }
  }
  for (char b : bytes) out.push_back(Cp1254ToUnicode(static_cast<uint8_t>(b)));
}

}  // namespace platform
