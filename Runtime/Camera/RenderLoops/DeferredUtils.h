// What both deferred paths share for their lights: the list of lights drawn into the lighting
// target with their shadow jobs, the layer stencil bits of the G-buffer, the light shape meshes and
// the drawing of one light's volume or full-screen quad.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class Camera;
class ProfilerMarker;
class GfxDevice;
class Material;
class Mesh;
class PersistentShadowMaps;
class ShadowMapJobHeader;
struct ActiveLight;
struct ActiveLights;
struct CullResults;
struct PersistentShadowMapEntry;
struct RenderSurfaceBase;
class RenderTexture;
struct ShaderKeywordSet;
struct ShaderPassContext;
struct SharedLightData;

struct DeferredLightEntry
{
    const ActiveLight* light = nullptr;
    // Holds a reference; null without one.
    ShadowMapJobHeader* shadowJob = nullptr;
    const PersistentShadowMapEntry* persistentShadowMap = nullptr;
};

struct DeferredLightList
{
    // The visible directional, on-screen spot and on-screen point lights other than the main light,
    // in list order, and the main light (its light null without one). Shadow jobs start here and
    // read `receiverBounds` until Release.
    static void Build(DeferredLightList& list, const ActiveLights& lights, CullResults& cull,
        PersistentShadowMaps* maps, const MinMaxAABB& receiverBounds);
    static void SetupLight(DeferredLightEntry& entry, const ActiveLight& light, CullResults& cull,
        PersistentShadowMaps* maps, const MinMaxAABB& receiverBounds);
    // Waits for and drops every shadow job and frees the entries.
    static void Release(DeferredLightList& list);

    DeferredLightEntry* entries = nullptr;
    uint32_t count = 0;
    DeferredLightEntry mainLight;
};

// Stencil bits 3..0 for the first four layers of the mask, from layer 0 up.
struct LayerStencilTable
{
    uint32_t mask = 0;
    int32_t bits[32];
    int32_t count = 0;
};

void BuildLayerStencilTable(LayerStencilTable& table, uint32_t mask);
// The layers that some visible light with a non-zero culling mask leaves unlit.
uint32_t GetLayersExcludedByLights(const ActiveLights& lights);
// The stencil bits of the layers the light does not light; 0 for a light on every layer.
int32_t GetLayerStencilBits(uint32_t lightCullingMask, const LayerStencilTable& table);

// The light shapes of the built-in resources, loaded on first use and again once gone, through the
// lookup the resources layer installs (none: no shapes, and lights that need one are not drawn).
// A hidden material over the script mapper's shader of the name, kept (its id in `kept`) while its
// shader lives; null without the shader.
Material* KeptHiddenShaderMaterial(int32_t& kept, const char* shaderName);

typedef Mesh* (*BuiltinMeshLookup)(const char* name);
void SetBuiltinMeshLookup(BuiltinMeshLookup lookup);
// The built-in mesh of that name through the installed lookup; null without one.
Mesh* LookupBuiltinMesh(const char* name);
void LoadLightShapeMeshes();
Mesh* GetLightShapeMesh(int32_t shape);
enum LightShapeMesh
{
    kLightShapeIcosahedron = 0,
    kLightShapeIcosphere = 1,
    kLightShapePyramid = 2,
};

// "_LightTexture0" on the material: the light's cookie binding, else the render settings' spot
// cookie (fetched once and kept while it lives), else white.
void SetLightCookie(const SharedLightData& light, Material& material);

// Applies the stencil-write material and marks bit 4 on pixels inside the volume drawn next; the
// pass's channels, or 0 without the material.
uint32_t MarkLightVolumeStencil(GfxDevice& device, ShaderKeywordSet& keywords, int32_t excludedBits,
    int32_t baseReference);
// Colour writes on every target, no blending.
void RestoreDefaultBlendState(GfxDevice& device);
void DrawLightGeometry(GfxDevice& device, Camera& camera, const ActiveLight& light, const Vector3f& lightPosition,
    const Matrix4x4f& lightLocalToWorld, bool asQuad, uint32_t channels);
// A quad over the rectangle (viewport units) whose normals carry the camera-space points of its
// corners at `depth`; expects the full-screen orthographic matrices. In single-pass stereo each
// active eye draws it alone under an orthographic projection of its own viewport, the right eye over
// `rightEyeRect` when given, with the rays of its own frustum.
void DrawFullScreenQuadAtDepth(GfxDevice& device, Camera& camera, uint32_t channels, const float rect[4], float depth,
    const float* rightEyeRect = nullptr);

// Applies the pass of the material's active sub-shader; its channels, or -1.
int ApplyActiveMaterialPass(Material& material, int passIndex, ShaderPassContext& pass);

// The built-in shader slot's material (kept between frames), or null.
Material* GetBuiltinShaderMaterial(int builtinShader, int minimumPasses);

// The colour surface of the camera's target (the back buffer's without one).
RenderSurfaceBase* CameraColorSurface(RenderTexture* cameraTarget);
// The depth the deferred targets share: the camera's explicit depth buffer, else its target's
// depth (the back buffer's without one).
RenderSurfaceBase* SharedDepthSurface(RenderTexture* cameraTarget, RenderSurfaceBase* explicitDepth);
// The depth format of that depth: the camera's target texture's, else the 24-bit format of the back
// buffer and of explicit depth buffers.
int SharedDepthFormat(RenderTexture* cameraTarget, RenderSurfaceBase* explicitDepth);
// The camera's explicit depth buffer while it renders into target buffers, else null.
RenderSurfaceBase* ExplicitDepthBuffer(Camera& camera);

// Scoped profiler marker that is also a device event.
class DeferredMarkerScope
{
public:
    DeferredMarkerScope(ProfilerMarker& marker, GfxDevice& device);
    ~DeferredMarkerScope();
    DeferredMarkerScope(const DeferredMarkerScope&) = delete;
    DeferredMarkerScope& operator=(const DeferredMarkerScope&) = delete;

private:
    ProfilerMarker& m_Marker;
    GfxDevice& m_Device;
};
