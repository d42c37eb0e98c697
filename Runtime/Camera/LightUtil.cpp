/*
 * Decides which lights an object gets and in which role, writes the shader constants and keywords
 * that describe them, and bounds a light on screen with a scissor rectangle. AssignForwardLights
 * fills a ForwardLightBlock, AddForwardLightProbes then adds probe lighting and occlusion, and
 * GetVertexLights4 converts the block for SetupVertexLights4. That passes the main light to
 * SetupMainLight, whose result tells SetMainLightTexture which default texture to bind. The block
 * points into the ActiveLights it was built from, so those must outlive it and stay in place.
 */
#include "Runtime/Camera/LightUtil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDataExtraction.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/SpookyV2.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
    bool IsArea(int32_t type)
    {
        return type == kLightRectangle || type == kLightDisc;
    }

    // An area light's reach is its boundingRadius, so ComputeBoundingRadius must have run for it
    // first; callers divide by the result, and a leftover 0 would break them.
    float ShadingRange(const SharedLightData& light)
    {
        return IsArea(light.m_Type) ? light.boundingRadius : light.m_Range;
    }

    int VectorIndex(const char* name)
    {
        int index = -1;
        FindBuiltinVector(name, &index);
        return index;
    }

    int MatrixIndex(const char* name)
    {
        int index = -1;
        FindBuiltinMatrix(name, &index);
        return index;
    }

    // Parameter indices, looked up by name once. vertexColor0 is the first of four slots that
    // SetupVertexLights4 reaches by adding 0 to 3, so they must be consecutive.
    struct LightBuiltins
    {
        int worldSpaceLightPos0 = VectorIndex("_WorldSpaceLightPos0");
        int lightColor0 = VectorIndex("_LightColor0");
        int lightMatrix0 = MatrixIndex("_LightMatrix0");
        int posX = VectorIndex("ludex_4LightPosX0");
        int posY = VectorIndex("ludex_4LightPosY0");
        int posZ = VectorIndex("ludex_4LightPosZ0");
        int atten = VectorIndex("ludex_4LightAtten0");
        int vertexColor0 = VectorIndex("ludex_LightColor0");
    };

    const LightBuiltins& Builtins()
    {
        static const LightBuiltins builtins;
        return builtins;
    }

    Vector4f ScaledColorVector(const ColorRGBAf& c, float k)
    {
        return Vector4f(c.r * k, c.g * k, c.b * k, c.a * k);
    }
}

VertexLights4 ForwardLightBlock::GetVertexLights4() const
{
    // Takes at most the first four vertex lights. SetupVertexLights4 dereferences these pointers,
    // so each light taken needs its shared data.
    VertexLights4 v;
    v.count = std::min(vertexLightCount, int32_t(4));
    for (int32_t i = 0; i < v.count; ++i)
    {
        v.lights[i] = vertexLights[i]->light;
        v.occlusion[i] = vertexOcclusion[i];
    }
    v.lastPixelLightFade = lastPixelLightFade;
    v.lastVertexLightFade = lastVertexLightFade;
    return v;
}

namespace
{
    // The fade of the light at list position b between its neighbours' importances; 1 without both
    // neighbours or when they lie 1000 or more apart.
    float NeighbourFade(const ForwardLightEntry* list, int32_t count, int32_t b)
    {
        if (b <= 0 || b + 1 >= count)
            return 1.0f;
        const float range = list[b - 1].score - list[b + 1].score;
        if (range >= 1000.0f)
            return 1.0f;
        // Scores 10, 6 and 2 give 4 / 8.001, about 0.5. The fade reaches 0 as the score drops to
        // that of the next light, so the two can swap places without a visible jump. The 0.001
        // keeps equal neighbours from dividing by 0.
        const float fade = (list[b].score - list[b + 1].score) / (range + 0.001f);
        return std::min(std::max(fade, 0.0f), 1.0f);
    }

    // Working state of one AssignForwardLights call. vertexPositions runs parallel to
    // out.vertexLights, so the two must change together; it gives the last vertex light's place in
    // the list for its fade.
    struct ForwardAssignment
    {
        ForwardLightBlock& out;
        const AABB& bounds;
        SphericalHarmonicsL2 sh;
        int32_t lastAutoPixel = -1;
        // The list position of each vertex light.
        int32_t vertexPositions[ForwardLightBlock::kMaxVertexLights] = {};

        void AddToSH(const ActiveLight& light, float weight)
        {
            if (light.light != nullptr)
                LightUtil::AddLightToSH(bounds, *light.light, sh, weight);
        }

