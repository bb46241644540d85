#include "resample/FastResampler.h"

#include "platform/Bitmap.h"
#include "resample/Contributors.h"
#include "resample/Parallel.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// The same passes on 256-bit vectors, compiled for AVX2 alone and chosen when
// the processor has it: the same integer sums and the same IEEE division, so
// the same bytes.
#define QUILLORA_WIDE_PASSES 1
#define QUILLORA_AVX2 __attribute__((target("avx2")))
#endif

namespace quillora {

namespace {

#if defined(__SSE2__)

// One axis's weights laid out for the SIMD passes: positions are indices into
// an "extended" line (unreflected position minus Origin), weights come in
// pairs of consecutive positions starting at an even index, so that one
// 16-bit multiply-add handles two taps.
struct TAxisPlan {
    int64_t Origin = 0;
    int32_t Length = 0;             // extended positions, even
    std::vector<int32_t> FirstPair; // per output: first pair index
    std::vector<size_t> PairStart;  // per output, plus one: offsets into Pairs
    std::vector<uint32_t> Pairs;    // first weight in the low 16 bits
    std::vector<int32_t> Divisor;   // total weight, or 256 when it is 0
};

// The SIMD arithmetic is exact while weights fit 16 bits and every partial sum
// stays below 2^24 in magnitude: then the sums are exact in float too, and the
// float quotient truncates to the same integer as the exact one (it cannot
// reach the next integer, which lies at least 1 / |total| away).
constexpr int64_t ExactSumLimit = int64_t{1} << 24;

uint32_t PackPair(int32_t first, int32_t second) {
    return static_cast<uint32_t>(static_cast<uint16_t>(first)) |
           (static_cast<uint32_t>(static_cast<uint16_t>(second)) << 16);
}

bool MakePlan(const TAxisWeights& axis, TAxisPlan& plan) {
    const size_t outputs = axis.First.size();
    int64_t origin = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < outputs; ++i) {
        if (axis.Start[i + 1] > axis.Start[i]) {
            origin = std::min(origin, axis.First[i]);
        }
    }
    plan.Origin = origin == std::numeric_limits<int64_t>::max() ? 0 : origin;
    plan.FirstPair.assign(outputs, 0);
    plan.PairStart.assign(outputs + 1, 0);
    plan.Divisor.assign(outputs, 256);
    plan.Pairs.clear();
    int64_t length = 0;
    std::vector<int32_t> taps;
    for (size_t i = 0; i < outputs; ++i) {
        plan.PairStart[i] = plan.Pairs.size();
        const std::span<const int32_t> weights(axis.Weights.data() + axis.Start[i],
                                               axis.Start[i + 1] - axis.Start[i]);
        if (weights.empty()) {
            continue;
        }
        int64_t total = 0;
        int64_t magnitude = 0;
        for (int32_t w : weights) {
            if (w < std::numeric_limits<int16_t>::min() ||
                w > std::numeric_limits<int16_t>::max()) {
                return false;
            }
            total += w;
            magnitude += std::abs(w);
        }
        if (magnitude * 255 >= ExactSumLimit) {
            return false;
        }
        int64_t relative = axis.First[i] - plan.Origin;
        taps.assign(weights.begin(), weights.end());
        if (relative % 2 != 0) {
            taps.insert(taps.begin(), 0);
            --relative;
        }
        if (taps.size() % 2 != 0) {
            taps.push_back(0);
        }
        length = std::max(length, relative + static_cast<int64_t>(taps.size()));
        if (length > std::numeric_limits<int32_t>::max() / 4) {
            return false;
        }
        plan.FirstPair[i] = static_cast<int32_t>(relative / 2);
        for (size_t k = 0; k < taps.size(); k += 2) {
            plan.Pairs.push_back(PackPair(taps[k], taps[k + 1]));
        }
        plan.Divisor[i] = total != 0 ? static_cast<int32_t>(total) : 256;
    }
    plan.PairStart[outputs] = plan.Pairs.size();
    plan.Length = static_cast<int32_t>(length);
    return true;
}

uint8_t Quotient(int32_t sum, int32_t divisor) {
    return static_cast<uint8_t>(std::clamp(sum / divisor, 0, 255));
}

// A vector as an element of a std::vector (which ignores the vector type's attributes).
struct TLanes {
    __m128i Value;
};

// Divides sixteen sums by the divisor with truncation toward zero and clamps
// them to bytes, in order.
inline __m128i FinishSixteen(__m128i s0, __m128i s1, __m128i s2, __m128i s3, __m128 divisor) {
    auto quotients = [divisor](__m128i sums) {
        return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sums), divisor));
    };
    // The saturating packs keep anything outside 0..255 on its side of the range.
    return _mm_packus_epi16(_mm_packs_epi32(quotients(s0), quotients(s1)),
                            _mm_packs_epi32(quotients(s2), quotients(s3)));
}

