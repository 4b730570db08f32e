// Conversion rules, by source:
//
// text (stFixedChar, stString, stFixedWideChar, stWideString, stMemo, stWideMemo)
//   -> text          the text; 1254 and UTF-16 convert through the code page; a memo gets a
//                    terminator (an empty memo gives the empty string)
//   -> stShortInt, stSmallInt, stInteger, stByte, stWord, stCardinal
//                    32-bit integer parse, truncated to the target width without range check
//   -> stLargeInt    strings: 64-bit parse; memos: 32-bit parse, sign-extended
//   -> floats        float parse with "." as decimal separator
//   -> stDate, stTime, stDateTime
//                    1254 strings: the ISO patterns first ("YYYY-MM-DD hh:mm:ss", then
//                    "YYYY-MM-DD"; "hh:mm:ss" for times), then the settings' parse; wide
//                    text and memos: the settings' parse only
//   -> stBoolean     true exactly when the upper-cased text is "1" or "TRUE"
//   -> stCurrency    currency parse (settings' decimal separator, four decimals)
//   -> stBlob        the text's bytes with terminator (stString or stWideString bytes)
// integers
//   -> text          decimal; -> integers: sign- or zero-extended, truncated to the width;
//   -> floats, stCurrency: the exact value; -> stDate, stTime: the number itself;
//   -> stDateTime: day = the number, 0 ms; -> stBoolean: number <> 0
// floats, stCurrency
//   -> text          floats: general text, 15 significant digits, the settings' separator;
//                    currency: rounded to four decimals, currency text
//   -> integers      truncated toward zero (out of 64-bit range fails), then to the width
//   -> floats, stCurrency: the value rounded to the target (beyond its range fails)
//   floats only:  -> stDate: trunc(x); -> stTime: trunc(x) mod 86400000;
//                 -> stDateTime: day trunc(x), ms trunc(|frac(x)| * 86400000)
//   -> stBoolean     x <> 0
// stDate  -> text (short date; the no-date day gives ""), numbers (the day number),
//            stTime (day mod 86400000), stDateTime (day, 0 ms), stBoolean (not no-date)
// stTime  -> text (long time; 0 ms gives ""), numbers and stDate (the milliseconds),
//            stDateTime (no-date day, ms), stBoolean (ms <> 0)
// stDateTime -> text (date and time; no-date day and 0 ms give "", a no-date day otherwise
//            the time alone), integers (the day), floats and stCurrency (day, 0 for no-date,
//            + ms / 86400000), stDate, stTime (the parts), stBoolean (not both empty)
// stBoolean -> 1254 text "True"/"False"; wide text the settings' texts; integers, floats
//            and stBoolean 1 or 0
// Everything else, and anything from or to stBytes and stVarBytes, from stBlob or to stMemo
// and stWideMemo, is not covered (30052).
#include "engine/core/value_conversion.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/common/exception.h"
#include "engine/common/little_endian.h"
#include "engine/core/extended_real.h"
#include "engine/core/native_value.h"
#include "platform/text/code_page_1254.h"
#include "platform/text/date_text.h"
#include "platform/text/number_text.h"

