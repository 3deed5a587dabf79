// The synth's own sine, cosine, arctangent and power of two.
//
// Every function works in double precision with plain IEEE additions and multiplications
// (no fused multiply-add, no library transcendental), so the same bits come out on every
// system. The float versions round once at the end: the double result is within about
// 2^-52 of the exact value, so the float is the correctly rounded one unless the exact value
// lies within that distance of the midpoint between two floats. A search over every float
// argument (sine and cosine below 2^19, arctangent and the power of two everywhere) against
// a 64-bit reference found four such arguments; they are answered from a table.
//
// Argument reduction for sine and cosine subtracts k × π/2 in three parts (Cody and Waite):
// the first two parts carry 33 bits, so k × part is exact for k below 2^20, and the error
// of the difference is carried along. That is exact enough for every |x| below
// kReduceLimit; larger finite arguments are first folded into one turn with fmod (exact),
// which keeps them deterministic and finite but not accurate. The synth's arguments stay
// below a few thousand radians.
#include "tone/exact_math.h"
#include "tone/exact_math_terms.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// atan(i/8) and π/2 − atan(i/8) as a double plus the remainder, i = 0 … 8.
constexpr double kAtanHi[] = {0.0,
                              0x1.fd5ba9aac2f6ep-4,
                              0x1.f5b75f92c80ddp-3,
                              0x1.6f61941e4def1p-2,
                              0x1.dac670561bb4fp-2,
                              0x1.1e00babdefeb4p-1,
                              0x1.4978fa3269ee1p-1,
                              0x1.700a7c5784634p-1,
                              0x1.921fb54442d18p-1};
constexpr double kAtanLo[] = {0.0,
                              -0x1.cd37686760c17p-59,
                              0x1.8ab6e3cf7afbdp-57,
                              -0x1.c63aae6f6e918p-56,
                              0x1.a2b7f222f65e2p-56,
                              -0x1.928df287a668fp-58,
                              0x1.2419a87f2a458p-56,
                              -0x1.8c34d25aadef6p-56,
                              0x1.1a62633145c07p-55};
constexpr double kAcotHi[] = {0x1.921fb54442d18p+0, 0x1.7249faa996a21p+0, 0x1.5368c951e9cfdp+0,
                              0x1.3647503caf55cp+0, 0x1.1b6e192ebbe44p+0, 0x1.031f57e54adbep+0,
                              0x1.dac670561bb4fp-1, 0x1.b434ee31013fdp-1, 0x1.921fb54442d18p-1};
constexpr double kAcotLo[] = {0x1.1a62633145c07p-54,  0x1.a8cc1e7480c68p-54, -0x1.96f47948a99f1p-54,
                              0x1.17e21d9a42c9ap-55,  0x1.b1b466a88828ep-54, 0x1.338b4259c0270p-54,
                              0x1.a2b7f222f65e2p-55,  -0x1.0520d0701d877p-55, 0x1.1a62633145c07p-55};

// Taylor coefficients of atan u = u + u·z·(t1 + z·(t2 + …)) for |u| ≤ 1/16.
constexpr double kAtan[] = {-1.0 / 3.0, 1.0 / 5.0,  -1.0 / 7.0, 1.0 / 9.0,
                            -1.0 / 11.0, 1.0 / 13.0, -1.0 / 15.0};

// (ln 2)^n / n! for n = 1 … 14: 2^f on |f| ≤ 1/2 to below 2^-56.
constexpr double kExp2[] = {0x1.62e42fefa39efp-1, 0x1.ebfbdff82c58fp-3, 0x1.c6b08d704a0c0p-5,
                            0x1.3b2ab6fba4e77p-7, 0x1.5d87fe78a6731p-10, 0x1.430912f86c787p-13,
                            0x1.ffcbfc588b0c7p-17, 0x1.62c0223a5c824p-20, 0x1.b5253d395e7c4p-24,
                            0x1.e4cf5158b8ecap-28, 0x1.e8cac7351bb25p-32, 0x1.c3bd650fc2986p-36,
                            0x1.816193166d0f9p-40, 0x1.314964d5878a9p-44};

// The arctangent's and the power of two's arguments whose double evaluation rounds to the
// wrong float (the sine's are with its terms).
constexpr HardCase kAtanHard[] = {{0x1.1ad646p-4f, 0x1.1a6386p-4f}};
constexpr HardCase kExp2Hard[] = {{0x1.853a6ep-9f, 0x1.00870ap+0f}, {-0x1.e7526ep-6f, 0x1.f58d62p-1f}};

// The table's result for x (or for −x, negated, when odd), else the evaluated value.
template <size_t N>
inline float mended(const HardCase (&table)[N], float x, float evaluated, bool odd) {
  const float a = odd ? std::fabs(x) : x;
  for (const HardCase& h : table) {
    if (a == h.x) return (odd && std::signbit(x)) ? -h.result : h.result;
  }
  return evaluated;
}