// Rows filtered together: they share every weight and index lookup, and the
// four multiply-adds of a tap pair are independent of each other.
constexpr int32_t RowsTogether = 4;

// One source row at a time laid out as the pairs the horizontal pass
// multiplies: the row extended by reflection at both ends, then blue, green
// and red of positions 2m and 2m + 1 side by side as 16-bit lanes.
class TPairLoader {
  public:
    // Keeps lines extended rows at a time.
    TPairLoader(int32_t sourceWidth, const TAxisPlan& plan, size_t lines)
        : FLength(static_cast<size_t>(plan.Length)), FOrigin(plan.Origin),
          // Room for the last 16-byte load of a pair.
          FLineSize(3 * FLength + 16), FLines(FLineSize * lines, 0),
          FCopyBegin(std::clamp<int64_t>(-plan.Origin, 0, plan.Length)),
          FCopyEnd(std::clamp<int64_t>(sourceWidth - plan.Origin, FCopyBegin, plan.Length)) {
        for (int64_t k = 0; k < plan.Length; ++k) {
            if (k < FCopyBegin || k >= FCopyEnd) {
                FEdges.emplace_back(static_cast<size_t>(k), static_cast<size_t>(ReflectIndex(
                                                                plan.Origin + k, sourceWidth)));
            }
        }
    }

    size_t Pairs() const { return FLength / 2; }

    // Pair m of the row goes to out[m * stride].
    void Load(const uint8_t* source, TLanes* out, size_t stride) {
        const uint8_t* line = Extend(0, source);
        const __m128i zero = _mm_setzero_si128();
        for (size_t m = 0; m < FLength / 2; ++m, out += stride) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + 6 * m));
            out->Value = _mm_unpacklo_epi8(_mm_unpacklo_epi8(v, _mm_srli_si128(v, 3)), zero);
        }
    }

#if defined(QUILLORA_WIDE_PASSES)
    // Eight rows at once, pair m of row r to out[8 * m + 2 * (r % 4) + r / 4]:
    // the stores go in order through memory, two pairs at a time.
    QUILLORA_AVX2 void LoadEight(const uint8_t* const* sources, TLanes* out) {
        const uint8_t* lines[8];
        for (size_t r = 0; r < 8; ++r) {
            lines[r] = Extend(r, sources[r]);
        }
        // The same lanes as Load's unpacking: bytes 6m + (0, 3, 1, 4, 2, 5, 3, 6)
        // make pair m, the next six bytes pair m + 1.
        const __m128i order = _mm_setr_epi8(0, 3, 1, 4, 2, 5, 3, 6, 6, 9, 7, 10, 8, 11, 9, 12);
        const size_t pairs = FLength / 2;
        for (size_t m = 0; m < pairs; m += 2) {
            TLanes* first = out + 8 * m;
            for (size_t r = 0; r < 8; ++r) {
                const __m128i v =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(lines[r] + 6 * m));
                const __m256i both = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(v, order));
                const size_t slot = 2 * (r % 4) + r / 4;
                first[slot].Value = _mm256_castsi256_si128(both);
                if (m + 1 < pairs) {
                    first[8 + slot].Value = _mm256_extracti128_si256(both, 1);
                }
            }
        }
    }