        // Does not check for room: the caller must see to it that a slot is free.
        void AddVertex(const ActiveLight& light, int32_t position)
        {
            vertexPositions[out.vertexLightCount] = position;
            out.vertexLights[out.vertexLightCount++] = &light;
        }

        // The last pixel light again, at the weight it fades out by, in front of the vertex lights.
        void PrependFadedPixelLight(const ActiveLight& light, int32_t position, float weight)
        {
            // A directional light has no position for a vertex slot, so its faded share goes to
            // the harmonics.
            if (light.type == kLightDirectional)
            {
                AddToSH(light, weight);
                return;
            }
            // At most three lights stay, leaving four in all. Moving from the end keeps entries
            // from being overwritten: A, B, C, D with P in front become P, A, B, C, and D is
            // dropped.
            const int32_t kept = std::min(out.vertexLightCount, int32_t(3));
            for (int32_t i = kept; i > 0; --i)
            {
                out.vertexLights[i] = out.vertexLights[i - 1];
                vertexPositions[i] = vertexPositions[i - 1];
            }
            out.vertexLights[0] = &light;
            vertexPositions[0] = position;
            out.vertexLightCount = kept + 1;
        }
    };
}

namespace LightUtil
{
    // x is squared distance over squared range, as in AttenuationOf4. From 0.64, or 0.8 of the
    // range, a linear ramp takes the curve to 0 at the range: x = 0.82 gives a = 1 / 21.5 and f
    // half of that, about 0.023. The third component is the curve without the ramp.
    Vector4f Falloff(float x)
    {
        const float a = 1.0f / (1.0f + 25.0f * x);
        float f = a;
        if (x > 1.0f)
            f = 0.0f;
        else if (x >= 0.64f)
            f = a * (1.0f - (x - 0.64f) / 0.36f);
        return Vector4f(f, f, a, 1.0f);
    }

    // The same ramped curve as Falloff's first component. The two constants add up to 1, so the
    // ramp starts at 1 and ends at 0; changing one alone leaves a step.
    float CalculateLegacyLightAttenuation(float x)
    {
        const float a = 1.0f / (1.0f + 25.0f * x);
        if (x < 0.64000005f)
            return a;
        if (x > 1.0f)
            return 0.0f;
        return a * ((x - 0.64000005f) / -0.35999995f + 1.0f);
    }

    // The curve without a cutoff, for four lights at once: at the range itself it is still 1 / 26.
    // No component of r2 may be 0.
    Vector4f AttenuationOf4(const Vector4f& d2, const Vector4f& r2)
    {
        return Vector4f(1.0f / (25.0f * d2.x / r2.x + 1.0f), 1.0f / (25.0f * d2.y / r2.y + 1.0f),
            1.0f / (25.0f * d2.z / r2.z + 1.0f), 1.0f / (25.0f * d2.w / r2.w + 1.0f));
    }

    // The limits keep the divisions by range in the Setup functions finite for point and spot
    // lights. A NaN range fails the comparison and is rejected too. Other types pass whatever
    // their values.
    bool IsLightUseful(const SharedLightData& light)
    {
        if (light.m_Type == kLightPoint)
            return light.m_Range >= 1e-8f;
        if (light.m_Type == kLightSpot)
            return light.m_Range >= 0.001f && light.m_SpotAngle >= 0.001f;
        return true;
    }

    // A rectangle gets its half diagonal plus the range: 3 by 4 with range 10 gives 2.5 + 10 =
    // 12.5. The 0 for other types is harmless, since ShadingRange reads m_Range for them.
    void ComputeBoundingRadius(SharedLightData& light)
    {
        if (light.m_Type == kLightRectangle)
        {
            const Vector2f s = light.m_AreaSize;
            light.boundingRadius = 0.5f * std::sqrt(s.x * s.x + s.y * s.y) + light.m_Range;
        }
        else if (light.m_Type == kLightDisc)
            light.boundingRadius = 0.5f * light.m_AreaSize.x + light.m_Range;
        else
            light.boundingRadius = 0.0f;
    }

