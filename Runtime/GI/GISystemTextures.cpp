/*
 * Turns one system's GI data into engine textures and raw texels. A type number picks a row of
 * texture settings, from which a cleared texture is built. Separately, a system GUID is resolved
 * through the manager to its radiosity record, which gives the size of a view and, for albedo,
 * emission and input points, its texels. The size query and the copy look the record up afresh on
 * each call and keep nothing between calls, so a size holds only as long as the record behind it.
 */
#include "Runtime/GI/GISystemTextures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/Word.h"

namespace
{
    // What one texture type maps to: the suffix ends the texture's name, lightmapFormat becomes
    // its usage mode, flags go to InitTexture, and point selects filter mode 0, while false leaves
    // the filter untouched.
    struct TextureTypeRow
    {
        const char* suffix;
        TextureFormat format;
        bool sRGB;
        int32_t lightmapFormat;
        uint32_t flags;
        bool point;
    };

    constexpr GraphicsFormat kViewFormatRGB9e5 = 73;

    // Number 8 has no row and lands in the default branch with other unlisted values. The row
    // returned there is still usable, so a caller may report the type and carry on.
    TextureTypeRow RowOf(int32_t type, bool& known)
    {
        known = true;
        switch (type)
        {
            case 0: return {" Charting", kTexFormatRGBA32, true, 0, 0, true};
            case 1: return {" Albedo", kTexFormatRGBA32, true, 0, 0, true};
            case 2: return {" Emissive fp16", kTexFormatRGBAHalf, false, 0, 0, true};
            case 3:
                // Irradiance is the one type whose format depends on the device. Format and
                // lightmap format change together, because RGB9e5 and RGBM encode the same colour
                // differently.
                if (GetGraphicsCaps().IsFormatSupported(kViewFormatRGB9e5, kUsageSample))
                    return {" Irradiance RGB9e5", kTexFormatRGB9e5Float, false, 0, 0, false};
                return {" Irradiance RGBM", kTexFormatRGBA32, false, 9, 0, false};
            case 4: return {" Realtime Directionality", kTexFormatRGBA32, false, 0, 0, false};
            case 5: return {" Baked", kTexFormatRGBA32, true, 2, 32, false};
            case 6: return {" Baked Dir", kTexFormatRGBA32, true, 0, 32, false};
            case 7: return {" Input Workspace", kTexFormatRGBA32, true, 0, 0, true};
            case 9: return {" Baked Albedo", kTexFormatARGB32, true, 0, 0, true};
            case 10: return {" Baked Emissive fp16", kTexFormatRGBAHalf, false, 0, 0, true};
            case 11: return {" Baked Charting", kTexFormatRGBA32, true, 0, 0, true};
            case 12: return {" Baked Texel Validity", kTexFormatRGBA32, true, 0, 0, true};
            case 13: return {" Baked UV Overlap", kTexFormatRGBA32, true, 0, 0, true};
            case 14: return {" Baked Lightmap Culling", kTexFormatRGBA32, true, 0, 0, true};
            default: known = false; return {"", kTexFormatRGBA32, true, 0, 0, false};
        }
    }

    RadiosityData* FindRecord(EnlightenRuntimeManager& manager, const Hash128& systemGUID)
    {
        // Two look-ups: the GUID gives a hash, and the hash gives the record. An invalid hash ends
        // the search before the second one.
        const Hash128 hash = manager.GetSystemGUIDHash(systemGUID);
        RadiosityData* record = nullptr;
        return hash.IsValid() && manager.FindRadiosityData(hash, record) ? record : nullptr;
    }

    // The albedo (type 1) or emission (type 2) data of a system and the core's output size.
    const uint8_t* MaterialData(EnlightenRuntimeManager& manager, const Hash128& systemGUID, int32_t type,
        int32_t& width, int32_t& height)
    {
        RadiosityData* record = FindRecord(manager, systemGUID);
        if (record == nullptr || record->m_SystemCore == nullptr)
            return nullptr;
        // Only data an update already wrote: asking for a view allocates nothing.
        const uint8_t* data = type == 1 ? record->m_AlbedoTextureData : record->m_EmissiveTextureData;
        // The size is asked for only once the data is known to exist, so a null result means
        // either no texels or no size.
        if (data == nullptr || !Enlighten::GetTextureSize(record->m_SystemCore, 1, width, height))
            return nullptr;
        return data;
    }

