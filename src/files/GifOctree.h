// The octree colour quantiser of the GIF writer: finds at most a given number
// of representative colours (236 by default) for a picture.
#pragma once

#include "platform/Graphic.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace quillora {

class TColorQuantizer {
  public:
    static constexpr int DefaultMaxColors = 236;
    static constexpr int ColorBits = 8;

    // maxColors below 1 is taken as 1.
    explicit TColorQuantizer(int maxColors = DefaultMaxColors);
    ~TColorQuantizer();
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;

    // Inserts one pixel, then merges nodes until at most maxColors leaves are
    // left. Pixels must come in picture order (top row first, left to right):
    // the order decides which nodes are merged.
    void AddColor(uint8_t red, uint8_t green, uint8_t blue);

    int LeafCount() const { return FLeafCount; }

    // The leaves' mean colours, depth first with children 0 to 7, each
    // channel's sum divided by the pixel count with truncation.
    std::vector<TPaletteEntry> Colors() const;

  private:
    struct TOctreeNode;

    std::unique_ptr<TOctreeNode> CreateNode(int level);
    bool ReduceTree();
    static void CollectColors(const TOctreeNode& node, std::vector<TPaletteEntry>& colors);

    std::unique_ptr<TOctreeNode> FRoot;
    int FLeafCount = 0;
    int FMaxColors;
    // Heads of the per-level lists of inner nodes not yet merged; the nodes
    // are owned by the tree.
    std::array<TOctreeNode*, ColorBits> FReducibleNodes{};
};

} // namespace quillora
