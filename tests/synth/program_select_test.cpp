/*
 * Checks that select_program points the engine's patch at a bank entry, so edits made through
 * set_param are still there on return. The panel follows each switch with its level and time
 * readouts and the wave form's name. An index outside the bank leaves patch and readout alone.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine_fixture.h"
#include "synth/program.h"
#include "synth/command.h"
#include "synth/param_map.h"

namespace {

using ProgramSelect = EngineTest;

TEST_F(ProgramSelect, ReadoutsShowTheEditedEnvelopeOfTheNewProgram) {
  select_program(e(), 5);  // "Truth", the amplitude envelope selected
  EXPECT_EQ(e().patch, &e().bank[5]);
  EXPECT_STREQ(e().panel.level_readout, "Level:A=0000");
  EXPECT_STREQ(e().panel.time_readout, "Time:A=000001");

  command(&core_, CMD_ENV_PITCH, MSG_LBUTTONUP);
  // The pitch envelope stays selected across the switch, so the readouts come from env[1], and
  // env_edit must move to the new program or edits would reach the old one.
  select_program(e(), 1);  // "Synth Brass 1"
  EXPECT_STREQ(e().panel.level_readout, "Level:A=-098");
  EXPECT_STREQ(e().panel.time_readout, "Time:A=000001");
  EXPECT_EQ(e().panel.env_selected, 1);
  EXPECT_EQ(e().panel.env_edit, &e().bank[1].env[1]);
}

TEST_F(ProgramSelect, TellsTheEditorTheWaveFormType) {
  select_program(e(), 3);  // "Strings 1", type 3
  ASSERT_NE(e().panel.control_slots[kSlotFormType].text, nullptr);
  EXPECT_STREQ(e().panel.control_slots[kSlotFormType].text, "Rect2");
  select_program(e(), 13);  // "Horn Pad", type 5
  EXPECT_STREQ(e().panel.control_slots[kSlotFormType].text, "Sin-X");
}

TEST_F(ProgramSelect, TheBankHoldsEdits) {
  select_program(e(), 3);
  set_param(e(), 11, 0.5f);  // mod_amp 50
  select_program(e(), 4);
  // This is program 4's own value; 50 would mean the edit had travelled along.
  EXPECT_EQ(e().patch->mod_amp, 37);
  select_program(e(), 3);
  EXPECT_EQ(e().patch->mod_amp, 50);
  char text[kParamTextLen];
  EXPECT_FLOAT_EQ(get_param(e(), 11, text), 0.5f);
  EXPECT_STREQ(text, "50");
}

TEST_F(ProgramSelect, IndicesOutsideTheBankKeepTheCurrentProgram) {
  select_program(e(), 7);
  for (int32_t index : {-1, 33, 1000, INT32_MIN}) {
    select_program(e(), index);
    EXPECT_EQ(e().patch, &e().bank[7]) << index;
  }
  EXPECT_STREQ(e().panel.level_readout, "Level:A=0000");
}

}  // namespace
