#include "instrument.h"

#include <mutex>

#include "patch/patch.h"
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

}  // namespace

bool instrument_open(Instrument& in, const std::string& path, const InstrumentSetup& setup, std::string& error) {
  std::lock_guard<std::mutex> lock(g_life);
  if (!plugin_open(in.vst, path, error)) return false;
  if (!set_up(in.vst, path, setup, error)) {
    hosted_close(in.vst);
    return false;
  }
  in.inputs = in.vst.effect->numInputs;
  in.outputs = in.vst.effect->numOutputs;
  return true;
}

void instrument_start(Instrument& in) { hosted_resume(in.vst); }
void instrument_stop(Instrument& in) { hosted_suspend(in.vst); }

void instrument_send(Instrument& in, const HostMidi* events, size_t count) { hosted_send_midi(in.vst, events, count); }

void instrument_process(Instrument& in, float** inputs, float** outputs, int32_t frames) {
  hosted_process(in.vst, inputs, outputs, frames);
}

void instrument_close(Instrument& in) {
  std::lock_guard<std::mutex> lock(g_life);
  hosted_close(in.vst);
}