#endif

  private:
    // The row extended by reflection into line slot.
    const uint8_t* Extend(size_t slot, const uint8_t* source) {
        uint8_t* line = FLines.data() + slot * FLineSize;
        if (FCopyEnd > FCopyBegin) {
            std::memcpy(line + 3 * FCopyBegin, source + 3 * (FOrigin + FCopyBegin),
                        static_cast<size_t>(3 * (FCopyEnd - FCopyBegin)));
        }
        for (const auto& [k, index] : FEdges) {
            std::memcpy(line + 3 * k, source + 3 * index, 3);
        }
        return line;
    }

    size_t FLength;
    int64_t FOrigin;
    size_t FLineSize;
    std::vector<uint8_t> FLines;
    int64_t FCopyBegin;
    int64_t FCopyEnd;
    std::vector<std::pair<size_t, size_t>> FEdges; // (extended index, source index)
};

// Rows [first, last) of the source into the same rows of the intermediate.
void HorizontalBand(std::span<const uint8_t* const> sourceRows, std::span<uint8_t* const> outRows,
                    int32_t sourceWidth, int32_t targetWidth, const TAxisPlan& plan, int32_t first,
                    int32_t last) {
    TPairLoader loader(sourceWidth, plan, 1);
    // Pair m of row r of the group at m * RowsTogether + r.
    std::vector<TLanes> pairs(loader.Pairs() * RowsTogether);
    // Weights ready for the multiply-add, shared by every row of the band.
    std::vector<TLanes> weights(plan.Pairs.size());
    for (size_t q = 0; q < weights.size(); ++q) {
        weights[q].Value = _mm_set1_epi32(static_cast<int32_t>(plan.Pairs[q]));
    }
    const __m128i zero = _mm_setzero_si128();
    for (int32_t y = first; y < last; y += RowsTogether) {
        const int32_t rows = std::min(RowsTogether, last - y);
        for (int32_t r = 0; r < RowsTogether; ++r) {
            // A short last group repeats its last row; those results are dropped.
            loader.Load(sourceRows[static_cast<size_t>(y + std::min(r, rows - 1))],
                        pairs.data() + r, RowsTogether);
        }
        for (int32_t x = 0; x < targetWidth; ++x) {
            const auto i = static_cast<size_t>(x);
            const TLanes* taps = pairs.data() + plan.FirstPair[i] * size_t{RowsTogether};
            const TLanes* tapWeights = weights.data() + plan.PairStart[i];
            const size_t count = plan.PairStart[i + 1] - plan.PairStart[i];
            __m128i s0 = zero;
            __m128i s1 = zero;
            __m128i s2 = zero;
            __m128i s3 = zero;
            for (size_t q = 0; q < count; ++q, taps += RowsTogether) {
                const __m128i w = tapWeights[q].Value;
                s0 = _mm_add_epi32(s0, _mm_madd_epi16(taps[0].Value, w));
                s1 = _mm_add_epi32(s1, _mm_madd_epi16(taps[1].Value, w));
                s2 = _mm_add_epi32(s2, _mm_madd_epi16(taps[2].Value, w));
                s3 = _mm_add_epi32(s3, _mm_madd_epi16(taps[3].Value, w));
            }
            // Row r's blue, green and red land in bytes 4r .. 4r + 2.
            alignas(16) uint8_t results[16];
            _mm_store_si128(
                reinterpret_cast<__m128i*>(results),
                FinishSixteen(s0, s1, s2, s3, _mm_set1_ps(static_cast<float>(plan.Divisor[i]))));
            for (int32_t r = 0; r < rows; ++r) {
                std::memcpy(outRows[static_cast<size_t>(y + r)] + 3 * i, results + 4 * r, 3);
            }
        }
    }
}

struct TRowTaps {
    std::vector<const uint8_t*> First;
    std::vector<const uint8_t*> Second;
    std::vector<TLanes> Weights;
    std::vector<uint32_t> Packed;
};

