// Textures the GPU draws into: the descriptor, the setters that refuse once the surfaces exist,
// creation and release of the device surfaces, and the active render targets.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/Texture.h"

class GfxDevice;

enum RenderTextureDescFlags : uint32_t
{
    kRTFlagUseMipMap = 0x1,
    kRTFlagAutoGenerateMips = 0x2,
    kRTFlagSRGB = 0x4,
    kRTFlagEyeTexture = 0x8,
    kRTFlagEnableRandomWrite = 0x10,
    kRTFlagCreatedFromScript = 0x20,
    kRTFlagKeepPooledState = 0x40,
    kRTFlagAllowVerticalFlip = 0x80,
    kRTFlagNoResolvedColorSurface = 0x100,
    kRTFlagDepthTextureWithSamples = 0x200,
    kRTFlagUseDynamicScale = 0x400,
    kRTFlagBindTextureMS = 0x800,
    kRTFlagDepthReadable = 0x1000,
    kRTFlagExactFormat = 0x2000,
};

enum RenderTextureMemoryless : uint32_t
{
    kRTMemorylessColor = 1,
    kRTMemorylessDepth = 2,
    kRTMemorylessMSAA = 4,
};

// Surface flags set when a render texture creates its surfaces.
enum RenderTextureSurfaceFlags : uint32_t
{
    kRTSurfaceMipmap = 0x2,
    kRTSurfaceSRGB = 0x4,
    kRTSurfaceShadowMap = 0x8,
    kRTSurfaceRandomWrite = 0x10,
    kRTSurfaceKeepPooledState = 0x20,
    kRTSurfaceNoTexture = 0x40,
    kRTSurfaceAutoMips = 0x80,
    kRTSurfaceDynamicScale = 0x100,
    kRTSurfaceVR = 0x200,
    kRTSurfaceVRDevice = 0x400,
    kRTSurfaceNoDepth = 0x1000,
    kRTSurfaceMemoryless = 0x2000,
    kRTSurfaceBindMS = 0x4000,
    kRTSurfaceNoFlip = 0x8000,
};

// Graphics formats a depth-only render texture asks for.
enum : int32_t
{
    kFormatDepthAuto = 142,
    kFormatShadowAuto = 143,
};

// Twelve 32-bit fields, 48 bytes, the same layout as the scripting descriptor.
struct RenderTextureDesc
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t mipCount = -1;
    int32_t colorFormat = 8;
    int32_t depthFormat = 2;
    int32_t dimension = 2;
    int32_t shadowSamplingMode = 2;
    int32_t vrUsage = 0;
    uint32_t flags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip;
    uint32_t memoryless = 0;

    bool operator==(const RenderTextureDesc& o) const;
    bool operator!=(const RenderTextureDesc& o) const { return !(*this == o); }
};
static_assert(sizeof(RenderTextureDesc) == 48, "RenderTextureDesc is 48 bytes");

void SanitizeRenderTextureDesc(RenderTextureDesc& desc);
class RenderTexture;
bool ValidateRenderTextureDesc(RenderTextureDesc& desc, RenderTexture* rt);
GraphicsFormat SelectRenderTextureFormat(RenderTexture* rt, GraphicsFormat format, bool enableCompatible);
// A depth-only format the device can render as a native depth texture.
bool IsDepthOnlyRenderFormat(GraphicsFormat format);

struct RenderBufferTextureEntry;
struct ShaderPassContext;

class RenderTexture : public Texture
{
    LUDEX_DECLARE_OBJECT(RenderTexture, Texture)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    ~RenderTexture() override;

    void AwakeFromLoad(int32_t awakeMode) override;
    void WillDestroy() override;
    int64_t GetRuntimeMemorySize() const override;

    // Texture answers.
    void ApplySettings() override;
    int GetShadowSamplingMode() const override { return m_Desc.shadowSamplingMode; }
    bool IsDepthTexture() const override { return IsDepthFormat(GraphicsFormat(m_Desc.colorFormat)); }
    bool IsRenderTarget() const override { return true; }
    int GetDataWidth() const override { return m_Desc.width; }
    int GetDataHeight() const override { return m_Desc.height; }
    int GetLayerCount() const override;
    int GetDimension() const override { return m_Desc.dimension; }
    // Its pixels live on the device only.
    bool ExtractImage(const ImageReference&, int, bool, int) const override { return false; }
    bool IsMemoryless() const;
    bool GetBindTextureMS() const { return (m_Desc.flags & kRTFlagBindTextureMS) != 0; }
    bool GetEnableRandomWrite() const { return (m_Desc.flags & kRTFlagEnableRandomWrite) != 0; }
    int GetVRUsage() const { return m_Desc.vrUsage; }
    bool IsDepthBoundAsMultisampled() const { return m_DepthBoundAsMultisampled; }

