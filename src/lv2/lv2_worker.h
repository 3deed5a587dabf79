// Control-port changes through the host's worker (work:schedule): a run hands each changed
// port to the host as one small fixed-size message, and the worker, on a thread without
// real-time duties, applies it as a parameter change under the control lock. The change
// propagation it starts (wave-set builds, the rate mode's rebuild: the costly part)
// runs there, and its result reaches the audio side through the hand-over at the next piece.
// A host that runs the worker inside schedule_work (offline rendering does) has the change
// in place before the first piece of the run that carried it.
#pragma once

#include <cstdint>

#include <lv2/core/lv2.h>
#include <lv2/worker/worker.h>

struct Lv2Synth;

// What a run sends the worker for one control port.
struct Lv2PortChange {
  uint32_t index;     // the control port, 0 … kLv2ParamPorts − 1
  float value;        // the port's value held to 0 … 1
  uint32_t restores;  // the instance's state restores when the run sent it
};

// Audio side: asks the host to run the worker with this change; false when the host has no
// room for it now.
bool lv2_schedule_port_change(Lv2Synth& s, uint32_t index, float value);

// The worker: applies one Lv2PortChange. Anything else (a message of another size, an index
// past the control ports, a value outside 0 … 1 or NaN) is refused and changes nothing; so
// is a change sent before the latest state restore.
LV2_Worker_Status lv2_work(LV2_Handle instance, LV2_Worker_Respond_Function respond,
                           LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
// The worker sends no responses; a host that delivers one anyway finds it ignored.
LV2_Worker_Status lv2_work_response(LV2_Handle instance, uint32_t size, const void* body);
