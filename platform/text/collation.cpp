#include "platform/text/collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "engine/common/exception.h"
#include "platform/text/code_page_1254.h"

namespace platform {

namespace {

constexpr const char* kDefaultLocale = "tr_TR";

// The two collators of one locale.
struct Collators {
  std::string locale;
  std::unique_ptr<icu::Collator> caseSensitive;
  std::unique_ptr<icu::Collator> caseInsensitive;
};

// The set in use. It lives until a new locale replaces it (only before the locale is
// fixed) and is never freed at exit, so that a comparison made while the process shuts
// down never finds its collators gone.
std::atomic<const Collators*> g_current{nullptr};
std::mutex g_mutex;  // guards replacing the set and g_fixed
bool g_fixed = false;

void Check(UErrorCode status, const char* what) {
  if (U_FAILURE(status))
    throw std::runtime_error(std::string("collation: ") + what + ": " + u_errorName(status));
}

std::unique_ptr<Collators> MakeCollators(std::string_view name) {
  const std::string text(name);
  icu::Locale locale(text.c_str());
  if (text.empty() || locale.isBogus() || std::strlen(locale.getLanguage()) == 0) throw korvel::KRVError(40020, text);
  // A country, when given, must be one that exists.
  if (std::strlen(locale.getCountry()) != 0 && std::strlen(locale.getISO3Country()) == 0)
    throw korvel::KRVError(40020, text);

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> cs(icu::Collator::createInstance(locale, status));
  Check(status, "cannot create a collator");
  // ICU answers an unknown language with the root collation; the valid locale then names
  // nothing, and the text is refused rather than silently sorted by the root order.
  UErrorCode localeStatus = U_ZERO_ERROR;
  const icu::Locale valid = cs->getLocale(ULOC_VALID_LOCALE, localeStatus);
  if (U_FAILURE(localeStatus) || std::strlen(valid.getLanguage()) == 0) throw korvel::KRVError(40020, text);

  // Punctuation and blanks are real symbols (so trailing blanks count), case differences
  // are tertiary with lower case first, composed and decomposed forms are equal.
  cs->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
  cs->setAttribute(UCOL_STRENGTH, UCOL_TERTIARY, status);
  cs->setAttribute(UCOL_CASE_FIRST, UCOL_OFF, status);
  cs->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  Check(status, "cannot set the collation attributes");
  std::unique_ptr<icu::Collator> ci(cs->clone());
  if (!ci) throw std::bad_alloc();
  // Secondary strength ignores case but keeps accents.
  ci->setAttribute(UCOL_STRENGTH, UCOL_SECONDARY, status);
  Check(status, "cannot set the collation attributes");

  auto set = std::make_unique<Collators>();
  set->locale = locale.getName();
  set->caseSensitive = std::move(cs);
  set->caseInsensitive = std::move(ci);
  return set;
}

// Makes `set` the one in use and frees the one it replaces. Called with g_mutex held.
void Publish(std::unique_ptr<Collators> set) {
  delete g_current.exchange(set.release(), std::memory_order_acq_rel);
}

const Collators& Current() {
  const Collators* current = g_current.load(std::memory_order_acquire);
  if (current) return *current;
  std::lock_guard lock(g_mutex);
  current = g_current.load(std::memory_order_acquire);
  if (current) return *current;
  Publish(MakeCollators(kDefaultLocale));
  return *g_current.load(std::memory_order_acquire);
}

int Sign(int value) { return (value > 0) - (value < 0); }

int32_t CheckedLength(size_t size) {
  if (size > static_cast<size_t>(INT32_MAX)) throw std::length_error("text too long to collate");
  return static_cast<int32_t>(size);
}

int Compare(std::u16string_view a, std::u16string_view b, bool caseInsensitive) {
  const Collators& set = Current();
  const icu::Collator& collator = caseInsensitive ? *set.caseInsensitive : *set.caseSensitive;
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      collator.compare(a.data(), CheckedLength(a.size()), b.data(), CheckedLength(b.size()), status);
  // The collator answers only less, equal or greater; a failure can only be an internal one
  // (memory), reported with the engine's code for an unexpected comparison answer.
  if (U_FAILURE(status)) throw korvel::KRVError(30045, static_cast<int>(status));
  if (result != UCOL_EQUAL || caseInsensitive) return Sign(result);
  // Different texts that collate equal (composed and decomposed letters, ignorable control
  // characters) are ordered by their code units, so that no two different values are ever
  // equal in the case-sensitive order.
  return Sign(a.compare(b));
}

// Code page 1254 decoded into a caller's buffer: on the stack for the short texts of keys
// and fields, on the heap only for long ones.
class DecodedCp1254 {
 public:
  static constexpr size_t kInline = 256;

