// The engine's life: construction (no allocation), init (start state, note frequencies,
// voices, saturation table), prepare (everything that depends on the host rate and block
// size) and destruction. Every array is replaced by obtaining the new one first and then
// freeing the old; an allocation that fails leaves a null pointer and rendering then
// outputs silence (engine_can_render).
#include <algorithm>
#include <memory>
#include <new>

#include "engine/engine_rate.h"
#include "engine/synth_engine.h"
#include "tone/exact_math.h"
#include "engine/recompute.h"

namespace {

// Representative notes of the 44 tables in store order, and the first note each serves.
// Notes below 70 share one table per octave group (the group's top note, an A), notes 70
// to 107 have their own, notes 108 to 127 share the table of 108.
constexpr int kLowGroupTops[] = {21, 33, 45, 57, 69};
constexpr int kOwnFirst = 70;
constexpr int kOwnLast = 108;

constexpr int32_t kSatSize = 512;
constexpr float kSatStep = 0.005859375f;   // 3 / 512: the table spans inputs 0 … 3
constexpr float kSatNorm = 0.8006112f;     // 1 / atan(3)

// Representative of note n.
int table_of(int n) {
  for (int top : kLowGroupTops)
    if (n <= top) return top;
  return n < kOwnLast ? n : kOwnLast;
}

void build_sat_table(SynthEngine& e) {
  e.sat.size = kSatSize;
  if (!replace_floats(e.sat.table, kSatSize)) return;
  for (int32_t i = 0; i < kSatSize; ++i)
    e.sat.table[i] = exact_atanf(static_cast<float>(i) * kSatStep) * kSatNorm;
}

void init_voices(SynthEngine& e) {
  for (int v = 0; v < kVoices; ++v) {
    Voice& x = e.voice[v];
    x.state = VOICE_FREE;
    x.vel = 0;
    x.count = 0;
    x.env.reset(new (std::nothrow) EnvState[kEnvelopes]());
    x.env_count = x.env != nullptr ? kEnvelopes : 0;
    x.env_last.reset(new (std::nothrow) float[kEnvelopes]());
    x.env_out = e.env_buf;
    e.vflt[v].type = FLT_LPF;
    use_three_sets(e.vflt[v], &e.env_buf[2]);
  }
}

// Table lengths for the host rate: each representative about four periods plus two.
void compute_lengths(const float* note_freq, float sample_rate, int32_t* len) {
  for (int n = 0; n < kNotes; ++n)
    len[n] = static_cast<int32_t>(sample_rate / note_freq[n] * 4.0f + 2.0f);
}

void replace_stores(SynthEngine& e) {
  int32_t total = 0;
  for (int top : kLowGroupTops) total += e.tbl_len[top];
  for (int n = kOwnFirst; n <= kOwnLast; ++n) total += e.tbl_len[n];
  e.store_len = total;
  if (total == 0) return;
  replace_floats(e.store_main, total);
  replace_floats(e.store_mod, total);
  replace_floats(e.store_lfo, total);
  replace_floats(e.store_work, total);
  replace_floats(e.taper_room, total);
  e.tapers = TaperWeights{e.taper_room.get(), e.taper_room != nullptr ? total : 0};
}

// Points the four per-note arrays at the 44 tables laid end to end, and gives every note
// the length of the table it plays.
void lay_out_tables(SynthEngine& e) {
  int32_t offset_of[kNotes] = {};
  int32_t offset = 0;
  for (int r = 0; r <= kOwnLast; ++r) {
    if (table_of(r) != r) continue;
    offset_of[r] = offset;
    offset += e.tbl_len[r];
  }
  for (int n = 0; n < kNotes; ++n) {
    const int r = table_of(n);
    e.tbl_len[n] = e.tbl_len[r];
    const int32_t at = offset_of[r];
    e.tbl_main[n] = e.store_main != nullptr ? e.store_main.get() + at : nullptr;
    e.tbl_mod[n] = e.store_mod != nullptr ? e.store_mod.get() + at : nullptr;
    e.tbl_lfo[n] = e.store_lfo != nullptr ? e.store_lfo.get() + at : nullptr;
    e.tbl_work[n] = e.store_work != nullptr ? e.store_work.get() + at : nullptr;
  }
}

void replace_block_buffers(SynthEngine& e, int32_t block_size) {
  const int32_t n = 2 * block_size;
  e.block_len = n;
  replace_floats(e.work, n);
  replace_floats(e.mix, n);
  for (auto& b : e.env_buf) replace_floats(b, n);
  replace_floats(e.vol_buf, n);
  replace_floats(e.bend_buf, n);
}

// The curve of the preparation is sized for os × rate × 0.05 entries and a tenth more, so
// that the refill of change propagation (rate × 0.05) always fits, and at least for the
// curve of the "x2" rate and a tenth more, so that a rate-mode change refills it in place.
// A curve of that size is kept: the refill that follows in the same preparation writes the
// entries envelopes read (the first rate × 0.05) whenever their length changed.
void replace_curve(SynthEngine& e, int32_t os) {
  const int32_t c = static_cast<int32_t>(static_cast<float>(os) * e.rate * 0.05);
  const int32_t top = static_cast<int32_t>(2.0f * e.host_rate * 0.05);
  const int32_t cap = static_cast<int32_t>((c > top ? c : top) * 1.1);
  if (cap == 0) return;
  if (e.curve != nullptr && e.curve_cap == cap) {
    e.curve_len = c;
    repoint_curves(e);
    return;
  }
  replace_floats(e.curve, cap);
  e.curve_cap = e.curve != nullptr ? cap : 0;
  e.curve_len = e.curve != nullptr ? c : 0;
  fill_curve(e.curve.get(), e.curve_len);
  repoint_curves(e);
}

void hand_over_to_editor(SynthEngine& e) {
  e.panel.wave_view_source.samples = e.tbl_main[33];
  e.panel.wave_view_source.count = e.tbl_len[33];
  e.panel.panel_slots[kPanelWaveView].dirty = 1;
  panel_format_readouts(e.panel);
}

// Whether the stores already hold tables laid out for these lengths: every representative's
// table as long as it is now. A wave set depends only on its inputs and the layout, so such
// stores keep their sets and what each was built from.
bool same_layout(const SynthEngine& e, const int32_t* len) {
  if (e.store_main == nullptr || e.store_mod == nullptr || e.store_lfo == nullptr || e.store_work == nullptr)
    return false;
  if (e.store_len <= 0) return false;
  for (int r = 0; r <= kOwnLast; ++r)
    if (table_of(r) == r && e.tbl_len[r] != len[r]) return false;
  return true;
}

// A preparation for a rate whose tables are laid out as the stores are (the same host rate
// again, as hosts send on every transport start, or a new block size alone) keeps the stores:
// change propagation then finds every set built from its inputs and rebuilds none. Any other
// layout gets new stores that count as built from nothing.
void prepare_rate(SynthEngine& e, float sample_rate) {
  const int32_t os = patch_os(*e.patch);
  e.host_rate = sample_rate;
  set_engine_rate(e, sample_rate * static_cast<float>(os));
  int32_t len[kNotes];
  compute_lengths(e.note_freq, sample_rate, len);
  if (!same_layout(e, len)) {
    std::copy(len, len + kNotes, e.tbl_len);
    replace_stores(e);
    for (uint32_t& g : e.store_gen) ++g;
    for (WaveInputs& w : e.store_inputs) w.valid = false;
    ++e.layout_count;
    lay_out_tables(e);
  }
  // The old LFO table went with the old store; change propagation points it anew, and a
  // patch whose LFO form has no table keeps this one.
  e.lfo_tbl = e.tbl_lfo[kLfoNote];
  rate_increments(e, sample_rate, os);
  rate_voice_clocks(e);
  replace_curve(e, os);
  ++e.curve_gen;
  reserve_delay_lines(e.chorus, e.echo, sample_rate);
}

}  // namespace

