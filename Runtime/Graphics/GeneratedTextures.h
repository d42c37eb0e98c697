// The small textures shaders fall back on when nothing else is bound: plain colours, a flat normal
// map, grey defaults for every dimension, light lookup textures, random rotations and dither
// masks. Generated once per graphics start-up and installed as the device's built-in texture
// parameters and the default textures by dimension.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class Texture;
class Texture2D;
class Cubemap;

// A texture binding: texture, its dimension, the dimension the shader declared, attribute, flag and
// the property name (-1: none).
struct ShaderTextureProperty
{
    uint32_t textureID = 0;
    int32_t dimension = 0;
    int32_t declaredDimension = 1;
    int32_t attribute = 0;
    int32_t flag = 0;
    int32_t nameID = -1;

    void Set(uint32_t texture, int textureDimension, int textureAttribute, int textureFlag, int name)
    {
        textureID = texture;
        dimension = textureDimension;
        attribute = textureAttribute;
        flag = textureFlag;
        nameID = name;
    }
    // Stores the texture and its dimension; when either is set and the slot declares another
    // dimension (1 accepts any), logs "Error assigning ..." naming the property and keeps the texture.
    // The attribute is the texel-size index; the flag is 1 for a multisampled texture.
    void Set(uint32_t texture, int textureDimension, int texelSizeIndex, int multisampledFlag,
        const char* propertyName);
};
static_assert(sizeof(ShaderTextureProperty) == 24, "a built-in texture record holds one slot");

// The dimension's name as texture messages give it ("2D", "CUBE", ...).
const char* GetTextureDimensionName(int dimension);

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
