/*
 * Defines the seven kernels, each a function of |x| that is zero outside its support, and the
 * tables mapping filter numbers 0..6 to a kernel and to the radius where that support ends. Each
 * branch compares |x| with its breakpoints and evaluates in long double.
 */
#include "resample/Filters.h"

#include <cmath>
#include <numbers>

namespace quillora {

namespace {

using Extended = long double;

constexpr Extended Pi = std::numbers::pi_v<long double>;

} // namespace

float BoxKernel(float x) {
    // Half-open on purpose: a centre exactly between two pixels takes the lower one.
    return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f;
}

float TriangleKernel(float x) {
    const Extended t = std::fabs(x);
    if (t < 1) {
        return static_cast<float>(1 - t);
    }
    return 0.0f;
}

float HermiteKernel(float x) {
    const Extended t = std::fabs(x);
    if (t < 1) {
        // At t = 0.5 this gives (1 - 3) * 0.25 + 1 = 0.5; at t = 1 the value and the slope both
        // reach 0.
        return static_cast<float>((2 * t - 3) * (t * t) + 1);
    }
    return 0.0f;
}

float BellKernel(float x) {
    const Extended t = std::fabs(x);
    // Both pieces give 0.5 at t = 0.5, and the outer one falls to 0 at t = 1.5, so the bell has no
    // jump.
    if (t < 0.5L) {
        return static_cast<float>(0.75L - t * t);
    }
    if (t < 1.5L) {
        const Extended u = t - 1.5L;
        return static_cast<float>(0.5L * (u * u));
    }
    return 0.0f;
}

float SplineKernel(float x) {
    const Extended t = std::fabs(x);
    if (t < 1) {
        return static_cast<float>(0.5L * (t * t * t) - t * t + 2.0L / 3.0L);
    }
    if (t < 2) {
        const Extended u = 2 - t;
        return static_cast<float>(u * u * u / 6);
    }
    return 0.0f;
}

float NormalizedSinc(float x) {
    // sin(t)/t would be 0/0 at zero, so its limit 1 is returned instead.
    if (x == 0.0f) {
        return 1.0f;
    }
    const Extended t = static_cast<float>(Pi * x);
    return static_cast<float>(std::sin(t) / t);
}

float Lanczos3Kernel(float x) {
    const float t = std::fabs(x);
    if (t < 3.0f) {
        // The window is sinc(t/3), its argument rounded to float as well; t = 1.5 gives a lobe
        // argument of 0.5.
        const float lobe = static_cast<float>(static_cast<Extended>(t) / 3);
        return static_cast<float>(static_cast<Extended>(NormalizedSinc(t)) * NormalizedSinc(lobe));
    }
    return 0.0f;
}

float MitchellKernel(float x) {
    // B = C = 1/3. The bracketed polynomial is rounded to float before the
    // division by 6, as the weights this program has always produced were.
    const Extended t = std::fabs(x);
    if (t < 1) {
        // At t = 0 p is 16/3, a weight of 8/9; at t = 1 both pieces give p = 1/3, a weight of
        // 1/18.
        const float p = static_cast<float>(7 * (t * t * t) - 12 * (t * t) + 16.0L / 3.0L);
        return static_cast<float>(static_cast<Extended>(p) / 6);
    }
    if (t < 2) {
        const float p =
            static_cast<float>(-(7.0L / 3.0L) * (t * t * t) + 12 * (t * t) - 20 * t + 32.0L / 3.0L);
        return static_cast<float>(static_cast<Extended>(p) / 6);
    }
    return 0.0f;
}

const std::array<TFilterKernel, KernelFilterCount> FilterKernels = {
    BoxKernel,    TriangleKernel, HermiteKernel,  BellKernel,
    SplineKernel, Lanczos3Kernel, MitchellKernel,
};

const std::array<float, KernelFilterCount> FilterRadii = {0.5f, 1.0f, 1.0f, 1.5f, 2.0f, 3.0f, 2.0f};

} // namespace quillora
