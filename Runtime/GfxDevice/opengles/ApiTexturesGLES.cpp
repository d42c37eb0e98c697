// Texture and sampler operations of ApiGLES. An operation that binds a texture for its own work
// restores the active unit's previous binding afterwards.
#include <algorithm>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Indexed by the result of EffectiveWrap: 0 repeats, 1 clamps, 2 mirrors and 3 mirrors once.
    // The last needs an extension, so EffectiveWrap replaces it where that is absent.
    const GLenum kWrapModes[4] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE_EXT};
    // Magnification never reads smaller mips, so filter settings 1 and 2 give the same mode.
    const GLenum kMagFilters[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
    const GLenum kMinFilters[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
    // Settings 1 and 2 both filter linearly within a level, and only 2 also blends between two
    // levels.
    const GLenum kMinFiltersWithMips[3] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
        GL_LINEAR_MIPMAP_LINEAR};
    // External textures have no mip chain, and GL accepts only these two modes for them.
    const GLenum kExternalMinFilters[3] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
    // Values 0 to 3 pick a source channel, 4 gives constant zero and 5 constant one.
    const GLenum kSwizzles[6] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
    const GLint kSRGBDecode[2] = {GL_SKIP_DECODE_EXT, GL_DECODE_EXT};

    // Compared with what translate->GetDimension returns, so the numbers must agree with it.
    // CreateTexture also tests the range from kDim2D to kDimCubeArray, which needs the values to
    // stay contiguous.
    enum Dimension
    {
        kDim2D = 2,
        kDim3D = 3,
        kDimCube = 4,
        kDim2DArray = 5,
        kDimCubeArray = 6,
    };

    // True where the third coordinate picks a layer. A 3D texture is left out because its depth is
    // a real extent that shrinks with the mips.
    bool IsLayered(int dimension)
    {
        return dimension == kDim2DArray || dimension == kDimCubeArray;
    }

    // External textures accept only clamping, so any setting becomes 1 for them. Without
    // mirror-once support, 3 falls back to the plain mirror, 2.
    int EffectiveWrap(int wrap, GLenum target)
    {
        if (target == GL_TEXTURE_EXTERNAL_OES)
            return 1;
        if (wrap == 3 && !GetGraphicsCaps().hasMirrorOnce)
            return 2;
        return wrap;
    }
}

// Binds on whichever unit is active and returns what was there. Each call needs a RestoreBinding
// on every way out, with no change of the active unit in between.
ApiGLES::BindingRestore ApiGLES::BindForWork(GLuint texture, GLenum target)
{
    // If the active unit lies outside the tracked range nothing can be saved. The invalid name
    // then tells RestoreBinding to do nothing.
    BindingRestore restore = {kInvalidNameGLES, GL_TEXTURE_2D};
    if (activeTextureUnit < kMaxTextureUnits)
        restore = {textures[activeTextureUnit], textureTargets[activeTextureUnit]};
    BindTextureToActiveUnit(texture, target);
    return restore;
}

void ApiGLES::RestoreBinding(const BindingRestore& restore)
{
    // The first test must come first: it also keeps an untracked unit from being used as an index.
    // The second saves a bind when the texture worked on was the one already bound.
    if (restore.texture == kInvalidNameGLES || textures[activeTextureUnit] == restore.texture)
        return;
    BindTextureToActiveUnit(restore.texture, restore.target);
}

GLuint ApiGLES::GenTexture()
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    return texture;
}

void ApiGLES::DeleteTexture(GLuint* texture)
{
    if (*texture == 0 || *texture == kInvalidNameGLES)
        return;
    // Clears the name from the tracked units before deletion. GL may hand the same name out again,
    // and a stale entry would make the new texture look already bound.
    UnbindTexture(*texture);
    glDeleteTextures(1, texture);
    *texture = kInvalidNameGLES;
}

void ApiGLES::UnbindTexture(GLuint texture)
{
    const uint32_t previousUnit = activeTextureUnit;
    // Limited by both the device and the array, so a device with more units than kMaxTextureUnits
    // does not run the loop past the end.
    const int units = std::min<int>(GetGraphicsCaps().maxTexUnits, kMaxTextureUnits);
    for (int unit = 0; unit < units; ++unit)
    {
        if (textures[unit] == texture)
            BindTexture(unit, 0, textureTargets[unit]);
    }
    // The loop may have worked on other units, so the unit that was active on entry is selected
    // again.
    if (previousUnit < kMaxTextureUnits)
        ActivateTextureUnit(previousUnit);
}

