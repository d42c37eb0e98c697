// The device's remaining state switches (they only mark state dirty for the next draw), texture
// bindings, stereo constants, program bookkeeping, native textures and the plug-in texture update.
#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/GfxDevice/metal/MetalTextures.h"

namespace
{
    // The downcast is unchecked, so a GfxDeviceMetalBase must be part of a GfxDeviceMetal wherever
    // this helper is used.
    MetalTextureStore& StoreOf(GfxDeviceMetalBase& device)
    {
        return static_cast<GfxDeviceMetal&>(device).GetTextures();
    }

    // Undoes the cast made in CreateUploadJob. Only a pointer that came from there may be passed,
    // because the job type is opaque to callers and nothing here checks it.
    MetalTextureUpload* AsUpload(TextureUploadJob* job)
    {
        return reinterpret_cast<MetalTextureUpload*>(job);
    }

    // Where the fields of the plug-in texture-update record lie, after its leading 8 bytes.
    struct PluginTextureUpdateLayout
    {
        // Offsets count from the byte after those leading 8, so textureID 12 is byte 20 of the
        // whole record. The format offset marks the first of four consecutive 32-bit words.
        size_t textureID, format;
        int beginEvent, endEvent;
    };
    const PluginTextureUpdateLayout kPluginUpdateFirst = {12, 16, 7, 8};
    const PluginTextureUpdateLayout kPluginUpdateSecond = {8, 20, 9, 10};
}

// Puts the matrices back to identity and marks the cached encoder state dirty, so the next draw
// sets it again instead of relying on what was bound before.
void GfxDeviceMetalBase::InvalidateState()
{
    GfxDevice::InvalidateState();
    const Matrix4x4f identity{Matrix4x4f::IdentityTag()};
    m_WorldMatrix = identity;
    m_WorldViewMatrix = identity;
    m_ProjectionMatrix = identity;
    for (int matrix : {kShaderMatProj, kShaderMatView, kShaderMatViewProj})
        m_BuiltinParamValues.GetWritableMatrixParam(matrix) = identity;
    m_BuiltinParamValues.SetDirty(true);
    // The world-view matrix was just set to identity along with the world and view matrices, so it
    // already agrees with them and needs no recomputing.
    m_WorldViewDirty = false;
    MetalRenderStates& states = m_Context.GetStates();
    states.stencilRef = -1;
    states.rasterDirty = true;
    states.depthStencilDirty = true;
    // Forgetting both the program and its pipeline keeps a later dispatch from taking the old
    // pipeline as still bound.
    m_Context.GetDraw().computeProgram = nullptr;
    m_Context.GetDraw().boundComputePipeline = nullptr;
    if (m_ConstantBufferManager != nullptr)
        m_ConstantBufferManager->OnEncoderChanged();
}

// The early return keeps a repeated call from dirtying anything. A real change marks both the
// raster and the depth-stencil state, unlike SetForceCullMode, which touches only the raster
// state.
void GfxDeviceMetalBase::SetBackfaceMode(bool backface)
{
    if (m_State.userBackfaceMode == backface)
        return;
    m_State.userBackfaceMode = backface;
    m_State.stateDirty = true;
    m_Context.GetStates().rasterDirty = true;
    m_Context.GetStates().depthStencilDirty = true;
}

void GfxDeviceMetalBase::SetForceCullMode(int cullMode)
{
    if (m_State.forcedCullMode == cullMode)
        return;
    m_State.forcedCullMode = cullMode;
    m_State.stateDirty = true;
    m_Context.GetStates().rasterDirty = true;
}

void GfxDeviceMetalBase::SetWireframe(bool wireframe)
{
    if (m_Context.GetDraw().wireframe == wireframe)
        return;
    m_Context.GetDraw().wireframe = wireframe;
    m_Context.GetStates().rasterDirty = true;
}

bool GfxDeviceMetalBase::GetWireframe() const
{
    return m_Context.GetDraw().wireframe;
}

// A mirrored transform reverses triangle winding and so swaps front and back faces. That is why
// the depth-stencil state is marked together with the raster state.
void GfxDeviceMetalBase::SetOddNegativeScale(bool odd)
{
    if (m_Context.GetDraw().oddNegativeScale == odd)
        return;
    m_Context.GetDraw().oddNegativeScale = odd;
    m_Context.GetStates().rasterDirty = true;
    m_Context.GetStates().depthStencilDirty = true;
}

