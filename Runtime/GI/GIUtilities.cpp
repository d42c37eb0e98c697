/*
 * Converts colour channels between gamma and linear space, condenses a light's GI state into one
 * hash, and finds loaded objects and META passes. The light hash uses the area-adjusted range, so
 * resizing a rectangle or disc light changes it. The META look-ups build on each other, from
 * subshader to material, and report absence as null or -1.
 */
#include "Runtime/GI/GIUtilities.h"

#include <cmath>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
    constexpr int kMetaPassType = 11;

    // The seeds are both input and output: each Add replaces them with the hash of its bytes
    // seeded by the previous result. The order of the calls is therefore part of the hash, and a
    // value's raw bytes count, including any padding its type has.
    struct LightHashChain
    {
        uint64_t seed1 = 0;
        uint64_t seed2 = 0;
        void Add(const void* data, size_t size) { SpookyHash::Hash128(data, size, &seed1, &seed2); }
        template<typename T>
        void Add(const T& value)
        {
            Add(&value, sizeof(T));
        }
    };

}

float GetLightGIRange(const SharedLightData& light)
{
    if (light.m_Type == kLightRectangle)
    {
        // A 3 by 4 rectangle with range 10 gives 10 + 0.5 * 5 = 12.5.
        const float w = light.m_AreaSize.x, h = light.m_AreaSize.y;
        return light.m_Range + 0.5f * std::sqrt(w * w + h * h);
    }
    if (light.m_Type == kLightDisc)
        return light.m_Range + 0.5f * light.m_AreaSize.x;
    return light.m_Range;
}

// The sRGB curve up to 1 and a plain 2.2 power above it, for HDR values: 0.5 gives about 0.214 and
// 2 about 4.59. Negative input stays on the linear segment and remains negative.
float GammaToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// Undoes GammaToLinear for values from 0 up, with 0.0031308 being about 0.04045 / 12.92. Negative
// input becomes 0, so it does not survive a round trip.
float LinearToGamma(float c)
{
    if (c <= 0.0f)
        return 0.0f;
    if (c <= 0.0031308f)
        return c * 12.92f;
    if (c < 1.0f)
        return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 1.0f / 2.2f);
}

Hash128 ComputeLightGIHash(const SharedLightData& light)
{
    LightHashChain chain;
    chain.Add(light.m_Type);
    Matrix4x4f world = light.localToWorld;
    if (light.m_Type == kLightDirectional)
    {
        // Clears the translation in a local copy of the matrix, so moving a directional light
        // leaves its hash unchanged while rotating it does not.
        world.m_Data[12] = 0;
        world.m_Data[13] = 0;
        world.m_Data[14] = 0;
        world.m_Data[15] = 1;
    }
    chain.Add(Hash128FromQuantizedMatrix4x4(world.m_Data));
    chain.Add(GetLightGIRange(light));
    chain.Add(light.m_SpotAngle);
    chain.Add(light.m_Color);
    chain.Add(light.m_BounceIntensity);
    chain.Add(light.m_Shadows.m_Type);
    chain.Add(light.m_ColorTemperature);
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const uint8_t linearIntensity = settings != nullptr && settings->GetLightsUseLinearIntensity() ? 1 : 0;
    const uint8_t colorTemperature = settings != nullptr && settings->GetLightsUseColorTemperature() ? 1 : 0;
    chain.Add(linearIntensity);
    chain.Add(colorTemperature);
    const uint32_t zero4 = 0;
    const uint64_t zero8 = 0;
    // Even constant zeros advance the chain, so dropping one or changing its width would change
    // every light's hash.
    chain.Add(zero4);
    chain.Add(zero4);
    chain.Add(zero8);
    return Hash128(chain.seed1, chain.seed2);
}

Object* FindLoadedObjectByInstanceID(int32_t instanceID)
{
    return Object::FindInstanceIDInMemory(instanceID, false);
}

MeshRenderer* GetMeshRendererFromInstanceID(int32_t instanceID)
{
    Object* object = FindLoadedObjectByInstanceID(instanceID);
    return object != nullptr && object->GetType() == TypeOf<MeshRenderer>()
        ? static_cast<MeshRenderer*>(object)
        : nullptr;
}

Object* GetTerrainFromInstanceID(int32_t)
{
    return nullptr;
}

int GetSubShaderMetaPassIndex(const SubShader& subShader)
{
    // With pass types 11, 0, 11 this returns 2. A subshader without passes skips the loop and
    // gives -1.
    for (int i = subShader.GetPassCount() - 1; i >= 0; --i)
    {
        if (subShader.GetPass(i)->passType == kMetaPassType)
            return i;
    }
    return -1;
}

Shader* FindMetaPass(const Material& material, ShaderPass*& outPass, int& outIndex)
{
    // Both outputs are reset before any early return, which GetMetaPassIndex relies on as it
    // ignores the returned shader.
    outPass = nullptr;
    outIndex = -1;
    Shader* shader = material.GetShader();
    ShaderLabShader* compiled = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    // The count is tested first because the active subshader is taken by reference and needs at
    // least one to exist.
    if (compiled == nullptr || compiled->GetSubShaderCount() == 0)
        return nullptr;
    const SubShader& active = compiled->GetActiveSubShader();
    outIndex = GetSubShaderMetaPassIndex(active);
    if (outIndex < 0)
        return nullptr;
    outPass = active.GetPass(outIndex);
    return shader;
}

int GetMetaPassIndex(const Material& material)
{
    ShaderPass* pass = nullptr;
    int index = -1;
    FindMetaPass(material, pass, index);
    return index;
}