// One output row from the pairs of intermediate rows in taps.
void FilterRow(const TRowTaps& taps, size_t count, int32_t divisor, uint8_t* out, size_t bytes) {
    if (bytes < 16) {
        for (size_t p = 0; p < bytes; ++p) {
            int32_t sum = 0;
            for (size_t q = 0; q < count; ++q) {
                const auto w = taps.Packed[q];
                sum += static_cast<int16_t>(w & 0xFFFF) * taps.First[q][p] +
                       static_cast<int16_t>(w >> 16) * taps.Second[q][p];
            }
            out[p] = Quotient(sum, divisor);
        }
        return;
    }
    const __m128i zero = _mm_setzero_si128();
    const __m128 divide = _mm_set1_ps(static_cast<float>(divisor));
    for (size_t p = 0;; p += 16) {
        // The last chunk overlaps the one before it rather than running past the row.
        p = std::min(p, bytes - 16);
        __m128i s0 = zero;
        __m128i s1 = zero;
        __m128i s2 = zero;
        __m128i s3 = zero;
        for (size_t q = 0; q < count; ++q) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps.First[q] + p));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps.Second[q] + p));
            const __m128i w = taps.Weights[q].Value;
            const __m128i low = _mm_unpacklo_epi8(a, b);
            const __m128i high = _mm_unpackhi_epi8(a, b);
            s0 = _mm_add_epi32(s0, _mm_madd_epi16(_mm_unpacklo_epi8(low, zero), w));
            s1 = _mm_add_epi32(s1, _mm_madd_epi16(_mm_unpackhi_epi8(low, zero), w));
            s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(high, zero), w));
            s3 = _mm_add_epi32(s3, _mm_madd_epi16(_mm_unpackhi_epi8(high, zero), w));
        }
        const __m128i bytes16 = FinishSixteen(s0, s1, s2, s3, divide);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + p), bytes16);
        if (p + 16 == bytes) {
            break;
        }
    }
}

#if defined(QUILLORA_WIDE_PASSES)

// FinishSixteen on each 128-bit half.
QUILLORA_AVX2 inline __m256i FinishWide(__m256i s0, __m256i s1, __m256i s2, __m256i s3,
                                        __m256 divisor) {
    const __m256i q0 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(s0), divisor));
    const __m256i q1 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(s1), divisor));
    const __m256i q2 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(s2), divisor));
    const __m256i q3 = _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(s3), divisor));
    return _mm256_packus_epi16(_mm256_packs_epi32(q0, q1), _mm256_packs_epi32(q2, q3));
}

// HorizontalBand for eight rows at a time: rows r and r + 4 of a group share
// a 256-bit vector, so each multiply-add covers two rows.
QUILLORA_AVX2 void HorizontalBandWide(std::span<const uint8_t* const> sourceRows,
                                      std::span<uint8_t* const> outRows, int32_t sourceWidth,
                                      int32_t targetWidth, const TAxisPlan& plan, int32_t first,
                                      int32_t last) {
    constexpr int32_t Rows = 2 * RowsTogether;
    TPairLoader loader(sourceWidth, plan, Rows);
    // Pair m of row r at 2 * (m * RowsTogether + r % 4) + r / 4.
    std::vector<TLanes> pairs(loader.Pairs() * Rows);
    for (int32_t y = first; y < last; y += Rows) {
        const int32_t rows = std::min(Rows, last - y);
        const uint8_t* group[Rows];
        for (int32_t r = 0; r < Rows; ++r) {
            // A short last group repeats its last row; those results are dropped.
            group[r] = sourceRows[static_cast<size_t>(y + std::min(r, rows - 1))];
        }
        loader.LoadEight(group, pairs.data());
        for (int32_t x = 0; x < targetWidth; ++x) {
            const auto i = static_cast<size_t>(x);
            const TLanes* taps = pairs.data() + plan.FirstPair[i] * size_t{Rows};
            const uint32_t* tapWeights = plan.Pairs.data() + plan.PairStart[i];
            const size_t count = plan.PairStart[i + 1] - plan.PairStart[i];
            __m256i s0 = _mm256_setzero_si256();
            __m256i s1 = _mm256_setzero_si256();
            __m256i s2 = _mm256_setzero_si256();
            __m256i s3 = _mm256_setzero_si256();
            for (size_t q = 0; q < count; ++q, taps += Rows) {
                const __m256i w = _mm256_set1_epi32(static_cast<int32_t>(tapWeights[q]));
                const auto* t = reinterpret_cast<const __m256i*>(taps);
                s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_loadu_si256(t), w));
                s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_loadu_si256(t + 1), w));
                s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_loadu_si256(t + 2), w));
                s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_loadu_si256(t + 3), w));
            }
            // Row r's blue, green and red land in bytes 16 * (r / 4) + 4 * (r % 4).
            alignas(32) uint8_t results[32];
            _mm256_store_si256(
                reinterpret_cast<__m256i*>(results),
                FinishWide(s0, s1, s2, s3, _mm256_set1_ps(static_cast<float>(plan.Divisor[i]))));
            for (int32_t r = 0; r < rows; ++r) {
                std::memcpy(outRows[static_cast<size_t>(y + r)] + 3 * i,
                            results + 16 * (r / RowsTogether) + 4 * (r % RowsTogether), 3);
            }
        }
    }
}

