// Textures of the OpenGL ES device.
#include <algorithm>
#include <cstring>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/GfxResourceIDMap.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsRules.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"

// Accepts ids up to and including the limit. A larger one is looked up only for the report, the
// result is dropped, and the callers treat false like a texture that does not exist.
bool ValidTextureIDForTexturesGLES(TextureID id)
{
    if (id <= kMaxTextureIDTexturesGLES)
        return true;
    GetTextureIdMap().GetResource(id);  // reports the id
    return false;
}

namespace
{
    // Copy errors name the device as their source.
    constexpr const char* kTextureLogSourceGLES = "Runtime/GfxDevice/opengles/GfxDeviceGLES";

    uint64_t LevelImageSizeGLES(int width, int height, int depth, GraphicsFormat format)
    {
        // The size of one slice times the slice count; a depth of 0 or less counts as one slice.
        return ComputeTextureSize(width, height, format) * static_cast<uint64_t>(std::max(depth, 1));
    }

    // True for packed two-byte formats with more than two channels. For these the upload keeps the
    // identity swizzle instead of the one in the format's description.
    bool SkipsSwizzleGLES(GraphicsFormat format)
    {
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
        return (desc.flags & kFormatPropertyPacked) && desc.blockSize == 2 &&
            desc.colorComponents + desc.alphaComponents > 2;
    }

    // Decodes the depth slices of one compressed level one after another into out.
    bool DecodeSlicesGLES(CompressedLevelDecoder decoder, GraphicsFormat source, GraphicsFormat expected, int width,
        int height, int depth, const uint8_t* data, dynamic_array<uint8_t>& out)
    {
        // The step through the input is measured in the source format; what the decoder writes can
        // have another size.
        const uint64_t sliceSize = ComputeTextureSize(width, height, source);
        dynamic_array<uint8_t> slice(kMemTempAlloc);
        out.clear();
        for (int z = 0; z < depth; ++z)
        {
            // The decoder returns the format it wrote. Another format than the expected one would
            // not fit the texture being filled, so decoding stops; out then holds just the slices
            // before it and must not be used.
            if (decoder(source, width, height, data + sliceSize * uint64_t(z), size_t(sliceSize), slice) != expected)
                return false;
            out.insert(out.end(), slice.begin(), slice.end());
        }
        return true;
    }

    // Whether pixels of one format can be converted into the other on the CPU: both uncompressed
    // formats that images hold.
    bool CanConvertOnUploadGLES(GraphicsFormat source, GraphicsFormat target)
    {
        // A pixel size of 0 marks a format the image code cannot hold, and the blit could not read
        // or write its rows.
        return !IsCompressedFormat(source) && !IsCompressedFormat(target) &&
            GetBytesPerPixelOfTextureFormat(GetTextureFormat(source)) != 0 &&
            GetBytesPerPixelOfTextureFormat(GetTextureFormat(target)) != 0;
    }

    // Converts `rows` rows of `width` pixels (a level's depth slices follow each other as rows) into
    // the target format with the image code's blit.
    bool ConvertOnUploadGLES(GraphicsFormat source, GraphicsFormat target, int width, int rows, const uint8_t* data,
        dynamic_array<uint8_t>& out)
    {
        // Each side gets the row size of its own format, as the pixel sizes may differ. A negative
        // row count makes an empty output.
        const uint32_t sourceRow = GetGraphicsFormatRowSize(width, source);
        const uint32_t targetRow = GetGraphicsFormatRowSize(width, target);
        out.resize_uninitialized(size_t(targetRow) * size_t(std::max(rows, 0)));
        // The image reference takes a writable pointer, hence the const_cast; this side is the
        // source of the blit.
        const ImageReference read(width, rows, int32_t(sourceRow), GetTextureFormat(source),
            const_cast<uint8_t*>(data));
        const ImageReference into(width, rows, int32_t(targetRow), GetTextureFormat(target), out.data());
        return ConvertImage(read, into);
    }

