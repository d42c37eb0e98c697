// The objects the render loops hand to the device's render jobs: one shared argument object per
// call and one scratch per job, all reference-counted so a threaded device can keep them alive
// until its jobs are done. Also the markers and property ids the render loops use.
#pragma once

#include <cstdint>

#include "Runtime/Camera/LightUtil.h"
#include "Runtime/Camera/ReflectionProbeRecords.h"
#include "Runtime/Camera/RenderLoops/ForwardShadows.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPrivate.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GrabPass.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Threads/ThreadSharedObject.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Material;
class Shader;
class ShaderPass;
struct CullResultsSharedData;
struct SharedMaterialData;

namespace GfxDeviceAsyncCommand
{
    // The shared argument of one render-loop call.
    class Arg : public ThreadSharedObject
    {
    public:
        explicit Arg(MemLabelId label) : ThreadSharedObject(label) {}

    protected:
        ~Arg() override = default;
    };

    // One render job's argument; the device that runs it is set before its body runs.
    class ArgScratch : public Arg, public GfxRenderJob
    {
    public:
        explicit ArgScratch(MemLabelId label) : Arg(label) {}
        // Called right after the job body: drops what the scratch holds.
        virtual void ReleaseResources() {}

    protected:
        ~ArgScratch() override = default;
    };
}

// The bits of ForwardPassEntry::flags.
enum ForwardPassEntryFlags : uint32_t
{
    kForwardPassIndexMask = 0xFFu,     // the pass's index in its subshader
    kForwardPassTypeShift = 8,         // the pass type, 8 bits
    kForwardPassFirst = 1u << 24,      // the object's first qualifying pass
    kForwardPassOfSeveral = 1u << 25,  // the object has several qualifying passes
    kForwardPassGrab = 1u << 26,
};

// One qualifying pass of an object; an object without a usable material gets one entry without a
// pass, drawn through its node's draw callback.
struct ForwardPassEntry
{
    const void* pass;  // the ShaderPass, or null
    uint32_t objectIndex;
    uint32_t flags;  // ForwardPassEntryFlags
};

// The bits of ForwardShaderRenderLoop::flags.
enum ForwardRenderLoopFlags : uint8_t
{
    kForwardLoopShadowedLights = 1u << 0,
    kForwardLoopDynamicBatching = 1u << 1,
    kForwardLoopInstancing = 1u << 2,
    kForwardLoopSoftShadows = 1u << 3,
    kForwardLoopGrabPass = 1u << 4,  // drawn in one job
};

class ForwardShaderRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    explicit ForwardShaderRenderLoop(MemLabelId label);

    RenderLoopContext* context = nullptr;
    dynamic_array<RenderObjectData> objects;
    // The material of each object's slot; null when the material object is gone and the slot draws
    // from the node's shared data alone.
    dynamic_array<Material*> materials;
    // The material data each object draws with (null: the object draws nothing).
    dynamic_array<const SharedMaterialData*> materialData;
    // Each object's index into lightBlocks; -1 for an object without passes.
    dynamic_array<int32_t> lightOffsets;
    dynamic_array<ForwardLightBlock> lightBlocks;
    dynamic_array<ForwardPassEntry> passes;
    // Each object's two reflection probes (zeros for an object without passes).
    dynamic_array<ReflectionProbeRecord> probeRecords;
    // Each object's "ludex_ProbesOcclusion" (ones for an object without passes), from its probes
    // while the lightmap settings use a shadow mask.
    dynamic_array<Vector4f> probeOcclusion;
    // Per object, 1 when it receives shadows here: the list has shadowed lights, its node receives
    // shadows and its bounds reach inside the shadow distance.
    dynamic_array<uint8_t> receivesShadows;
    bool shadowMaskApplies = false;
    // The cull's lights and light lists; holds one reference.
    CullResultsSharedData* sharedData = nullptr;
    // Additional per-pixel lights per object (the quality level's; 0 on the vertex-lit path).
    int32_t pixelLightCount = 0;
    // The quality level's soft vegetation: passes that need it are drawn.
    bool softVegetation = false;
    // The rendering path is vertex-lit: every object takes its vertex-lit subshader.
    bool vertexLitForced = false;
    // Distance shadow mask: the fade data at strength 1 and the camera position its distances are from.
    bool distanceShadowMask = false;
    Vector4f shadowMaskFade = Vector4f(0, 0, 0, 0);
    Vector3f cameraPosition = Vector3f(0, 0, 0);
    uint8_t flags = 0;  // ForwardRenderLoopFlags
    bool opaque = true;
    // Coarse front-to-back for opaque lists.
    bool opaqueSortByDistance = true;
    // The main light's shadow map for the receivers of an opaque list.
    ForwardShadowState shadows;
    // The grabs of the loop's grab passes, prepared before the loop draws and taken at their first use.
    GrabRecordMap grabRecords;
    // Per entry of a transparent list, the rows at the viewport's bottom that later entries paint whole
    // (ForwardGroundCover.h); empty when none do.
    dynamic_array<int32_t> coveredRows;
    RectInt coverViewport;

