// The wave-form builder: every table rendered at its own length in store_work, faded at its
// ends, optionally quantised ("SCC"), normalised, and the whole store copied into the
// destination in one step, so voices never see a half-built set.
#include "tone/wave_builder.h"

#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "patch/patch.h"
#include "tone/exact_math_array.h"
#include "tone/wave_forms.h"
#include "tone/wave_gain.h"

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
static_assert(sizeof kRepresentativeNotes / sizeof kRepresentativeNotes[0] == kWaveTables);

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

namespace {

// A sample that is not a finite number (a form with infinite or undefined parameters)
// counts as 0, so it cannot spread into the voices, filters and delay lines.
inline __m128 finite_or_zero(__m128 v) {
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  return _mm_and_ps(v, _mm_cmple_ps(_mm_and_ps(v, magnitude), _mm_set1_ps(FLT_MAX)));
}

inline float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The extremes of the finite samples of t.
void finite_extremes(const float* t, int32_t n, float& h, float& l) {
  Extremes x;
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) x.add(finite_or_zero(_mm_loadu_ps(t + i)));
  for (; i < n; ++i) x.add(finite_or_zero(t[i]));
  x.get(h, l);
}

// What a table's build finds taken beforehand: its fade's weights and the "Sin-X" step sines
// of a full segment and of the last one (longer by the remainder); each null where the
// build takes them itself.
struct TakenBefore {
  const float* taper = nullptr;
  const float* steps_full = nullptr;
  const float* steps_last = nullptr;
};

// render_form, with the extremes of the samples at [from, to) gathered into x as they are
// written.
void render_seen(const Form& form, int32_t len, float* t, SimdPath path, int32_t from, int32_t to, Extremes& x,
                 const TakenBefore& before) {
  if (len <= 0 || t == nullptr) return;
  const int32_t count = segment_count(form.num);
  const int32_t seg = len / count;
  // Each segment is rendered in place and scaled by the form's gain. A segment that
  // contributes nothing is silent (its zeros leave the extremes as they are).
  int32_t start = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t n = k + 1 < count ? seg : len - (count - 1) * seg;
    float* s = t + start;
    const float* steps = k + 1 < count ? before.steps_full : before.steps_last;
    if (n > 0 && !render_segment(form, n, len, s, path, SegmentGain{form.vol, from - start, to - start, &x}, steps)) {
      std::memset(s, 0, static_cast<size_t>(n) * sizeof(float));
    }
    start += n;
  }
}

// Samples at each end that the taper fades; 0 when it fades none.
int32_t taper_length(int32_t len, int8_t anti) {
  if (anti == 0 || len <= 0) return 0;
  // anti is a percentage: each end fades over anti × 0.5 % of the table.
  int32_t m = static_cast<int32_t>(static_cast<float>(len) * 0.005f * static_cast<float>(anti));
  if (m <= 0) return 0;
  return m > len ? len : m;
}

}  // namespace

void render_form(const Form& form, int32_t len, float* t, SimdPath path) {
  Extremes unused;
  render_seen(form, len, t, path, 0, 0, unused, TakenBefore{});
}

namespace {

// The taper's arguments j × π/m, j from 0 to m − 1, into g.
void taper_angles(int32_t m, float* g) {
  const float step = static_cast<float>(kPi / m);
  for (int32_t j = 0; j < m; ++j) g[j] = static_cast<float>(j) * step;
}

// A fade's weight from its cosine c_j = cos(j × π/m).
inline float fade_weight(float c) { return (1.0f - c) * 0.5f; }

// Weights both ends of t by the m weights w_j = (1 − cos(j × π/m)) / 2 of w, in the order
// of j (where the ends overlap, a sample takes its two weights in that order).
void taper_with(int32_t len, float* t, int32_t m, const float* w) {
  for (int32_t j = 0; j < m; ++j) {
    t[j] *= w[j];
    t[len - 1 - j] *= w[j];
  }
}

}  // namespace

