// Builds a view texture of one GI system: sized from the system's data (a tiled terrain system over
// all its tiles), created, filled from the data or from the atlas output texture, and uploaded.
// Main thread; the job holds a reference on the texture it made.
#pragma once

#include <cstdint>
#include <mutex>

#include "Runtime/Utilities/Hash128.h"

class EnlightenRuntimeManager;
class EnlightenSceneMapping;
struct EnlightenSystemInformation;
class Texture2D;

struct CreateEnlightenRuntimeTextureJob
{
    // Fill statuses: 0 filled; 2 no size; 3 system not in the scene mapping; 4 no or unreadable
    // source texture; 5 no data; 6 no texture.
    enum Status
    {
        kFilled = 0,
        kNoSize = 2,
        kNotMapped = 3,
        kNoSource = 4,
        kNoData = 5,
        kNoTexture = 6
    };

    CreateEnlightenRuntimeTextureJob(EnlightenRuntimeManager& manager, int32_t type, const Hash128& textureKey,
        const Hash128& systemGUID);
    ~CreateEnlightenRuntimeTextureJob();
    CreateEnlightenRuntimeTextureJob(const CreateEnlightenRuntimeTextureJob&) = delete;
    CreateEnlightenRuntimeTextureJob& operator=(const CreateEnlightenRuntimeTextureJob&) = delete;

    // A new reference to the filled texture, or null.
    Texture2D* Run();

    void CreateTexture();
    int32_t FillTexture();
    int32_t Fill32Bit();
    int32_t FillFloat();

    EnlightenRuntimeManager& manager;
    int32_t type;
    Hash128 textureKey;
    Hash128 systemGUID;
    Texture2D* sourceTexture = nullptr;
    Texture2D* result = nullptr;

private:
    // What both fills start from: the mapping, the system's entry and the view's and tile's sizes.
    struct FillTarget
    {
        EnlightenSceneMapping* mapping = nullptr;
        const EnlightenSystemInformation* system = nullptr;
        int32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
    };
    int32_t PrepareFill(FillTarget& target);
    // Held while the atlas is read; none when the system has no atlas.
    std::unique_lock<std::mutex> LockSourceImage(const EnlightenSystemInformation& system) const;
    // The view's size over all tiles; false without data.
    bool GetViewSize(EnlightenSceneMapping& mapping, int32_t& width, int32_t& height, int32_t& tileWidth,
        int32_t& tileHeight) const;
    int32_t FillTiles(EnlightenSceneMapping& mapping, int32_t width, int32_t height, void* texels);
};
