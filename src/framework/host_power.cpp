// Rate, block size, on and off. The synth refuses a rate it cannot be prepared for (0,
// negative, NaN, infinite, absurd) and a size below 1 as a whole, so the rate and size the
// host reads back are always those the synth plays at.
#include "framework/zin_vst.h"

void zinVst::setSampleRate(float rate) {
  if (synth == nullptr || !synth_prepare(synth, rate, blockSize)) return;
  AudioEffectX::setSampleRate(rate);
}

// A host asking for more frames per call than the synth's largest block is still served in
// pieces of that block, so its buffers stay bounded.
void zinVst::setBlockSize(VstInt32 size) {
  if (synth == nullptr || !synth_prepare(synth, sampleRate, size)) return;
  AudioEffectX::setBlockSize(size);
}

void zinVst::suspend() { suspended.store(1); }
void zinVst::resume() { suspended.store(0); }
