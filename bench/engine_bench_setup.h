// The engine benchmarks play an engine as core_setup builds it, on its own PluginCore.
#pragma once

#include "engine/standalone_engine.h"  // tests/engine, shared with the engine tests
#include "engine/recompute.h"

using BenchEngine = StandaloneEngine;