    // Descriptor and setters; every setter refuses once the render texture is created.
    const RenderTextureDesc& GetDesc() const { return m_Desc; }
    int GetWidth() const { return m_Desc.width; }
    int GetHeight() const { return m_Desc.height; }
    int GetColorFormat() const { return m_Desc.colorFormat; }
    int GetDepthFormat() const { return m_Desc.depthFormat; }
    int GetAntiAliasing() const { return m_Desc.antiAliasing; }
    int GetVolumeDepth() const { return m_Desc.volumeDepth; }
    int GetMipCount() const { return m_Desc.mipCount; }
    bool GetMipMap() const { return (m_Desc.flags & kRTFlagUseMipMap) != 0; }
    bool GetAutoGenerateMips() const { return (m_Desc.flags & kRTFlagAutoGenerateMips) != 0; }
    bool GetSRGBReadWrite() const { return IsSRGBFormat(GraphicsFormat(m_Desc.colorFormat)); }
    bool GetUseDynamicScale() const { return (m_Desc.flags & kRTFlagUseDynamicScale) != 0; }
    void SetWidth(int width);
    void SetHeight(int height);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetMipMap(bool on);
    void SetAutoGenerateMips(bool on);
    void SetMipCount(int count);
    void SetSRGBReadWrite(bool on);
    void SetAntiAliasing(int samples);
    void SetBindTextureMS(bool on);
    void SetDimension(int dimension);
    void SetVolumeDepth(int depth);
    void SetVRUsage(int usage);
    void SetEyeTexture(bool on);
    void SetAllocateWithVRDevice(bool color, bool depth);
    void SetUseDynamicScale(bool on);
    void SetShadowSamplingMode(int mode);
    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    void SetRenderTextureDescFromScript(const RenderTextureDesc& desc);

    bool IsDynamicallyScaled() const;
    int GetScaledWidth() const;
    int GetScaledHeight() const;
    bool IsVerticallyFlipped() const;
    bool IsUpright() const { return m_Upright; }
    void SetUpright(bool upright) { m_Upright = upright; }
    bool IsVREyeTarget() const { return (m_Desc.flags & kRTFlagEyeTexture) != 0; }
    // Whether what the last blit drew into it is upside down.
    bool GetContentFlipped() const { return m_ContentFlipped; }
    void SetContentFlipped(bool flipped) { m_ContentFlipped = flipped; }
    void SetTexelHeightSign(bool upright);
    void UpdateTexelSizeAndMipCount(bool mipmapped);