template <size_t N>
inline double horner(const double (&c)[N], double z) {
  double p = c[N - 1];
  for (size_t i = N - 1; i-- > 0;) p = c[i] + z * p;
  return p;
}

// x = k·π/2 + hi + lo with |hi + lo| ≤ about π/4, for |x| < kReduceLimit.
struct Reduced {
  double hi;
  double lo;
  int quadrant;
};

inline Reduced reduce(double x) {
  double k = round_nearest(x * kTwoOverPi);
  double t = x - k * kPio2a;  // exact: k·kPio2a is exact and lies within a factor 2 of x
  double p2 = k * kPio2b;     // exact
  double r1 = t - p2;
  double bv = r1 - t;         // two-sum: e1 is the exact error of t − p2
  double e1 = (t - (r1 - bv)) + (-p2 - bv);
  double c = e1 - k * kPio2c;
  double hi = r1 + c;
  double lo = c - (hi - r1);
  auto ki = static_cast<int64_t>(k);
  return {hi, lo, static_cast<int>(ki & 3)};
}

// Arguments beyond the reduction's range are folded into one turn first; fmod is exact.
inline double fold(double x) {
  return std::fabs(x) < kReduceLimit ? x : std::fmod(x, kTwoPi);
}

inline double sin_core(double hi, double lo) {
  double z = hi * hi;
  return hi + (lo - 0.5 * z * lo + hi * z * horner(kSin, z));
}

inline double cos_core(double hi, double lo) {
  double z = hi * hi;
  double hz = 0.5 * z;
  double w = 1.0 - hz;
  double rest = ((1.0 - w) - hz) + (z * z * horner(kCos, z) - hi * lo);
  return w + rest;
}

// sin (quarter = 0) or cos (quarter = 1) of x: cos x = sin(x + π/2).
inline double sin_quadrant(double x, int quarter) {
  Reduced r = reduce(fold(x));
  switch ((r.quadrant + quarter) & 3) {
    case 0:
      return sin_core(r.hi, r.lo);
    case 1:
      return cos_core(r.hi, r.lo);
    case 2:
      return -sin_core(r.hi, r.lo);
    default:
      return -cos_core(r.hi, r.lo);
  }
}

inline double atan_poly(double u) {
  double z = u * u;
  return u + u * z * horner(kAtan, z);
}

// atan a for a ≥ 0 and finite: atan a = atan c + atan((a − c)/(1 + a·c)) with c = i/8 the
// nearest eighth; above 1 through π/2 − atan(1/a) in the same way, written so that the
// products with c stay exact.
inline double atan_positive(double a) {
  if (a <= 1.0) {
    int i = static_cast<int>(a * 8.0 + 0.5);
    double c = i * 0.125;
    double u = (a - c) / (1.0 + a * c);
    return kAtanHi[i] + (kAtanLo[i] + atan_poly(u));
  }
  int i = static_cast<int>(8.0 / a + 0.5);
  double c = i * 0.125;
  double u = (1.0 - c * a) / (a + c);
  return kAcotHi[i] + (kAcotLo[i] - atan_poly(u));
}

inline double pow2_int(int k) {  // 2^k for -1022 ≤ k ≤ 1023, exact
  uint64_t bits = static_cast<uint64_t>(k + 1023) << 52;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

}  // namespace

double exact_sin(double x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) < kSinIsX) return x;
  return sin_quadrant(x, 0);
}

double exact_cos(double x) {
  if (!std::isfinite(x)) return x - x;
  return sin_quadrant(x, 1);
}

float exact_sinf(float x) {
  if (!std::isfinite(x)) return x - x;
  if (std::fabs(x) < kSinIsX) return x;
  return mended(kSinHard, x, static_cast<float>(sin_quadrant(x, 0)), true);
}

float exact_cosf(float x) {
  if (!std::isfinite(x)) return x - x;
  return static_cast<float>(sin_quadrant(x, 1));
}

float exact_atanf(float x) {
  if (std::isnan(x)) return x + x;
  double a = std::fabs(static_cast<double>(x));
  double r = std::isinf(a) ? kAcotHi[0] : atan_positive(a);
  return mended(kAtanHard, x, static_cast<float>(std::signbit(x) ? -r : r), true);
}

float exact_exp2f(float x) {
  if (std::isnan(x)) return x + x;
  if (x >= 128.0f) return std::numeric_limits<float>::infinity();
  if (x < -160.0f) return 0.0f;
  double k = round_nearest(x);
  double f = static_cast<double>(x) - k;  // exact, |f| ≤ 1/2
  double p = 1.0 + f * horner(kExp2, f);
  double r = p * pow2_int(static_cast<int>(k));
  // Values from the largest float plus half a step round to infinity.
  if (r >= 0x1.ffffffp127) return std::numeric_limits<float>::infinity();
  return mended(kExp2Hard, x, static_cast<float>(r), false);
}
