/*
 * Turns an H.273 colour description into ICC profile bytes. PrimariesFor maps a primaries code to
 * the xy chromaticities of red, green, blue and white, and CurveFor maps a transfer code to one of
 * four tone curves. BuildCurve makes the Little CMS curve, and IccProfileFromNclx combines it with
 * the chromaticities into an RGB profile and saves it to memory. Unknown codes, and pairs that
 * already describe sRGB, give an empty vector. All Little CMS objects come from the quiet shared
 * context and are freed by unique_ptr deleters.
 */
#include "files/colour/NclxProfile.h"

#include "files/colour/ColourProfile.h"

#include <lcms2.h>

#include <array>
#include <optional>

namespace quillora {

namespace {

// CIE 1931 xy chromaticities, x then y, for each primary and the white point.
struct TPrimaries {
    std::array<double, 2> Red, Green, Blue, White;
};

// The two white points the table uses, as xy.
constexpr std::array<double, 2> kD65{0.3127, 0.3290};
constexpr std::array<double, 2> kIlluminantC{0.310, 0.316};

// Named because IccProfileFromNclx tests these two primaries codes when it detects sRGB;
// kUnspecified also serves as a transfer code in CurveFor.
constexpr uint16_t kBt709Primaries = 1;
constexpr uint16_t kUnspecified = 2;

// Unspecified primaries are taken as BT.709's, so they also lead to sRGB. Any code not listed
// gives nullopt, and then no profile is made.
std::optional<TPrimaries> PrimariesFor(uint16_t code) {
    switch (code) {
    case kBt709Primaries:
    case kUnspecified:
        return TPrimaries{{0.640, 0.330}, {0.300, 0.600}, {0.150, 0.060}, kD65};
    case 4: // BT.470 System M
        return TPrimaries{{0.670, 0.330}, {0.210, 0.710}, {0.140, 0.080}, kIlluminantC};
    case 5: // BT.470 System B, G (PAL)
        return TPrimaries{{0.640, 0.330}, {0.290, 0.600}, {0.150, 0.060}, kD65};
    case 6: // SMPTE 170M (NTSC)
    case 7: // SMPTE 240M
        return TPrimaries{{0.630, 0.340}, {0.310, 0.595}, {0.155, 0.070}, kD65};
    case 8: // generic film
        return TPrimaries{{0.681, 0.319}, {0.243, 0.692}, {0.145, 0.049}, kIlluminantC};
    case 9: // BT.2020
        return TPrimaries{{0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, kD65};
    case 11: // DCI-P3, the cinema's white
        return TPrimaries{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, {0.314, 0.351}};
    case 12: // Display P3
        return TPrimaries{{0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, kD65};
    case 22: // EBU Tech 3213
        return TPrimaries{{0.630, 0.340}, {0.295, 0.605}, {0.155, 0.077}, kD65};
    default:
        return std::nullopt;
    }
}

// The tone curves this program can rebuild; codes for other curves give nullopt in CurveFor.
enum class TCurve : uint8_t { Srgb, Gamma22, Gamma28, Linear };

// Several transfer codes share the sRGB curve, and with BT.709 or unspecified primaries any of
// them gives no profile at all.
std::optional<TCurve> CurveFor(uint16_t code) {
    switch (code) {
    // BT.709's camera curve is meant to be shown on a display's own curve,
    // which sRGB approximates; viewers show such pictures as sRGB.
    case 1:
    case kUnspecified:
    case 6:
    case 14:
    case 15:
    case 13: // sRGB
        return TCurve::Srgb;
    case 4:
        return TCurve::Gamma22;
    case 5:
        return TCurve::Gamma28;
    case 8:
        return TCurve::Linear;
    default:
        return std::nullopt;
    }
}

struct TToneCurveFree {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

// Parametric type 4 gives Y = (aX + b)^g for X >= d and Y = cX below it, with {g, a, b, c, d} in
// that order. For example, X = 0.5 gives (0.474 + 0.052)^2.4, about 0.214, and X = 0.02 falls
// below d and gives 0.02 / 12.92, about 0.0015.
std::unique_ptr<cmsToneCurve, TToneCurveFree> BuildCurve(TCurve curve) {
    const cmsContext context = QuietColourContext();
    if (curve == TCurve::Srgb) {
        const cmsFloat64Number srgb[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
        return std::unique_ptr<cmsToneCurve, TToneCurveFree>(
            cmsBuildParametricToneCurve(context, 4, srgb));
    }
    // The remaining curves are pure powers, and Linear is gamma 1.0, a straight line.
    const double gamma = curve == TCurve::Gamma22 ? 2.2 : curve == TCurve::Gamma28 ? 2.8 : 1.0;
    return std::unique_ptr<cmsToneCurve, TToneCurveFree>(cmsBuildGamma(context, gamma));
}

} // namespace

std::vector<uint8_t> IccProfileFromNclx(uint16_t primaries, uint16_t transfer) {
    const std::optional<TPrimaries> chromaticities = PrimariesFor(primaries);
    const std::optional<TCurve> curve = CurveFor(transfer);
    // Example: primaries 1 with transfer 6 maps to TCurve::Srgb and returns empty, so the pixels
    // stay as they are; primaries 12 with transfer 13 builds a Display P3 profile with the sRGB
    // curve.
    if (!chromaticities || !curve ||
        ((primaries == kBt709Primaries || primaries == kUnspecified) && *curve == TCurve::Srgb)) {
        return {};
    }
    const auto toneCurve = BuildCurve(*curve);
    // A curve Little CMS could not build also means that no profile is made.
    if (!toneCurve) {
        return {};
    }
    // The luminance Y is 1 for the white and for each primary.
    const cmsCIExyY white{chromaticities->White[0], chromaticities->White[1], 1.0};
    const cmsCIExyYTRIPLE rgb{{chromaticities->Red[0], chromaticities->Red[1], 1.0},
                              {chromaticities->Green[0], chromaticities->Green[1], 1.0},
                              {chromaticities->Blue[0], chromaticities->Blue[1], 1.0}};
    // One curve serves all three channels.
    cmsToneCurve* curves[3] = {toneCurve.get(), toneCurve.get(), toneCurve.get()};
    const TProfileHandle profile(
        cmsCreateRGBProfileTHR(QuietColourContext(), &white, &rgb, curves));
    // Saved in two passes: the first, with a null buffer, only reports the size; a size of 0 gives
    // no profile.
    cmsUInt32Number size = 0;
    if (!profile || cmsSaveProfileToMem(profile.get(), nullptr, &size) == 0 || size == 0) {
        return {};
    }
    std::vector<uint8_t> bytes(size);
    if (cmsSaveProfileToMem(profile.get(), bytes.data(), &size) == 0) {
        return {};
    }
    // Trimmed to the size the second pass reports.
    bytes.resize(size);
    return bytes;
}

} // namespace quillora
