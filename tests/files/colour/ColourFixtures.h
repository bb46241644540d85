// Pictures carrying real ICC profiles (colord's and Ghostscript's), made in
// the tests from plain pictures, and Little CMS's own conversion of their
// pixels as the reference.
#pragma once

#include "support/ByteBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <lcms2.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace quillora::test {

inline const std::string kColordProfiles = "/usr/share/color/icc/colord/";
inline const std::string kCmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

inline std::vector<uint8_t> ProfileBytes(const std::string& path) {
    const std::string full = path.find('/') == std::string::npos ? kColordProfiles + path : path;
    if (!FileExists(full)) {
        ADD_FAILURE() << full << " is missing (tools/install-deps.sh installs it)";
        return {};
    }
    return ReadBytes(full);
}

// The bytes of a profile Little CMS built; closes it.
inline std::vector<uint8_t> SavedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Little CMS's built-in sRGB, saved as a version 2 profile: the same colours
// written another way.
inline std::vector<uint8_t> SavedSrgbProfile(double version) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsSetProfileVersion(srgb, version);
    return SavedProfile(srgb);
}

// 16 x 12 colours over the whole cube, the primaries and greys among them.
inline RgbImage ColourChart() {
    RgbImage image{16, 12, {}};
    for (int y = 0; y < image.Height; ++y) {
        for (int x = 0; x < image.Width; ++x) {
            const auto r = static_cast<uint8_t>(x * 17);
            const auto g = static_cast<uint8_t>(y < 6 ? y * 51 : 255 - (y - 6) * 51);
            const auto b = static_cast<uint8_t>(y < 6 ? 255 - x * 17 : x * 17);
            image.Rgb.insert(image.Rgb.end(), {r, g, b});
        }
    }
    return image;
}

// Little CMS's conversion of 8-bit samples in profile to sRGB, relative
// colorimetric with black point compensation. inputFormat: TYPE_RGB_8,
// TYPE_CMYK_8 or TYPE_CMYK_8_REV.
inline std::vector<uint8_t> LcmsToSrgb(const std::vector<uint8_t>& profile,
                                       cmsUInt32Number inputFormat,
                                       const std::vector<uint8_t>& samples) {
    cmsHPROFILE in =
        cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t =
        cmsCreateTransform(in, inputFormat, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                           cmsFLAGS_BLACKPOINTCOMPENSATION);
    EXPECT_NE(t, nullptr);
    const size_t channels = T_CHANNELS(inputFormat);
    std::vector<uint8_t> out(samples.size() / channels * 3);
    if (t != nullptr) {
        cmsDoTransform(t, samples.data(), out.data(),
                       static_cast<cmsUInt32Number>(samples.size() / channels));
        cmsDeleteTransform(t);
    }
    cmsCloseProfile(srgb);
    cmsCloseProfile(in);
    return out;
}

// The profile in APP2 "ICC_PROFILE" segments of at most chunk bytes each,
// put after the JPEG's SOI marker.
inline std::vector<uint8_t> JpegWithProfile(const std::vector<uint8_t>& jpeg,
                                            const std::vector<uint8_t>& profile,
                                            size_t chunk = 65519) {
    TBytes segments;
    const size_t count = (profile.size() + chunk - 1) / chunk;
    for (size_t i = 0; i < count; ++i) {
        const size_t begin = i * chunk;
        const size_t size = std::min(chunk, profile.size() - begin);
        segments.U8(0xFF).U8(0xE2).U16BE(static_cast<int>(2 + 14 + size));
        segments.Text("ICC_PROFILE").U8(0).U8(static_cast<int>(i + 1)).U8(static_cast<int>(count));
        segments.Bytes(
            std::vector<uint8_t>(profile.begin() + static_cast<ptrdiff_t>(begin),
                                 profile.begin() + static_cast<ptrdiff_t>(begin + size)));
    }
    std::vector<uint8_t> out = jpeg;
    out.insert(out.begin() + 2, segments.Data().begin(), segments.Data().end());
    return out;
}

// A chunk put after the PNG's IHDR (8 + 25 bytes into the file).
inline std::vector<uint8_t> PngWithChunk(const std::vector<uint8_t>& png, const std::string& type,
                                         const std::vector<uint8_t>& content) {
    TBytes chunk;
    chunk.U32BE(static_cast<int64_t>(content.size())).Text(type).Bytes(content);
    const std::vector<uint8_t>& bytes = chunk.Data();
    const uLong crc = crc32(0, bytes.data() + 4, static_cast<uInt>(bytes.size() - 4));
    chunk.U32BE(static_cast<int64_t>(crc));
    std::vector<uint8_t> out = png;
    out.insert(out.begin() + 33, chunk.Data().begin(), chunk.Data().end());
    return out;
}

// An iCCP chunk's content: a name, deflate, the compressed profile.
inline std::vector<uint8_t> IccpContent(const std::vector<uint8_t>& profile) {
    uLongf size = compressBound(static_cast<uLong>(profile.size()));
    std::vector<uint8_t> compressed(size);
    EXPECT_EQ(
        compress(compressed.data(), &size, profile.data(), static_cast<uLong>(profile.size())),
        Z_OK);
    compressed.resize(size);
    TBytes content;
    content.Text("icc").U8(0).U8(0).Bytes(compressed);
    return content.Data();
}

} // namespace quillora::test
