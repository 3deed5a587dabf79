// The Filter record's set-up and its per-sample run.
#include "tone/filter.h"

#include <cmath>
#include <new>
#include <utility>

namespace {

// Magnitudes below this are flushed to 0 so the recursion never enters denormal numbers.
constexpr float kFlush = 1.0e-25f;

inline float lerp(const float* table, int k, int k1, float t) {
  return table[k] + (table[k1] - table[k]) * t;
}

}  // namespace

void filter_default(Filter& f) {
  f.b0 = &f.own[0];
  f.b1 = &f.own[1];
  f.b2 = &f.own[2];
  f.a1 = &f.own[3];
  f.a2 = &f.own[4];
  f.x1 = f.x2 = f.y1 = f.y2 = 0.0f;
  f.ctrl = nullptr;
  f.q = 1.0f;
  f.sets = 1;
  f.guard = FilterGuard{std::numeric_limits<float>::infinity(), 0.0f, 1.0f};
  f.held = 0.0f;
  f.calm_h = -1.0f;
  f.pumped = false;
  f.tripped = false;
  f.run_in = f.run_out = 0.0f;
}

bool use_three_sets(Filter& f, const std::unique_ptr<float[]>* control) {
  if (f.sets != 3) {
    // Obtain the new tables before touching the filter, so that a failed allocation leaves
    // it a working one-set filter.
    std::unique_ptr<float[]> fresh(new (std::nothrow) float[15]{});
    if (fresh == nullptr) return false;
    float** tables[5] = {&f.b0, &f.b1, &f.b2, &f.a1, &f.a2};
    for (int i = 0; i < 5; ++i) {
      // The current set becomes set 0 of the new tables.
      float* t = fresh.get() + 3 * i;
      t[0] = t[1] = t[2] = *tables[i][0];
      *tables[i] = t;
    }
    f.sets_store = std::move(fresh);
    f.sets = 3;
  }
  f.ctrl = control;
  return true;
}

void filter_clear(Filter& f) {
  f.x1 = f.x2 = f.y1 = f.y2 = 0.0f;
  f.held = 0.0f;
  f.calm_h = -1.0f;
  f.pumped = false;
  f.tripped = false;
  f.run_in = f.run_out = 0.0f;
}

FilterCoefs filter_coefs(const Filter& f) {
  FilterCoefs c{};
  c.type = f.type;
  c.freq = f.freq;
  c.q = f.q;
  c.sets = f.sets < 3 ? f.sets : 3;
  c.guard = f.guard;
  for (int32_t k = 0; k < c.sets; ++k) {
    c.c[k][0] = f.b0[k];
    c.c[k][1] = f.b1[k];
    c.c[k][2] = f.b2[k];
    c.c[k][3] = f.a1[k];
    c.c[k][4] = f.a2[k];
  }
  return c;
}

void filter_take_coefs(Filter& f, const FilterCoefs& c) {
  f.type = c.type;
  f.freq = c.freq;
  f.q = c.q;
  f.guard = c.guard;
  const int32_t sets = f.sets < c.sets ? f.sets : c.sets;
  for (int32_t k = 0; k < sets; ++k) {
    f.b0[k] = c.c[k][0];
    f.b1[k] = c.c[k][1];
    f.b2[k] = c.c[k][2];
    f.a1[k] = c.c[k][3];
    f.a2[k] = c.c[k][4];
  }
}

void filter_release(Filter& f) {
  float** tables[5] = {&f.b0, &f.b1, &f.b2, &f.a1, &f.a2};
  for (int i = 0; i < 5; ++i) *tables[i] = &f.own[i];
  f.sets_store.reset();
  f.sets = 1;
  f.ctrl = nullptr;
}

namespace {

// One output of the recursion on x (flushed by the caller), with the state's last input and
// output flushed first; push() then moves the state on.
inline float recursion(Filter& f, float x, float b0, float b1, float b2, float a1, float a2) {
  if (std::fabs(f.x1) < kFlush) f.x1 = 0.0f;
  if (std::fabs(f.y1) < kFlush) f.y1 = 0.0f;
  return b0 * x + b1 * f.x1 + b2 * f.x2 - a1 * f.y1 - a2 * f.y2;
}

inline void push(Filter& f, float x, float y) {
  f.x2 = f.x1;
  f.x1 = x;
  f.y2 = f.y1;
  f.y1 = y;
}

// The swept run, sample by sample as the one-set run but with the blend at h; a pumped
// filter's blend follows the control through one pole. Each output is held to the guard's
// bound on what the input so far can give, which no fixed blend of the sets reaches; the
// run leaves its input and output peaks in the filter.
template <bool Calmed>
void run_swept(Filter& f, const float* control, float* buf, int32_t n) {
  const int last = f.sets - 1;
  const float c = static_cast<float>(last);
  const float gain = f.guard.gain;
  const float held = f.held > kFlush ? f.held : kFlush;
  float calm_h = f.calm_h, in_peak = 0.0f, out_peak = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    float h = c * control[i];
    // A control that is not a number fails both tests and plays set 0.
    h = h >= c ? c : (h > 0.0f ? h : 0.0f);
    if constexpr (Calmed) {
      calm_h = calm_h < 0.0f ? h : calm_h + (h - calm_h) * f.guard.calm;
      h = calm_h;
    }
    int k = static_cast<int>(h);
    if (k > last) k = last;
    const int k1 = k + 1 < last ? k + 1 : last;
    const float t = h - static_cast<float>(k);
    const float b0 = lerp(f.b0, k, k1, t), b1 = lerp(f.b1, k, k1, t), b2 = lerp(f.b2, k, k1, t);
    const float a1 = lerp(f.a1, k, k1, t), a2 = lerp(f.a2, k, k1, t);
    const float x = std::fabs(buf[i]) < kFlush ? 0.0f : buf[i];
    float y = recursion(f, x, b0, b1, b2, a1, a2);
    const float ax = std::fabs(x), ay = std::fabs(y);
    in_peak = ax > in_peak ? ax : in_peak;
    out_peak = ay > out_peak ? ay : out_peak;
    // Selected as the vector paths select (a value that is not a number becomes −bound).
    const float bound = gain * (held > in_peak ? held : in_peak);
    y = y > -bound ? y : -bound;
    y = y < bound ? y : bound;
    push(f, x, y);
    buf[i] = y;
  }
  f.calm_h = calm_h;
  f.run_in = in_peak;
  f.run_out = out_peak;
}

}  // namespace

void filter_run(Filter& f, float* buf, int32_t n) {
  if (n <= 0 || buf == nullptr) return;
  // The control buffer is read through the engine's field on every run, so a buffer that
  // preparation replaced is found without touching the filter.
  const float* control = (f.ctrl != nullptr && f.sets > 1) ? f.ctrl->get() : nullptr;
  if (control != nullptr) {
    f.pumped ? run_swept<true>(f, control, buf, n) : run_swept<false>(f, control, buf, n);
    return;
  }
  const float b0 = f.b0[0], b1 = f.b1[0], b2 = f.b2[0], a1 = f.a1[0], a2 = f.a2[0];
  for (int32_t i = 0; i < n; ++i) {
    const float x = std::fabs(buf[i]) < kFlush ? 0.0f : buf[i];
    const float y = recursion(f, x, b0, b1, b2, a1, a2);
    push(f, x, y);
    buf[i] = y;
  }
}