    // The constant swizzle of an upload whose texels are all one colour with every channel 0 or 255,
    // level after level: sampling it then gives that colour whatever the coordinates, filter and wrap
    // (the device has no border colour), and the rasteriser reads no texel. Only 8-bit RGBA uploads
    // of one 2D image and its mips: the GL components are the bytes in order, the format's swizzle
    // picks among them.
    bool ConstantTexelSwizzleGLES(const FormatDescGLES& gl, const int formatSwizzle[4], const uint8_t* data,
        uint64_t size, int swizzle[4])
    {
        // Sizes under 4 or not a multiple of 4 are refused, so each four-byte read below stays
        // inside the data.
        if (gl.externalFormat != GL_RGBA || gl.type != GL_UNSIGNED_BYTE || data == nullptr || size < 4 || size % 4)
            return false;
        uint32_t first;
        std::memcpy(&first, data, 4);
        for (uint64_t at = 4; at < size; at += 4)
        {
            // Copied out instead of read through a cast pointer, because the data need not be
            // aligned to four bytes.
            uint32_t texel;
            std::memcpy(&texel, data + at, 4);
            if (texel != first)
                return false;
        }
        int constant[4];
        for (int channel = 0; channel < 4; ++channel)
        {
            // Components 0 to 3 pick a byte of the texel, while higher ones are already constants.
            // In the result 4 stands for zero and 5 for one. The texel 255, 0, 0, 255 becomes {5,
            // 4, 4, 5} under the swizzle {0, 1, 2, 3}, and {4, 4, 5, 5} under {2, 1, 0, 3}.
            const int component = formatSwizzle[channel];
            const uint8_t value = component > 3 ? 0 : data[component];
            if (value != 0 && value != 255)
                return false;
            constant[channel] = component > 3 ? component : (value == 0 ? 4 : 5);
        }
        // The upload passes one array as both format swizzle and result. Writing it only after all
        // four channels have passed leaves the format's swizzle intact when the answer is false.
        std::memcpy(swizzle, constant, sizeof(constant));
        return true;
    }
}

// Textures.

namespace
{
    void ReportNoUploadFormatGLES(GraphicsFormat format)
    {
        ConsolePrintf("No supported upload format found for format %s (%d)\n", GetGraphicsFormatDesc(format).name,
            int(format));
    }
}

