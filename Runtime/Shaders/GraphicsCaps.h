// What the active graphics device can do; the device fills the record while it starts and the
// rest of the engine reads it.
#pragma once

struct GraphicsCaps
{
    // Depth is stored reversed: 1 at the near plane, 0 at the far plane.
    bool usesReverseZ = false;
    // Clip-space depth keeps the range -w..w instead of 0..w.
    bool keepsGLDepthRange = false;
};

GraphicsCaps& GetGraphicsCaps();