namespace korvel {

namespace {

using platform::kMsPerDay;

[[noreturn]] void NotCovered(TKRVStorageType from, TKRVStorageType to) {
  throw KRVError(30052, StorageTypeName(from), StorageTypeName(to));
}

[[noreturn]] void Failed(TKRVStorageType from, TKRVStorageType to) {
  throw KRVError(30051, StorageTypeName(from), StorageTypeName(to));
}

bool IsTextSource(uint8_t t) { return IsStringType(t) || t == stMemo || t == stWideMemo; }
bool IsWideSource(uint8_t t) { return IsWideStringType(t) || t == stWideMemo; }

// The 1254 text of an ANSI source: up to the terminator (or the end of the bytes) for
// strings, all bytes for a memo.
std::string_view AnsiText(const void* source, int32_t size, TKRVStorageType type) {
  const char* p = static_cast<const char*>(source);
  if (!p || size <= 0) return {};
  const auto bytes = static_cast<size_t>(size);
  return std::string_view(p, type == stMemo ? bytes : SlotTextLength(p, bytes, false));
}

// The UTF-16 text of a wide source (bytes may be unaligned, so they are copied): up to the
// terminator for strings, every code unit for a memo.
std::u16string WideText(const void* source, int32_t size, TKRVStorageType type) {
  if (!source || size < 2) return {};
  const auto bytes = static_cast<size_t>(size);
  std::u16string out(type == stWideMemo ? bytes / 2 : SlotTextLength(source, bytes, true), u'\0');
  LoadWideUnits(source, out.size(), out.data());
  return out;
}

KRVBuffer MakeAnsi(std::string_view text, int32_t& resultSize) {
  KRVBuffer out(text.size() + 1);
  if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
  resultSize = static_cast<int32_t>(text.size() + 1);
  return out;
}

// Wide text bytes: `units` code units from `source` (bytes in stored order, possibly
// unaligned) and the terminator. The host is little-endian (little_endian.h), so a
// char16_t array already is the stored form.
KRVBuffer MakeWideFromUnits(const void* source, size_t units, int32_t& resultSize) {
  KRVBuffer out((units + 1) * 2);
  if (units > 0) std::memcpy(out.data(), source, units * 2);
  resultSize = static_cast<int32_t>((units + 1) * 2);
  return out;
}

KRVBuffer MakeWide(std::u16string_view text, int32_t& resultSize) {
  return MakeWideFromUnits(text.data(), text.size(), resultSize);
}

// Reads a source of a fixed-size type into a zeroed local copy, so a short buffer is never
// overread.
struct FixedSource {
  uint8_t bytes[16] = {};
  FixedSource(const void* source, int32_t size, TKRVStorageType type) {
    const int32_t need = FixedStorageTypeSize(type);
    const int32_t n = source ? std::min(need, std::max<int32_t>(size, 0)) : 0;
    if (n > 0) std::memcpy(bytes, source, static_cast<size_t>(n));
  }
};

int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Writes integer v truncated to an integer target's width.
int32_t StoreInteger(int64_t v, TKRVStorageType type, uint8_t* out) {
  return StoreIntegerValue(out, type, static_cast<uint64_t>(v));
}

// Writes x rounded to a float or currency target; false when it is beyond the target's range.
bool StoreFloat(long double x, TKRVStorageType type, uint8_t* out, int32_t& size) {
  if (!StoreFloatValue(out, type, x, TKRVFloatOverflow::Refuse)) return false;
  size = FixedStorageTypeSize(type);
  return true;
}

int32_t StoreBoolean(bool v, uint8_t* out) {
  StoreU16(out, v ? 0xFFFF : 0);
  return 2;
}

int32_t StoreDateTime(int32_t day, int32_t ms, uint8_t* out) {
  StoreI32(out, day);
  StoreI32(out + 4, ms);
  return 8;
}

// Integer value -> fixed target (also used for day numbers and milliseconds as numbers).
bool IntegerToFixed(int64_t v, TKRVStorageType to, uint8_t* out, int32_t& size) {
  if (IsIntegerType(to)) {
    size = StoreInteger(v, to, out);
    return true;
  }
  if (IsFloatType(to) || to == stCurrency) return StoreFloat(static_cast<long double>(v), to, out, size);
  switch (to) {
    case stDate:
    case stTime:
      StoreI32(out, Low32(v));
      size = 4;
      return true;
    case stDateTime: size = StoreDateTime(Low32(v), 0, out); return true;
    case stBoolean: size = StoreBoolean(v != 0, out); return true;
    default: return false;
  }
}

// Whether an uppercased text is "1" or "TRUE".
bool TextIsTrue(std::string_view text) {
  if (text == "1") return true;
  if (text.size() != 4) return false;
  static constexpr char kTrue[] = "TRUE";
  for (size_t i = 0; i < 4; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kTrue[i]) return false;
  }
  return true;
}

bool ParseDate(std::string_view text, bool tryIso, const platform::FormatSettings& fs, int32_t& day) {
  int32_t ms = 0;
  if (tryIso && (platform::TryParseIsoDateTime(text, day, ms) || platform::TryParseIsoDate(text, day))) return true;
  return platform::TryStrToDate(text, fs, day);
}

bool ParseTime(std::string_view text, bool tryIso, const platform::FormatSettings& fs, int32_t& ms) {
  if (tryIso && platform::TryParseIsoTime(text, ms)) return true;
  return platform::TryStrToTime(text, fs, ms);
}

bool ParseDateTime(std::string_view text, bool tryIso, const platform::FormatSettings& fs, int32_t& day, int32_t& ms) {
  if (tryIso) {
    if (platform::TryParseIsoDateTime(text, day, ms)) return true;
    if (platform::TryParseIsoDate(text, day)) {
      ms = 0;
      return true;
    }
  }
  return platform::TryStrToDateTime(text, fs, day, ms);
}

// Text source -> fixed target. False when the text does not convert.
bool TextToFixed(const void* source, int32_t size, TKRVStorageType from, TKRVStorageType to, uint8_t* out,
                 int32_t& outSize, const TKRVEngineSettings& settings) {
  // An ANSI source is read where it lies; only a wide one is turned into 1254 text.
  std::string wideAsAnsi;
  std::string_view text;
  if (IsWideSource(from)) {
    wideAsAnsi = platform::Utf16ToCp1254(WideText(source, size, from));
    text = wideAsAnsi;
  } else {
    text = AnsiText(source, size, from);
  }
  const bool isMemo = from == stMemo || from == stWideMemo;
  if (to == stLargeInt) {
    int64_t v = 0;
    if (isMemo) {
      int32_t v32 = 0;
      if (!platform::TryStrToInt(text, v32)) return false;
      v = v32;
    } else if (!platform::TryStrToInt64(text, v)) {
      return false;
    }
    outSize = StoreInteger(v, to, out);
    return true;
  }
  if (IsIntegerType(to)) {
    int32_t v = 0;
    if (!platform::TryStrToInt(text, v)) return false;
    outSize = StoreInteger(v, to, out);
    return true;
  }
  if (to == stExtended) {
    long double x = 0;
    if (!platform::TryStrToFloat(text, x)) return false;
    return StoreFloat(x, to, out, outSize);
  }
  if (IsFloatType(to)) {
    // Single and double values are parsed straight into a double: correctly rounded, and
    // far cheaper than the extended parse.
    double x = 0;
    if (!platform::TryStrToFloat(text, x)) return false;
    return StoreFloat(x, to, out, outSize);
  }
  const bool tryIso = IsAnsiStringType(from);
  switch (to) {
    case stDate: {
      int32_t day = 0;
      if (!ParseDate(text, tryIso, settings.Format, day)) return false;
      StoreI32(out, day);
      outSize = 4;
      return true;
    }
    case stTime: {
      int32_t ms = 0;
      if (!ParseTime(text, tryIso, settings.Format, ms)) return false;
      StoreI32(out, ms);
      outSize = 4;
      return true;
    }
    case stDateTime: {
      int32_t day = 0, ms = 0;
      if (!ParseDateTime(text, tryIso, settings.Format, day, ms)) return false;
      outSize = StoreDateTime(day, ms, out);
      return true;
    }
    case stBoolean: outSize = StoreBoolean(TextIsTrue(text), out); return true;
    case stCurrency: {
      double amount = 0;
      if (!platform::TryStrToCurr(text, settings.Format, amount)) return false;
      StoreF64(out, amount);
      outSize = 8;
      return true;
    }
    default: NotCovered(from, to);
  }
}

// Float or currency source -> fixed target.
bool FloatToFixed(long double x, TKRVStorageType from, TKRVStorageType to, uint8_t* out, int32_t& size) {
  if (IsIntegerType(to)) {
    int64_t v = 0;
    if (!platform::TryTruncToInt64(x, v)) return false;
    size = StoreInteger(v, to, out);
    return true;
  }
  if (IsFloatType(to) || to == stCurrency) return StoreFloat(x, to, out, size);
  if (to == stBoolean) {
    size = StoreBoolean(x != 0, out);
    return true;
  }
  if (from == stCurrency || !IsDateTimeType(to)) NotCovered(from, to);
  int64_t whole = 0;
  if (!platform::TryTruncToInt64(x, whole)) return false;
  switch (to) {
    case stDate: StoreI32(out, Low32(whole)); size = 4; return true;
    case stTime: StoreI32(out, Low32(whole % kMsPerDay)); size = 4; return true;
    default: {  // stDateTime: the fraction is the time of day, also for negative numbers
      const long double frac = std::fabs(x - static_cast<long double>(whole));
      int64_t ms = 0;
      platform::TryTruncToInt64(frac * kMsPerDay, ms);
      size = StoreDateTime(Low32(whole), static_cast<int32_t>(std::min<int64_t>(ms, kMsPerDay - 1)), out);
      return true;
    }
  }
}

int32_t ConvertFixedImpl(const void* source, int32_t sourceSize, TKRVStorageType from, uint8_t* out,
                         TKRVStorageType to, const TKRVEngineSettings& settings) {
  int32_t size = 0;
  bool ok = false;
  if (IsTextSource(from)) {
    ok = TextToFixed(source, sourceSize, from, to, out, size, settings);
  } else if (IsIntegerType(from)) {
    const FixedSource s(source, sourceSize, from);
    ok = IntegerToFixed(LoadIntegerValue(s.bytes, from), to, out, size);
    if (!ok && !IsFixedSizeType(to)) NotCovered(from, to);
  } else if (IsFloatType(from) || from == stCurrency) {
    const FixedSource s(source, sourceSize, from);
    ok = FloatToFixed(LoadFloatValue(s.bytes, from), from, to, out, size);
  } else if (from == stDate || from == stTime) {
    const FixedSource s(source, sourceSize, from);
    const int32_t v = LoadI32(s.bytes);
    if (from == stDate && to == stTime) {
      StoreI32(out, v % kMsPerDay);
      size = 4;
      ok = true;
    } else if (to == stDateTime) {
      size = from == stDate ? StoreDateTime(v, 0, out) : StoreDateTime(kNoDate, v, out);
      ok = true;
    } else if (to == stBoolean) {
      size = StoreBoolean(from == stDate ? v != kNoDate : v != 0, out);
      ok = true;
    } else {  // numbers, and stDate <-> stDate / stTime -> stDate: the number itself
      ok = IntegerToFixed(v, to, out, size);
    }
  } else if (from == stDateTime) {
    const FixedSource s(source, sourceSize, from);
    const int32_t day = LoadI32(s.bytes);
    const int32_t ms = LoadI32(s.bytes + 4);
    if (IsIntegerType(to)) {
      size = StoreInteger(day, to, out);
      ok = true;
    } else if (IsFloatType(to) || to == stCurrency) {
      const long double x = static_cast<long double>(day == kNoDate ? 0 : day) + static_cast<long double>(ms) / kMsPerDay;
      ok = StoreFloat(x, to, out, size);
    } else {
      switch (to) {
        case stDate: StoreI32(out, day); size = 4; ok = true; break;
        case stTime: StoreI32(out, ms); size = 4; ok = true; break;
        case stDateTime: size = StoreDateTime(day, ms, out); ok = true; break;
        case stBoolean: size = StoreBoolean(!(day == kNoDate && ms == 0), out); ok = true; break;
        default: NotCovered(from, to);
      }
    }
  } else if (from == stBoolean) {
    const FixedSource s(source, sourceSize, from);
    const bool b = LoadU16(s.bytes) != 0;
    if (to == stBoolean) {
      size = StoreBoolean(b, out);
      ok = true;
    } else if (IsIntegerType(to) || IsFloatType(to)) {
      ok = IntegerToFixed(b ? 1 : 0, to, out, size);
    } else {
      NotCovered(from, to);
    }
  } else {
    NotCovered(from, to);
  }
  if (!ok) Failed(from, to);
  return size;
}

// Any source -> text target (stString bytes for ANSI targets, stWideString bytes for wide).
KRVBuffer ConvertToText(const void* source, int32_t sourceSize, TKRVStorageType from, int32_t& resultSize,
                        TKRVStorageType to, const TKRVEngineSettings& settings) {
  const bool wide = IsWideStringType(to);
  const auto& fs = settings.Format;
  if (IsTextSource(from)) {
    if (wide) {
      if (IsWideSource(from)) return MakeWide(WideText(source, sourceSize, from), resultSize);
      return MakeWide(platform::Cp1254ToUtf16(AnsiText(source, sourceSize, from)), resultSize);
    }
    if (IsWideSource(from)) return MakeAnsi(platform::Utf16ToCp1254(WideText(source, sourceSize, from)), resultSize);
    return MakeAnsi(AnsiText(source, sourceSize, from), resultSize);
  }
  std::string text;
  if (IsIntegerType(from)) {
    const FixedSource s(source, sourceSize, from);
    text = platform::IntToStr(LoadIntegerValue(s.bytes, from));
  } else if (IsFloatType(from)) {
    const FixedSource s(source, sourceSize, from);
    text = from == stExtended ? platform::FloatToStr(LoadFloatValue(s.bytes, from), fs)
                              : platform::FloatToStr(static_cast<double>(LoadFloatValue(s.bytes, from)), fs);
  } else if (from == stCurrency) {
    const FixedSource s(source, sourceSize, from);
    text = platform::CurrToStr(LoadF64(s.bytes), fs);
  } else if (from == stDate) {
    const FixedSource s(source, sourceSize, from);
    const int32_t day = LoadI32(s.bytes);
    if (day != kNoDate) text = platform::DateToStr(day, fs);
  } else if (from == stTime) {
    const FixedSource s(source, sourceSize, from);
    const int32_t ms = LoadI32(s.bytes);
    if (ms != 0) text = platform::TimeToStr(ms, fs);
  } else if (from == stDateTime) {
    const FixedSource s(source, sourceSize, from);
    const int32_t day = LoadI32(s.bytes);
    const int32_t ms = LoadI32(s.bytes + 4);
    if (day != kNoDate) {
      text = platform::DateTimeToStr(day, ms, fs);
    } else if (ms != 0) {
      text = platform::TimeToStr(ms, fs);
    }
  } else if (from == stBoolean) {
    const FixedSource s(source, sourceSize, from);
    const bool b = LoadU16(s.bytes) != 0;
    if (wide) return MakeWide(platform::Cp1254ToUtf16(b ? fs.TrueBoolStr : fs.FalseBoolStr), resultSize);
    text = b ? "True" : "False";
  } else {
    NotCovered(from, to);
  }
  if (wide) return MakeWide(platform::Cp1254ToUtf16(text), resultSize);
  return MakeAnsi(text, resultSize);
}

}  // namespace

