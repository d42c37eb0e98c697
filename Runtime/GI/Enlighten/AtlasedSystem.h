// A GI system drawn into a shared atlas: the atlas record counts its systems and flags which of its
// three textures (irradiance, directionality, RGBX) got new pixels.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Platform/GIKit/EnlightenKit.h"

class LudexGPUTexture;

struct AtlasTextureRecord
{
    // Instance IDs: [0] irradiance, [1] directionality, [2] RGBX; 0 when not created.
    int32_t textures[3];
    // Set by the kit's workers, read and cleared on the main thread.
    std::atomic<bool> dirty[3];
    std::atomic<bool> uploaded[3];
    std::atomic<int32_t> systemCount;
    // Held while the kit writes a system's pixels and while the main thread uploads the images.
    std::mutex imageLock;

    // No textures, flags clear, one system (the one that makes the record).
    void Init();
    // Destroys the textures once no system uses the record; the caller frees the record.
    void Release();
};

class AtlasedSystem : public Enlighten::CpuSystem
{
public:
    AtlasedSystem(const Enlighten::InputWorkspace* workspace, const Enlighten::PrecomputedVisibilityData* visibility)
        : Enlighten::CpuSystem(workspace, visibility)
    {
    }
    // Drops the system's share of the atlas record and releases both GPU textures.
    ~AtlasedSystem() override;
    // Hands the solve to the textures and flags the atlas; the result is the directionality output's flag.
    bool UpdateGpuTextures() override;

    AtlasTextureRecord* m_AtlasRecord = nullptr;
    LudexGPUTexture* m_IrradianceTexture = nullptr;
    LudexGPUTexture* m_DirectionalityTexture = nullptr;
};