// Picks the format to store, sets the swizzle, makes the storage and then walks the data layer by
// layer and level by level. The texture must already be bound, as the swizzle is set by target
// alone. A refused format returns before the record is touched; a failed conversion returns after
// the record is filled and perhaps some levels are uploaded. The dimension is 2 for 2D, 3 for
// volumes, 4 for cubes, 5 for arrays and 6 for cube arrays.
bool UploadTextureImageGLES(ApiGLES& api, TextureRecordGLES& record, int dimension, const uint8_t* data,
    size_t sliceSize, int width, int height, int depth, int format, int mipCount)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat requested = static_cast<GraphicsFormat>(format);
    // A compressed format the device cannot sample is decoded level by level by the texture code;
    // an uncompressed one is converted into the compatible format the device takes.
    CompressedLevelDecoder decoder = nullptr;
    bool convert = false;
    dynamic_array<uint8_t> decoded(kMemTempAlloc);
    GraphicsFormat upload = requested;
    if (!caps.IsFormatSupported(requested, kUsageSample))
    {
        // Storage without pixels takes the compatible format as it is: there is nothing to decode.
        const bool storageOnly = data == nullptr;
        if (IsCompressedFormat(requested))
        {
            // With nothing the device takes in its place the upload ends at the refusal, without the warning.
            if (caps.FindCompatibleFormat(requested, kUsageSample) == kGraphicsFormatNone)
            {
                ReportNoUploadFormatGLES(requested);
                return false;
            }
            ReportFormatDecompression(requested);
            decoder = storageOnly ? nullptr : GetCompressedLevelDecoder();
            // With pixels, level 0 is decoded once here just to learn which format the decoder
            // produces. Those bytes are not uploaded: the loop below decodes each level again into
            // the same array.
            if (storageOnly)
                upload = caps.FindCompatibleFormat(requested, kUsageSample);
            else
                upload = decoder != nullptr
                    ? decoder(requested, width, height, data, LevelImageSizeGLES(width, height, 1, requested), decoded)
                    : kGraphicsFormatNone;
        }
        else
            upload = caps.FindCompatibleFormat(requested, kUsageSample);
        // Compressed storage without pixels must not count as a conversion, or the check below
        // would refuse it for its compressed source although no pixel needs converting.
        convert = decoder == nullptr && !(storageOnly && IsCompressedFormat(requested));
        // The substitute is checked as well, since a decoder may return a format the device cannot
        // sample.
        if (upload == kGraphicsFormatNone || !caps.IsFormatSupported(upload, kUsageSample) ||
            (convert && !CanConvertOnUploadGLES(requested, upload)))
        {
            ReportNoUploadFormatGLES(requested);
            return false;
        }
    }
    // The swizzle is the stored format's, also when the texels were converted into it: a swizzle left from
    // an earlier upload of this texture in another format would mis-sample them.
    const bool swizzles = GetCapsGLES(caps).hasTextureSwizzle;
    // The identity stays in place for formats that skip the swizzle, and is what replaces an
    // earlier constant swizzle on them.
    int swizzle[4] = {0, 1, 2, 3};
    if (swizzles && !SkipsSwizzleGLES(upload))
        std::memcpy(swizzle, GetGraphicsFormatDesc(upload).swizzle, sizeof(swizzle));
    // The bytes of one 2D image with its mips: 4x4 at four bytes a pixel with three levels is 64 +
    // 16 + 4 = 84. Only the constant test uses this sum.
    uint64_t imageSize = 0;
    for (int level = 0; level < std::max(mipCount, 1); ++level)
        imageSize += LevelImageSizeGLES(std::max(1, width >> level), std::max(1, height >> level), 1, upload);
    // Decoded and converted uploads are left out because their data is still in the requested
    // format, while the test reads it as the stored one.
    const bool constant = swizzles && dimension == 2 && depth <= 1 && decoder == nullptr && !convert &&
        ConstantTexelSwizzleGLES(api.translate->GetFormat(upload), swizzle, data, imageSize, swizzle);
    // A texture that had a constant swizzle needs a new one even when its format normally skips
    // this step; otherwise the old constant would go on hiding the new texels.
    if (swizzles && (constant || record.constantTexels || !SkipsSwizzleGLES(upload)))
        api.SetTextureSwizzle(record.target, swizzle);
    // Kept so that later partial writes and copies know they must first undo the swizzle through
    // ReleaseConstantTexelsGLES.
    record.constantTexels = constant;
    record.format = upload;
    record.width = width;
    record.height = height;
    const bool arrays = dimension == 5 || dimension == 6;
    const bool cube = dimension == 4;
    // A cube has six layers and an array has depth layers; for cube arrays depth already counts
    // faces, so two cubes give 12. A volume is one layer whose slices go up together, level by
    // level.
    const int layers = cube ? 6 : (arrays ? depth : 1);
    record.depth = cube ? 6 : depth;
    if (arrays || (api.translate->GetFormat(upload).flags & kFormatUsesStorage))
        record.mipCount = api.CreateTexture(record.texture, record.target, upload, mipCount, 1, width, height,
            record.depth);
    else
        record.mipCount = mipCount;

    // Without data only the storage is made (immutable storage already exists).
    if (data == nullptr && (arrays || (api.translate->GetFormat(upload).flags & kFormatUsesStorage)))
        return true;
    // Without data the cursor stays null throughout, and each level is passed on with its size but
    // no pixels.
    const uint8_t* cursor = data;
    for (int layer = 0; layer < layers; ++layer)
    {
        const uint8_t* layerStart = cursor;
        for (int level = 0; level < std::max(mipCount, 1); ++level)
        {
            // Each side halves on its own and stops at 1: 8x2 goes to 4x1, 2x1 and 1x1.
            const int w = std::max(1, width >> level);
            const int h = std::max(1, height >> level);
            // Only a volume loses depth from level to level; array layers and cube faces are
            // handled by the outer loop.
            const int d = arrays || cube ? 1 : std::max(1, depth >> level);
            // Measured in the requested format, because it moves the cursor through the caller's
            // data, not through the converted bytes.
            const uint64_t size = LevelImageSizeGLES(w, h, d, requested);
            if ((decoder != nullptr || convert) && cursor != nullptr)
            {
                // A conversion treats the slices of a level as one tall image: 16x16 with 4 slices
                // is 64 rows of 16 pixels. Decoding needs the slices one at a time.
                if (decoder != nullptr
                        ? !DecodeSlicesGLES(decoder, requested, upload, w, h, d, cursor, decoded)
                        : !ConvertOnUploadGLES(requested, upload, w, h * d, cursor, decoded))
                    return false;
                api.UploadTextureImage(record.texture, record.target, layer, upload, level, w, h, d,
                    static_cast<int>(decoded.size()), decoded.data());
            }
            else
                api.UploadTextureImage(record.texture, record.target, layer, upload, level, w, h, d,
                    static_cast<int>(size), cursor);
            if (cursor)
                cursor += size;
        }
        // A given slice size is the distance between layer starts and overrides the sum of the
        // levels, so padding is skipped: with 84 bytes of mips and a slice size of 96, the second
        // layer starts at byte 96. With 0 the layers follow each other directly.
        if (data && sliceSize != 0)
            cursor = layerStart + sliceSize;
    }
    return true;
}

