// An unsigned count of up to 128 bits, in two 64-bit halves, for totals that a
// run can take past 64 bits (pulses times twice the delay in milliseconds),
// on every build, the 32-bit ones included.
#pragma once

#include <cstdint>
#include <string>

namespace fractrace {

struct WideCount {
  uint64_t high = 0;
  uint64_t low = 0;
};

// a·b exactly.
constexpr WideCount wideProduct(uint64_t a, uint32_t b) {
  const uint64_t lowPart = (a & 0xffffffffu) * b;
  const uint64_t highPart = (a >> 32) * b;  // worth 2^32 each
  WideCount product{highPart >> 32, highPart << 32};
  product.low += lowPart;
  if (product.low < lowPart) ++product.high;
  return product;
}

// count + value, which the callers keep below 2^128.
constexpr WideCount wideSum(WideCount count, uint64_t value) {
  count.low += value;
  if (count.low < value) ++count.high;
  return count;
}

// Divides count by divisor (> 0) in place and returns the remainder.
constexpr uint32_t divideInPlace(WideCount& count, uint32_t divisor) {
  uint64_t limbs[4] = {count.high >> 32, count.high & 0xffffffffu, count.low >> 32,
                       count.low & 0xffffffffu};
  uint64_t rest = 0;
  for (uint64_t& limb : limbs) {
    const uint64_t part = rest << 32 | limb;
    limb = part / divisor;
    rest = part % divisor;
  }
  count = {limbs[0] << 32 | limbs[1], limbs[2] << 32 | limbs[3]};
  return static_cast<uint32_t>(rest);
}

// The decimal digits of count.
inline std::string decimalText(WideCount count) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + divideInPlace(count, 10)));
  } while (count.high != 0 || count.low != 0);
  return digits;
}

}  // namespace fractrace