  explicit DecodedCp1254(std::string_view text) {
    char16_t* out = inline_;
    if (text.size() > kInline) {
      heap_ = std::make_unique_for_overwrite<char16_t[]>(text.size());
      out = heap_.get();
    }
    Cp1254ToUtf16(text, out);
    view_ = std::u16string_view(out, text.size());
  }
  DecodedCp1254(const DecodedCp1254&) = delete;
  DecodedCp1254& operator=(const DecodedCp1254&) = delete;

  std::u16string_view view() const { return view_; }

 private:
  char16_t inline_[kInline];
  std::unique_ptr<char16_t[]> heap_;
  std::u16string_view view_;
};

}  // namespace

void SetCollationLocale(std::string_view locale) {
  auto set = MakeCollators(locale);  // outside the lock: creating a collator takes a while
  std::lock_guard lock(g_mutex);
  const Collators* current = g_current.load(std::memory_order_acquire);
  const std::string inUse = current ? current->locale : kDefaultLocale;
  if (set->locale == inUse) {
    if (current == nullptr) Publish(std::move(set));
    return;
  }
  if (g_fixed) throw korvel::KRVError(40019, inUse, set->locale);
  Publish(std::move(set));
}

void FixCollationLocale() {
  Current();  // the default set, when none was chosen
  std::lock_guard lock(g_mutex);
  g_fixed = true;
}

bool CollationLocaleFixed() {
  std::lock_guard lock(g_mutex);
  return g_fixed;
}

void UnfixCollationLocaleForTests() {
  std::lock_guard lock(g_mutex);
  g_fixed = false;
}

std::string CollationLocale() { return Current().locale; }

int CollateUtf16(std::u16string_view a, std::u16string_view b, bool caseInsensitive) {
  if (a == b) return 0;
  return Compare(a, b, caseInsensitive);
}

int CollateCp1254(std::string_view a, std::string_view b, bool caseInsensitive) {
  // Equal bytes are equal under every collation; keys compared with themselves, unchanged
  // fields and duplicates take this path.
  if (a == b) return 0;
  const DecodedCp1254 wideA(a);
  const DecodedCp1254 wideB(b);
  return Compare(wideA.view(), wideB.view(), caseInsensitive);
}

std::string SortKeyCp1254(std::string_view text) {
  const DecodedCp1254 wide(text);
  const std::u16string_view units = wide.view();
  const icu::Collator& collator = *Current().caseSensitive;
  const int32_t length = CheckedLength(units.size());
  // The collation key ends in a zero byte, which no key holds before its end; the code
  // units follow it (high byte first) as the tie-break of texts that collate equal.
  std::string key(units.size() * 4 + 16, '\0');
  int32_t size = collator.getSortKey(units.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                                     static_cast<int32_t>(key.size()));
  if (size <= 0) throw korvel::KRVError(30045, size);
  if (static_cast<size_t>(size) > key.size()) {
    key.resize(static_cast<size_t>(size));
    size = collator.getSortKey(units.data(), length, reinterpret_cast<uint8_t*>(key.data()), size);
  }
  key.resize(static_cast<size_t>(size));
  for (char16_t unit : units) {
    key.push_back(static_cast<char>(unit >> 8));
    key.push_back(static_cast<char>(unit & 0xFF));
  }
  return key;
}

}  // namespace platform
