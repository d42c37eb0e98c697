/*
 * Works out how far a text material's shader effects reach past the glyph shapes, and scales them
 * to fit the distance field. UpdateShaderRatios turns the effect settings into ratios and writes
 * them back to the material. GetPadding runs it first, then turns the scaled effects into one
 * margin. Property ids and shader references are shared static state filled by
 * InitializePropertyIds, which the other class methods here call before anything else.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Managed/Fontrix/FontrixMaterials.h"

namespace Fontrix
{
    namespace
    {
        using Property = FNX_ShaderProperty;
        using Keywords = ostrel::Array<Ref<System::String>>;

        // Matches a whole keyword, case included; a null array or null entry counts as no match.
        // Units are compared with plain chars, so the names passed in must be ASCII.
        bool HasKeyword(Keywords* keywords, const char* name)
        {
            const int32_t length = int32_t(std::strlen(name));
            for (int32_t i = 0; keywords != nullptr && i < keywords->Length(); ++i)
            {
                System::String* keyword = (*keywords)[i];
                if (keyword == nullptr || keyword->length != length)
                    continue;
                bool same = true;
                for (int32_t k = 0; k < length && same; ++k)
                    same = keyword->chars[k] == char16_t(name[k]);
                if (same)
                    return true;
            }
            return false;
        }

        bool Has(Material* material, Property property)
        {
            return material->HasProperty(FNX_ShaderUtilities::ID(property));
        }
        float Get(Material* material, Property property)
        {
            return material->GetFloat(FNX_ShaderUtilities::ID(property));
        }
        // 0 when the material lacks the property (reading a missing one logs an error).
        float GetOrZero(Material* material, Property property)
        {
            return Has(material, property) ? Get(material, property) : 0.0f;
        }
        // range / (G x t), or 1 when off; a zero scale also gives 1 instead of dividing by zero.
        float Ratio(bool off, float numerator, float gradientScale, float t)
        {
            if (off || gradientScale * t == 0.0f)
                return 1.0f;
            return numerator / (gradientScale * t);
        }
        // Looks the shader up again whenever the engine's equality reports the cached one as null,
        // so a failed find is retried on the next call instead of being remembered.
        LudexEngine::Shader* Cached(Ref<LudexEngine::Shader>& cache, const char* name)
        {
            if (LudexEngine::Object::op_Equality(cache.Get(), nullptr))
                cache = LudexEngine::Shader::Find(ostrel::NewString(name));
            return cache.Get();
        }
    }

    // Has and Get depend on these ids, so this must run before either is used. The flag is set
    // last: if a step raises, the next call repeats the whole set-up.
    void FNX_ShaderUtilities::InitializePropertyIds()
    {
        if (s_initialized)
            return;
        for (int32_t i = 0; i < kPropertyCount; ++i)
            s_propertyIds[i] = LudexEngine::Shader::PropertyToID(ostrel::NewString(kPropertyNames[i]));
        Cached(s_distanceFieldShader, kDistanceFieldShaderName);
        Cached(s_bitmapShader, kBitmapShaderName);
        s_initialized = true;
    }

    LudexEngine::Shader* FNX_ShaderUtilities::get_distanceFieldShader()
    {
        InitializePropertyIds();
        return Cached(s_distanceFieldShader, kDistanceFieldShaderName);
    }

    LudexEngine::Shader* FNX_ShaderUtilities::get_bitmapShader()
    {
        InitializePropertyIds();
        return Cached(s_bitmapShader, kBitmapShaderName);
    }

    // Changes the material it is given. Ratio A is written in each case, B and C when the material
    // has the glow or underlay offset; with the ratios-off keyword the value written is 1, which
    // leaves the effects unscaled.
    void FNX_ShaderUtilities::UpdateShaderRatios(Material* material)
    {
        InitializePropertyIds();
        if (material == nullptr)
            ostrel::ThrowNew("System", "NullReferenceException",
                "Object reference not set to an instance of an object.");
        const bool off = HasKeyword(material->get_shaderKeywords(), kKeywordRatiosOff);
        const float gradientScale = GetOrZero(material, Property::GradientScale);
        const float faceDilate = GetOrZero(material, Property::FaceDilate);
        const float outlineThickness = GetOrZero(material, Property::OutlineWidth);
        const float outlineSoftness = GetOrZero(material, Property::OutlineSoftness);
        // The heavier of the two weights counts, so one ratio serves both styles: weights 0 and
        // 0.75 with a face dilate of 0.1 give 0.1875 + 0.1 = 0.2875.
        const float weight =
            std::max(GetOrZero(material, Property::WeightNormal), GetOrZero(material, Property::WeightBold)) / 4.0f +
            faceDilate;
        const float range = gradientScale - clamp;
        // What the thickened face leaves of the range for glow and underlay: a range of 9 and a
        // weight of 0.25 leave 6.75. From a weight of 1 upwards nothing is left, and the floor
        // keeps the ratio from turning negative.
        const float inner = std::max(0.0f, range - weight * range);

        // The floor of 1 means small effects are not scaled up. With a gradient scale of 10 and a
        // range of 9, a sum of 0.6 gives 0.9, while a sum of 1.5 gives 0.6.
        const float tA = std::max(1.0f, weight + outlineThickness + outlineSoftness);
        material->SetFloat(ID(Property::ScaleRatioA), Ratio(off, range, gradientScale, tA));

        if (Has(material, Property::GlowOffset))
        {
            const float tB = std::max(1.0f,
                GetOrZero(material, Property::GlowOffset) + GetOrZero(material, Property::GlowOuter));
            material->SetFloat(ID(Property::ScaleRatioB), Ratio(off, inner, gradientScale, tB));
        }
        if (Has(material, Property::UnderlayOffsetX))
        {
            // The sign only tells the direction of the shift, so the larger absolute offset
            // decides: offsets -0.5 and 0.2 count as 0.5.
            const float offset = std::max(std::fabs(GetOrZero(material, Property::UnderlayOffsetX)),
                std::fabs(GetOrZero(material, Property::UnderlayOffsetY)));
            const float tC = std::max(1.0f,
                offset + GetOrZero(material, Property::UnderlayDilate) +
                    GetOrZero(material, Property::UnderlaySoftness));
            material->SetFloat(ID(Property::ScaleRatioC), Ratio(off, inner, gradientScale, tC));
        }
    }

    // A mask keyword alone is not enough: the shader must also have the clip rectangle property.
    bool FNX_ShaderUtilities::IsMaskingEnabled(Material* material)
    {
        InitializePropertyIds();
        if (material == nullptr || !Has(material, Property::ClipRect))
            return false;
        Keywords* keywords = material->get_shaderKeywords();
        return HasKeyword(keywords, kKeywordMaskSoft) || HasKeyword(keywords, kKeywordMaskHard) ||
            HasKeyword(keywords, kKeywordMaskTexture);
    }

    // Returns 0 for a null material. Without a gradient scale the stored padding is used, cut to a
    // whole number: 3.7 with extra padding gives 7. Otherwise the call also rewrites the
    // material's ratios.
    float FNX_ShaderUtilities::GetPadding(Material* material, bool enableExtraPadding)
    {
        InitializePropertyIds();
        if (material == nullptr)
            return 0.0f;
        const float extra = enableExtraPadding ? 4.0f : 0.0f;
        if (!Has(material, Property::GradientScale))
            return Has(material, Property::Padding) ? extra + std::trunc(Get(material, Property::Padding)) : extra;

        // Must come before the ratios are read below, or the padding would follow outdated effect
        // settings.
        UpdateShaderRatios(material);
        Keywords* keywords = material->get_shaderKeywords();
        const float ratioA = GetOrZero(material, Property::ScaleRatioA);
        const float ratioB = GetOrZero(material, Property::ScaleRatioB);
        const float ratioC = GetOrZero(material, Property::ScaleRatioC);
        const float gradientScale = Get(material, Property::GradientScale);

        const float face = GetOrZero(material, Property::FaceDilate) * ratioA;
        const float outline =
            (GetOrZero(material, Property::OutlineWidth) + GetOrZero(material, Property::OutlineSoftness)) * ratioA;
        float glowOffset = 0.0f, glowOuter = 0.0f;
        if (Has(material, Property::GlowOffset) && HasKeyword(keywords, kKeywordGlow))
        {
            glowOffset = Get(material, Property::GlowOffset) * ratioB;
            glowOuter = GetOrZero(material, Property::GlowOuter) * ratioB;
        }
        // Outline and glow both start from the face edge and overlap, so the farther one counts,
        // not their sum.
        const float uniform = std::max(face + outline, face + glowOffset + glowOuter);

        // Left, bottom, right, top.
        float sides[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (Has(material, Property::UnderlaySoftness) && HasKeyword(keywords, kKeywordUnderlay))
        {
            const float ox = GetOrZero(material, Property::UnderlayOffsetX) * ratioC;
            const float oy = GetOrZero(material, Property::UnderlayOffsetY) * ratioC;
            const float u = face +
                (GetOrZero(material, Property::UnderlayDilate) + Get(material, Property::UnderlaySoftness)) * ratioC;
            // The shift adds reach on one side and takes it from the opposite one: u = 0.3 and ox
            // = 0.2 give 0.1 on the left and 0.5 on the right.
            sides[0] = std::max(0.0f, u - ox);
            sides[1] = std::max(0.0f, u - oy);
            sides[2] = std::max(0.0f, ox + u);
            sides[3] = std::max(0.0f, oy + u);
        }
        // The cap of 1 comes after the extra, so extra padding brings each side to the full
        // gradient scale. With a scale of 10 and a reach of 0.3 the result is 3 + 1.25 = 4.25, or
        // 11.25 with extra padding.
        for (float& side : sides)
            side = std::min(std::max(side, uniform) + extra, 1.0f) * gradientScale;
        return std::max({sides[0], sides[1], sides[2], sides[3]}) + 1.25f;
    }
}

// clang-format off
OSTREL_CLASS(Fontrix::FNX_ShaderUtilities, System::Object, Abstract | Sealed)
{
    OSTREL_FIELD(s_initialized, Private)
    OSTREL_FIELD(s_distanceFieldShader, Private)
    OSTREL_FIELD(s_bitmapShader, Private)
    OSTREL_METHODS(InitializePropertyIds, get_distanceFieldShader, get_bitmapShader, UpdateShaderRatios,
        IsMaskingEnabled, GetPadding)
}
// clang-format on