    void ComputeShaderLightData(SharedLightData& light)
    {
        // The fourth value tells a position (1) from a direction (0). A directional light stores
        // its forward as it is, while SetupMainLight passes the reversed one.
        float* d = light.shaderLightData;
        const Vector3f position = light.GetPosition();
        const Vector3f forward = light.GetForward();
        const float range = ShadingRange(light);
        switch (light.m_Type)
        {
            case kLightSpot:
                d[0] = position.x, d[1] = position.y, d[2] = position.z, d[3] = 1.0f;
                d[4] = forward.x, d[5] = forward.y, d[6] = forward.z, d[7] = 0.0f;
                d[kShaderLightAttenuation] = 25.0f / (range * range);
                d[kShaderLightSpotAngle] = light.m_SpotAngle;
                break;
            case kLightDirectional:
                d[0] = forward.x, d[1] = forward.y, d[2] = forward.z, d[3] = 0.0f;
                d[4] = 1.0f, d[5] = 0.0f, d[6] = 0.0f;
                d[kShaderLightAttenuation] = 0.0f;
                d[kShaderLightSpotAngle] = -1.0f;
                break;
            case kLightPoint:
                d[0] = position.x, d[1] = position.y, d[2] = position.z, d[3] = 1.0f;
                d[4] = 1.0f, d[6] = 0.0f;
                d[kShaderLightAttenuation] = 25.0f / (range * range);
                d[kShaderLightSpotAngle] = -1.0f;
                break;
            case kLightRectangle:
            case kLightDisc: d[kShaderLightSpotAngle] = -1.0f; break;
            default: LUDEX_LOG_ERROR_OBJECT(light.instanceID, "Unsupported light type"); break;
        }
        ColorRGBAf c = light.finalColor;
        // Here finalColor is taken as linear: in gamma space its three colours are converted,
        // while alpha passes unchanged.
        if (GetActiveColorSpace() == kColorSpaceGamma)
            c = ColorRGBAf(LinearToGammaSpace(c.r), LinearToGammaSpace(c.g), LinearToGammaSpace(c.b), c.a);
        d[8] = c.r, d[9] = c.g, d[10] = c.b, d[11] = c.a;
        d[kShaderLightRange] = range;
        const int32_t type = light.m_Type;
        // Copies the integer's bits, not its value as a float, so a reader has to take the bits
        // back as an integer.
        std::memcpy(&d[kShaderLightType], &type, sizeof(type));
    }

    // Approximates the light over a whole object by a directional light, aimed from the centre of
    // the bounds towards the light. A directional light skips the attenuation and is scaled by
    // weight alone.
    void AddLightToSH(const AABB& bounds, const SharedLightData& light, SphericalHarmonicsL2& sh, float weight)
    {
        Vector3f direction;
        ColorRGBAf color = light.finalColor;
        if (light.m_Type == kLightDirectional)
            direction = -light.GetForward();
        else
        {
            const Vector3f delta = light.GetPosition() - bounds.GetCenter();
            const float d2 = Dot(delta, delta);
            direction = d2 > 1e-30f ? delta / std::sqrt(d2) : Vector3f(0, 0, 0);
            const float range = ShadingRange(light);
            const float r2 = range * range;
            // The squared half diagonal of the bounds is the least squared distance used, so a
            // light inside a large object does not light all of it at close-up strength: s2 = 25,
            // d2 = 4 and range 10 give 1 / 7.25 instead of 1 / 2.
            const float s2 = Dot(bounds.GetExtent(), bounds.GetExtent());
            float attenuation = 1.0f / (1.0f + 25.0f * std::max(d2, s2) / r2);
            // A light that reaches less far than the object's own size touches only part of it, so
            // it is dimmed further: r2 = 4 against s2 = 25 multiplies by 0.16.
            if (r2 < s2)
                attenuation *= r2 / s2;
            color = ColorRGBAf(color.r * attenuation, color.g * attenuation, color.b * attenuation,
                color.a * attenuation);
        }
        color = ColorRGBAf(color.r * weight, color.g * weight, color.b * weight, color.a * weight);
        sh.AddDirectionalLight(direction, color);
    }