// Gives the texture its format's own swizzle back. It has to run before texels are changed by
// anything but a full upload, because a constant swizzle would hide them. The flag is set only on
// devices with texture swizzles, so that is not tested again.
void ReleaseConstantTexelsGLES(ApiGLES& api, TextureRecordGLES& record)
{
    if (!record.constantTexels)
        return;
    record.constantTexels = false;
    // Formats that skip the swizzle on upload go back to the identity, not to the swizzle in their
    // description.
    const int identity[4] = {0, 1, 2, 3};
    // The swizzle applies to whatever is bound to the target, so the texture is bound for this
    // call and the previous binding is put back afterwards.
    const ApiGLES::BindingRestore restore = api.BindForWork(record.texture, record.target);
    api.SetTextureSwizzle(record.target,
        SkipsSwizzleGLES(record.format) ? identity : GetGraphicsFormatDesc(record.format).swizzle);
    api.RestoreBinding(restore);
}

void GfxDeviceGLES::UploadTextureImage(TextureID id, int dimension, const uint8_t* data, size_t sliceSize, int width,
    int height, int depth, int format, int mipCount)
{
    TextureRecordGLES* record = TextureIdMapGLES::GetRecord(id);
    if (record == nullptr)
        return;
    const GLenum target = GetTextureTargetForDimension(dimension);
    // The GL name and its target are set on the first upload; later uploads keep the recorded
    // target, whatever dimension they pass.
    if (record->texture == 0)
    {
        record->texture = m_Api.GenTexture();
        record->target = target;
    }
    m_DeviceState.AddPendingBarrier(kBarrierTextureUpdate, record->writeStamp);
    // Binds the texture on unit 0, which the swizzle call in UploadTextureImageGLES relies on.
    m_DeviceState.ActivateTextureUnit(record->texture, record->target, 0, -1);
    UploadTextureImageGLES(m_Api, *record, dimension, data, sliceSize, width, height, depth, format, mipCount);
}

