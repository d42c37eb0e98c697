/*
 * Turns stored sampler settings into device parameters. The anisotropy limits are shared by all
 * textures: SetAnisotropicFilteringMode picks them and has textures re-apply, and Apply reads them
 * through GetAnisotropy, so a change of limits reaches the device only at the next Apply. Apply
 * adjusts copies to what the device supports, while the Demote methods overwrite the stored
 * filter.
 */
#include "Runtime/Graphics/TextureSettings.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    int s_MinAniso = 1;
    int s_MaxAniso = 16;
    int s_AnisoFilteringMode = 1;
    const char* const kTextureSettingsSource = "TextureSettings";

    // Global limits per anisotropic filtering mode: disabled, enabled, forced.
    constexpr int kModeAnisoLimits[3][2] = {{1, 1}, {1, 16}, {9, 16}};
}

void TextureSettings::Reset()
{
    m_FilterMode = kTexFilterBilinear;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapU = m_WrapV = m_WrapW = kTexWrapRepeat;
}

// Anisotropy and mip bias are left as they are; GetAnisotropy limits the level on use.
void TextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, 0, 2);
    m_WrapU = std::clamp(m_WrapU, 0, 3);
    m_WrapV = std::clamp(m_WrapV, 0, 3);
    m_WrapW = std::clamp(m_WrapW, 0, 3);
}

// Point filtering and level 0 are tested first, so even the forced mode leaves them at 1.
// Otherwise the level is pulled into the limits: 4 becomes 9 under 9..16, and 8 becomes 1 under
// 1..1.
int TextureSettings::GetAnisotropy() const
{
    if (m_FilterMode == kTexFilterNearest || m_Aniso == 0)
        return 1;
    if (m_Aniso < s_MinAniso)
        return s_MinAniso;
    return std::min(m_Aniso, s_MaxAniso);
}

void TextureSettings::Apply(GfxDevice& device, TextureID id, int dimension, bool hasMipMap, int colorSpace,
    int shadowSamplingMode, bool npot) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    int32_t wraps[3] = {std::clamp(m_WrapU, 0, 3), std::clamp(m_WrapV, 0, 3), std::clamp(m_WrapW, 0, 3)};
    // Comes before the mirror once fallback, so axes clamped here raise no warning.
    if (npot && dimension == kTexDim2D && caps.hasNPOT == 1)
        wraps[0] = wraps[1] = wraps[2] = kTexWrapClamp;
    if (!caps.hasMirrorOnce)
    {
        bool warned = false;
        for (int32_t& wrap : wraps)
        {
            if (wrap != kTexWrapMirrorOnce)
                continue;
            if (!warned)
                LUDEX_LOG_WARNING(
                    "Using mirror once texture wrap mode which is not supported by the platform. Using "
                    "mirror wrap mode instead, check SystemInfo.supportsTextureWrapMirrorOnce before "
                    "using.\n");
            warned = true;
            wrap = kTexWrapMirror;
        }
    }

    GfxTextureParams params = {};
    params.dimension = dimension;
    // Trilinear blends between mips, so without them bilinear is sent; the stored mode stays.
    params.filter = (m_FilterMode == kTexFilterTrilinear && !hasMipMap) ? kTexFilterBilinear : m_FilterMode;
    params.wrapU = wraps[0];
    params.wrapV = wraps[1];
    params.wrapW = wraps[2];
    params.anisotropy = GetAnisotropy();
    params.lodBias = m_MipBias;
    params.hasMips = hasMipMap ? 1 : 0;
    params.colorSpace = colorSpace;
    params.compareMode = shadowSamplingMode;
    device.SetTextureParams(id, params);
}

void TextureSettings::DemoteFilterForTextureFormat(TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Asks about the format the device would really sample, which may be a substitute for the
    // given one.
    const GraphicsFormat sampled = caps.FindCompatibleFormat(GetTextureGraphicsFormat(format, false), kUsageSample);
    if (!caps.IsFormatSupported(sampled, kUsageLinear, 0))
        m_FilterMode = kTexFilterNearest;
}

void TextureSettings::DemoteFilterForGraphicsFormat(GraphicsFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat rendered = caps.FindCompatibleFormat(format, kUsageRender);
    if (!caps.IsFormatSupported(rendered, kUsageLinear, 0))
        m_FilterMode = kTexFilterNearest;
}

// The limits are in force even when an error is logged, and textures keep their old anisotropy
// until they are applied again.
void SetGlobalAnisoLimits(int minimum, int maximum)
{
    s_MinAniso = minimum;
    s_MaxAniso = maximum;
    if (minimum < 1)
        LUDEX_LOG_AT(kLogModeError, kTextureSettingsSource, __LINE__, "gUserMinAniso < 1");
    if (maximum > 16)
        LUDEX_LOG_AT(kLogModeError, kTextureSettingsSource, __LINE__, "gUserMaxAniso > 16");
}

void GetGlobalAnisoLimits(int& minimum, int& maximum)
{
    minimum = s_MinAniso;
    maximum = s_MaxAniso;
}

void SetAnisotropicFilteringMode(int mode, bool force)
{
    if (mode == s_AnisoFilteringMode && !force)
        return;
    s_AnisoFilteringMode = mode;
    const int* limits = kModeAnisoLimits[std::clamp(mode, 0, 2)];
    // Limits must be set before textures re-apply, as GetAnisotropy reads them then.
    SetGlobalAnisoLimits(limits[0], limits[1]);
    Texture::ReapplyAllSettings();
}

int GetAnisotropicFilteringMode()
{
    return s_AnisoFilteringMode;
}
