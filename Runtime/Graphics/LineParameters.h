// The look of a line or trail ribbon, kept in one counted block that renderers share until one of
// them changes it (copy-on-write through LineBuilder::UnshareParameters).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/TransferFunctions/AnimationCurveTransfer.h"
#include "Runtime/Serialize/TransferFunctions/GradientTransfer.h"

class SafeBinaryRead;

struct LineParameters
{
    LUDEX_DECLARE_SERIALIZE(LineParameters)

    MemLabelId label = kMemRenderer;
    std::atomic<int32_t> refCount{1};
    float widthMultiplier = 1.0f;
    // Width factor along the ribbon, from 0 (start) to 1 (end).
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    // 0 faces the viewer; otherwise the ribbon lies in the x-y plane of the given space.
    int32_t alignment = 0;
    // 0 stretch, 1 tile, 2 distribute per segment, 3 repeat per segment.
    int32_t textureMode = 0;
    float shadowBias = 0.5f;
    bool generateLightingData = false;

    // The block and its width curve's keys live under the label.
    explicit LineParameters(MemLabelId memLabel = kMemRenderer);
    // A copy of the look with a count of 1, its width keys copied under the same label.
    LineParameters(const LineParameters& other);
    LineParameters& operator=(const LineParameters&) = delete;
    // One width key (time 0, value 1), a white opaque gradient and the defaults above.
    void Reset();
    // Width and shadow bias that are not above 0 become 0; corner and cap counts go into 0..90.
    void CheckConsistency();
    // Widths and colours of version 1 data, read from their old fields.
    void ConvertVersion1(SafeBinaryRead& transfer);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

namespace LineBuilder
{
    // A block of its own for the caller to change: the same block while the caller holds the only
    // reference, else a copy (the caller's reference on the shared one is dropped).
    LineParameters* UnshareParameters(LineParameters* parameters);
    void RetainParameters(LineParameters* parameters);
    // Drops one reference; the last one frees the block.
    void ReleaseParameters(LineParameters* parameters);
    LineParameters* CreateParameters(MemLabelId label);
}

template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(widthMultiplier, "widthMultiplier");
    transfer.Transfer(widthCurve, "widthCurve");
    gradient_transfer::TransferGradient(transfer, colorGradient, "colorGradient");
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    transfer.Transfer(shadowBias, "shadowBias");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsOldVersion(1))
            ConvertVersion1(transfer);
        if (transfer.IsOldVersion(2))
            shadowBias = 0.0f;
    }
}
