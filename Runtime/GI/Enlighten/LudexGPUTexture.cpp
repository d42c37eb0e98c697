/*
 * Creates and frees the kit's two texture handles, both built in place in blocks from the kit's
 * allocator. An updater is filled in after construction and then handed to a texture, whose
 * Release releases it too, so the updater must not be released separately after that.
 */
#include "Runtime/GI/Enlighten/LudexGPUTexture.h"

#include <new>

LudexGPUTextureUpdater* LudexGPUTextureUpdater::Create(int32_t formatCode, int32_t rowBytes, void* systemCoreData,
    void* texels, int32_t colorSpace, int32_t outputKind)
{
    void* memory = Geo::AlignedMalloc(sizeof(LudexGPUTextureUpdater), 8, "Runtime/GI/Enlighten/LudexGPUTextureUpdater",
        __LINE__, "LudexGPUTextureUpdater");
    if (memory == nullptr)
        return nullptr;
    LudexGPUTextureUpdater* updater = new (memory) LudexGPUTextureUpdater();
    updater->m_FormatCode = formatCode;
    updater->m_RowBytes = rowBytes;
    updater->m_SystemCoreData = systemCoreData;
    updater->m_Texels = texels;
    updater->m_ColorSpace = colorSpace;
    updater->m_OutputKind = outputKind;
    return updater;
}

void LudexGPUTextureUpdater::Release()
{
    this->~LudexGPUTextureUpdater();
    Geo::AlignedFree(this, "Runtime/GI/Enlighten/LudexGPUTextureUpdater", __LINE__, "LudexGPUTextureUpdater this");
}

LudexGPUTexture* LudexGPUTexture::Create(LudexGPUTextureUpdater* updater)
{
    if (updater == nullptr)
        return nullptr;
    void* memory = Geo::AlignedMalloc(sizeof(LudexGPUTexture), 8, "Runtime/GI/Enlighten/LudexGPUTexture", __LINE__,
        "LudexGPUTexture");
    // When the allocation fails the updater has not been taken over and still belongs to the
    // caller.
    return memory != nullptr ? new (memory) LudexGPUTexture(updater) : nullptr;
}

void LudexGPUTexture::Release()
{
    if (m_Updater != nullptr)
    {
        m_Updater->Release();
        m_Updater = nullptr;
    }
    this->~LudexGPUTexture();
    Geo::AlignedFree(this, "Runtime/GI/Enlighten/LudexGPUTexture", __LINE__, "LudexGPUTexture this");
}
