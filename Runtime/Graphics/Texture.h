// The base of every texture asset: the device texture ID, sampler settings, usage mode and colour
// space, fallback hints, texel size and mip count, and the engine-wide registry of textures by ID.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/StreamingInfo.h"

struct ImageReference;
struct TextureUploadInstruction;

class Texture : public NamedObject
{
    LUDEX_DECLARE_OBJECT(Texture, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    Texture(MemLabelId label, ObjectCreationMode mode);
    ~Texture() override;

    void WillDestroy() override;
    void CheckConsistency() override;
    void Reset() override;
    void SetName(const char* name) override;
    bool ShouldIgnoreInGarbageDependencyTracking() const override { return true; }

    virtual void ApplySettings();
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual Vector2f GetTexelSize() const { return Vector2f(m_TexelSizeX, m_TexelSizeY); }
    virtual bool HasMipMap() const { return m_MipCount != 1; }
    virtual int GetMipmapCount() const { return m_MipCount; }
    virtual int GetShadowSamplingMode() const { return 2; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool IsRenderTarget() const { return false; }
    virtual bool CanUseNonPowerOfTwoSize() const { return false; }
    virtual bool IsReloadable() const { return true; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetLayerCount() const { return 1; }
    virtual int GetDimension() const = 0;
    virtual bool IsReadable() const { return true; }
    virtual bool GetIgnoreMasterTextureLimit() const { return false; }
    // Deletes the device texture, keeping the ID; forceUnloadAll also for textures without CPU data.
    virtual void UnloadFromGfxDevice(bool /*forceUnloadAll*/) {}
    // Builds the device texture again from CPU data or from the texture's file.
    virtual void ReloadToGfxDevice() {}
    // The class part of an asynchronous upload instruction.
    virtual void FillUploadInstruction(TextureUploadInstruction& /*instruction*/, int /*mipReduction*/) {}
    // Copies the CPU pixels of one image into the caller's image with a blit mode (0 top left with the
    // edges repeated, 2 scaled); chooseMip reads the mip nearest above the image's size. False without
    // CPU pixels.
    virtual bool ExtractImage(const ImageReference& image, int blitMode, bool chooseMip, int imageIndex) const = 0;
    // Completes the pending asynchronous upload now; false when the texture's pixels are not in a
    // resource file, or when it has no upload or the data never arrived (both logged).
    virtual bool WaitForAsyncUpload();
    // Reads the texture again from its file when it keeps no CPU data and is not readable; the
    // sampler settings are kept. False when it has data or is readable.
    bool ReloadFromDisk(bool hasData, bool readable);

    TextureID GetTextureID() const { return m_TexID; }
    // The device's own texture object behind the texture ID; null when it has none.
    void* GetNativeTexturePtr() const;
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    TextureSettings& GetSettings() { return m_TextureSettings; }
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetUsageMode(int mode);
    void SetColorSpace(int value);
    // Stores the colour space without pushing settings to the device.
    void SetStoredColorSpace(int value) { m_ColorSpace = value > 0 ? 1 : 0; }
    int GetUsageMode() const { return m_UsageMode; }
    int GetColorSpace() const { return m_ColorSpace; }
    int GetForcedFallbackFormat() const { return m_ForcedFallbackFormat; }
    bool GetDownscaleFallback() const { return m_DownscaleFallback; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    int GetUpdateCount() const { return m_UpdateCount; }
    void IncrementUpdateCount() { ++m_UpdateCount; }

    // Owners that made the texture at run time; the last release destroys it.
    void Retain() { ++m_RefCount; }
    void Release();

    // Asynchronous upload of the pixels kept in the resource file.
    void PrepareUploadInstruction(TextureUploadInstruction& instruction, int mipReduction, bool notify);
    // False when the pixels are not in a resource file or their description is refused.
    bool QueueAsyncUpload(int mipReduction, bool notify);
    // Read thread: the file data of the pending upload was read (or the read failed).
    void OnUploadDataArrived();
    const AsyncUploadHandle& GetPendingUpload() const { return m_PendingUpload; }
    bool HasUploadDataArrived() const { return m_UploadArrived.load(std::memory_order_acquire) != 0; }
    // How long WaitForAsyncUpload waits for data that is not coming (10 s by default).
    static void SetUploadWaitLimit(int milliseconds);

    static Texture* FindTextureByID(TextureID id);
    // Runs `test` on the texture registered under the id with the texture-ID map locked, so the
    // texture cannot leave the map meanwhile; false when none is registered. Any thread.
    static bool TestTextureByID(TextureID id, bool (*test)(const Texture&));
    // With reload, mip-mapped reloadable textures that follow the limit are rebuilt on the device.
    static void SetMasterTextureLimit(int limit, bool reload = false);
    static int GetMasterTextureLimit() { return s_MasterTextureLimit.load(std::memory_order_relaxed); }
    // Every live texture pushes its sampler settings to the device again.
    static void ReapplyAllSettings();
    static void ReloadAll(bool unload, bool load, bool forceUnloadAll);

protected:
    // The object is stored in a file the persistent manager can read it from again.
    bool CanReloadFromFile() const;
    void RegisterTextureID(TextureID id);
    void UnregisterTextureID(TextureID id);
    // Unbinds the id from the global property sheet (the texture is going away).
    static void ClearGlobalTextureReferences(TextureID texture);

    TextureSettings m_TextureSettings;
    TextureID m_TexID = 0;
    void* m_TexData = nullptr;
    // Also how a lightmap's texels are encoded (2 baked, 9 RGBM): stored as "m_LightmapFormat".
    int32_t m_UsageMode = 0;
    int32_t m_ColorSpace = 0;
    int32_t m_RefCount = 0;
    int32_t m_ForcedFallbackFormat = 4;
    bool m_DownscaleFallback = false;
    uint8_t m_StateBits = 0;  // bit 0: the device texture exists
    float m_TexelSizeX = 1.0f, m_TexelSizeY = 1.0f;
    int32_t m_MipCount = 1;
    StreamingInfo m_StreamData;
    AsyncUploadHandle m_PendingUpload;
    std::atomic<int32_t> m_UploadArrived{0};
    int32_t m_UpdateCount = 0;

private:
    // Read by the upload jobs of asynchronous loading too.
    static inline std::atomic<int> s_MasterTextureLimit{0};
};

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_ForcedFallbackFormat, "m_ForcedFallbackFormat");
    transfer.Transfer(m_DownscaleFallback, "m_DownscaleFallback");
    transfer.Align();
}
