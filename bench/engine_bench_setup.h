// The engine benchmarks play an engine as synth_setup builds it, on its own PluginCore.
#pragma once

#include "engine/standalone_engine.h"  // tests/engine, shared with the engine tests
#include "engine/recompute.h"

using BenchEngine = StandaloneEngine;