    // Returns the default texture the light needs, for the caller to pass to SetMainLightTexture:
    // 1 for the spot cookie, 2 for the attenuation texture, 0 for none, which includes lights with
    // a cookie of their own.
    int32_t SetupMainLight(const SharedLightData& light, BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords,
        float colorMultiplier)
    {
        const LightBuiltins& b = Builtins();
        const bool directional = light.m_Type == kLightDirectional;
        const Vector3f p = directional ? -light.GetForward() : light.GetPosition();
        builtins.SetVectorParam(b.worldSpaceLightPos0, Vector4f(p.x, p.y, p.z, directional ? 0.0f : 1.0f));

        Matrix4x4f m;
        bool writeMatrix = true;
        if (light.m_Type == kLightPoint)
            m.SetScale(Vector3f(1.0f / light.m_Range, 1.0f / light.m_Range, 1.0f / light.m_Range));
        else if (directional && light.hasCookie)
        {
            // Centres the cookie on the light: with size 10, local x from -5 to 5 maps to 0 to 1.
            // The zero z scale flattens depth.
            const float k = 1.0f / light.m_CookieSize;
            m.SetScale(Vector3f(k, k, 0.0f));
            m.Get(0, 3) = 0.5f;
            m.Get(1, 3) = 0.5f;
        }
        else if (light.m_Type == kLightSpot)
        {
            // After a divide by w, x becomes x * spotCotangent / (2z) and the range cancels out: x
            // = 2, z = 2 and a cotangent of 1 give 0.5.
            const float k = 1.0f / ShadingRange(light);
            Matrix4x4f scale;
            scale.SetScale(Vector3f(k, k, k));
            Matrix4x4f projection = Matrix4x4f::identity;
            projection.Get(3, 2) = 2.0f / light.spotCotangent;
            projection.Get(3, 3) = 0.0f;
            MultiplyMatrices4x4(projection, scale, m);
        }
        else
            writeMatrix = false;
        if (writeMatrix)
        {
            Matrix4x4f full;
            // worldToLocal applies first and m second, so the scales and offsets work in the
            // light's own space.
            MultiplyMatrices4x4(m, light.worldToLocal, full);
            builtins.SetMatrixParam(b.lightMatrix0, full);
        }

        // Clears the whole run so that no keyword of the previous light stays on.
        // kLightKeywordVertexLightOn has to lie outside the run, because SetupVertexLights4 sets
        // it before calling here.
        for (int k = kLightKeywordSpot; k <= kLightKeywordPointCookie; ++k)
            keywords.Disable(k);
        int32_t fallback = 0;
        if (light.m_Type == kLightSpot)
        {
            keywords.Enable(kLightKeywordSpot);
            fallback = 1;
        }
        else if (directional)
            keywords.Enable(light.hasCookie ? kLightKeywordDirectionalCookie : kLightKeywordDirectional);
        else if (light.m_Type == kLightPoint)
        {
            keywords.Enable(light.hasCookie ? kLightKeywordPointCookie : kLightKeywordPoint);
            fallback = 2;
        }
        builtins.SetVectorParam(b.lightColor0, ScaledColorVector(light.GetShaderColor(), colorMultiplier));
        return light.hasCookie ? 0 : fallback;
    }

    void SetMainLightTexture(const SharedLightData& light, int32_t fallback, ShaderPropertySheet& properties)
    {
        static const int32_t name = PropertyIdFromName("_LightTexture0");
        // A cookie without a texture ID falls through. With the 0 that SetupMainLight returns for
        // such a light, nothing is bound and the property keeps its value.
        if (light.hasCookie && light.cookieBinding.texture.textureID != 0)
        {
            properties.SetTextureFromReference(name, &light.cookieBinding.texture);
            return;
        }
        const RenderSettings* settings = GetRenderSettingsPtr();
        const Texture* texture = fallback == 1 ? (settings != nullptr ? settings->GetSpotCookie() : nullptr)
            : fallback == 2
            ? GetAttenuationTexture()
            : nullptr;
        if (texture == nullptr)
            return;
        const TextureBindingDesc binding = GetTextureBindingDesc(texture, true);
        properties.SetTextureFromReference(name, &binding);
    }

