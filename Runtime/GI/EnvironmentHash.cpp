/*
 * Reduces the environment lighting's inputs to one 128-bit value by feeding them, one after
 * another, into a running hash. Compute picks the inputs from the ambient mode, going through
 * ComputeSkybox and ComputeSkyboxMaterial to ComputeMaterial when a skybox supplies the light. The
 * helpers extend a hash the caller passes in, so the order of the calls is part of the result.
 * Inputs are read afresh from the current render settings, lightmap settings and loaded objects;
 * nothing is cached here.
 */
#include "Runtime/GI/EnvironmentHash.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/GIUtilities.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
    void HashInto(const void* bytes, size_t length, Hash128& h)
    {
        // The two halves go in as seeds and come out as the result, which is what chains
        // successive calls.
        SpookyHash::Hash128(bytes, length, &h.u64[0], &h.u64[1]);
    }

    // Hashes the object's raw bytes, so T needs a layout without padding; indeterminate padding
    // bytes could make equal values hash differently.
    template<class T>
    void HashValue(const T& value, Hash128& h)
    {
        HashInto(&value, sizeof(value), h);
    }

    void HashName(int32_t propertyID, Hash128& h)
    {
        FastPropertyName property;
        property.index = propertyID;
        // The text is hashed instead of the ID because IDs are handed out at run time and can
        // differ between runs.
        const char* name = property.GetName();
        HashInto(name, name != nullptr ? std::strlen(name) : 0, h);
    }

    void HashLinearColor(const ColorRGBAf& color, Hash128& h)
    {
        const float linear[4] = {GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a};
        HashInto(linear, sizeof(linear), h);
    }

    Vector3f SunDirection()
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        const Light* sun = settings != nullptr ? settings->GetSun(~0u) : nullptr;
        const GameObject* go = sun != nullptr ? sun->GetGameObjectPtr() : nullptr;
        const Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
        // Without a usable sun the direction is a fixed vector, so the hash stays the same from
        // call to call.
        if (transform == nullptr || transform->GetTransformAccessNoSync().hierarchy == nullptr)
            return Vector3f(0, 0, -1);
        return transform->TransformDirection(Vector3f(0, 0, 1));
    }
}

namespace EnvironmentHash
{
    void HashTexEnv(int32_t propertyID, const LudexTexEnv& texEnv, Hash128& outHash)
    {
        HashName(propertyID, outHash);
        HashValue(texEnv.m_Scale, outHash);
        HashValue(texEnv.m_Offset, outHash);
        const Texture* texture = dynamic_ludex_cast<Texture>(FindLoadedObjectByInstanceID(texEnv.m_Texture));
        // An unresolved texture ends the hash here, so the same property hashes differently once
        // its texture is loaded.
        if (texture == nullptr)
            return;
        const TextureSettings& settings = texture->GetSettings();
        HashValue(settings.m_WrapU, outHash);
        HashValue(settings.m_WrapV, outHash);
        HashValue(settings.m_WrapW, outHash);
        HashValue(settings.m_FilterMode, outHash);
    }

    Hash128 ComputeMaterial(const Material* material)
    {
        if (material == nullptr)
            return Hash128();
        const LudexPropertySheet& sheet = material->GetSavedProperties();
        dynamic_array<Hash128> entries(kMemTempAlloc);
        entries.reserve(sheet.m_TexEnvs.size() + sheet.m_Floats.size() + sheet.m_Colors.size());
        // Each property gets its own hash from a fresh seed. Chaining them directly would make the
        // storage order count; sorting the finished hashes below removes it, so A, B and B, A give
        // the same block.
        for (const auto& texEnv : sheet.m_TexEnvs)
            HashTexEnv(texEnv.first, texEnv.second, entries.emplace_back());
        for (const auto& value : sheet.m_Floats)
        {
            Hash128& entry = entries.emplace_back();
            HashName(value.first, entry);
            HashValue(value.second, entry);
        }
        for (const auto& color : sheet.m_Colors)
        {
            Hash128& entry = entries.emplace_back();
            HashName(color.first, entry);
            const float rgba[4] = {color.second.r, color.second.g, color.second.b, color.second.a};
            HashValue(rgba, entry);
        }
        std::sort(entries.begin(), entries.end());
        Hash128 h;
        HashInto(entries.data(), entries.size() * sizeof(Hash128), h);
        HashValue(material->m_LightmapFlags, h);
        const core::string& keywords = material->GetShaderKeywordString();
        HashInto(keywords.c_str(), keywords.size(), h);
        HashValue(int32_t(GetActiveColorSpace()), h);
        LightmapSettings* lightmaps = GetLightmapSettings();
        const float albedoBoost = lightmaps != nullptr ? lightmaps->GetGISettings().m_AlbedoBoost : 1.0f;
        HashValue(albedoBoost, h);
        return h;
    }

    Hash128 ComputeSkyboxMaterial(const Material* material)
    {
        const Vector3f d = SunDirection();
        const float direction[3] = {d.x, d.y, d.z};
        // A null material contributes (0, 0), but the sun direction is still combined in.
        const Hash128 m = ComputeMaterial(material);
        const Hash128 s = Hash128FromQuantizedVector3(direction);
        const Hash128 zero;
        return CombineHash128(&m, &zero, &s);
    }

    Hash128 ComputeSkybox()
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        Hash128 h = ComputeSkyboxMaterial(settings != nullptr ? settings->GetSkyboxMaterial() : nullptr);
        if (settings != nullptr)
            HashValue(settings->m_AmbientIntensity, h);
        return h;
    }

    Hash128 Compute()
    {
        const RenderSettings* settings = GetRenderSettingsPtr();
        if (settings == nullptr)
            return Hash128();
        Hash128 h;
        const uint32_t mode = uint32_t(settings->m_AmbientMode);
        // Mode 0 without a skybox material falls through to the last branch and is hashed by its
        // sky colour.
        if (mode == 0 && settings->GetSkyboxMaterial() != nullptr)
            h = ComputeSkybox();
        else if (mode == 1)
        {
            HashLinearColor(settings->m_AmbientSkyColor, h);
            HashLinearColor(settings->m_AmbientEquatorColor, h);
            HashLinearColor(settings->m_AmbientGroundColor, h);
        }
        else
        {
            const ColorRGBAf& sky = settings->m_AmbientSkyColor;
            // Alpha is not tested, so black adds nothing whatever its alpha; the result then comes
            // from the mode and version alone.
            if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
                HashLinearColor(sky, h);
        }
        // Without the mode, two modes that take the last branch with the same sky colour would
        // hash alike.
        HashValue(float(mode), h);
        HashValue(kVersion, h);
        return h;
    }
}