void GfxDeviceGLES::UploadTexture2D(TextureID id, int dimension, const uint8_t* data, size_t, int width, int height,
    int format, int mipCount, uint32_t)
{
    // A single layer has no next layer to step to, so the slice size is 0.
    UploadTextureImage(id, dimension, data, 0, width, height, 1, format, mipCount);
}

void GfxDeviceGLES::UploadTextureCube(TextureID id, const uint8_t* data, size_t, size_t faceDataSize, int size,
    int format, int mipCount, uint32_t)
{
    // The face size is the step from one face to the next, each face holding all its mips.
    UploadTextureImage(id, 4, data, faceDataSize, size, size, 1, format, mipCount);
}

void GfxDeviceGLES::UploadTexture3D(TextureID id, const uint8_t* data, size_t, int width, int height, int depth,
    int format, int mipCount, uint32_t)
{
    // Passes no slice size: the slices of each level lie together in the data, level after level.
    UploadTextureImage(id, 3, data, 0, width, height, depth, format, mipCount);
}

void GfxDeviceGLES::UploadTexture2DArray(TextureID id, const uint8_t* data, size_t elementSize, int width, int height,
    int elementCount, int format, int mipCount, uint32_t)
{
    UploadTextureImage(id, 5, data, elementSize, width, height, elementCount, format, mipCount);
}

void GfxDeviceGLES::UploadTextureCubeArray(TextureID id, const uint8_t* data, size_t faceDataSize, int size,
    int cubeCount, int format, int mipCount, uint32_t)
{
    // Counts faces, not cubes: 3 cubes are 18 layers, each faceDataSize apart.
    UploadTextureImage(id, 6, data, faceDataSize, size, size, 6 * cubeCount, format, mipCount);
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID id, const uint8_t* data, size_t, int mipLevel, int x, int y,
    int width, int height, int format, uint32_t)
{
    TextureRecordGLES* record = TextureIdMapGLES::GetRecord(id);
    if (record == nullptr)
        return;
    if (record->texture == 0)
    {
        record->texture = m_Api.GenTexture();
        record->target = GL_TEXTURE_2D;
    }
    m_DeviceState.AddPendingBarrier(kBarrierTextureUpdate, record->writeStamp);
    m_DeviceState.ActivateTextureUnit(record->texture, record->target, 0, -1);
    // Comes before both update paths below, since a region written under a constant swizzle would
    // not show.
    ReleaseConstantTexelsGLES(m_Api, *record);
    const GraphicsFormat requested = static_cast<GraphicsFormat>(format);
    // The same search as for a full upload, so the region lands in the format the texture was
    // stored in. Getting the requested format back means the pixels can go up unchanged.
    const GraphicsFormat upload = GetGraphicsCaps().FindCompatibleFormat(requested, kUsageSample);
    if (upload == requested)
    {
        m_Api.UpdateTextureRegion(record->texture, record->target, requested, mipLevel, x, y, 0, width, height, 1,
            static_cast<int>(ComputeTextureSize(width, height, requested)), data);
        return;
    }
    // In the format the texture was made in: converted first.
    dynamic_array<uint8_t> converted(kMemTempAlloc);
    // Only uncompressed pairs can be converted, so a compressed region in a format the device does
    // not take ends here with no texel written.
    if (upload == kGraphicsFormatNone || data == nullptr || !CanConvertOnUploadGLES(requested, upload) ||
        !ConvertOnUploadGLES(requested, upload, width, height, data, converted))
        return;
    m_Api.UpdateTextureRegion(record->texture, record->target, upload, mipLevel, x, y, 0, width, height, 1,
        static_cast<int>(converted.size()), converted.data());
}

void GfxDeviceGLES::DeleteTexture(TextureID id)
{
    if (!ValidTextureIDForTexturesGLES(id))
        return;
    TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
    if (record == nullptr)
        return;
    DeleteSparseTexture(id);
    // Done while the name still exists: GL may hand a deleted name out again, and a stale cached
    // binding would then pass for the new texture.
    m_DeviceState.ForgetTexture(record->texture);
    TextureIdMapGLES::SetRecord(id, nullptr);
    m_Api.DeleteTexture(&record->texture);
    // The linear view is a second GL texture owned by the record and needs its own delete.
    if (record->linearView != 0)
        m_Api.DeleteTexture(&record->linearView);
    // Last, as the deletes above read the names from the record.
    TextureIdMapGLES::DeleteRecord(record);
}

