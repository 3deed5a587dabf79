// The editor's command handler: Save, Load, Keep, the source-text dump and the envelope
// selection. Code and message as the editor sends them.
#pragma once

#include <cstdint>

struct PluginCore;

inline constexpr int32_t CMD_SAVE = 100;
inline constexpr int32_t CMD_LOAD = 101;
inline constexpr int32_t CMD_KEEP = 102;
inline constexpr int32_t CMD_DUMP = 104;
inline constexpr int32_t CMD_ENV_AMP = 105;
inline constexpr int32_t CMD_ENV_PITCH = 106;
inline constexpr int32_t CMD_ENV_FILTER = 107;

inline constexpr int32_t MSG_LBUTTONDOWN = 513;
inline constexpr int32_t MSG_LBUTTONUP = 514;
inline constexpr int32_t MSG_RBUTTONDOWN = 516;
inline constexpr int32_t MSG_RBUTTONUP = 517;
inline constexpr int32_t MSG_DROPFILES = 563;

void command(PluginCore* core, int32_t code, int32_t message);
