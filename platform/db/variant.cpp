#include "platform/db/variant.h"

#include <cmath>
#include <limits>

#include "platform/text/number_text.h"

namespace platform {

Variant Variant::FromCurrency(double amount) {
  // Rounded half to even to ten-thousandths; beyond the 64-bit range the amount saturates,
  // and NaN gives 0.
  int64_t v = 0;
  if (!TryCurrencyScaled(amount, v) && !std::isnan(amount))
    v = amount > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return FromCurrencyScaled(v);
}

}  // namespace platform