    int32_t SetupVertexLights4(const VertexLights4& v, const SharedLightData* mainLight,
        BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords)
    {
        const LightBuiltins& b = Builtins();
        const int32_t count = std::min(v.count, int32_t(4));
        if (count == 0)
            keywords.Disable(kLightKeywordVertexLightOn);
        else
        {
            // Slots past count stay black, so their position and attenuation have no effect.
            float x[4] = {}, y[4] = {}, z[4] = {}, atten[4] = {1, 1, 1, 1};
            for (int32_t i = 0; i < 4; ++i)
            {
                ColorRGBAf color(0, 0, 0, 0);
                if (i < count)
                {
                    const SharedLightData& light = *v.lights[i];
                    float weight = 1.0f;
                    // When the last pixel light fades, slot 0 is weighted with the remainder: fade
                    // 0.7 leaves 0.3. This test comes first, so a lone light in that case does not
                    // also take lastVertexLightFade.
                    if (i == 0 && v.lastPixelLightFade != 1.0f)
                        weight = 1.0f - v.lastPixelLightFade;
                    else if (i == count - 1)
                        weight = v.lastVertexLightFade;
                    weight *= v.occlusion[i];
                    const float r = ShadingRange(light);
                    atten[i] = 25.0f / (r * r);
                    const Vector3f p = light.GetPosition();
                    x[i] = p.x, y[i] = p.y, z[i] = p.z;
                    const ColorRGBAf c = light.GetShaderColor();
                    color = ColorRGBAf(c.r * weight, c.g * weight, c.b * weight, c.a * weight);
                }
                builtins.SetVectorParam(b.vertexColor0 + i, Vector4f(color.r, color.g, color.b, color.a));
            }
            builtins.SetVectorParam(b.posX, Vector4f(x[0], x[1], x[2], x[3]));
            builtins.SetVectorParam(b.posY, Vector4f(y[0], y[1], y[2], y[3]));
            builtins.SetVectorParam(b.posZ, Vector4f(z[0], z[1], z[2], z[3]));
            builtins.SetVectorParam(b.atten, Vector4f(atten[0], atten[1], atten[2], atten[3]));
            keywords.Enable(kLightKeywordVertexLightOn);
        }
        if (mainLight != nullptr)
            return SetupMainLight(*mainLight, builtins, keywords, 1.0f);
        // Without a main light these are zeroed, so the position, colour and matrix of an earlier
        // one do not carry over.
        builtins.SetVectorParam(b.worldSpaceLightPos0, Vector4f(0, 0, 0, 0));
        builtins.SetVectorParam(b.lightColor0, Vector4f(0, 0, 0, 0));
        Matrix4x4f zero;
        zero.SetZero();
        builtins.SetMatrixParam(b.lightMatrix0, zero);
        return 0;
    }

    void SetupVertexLitLights(const ForwardLightBlock& block, const Matrix4x4f& view,
        BuiltinShaderParamValues& builtins, ShaderKeywordSet& keywords)
    {
        const int color0 = VectorIndex("ludex_LightColor0"), position0 = VectorIndex("ludex_LightPosition0");
        const int spot0 = VectorIndex("ludex_SpotDirection0"), atten0 = VectorIndex("ludex_LightAtten0");
        const int32_t n = std::min(block.vertexLightCount, int32_t(ForwardLightBlock::kMaxVertexLights));
        bool anySpot = false, anyLocal = false;
        // Runs over all slots, so those past n are overwritten with a black light and keep nothing
        // from the previous object.
        for (int32_t i = 0; i < ForwardLightBlock::kMaxVertexLights; ++i)
        {
            Vector4f color(0, 0, 0, 0), position(0, 0, 1, 0), spot(0, 0, 1, 0), atten(-1, 1, 0, 0);
            const ActiveLight* active = i < n ? block.vertexLights[i] : nullptr;
            if (active != nullptr && active->light != nullptr)
            {
                const SharedLightData& light = *active->light;
                const ColorRGBAf c = light.GetShaderColor();
                const float k = active->fade * block.vertexOcclusion[i];
                color = Vector4f(c.r * k, c.g * k, c.b * k, c.a);
                const Vector3f direction = view.MultiplyVector3(light.GetForward());
                if (light.m_Type == kLightDirectional)
                    position = Vector4f(-direction.x, -direction.y, -direction.z, 0.0f);
                else
                {
                    const Vector3f p = view.MultiplyPoint3(light.GetPosition());
                    position = Vector4f(p.x, p.y, p.z, 1.0f);
                    anyLocal = true;
                }
                const float r = ShadingRange(light);
                const float r2 = r * r;
                atten = Vector4f(-1.0f, 1.0f, 25.0f / r2, r2);
                if (light.m_Type == kLightSpot)
                {
                    anySpot = true;
                    spot = Vector4f(-direction.x, -direction.y, -direction.z, 0.0f);
                    const float angle = light.m_SpotAngle * 3.14159265f / 180.0f;
                    // The cosines of the half and quarter angle bound the soft edge, and y is the
                    // reciprocal of their gap: 60 degrees gives 0.866, 0.966 and y of about 10. An
                    // angle of 0 makes the cosines equal, and y is then 1.
                    const float outer = std::cos(angle * 0.5f), inner = std::cos(angle * 0.25f);
                    atten.x = outer;
                    atten.y = inner != outer ? 1.0f / (inner - outer) : 1.0f;
                }
            }
            builtins.SetVectorParam(color0 + i, color);
            builtins.SetVectorParam(position0 + i, position);
            builtins.SetVectorParam(spot0 + i, spot);
            builtins.SetVectorParam(atten0 + i, atten);
        }
        builtins.SetVectorParam(VectorIndex("ludex_VertexLightParams"), Vector4f(float(n), 0.0f, 1.0f, 0.0f));
        keywords.Disable(kLightKeywordSpot);
        keywords.Disable(kLightKeywordPoint);
        // At most one of the two is on: a single spot light selects the spot keyword for the whole
        // block, and directional lights alone select neither.
        if (anySpot)
            keywords.Enable(kLightKeywordSpot);
        else if (anyLocal)
            keywords.Enable(kLightKeywordPoint);
    }