void taper_table(int32_t len, float* t, int8_t anti, SimdPath path) {
  if (t == nullptr) return;
  const int32_t m = taper_length(len, anti);
  if (m == 0) return;
  // The weights' cosines a run at a time.
  constexpr int32_t kRun = 256;
  const float step = static_cast<float>(kPi / m);
  float g[kRun];
  for (int32_t j0 = 0; j0 < m; j0 += kRun) {
    const int32_t r = m - j0 < kRun ? m - j0 : kRun;
    for (int32_t k = 0; k < r; ++k) g[k] = static_cast<float>(j0 + k) * step;
    exact_cosf_array_on(path, g, g, r);
    for (int32_t k = 0; k < r; ++k) {
      const float w = fade_weight(g[k]);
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

// out[i] = (t[i] × pre − centre) × scale, t[i] counted as 0 where it is not finite unless
// the table is known to be finite; pre is 1 or the exact power of two that lifts
// denormal-sized tables.
template <bool kFinite>
void scale_samples(int32_t len, const float* t, float* out, float pre, float centre, float scale) {
  auto sample = [](__m128 v) { return kFinite ? v : finite_or_zero(v); };
  const __m128 vpre = _mm_set1_ps(pre), vc = _mm_set1_ps(centre), vs = _mm_set1_ps(scale);
  int32_t i = 0;
  if (pre == 1.0f) {
    auto scaled = [&](int32_t at) { return _mm_mul_ps(_mm_sub_ps(sample(_mm_loadu_ps(t + at)), vc), vs); };
    for (; i + 8 <= len; i += 8) {
      const __m128 a = scaled(i), b = scaled(i + 4);
      _mm_storeu_ps(out + i, a);
      _mm_storeu_ps(out + i + 4, b);
    }
    for (; i + 4 <= len; i += 4) _mm_storeu_ps(out + i, scaled(i));
  } else {
    for (; i + 4 <= len; i += 4) {
      const __m128 v = _mm_mul_ps(sample(_mm_loadu_ps(t + i)), vpre);
      _mm_storeu_ps(out + i, _mm_mul_ps(_mm_sub_ps(v, vc), vs));
    }
  }
  for (; i < len; ++i) out[i] = (finite_or_zero(t[i]) * pre - centre) * scale;
}

// normalise_table_into with the table's extremes already found; finite tells that every
// sample of t is a finite number.
void normalise_with(int32_t len, float* t, float* out, float hi, float lo, bool finite) {
  if (hi - lo == 0.0f) {
    for (int32_t i = 0; i < len; ++i) out[i] = finite_or_zero(t[i]);
    return;
  }
  float pre = 1.0f;
  if (hi - lo < kTinySpan) {
    // Denormal-sized samples lose bits in the halving and would overshoot ±0.95; scaling
    // by a power of two is exact and makes them ordinary numbers first.
    pre = kTinyScale;
    hi *= kTinyScale;
    lo *= kTinyScale;
  }
  const float centre = (lo + hi) * 0.5f;
  float half = (hi - lo) * 0.5f;
  if (std::isinf(half)) half = hi * 0.5f - lo * 0.5f;  // extremes near the float limit
  const float scale = 0.95f / half;
  if (finite) {
    scale_samples<true>(len, t, out, pre, centre, scale);
  } else {
    scale_samples<false>(len, t, out, pre, centre, scale);
  }
}

// Normalises t, whose samples x has seen, into out.
void normalise_seen(int32_t len, float* t, float* out, const Extremes& x) {
  float hi, lo;
  const bool finite = x.finite();
  if (finite) {
    x.get(hi, lo);
  } else {
    finite_extremes(t, len, hi, lo);
  }
  normalise_with(len, t, out, hi, lo, finite);
}

}  // namespace

void normalise_table(int32_t len, float* t) { normalise_table_into(len, t, t); }

void normalise_table_into(int32_t len, float* t, float* out) {
  if (len <= 0 || t == nullptr || out == nullptr) return;
  Extremes x;
  x.over(t, len);
  normalise_seen(len, t, out, x);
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

namespace {

// Offset of table t in the store.
int32_t offset_in(const WaveStore& e, const float* t) { return static_cast<int32_t>(t - e.store_work); }

// True when the tables that lie inside the store follow each other in store order without
// overlapping, as the engine lays them out: then each table's last step can write straight
// into the destination.
bool tables_in_order(const WaveStore& e) {
  int32_t end = 0;
  for (int r : kRepresentativeNotes) {
    const int32_t len = e.tbl_len[r];
    const float* t = e.tbl_work[r];
    if (!inside(e.store_work, e.store_len, t, len)) continue;
    if (offset_in(e, t) < end) return false;
    end = offset_in(e, t) + len;
  }
  return true;
}

void copy_floats(float* to, const float* from, int32_t n) {
  if (n > 0) std::memcpy(to, from, static_cast<size_t>(n) * sizeof(float));
}

}  // namespace

namespace {

// One table rendered, faded, quantised and normalised into out. The extremes are found as
// the samples are made: the middle, which the taper leaves as it is, while rendering; the
// faded ends after the taper. Quantising changes every sample, so then they are found
// afterwards.
void build_table(const Form& form, int32_t len, float* t, int8_t anti, bool scc, SimdPath path,
                 const TakenBefore& before, float* out) {
  const int32_t m = taper_length(len, anti);
  const int32_t mid_to = len - m > m ? len - m : m;
  Extremes x;
  render_seen(form, len, t, path, scc ? 0 : m, scc ? 0 : mid_to, x, before);
  if (before.taper != nullptr) {
    taper_with(len, t, m, before.taper);
  } else {
    taper_table(len, t, anti, path);
  }
  if (scc) {
    quantise_table(len, t);
    x.over(t, len);
  } else {
    x.over(t, m);
    x.over(t + mid_to, len - mid_to);
  }
  normalise_seen(len, t, out, x);
}

}  // namespace

namespace {

// The fade length of each table in store order; −1 for a table outside the store (it is
// not built).
void fade_lengths(const WaveStore& e, int8_t anti, int32_t (&fade)[kWaveTables]) {
  for (int k = 0; k < kWaveTables; ++k) {
    const int r = kRepresentativeNotes[k];
    const int32_t len = e.tbl_len[r];
    fade[k] = inside(e.store_work, e.store_len, e.tbl_work[r], len) ? taper_length(len, anti) : -1;
  }
}

// The weights of every fade laid end to end in w, which has room for cap floats; false when
// they do not fit. Their cosines are taken in one run: most tables are short, and so are
// their fades, too short on their own to fill the sine lanes.
bool make_weights(const int32_t (&fade)[kWaveTables], float* w, int32_t cap, SimdPath path) {
  int32_t n = 0;
  for (int32_t m : fade) {
    if (m <= 0) continue;
    if (m > cap - n) return false;
    taper_angles(m, w + n);
    n += m;
  }
  exact_cosf_array_on(path, w, w, n);
  for (int32_t i = 0; i < n; ++i) w[i] = fade_weight(w[i]);
  return true;
}

// The weights for these fades: the store's kept ones when they were made for the same fades,
// else made now, into the kept record where they fit (for the builds after) or into
// scratch; null when they fit neither (each table then takes its own cosines).
const float* weights_for(const WaveStore& e, const int32_t (&fade)[kWaveTables], float* scratch, int32_t room) {
  TaperWeights* kept = e.kept;
  if (kept != nullptr && kept->weights != nullptr) {
    if (kept->valid && std::memcmp(kept->fade, fade, sizeof fade) == 0) return kept->weights;
    kept->valid = false;
    if (make_weights(fade, kept->weights, kept->cap, e.path)) {
      std::memcpy(kept->fade, fade, sizeof fade);
      kept->valid = true;
      return kept->weights;
    }
  }
  return make_weights(fade, scratch, room, e.path) ? scratch : nullptr;
}

// The arguments of every built table's "Sin-X" step sines, laid end to end in v (room
// floats): for each table those of a full segment (when there are several) and those of the
// last; at holds where each begins (−1: none). The count, or −1 when they do not fit.
int32_t lay_out_steps(const WaveStore& e, const Form& form, const int32_t (&fade)[kWaveTables], float* v,
                      int32_t room, int32_t (&at)[kWaveTables][2]) {
  const int32_t count = segment_count(form.num);
  int32_t total = 0;
  for (int k = 0; k < kWaveTables; ++k) {
    at[k][0] = at[k][1] = -1;
    if (fade[k] < 0) continue;  // not built
    const int32_t len = e.tbl_len[kRepresentativeNotes[k]];
    const int32_t seg = len / count;
    const int32_t n[2] = {count > 1 ? seg : 0, len - (count - 1) * seg};
    for (int h = 0; h < 2; ++h) {
      const int32_t steps = sin_x_steps(form, n[h], len, nullptr);
      if (steps == 0) continue;
      if (steps > room - total) return -1;
      at[k][h] = total;
      sin_x_steps(form, n[h], len, v + total);
      total += steps;
    }
  }
  return total;
}

}  // namespace

void build_wave_set(const WaveStore& e, const Form& given, int8_t anti, bool scc, float* dest) {
  // A store whose allocation failed is left as it is: nothing to build into.
  if (e.store_work == nullptr || dest == nullptr || e.store_len <= 0) return;
  const Form form = form_in_range(given);
  // Normally each table is normalised straight into dest and the samples between tables are
  // copied from the work store; a store built in place, or laid out otherwise, is built in
  // the work store and copied whole.
  const bool direct = dest != e.store_work && tables_in_order(e);
  int32_t fade[kWaveTables];
  fade_lengths(e, anti, fade);
  constexpr int32_t kScratch = 4096;
  float scratch[kScratch];
  const float* weights = weights_for(e, fade, scratch, kScratch);
  // The step sines of all tables in one run too, where they fit.
  constexpr int32_t kStepRun = 2048;
  float steps[kStepRun];
  int32_t steps_at[kWaveTables][2];
  const int32_t step_count = form.type == FORM_SIN_X ? lay_out_steps(e, form, fade, steps, kStepRun, steps_at) : -1;
  if (step_count > 0) exact_sinf_array_on(e.path, steps, steps, step_count);
  int32_t copied = 0;
  int32_t weights_at = 0;
  for (int k = 0; k < kWaveTables; ++k) {
    if (fade[k] < 0) continue;
    const int r = kRepresentativeNotes[k];
    const int32_t len = e.tbl_len[r];
    float* t = e.tbl_work[r];
    float* out = t;
    if (direct) {
      const int32_t at = offset_in(e, t);
      copy_floats(dest + copied, e.store_work + copied, at - copied);
      out = dest + at;
      copied = at + len;
    }
    TakenBefore before;
    if (weights != nullptr) before.taper = weights + weights_at;
    if (step_count > 0) {
      if (steps_at[k][0] >= 0) before.steps_full = steps + steps_at[k][0];
      if (steps_at[k][1] >= 0) before.steps_last = steps + steps_at[k][1];
    }
    build_table(form, len, t, anti, scc, e.path, before, out);
    weights_at += fade[k];
  }
  if (direct) {
    copy_floats(dest + copied, e.store_work + copied, e.store_len - copied);
  } else if (dest != e.store_work) {
    copy_floats(dest, e.store_work, e.store_len);
  }
}
