/*
 * Places rectangles in a bin by keeping a list of free rectangles that may overlap one another. An
 * insertion scores the free rectangles that are large enough, takes the best one's x, y corner,
 * and then cuts the placed area out of each free rectangle it meets. Leftover pieces that lie
 * inside another free rectangle are dropped, so the list stays maximal and short. The placed
 * rectangle joins the used list last, where the contact rule reads it on later insertions.
 */
#include <algorithm>
#include <climits>

#include "Modules/TextCore/Native/FontEngine/GlyphAtlas.h"

namespace TextCore
{
    namespace
    {
        // Intervals that only touch give 0 by either path: 0..4 and 4..8 pass the test, and then
        // min 4 less max 4 is 0.
        int32_t CommonIntervalLength(int32_t start1, int32_t end1, int32_t start2, int32_t end2)
        {
            if (end1 < start2 || end2 < start1)
                return 0;
            return std::min(end1, end2) - std::max(start1, start2);
        }

        // Shared edges count as inside, so two equal rectangles contain each other. The pruning
        // loop in Insert relies on removing just one of such a pair.
        bool Contains(const GlyphRect& outer, const GlyphRect& inner)
        {
            return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
                inner.y + inner.height <= outer.y + outer.height;
        }

        // The pieces of `free` around `used`, appended to `out`; false when they do not overlap.
        bool SplitFreeRect(const GlyphRect& free, const GlyphRect& used, std::vector<GlyphRect>& out)
        {
            // Touching edges are no overlap: a free rectangle starting at x 14 is left whole by a
            // used one covering x 0 to 14.
            if (used.x >= free.x + free.width || used.x + used.width <= free.x || used.y >= free.y + free.height ||
                used.y + used.height <= free.y)
                return false;
            // Strips above and below take the full width, and the strips beside take the full
            // height, so the pieces overlap at the corners. Cutting 14 x 16 at the origin out of
            // 64 x 64 leaves {0, 16, 64, 48} and {14, 0, 50, 64}.
            if (used.x < free.x + free.width && used.x + used.width > free.x)
            {
                // The placed rectangle starts at the corner of the free one it was chosen for, so
                // this piece arises only for other free rectangles that it cuts into.
                if (used.y > free.y && used.y < free.y + free.height)
                    out.push_back(GlyphRect{free.x, free.y, free.width, used.y - free.y});
                if (used.y + used.height < free.y + free.height)
                    out.push_back(GlyphRect{free.x, used.y + used.height, free.width,
                        free.y + free.height - (used.y + used.height)});
            }
            if (used.y < free.y + free.height && used.y + used.height > free.y)
            {
                if (used.x > free.x && used.x < free.x + free.width)
                    out.push_back(GlyphRect{free.x, free.y, used.x - free.x, free.height});
                if (used.x + used.width < free.x + free.width)
                    out.push_back(GlyphRect{used.x + used.width, free.y, free.x + free.width - (used.x + used.width),
                        free.height});
            }
            return true;
        }

        // Scores of one candidate, smaller first and second better (the contact rule negates its score).
        struct Score
        {
            int64_t first;
            int64_t second;
        };
    }

    // Adds up the edge length that touches the bin's border or a used rectangle. In a 64 x 28 bin
    // with nothing used, 8 x 8 at (0, 20) scores 8 for the left edge and 8 for 20 + 8 = 28, so 16.
    int32_t GlyphPacker::ContactScore(int32_t x, int32_t y, int32_t width, int32_t height) const
    {
        int32_t score = 0;
        if (x == 0 || x + width == binWidth)
            score += height;
        if (y == 0 || y + height == binHeight)
            score += width;
        for (const GlyphRect& used : usedRects)
        {
            if (used.x == x + width || used.x + used.width == x)
                score += CommonIntervalLength(used.y, used.y + used.height, y, y + height);
            if (used.y == y + height || used.y + used.height == y)
                score += CommonIntervalLength(used.x, used.x + used.width, x, x + width);
        }
        return score;
    }

    // On false, for a size or mode out of range or when nothing fits, both lists and `placed` are
    // as they were: nothing is written before a free rectangle has been found.
    bool GlyphPacker::Insert(int32_t width, int32_t height, int32_t mode, GlyphRect& placed)
    {
        if (width <= 0 || height <= 0 || mode < kPackBestShortSideFit || mode > kPackContactPointRule)
            return false;
        int found = -1;
        Score best{INT64_MAX, INT64_MAX};
        for (size_t i = 0; i < freeRects.size(); ++i)
        {
            const GlyphRect& free = freeRects[i];
            if (free.width < width || free.height < height)
                continue;
            const int64_t leftoverX = int64_t(free.width) - width, leftoverY = int64_t(free.height) - height;
            const int64_t shortSide = std::min(leftoverX, leftoverY), longSide = std::max(leftoverX, leftoverY);
            Score score{};
            switch (mode)
            {
                case kPackBestShortSideFit: score = Score{shortSide, longSide}; break;
                case kPackBestLongSideFit: score = Score{longSide, shortSide}; break;
                case kPackBestAreaFit:
                    score = Score{int64_t(free.width) * free.height - int64_t(width) * height, shortSide};
                    break;
                // Compares the far edge y + height first and x second, so among equal heights the
                // leftmost place wins.
                case kPackBottomLeftRule: score = Score{int64_t(free.y) + height, free.x}; break;
                // Contact is better when larger, so it is negated to fit the smaller-is-better
                // comparison.
                default: score = Score{-int64_t(ContactScore(free.x, free.y, width, height)), 0}; break;
            }
            // The contact rule starts at -1 and has no tie-break.
            const bool better = mode == kPackContactPointRule
                ? (found < 0 ? -score.first > -1 : score.first < best.first)
                : (score.first < best.first || (score.first == best.first && score.second < best.second));
            // The comparisons are strict, so of equally scored candidates the one earlier in the
            // list is kept.
            if (better)
            {
                best = score;
                found = int(i);
            }
        }
        if (found < 0)
            return false;
        placed = GlyphRect{freeRects[size_t(found)].x, freeRects[size_t(found)].y, width, height};

        // Pieces wait in their own list so that this loop walks the old rectangles alone; they
        // follow the untouched ones in the final order.
        std::vector<GlyphRect> pieces;
        for (size_t i = 0; i < freeRects.size(); ++i)
        {
            if (SplitFreeRect(freeRects[i], placed, pieces))
            {
                freeRects.erase(freeRects.begin() + std::ptrdiff_t(i));
                // At index 0 this wraps around, which is defined for size_t, and the loop's ++i
                // brings it back to 0. The element that moved into the gap is thus looked at next.
                --i;
            }
        }
        freeRects.insert(freeRects.end(), pieces.begin(), pieces.end());
        for (size_t i = 0; i < freeRects.size(); ++i)
        {
            for (size_t j = i + 1; j < freeRects.size(); ++j)
            {
                if (Contains(freeRects[j], freeRects[i]))
                {
                    freeRects.erase(freeRects.begin() + std::ptrdiff_t(i));
                    --i;
                    // Rectangle i is gone, so the inner loop must stop before it compares against
                    // whatever moved into its slot.
                    break;
                }
                if (Contains(freeRects[i], freeRects[j]))
                {
                    freeRects.erase(freeRects.begin() + std::ptrdiff_t(j));
                    --j;
                }
            }
        }
        usedRects.push_back(placed);
        return true;
    }
}