    // Deals the object's lights out to the main, pixel and vertex slots and the harmonics. Slots
    // are handed out in list order, so the list should run from the highest score to the lowest.
    void AssignForwardLights(ForwardLightBlock& out, const ForwardLightEntry* list, int32_t count,
        const ActiveLights& lights, const AABB& objectBounds, uint32_t objectLayer, bool lightmapped, uint32_t flags,
        int32_t maxPixelLights, const SphericalHarmonicsL2& ambient)
    {
        out = ForwardLightBlock();
        out.probeMode = int32_t((flags >> kForwardLightsProbeModeShift) & 7u);
        ForwardAssignment a{out, objectBounds, {}};
        a.sh.SetZero();
        const bool vertexLit = (flags & kForwardLightsVertexLit) != 0;
        // Lights baked for lightmapped objects light them through the lightmap.
        dynamic_array<ForwardLightEntry> kept(kMemTempAlloc);
        if (lightmapped && !vertexLit)
        {
            for (int32_t i = 0; i < count; ++i)
                if (lights.lights[size_t(list[i].lightIndex)].bakedShadowState != 2)
                    kept.push_back(list[i]);
            // list now points into kept, which is why kept lives until the end of the function.
            // Positions used below, and the neighbours NeighbourFade compares, refer to the
            // filtered list.
            list = kept.data();
            count = int32_t(kept.size());
        }
        auto lightAt = [&](int32_t i) -> const ActiveLight& { return lights.lights[size_t(list[i].lightIndex)]; };
        // This path takes the first lights in order whatever their type. It sets no main light and
        // no fades, and writes zero harmonics.
        if (vertexLit)
        {
            for (int32_t i = 0; i < std::min(count, int32_t(ForwardLightBlock::kMaxVertexLights)); ++i)
                out.vertexLights[out.vertexLightCount++] = &lightAt(i);
            std::copy(a.sh.sh, a.sh.sh + 27, out.sh);
            return;
        }
        // The main light comes from the visible lights, not the object's list: a lightmapped object
        // under a subtractive main light has it in no list, yet is still lit and shadowed by it.
        const uint32_t layerBit = 1u << (objectLayer & 31u);
        if (lights.hasMainLight && !lights.lights.empty() && (lights.lights[0].cullingMask & layerBit) != 0 &&
            !(lightmapped && lights.lights[0].bakedShadowState == 2))
            out.mainLight = &lights.lights[0];
        // Other modes start from zero; for modes 2 to 4 AddForwardLightProbes can add the probes'
        // harmonics later.
        if (out.probeMode == 0)
            a.sh = ambient;
        const int32_t budget = std::min(maxPixelLights, int32_t(ForwardLightBlock::kMaxPixelLights));
        if ((flags & kForwardLightsNoAdditionalLights) == 0)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                const ActiveLight& light = lightAt(i);
                // Wherever it sits in the list: the main light is never applied a second time.
                if (&light == out.mainLight)
                    continue;
                // Without a main light, the first directional light in the list that is not
                // renderMode 2 takes the role and uses no pixel slot.
                if (out.mainLight == nullptr && light.type == kLightDirectional && light.renderMode != 2)
                {
                    out.mainLight = &light;
                    continue;
                }
                // renderMode 2 never gets a pixel slot, and 1 ignores the budget up to the hard
                // limit. Lights of mode 1 still count: with budget 2 and modes 0, 1, 0, the third
                // light finds two slots used and is refused.
                const bool perPixel = (flags & kForwardLightsNoAdditionalPixelLights) == 0 && light.renderMode != 2 &&
                    (light.renderMode == 1 || out.pixelLightCount < budget) &&
                    out.pixelLightCount < ForwardLightBlock::kMaxPixelLights;
                if (!perPixel)
                {
                    if ((flags & kForwardLightsPixelOnly) != 0)
                        continue;
                    // Vertex slots carry positions and number four here, so directional and
                    // surplus lights go into the harmonics.
                    if (light.type == kLightDirectional || out.vertexLightCount == 4)
                        a.AddToSH(light, 1.0f);
                    else
                        a.AddVertex(light, i);
                    continue;
                }
                out.pixelLights[out.pixelLightCount++] = &light;
                // Only a mode 0 light that fills the budget exactly is faded: modes 0, 0, 0 with
                // budget 2 mark the second. If a mode 1 light takes the last budgeted slot, the
                // position stays -1 and nothing fades.
                if (light.renderMode == 0 && out.pixelLightCount == budget)
                    a.lastAutoPixel = i;
            }
            if (a.lastAutoPixel >= 0)
            {
                // Scores 10, 6 and 2 with budget 2 fade the second light to about 0.5. Unless only
                // pixel lights are wanted, the other half is added back as a vertex light or, for
                // a directional light, in the harmonics.
                const float fade = NeighbourFade(list, count, a.lastAutoPixel);
                out.lastPixelLightFade = fade;
                if ((flags & kForwardLightsPixelOnly) == 0 && fade < 1.0f)
                    a.PrependFadedPixelLight(lightAt(a.lastAutoPixel), a.lastAutoPixel, 1.0f - fade);
            }
            // The last vertex light after the faded pixel light moved the others down.
            if (out.vertexLightCount > 0)
                out.lastVertexLightFade = NeighbourFade(list, count, a.vertexPositions[out.vertexLightCount - 1]);
        }
        // Copied last, since the fade step above can still add a directional light.
        std::copy(a.sh.sh, a.sh.sh + 27, out.sh);
    }

    // Runs once after AssignForwardLights: it reads the probeMode and lights stored there and adds
    // to block.sh, so a second call would count the probes twice.
    void AddForwardLightProbes(ForwardLightBlock& block, const LightProbeContext& probes,
        const LightProbeCoords& coords, bool usesProxyVolume, const ShaderPropertySheet* customSheet,
        float occlusionBias)
    {
        // The sheet's "ludex_ProbesOcclusion" (built-in vector 47), as the per-draw occlusion reads it.
        constexpr int32_t kProbesOcclusionBuiltin = 47;
        // Mode 5 can take its occlusion from the object's own sheet; when the sheet lacks the
        // value, the probe records are used further down.
        const int sheetOcclusion = block.probeMode == 5 && customSheet != nullptr
            ? customSheet->Find(kShaderPropVector, ShaderPropertySheet::BuiltinNameCode(kProbesOcclusionBuiltin))
            : -1;
        if (sheetOcclusion >= 0)
        {
            const Vector4f occlusion = customSheet->GetVectorAt(sheetOcclusion);
            // The light's mask channel picks the component; with no valid channel the value is 1
            // before the bias. 0.9 with a bias of 0.2 is clamped to 1.
            auto occlusionOf = [&](const ActiveLight* light) {
                const int32_t channel = light != nullptr ? light->bakingOutput.occlusionMaskChannel : -1;
                const float value = channel >= 0 && channel < 4 ? occlusion[channel] : 1.0f;
                return std::clamp(value + occlusionBias, 0.0f, 1.0f);
            };
            block.mainLightOcclusion = occlusionOf(block.mainLight);
            for (int32_t i = 0; i < block.pixelLightCount; ++i)
                block.pixelOcclusion[i] = occlusionOf(block.pixelLights[i]);
            for (int32_t i = 0; i < block.vertexLightCount; ++i)
                block.vertexOcclusion[i] = occlusionOf(block.vertexLights[i]);
            return;
        }
        // A node lit by a proxy volume gets the volume's lighting from the 3D textures bound for its
        // draw (its SH state is zero then): the volume keeps only those L0/L1 texels, no SH to add here.
        if (block.probeMode >= 2 && block.probeMode <= 4 && !usesProxyVolume)
        {
            SphericalHarmonicsL2 sh;
            InterpolateProbeSH(probes, coords, block.probeMode, sh);
            for (int i = 0; i < 27; ++i)
                block.sh[i] += sh.sh[i];
        }
        if (block.probeMode == 0 || probes.occlusion == nullptr)
            return;
        // The same bias and clamp, but the value comes from the probe records by
        // probeOcclusionLightIndex. A null light gets index -1, which reads as 1.
        auto occlusionOf = [&](const ActiveLight* light) {
            const int32_t index = light != nullptr ? light->bakingOutput.probeOcclusionLightIndex : -1;
            return std::clamp(GetProbeOcclusionForLight(probes, coords, index) + occlusionBias, 0.0f, 1.0f);
        };
        block.mainLightOcclusion = occlusionOf(block.mainLight);
        for (int32_t i = 0; i < block.pixelLightCount; ++i)
            block.pixelOcclusion[i] = occlusionOf(block.pixelLights[i]);
        for (int32_t i = 0; i < block.vertexLightCount; ++i)
            block.vertexOcclusion[i] = occlusionOf(block.vertexLights[i]);
    }
}

