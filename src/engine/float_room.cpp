// Growing owned floats through replace_floats, so that grown storage comes zeroed and is
// replaced as every engine array is: the new floats obtained before the old are freed.
#include "engine/float_room.h"

#include "engine/engine_rate.h"

FloatRoom grow_floats(std::unique_ptr<float[]>& p, int32_t& cap, int32_t n) {
  if (cap >= n && p != nullptr) return FloatRoom::kept;
  replace_floats(p, n);
  cap = p != nullptr ? n : 0;
  return p != nullptr || n <= 0 ? FloatRoom::replaced : FloatRoom::failed;
}
