// Engine textures of GI data: the atlas output textures the kit writes into, and views of one
// system's charts, albedo, emission, irradiance, directionality or input sample points.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/Hash128.h"

class EnlightenRuntimeManager;
class Texture2D;
struct ColorRGBA32;

enum GITextureType : int32_t
{
    kGITextureTypeCharting = 0,
    kGITextureTypeAlbedo = 1,
    kGITextureTypeEmissive = 2,
    kGITextureTypeIrradiance = 3,
    kGITextureTypeDirectionality = 4,
    kGITextureTypeBaked = 5,
    kGITextureTypeBakedDirectional = 6,
    kGITextureTypeInputWorkspace = 7,
    kGITextureTypeBakedAlbedo = 9,
    kGITextureTypeBakedEmissive = 10,
    kGITextureTypeBakedCharting = 11,
    kGITextureTypeBakedTexelValidity = 12,
    kGITextureTypeBakedUVOverlap = 13,
    kGITextureTypeBakedLightmapCulling = 14,
};

// A zero-filled, uploaded texture named "Ludex GI (<w>x<h>)" and the type's suffix, with the type's
// format, colour space, lightmap format and filtering, clamped; null when it cannot be made.
Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t type);

// The size of a view of one system (by its GUID in the scene mapping); false without the data.
bool GetSystemTextureSize(EnlightenRuntimeManager& manager, const Hash128& systemGUID, int32_t type, int32_t& outWidth,
    int32_t& outHeight);
// Albedo, emission (as stored) and input-point texels of a system; false for other types or without data.
bool CopySystemTextureData(EnlightenRuntimeManager& manager, const Hash128& systemGUID, int32_t type,
    ColorRGBA32* destination, int32_t texelCount);
