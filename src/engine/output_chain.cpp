// Second half of render: the mono mix through the global high-pass, chorus, echo and
// low-pass, decimation back to the host rate at x2, soft saturation by table, and the pan
// gains of MIDI channel 1 into both output channels. A delay line that is missing (its
// allocation failed) passes the signal through.
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "engine/output_stages.h"
#include "engine/synth_engine.h"
#include "tone/exact_math_array.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr float kTwoPiF = 6.2831855f;
constexpr int32_t kChorusRun = 64;  // angles whose cosines are taken together

// c ? a : b by masks, which the compiler cannot turn back into a branch.
inline float pick(bool c, float a, float b) {
  const uint32_t m = 0u - static_cast<uint32_t>(c);
  return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & m) | (std::bit_cast<uint32_t>(b) & ~m));
}

bool chorus_usable(const Chorus& c) {
  return c.sized_rate != 0.0f && c.buf != nullptr && c.span >= 1 && c.span <= c.buf_len && c.offset >= 0;
}

}  // namespace

// The chorus' angle one sample on. kTwoPiF is the least float not below 2π, so comparing
// with it is comparing the double angle with 2π; x − 0 is x, bit for bit.
inline float sweep(float phase, float step) {
  phase += step;
  return phase - pick(phase >= kTwoPiF, kTwoPiF, 0.0f);
}

