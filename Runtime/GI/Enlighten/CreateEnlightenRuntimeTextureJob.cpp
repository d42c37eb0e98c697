/*
 * Turns the data of one GI system into a readable view texture. Run creates the texture, fills it
 * on a 32-bit or a float path, and uploads it only if the fill succeeded. Irradiance and
 * directionality are cut out of an atlas texture under its image lock, while the other types are
 * copied from the system's own data, tile by tile for a terrain. CreateTexture must come before
 * the fill, since it sets both the source and the result.
 */
#include "Runtime/GI/Enlighten/CreateEnlightenRuntimeTextureJob.h"

#include <cmath>
#include <mutex>
#include <vector>

#include "Runtime/GI/Enlighten/AtlasedSystem.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/Graphics/Image/PixelPacking.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Color.h"

namespace
{
    EnlightenSceneMapping* ActiveMapping()
    {
        LightmapSettings* settings = GetLightmapSettings();
        return settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
    }

    bool IsOutputType(int32_t type)
    {
        return type == kGITextureTypeIrradiance || type == kGITextureTypeDirectionality;
    }

    // The terrain grid the system is the first tile of: its first system index and tile counts.
    bool FindTiles(EnlightenSceneMapping& mapping, const Hash128& guid, int& first, int& tx, int& ty)
    {
        for (const EnlightenTerrainChunksInformation& terrain : mapping.GetTerrainChunks())
        {
            // The stored index is checked against the current system count before it is used to
            // index the systems.
            if (terrain.firstSystemId < 0 || terrain.firstSystemId >= mapping.GetSystemCount())
                continue;
            if (mapping.GetSystems()[size_t(terrain.firstSystemId)].inputSystemHash == guid)
            {
                first = terrain.firstSystemId;
                tx = terrain.numChunksInX;
                ty = terrain.numChunksInY;
                // A grid with a zero or negative count is reported as no grid, so callers handle
                // the system as a single tile.
                return tx > 0 && ty > 0;
            }
        }
        return false;
    }

    // Gives 0 when the system has no renderers.
    int32_t FirstRendererOf(EnlightenSceneMapping& mapping, int systemIndex)
    {
        const EnlightenRendererInformation* renderers = mapping.GetRenderersInSystem(systemIndex);
        return renderers != nullptr && mapping.GetRendererCountInSystem(systemIndex) > 0
            ? renderers->renderer.GetInstanceID()
            : 0;
    }
}

CreateEnlightenRuntimeTextureJob::CreateEnlightenRuntimeTextureJob(EnlightenRuntimeManager& runtime, int32_t kind,
    const Hash128& key, const Hash128& guid)
    : manager(runtime), type(kind), textureKey(key), systemGUID(guid)
{
}

CreateEnlightenRuntimeTextureJob::~CreateEnlightenRuntimeTextureJob()
{
    // Drops only the job's own reference; the one Run handed out stays with its caller.
    if (result != nullptr)
        result->Release();
}

// Starts from the size of one tile and enlarges it only when the system is the first tile of a
// terrain; any other system keeps its own size. For 2 x 3 tiles of 33 x 33 texels, an output type
// gives 65 x 97 because of the shared borders, and any other type gives 66 x 99.
bool CreateEnlightenRuntimeTextureJob::GetViewSize(EnlightenSceneMapping& mapping, int32_t& width, int32_t& height,
    int32_t& tileWidth, int32_t& tileHeight) const
{
    if (!GetSystemTextureSize(manager, systemGUID, type, tileWidth, tileHeight))
        return false;
    width = tileWidth;
    height = tileHeight;
    int first = 0, tx = 0, ty = 0;
    if (!FindTiles(mapping, systemGUID, first, tx, ty))
        return true;
    if (IsOutputType(type))
    {
        // Neighbouring tiles share their border texels.
        width = tx * (tileWidth - 1) + 1;
        height = ty * (tileHeight - 1) + 1;
    }
    else
    {
        width = tileWidth * tx;
        height = tileHeight * ty;
    }
    return true;
}

