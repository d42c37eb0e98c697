// The grid module's statics: the message that announces changed grid dimensions and the outline
// points of the four cell shapes, each followed by one more vector. The grid layout component that
// uses them is not built.
#pragma once

#include "Runtime/Math/Vector4.h"

class MessageIdentifier;

enum GridCellOutline
{
    kGridCellOutlineSquare = 0,
    kGridCellOutlineHexagon,
    kGridCellOutlineDiamond,
    kGridCellOutlineDiamondSecond,
    kGridCellOutlineCount,
};

// The outline's points (x, y, 0, 0), then its extra vector.
const Vector4f* GetGridCellOutline(GridCellOutline outline);
int GetGridCellOutlinePointCount(GridCellOutline outline);
// "OnGridDimensionsChanged": not delivered to scripts, no parameter.
MessageIdentifier& GetGridDimensionsChangedMessage();