    bool CopyInputPoints(EnlightenRuntimeManager& manager, const Hash128& systemGUID, ColorRGBA32* destination,
        int32_t count)
    {
        HLRTManager* kit = manager.GetUpdateManager();
        RadiosityData* record = FindRecord(manager, systemGUID);
        const Enlighten::InputWorkspace* workspace = record != nullptr ? record->m_InputWorkspace : nullptr;
        if (kit == nullptr || workspace == nullptr)
            return false;
        // The kit gets the address of this local pointer, so the flush has to come before the
        // buffer is read and before this function returns.
        float* buffer = nullptr;
        Enlighten::CopyInputLightingBufferInfo info;
        info.system = Geo::GeoGuid{systemGUID.u64[0], systemGUID.u64[1]};
        info.buffer = &buffer;
        kit->EnqueueCopyInputLightingBuffer(info);
        kit->FlushCommands();
        // Clears the whole destination first: a grid sized by GetSystemTextureSize has more texels
        // than points, and the loop skips points the kit cannot give. Those texels stay
        // transparent black, while written ones have alpha 1. The max keeps a negative count from
        // becoming a huge size_t.
        std::fill_n(destination, size_t(std::max(count, 0)), ColorRGBA32(0, 0, 0, 0));
        const int32_t points = Enlighten::GetNumberOfPointsInInputWorkspace(workspace);
        for (int32_t i = 0; i < points && i < count; ++i)
        {
            Enlighten::InputWorkspaceDebugPoint point;
            float rgb[3] = {};
            if (!Enlighten::GetInputWorkspaceDebugPoint(workspace, i, point) ||
                !Enlighten::GetInputWorkspaceLitDebugPoint(workspace, buffer, i, rgb))
                continue;
            destination[i] = ColorRGBAf(rgb[0], rgb[1], rgb[2], 1.0f).ToColorRGBA32();
        }
        // The kit's copy command supplied the buffer, but freeing it falls to this function, after
        // the last point is read.
        Geo::AlignedFree(buffer, "Runtime/GI/Enlighten/CreateEnlightenRuntimeTextureJob", __LINE__, "inputBuffer");
        return true;
    }
}

Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t type)
{
    bool known = false;
    const TextureTypeRow row = RowOf(type, known);
    // An unknown type is logged, yet still gets a texture: RGBA32, sRGB and without a suffix.
    if (!known)
        ::LogFormattedWithMode(kLogModeError, "Runtime/GI/GIHelpers", __LINE__, 0,
            "Explicitly handle all the GI texture types in BuildSystemTexture.");
    const core::string name = FormatString("Ludex GI (%dx%d)", width, height) + row.suffix;
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    texture->Reset();
    texture->SetHideFlags(61);
    // The object already exists when initialisation fails. The caller sees only null and could not
    // release it, so it is destroyed here.
    if (!texture->InitTexture(width, height, row.format, row.flags, 1, -1, nullptr))
    {
        Object::DestroyObject(texture);
        return nullptr;
    }
    texture->SetName(name.c_str());
    texture->SetUsageMode(row.lightmapFormat);
    texture->SetWrapMode(1);
    texture->SetColorSpace(row.sRGB ? 1 : 0);
    if (row.point)
        texture->SetFilterMode(0);
    // The texel storage must be unshared before the write through const_cast, or the clear would
    // reach other holders of the same data. Apply follows the clear so that the zeros are what
    // gets uploaded.
    texture->UnshareTextureData();
    if (SharedTextureData* data = const_cast<SharedTextureData*>(texture->GetSharedTextureData()))
        std::memset(data->m_Data.data(), 0, data->m_Data.size());
    texture->Apply(false, false);
    return texture;
}

bool GetSystemTextureSize(EnlightenRuntimeManager& manager, const Hash128& systemGUID, int32_t type, int32_t& outWidth,
    int32_t& outHeight)
{
    // A charting view has one texel per output texel, so it takes its size from the irradiance
    // case.
    if (type == kGITextureTypeCharting)
        type = kGITextureTypeIrradiance;
    switch (type)
    {
        case kGITextureTypeAlbedo:
        case kGITextureTypeEmissive: return MaterialData(manager, systemGUID, type, outWidth, outHeight) != nullptr;
        case kGITextureTypeIrradiance:
        case kGITextureTypeDirectionality:
        {
            RadiosityData* record = FindRecord(manager, systemGUID);
            if (record == nullptr || record->m_SystemCore == nullptr)
                return false;
            outWidth = record->m_SystemCore->outputWidth;
            outHeight = record->m_SystemCore->outputHeight;
            return true;
        }
        case kGITextureTypeInputWorkspace:
        {
            RadiosityData* record = FindRecord(manager, systemGUID);
            const int32_t n = record != nullptr
                ? Enlighten::GetNumberOfPointsInInputWorkspace(record->m_InputWorkspace)
                : 0;
            if (n <= 0)
                return false;
            // Lays the points out in a nearly square grid. The height is rounded down after adding
            // one, so there is room for every point: 10 points give width 3 and height int(3.33 +
            // 1) = 4, or 12 texels. 9 points also give 3 by 4, with a spare row, and 2 points give
            // 1 by 3.
            int32_t c = int32_t(std::sqrt(float(n)));
            if (c < 2)
                c = 1;
            outWidth = c;
            outHeight = int32_t(float(n) / float(c) + 1.0f);
            return true;
        }
        default: return false;
    }
}

bool CopySystemTextureData(EnlightenRuntimeManager& manager, const Hash128& systemGUID, int32_t type,
    ColorRGBA32* destination, int32_t texelCount)
{
    if (type == kGITextureTypeAlbedo || type == kGITextureTypeEmissive)
    {
        int32_t width = 0, height = 0;
        const uint8_t* data = MaterialData(manager, systemGUID, type, width, height);
        // The product is taken in 64 bits so that it cannot overflow before the comparison. A
        // destination that is too small is left unwritten, and a larger one keeps its old texels
        // beyond the view.
        if (data == nullptr || int64_t(width) * height > texelCount)
            return false;
        std::memcpy(destination, data, size_t(width) * size_t(height) * 4);
        return true;
    }
    if (type == kGITextureTypeInputWorkspace)
        return CopyInputPoints(manager, systemGUID, destination, texelCount);
    // Charting, irradiance and directionality end here although GetSystemTextureSize can size
    // them, so a known size does not promise texels.
    return false;
}
