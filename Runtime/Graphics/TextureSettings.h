// Sampler settings every texture stores: filter, anisotropic level, mip bias and wrap modes, and
// how they become the device's sampler parameters.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTraits.h"

class GfxDevice;

enum TextureDimension : int32_t
{
    kTexDimNone = 0,
    kTexDimUnknown = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCUBE = 4,
    kTexDim2DArray = 5,
    kTexDimCubeArray = 6,
};

enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
    kTexWrapMirror = 2,
    kTexWrapMirrorOnce = 3,
};

struct TextureSettings
{
    int32_t m_FilterMode;
    int32_t m_Aniso;
    float m_MipBias;
    int32_t m_WrapU, m_WrapV, m_WrapW;

    TextureSettings() { Reset(); }
    void Reset();
    // Filter to 0..2, wraps to 0..3.
    void CheckConsistency();
    // The anisotropy the device samples with under the global limits (1 for point filtering or a level of 0).
    int GetAnisotropy() const;
    // Pushes the settings to the device as sampler parameters.
    void Apply(GfxDevice& device, TextureID id, int dimension, bool hasMipMap, int colorSpace, int shadowSamplingMode,
        bool npot) const;
    // Point filtering when the device cannot filter the format linearly.
    void DemoteFilterForTextureFormat(TextureFormat format);
    void DemoteFilterForGraphicsFormat(GraphicsFormat format);

    LUDEX_DECLARE_SERIALIZE(GLTextureSettings)
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

void SetGlobalAnisoLimits(int minimum, int maximum);
void GetGlobalAnisoLimits(int& minimum, int& maximum);
// The anisotropic filtering mode sets the global limits: 0 (disabled) 1..1, 1 (enabled) 1..16, 2 (forced)
// 9..16. A change, or force, makes every texture re-apply its sampler settings.
void SetAnisotropicFilteringMode(int mode, bool force = false);
int GetAnisotropicFilteringMode();

template<class TransferFunction>
void TextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    if constexpr (TransferFunction::kIsReading)
    {
        constexpr bool kLooksUpFields = requires
        {
            transfer.DidReadLastProperty();
        };
        if constexpr (kLooksUpFields)
        {
            if (transfer.IsOldVersion(1))
            {
                int32_t wrap = 0;
                transfer.Transfer(wrap, "m_WrapMode");
                m_WrapU = m_WrapV = m_WrapW = wrap;
                return;
            }
        }
    }
    transfer.Transfer(m_WrapU, "m_WrapU");
    transfer.Transfer(m_WrapV, "m_WrapV");
    transfer.Transfer(m_WrapW, "m_WrapW");
}
