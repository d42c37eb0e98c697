// Opaque runs of canvas elements: found on the main thread when an element's mesh or material changes, split
// off into instructions of their own by the prepare job.
#pragma once

#include "Modules/UI/UIStructs.h"

namespace UI
{
    // Finds the longest run of the element's triangles that sample only opaque white texels of its texture (read
    // back from the texture's stored pixels), for an element of the default UI material.
    void FindOpaqueRun(CanvasElement& e, int32_t defaultMaterialID);
    // False once the element's texture changed since its run was found, or samples with anisotropic taps.
    bool OpaqueRunIsCurrent(const CanvasElement& e);
    // Writes the instruction whole, or its parts before, in and after the element's opaque run (the run with the
    // white texture, and opaque when its colours and the element's keep it so); returns how many it wrote (at
    // most three).
    int SplitOpaqueRun(const UIDrawInstruction& whole, const CanvasElement& e, const UIJobSettings& settings,
        UIDrawInstruction* out);
}
