/*
 * Builds an octree over RGB colours with one level per bit, most significant bit first, so each
 * pixel descends until it reaches a leaf that counts it and sums its channels. Inner nodes are
 * pushed onto per-level lists as they are created. Whenever the leaves outnumber the maximum,
 * ReduceTree folds the newest inner node of the deepest listed level into a single leaf. Colors
 * then walks the tree and averages each leaf.
 */
#include "files/GifOctree.h"

#include <algorithm>

namespace quillora {

struct TColorQuantizer::TOctreeNode {
    bool IsLeaf = false;
    // A leaf's pixel count and channel sums. An inner node keeps zeros here until ReduceTree adds
    // its children's totals into it.
    uint64_t PixelCount = 0;
    uint64_t RedSum = 0;
    uint64_t GreenSum = 0;
    uint64_t BlueSum = 0;
    TOctreeNode* Next = nullptr; // next node of the same level's reducible list
    std::array<std::unique_ptr<TOctreeNode>, 8> Children;
};

TColorQuantizer::TColorQuantizer(int maxColors) : FMaxColors(std::max(maxColors, 1)) {}

TColorQuantizer::~TColorQuantizer() = default;

std::unique_ptr<TColorQuantizer::TOctreeNode> TColorQuantizer::CreateNode(int level) {
    auto node = std::make_unique<TOctreeNode>();
    // Only nodes at depth ColorBits (8) start as leaves, since that depth has used every bit of
    // each channel. Shallower nodes go to the front of their level's list, so ReduceTree takes the
    // newest one first.
    if (level == ColorBits) {
        node->IsLeaf = true;
        ++FLeafCount;
    } else {
        node->Next = FReducibleNodes[level];
        FReducibleNodes[level] = node.get();
    }
    return node;
}

void TColorQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue) {
    if (!FRoot) {
        FRoot = CreateNode(0);
    }
    TOctreeNode* node = FRoot.get();
    // After reductions a leaf can sit at any depth, so the walk stops at the first leaf it meets
    // rather than at a fixed level.
    for (int level = 0;; ++level) {
        if (node->IsLeaf) {
            ++node->PixelCount;
            node->RedSum += red;
            node->GreenSum += green;
            node->BlueSum += blue;
            break;
        }
        const int shift = 7 - level;
        const unsigned mask = 0x80u >> level;
        // One bit of each channel picks the child, with red as the high bit. For example, red 200,
        // green 100 and blue 30 give index 4 at level 0 and index 6 at level 1.
        const unsigned index = (((red & mask) >> shift) << 2) | (((green & mask) >> shift) << 1) |
                               ((blue & mask) >> shift);
        std::unique_ptr<TOctreeNode>& child = node->Children[index];
        if (!child) {
            child = CreateNode(level + 1);
        }
        node = child.get();
    }
    // ReduceTree returns false only when no inner node is left. A merge of a node with a single
    // child leaves the count unchanged, so the loop goes on to the next one.
    while (FLeafCount > FMaxColors && ReduceTree()) {
    }
}

// Merges the children of the most recently created inner node of the deepest
// level that still has one. Every deeper inner node has been merged already,
// so the children are all leaves.
bool TColorQuantizer::ReduceTree() {
    // The scan stops at level 0 without testing it, so the root's list is checked by the null test
    // below.
    int level = ColorBits - 1;
    while (level > 0 && FReducibleNodes[level] == nullptr) {
        --level;
    }
    TOctreeNode* node = FReducibleNodes[level];
    if (node == nullptr) {
        return false;
    }
    FReducibleNodes[level] = node->Next;
    node->Next = nullptr;
    int children = 0;
    for (std::unique_ptr<TOctreeNode>& child : node->Children) {
        if (child) {
            node->PixelCount += child->PixelCount;
            node->RedSum += child->RedSum;
            node->GreenSum += child->GreenSum;
            node->BlueSum += child->BlueSum;
            ++children;
            child.reset();
        }
    }
    node->IsLeaf = true;
    // A node with 3 leaf children becomes one leaf, so the count drops by 2; with one child it
    // stays the same.
    FLeafCount -= children - 1;
    return true;
}

void TColorQuantizer::CollectColors(const TOctreeNode& node, std::vector<TPaletteEntry>& colors) {
    if (node.IsLeaf) {
        // The division needs a nonzero count, so any leaf without pixels is skipped.
        if (node.PixelCount > 0) {
            colors.push_back({static_cast<uint8_t>(node.RedSum / node.PixelCount),
                              static_cast<uint8_t>(node.GreenSum / node.PixelCount),
                              static_cast<uint8_t>(node.BlueSum / node.PixelCount), 0});
        }
        return;
    }
    for (const auto& child : node.Children) {
        if (child) {
            CollectColors(*child, colors);
        }
    }
}

std::vector<TPaletteEntry> TColorQuantizer::Colors() const {
    std::vector<TPaletteEntry> colors;
    if (FRoot) {
        colors.reserve(static_cast<size_t>(FLeafCount));
        CollectColors(*FRoot, colors);
    }
    return colors;
}

} // namespace quillora
