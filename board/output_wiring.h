// What the board's eight digital outputs are wired to, and the card address
// both programs use: the facts every board backend and its models share.
#pragma once

#include <cstdint>

namespace board {

// Output numbers 1..8 and what each is wired to; 7 and 8 are not used.
inline constexpr int32_t OUT_X_STEP = 1;
inline constexpr int32_t OUT_X_DIR = 2;
inline constexpr int32_t OUT_RUN_1 = 3;
inline constexpr int32_t OUT_Y_STEP = 4;
inline constexpr int32_t OUT_Y_DIR = 5;
inline constexpr int32_t OUT_RUN_2 = 6;
inline constexpr int32_t OUTPUT_COUNT = 8;

// The card address both programs use.
inline constexpr int32_t CARD_ADDRESS = 0;

}  // namespace board