    // Surfaces.
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    bool Create(bool skipValidation = false);
    bool CreateSurfaces(RenderSurfaceBase* shareColor, RenderSurfaceBase* shareDepth, bool skipValidation);
    void Release();
    void DestroySurfaces();
    void DiscardContents(bool color, bool depth);
    // Null discards the back buffer's surfaces.
    static void DiscardContents(RenderTexture* rt, bool color, bool depth);
    void GenerateMips();
    void ResolveAntiAliasedSurface(RenderTexture* destination);
    // The device resolves this texture's samples into its single-sample texture as it renders.
    bool ResolvesMultisamplingImplicitly() const;
    void GrabPixels(int x, int y, int width, int height);
    void ClampRectToSize(int& x, int& y, int& width, int& height) const;
    // Binds this texture to the property of the context's sheet, with scale (1, 1) and offset (0, 0).
    void SetAsTextureProperty(int32_t propertyID, ShaderPassContext& context);
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetResolvedSurface() const { return m_ResolvedSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    TextureID GetSecondTextureID() const { return m_SecondTexID; }
    bool HasSecondTextureID() const { return m_HasSecondTextureID; }
    // The readable depth's native texture when it has its own ID, else the main texture's.
    void* GetNativeDepthTexturePtr() const;

    // Active targets; null is the back buffer.
    static bool SetActive(RenderTexture* rt, int mipLevel = 0, int cubeFace = -1, int depthSlice = 0, int flags = 0);
    static bool SetActiveMRT(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
        RenderTexture* rt, int mipLevel, int cubeFace, int depthSlice, int flags);
    static RenderTexture* GetActiveFromDevice(int index = 0);
    static void ReleaseAll();

    // Pool bookkeeping (RenderBufferManager).
    RenderBufferTextureEntry* GetTempEntry() const { return m_TempEntry; }
    void SetTempEntry(RenderBufferTextureEntry* entry) { m_TempEntry = entry; }
    void SetDescFlag(uint32_t flag, bool on);

    // Bytes of every created render texture's surfaces.
    static int64_t GetTotalSurfaceMemory();

private:
    // What CreateSurfaces decided before asking the device for surfaces.
    struct SurfacePlan
    {
        GraphicsFormat format = 0;
        bool srgb = false;
        bool depthOnly = false;
        bool mipmapped = false;
        bool multisampled = false;
        bool bindMS = false;
        bool colorIsTexture = false;
        int samples = 1;
        int depth = 1;
        TextureID colorID = 0, resolvedID = 0, depthID = 0;
    };

    bool RefuseIfCreated(const char* message);
    void LinkIntoList();
    void UnlinkFromList();
    void AssignSurfaceTextureIDs(SurfacePlan& plan, bool hasDepthTextures);
    uint32_t GetColorSurfaceFlags(const SurfacePlan& plan) const;
    uint32_t GetDepthSurfaceFlags() const;
    void CreateColorSurfaces(GfxDevice& device, const SurfacePlan& plan, RenderSurfaceBase* shareColor);
    void CreateDepthSurface(GfxDevice& device, const SurfacePlan& plan, RenderSurfaceBase* shareDepth);
    bool FinishCreatedSurfaces(GfxDevice& device, const SurfacePlan& plan);

    RenderTextureDesc m_Desc;
    TextureID m_SecondTexID = 0;
    RenderSurfaceBase* m_ColorSurface = nullptr;
    RenderSurfaceBase* m_ResolvedSurface = nullptr;
    RenderSurfaceBase* m_DepthSurface = nullptr;
    RenderTexture* m_Prev = nullptr;
    RenderTexture* m_Next = nullptr;
    bool m_InList = false;
    RenderBufferTextureEntry* m_TempEntry = nullptr;
    bool m_DepthBoundAsMultisampled = false;
    bool m_HasSecondTextureID = false;
    bool m_AllocateColorWithVRDevice = false;
    bool m_AllocateDepthWithVRDevice = false;
    bool m_Upright = false;
    bool m_ContentFlipped = false;
    int64_t m_CountedMemory = 0;
};

// Surface -> owning render texture.
namespace RenderTextureMap
{
    void Register(RenderSurfaceBase* surface, RenderTexture* rt);
    void Unregister(RenderSurfaceBase* surface);
    RenderTexture* Find(RenderSurfaceBase* surface);
}

// Activation flags.
enum RenderTargetActivationFlags : int
{
    kRTActivateNoViewport = 1 << 0,
    kRTActivateResolveBound = 1 << 1,
    kRTActivateDontCareColor = 1 << 2,
    kRTActivateDontCareDepth = 1 << 3,
    kRTActivateFlag4 = 1 << 4,
    kRTActivateNoResolve = 1 << 5,
};

GfxRenderTargetSetup BuildRenderTargetSetup(int colorCount, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth,
    int mipLevel, int cubeFace, int depthSlice, int flags);
bool ApplyRenderTargetSetup(const GfxRenderTargetSetup& setup, RenderTexture* rt, int flags);
// The mip level, cube face (-1 none) and depth slice (-1 all) of the last setup applied through
// ApplyRenderTargetSetup.
int GetActiveRenderTargetMipLevel();
int GetActiveRenderTargetCubeFace();
int GetActiveRenderTargetDepthSlice();
void ApplyMemorylessLoadStore(GfxRenderTargetSetup& setup);
// Binds the surfaces on the device at once, as given: no clamping, resolve, viewport or flip; the
// surfaces' pending load and store actions are taken (and reset) and the memoryless correction
// applies. The display code binds its surfaces with it.
void SetRenderTargetsDirect(GfxDevice& device, int colorCount, RenderSurfaceBase* const* colors,
    RenderSurfaceBase* depth, int mipLevel, int cubeFace, int depthSlice, int setupFlags);
// Copies the rectangle of the active target into the surface (refused for a memoryless one).
void GrabPixelsIntoSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height);
