#include "synth/handover.h"

#include <new>

#include "engine/recompute.h"
#include "engine/synth_engine.h"
#include "synth/plugin_core.h"

namespace {

constexpr uint32_t kFresh = 0x100u;
constexpr uint32_t kIndex = 0xFFu;
constexpr int kWheel = 7;

// The controller that sets each live value, and the step of change propagation it feeds.
constexpr int16_t kNumbers[kLiveControls] = {20, 21, 22, 23, 24, 25, 26, 1};

int32_t flag_of(int i) { return i < 3 ? UPD_SUB : UPD_LFO; }

float field(const Patch& p, int i) {
  switch (i) {
    case 0: return p.sub_mix;
    case 1: return p.sub_tune;
    case 2: return p.mod_amp;
    case 3: return p.lfo_freq;
    case 4: return p.lfo_amp;
    case 5: return p.lfo_pch;
    default: return p.lfo_lpf;
  }
}

// Values come from field() of the same field, so every conversion back is exact.
void set_field(Patch& p, int i, float v) {
  switch (i) {
    case 0: p.sub_mix = static_cast<int8_t>(v); return;
    case 1: p.sub_tune = v; return;
    case 2: p.mod_amp = static_cast<int8_t>(v); return;
    case 3: p.lfo_freq = v; return;
    case 4: p.lfo_amp = static_cast<int8_t>(v); return;
    case 5: p.lfo_pch = static_cast<int8_t>(v); return;
    default: p.lfo_lpf = static_cast<int8_t>(v); return;
  }
}

// Starts both sides' line counts from the engines as they are now (made or prepared alike),
// and gives every set room for what a fill of this preparation copies, so that a change
// made later, on whichever thread, fills a set without allocating.
void lines_alike(Handover& h, const SynthEngine& e) {
  line_gens_sync(h.filled, e);
  h.taken.chorus = h.filled.chorus;
  h.taken.echo = h.filled.echo;
  for (DerivedSet& s : h.sets) {
    derived_reserve(s, e);
    derived_forget(s);
  }
}

}  // namespace

bool handover_make(PluginCore& core) {
  if (core.engine == nullptr || core.player == nullptr) return false;
  Handover* h = new (std::nothrow) Handover;
  if (h == nullptr) return false;
  h->playing = *core.engine->patch;
  core.player->patch = &h->playing;
  for (int k = 0; k < 3; ++k) core.player->store_gen[k] = core.engine->store_gen[k];
  core.player->curve_gen = core.engine->curve_gen;
  lines_alike(*h, *core.engine);
  core.handover = h;
  return true;
}

void handover_free(PluginCore& core) {
  delete core.handover;
  core.handover = nullptr;
}

void handover_sync(PluginCore& core) {
  Handover* h = core.handover;
  if (h == nullptr) return;
  SynthEngine& e = *core.engine;
  int32_t flags = 0;
  for (int i = 0; i < kLiveControls; ++i) {
    const uint32_t seq = h->control_seq[i].load(std::memory_order_acquire);
    if (seq == h->seen[i]) continue;
    h->seen[i] = seq;
    const float v = h->control_value[i].load(std::memory_order_relaxed);
    if (i == kWheel)
      e.mod_wheel = v;
    else
      set_field(*e.patch, i, v);
    flags |= flag_of(i);
  }
  if (flags != 0) recompute(e, flags);
  if (h->unsent && !h->deferring) handover_publish(core);
}

void handover_publish(PluginCore& core) {
  Handover* h = core.handover;
  if (h == nullptr) return;
  const uint32_t k = h->spare;
  h->unsent = !derived_fill(h->sets[k], *core.engine, h->filled);
  if (h->unsent) return;  // sent with the next change, or the next sync
  for (int i = 0; i < kLiveControls; ++i) h->set_seq[k][i] = h->seen[i];
  h->spare = h->pending.exchange(k | kFresh, std::memory_order_acq_rel) & kIndex;
}

void handover_prepare(PluginCore& core, float sample_rate, int32_t block_size) {
  Handover* h = core.handover;
  if (h == nullptr) return;
  handover_sync(core);
  // The audio side is out: a set it has not taken is simply withdrawn, since both engines
  // are prepared from the control side's patch now.
  h->pending.store(h->pending.load() & kIndex);
  h->unsent = false;
  prepare(*core.engine, sample_rate, block_size);
  h->playing = *core.engine->patch;
  core.player->patch = &h->playing;
  prepare(*core.player, sample_rate, block_size);
  // Both engines now hold the same stores and curve: count them alike.
  for (int k = 0; k < 3; ++k) core.player->store_gen[k] = core.engine->store_gen[k];
  core.player->curve_gen = core.engine->curve_gen;
  lines_alike(*h, *core.engine);
}

void handover_take(PluginCore& core) {
  Handover* h = core.handover;
  if (h == nullptr || (h->pending.load(std::memory_order_acquire) & kFresh) == 0) return;
  const uint32_t k = h->pending.exchange(h->held, std::memory_order_acq_rel) & kIndex;
  SynthEngine& e = *core.player;
  derived_take(e, h->playing, h->sets[k], h->taken);
  h->held = k;
  // Controllers that moved after the set was filled keep their newer values.
  int32_t flags = 0;
  for (int i = 0; i < kLiveControls; ++i) {
    if (h->control_seq[i].load(std::memory_order_relaxed) == h->set_seq[k][i]) continue;
    if (i != kWheel) set_field(h->playing, i, h->control_value[i].load(std::memory_order_relaxed));
    flags |= flag_of(i);
  }
  if (flags != 0) recompute(e, flags);
}

void handover_controller(PluginCore& core, int16_t number) {
  Handover* h = core.handover;
  if (h == nullptr) return;
  for (int i = 0; i < kLiveControls; ++i) {
    if (kNumbers[i] != number) continue;
    const float v = i == kWheel ? core.player->mod_wheel : field(h->playing, i);
    h->control_value[i].store(v, std::memory_order_relaxed);
    h->control_seq[i].fetch_add(1, std::memory_order_release);
    return;
  }
}
