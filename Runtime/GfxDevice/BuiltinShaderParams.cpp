/*
 * Sets the starting values of the built-in parameter block and builds the table of per-instance
 * properties from a constant description. InitBuiltinInstancedProperties resolves the names to ids
 * and has to run before the records are used; the two name getters read the description directly
 * and work without it.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

#include "Runtime/GfxDevice/FastPropertyName.h"

BuiltinShaderParamValues::BuiltinShaderParamValues() : m_Dirty(false)
{
    for (Vector4f& v : m_Vectors)
        v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    // Covers vectors 8 to 15; must follow the loop above, which would reset w to zero.
    for (int i = 0; i < 8; ++i)
        m_Vectors[kShaderVecLightPosition0 + i].w = 1.0f;
    for (Matrix4x4f& m : m_Matrices)
        m.SetZero();
    for (BuiltinTextureRecord& t : m_Textures)
    {
        t.words[0] = 0;
        t.words[1] = 1;
        t.words[2] = 0xFFFFFFFF00000000ull;
    }
}

namespace
{
    struct InstancedPropertyDesc
    {
        const char* elementName;
        const char* arrayName;
        uint8_t floats;
        uint8_t flag;
        uint8_t groupSize;
        const char* typeName;
    };

    // Row order matters, because a group takes in the rows that follow it: the 3 at ludex_SHAr
    // spans ludex_SHAr, ludex_SHAg and ludex_SHAb.
    const InstancedPropertyDesc kInstancedProperties[kBuiltinInstancedPropertyCount] = {
        {"ludex_RenderingLayer", "ludex_RenderingLayerArray", 1, 0, 0, "float"},
        {"ludex_LODFade", "ludex_LODFadeArray", 2, 0, 0, "float2"},
        {"ludex_SpriteFlipArray", "ludex_SpriteFlipArray", 2, 1, 2, "float2"},
        {"ludex_SpriteRendererColorArray", "ludex_SpriteRendererColorArray", 4, 1, 0, "float4"},
        {"ludex_SHAr", "ludex_SHArArray", 4, 1, 3, "float4"},
        {"ludex_SHAg", "ludex_SHAgArray", 4, 1, 0, "float4"},
        {"ludex_SHAb", "ludex_SHAbArray", 4, 1, 0, "float4"},
        {"ludex_SHBr", "ludex_SHBrArray", 4, 1, 4, "float4"},
        {"ludex_SHBg", "ludex_SHBgArray", 4, 1, 0, "float4"},
        {"ludex_SHBb", "ludex_SHBbArray", 4, 1, 0, "float4"},
        {"ludex_SHC", "ludex_SHCArray", 4, 1, 0, "float4"},
        {"ludex_ProbesOcclusion", "ludex_ProbesOcclusionArray", 4, 1, 0, "float4"},
        {"ludex_LightmapST", "ludex_LightmapSTArray", 4, 0, 2, "float4"},
        {"ludex_DynamicLightmapST", "ludex_DynamicLightmapSTArray", 4, 0, 0, "float4"},
        {"ludex_ObjectToWorldArray", "ludex_ObjectToWorldArray", 16, 0, 2, "float4x4"},
        {"ludex_WorldToObjectArray", "ludex_WorldToObjectArray", 16, 0, 0, "float4x4"},
    };

    // All zero and null until InitBuiltinInstancedProperties has run; the pointer handed out is
    // the same before and after.
    BuiltinInstancedProperty s_InstancedProperties[kBuiltinInstancedPropertyCount];
}

void InitBuiltinInstancedProperties()
{
    for (int i = 0; i < kBuiltinInstancedPropertyCount; ++i)
    {
        const InstancedPropertyDesc& d = kInstancedProperties[i];
        BuiltinInstancedProperty& p = s_InstancedProperties[i];
        p.elementId = PropertyIdFromName(d.elementName);
        p.arrayId = PropertyIdFromName(d.arrayName);
        // The float count fills the low byte and the flag the high one: 4 floats with flag 1 give
        // 0x104.
        p.components = static_cast<uint16_t>(d.floats | (d.flag << 8));
        p.groupSize = d.groupSize;
        p.typeName = d.typeName;
    }
}

const BuiltinInstancedProperty* GetBuiltinInstancedProperties()
{
    return s_InstancedProperties;
}

// The index goes straight into the table and must lie in 0 to 15.
const char* GetBuiltinInstancedPropertyElementName(int index)
{
    return kInstancedProperties[index].elementName;
}
const char* GetBuiltinInstancedPropertyArrayName(int index)
{
    return kInstancedProperties[index].arrayName;
}
