// The binary interface between a VST 2.4 host and a plug-in module, written from the
// interface's published facts: record layouts, opcode numbers and flag bits. Both sides of
// this project (the plug-in and src/host) use it. Names keep the interface's own spelling.
//
// `VstIntPtr` is pointer-sized on every target: `long` is 32-bit on Win64, so never use it.
#pragma once

#include <cstddef>
#include <cstdint>

using VstInt16 = int16_t;
using VstInt32 = int32_t;
using VstIntPtr = intptr_t;

// Declared ahead of its layout because the callback and entry types below take an AEffect* and the
// record in turn holds pointers of those types.
struct AEffect;

extern "C" {
using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 frames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs, VstInt32 frames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float value);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);
using VstPluginMainProc = AEffect* (*)(audioMasterCallback host);
}

// Compared as a whole number, never as text: on a little-endian machine its bytes lie in memory as
// "PtsV".
inline constexpr VstInt32 kEffectMagic = 0x56737450;  // "VstP"

// The plug-in fills this record and the host reads it by offset, so fields may not be reordered,
// resized or removed. Calls go through its function pointers with the record itself as first
// argument.
struct AEffect {
  VstInt32 magic;
  AEffectDispatcherProc dispatcher;
  AEffectProcessProc process;  // the old accumulating entry; ours renders anyway
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  VstInt32 numPrograms;
  VstInt32 numParams;
  VstInt32 numInputs;
  VstInt32 numOutputs;
  VstInt32 flags;
  VstIntPtr resvd1;
  VstIntPtr resvd2;
  // Latency in frames, which the host uses to line up the plug-in's output with other tracks.
  VstInt32 initialDelay;
  VstInt32 realQualities;
  VstInt32 offQualities;
  float ioRatio;
  void* object;
  void* user;
  VstInt32 uniqueID;
  VstInt32 version;
  AEffectProcessProc processReplacing;
  // Call it only when flags holds effFlagsCanDoubleReplacing; a record cleared to zero, like the
  // test module's, leaves it null.
  AEffectProcessDoubleProc processDoubleReplacing;
  char future[56];
};

// With 8-byte pointers, 4 bytes of padding follow magic and another 4 follow flags, which puts
// processReplacing at 120; two pointers and future then give 120 + 16 + 56 = 192. Targets with
// smaller pointers pass unchecked.
static_assert(sizeof(void*) != 8 || (sizeof(AEffect) == 192 && offsetof(AEffect, processReplacing) == 120),
              "AEffect must match the 64-bit interface");