void GfxDeviceMetalBase::SetInvertProjectionMatrix(bool enable)
{
    if (m_State.invertProjection == enable)
        return;
    // The base class call comes before the stereo support is notified, and both are skipped when
    // the flag already has the requested value.
    GfxDevice::SetInvertProjectionMatrix(enable);
    m_StereoSupport.OnInvertProjectionChanged();
    m_Context.GetStates().rasterDirty = true;
    m_Context.GetStates().depthStencilDirty = true;
}

// There is no comparison with the old values here, so each call marks the raster state dirty, even
// one that repeats the same bias.
void GfxDeviceMetalBase::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    m_Context.GetStates().rasterDirty = true;
}

void GfxDeviceMetalBase::SetTextures(ShaderType stage, int count, const GfxTextureParam* textures)
{
    MetalTextureStore& store = StoreOf(*this);
    // The null test sits in the loop condition, so a null array binds nothing whatever the count
    // says.
    for (int i = 0; textures != nullptr && i < count; ++i)
        store.SetTexture(static_cast<int>(stage), textures[i].index, textures[i].samplerIndex, -1,
            textures[i].textureID);
}

// Writes the eye index and, unless bindOnly is set, the stereo globals, then binds. With bindOnly
// the eye index is still written, since it can differ from draw to draw.
void GfxDeviceMetalBase::SetStereoConstants(int eye, bool bindOnly)
{
    MetalConstantBufferManager* constants = MetalConstants();
    if (constants == nullptr)
        return;
    const int eyeEntry = constants->GetStereoEyeIndexEntry();
    if (eyeEntry >= 0)
    {
        // Eye 2 is written as index 0, while eyes 0 and 1 are written as themselves. The same test
        // below gives eye 2 image 0 and the other eyes image 1.
        const uint32_t value = eye == 2 ? 0u : static_cast<uint32_t>(eye);
        constants->WriteEntry(eyeEntry, 0, &value, sizeof(value));
    }
    if (!bindOnly)
    {
        const int globals = constants->GetStereoGlobalsEntry();
        if (globals >= 0)
            constants->WriteEntry(globals, 0, m_StereoSupport.GetImage(eye == 2 ? 0 : 1).bytes, kStereoImageSize);
    }
    // Binding comes after the writes above, so the draw sees the new eye index and globals.
    constants->BindDrawCallGroup();
    constants->BindWrittenEntries();
}

void GfxDeviceMetalBase::DestroyGpuProgramParameters(GpuProgramParameters* parameters)
{
    if (parameters == nullptr)
        return;
    // The draw state must not keep a table that is gone.
    MetalDrawState& draw = m_Context.GetDraw();
    // The whole array is searched without stopping at the first match, because one table may be
    // bound in several slots.
    for (const GpuProgramParameters*& bound : draw.parameters)
        if (bound == parameters)
            bound = nullptr;
    LUDEX_DELETE(parameters, kMemShader);
}

// -- Native textures and plug-ins

void GfxDeviceMetalBase::RegisterNativeTexture(TextureID id, void* nativeTexture, int)
{
    mtl::Texture* texture = static_cast<mtl::Texture*>(nativeTexture);
    // A null pointer means the id gives up its texture, so the call turns into an unregister.
    if (texture == nullptr)
    {
        UnregisterNativeTexture(id);
        return;
    }
    // The adopting Ref takes over one reference, so one is added first. Without it, dropping the
    // Ref would release the reference the caller still owns.
    texture->retain();
    RegisterMetalTexture(id, mtl::Ref<mtl::Texture>::Adopt(texture));
}

void GfxDeviceMetalBase::UnregisterNativeTexture(TextureID id)
{
    StoreOf(*this).DeleteTexture(id);
}

