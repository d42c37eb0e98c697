// The GI kit's texture handles: an updater tells the kit where in an atlas texture's CPU image one
// system's output goes; a GPU texture wraps one updater and owns it.
#pragma once

#include <cstdint>
#include <mutex>

#include "Platform/GIKit/EnlightenKit.h"

class LudexGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    // Output kinds.
    enum
    {
        kIrradiance = 0,
        kDirectionality = 1
    };

    // A kit allocation; the format code is 11 for a shared-exponent irradiance output, else 3.
    static LudexGPUTextureUpdater* Create(int32_t formatCode, int32_t rowBytes, void* systemCoreData, void* texels,
        int32_t colorSpace, int32_t outputKind);

    void Release() override;
    void* GetTexels() override { return m_Texels; }
    int32_t GetRowBytes() override { return m_RowBytes; }
    int32_t GetTextureIndex() override { return 0; }
    bool IsReady() override { return true; }
    // The kit's writes hold the image lock, when one is set.
    void BeginUpdate() override
    {
        if (m_ImageLock != nullptr)
            m_ImageLock->lock();
    }
    void EndUpdate() override
    {
        if (m_ImageLock != nullptr)
            m_ImageLock->unlock();
    }
    void SetImageLock(std::mutex* lock) { m_ImageLock = lock; }
    void Lock() override {}
    void Unlock() override {}
    bool HasFormat(int32_t formatCode) override { return formatCode == m_FormatCode; }

    int32_t GetFormatCode() const { return m_FormatCode; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetOutputKind() const { return m_OutputKind; }
    void* GetSystemCoreData() const { return m_SystemCoreData; }

private:
    LudexGPUTextureUpdater() = default;
    ~LudexGPUTextureUpdater() override = default;

    int32_t m_FormatCode = Enlighten::kTextureFormatRGBA8;
    int32_t m_RowBytes = 0;
    void* m_SystemCoreData = nullptr;
    void* m_Texels = nullptr;
    int32_t m_ColorSpace = 0;
    int32_t m_OutputKind = kIrradiance;
    std::mutex* m_ImageLock = nullptr;
};

class LudexGPUTexture : public Enlighten::IGpuTexture
{
public:
    // Null in, null out.
    static LudexGPUTexture* Create(LudexGPUTextureUpdater* updater);
    // Releases the updater, then the texture.
    void Release() override;
    Enlighten::IGpuTextureUpdater* GetTextureUpdater() override { return m_Updater; }

private:
    explicit LudexGPUTexture(LudexGPUTextureUpdater* updater) : m_Updater(updater) {}
    ~LudexGPUTexture() override = default;

    LudexGPUTextureUpdater* m_Updater;
};
