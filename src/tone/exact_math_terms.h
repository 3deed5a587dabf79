// The constants of the sine and cosine, shared by the one-value functions and their
// vector lanes, which evaluate the very same operations.
#pragma once

namespace {

// π/2 = kPio2a + kPio2b + kPio2c (+ 1e-37).
constexpr double kPio2a = 0x1.921fb54400000p+0;
constexpr double kPio2b = 0x1.0b4611a600000p-34;
constexpr double kPio2c = 0x1.3198a2e037073p-69;
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
constexpr double kTwoPi = 0x1.921fb54442d18p+2;
constexpr double kReduceLimit = 524288.0;  // 2^19

// Taylor coefficients of sin r = r + r·z·(s1 + z·(s2 + …)) and
// cos r = 1 − z/2 + z²·(c2 + z·(c3 + …)), z = r², for |r| ≤ π/4; the first neglected
// terms are below 2^-60 relative.
constexpr double kSin[] = {-1.0 / 6.0,         1.0 / 120.0,         -1.0 / 5040.0,
                           1.0 / 362880.0,     -1.0 / 39916800.0,   1.0 / 6227020800.0,
                           -1.0 / 1307674368000.0, 1.0 / 355687428096000.0};
constexpr double kCos[] = {1.0 / 24.0,           -1.0 / 720.0,        1.0 / 40320.0,
                           -1.0 / 3628800.0,     1.0 / 479001600.0,   -1.0 / 87178291200.0,
                           1.0 / 20922789888000.0};

// Below 2^-27, sin x rounds to x in double and in float; returning x also keeps the sign of
// −0, which the reduction would lose.
constexpr double kSinIsX = 0x1p-27;

// Arguments whose double evaluation rounds to the wrong float, with the correctly rounded
// result (checked at 300 bits). Odd functions' entries hold |x|.
struct HardCase {
  float x;
  float result;
};
constexpr HardCase kSinHard[] = {{0x1.33333p+13f, -0x1.63f4bap-2f}};

// Nearest integer of |v| < 2^51, ties to even, by the exact add-and-subtract of 1.5 × 2^52
// (the build keeps floating-point expressions as written, so the pair is not folded away).
inline double round_nearest(double v) {
  constexpr double kShift = 0x1.8p52;
  return (v + kShift) - kShift;
}

}  // namespace
