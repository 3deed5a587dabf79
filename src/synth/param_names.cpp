// What the host sees of the synth: effect name, vendor, product and, per parameter, the name
// and label it lists. The names are the panel captions the parameters had when the host
// interface was first published; hosts and saved songs know them by these texts, so they
// stay as they are even where the parameter now does something else (P0 is the wave-form
// type but is listed as "Level").
#include "synth/plugin_core.h"
#include "synth/param_map.h"
#include "patch/patch.h"

namespace {

constexpr const char* kParamTexts[2 * kParamCount] = {
    "Level", "[%]",     // P0 form.type
    "Times", "",        // P1 anti
    "X", "",            // P2 form.prm[0]
    "Y", "",            // P3
    "HPF", "[Hz]",      // P4
    "LPF", "[Hz]",      // P5
    "Freq.", "[Hz]",    // P6
    "Depth", "",        // P7
    "Type", "",         // P8 form.prm[6]
    "Window", "[%]",    // P9 sub_mix
    "Param.1", "",      // P10 sub_tune
    "Param.2", "",      // P11 mod_amp
    "Param.3", "",      // P12 mod_time
    "Param.4", "",      // P13 mod_x
    "Param.5", "",      // P14 mod_y
    "Param.6", "",      // P15 lfo_form
    "Param.7", "",      // P16 lfo_freq
    "Type", "",         // P17 lfo_amp
    "Attack", "",       // P18 lfo_mod
    "Sustain", "",      // P19 lfo_pch
    "Start", "",        // P20 lfo_lpf
    "Attack", "",       // P21 flt_hp
    "End", "",          // P22 flt_lp
    "Gain", "[%]",      // P23 reso
    "Form", "[%]",      // P24 env_key
    "Amp.", "[%]",      // P25 level A of the edited envelope
    "Mod.", "[%]",      // P26 level H
    "", "",             // P27 level D
    "", "",             // P28 level S
    "", "",             // P29 level R
    "", "",             // P30 time A
    "", "",             // P31 time H
    "", "",             // P32 time D
    "", "",             // P33 time S
    "", "",             // P34 time R
    "", "",             // P35 chr_freq
    "", "",             // P36 chr_depth
    "", "",             // P37 echo_level
    "", "",             // P38 echo_time
    "", "",             // P39 gain
    "", "",             // P40 env_vel
    "", "",             // P41 oversampling
};

constexpr NameTable kNames = {kEffectName, "Quillonia", "Halvern", kParamTexts};

}  // namespace

const NameTable& synth_names() { return kNames; }
