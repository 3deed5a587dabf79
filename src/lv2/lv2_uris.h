// The names this synth has in the LV2 world: the plug-in, its editor, its presets and the
// keys of its saved state. They are URNs of the vendor's own, so they never collide with
// another plug-in and promise no web page.
#pragma once

#define HALVERN_LV2_URI "urn:quillonia:halvern"
#define HALVERN_LV2_UI_URI HALVERN_LV2_URI ":ui"
// Preset k is HALVERN_LV2_PRESET_PREFIX followed by k in two digits.
#define HALVERN_LV2_PRESET_PREFIX HALVERN_LV2_URI ":preset:"
// State: the bank's bytes (the same 33 × 312 bytes as the VST 2 bank chunk) and the
// current program's index.
#define HALVERN_LV2_STATE_BANK HALVERN_LV2_URI ":state:bank"
#define HALVERN_LV2_STATE_PROGRAM HALVERN_LV2_URI ":state:program"