// Allocates the texture without pixel data and returns its level count, limited to the full chain.
// UploadTextureImage supplies the contents.
int ApiGLES::CreateTexture(GLuint texture, GLenum target, GraphicsFormat format, int mipCount, int samples, int width,
    int height, int depth)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCapsGLES& gles = GetCapsGLES(caps);
    const int dimension = translate->GetDimension(target);
    const FormatDescGLES& row = translate->GetFormat(format);
    // Depth counts only for a 3D texture. Layers of an array do not shrink from mip to mip and
    // must not lengthen the chain.
    const int fullChain = ComputeMipCountForFormat(width, height, dimension == kDim3D ? depth : 1, format);
    // If the full chain has 9 levels, a request for 12 gives 9 and a request for 5 stays 5.
    // Requests below 2 pass through unchanged.
    const int levelCount = mipCount < 2 ? mipCount : std::min(mipCount, fullChain);
    const int storageLevels = gles.hasMaxLevelES2 ? mipCount : levelCount;

    const BindingRestore restore = BindForWork(texture, target);
    const bool multisampled = (target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY) &&
        gles.isComputeContext;

    GLint immutable = 0;
    // GL refuses to specify a texture again once its storage is immutable, so such a texture keeps
    // what it has. The query itself is made only where texture storage is supported.
    if (gles.hasTextureStorage)
        glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    if (immutable == 1)
    {
        RestoreBinding(restore);
        return levelCount;
    }

    // Multisample textures have no sampler state, and GL reports an error for filter parameters on
    // them.
    if (!multisampled)
    {
        // The GL default minification filter expects mips and would leave a texture with a single
        // level incomplete, so the filter is chosen by the level count.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount < 2 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        // ES 2 does not know this parameter.
        if (gles.level != kGfxLevelES2)
            glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        // The parameter is an index and not a count: 9 levels give 8. Without it GL would expect
        // levels down to the smallest size.
        if (caps.hasMipMaxLevel)
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levelCount - 1);
    }

    const bool layered3D = dimension == kDim3D || IsLayered(dimension);
    // Storage calls allocate all levels at once and fix size and format for good. The other branch
    // specifies images that can be redefined later.
    if (row.flags & kFormatUsesStorage)
    {
        if (layered3D)
        {
            if (multisampled)
                glTexStorage3DMultisample(target, samples, row.internalFormat, width, height, depth, GL_FALSE);
            else
                glTexStorage3D(target, storageLevels, row.internalFormat, width, height, depth);
        }
        else if (multisampled)
            glTexStorage2DMultisample(target, samples, row.internalFormat, width, height, GL_TRUE);
        else
            glTexStorage2D(target, storageLevels, row.internalFormat, width, height);
    }
    else if (dimension >= kDim2D && dimension <= kDimCubeArray)
    {
        const bool compressed = IsCompressedFormat(format);
        // ES 2 wants the internal format of an uncompressed image to equal its external format, so
        // the sized format is used only on later levels.
        const GLenum internal = gles.level == kGfxLevelES2 && !compressed ? row.externalFormat : row.internalFormat;
        // Compressed images are specified with their true size: GL refuses a size of 0.
        const GLsizei imageSize = static_cast<GLsizei>(ComputeTextureSize(width, height, format));
        if (compressed)
        {
            if (dimension == kDimCube)
            {
                // The six face targets are consecutive GL constants, so the face number can simply
                // be added to the first.
                for (int face = 0; face < 6; ++face)
                    glCompressedTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal, width, height, 0,
                        imageSize, nullptr);
            }
            else if (layered3D)
                LUDEX_LOG_ERROR("OpenGL: compressed 3D and array textures need immutable storage; texture %u skipped",
                    texture);
            else
                glCompressedTexImage2D(target, 0, internal, width, height, 0, imageSize, nullptr);
        }
        else if (dimension == kDim2D)
        {
            if (multisampled && glTexImage2DMultisample)
                glTexImage2DMultisample(target, samples, internal, width, height, GL_TRUE);
            else
                glTexImage2D(target, 0, internal, width, height, 0, row.externalFormat, row.type, nullptr);
        }
        else if (dimension == kDimCube)
        {
            for (int face = 0; face < 6; ++face)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, internal, width, height, 0, row.externalFormat,
                    row.type, nullptr);
        }
        else
            glTexImage3D(target, 0, internal, width, height, depth, 0, row.externalFormat, row.type, nullptr);
        // The calls above specify level 0 alone. For an uncompressed texture this creates the
        // remaining levels.
        if (target != GL_TEXTURE_EXTERNAL_OES && mipCount >= 2)
            glGenerateMipmap(target);
    }

    RestoreBinding(restore);
    return levelCount;
}

