// A total that cannot wrap: the waits of a run reach past 2^64 ms (a pulse
// count near 2^62 times a delay near 2^31), so their sum is kept in two 64-bit
// halves, exact on every compiler and processor, the 32-bit ones included. The
// simulated board's report and the plotter's plan count with it alike.
// Async-signal-safe throughout.
#pragma once

#include <cstdint>

namespace board {

class WideCount {
 public:
  constexpr WideCount() = default;
  constexpr WideCount(uint64_t high, uint64_t low) : high_(high), low_(low) {}

  // a·b exactly.
  static constexpr WideCount product(uint64_t a, uint32_t b) {
    const uint64_t highPart = (a >> 32) * b;  // worth 2^32 each
    WideCount product(highPart >> 32, highPart << 32);
    product.add((a & 0xffffffffu) * b);
    return product;
  }

  // Adds value; the sum stays exact below 2^128.
  constexpr void add(uint64_t value) {
    low_ += value;
    if (low_ < value) ++high_;
  }
  constexpr void add(WideCount value) {
    add(value.low_);
    high_ += value.high_;
  }

  // Divides in place by divisor (1 .. 2^32 - 1) and returns the remainder.
  constexpr uint32_t divide(uint32_t divisor) {
    uint64_t remainder = 0;
    uint64_t parts[4] = {high_ >> 32, high_ & 0xffffffffu, low_ >> 32, low_ & 0xffffffffu};
    for (uint64_t& part : parts) {
      const uint64_t value = remainder << 32 | part;
      part = value / divisor;
      remainder = value % divisor;
    }
    high_ = parts[0] << 32 | parts[1];
    low_ = parts[2] << 32 | parts[3];
    return static_cast<uint32_t>(remainder);
  }

  constexpr bool isZero() const { return high_ == 0 && low_ == 0; }
  constexpr uint64_t high() const { return high_; }
  constexpr uint64_t low() const { return low_; }
  friend constexpr bool operator==(const WideCount&, const WideCount&) = default;

 private:
  uint64_t high_ = 0;
  uint64_t low_ = 0;
};

// The most decimal digits a WideCount has (2^128 has 39).
inline constexpr int WIDE_DECIMAL_MAX = 39;

// Writes the digits of value so that they end just before end
// (WIDE_DECIMAL_MAX bytes free before it) and returns where they start.
constexpr char* wideDecimalDigits(char* end, WideCount value) {
  do {
    *--end = static_cast<char>('0' + value.divide(10));
  } while (!value.isZero());
  return end;
}

}  // namespace board
