// Second half of render: the mono mix through the global high-pass, chorus, echo and
// low-pass, decimation back to the host rate at x2, soft saturation by table, and the pan
// gains of MIDI channel 1 into both output channels. A delay line that is missing (its
// allocation failed) passes the signal through.
#include <cmath>
#include <initializer_list>

#include "engine/output_stages.h"
#include "engine/synth_engine.h"
#include "tone/exact_math.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kTwoPiF = 6.2831855f;

bool chorus_usable(const Chorus& c) {
  return c.sized_rate != 0.0f && c.buf != nullptr && c.span >= 1 && c.span <= c.buf_len && c.offset >= 0;
}

}  // namespace

// The write position moves downwards, so the sample d − pos places above it was written
// that long ago: the delay sweeps between offset and span − 1 along a raised cosine.
void run_chorus(Chorus& c, float* mix, int32_t n) {
  if (!chorus_usable(c)) return;
  if (c.pos < 0 || c.pos >= c.span) c.pos = 0;
  float* buf = c.buf;
  const float span = static_cast<float>(c.span);
  const float a = static_cast<float>(c.span - c.offset - 1);
  const float dry = 1.0f - c.wet;
  for (int32_t j = 0; j < n; ++j) {
    buf[c.pos] = buf[c.pos] * c.feedback;
    buf[c.pos] += mix[j];
    float d = (1.0f - exact_cosf(c.phase)) * 0.5f * a + static_cast<float>(c.offset) + static_cast<float>(c.pos);
    if (d >= span) d -= span;
    if (!(d >= 0.0f && d < span)) d = static_cast<float>(c.pos);
    const int32_t i = static_cast<int32_t>(d);
    const int32_t i1 = i + 1 < c.span ? i + 1 : 0;
    const float y = buf[i] + (buf[i1] - buf[i]) * (d - static_cast<float>(i));
    mix[j] = y * c.wet + dry * mix[j];
    c.phase += c.phase_step;
    if (static_cast<double>(c.phase) >= kTwoPi) c.phase -= kTwoPiF;
    if (--c.pos < 0) c.pos = c.span - 1;
  }
}

void run_echo(Echo& x, float* mix, int32_t n) {
  if (x.buf == nullptr || x.len < 1) return;
  if (x.pos < 0 || x.pos >= x.len) x.pos = 0;
  for (int32_t j = 0; j < n; ++j) {
    const float in = mix[j];
    mix[j] = x.buf[x.pos] * x.level + in;
    x.buf[x.pos] = x.buf[x.pos] * x.feedback + in;
    if (++x.pos >= x.len) x.pos = 0;
  }
}

// atan(0.45 |x|) / atan(3) by table up to |x| of about 6.65, continued beyond along the
// line through the last two entries.
float saturate(const SatTable& s, float x) {
  const float e = std::abs(x * s.drive) * 0.15f * static_cast<float>(s.size);
  float y;
  if (e < static_cast<float>(s.size - 2)) {
    const int32_t i = static_cast<int32_t>(e);
    y = s.table[i] + (s.table[i + 1] - s.table[i]) * (e - static_cast<float>(i));
  } else {
    const float last = s.table[s.size - 1];
    y = last + (last - s.table[s.size - 2]) * (e - static_cast<float>(s.size - 1));
  }
  return x >= 0.0f ? y : -y;
}

namespace {

// Something upstream produced a value that is not a number (or infinity): clear the
// recursive state it would otherwise keep alive for ever.
void recover(SynthEngine& e) {
  for (Filter* f : {&e.hpf, &e.lpf}) f->x1 = f->x2 = f->y1 = f->y2 = 0.0f;
  if (e.chorus.buf != nullptr)
    for (int32_t i = 0; i < e.chorus.buf_len; ++i) e.chorus.buf[i] = 0.0f;
  if (e.echo.buf != nullptr)
    for (int32_t i = 0; i < e.echo.len; ++i) e.echo.buf[i] = 0.0f;
}

}  // namespace

void output_chain(SynthEngine& e, float** outputs, int32_t n, int32_t os) {
  float* mix = e.mix;
  filter_run(e.hpf, mix, n);
  run_chorus(e.chorus, mix, n);
  run_echo(e.echo, mix, n);
  filter_run(e.lpf, mix, n);
  const int32_t m = n / os;
  for (int32_t j = 0; j < m; ++j) mix[j] = mix[j * os];
  bool broken = false;
  for (int32_t j = 0; j < m; ++j) {
    float y = saturate(e.sat, mix[j]);
    if (!std::isfinite(y)) {
      y = 0.0f;
      broken = true;
    }
    mix[j] = y;
  }
  if (broken) recover(e);
  const ChannelState& ch = *e.channel;
  for (int32_t j = 0; j < m; ++j) {
    outputs[0][j] = mix[j] * ch.pan_left;
    outputs[1][j] = mix[j] * ch.pan_right;
  }
}
