#include "instrument.h"

#include <mutex>

#include "patch/patch.h"
#include "lv2_access.h"
#include "plugin_access.h"
#include "preset_exchange.h"

namespace {

std::mutex g_life;

bool select_program(HostedPlugin& h, const std::string& program, std::string& error) {
  if (program.empty()) return true;
  int32_t index = plugin_find_program(h, program, error);
  if (index < 0) return false;
  hosted_dispatch(h, effSetProgram, 0, index);
  return true;
}

bool load_patch(HostedPlugin& h, const std::string& module, const InstrumentSetup& s, std::string& error) {
  if (!(h.effect->flags & effFlagsProgramChunks)) {
    error = module + " takes no program data, so --patch cannot load " + s.patch_path + " into it";
    return false;
  }
  if (hosted_set_chunk(h, s.patch, sizeof *s.patch, true) == 0) {
    error = module + " refused the patch in " + s.patch_path;
    return false;
  }
  return true;
}

// A bank comes first and the program is chosen from it; a program file goes into the
// program chosen. A patch file last, into the current program.
bool set_up(HostedPlugin& h, const std::string& module, const InstrumentSetup& s, std::string& error) {
  hosted_set_rate(h, static_cast<float>(s.rate));
  hosted_set_block_size(h, s.block);
  const bool bank = s.preset && s.preset->bank;
  if (bank && !preset_apply(h, *s.preset, s.preset_path, error)) return false;
  if (!select_program(h, s.program, error)) return false;
  if (s.preset && !bank && !preset_apply(h, *s.preset, s.preset_path, error)) return false;
  if (s.patch && !load_patch(h, module, s, error)) return false;
  return true;
}

// An LV2 instrument: instantiated at the rate with the block as its longest run, the program
// one of its presets. Preset and patch files are VST 2 program data, which LV2 has no
// request for.
bool open_lv2(Lv2Hosted& h, const std::string& what, const InstrumentSetup& s, std::string& error) {
  if (s.preset || s.patch) {
    error = (s.preset ? s.preset_path : s.patch_path) + " is VST 2 program data; the LV2 plug-in " + what +
            " cannot take it";
    return false;
  }
  if (!lv2_open(h, what, static_cast<float>(s.rate), s.block)) {
    error = h.error;
    return false;
  }
  if (s.program.empty()) return true;
  const int32_t index = lv2_find_preset(h, s.program, error);
  if (index >= 0 && lv2_apply_preset(h, static_cast<size_t>(index))) return true;
  if (index >= 0) error = h.error;
  lv2_close(h);
  return false;
}

bool is_lv2(const Instrument& in) { return in.lv2.world != nullptr; }

}  // namespace

bool instrument_open(Instrument& in, const std::string& path, const InstrumentSetup& setup, std::string& error) {
  std::lock_guard<std::mutex> lock(g_life);
  if (lv2_names_plugin(path)) {
    if (!open_lv2(in.lv2, path, setup, error)) return false;
    in.inputs = in.lv2.inputs;
    in.outputs = in.lv2.outputs;
    return true;
  }
  if (!plugin_open(in.vst, path, error)) return false;
  if (!set_up(in.vst, path, setup, error)) {
    hosted_close(in.vst);
    return false;
  }
  in.inputs = in.vst.effect->numInputs;
  in.outputs = in.vst.effect->numOutputs;
  return true;
}

// An LV2 instance is activated when it is made and deactivated when it is freed.
void instrument_start(Instrument& in) {
  if (!is_lv2(in)) hosted_resume(in.vst);
}
void instrument_stop(Instrument& in) {
  if (!is_lv2(in)) hosted_suspend(in.vst);
}

void instrument_send(Instrument& in, const HostMidi* events, size_t count) {
  if (is_lv2(in))
    lv2_send_midi(in.lv2, events, count);
  else
    hosted_send_midi(in.vst, events, count);
}

void instrument_process(Instrument& in, float** inputs, float** outputs, int32_t frames) {
  if (is_lv2(in))
    lv2_process(in.lv2, outputs, frames);
  else
    hosted_process(in.vst, inputs, outputs, frames);
}

void instrument_close(Instrument& in) {
  std::lock_guard<std::mutex> lock(g_life);
  lv2_close(in.lv2);
  hosted_close(in.vst);
}
