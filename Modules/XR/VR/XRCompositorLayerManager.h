// Compositor layers of a VR device: extra quads the device composites over the eye images. Each
// layer owns one to three render textures scripts draw into in turn; placements are updated by
// scripts and every frame's completion hands the device one description per layer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/dynamic_array.h"

class RenderTexture;
struct VRDeviceData;

struct XRCompositorLayerRequest
{
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t colorFormatIndex;
};
static_assert(sizeof(XRCompositorLayerRequest) == 16, "layer request");

// What RegisterCompositorLayers is handed: the request array and its length.
struct XRCompositorLayerRequests
{
    const XRCompositorLayerRequest* data;
    int32_t size;
};

struct XRCompositorLayerUpdate
{
    RenderTexture* texture;
    float position[3];
    float scale[3];
    float rotation[4];
    int32_t layerType;
    bool visible;
};

struct XRCompositorLayerDesc
{
    void* nativeTexture;
    float position[3];
    float scale[3];
    float rotation[4];
    int32_t layerType;
    uint8_t visible;
    uint8_t reserved[3];
};
static_assert(sizeof(XRCompositorLayerDesc) == 56 && offsetof(XRCompositorLayerDesc, layerType) == 48 &&
        offsetof(XRCompositorLayerDesc, visible) == 52,
    "layer description");

struct XRCompositorLayer
{
    int32_t textureCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t colorFormat = 0;
    // Held by instance ID: a script may destroy a buffer it was handed.
    PPtr<RenderTexture> textures[3];
    int32_t currentTexture = 0;
    int32_t layerType = 1;
    float position[3] = {0.0f, 0.0f, -1.5f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    bool visible = false;

    void ResetPlacement();
};

class XRCompositorLayerManager
{
public:
    XRCompositorLayerManager() = default;
    ~XRCompositorLayerManager();
    XRCompositorLayerManager(const XRCompositorLayerManager&) = delete;
    XRCompositorLayerManager& operator=(const XRCompositorLayerManager&) = delete;

    void Reset();
    void Configure(const VRDeviceData& data);
    void SetBufferCount(int32_t count);
    // maxLayers, and the first colour format a registration may choose (8 without any).
    void GetInfo(int32_t* info) const;
    // requests: an array of requestCapacity elements.
    bool RegisterLayers(const XRCompositorLayerRequest* requests, int32_t requestCapacity, int32_t count,
        const VRDeviceData& data);
    void UpdateLayer(int32_t index, const XRCompositorLayerUpdate& update);
    // Advances the layer to its next buffer and returns it.
    RenderTexture* GetLayerTexture(int32_t index);
    void SubmitLayers(const VRDeviceData& data);

    void SetRegistrationOpen(bool open) { m_RegistrationOpen = open; }
    bool IsRegistrationOpen() const { return m_RegistrationOpen; }
    int32_t GetLayerCount() const { return m_LayerCount; }
    int32_t GetMaxLayers() const { return m_MaxLayers; }
    int32_t GetBuffersPerLayer() const { return m_BuffersPerLayer; }
    const XRCompositorLayer& GetLayer(int32_t index) const { return m_Layers[size_t(index)]; }

private:
    bool EnsureTextures(XRCompositorLayer& layer, const XRCompositorLayerRequest& request, int32_t format, int32_t n,
        int32_t layerIndex);
    static void ReleaseTextures(XRCompositorLayer& layer);

    dynamic_array<XRCompositorLayer> m_Layers;
    dynamic_array<XRCompositorLayerDesc> m_Descs;
    int32_t m_MaxLayers = 0;
    int32_t m_BuffersPerLayer = 1;
    int32_t m_LayerCount = 0;
    dynamic_array<int32_t> m_ColorFormats;
    bool m_RegistrationOpen = false;
};