void CreateEnlightenRuntimeTextureJob::CreateTexture()
{
    EnlightenSceneMapping* mapping = ActiveMapping();
    const EnlightenSystemInformation* system = mapping != nullptr ? mapping->FindSystem(systemGUID) : nullptr;
    int32_t width = 0, height = 0, tileWidth = 0, tileHeight = 0;
    if (system == nullptr || !GetViewSize(*mapping, width, height, tileWidth, tileHeight))
        return;
    // Only the output types read from an atlas; for the others the source stays null and is not
    // used.
    if (IsOutputType(type))
        sourceTexture = manager.GetSystemOutputTexture(system->radiositySystemHash,
            type == kGITextureTypeIrradiance ? 0 : 1);
    Texture2D* texture = BuildSystemTexture(width, height, type);
    if (texture == nullptr)
        return;
    // This is the job's reference, matched by the release in the destructor.
    texture->Retain();
    result = texture;
}

int32_t CreateEnlightenRuntimeTextureJob::FillTexture()
{
    // Emission and irradiance take the float path only while the irradiance format is RGB9e5;
    // otherwise they go through the 32-bit path like the other types.
    const bool floats = (type == kGITextureTypeEmissive || type == kGITextureTypeIrradiance) &&
        IsGIIrradianceFormatRGB9e5();
    return floats ? FillFloat() : Fill32Bit();
}

Texture2D* CreateEnlightenRuntimeTextureJob::Run()
{
    CreateTexture();
    const int32_t status = FillTexture();
    // The fill reports a status even when no texture was created, so a failed creation also ends
    // here with null.
    if (status != kFilled || result == nullptr)
        return nullptr;
    result->Apply(false, false);
    // The second reference belongs to the caller and keeps the texture alive after the job is
    // destroyed.
    result->Retain();
    return result;
}

// Width and height are those of one tile, while the buffer must hold the whole grid. Each tile is
// copied to a scratch buffer and then row by row into its cell. The first tile without data or a
// valid cell ends the fill, and the caller then discards the partly written image.
int32_t CreateEnlightenRuntimeTextureJob::FillTiles(EnlightenSceneMapping& mapping, int32_t width, int32_t height,
    void* texels)
{
    ColorRGBA32* image = static_cast<ColorRGBA32*>(texels);
    int first = 0, tx = 0, ty = 0;
    if (!FindTiles(mapping, systemGUID, first, tx, ty))
        return CopySystemTextureData(manager, systemGUID, type, image, width * height) ? kFilled : kNoData;
    auto& systems = mapping.GetSystems();
    // The scale-offsets of all chunks are looked up with the renderer of the first tile.
    const int32_t terrain = FirstRendererOf(mapping, first);
    const int32_t imageWidth = width * tx;
    std::vector<ColorRGBA32> tile(size_t(width) * size_t(height));
    for (int j = 0; j < tx * ty; ++j)
    {
        // The sum is made in 64 bits so that it cannot overflow before the range check.
        const int64_t index = int64_t(first) + j;
        Vector4f scaleOffset;
        if (index >= mapping.GetSystemCount())
            return kNoData;
        const Hash128 guid = systems[size_t(index)].inputSystemHash;
        if (!CopySystemTextureData(manager, guid, type, tile.data(), width * height) ||
            !mapping.GetTerrainChunkScaleOffset(terrain, guid, scaleOffset))
            return kNoData;
        // The offset divided by the scale is the cell number: scale 0.25 and offset 0.5 give
        // column 2. Adding a half before the floor absorbs small float errors, so 1.9999 also
        // becomes 2.
        const int column = int(std::floor(scaleOffset.z / scaleOffset.x + 0.5f));
        const int row = int(std::floor(scaleOffset.w / scaleOffset.y + 0.5f));
        if (column < 0 || column >= tx || row < 0 || row >= ty)
            return kNoData;
        // Rows are spaced by the full image width. With 4 x 4 tiles in 2 columns, row 2 of the
        // tile at column 1, row 0 starts at texel 2 * 8 + 4 = 20.
        for (int32_t y = 0; y < height; ++y)
            std::copy_n(tile.data() + size_t(y) * size_t(width), size_t(width),
                image + (size_t(row) * size_t(height) + size_t(y)) * size_t(imageWidth) +
                    size_t(column) * size_t(width));
    }
    return kFilled;
}

std::unique_lock<std::mutex> CreateEnlightenRuntimeTextureJob::LockSourceImage(
    const EnlightenSystemInformation& system) const
{
    // The kit's workers write the atlas images under the same lock.
    AtlasedSystem* object = manager.FindSystemObject(system.radiositySystemHash);
    // The empty lock owns no mutex, so the caller can hold and drop it in the same way.
    if (object == nullptr || object->m_AtlasRecord == nullptr)
        return std::unique_lock<std::mutex>();
    return std::unique_lock<std::mutex>(object->m_AtlasRecord->imageLock);
}

