/*
 * Finds or makes the GL record behind a texture id, and keeps a second table with the tile
 * geometry of sparse textures. Records live in the engine's shared id map; GetResource adds a GL
 * name to a record on first use. CreateSparseTexture fills in the record, binds it, has ApiGLES
 * make the storage and then notes the tile size, which UpdateSparseTextureTile later needs to
 * place a tile. An id without such a note is ignored by the update.
 */
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"

#include <algorithm>
#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    // Map nodes do not move, so a pointer from FindSparseTexture survives changes to other ids and
    // ends when its own entry is erased.
    typedef std::map<TextureID, SparseTextureRecordGLES, std::less<TextureID>,
        stl_allocator<std::pair<const TextureID, SparseTextureRecordGLES>, kMemGfxDeviceId>>
        SparseTextureMap;

    // Holds an entry only after sparse creation has succeeded, so presence here means the tile
    // size is known.
    RuntimeStatic<SparseTextureMap, true> s_SparseTextures(kMemGfxDevice, 16, "GfxDevice", "SparseTextures");

    // kMaxID itself is still valid. Past it, the two map calls are made just for their error
    // reports, where CheckID makes one.
    bool InRange(TextureID id)
    {
        if (id <= GfxResourceIDMap::kMaxID)
            return true;
        // Both halves of a failed lookup-and-store report the id.
        GetTextureIdMap().GetResource(id);
        GetTextureIdMap().SetResource(id, nullptr);
        return false;
    }

    // Through the device, not the GL wrapper alone: a bind behind the device's back would leave its
    // unit record naming the old texture, and a later bind of that one would be skipped.
    void BindOnUnitZero(GfxDevice& device, TextureID id)
    {
        const GfxTextureParam binding = {0, -1, 0, id};
        device.SetTextures(kShaderFragment, 1, &binding);
    }

    TextureRecordGLES* FindOrCreate(TextureID id)
    {
        // An id the map cannot store gets no record: a fresh one handed out unstored could never be
        // found or deleted again, so each lookup would leak a record and its GL name.
        if (!InRange(id))
            return nullptr;
        if (TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id))
            return record;
        // Stored before it is returned, so the next lookup of the id finds this record.
        TextureRecordGLES* record = TextureIdMapGLES::NewRecord();
        GetTextureIdMap().SetResource(id, record);
        return record;
    }
}

bool TextureIdMapGLES::CheckID(TextureID id)
{
    if (id <= GfxResourceIDMap::kMaxID)
        return true;
    // The map's own lookup reports the id, with the map's source location.
    GetTextureIdMap().GetResource(id);
    return false;
}

// The texture name starts at 0, which is how GetResource knows that it still has to generate one.
// The other values describe a 1x1x1 texture with a single level.
TextureRecordGLES* TextureIdMapGLES::NewRecord()
{
    // Allocated under the source name the memory reports use for texture records.
    TextureRecordGLES* record = ::ludex_memory_detail::LabelledNew<TextureRecordGLES>{kMemGfxDevice,
        "Runtime/GfxDevice/opengles/TextureIdMapGLES", 18}();
    *record = {0, 0, GL_TEXTURE_2D, 8, 1, 1, 1, 1, 0, 0, false};
    return record;
}

// Frees the record alone, under the label it was allocated with. The id map is not told, so the
// caller has to clear the id's entry, and the GL texture needs its own deletion.
void TextureIdMapGLES::DeleteRecord(TextureRecordGLES* record)
{
    LUDEX_DELETE(record, kMemGfxDevice);
}

TextureRecordGLES* TextureIdMapGLES::FindRecord(TextureID id)
{
    // Tested before the map is asked, because the map's lookup would log an id this large and a
    // plain find should stay quiet.
    if (id > GfxResourceIDMap::kMaxID)
        return nullptr;
    return static_cast<TextureRecordGLES*>(GetTextureIdMap().GetResource(id));
}

void TextureIdMapGLES::SetRecord(TextureID id, TextureRecordGLES* record)
{
    GetTextureIdMap().SetResource(id, record);
}

