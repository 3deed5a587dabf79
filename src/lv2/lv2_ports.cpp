// Symbols and names of the control ports. The VST 2 host names are kept for old songs and
// mostly no longer say what the control does (P0, the wave type, is listed there as
// "Level"), so LV2 hosts get names of what each parameter sets.
#include "lv2/lv2_ports.h"

namespace {

// The selectors' values: type k at k × 0.1, as the editor offers them.
constexpr Lv2Choice kWaveTypes[] = {
    {0.1f, "Sin"}, {0.2f, "Rect"}, {0.3f, "Rect2"}, {0.4f, "Sin-N"}, {0.5f, "Sin-X"},
};
constexpr Lv2Choice kLfoForms[] = {
    {0.0f, "Sin"}, {0.1f, "Tri"}, {0.2f, "Saw"}, {0.3f, "Square"}, {0.4f, "Main"}, {0.5f, "Mod."},
};
constexpr Lv2Choice kRateModes[] = {{0.1f, "x1"}, {0.2f, "x2"}, {0.3f, "SCC"}};

constexpr Lv2ParamPort kPorts[kLv2ParamPorts] = {
    {"wave_type", "Wave type", kWaveTypes, 5},
    {"wave_taper", "Wave end taper", nullptr, 0},
    {"wave_param1", "Wave Param.1", nullptr, 0},
    {"wave_param2", "Wave Param.2", nullptr, 0},
    {"wave_param3", "Wave Param.3", nullptr, 0},
    {"wave_param4", "Wave Param.4", nullptr, 0},
    {"wave_param5", "Wave Param.5", nullptr, 0},
    {"wave_param6", "Wave Param.6", nullptr, 0},
    {"wave_param7", "Wave Param.7", nullptr, 0},
    {"sub_mix", "Sub mix", nullptr, 0},
    {"sub_tune", "Sub tune", nullptr, 0},
    {"mod_level", "Modulation level", nullptr, 0},
    {"mod_times", "Modulation times", nullptr, 0},
    {"mod_x", "Modulation X", nullptr, 0},
    {"mod_y", "Modulation Y", nullptr, 0},
    {"lfo_type", "LFO type", kLfoForms, 6},
    {"lfo_freq", "LFO frequency", nullptr, 0},
    {"lfo_amp", "LFO to amplitude", nullptr, 0},
    {"lfo_mod", "LFO to modulation", nullptr, 0},
    {"lfo_pitch", "LFO to pitch", nullptr, 0},
    {"lfo_filter", "LFO to filter", nullptr, 0},
    {"hpf", "High-pass", nullptr, 0},
    {"lpf", "Low-pass", nullptr, 0},
    {"reso", "Resonance", nullptr, 0},
    {"env_key", "Envelope key follow", nullptr, 0},
    {"env_level_a", "Edited envelope level A", nullptr, 0},
    {"env_level_h", "Edited envelope level H", nullptr, 0},
    {"env_level_d", "Edited envelope level D", nullptr, 0},
    {"env_level_s", "Edited envelope level S", nullptr, 0},
    {"env_level_r", "Edited envelope level R", nullptr, 0},
    {"env_time_a", "Edited envelope time A", nullptr, 0},
    {"env_time_h", "Edited envelope time H", nullptr, 0},
    {"env_time_d", "Edited envelope time D", nullptr, 0},
    {"env_time_s", "Edited envelope time S", nullptr, 0},
    {"env_time_r", "Edited envelope time R", nullptr, 0},
    {"chorus_rate", "Chorus rate", nullptr, 0},
    {"chorus_depth", "Chorus depth", nullptr, 0},
    {"echo_level", "Echo level", nullptr, 0},
    {"echo_time", "Echo time", nullptr, 0},
    {"gain", "Gain", nullptr, 0},
    {"env_velocity", "Envelope velocity", nullptr, 0},
    {"rate_mode", "Rate mode", kRateModes, 3},
};

}  // namespace

const Lv2ParamPort& lv2_param_port(uint32_t index) { return kPorts[index < kLv2ParamPorts ? index : 0]; }
