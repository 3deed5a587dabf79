// The wave-form builder: every table rendered at its own length in store_work, faded at its
// ends, optionally quantised ("SCC"), normalised, and the whole store copied into the
// destination in one step, so voices never see a half-built set.
#include "tone/wave_builder.h"

#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "patch/patch.h"
#include "tone/exact_math_array.h"
#include "tone/wave_forms.h"

namespace {

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr int32_t kMaxSegments = 30;
constexpr float kPrmMax = 20.0f;  // the top of every shape parameter
// Tables spanning less than kTinySpan are scaled up by kTinyScale before normalising; no
// table of a playable form comes near it, so their results are untouched.
constexpr float kTinySpan = 0x1p-100f;
constexpr float kTinyScale = 0x1p100f;

// The notes whose tables exist, in store order: one per octave up to 69, then every note.
constexpr int kRepresentativeNotes[] = {21, 33, 45, 57, 69, 70, 71, 72, 73, 74, 75,
                                         76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86,
                                         87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97,
                                         98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108};
static_assert(sizeof kRepresentativeNotes / sizeof kRepresentativeNotes[0] == 44);

// True when table t of len samples lies wholly inside the store.
bool inside(const float* store, int32_t store_len, const float* t, int32_t len) {
  if (t == nullptr || len <= 0) return false;
  auto base = reinterpret_cast<uintptr_t>(store);
  auto at = reinterpret_cast<uintptr_t>(t);
  if (at < base || (at - base) % sizeof(float) != 0) return false;
  uintptr_t offset = (at - base) / sizeof(float);
  return offset <= static_cast<uintptr_t>(store_len) &&
         static_cast<uintptr_t>(len) <= static_cast<uintptr_t>(store_len) - offset;
}

int32_t segment_count(int8_t num) {
  int32_t count = num < 0 ? -static_cast<int32_t>(num) : num;  // −128 is 128 in 32 bits
  if (count > kMaxSegments) count = kMaxSegments;
  return count == 0 ? 1 : count;
}

}  // namespace

void render_form(const Form& form, int32_t len, float* t) {
  if (len <= 0 || t == nullptr) return;
  const int32_t count = segment_count(form.num);
  const int32_t seg = len / count;
  // count + seg floats always hold the last, longest segment (seg + len mod count samples).
  const size_t room = static_cast<size_t>(count) + static_cast<size_t>(seg);
  const std::unique_ptr<float[]> s(new (std::nothrow) float[room]);
  if (s == nullptr) return;  // the table stays cleared and comes out silent
  int32_t start = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t n = k + 1 < count ? seg : len - (count - 1) * seg;
    if (n > 0 && render_segment(form, n, len, s.get())) {
      for (int32_t i = 0; i < n; ++i) t[start + i] += s[i] * form.vol;
    }
    start += n;
  }
}

void taper_table(int32_t len, float* t, int8_t anti) {
  if (anti == 0 || len <= 0 || t == nullptr) return;
  // anti is a percentage: each end fades over anti × 0.5 % of the table.
  int32_t m = static_cast<int32_t>(static_cast<float>(len) * 0.005f * static_cast<float>(anti));
  if (m <= 0) return;
  if (m > len) m = len;
  const float step = static_cast<float>(kPi / m);
  // The weights' cosines a run at a time; both ends are weighted in the order of j.
  constexpr int32_t kRun = 256;
  float g[kRun];
  for (int32_t j0 = 0; j0 < m; j0 += kRun) {
    const int32_t r = m - j0 < kRun ? m - j0 : kRun;
    for (int32_t k = 0; k < r; ++k) g[k] = static_cast<float>(j0 + k) * step;
    exact_cosf_array(g, g, r);
    for (int32_t k = 0; k < r; ++k) {
      const float w = (1.0f - g[k]) * 0.5f;
      t[j0 + k] *= w;
      t[len - 1 - j0 - k] *= w;
    }
  }
}

void quantise_table(int32_t len, float* t) {
  if (len <= 0 || t == nullptr) return;
  // A table shorter than 32 samples would get blocks of 0 samples; each of its samples
  // becomes a block of its own, so it still takes the 7-bit levels of the mode.
  int32_t step = len / 32;
  if (step < 1) step = 1;
  for (int32_t first = 0; first < len; first += step) {
    // trunc in float is the truncation to an integer without the integer's range limit.
    const float v = std::trunc(t[first] * 127.0f) * 0.007874016f;
    const int32_t end = len - first > step ? first + step : len;
    for (int32_t i = first; i < end; ++i) t[i] = v;
  }
}