void engine_construct(SynthEngine& e, const ChannelState* channel) {
  // A fresh engine in e's place: every buffer it held released, every field zero (value
  // initialisation), with no engine-sized temporary on the caller's stack.
  std::destroy_at(&e);
  std::construct_at(&e);
  e.sat.size = 256;
  e.sat.drive = 1.0f;
  for (Filter& f : e.vflt) filter_default(f);
  filter_default(e.hpf);
  filter_default(e.lpf);
  e.chorus.sized_rate = 1.0f;
  e.channel = channel;
  e.voice_path = simd_path_best();
}

void engine_init(SynthEngine& e, float sample_rate, int32_t block_size) {
  e.vol = Ramp{1.0f, 1.0f, 0.0f};
  e.bend = Ramp{1.0f, 1.0f, 0.0f};
  for (int n = 0; n < kNotes; ++n)
    e.note_freq[n] = 440.0f * exact_exp2f(static_cast<float>(n - 69) * 0.083333336f);
  e.patch = &e.bank[0];
  init_voices(e);
  e.mod_wheel = 0.01f;

  e.hpf.type = FLT_HPF;
  e.hpf.q = 0.9f;
  e.hpf.freq = e.patch->flt_hp;
  e.lpf.type = FLT_LPF;
  e.lpf.q = 0.9f;
  e.lpf.freq = e.patch->flt_lp;

  e.chorus.rate_hz = 5.0f;
  e.chorus.base = 0.02f;
  e.chorus.depth = 0.5f;
  e.chorus.wet = 0.5f;
  e.chorus.feedback = 0.1f;
  e.echo.time_ms = e.patch->echo_time;
  e.echo.level = e.patch->echo_level;
  e.echo.feedback = e.patch->echo_level * 0.5f;

  build_sat_table(e);
  e.panel.env_edit = &e.patch->env[0];
  prepare(e, sample_rate, block_size);
}

