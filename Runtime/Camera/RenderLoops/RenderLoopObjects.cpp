/*
 * Defines the profiler markers the render loops share, the shader property ids they look up by
 * enum, and the construction and teardown of the forward loop's argument objects. The property
 * table is filled by a callback registered with the runtime's initialization, so
 * GetRenderLoopPropertyID gives usable ids only after that callback has run. The forward loop and
 * its per-job scratch each give back a RenderLoopContext reference when they die.
 */
#include "Runtime/Camera/RenderLoops/RenderLoopObjects.h"

#include "Runtime/Camera/CullResults.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace RenderLoopMarkers
{
    ProfilerMarker forwardOpaqueRender(0, "RenderForwardOpaque.Render", 8);
    ProfilerMarker forwardAlphaRender(0, "RenderForwardAlpha.Render", 8);
    ProfilerMarker forwardRenderLoopJob(0, "RenderForward.RenderLoopJob", 8);
    ProfilerMarker motionVectorRender(0, "MotionVector.Render", 8);
    ProfilerMarker motionVectorRenderJob(0, "MotionVector.RenderJob", 8);
    ProfilerMarker forwardOpaqueCollectShadows(0, "RenderForwardOpaque.CollectShadows", 8);
    ProfilerMarker deferredCopyDepth(0, "RenderDeferred.CopyDepth", 8);
    ProfilerMarker depthPassJob(0, "DepthPass.Job", 8);
    ProfilerMarker replacementPassJob(0, "ReplacementPass.Job", 8);
}

namespace
{
    // Registered so that profiler captures list them; no loop opens them.
    ProfilerMarker s_OpaquePrepare(0, "RenderForwardOpaque.Prepare", 8);
    ProfilerMarker s_OpaqueSort(0, "RenderForwardOpaque.Sort", 8);
    ProfilerMarker s_AlphaPrepare(0, "RenderForwardAlpha.Prepare", 8);
    ProfilerMarker s_AlphaSort(0, "RenderForwardAlpha.Sort", 8);
    ProfilerMarker s_AssignProjectorQueues(0, "RenderForward.AssignProjectorQueuesJob", 8);
    ProfilerMarker s_PrepareRenderNodes(0, "RenderForward.PrepareRenderNodes", 8);
    ProfilerMarker s_MotionVectorSort(0, "MotionVector.Sort", 8);
    ProfilerMarker s_DepthPassSort(0, "DepthPass.Sort", 8);
    ProfilerMarker s_ReplacementPassSort(0, "ReplacementPass.Sort", 8);

    FastPropertyName s_RenderLoopProperties[kRenderLoopPropertyCount];

    void InitializeRenderLoopProperties(void*)
    {
        // The order must match RenderLoopProperty, since the enum value is the index:
        // kRenderLoopPreviousM is 4 and entry 4 is "_PreviousM". A new property needs its name at
        // the same position here.
        static const char* const kNames[kRenderLoopPropertyCount] = {"_LightTexture0", "_ShadowMapTexture",
            "_HasLastPositionData", "_ForceNoMotion", "_PreviousM", "_PreviousVP", "_NonJitteredVP",
            "_StereoPreviousVP", "_StereoNonJitteredVP", "_MotionVectorDepthBias", "_CameraMotionVectorsTexture"};
        for (int i = 0; i < kRenderLoopPropertyCount; ++i)
            s_RenderLoopProperties[i].Init(kNames[i]);
    }

    // After the shader property-name registry (order 0).
    RegisterRuntimeInitializeAndCleanup s_RenderLoopRegistration(InitializeRenderLoopProperties, nullptr, 1);
}

int32_t GetRenderLoopPropertyID(RenderLoopProperty property)
{
    // There is no range check, so kRenderLoopPropertyCount itself is not a valid argument.
    return s_RenderLoopProperties[property].index;
}

ForwardShaderRenderLoop::ForwardShaderRenderLoop(MemLabelId label)
    : Arg(label)
    , objects(label)
    , materials(label)
    , lightOffsets(label)
    , lightBlocks(label)
    , passes(label)
    , coveredRows(label)
{
}

ForwardShaderRenderLoop::~ForwardShaderRenderLoop()
{
    // The loop may die without ever having been given a cull, so null is allowed here; the context
    // release accepts null by itself.
    if (sharedData != nullptr)
        sharedData->Release();
    RenderLoopContext::Release(&context);
}

ForwardShaderRenderLoopScratch::ForwardShaderRenderLoopScratch(MemLabelId label) : ArgScratch(label) {}

ForwardShaderRenderLoopScratch::~ForwardShaderRenderLoopScratch()
{
    // Harmless after a job that has already released its resources: the first release nulls the
    // context pointer and the second then finds nothing to drop.
    ReleaseResources();
}

void ForwardShaderRenderLoopScratch::ReleaseResources()
{
    RenderLoopContext::Release(&context);
}