// Runs a plug-in's texture update in three steps: describe the texture in the shared record and
// send the begin event, upload the pixels the plug-in supplied, then send the end event. An id
// without a texture returns early and sends neither event.
void GfxDeviceMetalBase::IssuePluginCustomTextureUpdate(GfxPluginEventCallback callback, void* updateParams)
{
    if (callback == nullptr || updateParams == nullptr)
        return;
    uint8_t* record = static_cast<uint8_t*>(updateParams);
    // The first byte of the record selects the layout: 0 means events 7 and 8, any other value
    // means events 9 and 10.
    const PluginTextureUpdateLayout& layout = record[0] == 0 ? kPluginUpdateFirst : kPluginUpdateSecond;
    uint8_t* shared = record + 8;
    uint32_t id = 0;
    std::memcpy(&id, shared + layout.textureID, 4);
    const MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry == nullptr || !entry->texture)
        return;
    const mtl::Ref<mtl::Texture> texture = entry->texture;
    const uint32_t format = static_cast<uint32_t>(GetGraphicsFormatForMetal(texture->pixelFormat()));
    // The fourth word is the row size of a one-pixel-wide image, which is the bytes per pixel for
    // an uncompressed format, for example 4 for four 8-bit channels.
    const uint32_t fields[4] = {format, static_cast<uint32_t>(texture->width()),
        static_cast<uint32_t>(texture->height()),
        static_cast<uint32_t>(GetRowSizeFromWidthAndFormat(1, GetTextureFormat(GraphicsFormat(format))))};
    std::memcpy(shared + layout.format, fields, sizeof(fields));
    void* pixels = nullptr;
    // The pixel pointer is cleared before the callback, so a plug-in that supplies nothing leaves
    // it null and the upload is skipped.
    std::memcpy(shared, &pixels, sizeof(pixels));
    callback(layout.beginEvent, shared);
    std::memcpy(&pixels, shared, sizeof(pixels));
    // The plug-in may have replaced or deleted the id's texture: the upload goes to what the id holds now.
    entry = FindMetalTextureEntry(id);
    if (pixels != nullptr && entry != nullptr && entry->texture)
    {
        // Only format, width and height are read back, because the plug-in may change them. The
        // bytes-per-pixel word is not used again.
        uint32_t written[3] = {};
        std::memcpy(written, shared + layout.format, sizeof(written));
        // A plug-in never writes past the texture.
        const int width = static_cast<int>(std::min<uint64_t>(written[1], entry->texture->width()));
        const int height = static_cast<int>(std::min<uint64_t>(written[2], entry->texture->height()));
        StoreOf(*this).UploadTextureSubData2D(id, static_cast<const uint8_t*>(pixels), 0, 0, 0, width, height,
            GraphicsFormat(written[0]));
    }
    // Sent even when nothing was uploaded, so each begin event has its end event. The plug-in's
    // pixels must stay valid until this call, as the upload above reads them.
    callback(layout.endEvent, shared);
}

// -- Staged texture uploads

uint32_t GfxDeviceMetalBase::GetUploadInfo(TextureID id)
{
    uint8_t info[2] = {};
    if (!StoreOf(*this).GetUploadInfo(id, 2, info))
        return 0;
    // The first byte goes into the low bits, so info {3, 1} gives 3 + 256 = 259. A result of 0 can
    // mean either a failed query or two zero bytes.
    return uint32_t(info[0]) | uint32_t(info[1]) << 8;
}

TextureUploadJob* GfxDeviceMetalBase::CreateUploadJob(TextureID id, int dimension, const void* data, int width,
    int height, int format, int mipCount, uint32_t uploadFlags)
{
    return reinterpret_cast<TextureUploadJob*>(StoreOf(*this).CreateUploadJob(id, dimension, data, width, height,
        GraphicsFormat(format), mipCount, uploadFlags));
}

bool GfxDeviceMetalBase::CreateJobTexture(TextureUploadJob* job, void** outTexture)
{
    return StoreOf(*this).CreateJobTexture(AsUpload(job), outTexture);
}

void GfxDeviceMetalBase::UploadJobData(TextureUploadJob* job)
{
    StoreOf(*this).UploadJobData(AsUpload(job));
}

void GfxDeviceMetalBase::ReleaseUploadToken(void* token)
{
    // This is a static call, so releasing a token does not go through this device's own store.
    MetalTextureStore::ReleaseUploadToken(token);
}

void GfxDeviceMetalBase::FinishUploadJob(TextureUploadJob* job)
{
    StoreOf(*this).FinishUploadJob(AsUpload(job));
}