// Works on the texture bound to `target`, so the caller must bind it first. The tile size is
// written out even when the method returns false, but the sparse level count only on success.
bool ApiGLES::CreateSparseTexture(GLenum target, int mipCount, GraphicsFormat format, int width, int height,
    int* outTileWidth, int* outTileHeight, int* outSparseLevels)
{
    const GLenum internal = translate->GetFormat(format).internalFormat;
    GLint tileWidth = 0, tileHeight = 0;
    glGetInternalformativ(target, internal, GL_VIRTUAL_PAGE_SIZE_X_ARB, 1, &tileWidth);
    glGetInternalformativ(target, internal, GL_VIRTUAL_PAGE_SIZE_Y_ARB, 1, &tileHeight);
    *outTileWidth = tileWidth;
    *outTileHeight = tileHeight;
    // With a tile of 128, a size of 512 fits and 300 does not, as 44 remain. A tile of 0 is
    // handled apart to avoid dividing by zero and accepts only size 0. A tile of -1 accepts any
    // size.
    auto fits = [](GLint tile, int size) {
        if (tile == 0)
            return size == 0;
        return tile == -1 || size % tile == 0;
    };
    if (!fits(tileWidth, width) || !fits(tileHeight, height))
    {
        LUDEX_LOG_ERROR(
            "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; "
            "trying to create texture of size %ix%i",
            tileWidth, tileHeight, width, height);
        return false;
    }
    // Must precede the storage call: GL does not let a texture become sparse once its storage is
    // immutable.
    glTexParameteri(target, GL_TEXTURE_SPARSE_ARB, GL_TRUE);
    glTexStorage2D(target, mipCount, internal, width, height);
    GLint sparseLevels = 0;
    glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_ARB, &sparseLevels);
    *outSparseLevels = sparseLevels;
    // Levels from sparseLevels on form the mip tail, which GL commits as a whole, so one call on
    // its first level is enough. With a width of 1024 and 3 sparse levels, that level is 1024 >> 3
    // = 128 wide.
    if (sparseLevels < mipCount)
    {
        const int n = sparseLevels;
        TexPageCommitment(target, n, 0, 0, 0, std::max(width >> n, 1), std::max(height >> n, 1), 1, true);
    }
    return true;
}

void ApiGLES::TexPageCommitment(GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei width, GLsizei height,
    GLsizei depth, bool commit)
{
    // The slot is null on drivers without sparse textures, and the call then does nothing.
    if (glTexPageCommitment == nullptr)
        return;
    glTexPageCommitment(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}

// Uploads one whole level of a single face or slice. The format's storage flag decides between
// filling existing storage and specifying the image, so it has to agree with what CreateTexture
// did.
void ApiGLES::UploadTextureImage(GLuint texture, GLenum target, int faceOrSlice, GraphicsFormat format, int level,
    int width, int height, int depth, int imageSize, const void* data)
{
    const int dimension = translate->GetDimension(target);
    const FormatDescGLES& row = translate->GetFormat(format);
    const bool compressed = IsCompressedFormat(format);
    // Each cube face has an image target of its own: 0 is positive X, 1 negative X, 2 positive Y.
    // The texture is still bound through `target`, because a face cannot be bound.
    const GLenum imageTarget = dimension == kDimCube
        ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + faceOrSlice)
        : target;
    const BindingRestore restore = BindForWork(texture, target);

    // For layered textures the slice goes in as the z offset. These calls only replace contents,
    // so the level must already exist.
    if (compressed && IsLayered(dimension))
        glCompressedTexSubImage3D(imageTarget, level, 0, 0, faceOrSlice, width, height, depth, row.internalFormat,
            imageSize, data);
    else if (!compressed && IsLayered(dimension))
        glTexSubImage3D(imageTarget, level, 0, 0, faceOrSlice, width, height, depth, row.externalFormat, row.type,
            data);
    else if (row.flags & kFormatUsesStorage)
    {
        // Immutable storage can be filled only by sub-image calls, because specifying the image
        // again is an error.
        if (compressed)
            glCompressedTexSubImage2D(imageTarget, level, 0, 0, width, height, row.internalFormat, imageSize, data);
        else if (dimension == kDim3D)
            glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, row.externalFormat, row.type, data);
        else
            glTexSubImage2D(imageTarget, level, 0, 0, width, height, row.externalFormat, row.type, data);
    }
    else
    {
        // Here the call defines the level as well as filling it, so the internal format must
        // follow the same ES 2 rule as in CreateTexture.
        const GLenum internal = GetCapsGLES(GetGraphicsCaps()).level == kGfxLevelES2
            ? row.externalFormat
            : row.internalFormat;
        if (compressed)
            glCompressedTexImage2D(imageTarget, level, row.internalFormat, width, height, 0, imageSize, data);
        else if (dimension == kDim3D)
            glTexImage3D(target, level, internal, width, height, depth, 0, row.externalFormat, row.type, data);
        else
            glTexImage2D(imageTarget, level, internal, width, height, 0, row.externalFormat, row.type, data);
    }
    RestoreBinding(restore);
}

