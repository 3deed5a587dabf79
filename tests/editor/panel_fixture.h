// A laid-out panel over the real synth, without a window, for the editor's suites.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "editor/headless_panel.h"
#include "synth/plugin_core.h"
#include "engine/synth_engine.h"

class PanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hp = std::make_unique<HeadlessPanel>();
    ASSERT_TRUE(headless_panel_open(*hp));
  }
  void TearDown() override { headless_panel_close(*hp); }

  PluginCore& core() { return (*hp->model); }
  SynthEngine& engine() { return *(*hp->model).engine; }
  PanelState& panel() { return (*hp->model).engine->panel; }
  Patch& patch() { return *(*hp->model).engine->patch; }

  std::unique_ptr<HeadlessPanel> hp;
};
