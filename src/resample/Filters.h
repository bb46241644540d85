// The resampling filters: seven kernels, their numbers and default radii.
#pragma once

#include <array>
#include <cstdint>

namespace quillora {

// The filter number callers pass. 0..6 select a kernel; rfPlainStretch is the
// unfiltered nearest-pixel stretch and is known only to the resize routine.
enum TResampleFilter : uint8_t {
    rfBox = 0,
    rfTriangle = 1,
    rfHermite = 2,
    rfBell = 3,
    rfSpline = 4,
    rfLanczos3 = 5,
    rfMitchell = 6,
    rfPlainStretch = 7,
};

constexpr int KernelFilterCount = 7;

// A kernel maps a signed distance in source pixels to a weight. Every kernel
// computes in extended precision and rounds |x| and its result to float, so
// that the weights come out the same on every machine.
using TFilterKernel = float (*)(float x);

float BoxKernel(float x);
float TriangleKernel(float x);
float HermiteKernel(float x);
float BellKernel(float x);
float SplineKernel(float x);
float Lanczos3Kernel(float x);
float MitchellKernel(float x);
float NormalizedSinc(float x);

// Indexed by filter number 0..6.
extern const std::array<TFilterKernel, KernelFilterCount> FilterKernels;
extern const std::array<float, KernelFilterCount> FilterRadii;

} // namespace quillora