// The write position moves downwards, so the sample d − pos places above it was written
// that long ago: the delay sweeps between offset and span − 1 along a raised cosine. The
// cosines are taken a run of angles at a time, the next run's angles found while the
// current run plays (each angle waits on the one before); no sample branches.
void run_chorus(Chorus& c, float* mix, int32_t n, SimdPath path) {
  if (!chorus_usable(c)) return;
  if (c.pos < 0 || c.pos >= c.span) c.pos = 0;
  if (n <= 0) return;
  float* buf = c.buf.get();
  const int32_t last = c.span - 1;
  const float span = static_cast<float>(c.span);
  const float a = static_cast<float>(c.span - c.offset - 1);
  const float offset = static_cast<float>(c.offset);
  const float dry = 1.0f - c.wet;
  int32_t pos = c.pos;
  auto play = [&](float* io, float cosine) {
    buf[pos] = buf[pos] * c.feedback + *io;
    float d = (1.0f - cosine) * 0.5f * a + offset + static_cast<float>(pos);
    d -= pick(d >= span, span, 0.0f);
    d = pick((d >= 0.0f) & (d < span), d, static_cast<float>(pos));
    const int32_t i = static_cast<int32_t>(d);
    const int32_t i1 = (i + 1) & -static_cast<int32_t>(i < last);
    const float y = buf[i] + (buf[i1] - buf[i]) * (d - static_cast<float>(i));
    *io = y * c.wet + dry * *io;
    pos = pos > 0 ? pos - 1 : last;
  };
  float angle[kChorusRun], cosine[kChorusRun];
  float phase = c.phase;
  int32_t run = n < kChorusRun ? n : kChorusRun;
  for (int32_t k = 0; k < run; ++k) angle[k] = phase, phase = sweep(phase, c.phase_step);
  for (int32_t done = 0;;) {
    exact_cosf_array_on(path, angle, cosine, run);
    // Every run but the last is full, so the next is never longer than this one.
    const int32_t rest = n - done - run;
    const int32_t next = rest < kChorusRun ? rest : kChorusRun;
    float* io = mix + done;
    int32_t k = 0;
    for (; k < next; ++k) {
      angle[k] = phase, phase = sweep(phase, c.phase_step);
      play(io + k, cosine[k]);
    }
    for (; k < run; ++k) play(io + k, cosine[k]);
    done += run;
    if (next == 0) break;
    run = next;
  }
  c.phase = phase;
  c.pos = pos;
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

namespace {

// Magnitudes below this are flushed to 0 so the recursion never enters denormal numbers.
constexpr float kFlush = 1.0e-25f;

inline float flushed(float x) { return std::fabs(x) < kFlush ? 0.0f : x; }

// A one-set filter's five coefficients and its state, held in locals for a pass over the
// block; one step is one sample of filter_run.
struct FixedBiquad {
  float b0, b1, b2, a1, a2;
  float x1, x2, y1, y2;

  explicit FixedBiquad(const Filter& f)
      : b0(f.b0[0]), b1(f.b1[0]), b2(f.b2[0]), a1(f.a1[0]), a2(f.a2[0]), x1(f.x1), x2(f.x2), y1(f.y1), y2(f.y2) {}
  float step(float x) {
    x = flushed(x);
    x1 = flushed(x1);
    y1 = flushed(y1);
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
  void keep(Filter& f) const { f.x1 = x1, f.x2 = x2, f.y1 = y1, f.y2 = y2; }
};

bool fixed(const Filter& f) { return f.ctrl == nullptr || f.sets <= 1; }

// The echo's line for one pass: run_echo one sample at a time.
struct EchoLine {
  Echo& x;
  int32_t pos;
  bool on;

  explicit EchoLine(Echo& echo) : x(echo), pos(echo.pos), on(echo.buf != nullptr && echo.len >= 1) {
    if (on && (pos < 0 || pos >= x.len)) pos = 0;
  }
  float step(float in) {
    const float out = x.buf[pos] * x.level + in;
    x.buf[pos] = x.buf[pos] * x.feedback + in;
    pos = pos + 1 < x.len ? pos + 1 : 0;
    return out;
  }
  void keep() const {
    if (on) x.pos = pos;
  }
};

// High-pass, chorus, echo and low-pass over the mix. Without a chorus the three other
// stages run sample by sample in one pass, so the two filters' recursions overlap; with it
// the chorus needs the whole high-passed block first.
void filter_and_delay(SynthEngine& e, float* mix, int32_t n) {
  if (!fixed(e.hpf) || !fixed(e.lpf)) {
    filter_run(e.hpf, mix, n);
    run_chorus(e.chorus, mix, n, e.voice_path);
    run_echo(e.echo, mix, n);
    filter_run(e.lpf, mix, n);
    return;
  }
  FixedBiquad hp(e.hpf), lp(e.lpf);
  EchoLine echo(e.echo);
  if (chorus_usable(e.chorus)) {
    for (int32_t j = 0; j < n; ++j) mix[j] = hp.step(mix[j]);
    run_chorus(e.chorus, mix, n, e.voice_path);
    if (echo.on)
      for (int32_t j = 0; j < n; ++j) mix[j] = lp.step(echo.step(mix[j]));
    else
      for (int32_t j = 0; j < n; ++j) mix[j] = lp.step(mix[j]);
  } else if (echo.on) {
    for (int32_t j = 0; j < n; ++j) mix[j] = lp.step(echo.step(hp.step(mix[j])));
  } else {
    for (int32_t j = 0; j < n; ++j) mix[j] = lp.step(hp.step(mix[j]));
  }
  hp.keep(e.hpf);
  lp.keep(e.lpf);
  echo.keep();
}

// saturate for a whole block, both sides of the table's end computed and one chosen, so no
// sample branches; a value that is not finite comes out 0 and is reported.
bool saturate_block(const SatTable& s, float* mix, int32_t m) {
  const float size = static_cast<float>(s.size);
  const float inside_end = static_cast<float>(s.size - 2);
  const float last = s.table[s.size - 1];
  const float last_slope = last - s.table[s.size - 2];
  const float last_at = static_cast<float>(s.size - 1);
  bool broken = false;
  for (int32_t j = 0; j < m; ++j) {
    const float x = mix[j];
    const float e = std::abs(x * s.drive) * 0.15f * size;
    const bool inside = e < inside_end;
    const float ei = inside ? e : 0.0f;
    const int32_t i = static_cast<int32_t>(ei);
    const float y_in = s.table[i] + (s.table[i + 1] - s.table[i]) * (ei - static_cast<float>(i));
    const float y_out = last + last_slope * (e - last_at);
    const float y = inside ? y_in : y_out;
    const float signed_y = x >= 0.0f ? y : -y;
    const bool finite = std::isfinite(signed_y);
    broken |= !finite;
    mix[j] = finite ? signed_y : 0.0f;
  }
  return broken;
}

}  // namespace

void output_chain(SynthEngine& e, float** outputs, int32_t n, int32_t os) {
  float* mix = e.mix.get();
  filter_and_delay(e, mix, n);
  const int32_t m = n / os;
  if (os == 2)
    for (int32_t j = 0; j < m; ++j) mix[j] = mix[2 * j];
  if (saturate_block(e.sat, mix, m)) recover(e);
  const ChannelState& ch = *e.channel;
  const float left = ch.pan_left, right = ch.pan_right;
  for (int32_t j = 0; j < m; ++j) {
    outputs[0][j] = mix[j] * left;
    outputs[1][j] = mix[j] * right;
  }
}
