/*
 * Checks the outline tables partly by exact values and partly by geometry, then the message's
 * name, options and parameter type. Exact comparison works because 0.25, 0.5 and 1 have exact
 * binary floating-point forms.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Grid/GridStatics.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"

TEST(GridStatics, OutlinesAndTheDimensionsMessage)
{
    const Vector4f* square = GetGridCellOutline(kGridCellOutlineSquare);
    ASSERT_EQ(GetGridCellOutlinePointCount(kGridCellOutlineSquare), 4);
    EXPECT_EQ(square[2], Vector4f(1, 1, 0, 0));
    EXPECT_EQ(square[4], Vector4f(0.5f, 0.5f, 0.5f, 0.5f));

    // The hexagon's corners: top and bottom at y = +-0.5, the sides at x = +-0.5, y = +-0.25; each
    // point lies on the outline and the six edges have equal slope magnitude.
    const Vector4f* hexagon = GetGridCellOutline(kGridCellOutlineHexagon);
    ASSERT_EQ(GetGridCellOutlinePointCount(kGridCellOutlineHexagon), 6);
    for (int i = 0; i < 6; ++i)
    {
        const Vector4f& p = hexagon[i];
        EXPECT_TRUE((p.x == 0 && std::fabs(p.y) == 0.5f) || (std::fabs(p.x) == 0.5f && std::fabs(p.y) == 0.25f)) << i;
        EXPECT_EQ(p.z, 0.0f);
        EXPECT_EQ(p.w, 0.0f);
        // The modulo closes the loop, so the edge from point 5 back to point 0 is checked too.
        const Vector4f& q = hexagon[(i + 1) % 6];
        // The two vertical sides would divide by zero, so only the four slanted edges are
        // measured: (0, 0.5) to (0.5, 0.25) gives -0.25 / 0.5, magnitude 0.5.
        if (q.x != p.x)
        {
            EXPECT_FLOAT_EQ(std::fabs((q.y - p.y) / (q.x - p.x)), 0.5f) << i;
        }
    }
    EXPECT_EQ(hexagon[6], Vector4f::zero);

    const Vector4f* diamond = GetGridCellOutline(kGridCellOutlineDiamond);
    const Vector4f* second = GetGridCellOutline(kGridCellOutlineDiamondSecond);
    // Five rounds cover the four points and the extra vector.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(diamond[i], second[i]) << i;
    EXPECT_EQ(diamond[2], Vector4f(0, 1, 0, 0));

    const MessageIdentifier& message = GetGridDimensionsChangedMessage();
    EXPECT_STREQ(message.name, "OnGridDimensionsChanged");
    EXPECT_EQ(message.options, 0);
    EXPECT_EQ(message.parameterType, nullptr);
}
