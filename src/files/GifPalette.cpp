/*
 * Lays out the 256-entry working palette from 20 fixed colours and the quantised colours, and
 * finds the nearest entry of a palette for each colour. The RGB cube is split into 64 x 64 x 64
 * cells, each covering 4 values per channel. The first query that lands in a cell builds its
 * candidate list once and appends it to a shared vector; later queries in that cell compare only
 * those candidates. A one-entry cache answers a repeated colour without any search.
 */
#include "files/GifPalette.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace quillora {

namespace {

constexpr std::array<TPaletteEntry, StaticColorCount> StaticColors{{
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},
    {0, 0, 128, 0},     {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0},
    {192, 220, 192, 0}, {166, 202, 240, 0}, {255, 251, 240, 0}, {160, 160, 164, 0},
    {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
}};

// Ten static colours come before the quantised block and ten after it, which leaves 256 - 20 = 236
// places for quantised colours.
constexpr size_t FirstQuantisedEntry = StaticColorCount / 2;
constexpr size_t QuantisedEntryCount = WorkingPaletteSize - StaticColorCount;

} // namespace

std::span<const TPaletteEntry, StaticColorCount> DefaultPaletteColors() {
    return StaticColors;
}

TWorkingPalette BuildWorkingPalette(std::span<const TPaletteEntry> quantised) {
    TWorkingPalette palette{};
    std::copy_n(StaticColors.begin(), FirstQuantisedEntry, palette.begin());
    // Quantised colours beyond 236 are dropped, and unfilled places keep the zeroed entries, which
    // are black.
    std::copy_n(quantised.begin(), std::min(quantised.size(), QuantisedEntryCount),
                palette.begin() + FirstQuantisedEntry);
    // Static colours 10-19 fill entries 246-255.
    std::copy(StaticColors.begin() + FirstQuantisedEntry, StaticColors.end(),
              palette.end() - FirstQuantisedEntry);
    // Flags are zeroed on every entry, whatever the caller's span carried.
    for (TPaletteEntry& entry : palette) {
        entry.Flags = 0;
    }
    return palette;
}

TNearestColorSearch::TNearestColorSearch(std::span<const TPaletteEntry> palette)
    : FPalette(palette.begin(), palette.end()),
      FCells(static_cast<size_t>(CellsPerAxis) * CellsPerAxis * CellsPerAxis) {
    // Candidates are stored as uint8_t indices, so a palette must have between 1 and 256 entries.
    if (FPalette.empty() || FPalette.size() > WorkingPaletteSize) {
        throw EInvalidGraphic("A palette for the nearest-colour search needs 1 to 256 entries");
    }
}

// An entry can be the nearest for some colour of the cell only if its least
// distance to the cell is no larger than the greatest distance of the
// best-placed entry; every entry of a tie passes that test, so the lowest
// index still wins when the list is searched in index order.
void TNearestColorSearch::BuildCandidates(TCell& cell, int red, int green, int blue) {
    constexpr int CellSize = 1 << CellBits;
    // The cell's lowest corner, for example red 130 & ~3 = 128.
    const int low[3] = {red & ~(CellSize - 1), green & ~(CellSize - 1), blue & ~(CellSize - 1)};
    auto axisDistances = [](int value, int lo) {
        const int hi = lo + CellSize - 1;
        // For an entry value of 10 and a cell axis of 4..7, nearest is 3 (squared 9) and farthest
        // is max(6, 3) = 6 (squared 36).
        const int nearest = value < lo ? lo - value : (value > hi ? value - hi : 0);
        const int farthest = std::max(std::abs(value - lo), std::abs(value - hi));
        return std::pair{nearest * nearest, farthest * farthest};
    };
    std::array<int, WorkingPaletteSize> leastDistance{};
    // Bound becomes the smallest worst-case distance over all entries; every colour of the cell
    // lies within it of that entry.
    int bound = std::numeric_limits<int>::max();
    for (size_t i = 0; i < FPalette.size(); ++i) {
        const TPaletteEntry& e = FPalette[i];
        const auto [rNear, rFar] = axisDistances(e.Red, low[0]);
        const auto [gNear, gFar] = axisDistances(e.Green, low[1]);
        const auto [bNear, bFar] = axisDistances(e.Blue, low[2]);
        leastDistance[i] = rNear + gNear + bNear;
        bound = std::min(bound, rFar + gFar + bFar);
    }
    // Start is an offset into the shared vector. Later cells only append, so lists built earlier
    // keep their offsets.
    cell.Start = static_cast<int32_t>(FCandidates.size());
    for (size_t i = 0; i < FPalette.size(); ++i) {
        if (leastDistance[i] <= bound) {
            FCandidates.push_back(static_cast<uint8_t>(i));
        }
    }
    cell.Length = static_cast<uint16_t>(FCandidates.size() - static_cast<size_t>(cell.Start));
}

uint8_t TNearestColorSearch::Find(uint8_t red, uint8_t green, uint8_t blue) {
    // A packed colour uses 24 bits, so the starting value 0xFFFFFFFF of FLastColor never matches.
    const uint32_t color = (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
    if (color == FLastColor) {
        return FLastIndex;
    }
    // Each channel shifted right by 2 picks the cell; red 130, for instance, lands in column 32.
    TCell& cell = FCells[((static_cast<size_t>(red >> CellBits) * CellsPerAxis) +
                          static_cast<size_t>(green >> CellBits)) *
                             CellsPerAxis +
                         static_cast<size_t>(blue >> CellBits)];
    if (cell.Start < 0) {
        BuildCandidates(cell, red, green, blue);
    }
    const uint8_t* candidates = FCandidates.data() + cell.Start;
    // The list is never empty: the entry that set the bound passes its own test, because its least
    // distance is no more than its farthest.
    uint8_t best = candidates[0];
    int bestDistance = std::numeric_limits<int>::max();
    for (uint16_t k = 0; k < cell.Length; ++k) {
        const TPaletteEntry& e = FPalette[candidates[k]];
        const int dr = e.Red - red;
        const int dg = e.Green - green;
        const int db = e.Blue - blue;
        const int distance = dr * dr + dg * dg + db * db;
        // A strict comparison keeps the earlier candidate on a tie, and the list is in index
        // order, so the lowest index wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = candidates[k];
        }
    }
    FLastColor = color;
    FLastIndex = best;
    return best;
}

} // namespace quillora
