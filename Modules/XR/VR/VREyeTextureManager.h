// The render textures the cameras render the two eyes into while a VR device is active: a ring of
// sets the provider consumes ("Device"), and, when the provider's textures cannot be rendered into
// directly, one engine-owned set ("Ludex") copied into the provider's set each frame. Also the
// eye textures' descriptions, clears, resolves and copies, and the mirror view.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/XR/VR/VRDistortion.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/VR/VRDevice.h"

struct VRDeviceData;

// Bits of an eye texture layout (also the provider's supported layouts).
enum VREyeTextureLayout : int32_t
{
    kVREyeLayoutFrameBuffer = 0,
    kVREyeLayoutSeparate = 1,
    kVREyeLayoutDoubleWide = 2,
    kVREyeLayoutTextureArray = 4,
};

// Bits of the provider's eye texture flags.
enum VREyeTextureFlags : uint32_t
{
    kVREyeFlagNeverDirect = 0x01,
    kVREyeFlagArrayForMultiview = 0x02,
    kVREyeFlagNeverSRGB = 0x04,
    kVREyeFlagNativeSize = 0x08,
    kVREyeFlagMirrorTarget = 0x10,
    kVREyeFlagProviderAllocatesColor = 0x20,
};

struct VREyeTextureSet
{
    RenderTexture* textures[2] = {nullptr, nullptr};
    void* nativeColor[2] = {nullptr, nullptr};
    void* nativeDepth[2] = {nullptr, nullptr};
    int32_t layout = kVREyeLayoutFrameBuffer;
};

// What RegisterNativeTexture found.
struct VREyeTextureLocation
{
    int32_t eye = -1;
    int32_t set = -1;
    bool neverDirect = false;
};

class VREyeTextureManager
{
public:
    VREyeTextureManager() = default;
    ~VREyeTextureManager();
    VREyeTextureManager(const VREyeTextureManager&) = delete;
    VREyeTextureManager& operator=(const VREyeTextureManager&) = delete;

    void SetDescription(const VRDeviceData& data);
    void Configure(int32_t layout, bool sRGB, int32_t msaaSamples);
    // providerAllocatesColor: the provider's own surfaces back the colour of its textures.
    bool CreateEyeTextures(float scale, bool mirrorCopyAllowed = false, bool providerAllocatesColor = false);
    // True when any texture existed.
    bool ReleaseEyeTextures();
    void SelectSet(int32_t frameIndex);

    RenderTexture* GetEyeTexture(int32_t eye) const;
    RenderTexture* GetDeviceEyeTexture(int32_t eye) const;
    int32_t GetCurrentLayout() const { return m_Current != nullptr ? m_Current->layout : kVREyeLayoutFrameBuffer; }
    int32_t GetEffectiveLayout() const;
    int32_t GetRequestedLayout() const { return m_RequestedLayout; }
    // The render texture depth format of the provider's depth setting: 0 none, 1 16-bit, 2 24-bit.
    int32_t GetDepthFormat() const { return DepthFormatOf(m_DepthFormatKey); }
    int32_t DepthFormatOf(int32_t key) const;
    bool RegisterNativeTexture(int32_t textureId, void* native, bool isDepth, VREyeTextureLocation& location);
    bool FindNativeTexture(const void* native, VREyeTextureLocation& location) const;
    RenderTextureDesc GetEyeTextureDesc() const;
    // A width or height of 0 or less takes the scaled eye size (twice the width).
    RenderTextureDesc GetDoubleWideTextureDesc(int32_t width = 0, int32_t height = 0) const;
    bool FitsMaxTextureSize(float scale) const;
    void ClearEyeTextures(uint32_t clearFlags);
    void CopyIntermediateToDevice(bool copyDepth);
    void ResolveEyeTextures(RenderTexture* left, RenderTexture* right);
    void BlitEyeTextures(RenderTexture* left, RenderTexture* right);
    // Null target: the screen. sources: each eye's region of its texture, null for the whole eye.
    void DrawMirror(int32_t mode, RenderTexture* target, const Rectf* sources = nullptr, bool clear = true);

    float GetRenderScale() const { return m_RenderScale; }
    int32_t GetSampleCount() const { return m_MsaaSamples; }
    bool UsesIntermediate() const { return m_UseIntermediate; }
    bool IsSRGB() const { return m_SRGB; }
    const std::vector<VREyeTextureSet>& GetSets() const { return m_Sets; }
    const VREyeTextureSet& GetIntermediate() const { return m_Intermediate; }
    VRDistortion& GetDistortion() { return m_Distortion; }
    // The provider block the distorted mirror asks for its meshes.
    void SetDeviceData(const VRDeviceData* data) { m_Data = data; }

private:
    bool DirectRenderingAllowed() const;
    bool CreateRing(int32_t layout, int32_t samples);
    bool CreateSet(VREyeTextureSet& set, bool provider, int32_t index, int32_t layout, int32_t samples, bool sRGB);
    // Leaves the texture in `slot`, or null when it could not be made.
    void CreateTexture(RenderTexture*& slot, const char* name, int width, int height, int32_t layout, bool provider,
        int32_t samples, bool sRGB, int eye);
    void DestroySet(VREyeTextureSet& set, bool& any);
    int32_t ScaledWidth() const;
    int32_t ScaledHeight() const;
    // The eye's texture, slice and region of the texture in a set of the layout.
    static RenderTexture* EyeSource(const VREyeTextureSet& set, int eye, int& slice, Rectf& region);

    std::vector<VREyeTextureSet> m_Sets;
    VREyeTextureSet m_Intermediate;
    VREyeTextureSet* m_Current = nullptr;
    VREyeTextureSet* m_CurrentDevice = nullptr;
    int32_t m_RequestedLayout = kVREyeLayoutSeparate;
    int32_t m_SupportedLayouts = 0;
    int32_t m_EyeWidth = 0;
    int32_t m_EyeHeight = 0;
    int32_t m_SetCount = 0;
    int32_t m_ColorFormat = 0;
    int32_t m_DepthFormatKey = 0;
    uint32_t m_TextureFlags = 0;
    void* m_NativeSurfaces[2][2] = {};
    float m_RenderScale = 1.0f;
    int32_t m_MsaaSamples = 1;
    bool m_UseIntermediate = false;
    bool m_SRGB = false;
    bool m_ProviderAllocatesColor = false;
    VRDistortion m_Distortion;
    const VRDeviceData* m_Data = nullptr;
};

// The built-in blit material the mirror quad draws with: 5 for a 2D texture, 7 for a 2D array, one
// less when the texture is not a multisampled render texture bound as such.
int32_t MirrorQuadBlitIndex(const Texture* texture);

// Draws the source region of the texture (slice of an array) into the target region (both in
// normalised coordinates) under "XR.BlitDepth"; null target: the screen.
void BlitMirrorQuad(Texture* texture, int32_t slice, const Rectf& source, RenderTexture* target, const Rectf& region);
