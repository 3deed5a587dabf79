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

void filter_clear(Filter& f) { f.x1 = f.x2 = f.y1 = f.y2 = 0.0f; }

void filter_release(Filter& f) {
  float** tables[5] = {&f.b0, &f.b1, &f.b2, &f.a1, &f.a2};
  for (int i = 0; i < 5; ++i) *tables[i] = &f.own[i];
  f.sets_store.reset();
  f.sets = 1;
  f.ctrl = nullptr;
}

void filter_run(Filter& f, float* buf, int32_t n) {
  if (n <= 0 || buf == nullptr) return;
  // The control buffer is read through the engine's field on every run, so a buffer that
  // preparation replaced is found without touching the filter.
  const float* control = (f.ctrl != nullptr && f.sets > 1) ? f.ctrl->get() : nullptr;
  const int last = f.sets - 1;
  const float c = static_cast<float>(last);
  float b0 = f.b0[0], b1 = f.b1[0], b2 = f.b2[0], a1 = f.a1[0], a2 = f.a2[0];
  for (int32_t i = 0; i < n; ++i) {
    if (control != nullptr) {
      float h = c * control[i];
      // A control that is not a number fails both tests and plays set 0.
      h = h >= c ? c : (h > 0.0f ? h : 0.0f);
      int k = static_cast<int>(h);
      if (k > last) k = last;
      int k1 = k + 1 < last ? k + 1 : last;
      float t = h - static_cast<float>(k);
      b0 = lerp(f.b0, k, k1, t);
      b1 = lerp(f.b1, k, k1, t);
      b2 = lerp(f.b2, k, k1, t);
      a1 = lerp(f.a1, k, k1, t);
      a2 = lerp(f.a2, k, k1, t);
    }
    float x = buf[i];
    if (std::fabs(x) < kFlush) x = buf[i] = 0.0f;
    if (std::fabs(f.x1) < kFlush) f.x1 = 0.0f;
    if (std::fabs(f.y1) < kFlush) f.y1 = 0.0f;
    float y = b0 * x + b1 * f.x1 + b2 * f.x2 - a1 * f.y1 - a2 * f.y2;
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    buf[i] = y;
  }
}
