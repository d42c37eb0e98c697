/*
 * Keeps the compositor layers of a VR device: their render textures, their placement and the
 * descriptions handed over at submission. Configure sizes the layer and description arrays from
 * the device data, and RegisterLayers, accepted only while registration is open, gives the first
 * m_LayerCount layers their textures. After that GetLayerTexture rotates a layer's buffers,
 * UpdateLayer stores its placement, and SubmitLayers describes the buffer last rotated to. A
 * failed registration leaves m_LayerCount at zero, which makes the per-layer calls reject every
 * index and SubmitLayers do nothing.
 */
#include "Modules/XR/VR/XRCompositorLayerManager.h"

#include <cstdio>
#include <cstring>

#include "Modules/XR/VR/VRDeviceData.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    constexpr int32_t kLayerDefaultFormat = 8;
    constexpr uint32_t kLayerHideFlags = 61;
    const char* const kCompositorLayerSource = "Modules/VR/XRCompositorLayerManager";
}

// Leaves textures and dimensions alone. The layer stays hidden until an UpdateLayer makes it
// visible, and the rotation restarts at buffer 0.
void XRCompositorLayer::ResetPlacement()
{
    visible = false;
    const float defaultPosition[3] = {0.0f, 0.0f, -1.5f};
    const float defaultScale[3] = {1.0f, 1.0f, 1.0f};
    const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    memcpy(position, defaultPosition, sizeof(position));
    memcpy(scale, defaultScale, sizeof(scale));
    memcpy(rotation, identity, sizeof(rotation));
    currentTexture = 0;
    layerType = 1;
}

// The layers hold their textures only by PPtr, so dropping the array would not destroy them; they
// have to be released explicitly.
XRCompositorLayerManager::~XRCompositorLayerManager()
{
    for (XRCompositorLayer& layer : m_Layers)
        ReleaseTextures(layer);
}

// The count goes with the textures: kept, an identical later registration (after a restart of
// rendering or a failed creation) would find its parameters equal and keep buffers that are gone.
void XRCompositorLayerManager::ReleaseTextures(XRCompositorLayer& layer)
{
    // Walks all three slots rather than textureCount, because EnsureTextures sets the count before
    // the textures exist and may fail halfway.
    for (PPtr<RenderTexture>& texture : layer.textures)
    {
        // The PPtr yields null when the texture has already been destroyed elsewhere, so nothing
        // is destroyed twice.
        if (RenderTexture* alive = texture)
            DestroyObjectHighLevel(alive);
        texture = PPtr<RenderTexture>();
    }
    layer.textureCount = 0;
}

void XRCompositorLayerManager::Reset()
{
    for (XRCompositorLayer& layer : m_Layers)
        ReleaseTextures(layer);
    // Needs the old m_LayerCount, so this runs before the count is cleared below. The array itself
    // keeps its size; with m_MaxLayers at 0, Configure has to run again before a layer can be
    // registered.
    for (int32_t i = 0; i < m_LayerCount && i < int32_t(m_Layers.size()); ++i)
        m_Layers[size_t(i)].ResetPlacement();
    m_LayerCount = 0;
    m_MaxLayers = 0;
    m_BuffersPerLayer = 1;
    m_RegistrationOpen = false;
    m_ColorFormats.clear();
}

void XRCompositorLayerManager::Configure(const VRDeviceData& data)
{
    m_MaxLayers = data.compositorLayerLimit > 0 ? data.compositorLayerLimit : 0;
    // Layers beyond the new limit must give up their textures before the resize drops their
    // entries. Going from 4 layers to 2 releases those at index 2 and 3; when the array grows, the
    // loop does not run.
    for (size_t i = size_t(m_MaxLayers); i < m_Layers.size(); ++i)
        ReleaseTextures(m_Layers[i]);
    m_Layers.resize_initialized(size_t(m_MaxLayers), XRCompositorLayer());
    XRCompositorLayerDesc zero;
    memset(&zero, 0, sizeof(zero));
    // Parallel to m_Layers: SubmitLayers writes the description of layer j to m_Descs[j], so both
    // arrays need the same size.
    m_Descs.resize_initialized(size_t(m_MaxLayers), zero);
    SetBufferCount(data.compositorLayerBufferCount);
    m_ColorFormats.clear();
    m_ColorFormats.push_back(kLayerDefaultFormat);
}

// Accepts 1 to 3, the number of texture slots in a layer. Existing textures are untouched; a new
// count takes effect at the next RegisterLayers, where EnsureTextures sees that textureCount
// differs.
void XRCompositorLayerManager::SetBufferCount(int32_t count)
{
    if (count < 1 || count > 3)
    {
        ::LogFormattedWithMode(kLogModeScriptingWarning, kCompositorLayerSource, __LINE__, 0,
            "XRCompositorLayerManager: Requested layer RenderTexture count (%d) is invalid, reset to 1.", count);
        count = 1;
    }
    m_BuffersPerLayer = count;
}

