// The patch fields that MIDI controllers 20 … 26 set on the audio thread between pieces
// (sub_mix, sub_tune, mod_amp, lfo_freq, lfo_amp, lfo_pch, lfo_lpf). Host parameter polling
// and the editor read them on their own threads without keeping the audio side out, since
// that would cost audio pieces. Every access that can overlap such a write goes through
// these relaxed atomics: each value is whole on its own, none orders anything else, and on
// the targets' processors they are the same plain moves as before. The record keeps its
// layout; whole-record copies made while the audio side is out need nothing.
#pragma once

#include <atomic>
#include <cstdint>

// Lock-free, so the audio side never waits on them; natural alignment is all they need.
static_assert(std::atomic_ref<int8_t>::is_always_lock_free && std::atomic_ref<float>::is_always_lock_free);
static_assert(std::atomic_ref<float>::required_alignment == alignof(float));

inline int8_t live_load(const int8_t& field) {
  return std::atomic_ref<int8_t>(const_cast<int8_t&>(field)).load(std::memory_order_relaxed);
}
inline void live_store(int8_t& field, int8_t v) { std::atomic_ref<int8_t>(field).store(v, std::memory_order_relaxed); }
inline float live_load(const float& field) {
  return std::atomic_ref<float>(const_cast<float&>(field)).load(std::memory_order_relaxed);
}
inline void live_store(float& field, float v) { std::atomic_ref<float>(field).store(v, std::memory_order_relaxed); }