// Finds both records and checks that a copy between them is possible. The two outputs are written
// only when it returns true.
bool GfxDeviceGLES::CheckCopyTextureCompatible(TextureID source, TextureID destination, TextureRecordGLES** outSource,
    TextureRecordGLES** outDestination)
{
    TextureRecordGLES* from = ValidTextureIDForTexturesGLES(source) ? TextureIdMapGLES::FindRecord(source) : nullptr;
    TextureRecordGLES* to = ValidTextureIDForTexturesGLES(destination)
        ? TextureIdMapGLES::FindRecord(destination)
        : nullptr;
    if (from == nullptr || from->texture == 0)
    {
        LUDEX_LOG_AT(kLogModeError, kTextureLogSourceGLES, __LINE__,
            "Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture "
            "that is not created yet?");
        return false;
    }
    // A destination record without a GL texture (never uploaded) is as missing: copying into name 0
    // would only raise a GL error with nothing copied.
    if (to == nullptr || to->texture == 0)
    {
        LUDEX_LOG_AT(kLogModeError, kTextureLogSourceGLES, __LINE__,
            "Graphics.CopyTexture could not find destination GL texture object. Maybe it is a "
            "RenderTexture that is not created yet?");
        return false;
    }
    // A GL image copy moves raw blocks without converting them, so formats may differ as long as
    // the block size agrees: two 4-byte formats pass, while 8 against 16 bytes is refused.
    const uint32_t fromBlock = GetBlockSize(from->format);
    const uint32_t toBlock = GetBlockSize(to->format);
    if (fromBlock != toBlock)
    {
        LUDEX_LOG_AT(kLogModeError, kTextureLogSourceGLES, __LINE__,
            "Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal "
            "formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
            static_cast<int>(m_Api.translate->GetFormat(from->format).internalFormat), static_cast<int>(fromBlock),
            static_cast<int>(m_Api.translate->GetFormat(to->format).internalFormat), static_cast<int>(toBlock));
        return false;
    }
    *outSource = from;
    *outDestination = to;
    return true;
}

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    TextureRecordGLES* from = nullptr;
    TextureRecordGLES* to = nullptr;
    if (!CheckCopyTextureCompatible(source, destination, &from, &to))
        return;
    // Only the destination needs this. A source with a constant swizzle still had its texels
    // uploaded, so the copy reads real data.
    ReleaseConstantTexelsGLES(m_Api, *to);
    const bool volume = to->target == GL_TEXTURE_3D;
    // The extent is either layers or slices, never both: a cube copies 6 layers of depth 1, a
    // volume with 8 slices copies 1 layer of depth 8. The mip count and size come from the source.
    m_Api.CopyImage(from->texture, from->target, 0, 0, 0, 0, 0, to->texture, to->target, 0, 0, 0, 0, 0,
        volume ? 1 : std::max(from->depth, 1), std::max(from->mipCount, 1), from->width, from->height,
        volume ? from->depth : 1);
}