// Writes two elements, so info must have room for both; a null pointer is ignored.
void XRCompositorLayerManager::GetInfo(int32_t* info) const
{
    if (info == nullptr)
        return;
    info[0] = m_MaxLayers;
    info[1] = m_ColorFormats.empty() ? kLayerDefaultFormat : m_ColorFormats[0];
}

bool XRCompositorLayerManager::RegisterLayers(const XRCompositorLayerRequest* requests, int32_t requestCapacity,
    int32_t count, const VRDeviceData& data)
{
    if (!m_RegistrationOpen)
    {
        ::LogFormattedWithMode(kLogModeError, kCompositorLayerSource, __LINE__, 0,
            "XRCompositorLayerManager: Not valid time for layer registration.");
        return false;
    }
    // A null array counts as empty, so the clamp below brings the count to 0 and the loop never
    // reads through it.
    if (requests == nullptr || requestCapacity < 0)
        requestCapacity = 0;
    if (count < 0)
        count = 0;
    if (requestCapacity < count)
    {
        ::LogFormattedWithMode(kLogModeScriptingWarning, kCompositorLayerSource, __LINE__, 0,
            "XRCompositorLayerManager: More layers requested (%d) to be registered than in the "
            "registration array (%d).",
            count, requestCapacity);
        count = requestCapacity;
    }
    // Applied after the capacity clamp, so the smaller bound wins. A count of 5 with a capacity of
    // 4 and a limit of 3 becomes 4, then 3, with a warning for each step.
    if (count > m_MaxLayers)
    {
        ::LogFormattedWithMode(kLogModeScriptingWarning, kCompositorLayerSource, __LINE__, 0,
            "XRCompositorLayerManager: More layers requested (%d) to be registered than manager supports (%d).", count,
            m_MaxLayers);
        count = m_MaxLayers;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const XRCompositorLayerRequest& request = requests[i];
        // Configure puts a single format in the list, so 0 is the only index accepted after it.
        if (request.colorFormatIndex < 0 || request.colorFormatIndex >= int32_t(m_ColorFormats.size()))
        {
            ::LogFormattedWithMode(kLogModeError, kCompositorLayerSource, __LINE__, 0,
                "XRCompositorLayerManager: Invalid color format index (%d) in registration request index "
                "#%d.",
                request.colorFormatIndex, i);
            m_LayerCount = 0;
            return false;
        }
        // Layers handled before a failure keep their new textures although the registration is
        // void; a later identical request finds and reuses them.
        if (!EnsureTextures(m_Layers[size_t(i)], request, m_ColorFormats[size_t(request.colorFormatIndex)],
                m_BuffersPerLayer, i))
        {
            m_LayerCount = 0;
            return false;
        }
    }
    // A device without this callback accepts the registration implicitly. The layer count is set
    // only after the device has agreed.
    if (data.registerCompositorLayers != nullptr && !data.registerCompositorLayers(count))
    {
        m_LayerCount = 0;
        return false;
    }
    m_LayerCount = count;
    return true;
}

bool XRCompositorLayerManager::EnsureTextures(XRCompositorLayer& layer, const XRCompositorLayerRequest& request,
    int32_t format, int32_t n, int32_t layerIndex)
{
    if (n > 3)
    {
        ::LogFormattedWithMode(kLogModeScriptingWarning, kCompositorLayerSource, __LINE__, 0,
            "XRCompositorLayer: Too many RenderTextures requested for layer.");
        n = 3;
    }
    // An unchanged request keeps the buffers, the placement and the rotation position. The
    // resolved format is compared, not its index in the request.
    if (layer.width == request.width && layer.height == request.height && layer.depth == request.depth &&
        layer.colorFormat == format && layer.textureCount == n)
        return true;
    ReleaseTextures(layer);
    layer.width = request.width;
    layer.height = request.height;
    layer.depth = request.depth;
    layer.colorFormat = format;
    layer.textureCount = n;
    for (int32_t b = 0; b < n; ++b)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0, kMemBaseObject, kCreateObjectDefault));
        if (texture == nullptr)
        {
            ::LogFormattedWithMode(kLogModeError, kCompositorLayerSource, __LINE__, 0,
                "XRCompositorLayer: Failed to create compositor layer texture (layer %d, RT %d).", layerIndex, b);
            ReleaseTextures(layer);
            return false;
        }
        texture->Reset();
        texture->AwakeFromLoad(4);
        texture->SetHideFlags(kLayerHideFlags);
        // The request's depth is the depth buffer's bits: 0 none, 16, 24 or more.
        RenderTextureDesc desc;
        desc.width = request.width;
        desc.height = request.height;
        desc.antiAliasing = 1;
        desc.volumeDepth = 1;
        desc.mipCount = -1;
        desc.colorFormat = format;
        // 32 and 24 bits give 2, 16 gives 1, and anything below 16 gives 0.
        desc.depthFormat = request.depth >= 24 ? 2 : (request.depth >= 16 ? 1 : 0);
        desc.dimension = 2;
        desc.shadowSamplingMode = 2;
        desc.vrUsage = 0;
        desc.flags = 130;
        desc.memoryless = 0;
        texture->SetRenderTextureDesc(desc);
        char name[64];
        std::snprintf(name, sizeof(name), "XRLayer_idx%d_buf%d", layerIndex, b);
        texture->SetName(name);
        // Stored before Create, so that ReleaseTextures also destroys this texture when Create
        // fails.
        layer.textures[b] = texture;
        // On a null graphics device the texture objects exist, but Create is not called on them.
        if (!IsNullGfxDevice() && !texture->Create())
        {
            ReleaseTextures(layer);
            return false;
        }
    }
    // Reached only when buffers were made anew, so their layer starts hidden at the default
    // placement.
    layer.ResetPlacement();
    return true;
}

