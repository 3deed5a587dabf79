// Closed formulas of "Sin", "Rect", "Rect2", "Sin-N" and "Sin-X" in single precision, with
// double only where a period is divided (2π / n, π / m). The parameters arrive from patch
// files and hosts as any float, so every conversion to an integer count or back to float
// goes through a clamp first; within the ranges a patch can really use, the clamps change
// nothing.
#include "tone/wave_forms.h"

#include <cfloat>
#include <cstring>

#include "patch/patch.h"
#include "tone/exact_math_array.h"
#include "tone/wave_builder.h"

namespace {

constexpr double kPi = 0x1.921fb54442d18p+1;
constexpr double kTwoPi = 0x1.921fb54442d18p+2;
constexpr float kMinStep = 1.0e-7f;
// "Sin-N" adds at most this many sines: a count from outside could otherwise keep the
// builder busy for hours.
constexpr int32_t kMaxSines = 1000;
// The largest float below 2^31: counts above it are beyond any table anyway.
constexpr float kMaxCount = 2147483520.0f;
// Sines evaluated at once for a sum of sines, on the stack.
constexpr int32_t kSineRun = 256;
// A sum of sines takes the sines of several partials in one run of up to kPartialRun, over
// stretches of up to kSineStretch samples.
constexpr int32_t kPartialRun = 1024;
constexpr int32_t kSineStretch = 256;

// Double to float without the undefined conversion of a value beyond the float range.
inline float narrow(double d) {
  if (d > FLT_MAX) return FLT_MAX;
  if (d < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(d);
}

// truncate(v) for a sample count: not a number counts as 0, huge values as kMaxCount.
inline int32_t count_of(float v) {
  if (!(v > -kMaxCount)) return v != v ? 0 : -static_cast<int32_t>(kMaxCount);
  if (v >= kMaxCount) return static_cast<int32_t>(kMaxCount);
  return static_cast<int32_t>(v);
}

inline float step_at_least(double w) {
  float v = narrow(w);
  return v > kMinStep ? v : (v != v ? v : kMinStep);
}

// Phase-modulated sine: carrier one cycle per segment, modulator prm[0] cycles with an
// index of prm[1] cycles.
void form_sin(const Form& form, int32_t n, float* s, SimdPath path) {
  const double w = kTwoPi / n;
  const float a = narrow(form.prm[0] * w);
  const float index = narrow(form.prm[1] * kTwoPi);
  // Each pass lays out its arguments, then takes their sines in one run.
  for (int32_t i = 0; i < n; ++i) s[i] = static_cast<float>(i) * a;
  exact_sinf_array_on(path, s, s, n);
  const float wf = static_cast<float>(w);
  for (int32_t i = 0; i < n; ++i) s[i] = static_cast<float>(i) * wf + s[i] * index;
  exact_sinf_array_on(path, s, s, n);
}

// The seven parts of "Rect" and "Rect2" follow each other from position 0 and stop early at
// the segment's end; a part of 0 samples or fewer writes nothing. "Rect" writes them scaled
// by the gain; last is the value of the last sample written before scaling.
struct Parts {
  float* s;
  int32_t n;
  int32_t pos;
  const SegmentGain& g;
  float last;
};

// Writes a part of "Rect", 0 + value(j) × vol for j = 0, 1, …. Every part's value is
// constant or moves one way with j, and correctly rounded products and sums keep that
// order, so the scaled value moves one way too: the extremes of the samples a part puts in
// the range are the two at the ends of that share. The values lie within ±1, so a scaled
// sample is not finite only for a gain of ±∞ or not a number, and then none is: the ends
// also mark the table as holding samples that are not finite.
template <class Value>
void put(Parts& p, int32_t count, Value value) {
  const int32_t m = count < p.n - p.pos ? count : p.n - p.pos;
  if (m <= 0) return;
  float* s = p.s + p.pos;
  const float vol = p.g.vol;
  for (int32_t j = 0; j < m; ++j) s[j] = 0.0f + value(static_cast<float>(j)) * vol;
  const int32_t a = p.pos > p.g.from ? p.pos : p.g.from;
  const int32_t b = p.pos + m < p.g.to ? p.pos + m : p.g.to;
  if (a < b) {
    p.g.seen->add(p.s[a]);
    p.g.seen->add(p.s[b - 1]);
  }
  p.last = value(static_cast<float>(m - 1));
  p.pos += m;
}

// Lengths of parts 0 to 5; false when the seven parameters sum to 0 (a silent segment).
bool part_lengths(const Form& form, int32_t n, int32_t (&len)[6]) {
  float sum = 0.0f;
  for (float v : form.prm) sum += v;
  if (sum == 0.0f) return false;
  const float scale = 1.0f / sum;
  for (int k = 0; k < 6; ++k) len[k] = count_of(static_cast<float>(n) * form.prm[k] * scale);
  return true;
}

bool form_rect(const Form& form, int32_t n, float* s, const SegmentGain& g) {
  int32_t len[6];
  if (!part_lengths(form, n, len)) return false;
  Parts p{s, n, 0, g, 0.0f};
  auto inv = [](int32_t m) { return m > 0 ? 1.0f / static_cast<float>(m) : 0.0f; };
  const float r0 = inv(len[0]), r2 = inv(len[2]), r4 = inv(len[4]);
  put(p, len[0], [&](float j) { return j * r0; });
  put(p, len[1], [](float) { return 1.0f; });
  put(p, len[2], [&](float j) { return 1.0f - j * r2; });
  put(p, len[3], [](float) { return 0.0f; });
  put(p, len[4], [&](float j) { return -(j * r4); });
  put(p, len[5], [](float) { return -1.0f; });
  const int32_t rest = n - p.pos;
  if (rest <= 0) return true;
  if (form.prm[6] != 0.0f) {
    const float rr = inv(rest);
    put(p, rest, [&](float j) { return j * rr - 1.0f; });
  } else {
    // Hold the last sample written; when parts 0 to 5 wrote nothing there is none, and the
    // segment holds 0.
    const float held = p.last;
    put(p, rest, [&](float) { return held; });
  }
  return true;
}

// Raised-cosine edge of m samples: c_j = cos(j × π/m).
inline float edge_step(int32_t m) { return static_cast<float>(kPi / m); }

// Fills n samples from f with value(sample).
template <class Value>
void shape(float* f, int32_t n, Value value) {
  for (int32_t j = 0; j < n; ++j) f[j] = value(f[j]);
}

// Raised-cosine edges (parts 0, 2, 4 and the rest) and flat parts between them. The parts are
// laid out first; then every edge gets its cosines c_j = cos(j × π/m) and finally its shape.
// Edges of the same length have the same arguments, so an edge as long as an earlier one
// takes that edge's cosines instead of evaluating them again.
bool form_rect2(const Form& form, int32_t n, float* s, SimdPath path) {
  int32_t len[6];
  if (!part_lengths(form, n, len)) return false;
  int32_t at[7], m[7], count[7];
  int32_t pos = 0;
  for (int k = 0; k < 7; ++k) {
    count[k] = k < 6 ? len[k] : n - pos;  // the rest fills what parts 0 to 5 left
    at[k] = pos;
    m[k] = count[k] <= 0 ? 0 : (count[k] < n - pos ? count[k] : n - pos);
    pos += m[k];
  }
  constexpr int kEdges[] = {0, 2, 4, 6};
  for (int a = 0; a < 4; ++a) {
    const int k = kEdges[a];
    if (m[k] == 0) continue;
    float* e = s + at[k];
    int from = -1;
    for (int b = 0; b < a && from < 0; ++b) {
      const int d = kEdges[b];
      if (count[d] == count[k] && m[d] >= m[k]) from = d;
    }
    if (from >= 0) {
      std::memcpy(e, s + at[from], static_cast<size_t>(m[k]) * sizeof(float));
      continue;
    }
    const float step = edge_step(count[k]);
    for (int32_t j = 0; j < m[k]; ++j) e[j] = static_cast<float>(j) * step;
    exact_cosf_array_on(path, e, e, m[k]);
  }
  shape(s + at[0], m[0], [](float c) { return (1.0f - c) * 0.5f; });
  fill_run(s + at[1], m[1], 1.0f);
  shape(s + at[2], m[2], [](float c) { return (c + 1.0f) * 0.5f; });
  fill_run(s + at[3], m[3], 0.0f);
  shape(s + at[4], m[4], [](float c) { return (c - 1.0f) * 0.5f; });
  fill_run(s + at[5], m[5], -1.0f);
  shape(s + at[6], m[6], [](float c) { return (-1.0f - c) * 0.5f; });
  return true;
}

// Sum of truncate(prm[2]) sines of amplitude 1 / prm[2], from prm[0] cycles per segment in
// steps of prm[1]. The sines of several partials over a stretch of the segment are taken in
// one run (a short segment's partials would each end in a part-filled block of the lanes);
// each sample still adds its partials in their order.
bool form_sin_n(const Form& form, int32_t n, float* s, SimdPath path) {
  for (int32_t i = 0; i < n; ++i) s[i] = 0.0f;
  int32_t h = count_of(form.prm[2]);
  if (h == 0) h = 1;
  if (h < 0) return false;
  if (h > kMaxSines) h = kMaxSines;
  const float amp = form.prm[2] == 0.0f ? 1.0f : 1.0f / form.prm[2];
  const double per_cycle = kTwoPi / n;
  const int32_t stretch = n < kSineStretch ? n : kSineStretch;
  const int32_t together = kPartialRun / stretch;  // partials per run, at least 4
  float run[kPartialRun];
  for (int32_t i0 = 0; i0 < n; i0 += stretch) {
    const int32_t m = n - i0 < stretch ? n - i0 : stretch;
    // The partials' cycle counts, summed in the same order for every stretch.
    float f = form.prm[0];
    for (int32_t k0 = 0; k0 < h; k0 += together) {
      const int32_t parts = h - k0 < together ? h - k0 : together;
      for (int32_t k = 0; k < parts; ++k) {
        const float w = step_at_least(f * per_cycle);
        float* r = run + k * m;
        for (int32_t i = 0; i < m; ++i) r[i] = static_cast<float>(i0 + i) * w;
        f += form.prm[1];
      }
      exact_sinf_array_on(path, run, run, parts * m);
      for (int32_t k = 0; k < parts; ++k) {
        const float* r = run + k * m;
        for (int32_t i = 0; i < m; ++i) s[i0 + i] += r[i] * amp;
      }
    }
  }
  return true;
}

// "Sin-X" holds each step hold samples after its first: prm[1] percent of the whole table,
// at most the segment.
int32_t sin_x_hold(const Form& form, int32_t n, int32_t len) {
  int32_t hold = count_of(static_cast<float>(len) * form.prm[1] * 0.01f);
  if (hold < 0) hold = 0;
  return hold > n ? n : hold;
}

// The sine's step per sample: prm[0] cycles over the segment.
float sin_x_rate(const Form& form, int32_t n) { return step_at_least(kTwoPi / n * form.prm[0]); }

// Stepped sine: each step lasts hold + 1 samples and takes the sine's value at its first
// sample. A step's samples are one value, so it is scaled by the gain once and seen once.
// sines, when not null, holds the steps' sines, taken beforehand.
void form_sin_x(const Form& form, int32_t n, int32_t len, float* s, SimdPath path, const SegmentGain& g,
                const float* sines) {
  const float w = sin_x_rate(form, n);
  const int32_t hold = sin_x_hold(form, n, len);
  if (hold == 0) {  // a plain sine: one run
    for (int32_t i = 0; i < n; ++i) s[i] = static_cast<float>(i) * w;
    exact_sinf_array_on(path, s, s, n);
    apply_gain(s, n, g);
    return;
  }
  const int64_t width = static_cast<int64_t>(hold) + 1;
  Extremes seen;  // of the steps' values, merged at the end: kept in registers meanwhile
  // Steps first to first + r − 1, v their sines.
  auto put_steps = [&](int64_t first, int32_t r, const float* v) {
    for (int32_t q = 0; q < r; ++q) {
      const int64_t start = (first + q) * width;
      const int64_t end = start + width < n ? start + width : n;
      const int32_t at = static_cast<int32_t>(start), count = static_cast<int32_t>(end - start);
      const float value = 0.0f + v[q] * g.vol;
      fill_run(s + at, count, value);
      if (seen_in(g, at, count)) seen.add(value);
    }
  };
  const int64_t steps = (n + width - 1) / width;
  if (sines != nullptr) {
    put_steps(0, static_cast<int32_t>(steps), sines);
  } else {
    // The steps' sines a run at a time.
    float v[kSineRun];
    for (int64_t first = 0; first < steps; first += kSineRun) {
      const int32_t r = steps - first < kSineRun ? static_cast<int32_t>(steps - first) : kSineRun;
      for (int32_t q = 0; q < r; ++q) v[q] = static_cast<float>((first + q) * width) * w;
      exact_sinf_array_on(path, v, v, r);
      put_steps(first, r, v);
    }
  }
  g.seen->merge(seen);
}

}  // namespace

int32_t sin_x_steps(const Form& form, int32_t n, int32_t len, float* v) {
  if (form.type != FORM_SIN_X || n <= 0) return 0;
  const int32_t hold = sin_x_hold(form, n, len);
  if (hold == 0) return 0;
  const int64_t width = static_cast<int64_t>(hold) + 1;
  const int32_t steps = static_cast<int32_t>((n + width - 1) / width);
  if (v != nullptr) {
    const float w = sin_x_rate(form, n);
    for (int32_t q = 0; q < steps; ++q) v[q] = static_cast<float>(q * width) * w;
  }
  return steps;
}

bool render_segment(const Form& form, int32_t n, int32_t len, float* s, SimdPath path, const SegmentGain& given,
                    const float* step_sines) {
  const SegmentGain g = gain_within(given, n);
  switch (form.type) {
    case FORM_SIN:
      form_sin(form, n, s, path);
      break;
    case FORM_RECT:
      return form_rect(form, n, s, g);
    case FORM_RECT2:
      if (!form_rect2(form, n, s, path)) return false;
      break;
    case FORM_SIN_N:
      if (!form_sin_n(form, n, s, path)) return false;
      break;
    case FORM_SIN_X:
      form_sin_x(form, n, len, s, path, g, step_sines);
      return true;
    default:
      return false;
  }
  apply_gain(s, n, g);
  return true;
}
