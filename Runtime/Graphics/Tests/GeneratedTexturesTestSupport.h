// Destroying the built-in textures a test generated. Forgotten only (ClearBuiltinTextures), they
// outlive the test and its device with their texture ids still registered.
#pragma once

#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/Texture.h"

namespace GeneratedTexturesTests
{
    inline const char* const kAllBuiltinNames[] = {"LudexNormalMap", "LudexWhite", "LudexBlack", "LudexRandomRotation",
        "LudexRed", "LudexGrey", "LudexLinearGrey", "LudexGrayscaleRamp", "LudexHalo", "LudexAttenuation",
        "LudexBlackCube", "LudexDefault2D", "LudexDefault3D", "LudexDefault2DArray", "LudexDefaultCubeArray",
        "LudexDefaultCube", "LudexDitherMask", "LudexDitherMask2D", "LudexDitherMask3D", "LudexNHxRoughness"};

    // While the device they were made on is still current.
    inline void DestroyGeneratedBuiltinTextures()
    {
        for (const char* name : kAllBuiltinNames)
            if (Texture* texture = FindGeneratedTexture(name))
                Object::DestroyObject(texture);
        ClearBuiltinTextures();
    }
}