KRVBuffer ConvertValue(const void* source, int32_t sourceSize, TKRVStorageType sourceType, int32_t& resultSize,
                       TKRVStorageType resultType, const TKRVEngineSettings& settings) {
  resultSize = 0;
  const TKRVStorageType from = sourceType;
  const TKRVStorageType to = resultType;
  if (from == stBytes || from == stVarBytes || from == stBlob || to == stBytes || to == stVarBytes || to == stMemo ||
      to == stWideMemo || from < stFixedChar || from > stVarBytes || to < stFixedChar || to > stVarBytes)
    NotCovered(from, to);
  try {
    if (IsStringType(to)) return ConvertToText(source, sourceSize, from, resultSize, to, settings);
    if (to == stBlob) {
      if (!IsTextSource(from)) NotCovered(from, to);
      return ConvertToText(source, sourceSize, from, resultSize, IsWideSource(from) ? stWideString : stString,
                           settings);
    }
    uint8_t fixed[16] = {};
    const int32_t n = ConvertFixedImpl(source, sourceSize, from, fixed, to, settings);
    KRVBuffer out(static_cast<size_t>(n));
    std::memcpy(out.data(), fixed, static_cast<size_t>(n));
    resultSize = n;
    return out;
  } catch (const EKRVException&) {
    throw;
  } catch (const std::exception&) {
    // A failure of the text services inside a covered rule.
    Failed(from, to);
  }
}