void prepare(SynthEngine& e, float sample_rate, int32_t block_size) {
  if (e.patch == nullptr) return;
  // A rate or block size that makes no sense keeps what the last preparation built.
  if (host_rate_ok(sample_rate)) prepare_rate(e, sample_rate);
  if (block_size_ok(block_size)) replace_block_buffers(e, block_size);
  if (e.host_rate == 0.0f) return;  // never prepared for a rate: nothing to derive yet
  hand_over_to_editor(e);
  recompute(e, UPD_ALL);
  show_form_type(e.panel, e.patch->form.type);
}

void engine_destroy(SynthEngine& e) {
  e.echo.buf.reset();
  e.chorus.buf.reset();
  filter_release(e.lpf);
  filter_release(e.hpf);
  for (int v = kVoices - 1; v >= 0; --v) filter_release(e.vflt[v]);
  for (int v = kVoices - 1; v >= 0; --v) {
    e.voice[v].env.reset();
    e.voice[v].env_count = 0;
    e.voice[v].env_last.reset();
  }
  e.sat.table.reset();
  std::unique_ptr<float[]>* owned[] = {&e.store_main, &e.store_mod,  &e.store_lfo,  &e.store_work,
                                       &e.work,       &e.mix,        &e.env_buf[0], &e.env_buf[1],
                                       &e.env_buf[2], &e.vol_buf,    &e.bend_buf,   &e.curve,
                                       &e.taper_room};
  for (std::unique_ptr<float[]>* p : owned) p->reset();
  e.tapers = TaperWeights{};
  e.curve_cap = 0;
  e.curve_len = 0;
}

bool engine_can_render(const SynthEngine& e) {
  if (e.patch == nullptr || e.channel == nullptr) return false;
  if (e.store_main == nullptr || e.store_mod == nullptr || e.store_lfo == nullptr) return false;
  if (e.work == nullptr || e.mix == nullptr || e.vol_buf == nullptr || e.bend_buf == nullptr) return false;
  for (const auto& b : e.env_buf)
    if (b == nullptr) return false;
  if (e.block_len < 2 || e.sat.table == nullptr || e.sat.size < 2) return false;
  if (e.curve == nullptr || e.curve_len > e.curve_cap) return false;
  if (e.lfo_tbl == nullptr || e.sub_tbl == nullptr) return false;
  for (const Voice& v : e.voice)
    if (v.env == nullptr || v.env_last == nullptr || v.env_count != kEnvelopes) return false;
  return true;
}

int32_t engine_os(const SynthEngine& e) { return patch_os(*e.patch); }
