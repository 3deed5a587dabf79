// A plug-in object over the test engine, driven as a host drives it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "event_list.h"
#include "framework/zin_gui.h"
#include "framework/zin_vst.h"
#include "synth/exclusion.h"
#include "synth/plugin_core.h"
#include "test_engine.h"

// Answers the version query with 2400, which stands for VST 2.4, and every other request with 0.
inline VstIntPtr fixture_host(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// The fill of -7 differs from both silence (0) and kRenderedSample (0.5), so a test can tell
// untouched samples from written ones. out points into this object's own vectors, so a copy would
// still point at the original's.
struct Block {
  std::vector<float> left, right;
  float* out[2];
  explicit Block(int32_t frames, float fill = -7.0f) : left(frames, fill), right(frames, fill) {
    out[0] = left.data();
    out[1] = right.data();
  }
};

class PluginTest : public ::testing::Test {
 public:
  // The flags are set before the plug-in is constructed because core_setup reads them, and set
  // every time so that one test's change does not reach the next.
  void SetUp() override {
    test_engine_declares_editor = true;
    test_engine_makes_engine = true;
    plugin.reset(new zinVst(fixture_host, editor_make));
    effect = plugin->getAeffect();
  }
  void TearDown() override { plugin.reset(); }

  PluginCore& core() { return *synth_editor_model(plugin->synth); }
  // Needs a core that was given an engine, since the reference is taken straight from its pointer.
  TestEngine& engine() { return test_engine_of(core()); }
  // After a test changed the stand-in's records directly: readers see them from now on.
  void publish() {
    synth_editor_hold(plugin->synth);
    synth_editor_release(plugin->synth, true);
  }
  VstIntPtr dispatch(VstInt32 op, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return effect->dispatcher(effect, op, index, value, ptr, opt);
  }
  void resume() { dispatch(effMainsChanged, 0, 1); }
  VstIntPtr send(EventList& e) { return dispatch(effProcessEvents, 0, 0, e.list()); }
  void render(Block& b, int32_t frames) { effect->processReplacing(effect, nullptr, b.out, frames); }
  // For tests that look at the engine's records and not at the samples.
  void render(int32_t frames) {
    Block b(frames);
    render(b, frames);
  }

  std::unique_ptr<zinVst> plugin;
  AEffect* effect = nullptr;
};