protected:
    ~ForwardShaderRenderLoop() override;
};

class ForwardShaderRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    explicit ForwardShaderRenderLoopScratch(MemLabelId label);
    void Execute() override;
    void ReleaseResources() override;

    ForwardShaderRenderLoop* loop = nullptr;
    ShaderPassContext passContext;
    RenderLoopContext* context = nullptr;
    uint32_t entryStart = 0;
    uint32_t entryEnd = 0;
    uint32_t callbackCursor = 0;
    int32_t currentQueue = -1;
    int32_t queueStart = 0;
    int32_t queueEnd = 2501;
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    uint8_t lastJob = 0;
    uint8_t shadowMaskFlag = 0;
    // A base pass left another main light's shadow values in place of the loop's main light's.
    uint8_t otherMainShadows = 0;

protected:
    ~ForwardShaderRenderLoopScratch() override;
};

// One object the motion-vector loop draws, with the pass it draws with and the matrices of its draw.
struct MotionVectorEntry
{
    SharedMaterialData* materialData;  // holds one reference
    Shader* shader;
    const ShaderPass* pass;
    int32_t passIndex;
    int32_t objectIndex;
    Matrix4x4f previousViewProjection;
    Matrix4x4f previousWorld;
    Matrix4x4f nonJitteredViewProjection;
    Matrix4x4f stereoPreviousViewProjection[2];
    Matrix4x4f stereoNonJitteredViewProjection[2];
};

class MotionVectorRenderLoopScratch;

// Fills the camera's motion-vector texture: the camera's own motion over the whole target, then the
// opaque objects whose motion matters, each with a motion-vector pass.
class MotionVectorRenderLoop : public GfxDeviceAsyncCommand::Arg
{
public:
    explicit MotionVectorRenderLoop(MemLabelId label);

    static void Run(RenderLoopContext& context);
    static void ComputeFrameMatrices(Camera& camera, MotionVectorEntry& entry);
    static void StorePreviousMatrices(Camera& camera, const MotionVectorEntry& entry);
    static void ScheduleRenderJobs(MotionVectorRenderLoop& loop, ShaderPassContext& passContext);
    static void RenderJob(MotionVectorRenderLoopScratch& scratch);

    RenderLoopContext* context = nullptr;
    dynamic_array<RenderObjectData> objects;
    dynamic_array<MotionVectorEntry> entries;
    // The built-in material's data; one reference.
    SharedMaterialData* builtinMaterialData = nullptr;
    bool stereo = false;
    bool dynamicBatching = false;

protected:
    ~MotionVectorRenderLoop() override;
};

class MotionVectorRenderLoopScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    explicit MotionVectorRenderLoopScratch(MemLabelId label);
    void Execute() override;
    void ReleaseResources() override;

    MotionVectorRenderLoop* loop = nullptr;
    ShaderPassContext passContext;
    RenderLoopContext* context = nullptr;
    uint32_t entryStart = 0;
    uint32_t entryEnd = 0;

protected:
    ~MotionVectorRenderLoopScratch() override;
};

// True when the graphics settings carry a motion-vector shader and two-channel half floats render.
bool IsMotionVectorShaderSupported();
// The eye's (0, 1) or the camera's (2) view-projection without jitter, for the device's projection.
Matrix4x4f ComputeNonJitteredViewProjection(Camera& camera, int eye);
// The draw order of the motion-vector entries.
bool MotionVectorLess(const MotionVectorRenderLoop& loop, const MotionVectorEntry& a, const MotionVectorEntry& b);

// The render loops' markers.
namespace RenderLoopMarkers
{
    extern ProfilerMarker forwardOpaqueRender;
    extern ProfilerMarker forwardAlphaRender;
    extern ProfilerMarker forwardRenderLoopJob;
    extern ProfilerMarker motionVectorRender;
    extern ProfilerMarker motionVectorRenderJob;
    extern ProfilerMarker forwardOpaqueCollectShadows;
    extern ProfilerMarker deferredCopyDepth;
    extern ProfilerMarker depthPassJob;
    extern ProfilerMarker replacementPassJob;
}

// The shader properties of the render loops.
enum RenderLoopProperty
{
    kRenderLoopLightTexture0 = 0,
    kRenderLoopShadowMapTexture,
    kRenderLoopHasLastPositionData,
    kRenderLoopForceNoMotion,
    kRenderLoopPreviousM,
    kRenderLoopPreviousVP,
    kRenderLoopNonJitteredVP,
    kRenderLoopStereoPreviousVP,
    kRenderLoopStereoNonJitteredVP,
    kRenderLoopMotionVectorDepthBias,
    kRenderLoopCameraMotionVectorsTexture,
    kRenderLoopPropertyCount
};
int32_t GetRenderLoopPropertyID(RenderLoopProperty property);
