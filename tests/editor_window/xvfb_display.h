// A private X server for the window tests: Xvfb on a display number it picks itself.
#pragma once

#include <string>

// Starts Xvfb (-displayfd) with a 1024x768x24 screen and points DISPLAY at it. False, with
// why in reason, when Xvfb is missing or does not come up.
bool xvfb_start(std::string& reason);
void xvfb_stop();