int32_t CreateEnlightenRuntimeTextureJob::PrepareFill(FillTarget& target)
{
    target.mapping = ActiveMapping();
    if (!GetSystemTextureSize(manager, systemGUID, type, target.tileWidth, target.tileHeight))
        return kNoSize;
    target.system = target.mapping != nullptr ? target.mapping->FindSystem(systemGUID) : nullptr;
    if (target.system == nullptr)
        return kNotMapped;
    // The result can be ignored because the same size query has just succeeded.
    GetViewSize(*target.mapping, target.width, target.height, target.tileWidth, target.tileHeight);
    return kFilled;
}

int32_t CreateEnlightenRuntimeTextureJob::Fill32Bit()
{
    FillTarget target;
    const int32_t prepared = PrepareFill(target);
    if (prepared != kFilled)
        return prepared;
    EnlightenSceneMapping* mapping = target.mapping;
    const EnlightenSystemInformation* system = target.system;
    int32_t width = target.width, height = target.height;
    const int32_t tileWidth = target.tileWidth, tileHeight = target.tileHeight;
    std::vector<ColorRGBA32> texels(size_t(width) * size_t(height));
    if (IsOutputType(type))
    {
        // Held to the end of this block, so the atlas cannot change between rows of the copy; the
        // later write to the result needs no lock.
        std::unique_lock<std::mutex> lock = LockSourceImage(*system);
        if (sourceTexture == nullptr ||
            !sourceTexture->GetPixels32Block(system->atlasOffsetX, system->atlasOffsetY, width, height, 0,
                texels.data(), 0))
            return kNoSource;
    }
    else
    {
        // The tile size is passed, not the view size, since the grid is worked out again inside.
        const int32_t status = FillTiles(*mapping, tileWidth, tileHeight, texels.data());
        if (status != kFilled)
            return status;
    }
    if (result == nullptr)
        return kNoTexture;
    result->SetPixels32(0, texels.data(), int(texels.size()));
    return kFilled;
}

int32_t CreateEnlightenRuntimeTextureJob::FillFloat()
{
    FillTarget target;
    const int32_t prepared = PrepareFill(target);
    if (prepared != kFilled)
        return prepared;
    const EnlightenSystemInformation* system = target.system;
    int32_t width = target.width, height = target.height;
    std::vector<ColorRGBAf> texels;
    if (type == kGITextureTypeIrradiance)
    {
        texels.resize(size_t(width) * size_t(height));
        std::unique_lock<std::mutex> lock = LockSourceImage(*system);
        if (sourceTexture == nullptr ||
            !sourceTexture->GetPixels(system->atlasOffsetX, system->atlasOffsetY, width, height, 0, texels.data(), 0))
            return kNoSource;
    }
    else if (type == kGITextureTypeEmissive)
    {
        RadiosityData* record = nullptr;
        const Hash128 hash = manager.GetSystemGUIDHash(systemGUID);
        // The order of the tests matters: the record is looked at only after the lookup has
        // succeeded, and its data only when it has a system core.
        const uint8_t* data = hash.IsValid() && manager.FindRadiosityData(hash, record) && record->m_SystemCore
            ? record->m_EmissiveTextureData
            : nullptr;
        if (data == nullptr)
            return kNoData;
        // The emission of this one system: the core's size, whatever the tiles.
        width = record->m_SystemCore->outputWidth;
        height = record->m_SystemCore->outputHeight;
        texels.resize(size_t(width) * size_t(height));
        for (size_t i = 0; i < texels.size(); ++i)
        {
            // A texel is four half floats, 8 bytes, so texel 3 starts at byte 24. The copy into a
            // local array avoids any demand on the alignment of the data.
            uint16_t half[4];
            std::memcpy(half, data + i * 8, sizeof(half));
            texels[i] = ColorRGBAf(HalfToFloat(half[0]), HalfToFloat(half[1]), HalfToFloat(half[2]),
                HalfToFloat(half[3]));
        }
    }
    else
        return kNoData;
    if (result == nullptr)
        return kNoTexture;
    result->SetPixels(0, 0, width, height, int(texels.size()), texels.data(), 0, 0);
    return kFilled;
}