void XRCompositorLayerManager::UpdateLayer(int32_t index, const XRCompositorLayerUpdate& update)
{
    if (index < 0 || index >= m_LayerCount)
    {
        ::LogFormattedWithMode(kLogModeScriptingWarning, kCompositorLayerSource, __LINE__, 0,
            "XRCompositorLayerManager: Invalid layer index (%d) in update layer request.", index);
        return;
    }
    XRCompositorLayer& layer = m_Layers[size_t(index)];
    layer.visible = update.visible;
    memcpy(layer.position, update.position, sizeof(layer.position));
    memcpy(layer.scale, update.scale, sizeof(layer.scale));
    memcpy(layer.rotation, update.rotation, sizeof(layer.rotation));
    layer.layerType = update.layerType;
    // Only compared, never stored: the placement above is already applied, and SubmitLayers uses
    // the layer's current buffer whatever texture the script names here.
    if (update.texture != static_cast<RenderTexture*>(layer.textures[layer.currentTexture]))
        ::LogFormattedWithMode(kLogModeScriptingWarning, kCompositorLayerSource, __LINE__, 0,
            "XRCompositorLayer: Incorrect target texture for layer index (%d) in update layer request.", index);
}

RenderTexture* XRCompositorLayerManager::GetLayerTexture(int32_t index)
{
    if (index < 0 || index >= m_LayerCount)
    {
        ::LogFormattedWithMode(kLogModeError, kCompositorLayerSource, __LINE__, 0,
            "XRCompositorLayerManager: Invalid layer index (%d) for texture request.", index);
        return nullptr;
    }
    XRCompositorLayer& layer = m_Layers[size_t(index)];
    if (layer.textureCount == 0)
    {
        ::LogFormattedWithMode(kLogModeError, kCompositorLayerSource, __LINE__, 0,
            "XRCompositorLayer: No RenderTextures allocated yet for layer.");
        return nullptr;
    }
    // Advances before returning, so with three buffers the calls after a registration yield 1, 2,
    // 0, 1; a single buffer stays at 0. A buffer that was destroyed gives null once, and the next
    // call moves on to the following one.
    layer.currentTexture = (layer.currentTexture + 1) % layer.textureCount;
    RenderTexture* texture = layer.textures[layer.currentTexture];
    if (texture == nullptr)
        ::LogFormattedWithMode(kLogModeError, kCompositorLayerSource, __LINE__, 0,
            "XRCompositorLayer: Layer has null RenderTexture in list.");
    return texture;
}

void XRCompositorLayerManager::SubmitLayers(const VRDeviceData& data)
{
    if (m_LayerCount < 1 || data.submitCompositorLayers == nullptr)
        return;
    for (int32_t j = 0; j < m_LayerCount; ++j)
    {
        const XRCompositorLayer& layer = m_Layers[size_t(j)];
        XRCompositorLayerDesc& desc = m_Descs[size_t(j)];
        // Also clears the reserved bytes, so nothing from the previous submission reaches the
        // device.
        memset(&desc, 0, sizeof(desc));
        const RenderTexture* texture = layer.textures[layer.currentTexture];
        // A layer whose texture is gone is still submitted, with a null pointer, so descriptions
        // keep the same indices as the layers.
        desc.nativeTexture = texture != nullptr && !IsNullGfxDevice()
            ? GetGfxDevice().GetNativeTexturePointer(texture->GetTextureID())
            : nullptr;
        memcpy(desc.position, layer.position, sizeof(desc.position));
        memcpy(desc.scale, layer.scale, sizeof(desc.scale));
        memcpy(desc.rotation, layer.rotation, sizeof(desc.rotation));
        desc.layerType = layer.layerType;
        desc.visible = layer.visible ? 1 : 0;
    }
    data.submitCompositorLayers(m_Descs.data(), m_LayerCount);
}