void GfxDeviceGLES::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, TextureID destination,
    int destinationElement, int destinationMip)
{
    TextureRecordGLES* from = nullptr;
    TextureRecordGLES* to = nullptr;
    if (!CheckCopyTextureCompatible(source, destination, &from, &to))
        return;
    ReleaseConstantTexelsGLES(m_Api, *to);
    // Copies one whole level of one element. The size is that of the source level, at least 1: a
    // width of 256 at mip 3 is 32.
    m_Api.CopyImage(from->texture, from->target, sourceElement, sourceMip, 0, 0, 0, to->texture, to->target,
        destinationElement, destinationMip, 0, 0, 0, 1, 1, std::max(1, from->width >> sourceMip),
        std::max(1, from->height >> sourceMip), 1);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY,
    int width, int height, TextureID destination, int destinationElement, int destinationMip, int destinationX,
    int destinationY)
{
    TextureRecordGLES* from = nullptr;
    TextureRecordGLES* to = nullptr;
    if (!CheckCopyTextureCompatible(source, destination, &from, &to))
        return;
    // The rest of the destination shows its real texels again too, not just the copied region.
    ReleaseConstantTexelsGLES(m_Api, *to);
    // The element of a volume is its depth slice.
    m_Api.CopyImage(from->texture, from->target, sourceElement, sourceMip, sourceX, sourceY, sourceElement, to->texture,
        to->target, destinationElement, destinationMip, destinationX, destinationY, destinationElement, 1, 1, width,
        height, 1);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID id, void* nativeTexture, int dimension)
{
    // A null pointer means the texture is withdrawn, so this one call both sets and clears.
    if (nativeTexture == nullptr)
    {
        UnregisterNativeTexture(id);
        return;
    }
    TextureRecordGLES* record = TextureIdMapGLES::GetRecord(id);
    if (record == nullptr)
        return;
    // The pointer is not an address: its value is the GL texture name itself.
    const GLuint name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(nativeTexture));
    record->texture = name;
    // These texels did not come through the upload path, so no constant swizzle of this device's
    // applies to them.
    record->constantTexels = false;
    record->target = m_Api.GetTextureTarget(dimension, name);
}

// Drops the record and the bindings but does not delete the GL texture, which stays with whoever
// registered it. DeleteTexture is the one that also frees the GL name.
void GfxDeviceGLES::UnregisterNativeTexture(TextureID id)
{
    if (!ValidTextureIDForTexturesGLES(id))
        return;
    TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
    if (record == nullptr)
        return;
    m_DeviceState.ForgetTexture(record->texture);
    m_Api.UnbindTexture(record->texture);
    TextureIdMapGLES::SetRecord(id, nullptr);
    TextureIdMapGLES::DeleteRecord(record);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID id)
{
    const TextureRecordGLES* record = ValidTextureIDForTexturesGLES(id) ? TextureIdMapGLES::FindRecord(id) : nullptr;
    // The reverse of RegisterNativeTexture: the GL name as a pointer value. An unknown id gives
    // null, and so does a record whose name is still 0.
    return record ? reinterpret_cast<void*>(static_cast<uintptr_t>(record->texture)) : nullptr;
}

// Asks GL about the framebuffer bound at this moment instead of the device's records, so the
// answer depends on when it is called.
void* GfxDeviceGLES::GetBoundColorAttachmentTexture()
{
    if (m_Api.glGetFramebufferAttachmentParameteriv == nullptr)
        return nullptr;
    GLint type = 0, name = 0;
    m_Api.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // A renderbuffer, or nothing attached, gives null; a renderbuffer's name must not be taken for
    // a texture's.
    if (type != GL_TEXTURE)
        return nullptr;
    m_Api.glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
        GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return reinterpret_cast<void*>(static_cast<uintptr_t>(name));
}

SparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID id, int width, int height, int format, int mipCount)
{
    // The leading :: picks the free function; without it the name would resolve to this member.
    return ::CreateSparseTexture(m_Api, *this, id, width, height, static_cast<GraphicsFormat>(format), mipCount);
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID id, int tileX, int tileY, int mip, const uint8_t* data, int, int)
{
    ::UpdateSparseTextureTile(m_Api, *this, id, tileX, tileY, mip, data);
}

