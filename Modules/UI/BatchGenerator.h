// Turns a canvas's depth-sorted draw instructions into batches of one material, split into
// sub-batches of one texture and clip state within a 16-bit vertex range, and one geometry item
// per instruction.
#pragma once

#include "Modules/UI/UIStructs.h"

namespace BatchGenerator
{
    // The six sheet property ids; resolved on first use.
    void InitializePropertyIds();
    int32_t UseClipRectId();
    void GenerateBatches(CanvasBatchData& batchData, const UIDrawInstruction* instructions, UIGeometryItem* items,
        int count);
    // The tint an instruction's vertices get: the colour (linear when the colour space is), its
    // alpha times the group alpha.
    Vector4f GeometryItemColor(const Vector4f& color, float alpha, bool linear);
    // The linear value of a gamma colour channel (alpha is not converted).
    float GammaToLinearChannel(float c);
}
