/*
 * A changed port value crosses from a run to the worker as a message stamped with the restore
 * count, and the stamp is compared again once the worker holds the control scope.
 */
#include "lv2/lv2_worker.h"

#include <cstring>

#include "lv2/lv2_synth.h"
#include "synth/exclusion.h"

bool lv2_schedule_port_change(Lv2Synth& s, uint32_t index, float value) {
  const Lv2PortChange change{index, value, s.restores};
  return s.schedule->schedule_work(s.schedule->handle, sizeof change, &change) == LV2_WORKER_SUCCESS;
}

LV2_Worker_Status lv2_work(LV2_Handle instance, LV2_Worker_Respond_Function, LV2_Worker_Respond_Handle,
                           uint32_t size, const void* data) {
  if (!instance || !data || size != sizeof(Lv2PortChange)) return LV2_WORKER_ERR_UNKNOWN;
  Lv2PortChange change;
  std::memcpy(&change, data, sizeof change);  // the host's copy need not be aligned
  // Written as a negated range test because NaN fails both comparisons and so is refused too.
  if (change.index >= kLv2ParamPorts || !(change.value >= 0.0f && change.value <= 1.0f))
    return LV2_WORKER_ERR_UNKNOWN;
  auto& s = *static_cast<Lv2Synth*>(instance);
  ControlScope control(s.exclusion);
  // A change stamped 3 is dropped once the count reads 4.
  if (change.restores != s.restores) return LV2_WORKER_ERR_UNKNOWN;
  lv2_take_port_value(s, change.index, change.value);
  return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status lv2_work_response(LV2_Handle, uint32_t, const void*) { return LV2_WORKER_SUCCESS; }
