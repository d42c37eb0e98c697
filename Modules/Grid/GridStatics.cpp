/*
 * Serves constant outline points from a table indexed by cell shape, and hands out the shared
 * dimensions message by reference. The counts leave out the vector that ends each array, so a
 * caller finds it at the index equal to the count.
 */
#include "Modules/Grid/GridStatics.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"

namespace
{
    const Vector4f kGridSquareOutline[] = {
        Vector4f(0, 0, 0, 0),
        Vector4f(0, 1, 0, 0),
        Vector4f(1, 1, 0, 0),
        Vector4f(1, 0, 0, 0),
        Vector4f(0.5f, 0.5f, 0.5f, 0.5f),
    };
    // Centred on the origin, with y from -0.5 to 0.5, while the square and the diamonds start at
    // the origin and reach y = 1.
    const Vector4f kGridHexagonOutline[] = {
        Vector4f(0, 0.5f, 0, 0),
        Vector4f(0.5f, 0.25f, 0, 0),
        Vector4f(0.5f, -0.25f, 0, 0),
        Vector4f(0, -0.5f, 0, 0),
        Vector4f(-0.5f, -0.25f, 0, 0),
        Vector4f(-0.5f, 0.25f, 0, 0),
        Vector4f(0, 0, 0, 0),
    };
    const Vector4f kGridDiamondOutline[] = {
        Vector4f(0, 0, 0, 0),
        Vector4f(-0.5f, 0.5f, 0, 0),
        Vector4f(0, 1, 0, 0),
        Vector4f(0.5f, 0.5f, 0, 0),
        Vector4f(0.5f, 0.5f, 0.5f, 0.5f),
    };
    const Vector4f kGridDiamondSecondOutline[] = {
        Vector4f(0, 0, 0, 0),
        Vector4f(-0.5f, 0.5f, 0, 0),
        Vector4f(0, 1, 0, 0),
        Vector4f(0.5f, 0.5f, 0, 0),
        Vector4f(0.5f, 0.5f, 0.5f, 0.5f),
    };

    struct GridOutlineEntry
    {
        const Vector4f* points;
        int pointCount;
    };
    // Rows must keep the order of GridCellOutline, whose value is the index:
    // kGridCellOutlineHexagon is 1 and picks the second row.
    const GridOutlineEntry kGridOutlines[kGridCellOutlineCount] = {
        {kGridSquareOutline, 4},
        {kGridHexagonOutline, 6},
        {kGridDiamondOutline, 4},
        {kGridDiamondSecondOutline, 4},
    };
}

// The outline must be below kGridCellOutlineCount, as it indexes the table directly.
const Vector4f* GetGridCellOutline(GridCellOutline outline)
{
    return kGridOutlines[outline].points;
}

int GetGridCellOutlinePointCount(GridCellOutline outline)
{
    return kGridOutlines[outline].pointCount;
}

MessageIdentifier& GetGridDimensionsChangedMessage()
{
    return kOnGridDimensionsChanged;
}