// FilterRow on 32 bytes at a time (rows of at least 32 bytes).
QUILLORA_AVX2 void FilterRowWide(const TRowTaps& taps, size_t count, int32_t divisor, uint8_t* out,
                                 size_t bytes) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256 divide = _mm256_set1_ps(static_cast<float>(divisor));
    for (size_t p = 0;; p += 32) {
        // The last chunk overlaps the one before it rather than running past the row.
        p = std::min(p, bytes - 32);
        __m256i s0 = zero;
        __m256i s1 = zero;
        __m256i s2 = zero;
        __m256i s3 = zero;
        for (size_t q = 0; q < count; ++q) {
            const __m256i a =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.First[q] + p));
            const __m256i b =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps.Second[q] + p));
            const __m256i w = _mm256_set1_epi32(static_cast<int32_t>(taps.Packed[q]));
            const __m256i low = _mm256_unpacklo_epi8(a, b);
            const __m256i high = _mm256_unpackhi_epi8(a, b);
            s0 = _mm256_add_epi32(s0, _mm256_madd_epi16(_mm256_unpacklo_epi8(low, zero), w));
            s1 = _mm256_add_epi32(s1, _mm256_madd_epi16(_mm256_unpackhi_epi8(low, zero), w));
            s2 = _mm256_add_epi32(s2, _mm256_madd_epi16(_mm256_unpacklo_epi8(high, zero), w));
            s3 = _mm256_add_epi32(s3, _mm256_madd_epi16(_mm256_unpackhi_epi8(high, zero), w));
        }
        // Every step stays inside a 128-bit half, so each half holds its own
        // sixteen bytes in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + p),
                            FinishWide(s0, s1, s2, s3, divide));
        if (p + 32 == bytes) {
            break;
        }
    }
}

bool HasWidePasses() {
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    return wide;
}

#else

bool HasWidePasses() {
    return false;
}
constexpr auto* HorizontalBandWide = &HorizontalBand;

#endif

// Target rows [first, last) from the intermediate rows.
void VerticalBand(std::span<const uint8_t* const> extendedRows, std::span<uint8_t* const> outRows,
                  size_t bytes, const TAxisPlan& plan, int32_t first, int32_t last, bool wide) {
    TRowTaps taps;
    for (int32_t y = first; y < last; ++y) {
        const auto i = static_cast<size_t>(y);
        const size_t count = plan.PairStart[i + 1] - plan.PairStart[i];
        taps.First.resize(count);
        taps.Second.resize(count);
        taps.Weights.resize(count);
        taps.Packed.resize(count);
        for (size_t q = 0; q < count; ++q) {
            const size_t position = 2 * (static_cast<size_t>(plan.FirstPair[i]) + q);
            taps.First[q] = extendedRows[position];
            taps.Second[q] = extendedRows[position + 1];
            taps.Packed[q] = plan.Pairs[plan.PairStart[i] + q];
            taps.Weights[q].Value = _mm_set1_epi32(static_cast<int32_t>(taps.Packed[q]));
        }
#if defined(QUILLORA_WIDE_PASSES)
        if (wide && bytes >= 32) {
            FilterRowWide(taps, count, plan.Divisor[i], outRows[i], bytes);
            continue;
        }
#else
        (void)wide;
#endif
        FilterRow(taps, count, plan.Divisor[i], outRows[i], bytes);
    }
}