// Replaces part of a level that already exists. For a compressed format z and depth are not used,
// and GL wants the region aligned to the format's blocks.
void ApiGLES::UpdateTextureRegion(GLuint texture, GLenum target, GraphicsFormat format, int level, int x, int y, int z,
    int width, int height, int depth, int imageSize, const void* data)
{
    const FormatDescGLES& row = translate->GetFormat(format);
    const BindingRestore restore = BindForWork(texture, target);
    if (IsCompressedFormat(format))
        glCompressedTexSubImage2D(target, level, x, y, width, height, row.internalFormat, imageSize, data);
    else if (translate->GetDimension(target) == kDim3D)
        glTexSubImage3D(target, level, x, y, z, width, height, depth, row.externalFormat, row.type, data);
    else
        glTexSubImage2D(target, level, x, y, width, height, row.externalFormat, row.type, data);
    RestoreBinding(restore);
}

void ApiGLES::CopyImage(GLuint source, GLenum sourceTarget, int sourceSlice, int sourceLevel, int sourceX, int sourceY,
    int sourceZ, GLuint destination, GLenum destinationTarget, int destinationSlice, int destinationLevel,
    int destinationX, int destinationY, int destinationZ, int sliceCount, int levelCount, int width, int height,
    int depth)
{
    // Without copy support the method returns silently and the destination keeps its contents.
    if (GetGraphicsCaps().copyTextureSupport == 0)
        return;
    const bool source3D = sourceTarget == GL_TEXTURE_3D;
    const bool destination3D = destinationTarget == GL_TEXTURE_3D;
    for (int slice = 0; slice < sliceCount; ++slice)
    {
        for (int level = 0; level < levelCount; ++level)
        {
            // Works on texture names directly, so no binding is saved or restored. For 3D textures
            // the z offset takes the place of the slice. At level 2 a width of 256 becomes 64, and
            // for a 3D destination a depth of 8 becomes 2, never less than 1.
            glCopyImageSubData(source, sourceTarget, sourceLevel + level, sourceX, sourceY,
                (source3D ? sourceZ : sourceSlice) + slice, destination, destinationTarget, destinationLevel + level,
                destinationX, destinationY, (destination3D ? destinationZ : destinationSlice) + slice,
                std::max(width >> level, 1), std::max(height >> level, 1),
                destination3D ? std::max(depth >> level, 1) : depth);
        }
    }
}

void ApiGLES::GenerateMipmap(GLuint texture, GLenum target)
{
    // External textures cannot have mips, so GL would refuse the call.
    if (target == GL_TEXTURE_EXTERNAL_OES)
        return;
    const BindingRestore restore = BindForWork(texture, target);
    glGenerateMipmap(target);
    RestoreBinding(restore);
}

void ApiGLES::SetTextureBuffer(GLuint texture, GraphicsFormat format, GLuint buffer)
{
    const BindingRestore restore = BindForWork(texture, GL_TEXTURE_BUFFER);
    // Attaches the buffer's own storage and copies nothing, so later changes to the buffer show
    // through the texture.
    glTexBuffer(GL_TEXTURE_BUFFER, translate->GetFormat(format).internalFormat, buffer);
    RestoreBinding(restore);
}