int32_t ConvertValueToFixed(const void* source, int32_t sourceSize, TKRVStorageType sourceType, uint8_t* out,
                            TKRVStorageType resultType, const TKRVEngineSettings& settings) {
  const TKRVStorageType from = sourceType;
  const TKRVStorageType to = resultType;
  if (!IsFixedSizeType(to) || from == stBytes || from == stVarBytes || from == stBlob || from < stFixedChar ||
      from > stVarBytes)
    NotCovered(from, to);
  try {
    return ConvertFixedImpl(source, sourceSize, from, out, to, settings);
  } catch (const EKRVException&) {
    throw;
  } catch (const std::exception&) {
    Failed(from, to);
  }
}

KRVBuffer CopyValueData(TKRVStorageType storageType, const void* source, int32_t size, int32_t& resultSize) {
  resultSize = 0;
  if (!source || size <= 0) return KRVBuffer();
  if (IsAnsiStringType(storageType)) return MakeAnsi(AnsiText(source, size, storageType), resultSize);
  if (IsWideStringType(storageType))
    return MakeWideFromUnits(source, SlotTextLength(source, static_cast<size_t>(size), true), resultSize);
  KRVBuffer out(static_cast<size_t>(size));
  std::memcpy(out.data(), source, static_cast<size_t>(size));
  resultSize = size;
  return out;
}

}  // namespace korvel
