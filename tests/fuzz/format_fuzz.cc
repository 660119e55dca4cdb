// The number rules over any bytes: `TextValue` of any text never fails, and a stored single
// written by `NumberForm` reads back by `TextValue` as the same single. The first four bytes
// are also taken as the bits of a single, the first ten as an intermediate.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "base/run_error.h"
#include "runtime/format.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using dz::Extended;
using dz::Single;
using dz::fuzz::Check;
using dz::fuzz::Escaped;

// A number form: the sign position, at least one character, one trailing blank.
void CheckShape(const std::string& form, Extended value) {
  Check(form.size() >= 3 && (form[0] == ' ' || form[0] == '-') && form.back() == ' ',
        "number form has its sign position and trailing blank", Escaped(form));
  Check((form[0] == '-') == (value < 0), "sign position matches the sign", Escaped(form));
  Check(dz::NumberText(value) == form.substr(0, form.size() - 1),
        "number text is the number form without its trailing blank", Escaped(form));
}

// A finite single goes out through `NumberForm` and comes back through `TextValue`.
void CheckRoundTrip(Single value) {
  if (!std::isfinite(value)) {
    return;
  }
  const std::string form = dz::NumberForm(value);
  CheckShape(form, value);
  const Single back = dz::Store(dz::TextValue(form));
  Check(back == value, "TextValue(NumberForm(x)) stores as x", Escaped(form));
}

// Stores a value, or raises 6 when it is beyond single precision.
void CheckStore(Extended value) {
  try {
    CheckRoundTrip(dz::Store(value));
  } catch (const dz::RunError& error) {
    Check(error.number == dz::kErrOverflow, "storing fails only with overflow");
    Check(std::fabs(value) > 3.4e38L, "only values beyond single precision overflow");
  }
}

void CheckWhole(Extended value) {
  try {
    const int whole = dz::ToWhole(value);
    Check(std::fabs(static_cast<Extended>(whole) - value) <= 0.5L, "ToWhole rounds to nearest");
  } catch (const dz::RunError& error) {
    Check(error.number == dz::kErrOverflow, "ToWhole fails only with overflow");
    Check(!(value > -32768.5L && value < 32767.5L), "ToWhole fails only out of range");
  }
  if (std::isfinite(value)) {
    const Extended floor = dz::FloorOf(value);
    Check(floor <= value && (floor == value || floor + 1 > value) && std::trunc(floor) == floor,
          "FloorOf is the whole number below");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Extended value = dz::TextValue(text);
  Check(std::isfinite(value), "TextValue is finite", Escaped(std::string(text)));
  CheckStore(value);
  CheckWhole(value);

  if (size >= sizeof(Single)) {
    Single bits = 0;
    std::memcpy(&bits, data, sizeof bits);
    CheckRoundTrip(bits);
  }
  if (size >= 10) {
    Extended wide = 0;
    std::memcpy(&wide, data, 10);
    if (std::isfinite(wide)) {
      CheckShape(dz::NumberForm(wide), wide);
      CheckWhole(wide);
    }
  }
  return 0;
}