#endif

} // namespace

int ResampleThreads(const TBitmap& source, const TBitmap& target) {
    // Below about a quarter megapixel of output per pass, starting threads
    // costs more than it saves.
    const int64_t work = static_cast<int64_t>(target.Width()) * (source.Height() + target.Height());
    if (work < (int64_t{1} << 18)) {
        return 1;
    }
    return std::min(ThreadBudget(), 8);
}

bool StretchWithKernelFast(TFilterKernel kernel, const TBitmap& source, TBitmap& target,
                           float radius, int threads) {
#if defined(__SSE2__)
    const int32_t sourceWidth = source.Width();
    const int32_t sourceHeight = source.Height();
    const int32_t targetWidth = target.Width();
    const int32_t targetHeight = target.Height();
    if (sourceWidth == 0 || sourceHeight == 0 || targetWidth == 0 || targetHeight == 0) {
        return true;
    }
    // The weights of the two axes take a good part of a shrink's time (the
    // kernels compute in long double), so they are made side by side.
    TAxisPlan horizontal;
    TAxisPlan vertical;
    bool planned[2] = {false, false};
    ParallelFor(2, threads, [&](int32_t first, int32_t last) {
        for (int32_t axis = first; axis < last; ++axis) {
            planned[axis] =
                axis == 0 ? MakePlan(ComputeAxisWeights(sourceWidth, targetWidth, kernel, radius),
                                     horizontal)
                          : MakePlan(ComputeAxisWeights(sourceHeight, targetHeight, kernel, radius),
                                     vertical);
        }
    });
    if (!planned[0] || !planned[1]) {
        return false;
    }

    TBitmap intermediate;
    intermediate.SetPixelFormat(pf24bit);
    // Every pixel of it is written by the horizontal pass.
    intermediate.SetSizeForOverwrite(targetWidth, sourceHeight);
    std::vector<const uint8_t*> sourceRows(static_cast<size_t>(sourceHeight));
    std::vector<uint8_t*> middleRows(static_cast<size_t>(sourceHeight));
    for (int32_t y = 0; y < sourceHeight; ++y) {
        sourceRows[static_cast<size_t>(y)] = source.ScanLine(y);
        middleRows[static_cast<size_t>(y)] = intermediate.ScanLine(y);
    }
    const bool wide = HasWidePasses();
    ParallelFor(sourceHeight, threads, [&](int32_t first, int32_t last) {
        (wide ? HorizontalBandWide : HorizontalBand)(sourceRows, middleRows, sourceWidth,
                                                     targetWidth, horizontal, first, last);
    });

    std::vector<const uint8_t*> extendedRows(static_cast<size_t>(vertical.Length));
    for (int32_t k = 0; k < vertical.Length; ++k) {
        extendedRows[static_cast<size_t>(k)] =
            middleRows[static_cast<size_t>(ReflectIndex(vertical.Origin + k, sourceHeight))];
    }
    std::vector<uint8_t*> targetRows(static_cast<size_t>(targetHeight));
    for (int32_t y = 0; y < targetHeight; ++y) {
        targetRows[static_cast<size_t>(y)] = target.ScanLine(y);
    }
    const size_t rowBytes = 3 * static_cast<size_t>(targetWidth);
    ParallelFor(targetHeight, threads, [&](int32_t first, int32_t last) {
        VerticalBand(extendedRows, targetRows, rowBytes, vertical, first, last, wide);
    });
    return true;
#else
    (void)kernel;
    (void)source;
    (void)target;
    (void)radius;
    (void)threads;
    return false;
#endif
}

} // namespace quillora
