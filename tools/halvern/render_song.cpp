/*
 * Plays a song through an instrument from frame 0 to at most the song's end plus the tail cap.
 * Each turn sends the events due in the block, clears the buffers, processes, looks for the end of
 * the tail and hands the frames worth keeping to the sink. The event cursor and the count of quiet
 * frames carry over from one block to the next, so blocks must follow each other without gaps.
 */
#include "render_song.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "instrument.h"

namespace {

// Channel buffers for one block: zeroed inputs, and outputs cleared before every call so a
// plug-in that adds instead of replacing still gives the right signal.
struct BlockBuffers {
  std::vector<float> in_data, out_data;
  std::vector<float*> in, out;

  // Each channel is a stretch of `block` samples in one flat array, and the pointer lists refer
  // into it, so the arrays must not be resized later. At least one channel is made per direction,
  // even for an instrument that reports none.
  BlockBuffers(int inputs, int outputs, int32_t block)
      : in_data(static_cast<size_t>(std::max(inputs, 1)) * block),
        out_data(static_cast<size_t>(std::max(outputs, 1)) * block) {
    for (int i = 0; i < std::max(inputs, 1); ++i) in.push_back(in_data.data() + static_cast<size_t>(i) * block);
    for (int i = 0; i < std::max(outputs, 1); ++i) out.push_back(out_data.data() + static_cast<size_t>(i) * block);
  }

  void clear() {
    std::fill(in_data.begin(), in_data.end(), 0.0f);
    std::fill(out_data.begin(), out_data.end(), 0.0f);
  }
};

// Event times are sent relative to the block's first frame, so `block_start` must be the position
// the slice was scheduled for. `midi` belongs to the caller so that its memory is reused.
void send_events(Instrument& plugin, const std::vector<TimedEvent>& events, BlockSlice slice, int64_t block_start,
                 std::vector<HostMidi>& midi) {
  midi.resize(slice.count);
  for (size_t i = 0; i < slice.count; ++i) {
    const TimedEvent& e = events[slice.first + i];
    midi[i] = {block_delta(e, block_start), {e.bytes[0], e.bytes[1], e.bytes[2]}};
  }
  instrument_send(plugin, midi.data(), midi.size());
}

// Follows the output after the song's end; `stop` is the frame count at which the quiet
// stretch was complete, or −1 while it is not.
struct SilenceWatch {
  int64_t song_end;
  int64_t needed;
  // Kept across blocks: at 44100 Hz the stretch is 4410 frames, more than eight blocks of 512.
  int64_t run = 0;

  // Returns the index inside the block after which output can stop, or −1.
  int64_t scan(const BlockBuffers& buf, int channels, int64_t block_start, int32_t frames, bool events_left) {
    for (int32_t i = 0; i < frames; ++i) {
      if (block_start + i < song_end) continue;
      bool quiet = true;
      // A comparison with NaN is false, so an invalid sample counts as sound and restarts the
      // stretch, although it is written as 0.
      for (int c = 0; c < channels; ++c) quiet = quiet && std::fabs(buf.out[c][i]) < kSilenceLevel;
      run = quiet ? run + 1 : 0;
      // While events remain the stretch keeps growing but cannot end the render, since a later
      // event may sound again.
      if (run >= needed && !events_left) return i + 1;
    }
    return -1;
  }
};

void interleave(const BlockBuffers& buf, int channels, int32_t frames, std::vector<float>& out, RenderStats& stats) {
  out.resize(static_cast<size_t>(frames) * channels);
  for (int32_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      float x = buf.out[c][i];
      if (!std::isfinite(x)) {
        ++stats.non_finite;
        x = 0.0f;
      }
      // Taken after invalid samples became 0, so the peak is always finite.
      stats.peak = std::max(stats.peak, std::fabs(x));
      out[static_cast<size_t>(i) * channels + c] = x;
    }
}

}  // namespace

// A 10 s cap at 44100 Hz adds 441000 frames to the song.
int64_t render_max_frames(const SongEvents& song, const RenderSettings& settings) {
  return song.end_frame + static_cast<int64_t>(std::llround(settings.tail_cap_seconds * settings.rate));
}

bool render_song(Instrument& plugin, const SongEvents& song, const RenderSettings& settings, const FrameSink& sink,
                 RenderStats& stats, std::string& error, const RenderProgress& progress) {
  stats = RenderStats{};
  const int64_t last = render_max_frames(song, settings);
  BlockBuffers buf(plugin.inputs, plugin.outputs, settings.block);
  std::vector<HostMidi> midi;
  std::vector<float> interleaved;
  SilenceWatch watch{song.end_frame, std::max<int64_t>(1, settings.rate / kSilenceDivisor)};
  size_t cursor = 0;

  for (int64_t pos = 0; pos < last;) {
    // The last block is shortened so that the render does not pass its limit.
    int32_t frames = static_cast<int32_t>(std::min<int64_t>(settings.block, last - pos));
    BlockSlice slice = schedule_block(song.events, cursor, pos, frames);
    if (slice.count > 0) send_events(plugin, song.events, slice, pos, midi);
    buf.clear();
    instrument_process(plugin, buf.in.data(), buf.out.data(), frames);
    int64_t stop = watch.scan(buf, settings.channels, pos, frames, cursor < song.events.size());
    int32_t keep = stop >= 0 ? static_cast<int32_t>(stop) : frames;
    interleave(buf, settings.channels, keep, interleaved, stats);
    // On refusal the sink has set `error`, and stats.frames still leaves out the refused block.
    if (keep > 0 && !sink(interleaved.data(), keep, error)) return false;
    pos += keep;
    stats.frames = pos;
    if (progress) progress(pos);
    if (stop >= 0) break;
  }
  return true;
}
