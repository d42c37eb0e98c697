// The small textures shaders fall back on when nothing else is bound: plain colours, a flat normal
// map, grey defaults for every dimension, light lookup textures, random rotations and dither
// masks. Generated once per graphics start-up and installed as the device's built-in texture
// parameters and the default textures by dimension.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

class Texture;
class Texture2D;
class Cubemap;

void GenerateBuiltinTextures();
void ClearBuiltinTextures();
bool AreBuiltinTexturesGenerated();

Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();
TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();
TextureID GetDefaultTextureIDForDimension(int dimension);
const ShaderTextureProperty& GetDefaultTexEnv(int dimension, bool alternate);

// The generated texture of that object name ("LudexWhite", "LudexDitherMask2D" ...), or null.
Texture* FindGeneratedTexture(const char* name);
