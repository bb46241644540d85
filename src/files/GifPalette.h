// The GIF writer's working palette (the 20 static colours of the default
// palette around the quantised colours) and the nearest-entry search that maps
// pixels onto it.
#pragma once

#include "platform/Graphic.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace quillora {

inline constexpr size_t WorkingPaletteSize = 256;
inline constexpr size_t StaticColorCount = 20;

// Entries 0-19 of the default palette; 0-9 open the working palette and
// 10-19 close it.
std::span<const TPaletteEntry, StaticColorCount> DefaultPaletteColors();

using TWorkingPalette = std::array<TPaletteEntry, WorkingPaletteSize>;

// Static colours 0-9 at entries 0-9, the quantised colours (at most 236) from
// entry 10 on, black for entries they leave unfilled, static colours 10-19 at
// entries 246-255.
TWorkingPalette BuildWorkingPalette(std::span<const TPaletteEntry> quantised);

// The entry with the smallest squared RGB distance to a colour, the lowest
// index among equally near ones. Gives the same answers as the plain search
// over every entry, but each 4 x 4 x 4 block of colours only looks at the
// entries that can be nearest for some colour of the block.
class TNearestColorSearch {
  public:
    // At most 256 entries.
    explicit TNearestColorSearch(std::span<const TPaletteEntry> palette);

    uint8_t Find(uint8_t red, uint8_t green, uint8_t blue);

  private:
    static constexpr int CellBits = 2;
    static constexpr int CellsPerAxis = 256 >> CellBits;

    struct TCell {
        int32_t Start = -1; // into FCandidates; -1 until the cell is first needed
        uint16_t Length = 0;
    };

    void BuildCandidates(TCell& cell, int red, int green, int blue);

    std::vector<TPaletteEntry> FPalette;
    std::vector<TCell> FCells;
    // Candidate entries of every cell built so far, each list in index order.
    std::vector<uint8_t> FCandidates;
    // The previous answer: neighbouring pixels often share a colour.
    uint32_t FLastColor = 0xFFFFFFFF;
    uint8_t FLastIndex = 0;
};

} // namespace quillora