// Bits to be combined in AEffect::flags and tested one by one: a synth that renders by replacing
// has 256 + 16 = 272. The numbering has gaps, so new names need their published bit, not the next
// free one.
enum VstAEffectFlags : VstInt32 {
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,
  effFlagsHasVu = 1 << 2,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Host to plug-in requests.
enum AEffectOpcodes : VstInt32 {
  // Values follow from position alone, so a line added or dropped renumbers every opcode after it.
  effOpen = 0,
  effClose,
  effSetProgram,
  effGetProgram,
  effSetProgramName,
  effGetProgramName,
  effGetParamLabel,
  effGetParamDisplay,
  effGetParamName,
  effGetVu,
  effSetSampleRate,
  effSetBlockSize,
  effMainsChanged,
  effEditGetRect,
  effEditOpen,
  effEditClose,
  effEditDraw,
  effEditMouse,
  effEditKey,
  effEditIdle,
  effEditTop,
  effEditSleep,
  effIdentify,
  effGetChunk,
  // index 1 means a single program and 0 the whole bank; value is the byte count and ptr the data.
  effSetChunk,
  // Sent before the processReplacing call that is to play the events, since their deltaFrames
  // count from that block's start.
  effProcessEvents,
  effCanBeAutomated,
  effString2Parameter,
  effGetNumProgramCategories,
  effGetProgramNameIndexed,
  effCopyProgram,
  effConnectInput,
  effConnectOutput,
  effGetInputProperties,
  effGetOutputProperties,
  effGetPlugCategory,
  effGetCurrentPosition,
  effGetDestinationBuffer,
  effOfflineNotify,
  effOfflinePrepare,
  effOfflineRun,
  effProcessVarIo,
  effSetSpeakerArrangement,
  effSetBlockSizeAndSampleRate,
  effSetBypass,
  effGetEffectName,
  effGetErrorText,
  effGetVendorString,
  effGetProductString,
  effGetVendorVersion,
  effVendorSpecific,
  effCanDo,
  effGetTailSize,
  effIdle,
  effGetIcon,
  effSetViewPosition,
  effGetParameterProperties,
  effKeysRequired,
  effGetVstVersion,
  effEditKeyDown,
  effEditKeyUp,
  effSetEditKnobMode,
  effGetMidiProgramName,
  effGetCurrentMidiProgram,
  effGetMidiProgramCategory,
  effHasMidiProgramsChanged,
  effGetMidiKeyName,
  effBeginSetProgram,
  effEndSetProgram,
  effGetSpeakerArrangement,
  effShellGetNextPlugin,
  effStartProcess,
  effStopProcess,
  effSetTotalSampleToProcess,
  effSetPanLaw,
  effBeginLoadBank,
  effBeginLoadProgram,
  effSetProcessPrecision,
  effGetNumMidiInputChannels,
  effGetNumMidiOutputChannels,
};
// Catches a shifted list at two points, but not two names swapped between them.
static_assert(effGetVstVersion == 58 && effGetNumMidiOutputChannels == 79);

// Plug-in to host requests.
enum AudioMasterOpcodes : VstInt32 {
  audioMasterAutomate = 0,
  // May be asked from inside the entry function, before any record exists, so effect can be null.
  // The test module makes no plug-in when the answer is 0.
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterWantMidi = 6,
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  audioMasterIOChanged = 13,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetCurrentProcessLevel = 23,  // answers one of the process levels below
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterCanDo = 37,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
};

// What audioMasterGetCurrentProcessLevel answers: the thread asking is the host's audio
// thread rendering in real time (2), or the host renders offline (4); 0 when it does not say.
enum VstProcessLevels : VstInt32 {
  kVstProcessLevelUnknown = 0,
  kVstProcessLevelUser = 1,
  kVstProcessLevelRealtime = 2,
  kVstProcessLevelPrefetch = 3,
  kVstProcessLevelOffline = 4,
};

enum VstPlugCategory : VstInt32 {
  kPlugCategUnknown = 0,
  kPlugCategEffect,
  kPlugCategSynth,
  kPlugCategAnalysis,
  kPlugCategMastering,
  kPlugCategSpacializer,
  kPlugCategRoomFx,
  kPlugSurroundFx,
  kPlugCategRestoration,
  kPlugCategOfflineProcess,
  kPlugCategShell,
  kPlugCategGenerator,
};

// String limits in characters, terminator excluded.
inline constexpr int kVstMaxProgNameLen = 24;
// Buffers need one byte more for the terminator, so 9 here.
inline constexpr int kVstMaxParamStrLen = 8;
inline constexpr int kVstMaxVendorStrLen = 64;
inline constexpr int kVstMaxProductStrLen = 64;
inline constexpr int kVstMaxEffectNameLen = 32;

// Version 2.4 in thousands, the answer to effGetVstVersion.
inline constexpr VstInt32 kVstVersion = 2400;

enum VstEventTypes : VstInt32 {
  kVstMidiType = 1,
  kVstAudioType,
  kVstVideoType,
  kVstParameterType,
  kVstTriggerType,
  kVstSysExType,
};

// The common head of all event records: read type first, then cast to the matching struct.
struct VstEvent {
  VstInt32 type;
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  char data[16];
};

// numEvents, not the declared bound, gives the length. Three events on a 64-bit target take 16 + 3
// × 8 = 40 bytes.
struct VstEvents {
  VstInt32 numEvents;
  VstIntPtr reserved;
  VstEvent* events[2];  // hosts allocate as many as they pass
};

inline constexpr VstInt32 kVstMidiEventIsRealtime = 1;

struct VstMidiEvent {
  VstInt32 type;
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 noteLength;
  VstInt32 noteOffset;
  // Status byte, then data bytes. Where char is signed, 0x90 reads back as −112, so convert to
  // unsigned char before comparing.
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};

// The message itself lies outside the record: sysexDump points to dumpBytes bytes.
struct VstMidiSysexEvent {
  VstInt32 type;
  VstInt32 byteSize;
  VstInt32 deltaFrames;
  VstInt32 flags;
  VstInt32 dumpBytes;
  VstIntPtr resvd1;
  char* sysexDump;
  VstIntPtr resvd2;
};

// Width is right − left and height bottom − top; note that top comes before left.
struct ERect {
  VstInt16 top;
  VstInt16 left;
  VstInt16 bottom;
  VstInt16 right;
};

static_assert(sizeof(VstEvent) == 32 && sizeof(VstMidiEvent) == 32);
// The 16 includes 4 bytes of padding after numEvents, so packed alignment would fail here.
static_assert(sizeof(void*) != 8 || (offsetof(VstEvents, events) == 16 && sizeof(VstMidiSysexEvent) == 48));