TextureRecordGLES* TextureIdMapGLES::GetRecord(TextureID id)
{
    return FindOrCreate(id);
}

TextureRecordGLES* TextureIdMapGLES::GetResource(ApiGLES& api, GLenum target, TextureID id)
{
    TextureRecordGLES* record = FindOrCreate(id);
    // Also catches a record made earlier by GetRecord, which has no GL name yet. The target is set
    // together with the name and kept from then on, so a later call with another target does not
    // change it.
    if (record && record->texture == 0)
    {
        record->texture = api.GenTexture();
        record->target = target;
    }
    return record;
}

// Forgets the tile geometry only; the record and its GL texture remain. An id that has no entry is
// no error.
void DeleteSparseTexture(TextureID id)
{
    s_SparseTextures->erase(id);
}

const SparseTextureRecordGLES* FindSparseTexture(TextureID id)
{
    const auto found = s_SparseTextures->find(id);
    return found == s_SparseTextures->end() ? nullptr : &found->second;
}

SparseTextureInfo CreateSparseTexture(ApiGLES& api, GfxDevice& device, TextureID id, int width, int height,
    GraphicsFormat format, int mipCount)
{
    // Dropped first, so that a failed creation leaves no old tile size behind for later updates to
    // use.
    DeleteSparseTexture(id);
    TextureRecordGLES* record = TextureIdMapGLES::GetResource(api, GL_TEXTURE_2D, id);
    if (record == nullptr)
        return SparseTextureInfo{1, 1};
    ReleaseConstantTexelsGLES(api, *record);
    record->format = format;
    record->width = width;
    record->height = height;
    record->depth = 1;
    record->mipCount = mipCount;
    // The creation call below is given a target and no texture name, so the texture has to be
    // bound beforehand.
    BindOnUnitZero(device, id);
    int tileWidth = 0, tileHeight = 0, sparseLevels = 0;
    if (!api.CreateSparseTexture(GL_TEXTURE_2D, mipCount, format, width, height, &tileWidth, &tileHeight,
            &sparseLevels))
        return SparseTextureInfo{1, 1};
    (*s_SparseTextures)[id] = {id, width, height, tileWidth, tileHeight, sparseLevels, format};
    return SparseTextureInfo{tileWidth, tileHeight};
}

void UpdateSparseTextureTile(ApiGLES& api, GfxDevice& device, TextureID id, int tileX, int tileY, int mip,
    const void* data)
{
    const SparseTextureRecordGLES* sparse = FindSparseTexture(id);
    if (sparse == nullptr)
        return;
    TextureRecordGLES* record = TextureIdMapGLES::GetResource(api, GL_TEXTURE_2D, id);
    if (record == nullptr)
        return;
    BindOnUnitZero(device, id);
    // Tile coordinates count tiles: with a tile width of 128, tileX 2 starts at texel 256.
    const int x = tileX * sparse->tileWidth;
    const int y = tileY * sparse->tileHeight;
    // Levels from sparseLevels on belong to the mip tail, which is not committed tile by tile.
    // Committing comes before the upload, since the texels need memory behind them first.
    if (mip < sparse->sparseLevels)
        api.TexPageCommitment(record->target, mip, x, y, 0, sparse->tileWidth, sparse->tileHeight, 1, data != nullptr);
    if (data == nullptr)
        return;
    const int levelWidth = std::max(sparse->width >> mip, 1);
    const int levelHeight = std::max(sparse->height >> mip, 1);
    // Tiles at the edge are cut to the level. For a width of 256 and tiles of 128, level 2 is 64
    // wide: tile 0 uploads 64 texels, while tile 1 starts at 128, gives -64 and is skipped.
    const int width = std::min(sparse->tileWidth, levelWidth - x);
    const int height = std::min(sparse->tileHeight, levelHeight - y);
    if (width <= 0 || height <= 0)
        return;
    // The byte size comes from the cut region, so data for an edge tile is taken to be packed at
    // that smaller size.
    api.UpdateTextureRegion(record->texture, record->target, sparse->format, mip, x, y, 0, width, height, 1,
        static_cast<int>(ComputeTextureSize(width, height, sparse->format)), data);
}