namespace {

// A sample that is not a finite number (a form with infinite or undefined parameters)
// becomes 0, so it cannot spread into the voices, filters and delay lines; hi and lo end
// as the largest sample (not below 0) and the smallest (not above 0). Four samples at a
// time: the extremes do not depend on the order they are found in.
void finite_extremes(int32_t len, float* t, float& hi, float& lo) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  const __m128 largest = _mm_set1_ps(FLT_MAX);
  __m128 vhi = _mm_setzero_ps(), vlo = _mm_setzero_ps();
  int32_t i = 0;
  for (; i + 4 <= len; i += 4) {
    __m128 v = _mm_loadu_ps(t + i);
    v = _mm_and_ps(v, _mm_cmple_ps(_mm_and_ps(v, magnitude), largest));
    _mm_storeu_ps(t + i, v);
    vhi = _mm_max_ps(v, vhi);
    vlo = _mm_min_ps(v, vlo);
  }
  float his[4], los[4];
  _mm_storeu_ps(his, vhi);
  _mm_storeu_ps(los, vlo);
  for (int l = 0; l < 4; ++l) {
    hi = his[l] > hi ? his[l] : hi;
    lo = los[l] < lo ? los[l] : lo;
  }
  for (; i < len; ++i) {
    if (!std::isfinite(t[i])) t[i] = 0.0f;
    if (t[i] > hi) hi = t[i];
    if (t[i] < lo) lo = t[i];
  }
  // An extreme of zero is the 0 it started from, whichever zero a lane kept.
  if (hi == 0.0f) hi = 0.0f;
  if (lo == 0.0f) lo = 0.0f;
}

}  // namespace

void normalise_table(int32_t len, float* t) {
  if (len <= 0 || t == nullptr) return;
  float hi = 0.0f, lo = 0.0f;
  finite_extremes(len, t, hi, lo);
  if (hi - lo == 0.0f) return;
  if (hi - lo < kTinySpan) {
    // Denormal-sized samples lose bits in the halving and would overshoot ±0.95; scaling
    // by a power of two is exact and makes them ordinary numbers first.
    for (int32_t i = 0; i < len; ++i) t[i] *= kTinyScale;
    hi *= kTinyScale;
    lo *= kTinyScale;
  }
  const float centre = (lo + hi) * 0.5f;
  float half = (hi - lo) * 0.5f;
  if (std::isinf(half)) half = hi * 0.5f - lo * 0.5f;  // extremes near the float limit
  const float scale = 0.95f / half;
  for (int32_t i = 0; i < len; ++i) t[i] = (t[i] - centre) * scale;
}

namespace {

// The shape parameters as the tables are rendered from them: held to their range of 0 to 20
// (not a number reads as 0). Every value a parameter or a factory patch can store is inside
// and renders exactly as given; a patch from outside with, say, a thousand "Sin-N" sines at
// 10^12 cycles would otherwise keep the builder, and the audio side waiting on it, busy
// for seconds.
Form form_in_range(const Form& form) {
  Form f = form;
  for (float& p : f.prm) p = p >= 0.0f ? (p <= kPrmMax ? p : kPrmMax) : 0.0f;
  return f;
}

}  // namespace

void build_wave_set(const WaveStore& e, const Form& given, int8_t anti, bool scc, float* dest) {
  // A store whose allocation failed is left as it is: nothing to build into.
  if (e.store_work == nullptr || dest == nullptr || e.store_len <= 0) return;
  const Form form = form_in_range(given);
  for (int r : kRepresentativeNotes) {
    const int32_t len = e.tbl_len[r];
    float* t = e.tbl_work[r];
    if (!inside(e.store_work, e.store_len, t, len)) continue;
    std::memset(t, 0, static_cast<size_t>(len) * sizeof(float));
    render_form(form, len, t);
    taper_table(len, t, anti);
    if (scc) quantise_table(len, t);
    normalise_table(len, t);
  }
  if (dest != e.store_work) {
    std::memcpy(dest, e.store_work, static_cast<size_t>(e.store_len) * sizeof(float));
  }
}