void GfxDeviceGLES::SetTextureName(TextureID id, const char* name)
{
    const TextureRecordGLES* record = ValidTextureIDForTexturesGLES(id) ? TextureIdMapGLES::FindRecord(id) : nullptr;
    // A label can only be put on an existing GL object, so a record with no texture yet is passed
    // over.
    if (record && record->texture != 0 && name)
        m_Api.SetObjectLabel(kObjectTexture, record->texture, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (surface == nullptr || name == nullptr || surface->isBackBuffer || !GetCapsGLES(GetGraphicsCaps()).hasDebugLabel)
        return;
    const TextureRecordGLES* record = surface->textureID != 0
        ? TextureIdMapGLES::FindRecord(surface->textureID)
        : nullptr;
    // The texture is preferred; a surface without one is labelled through its renderbuffer, if it
    // has that.
    if (record && record->texture != 0)
        m_Api.SetObjectLabel(kObjectTexture, record->texture, name);
    else if (static_cast<RenderSurfaceGLES*>(surface)->renderbuffer != 0)
        m_Api.SetObjectLabel(kObjectRenderbuffer, static_cast<RenderSurfaceGLES*>(surface)->renderbuffer, name);
}

// Runs a plugin's texture update as two callbacks around an upload. The first may leave a pixel
// pointer at the start of the shared block, and the second follows once those pixels have been
// handed over.
void GfxDeviceGLES::IssuePluginCustomTextureUpdate(GfxPluginEventCallback callback, void* updateParams)
{
    if (callback == nullptr || updateParams == nullptr)
        return;
    uint8_t* record = static_cast<uint8_t*>(updateParams);
    // The first byte tells the two layouts apart; the block shared with the plugin starts 8 bytes
    // in. The texture id lies at 0x08 in version 2 and at 0x0C otherwise.
    const bool version2 = record[0] != 0;
    uint8_t* shared = record + 8;
    uint32_t id = 0;
    std::memcpy(&id, shared + (version2 ? 0x08 : 0x0C), 4);
    TextureRecordGLES* texture = ValidTextureIDForTexturesGLES(id) ? TextureIdMapGLES::FindRecord(id) : nullptr;
    if (texture == nullptr)
        return;
    const uint32_t format = texture->format;
    uint32_t width = static_cast<uint32_t>(texture->width);
    uint32_t height = static_cast<uint32_t>(texture->height);
    // The row size of an image one pixel wide is the size of a pixel.
    const uint32_t bytesPerPixel = static_cast<uint32_t>(
        GetRowSizeFromWidthAndFormat(1, GetTextureFormat(texture->format)));
    // Format, width, height and pixel size follow each other from here in four-byte steps, at
    // 0x14, 0x18, 0x1C and 0x20 in version 2.
    const size_t base = version2 ? 0x14 : 0x10;
    std::memcpy(shared + base, &format, 4);
    std::memcpy(shared + base + 4, &width, 4);
    std::memcpy(shared + base + 8, &height, 4);
    std::memcpy(shared + base + 12, &bytesPerPixel, 4);
    // The pointer is cleared first, so that a value left from before is not taken for the plugin's
    // pixels.
    void* cleared = nullptr;
    std::memcpy(shared, &cleared, sizeof(cleared));
    callback(version2 ? 9 : 7, shared);
    void* pixels = nullptr;
    std::memcpy(&pixels, shared, sizeof(pixels));
    if (pixels)
    {
        // This upload does not go through UploadTextureImageGLES, so an earlier constant swizzle
        // has to be removed here.
        ReleaseConstantTexelsGLES(m_Api, *texture);
        // Width and height are read back because the callback can change them; the format stays
        // the record's.
        std::memcpy(&width, shared + base + 4, 4);
        std::memcpy(&height, shared + base + 8, 4);
        m_Api.UploadTextureImage(texture->texture, texture->target, 0, texture->format, 0, static_cast<int>(width),
            static_cast<int>(height), 1,
            static_cast<int>(ComputeTextureSize(static_cast<int>(width), static_cast<int>(height), texture->format)),
            pixels);
    }
    // Sent even when no pixels came back, so each first call is paired with a second.
    callback(version2 ? 10 : 8, shared);
}