RectInt LightUtil::LightScissorRect(const LightScreenRect& rect, const RectInt& viewport)
{
    // Clamping the edges rather than the width cuts correctly: x = -0.25 and width 0.5 become 0 to
    // 0.25, which is 50 pixels of a viewport 200 wide. A rectangle wholly outside collapses to
    // size 0.
    const float left = std::clamp(rect.x, 0.0f, 1.0f);
    const float bottom = std::clamp(rect.y, 0.0f, 1.0f);
    const float right = std::clamp(rect.x + rect.width, 0.0f, 1.0f);
    const float top = std::clamp(rect.y + rect.height, 0.0f, 1.0f);
    const float w = float(viewport.width), h = float(viewport.height);
    const RectInt r = RectfToRectInt(
        Rectf(float(viewport.x) + left * w, float(viewport.y) + bottom * h, (right - left) * w, (top - bottom) * h));
    return RectInt(r.x, r.y, std::max(0, r.width), std::max(0, r.height));
}

// saved has to be the scissor from before any light set its own; passing the current one would cut
// each light to what the previous one left. A directional light is not bounded on screen, so it
// just brings the saved state back.
void LightUtil::SetLightScissor(GfxDevice& device, const ActiveLight& light, bool savedEnabled, const RectInt& saved)
{
    if (light.type == kLightDirectional)
    {
        RestoreScissor(device, savedEnabled, saved);
        return;
    }
    // Within the scissor already set.
    auto cut = [](const RectInt& rect, const RectInt& by) {
        // An empty overlap gets size 0, not a negative one. (10, 10, 50, 50) cut by (40, 0, 100,
        // 30) is (40, 10, 20, 20).
        const int32_t x0 = std::max(rect.x, by.x), y0 = std::max(rect.y, by.y);
        const int32_t x1 = std::min(rect.x + rect.width, by.x + by.width);
        const int32_t y1 = std::min(rect.y + rect.height, by.y + by.height);
        return RectInt(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    };
    if (device.GetRenderStateWords().singlePassStereoMode == 1)
    {
        // Double-wide: the device draws the eyes one after the other, each within its own scissor, so
        // each eye gets the light's rectangle in its own viewport (the eyes' scissors hold no earlier
        // rectangle to cut to: a light's replace them).
        const StereoSupportExt& stereo = device.GetStereoSupport();
        RectInt eyes[2];
        for (int eye = 0; eye < 2; ++eye)
        {
            const RectInt& viewport = stereo.GetEyeViewport(eye);
            eyes[eye] = LightScissorRect(light.screenRects[eye], viewport.width > 0 ? viewport : device.GetViewport());
        }
        device.SetStereoScissorRects(eyes);
        return;
    }
    LightScreenRect screen = light.screenRects[0];
    if (light.stereo && device.GetSinglePassStereo() != 0)
    {
        // One pass draws both eyes: the rectangle must cover the light in each.
        const LightScreenRect& right = light.screenRects[1];
        // An empty left rectangle is replaced, not merged, since merging would stretch the result
        // to its corner.
        if (screen.width * screen.height == 0.0f)
            screen = right;
        else
        {
            const float x0 = std::min(screen.x, right.x), y0 = std::min(screen.y, right.y);
            const float x1 = std::max(screen.x + screen.width, right.x + right.width);
            const float y1 = std::max(screen.y + screen.height, right.y + right.height);
            screen = LightScreenRect{x0, y0, x1 - x0, y1 - y0};
        }
    }
    const RectInt rect = LightScissorRect(screen, device.GetViewport());
    device.SetScissorRect(savedEnabled ? cut(rect, saved) : rect);
}

// When no scissor was on before, it must be switched off, or the last light's rectangle would clip
// the following draws.
void LightUtil::RestoreScissor(GfxDevice& device, bool enabled, const RectInt& rect)
{
    if (enabled)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}

// fields must point at two values or more. SpookyHash reads its seeds and writes the hash back
// into them, so the second call continues from the first and the order of the fields matters.
// Hashing both as one 8-byte block would give different keys.
Hash128 HashGISortedObjectKey(const uint32_t* fields)
{
    uint64_t seed1 = 0, seed2 = 0;
    SpookyHash::Hash128(&fields[0], sizeof(uint32_t), &seed1, &seed2);
    SpookyHash::Hash128(&fields[1], sizeof(uint32_t), &seed1, &seed2);
    return Hash128(seed1, seed2);
}