// Sets parameters on the texture bound to `target` on the active unit and does not bind `texture`,
// whose record is read only for its format. The caller has to bind it first.
void ApiGLES::SetTextureSampling(const TextureRecordGLES& texture, GLenum target, const TextureSamplingGLES& settings,
    int sRGBDecode)
{
    if (target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    glTexParameteri(target, GL_TEXTURE_WRAP_S, kWrapModes[EffectiveWrap(settings.wrapU, target)]);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, kWrapModes[EffectiveWrap(settings.wrapV, target)]);
    if (caps.has3DTextures)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, kWrapModes[EffectiveWrap(settings.wrapW, target)]);

    int filter = settings.filter;
    // A float texture the device cannot filter would be incomplete under a linear filter, so it
    // drops to nearest.
    if (IsFloatFormat(texture.format) && !caps.IsFormatSupported(texture.format, kUsageLinear))
        filter = 0;
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, kMagFilters[filter]);
    GLenum minFilter = kMinFilters[filter];
    // The external test comes before the mip test, so hasMips cannot bring in a mipmap filter
    // there. Otherwise setting 2 gives GL_LINEAR_MIPMAP_LINEAR with mips and GL_LINEAR without.
    if (target == GL_TEXTURE_EXTERNAL_OES)
        minFilter = kExternalMinFilters[filter];
    else if (settings.hasMips)
        minFilter = kMinFiltersWithMips[filter];
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter);

    // A request for 16 on a device whose limit is 8 sets 8. A request of 0 or less leaves the
    // texture's current value in place.
    if (settings.anisotropy > 0 && caps.hasAnisoFilter)
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
            static_cast<float>(std::min(caps.maxAnisoLevel, settings.anisotropy)));
    // ES has no such texture parameter, so the bias is set on desktop levels alone.
    if (IsDesktopLevelGLES(GetCapsGLES(caps).level))
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, settings.lodBias);
    if (caps.hasShadowSamplers)
    {
        // Mode 1 turns depth comparison off and 0 turns it on with less-or-equal. Any other value
        // leaves the texture's current comparison state.
        if (settings.compareMode == 1)
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        else if (settings.compareMode == 0)
        {
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
    // The argument is used as an index, so it must be 0 to skip decoding or 1 to decode.
    if (GetCapsGLES(caps).hasSRGBDecode)
        glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, kSRGBDecode[sRGBDecode]);
}

// Works on the bound texture. Each element is an index from 0 to 5 into kSwizzles: {0, 0, 0, 5}
// spreads red over the three colours and sets alpha to one.
void ApiGLES::SetTextureSwizzle(GLenum target, const int swizzle[4])
{
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, kSwizzles[swizzle[0]]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, kSwizzles[swizzle[1]]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, kSwizzles[swizzle[2]]);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, kSwizzles[swizzle[3]]);
}

// While bound to a unit, a sampler overrides the sampling parameters of the texture there. The
// caller owns the returned name and releases it with DeleteSampler.
GLuint ApiGLES::CreateSampler(GLenum target, int filter, int wrapU, int wrapV, int wrapW, int anisotropy,
    bool keepDecode)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, kWrapModes[EffectiveWrap(wrapU, target)]);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, kWrapModes[EffectiveWrap(wrapV, target)]);
    if (caps.has3DTextures)
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, kWrapModes[EffectiveWrap(wrapW, target)]);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, kMagFilters[filter]);
    // No mipmap filter is chosen for any target, so sampling through this object reads the base
    // level only.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
        target == GL_TEXTURE_EXTERNAL_OES ? kExternalMinFilters[filter] : kMinFilters[filter]);
    if (anisotropy > 0 && caps.hasAnisoFilter)
        glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(caps.maxAnisoLevel, anisotropy));
    // With keepDecode the parameter is not touched, and a new sampler decodes sRGB by default.
    if (!keepDecode && GetCapsGLES(caps).hasSRGBDecode)
        glSamplerParameteri(sampler, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
    return sampler;
}

void ApiGLES::DeleteSampler(GLuint* sampler)
{
    // Both empty names are ignored, and a deleted sampler's name is overwritten below, so a second
    // call through the same variable does nothing.
    if (*sampler == 0 || *sampler == kInvalidNameGLES)
        return;
    glDeleteSamplers(1, sampler);
    *sampler = kInvalidNameGLES;
}

// The target depends on the dimension alone, and the unnamed texture argument is not used.
GLenum ApiGLES::GetTextureTarget(int dimension, GLuint) const
{
    return GetTextureTargetForDimension(dimension);
}
