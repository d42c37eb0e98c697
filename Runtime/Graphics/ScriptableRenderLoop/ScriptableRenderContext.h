// The hand-off of cameras to a render pipeline written in managed code: whether one is active, the
// render context that lives for one camera render call, and the process-wide pool of culling
// results records the pipeline reuses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/PageAllocator.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Material;

// True when the managed runtime is up, the graphics settings name a render pipeline asset that
// resolves, and that asset has a managed object.
bool IsScriptableRenderPipelineActive();
// The managed object of the graphics settings' pipeline asset, or null.
ScriptingObjectPtr GetScriptableRenderPipelineAssetObject();

class ScriptableRenderContext;

// Calls the managed pipeline's entry with the asset, the cameras' wrappers in order and the
// context's address; installed by the scripting layer (null: no call is made). Returns the hook it
// replaced.
typedef void (*RenderPipelineEntryHook)(ScriptingObjectPtr asset, Camera* const* cameras, size_t cameraCount,
    ScriptableRenderContext* context);
RenderPipelineEntryHook SetRenderPipelineEntryHook(RenderPipelineEntryHook hook);

// Calls the parameterless method of that name on the asset's managed object and answers its result
// (null when the class has no such method or it threw, which the call logs); installed by the
// scripting layer (null: answers null). Returns the hook it replaced.
typedef ScriptingObjectPtr (*RenderPipelineGetterHook)(ScriptingObjectPtr asset, const char* getter);
RenderPipelineGetterHook SetRenderPipelineGetterHook(RenderPipelineGetterHook hook);
// The getter's result on the graphics settings' pipeline asset, or null without an asset.
ScriptingObjectPtr InvokeRenderPipelineAssetGetter(const char* getter);

// One 16-byte entry of the context's command array.
struct ScriptableRenderCommand
{
    int32_t type;
    int32_t index;
    void* data;
};
static_assert(sizeof(ScriptableRenderCommand) == 16, "a command entry is 16 bytes");

// What the context keeps for one camera rendered through it.
struct ScriptableCameraRenderRecord
{
    explicit ScriptableCameraRenderRecord(int32_t cameraID);

    int32_t cameraInstanceID;
    dynamic_array<ScriptableRenderCommand> commands;
    dynamic_array<int32_t> renderTargets;
};

// Created on the stack of a camera render call; its destructor ends the context.
class ScriptableRenderContext
{
public:
    typedef void (*CameraCallback)(Camera& camera, void* userData);

    ScriptableRenderContext();
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    // Runs the pipeline over the cameras, then clears each camera's intermediate renderers.
    void Render(Camera* const* cameras, size_t cameraCount, CameraCallback callback, void* userData);

    // The pipeline's way back: calls the stored callback for the camera (nothing without one).
    void InvokeCameraCallback(Camera& camera);
    ScriptableCameraRenderRecord& AddCameraRecord(int32_t cameraInstanceID);
    size_t GetCameraRecordCount() const { return m_CameraRecords.size(); }
    // Per-render scratch memory, freed with the context; null past the allocator's pages.
    void* Allocate(size_t size, size_t alignment);

    dynamic_array<ScriptableRenderCommand>& GetCommands() { return m_Commands; }
    CameraCallback GetCallback() const { return m_Callback; }
    void* GetUserData() const { return m_UserData; }

    // Set while a pipeline call runs.
    static bool IsRenderingInProgress();
    // The process-wide blit material, created by the first context whose shader exists.
    static Material* GetBlitMaterial();
    // Forgets the blit material (destroying it); the next context looks again.
    static void ReleaseBlitMaterial();

private:
    void InvokeRenderPipeline(Camera* const* cameras, size_t cameraCount, CameraCallback callback, void* userData);

    PageAllocator m_PageAllocator;
    PageAllocator::Cursor m_Cursor;
    dynamic_array<ScriptableRenderCommand> m_Commands;
    dynamic_array<ScriptableCameraRenderRecord*> m_CameraRecords;
    CameraCallback m_Callback;
    void* m_UserData;
};

// Empties every camera's intermediate renderer list (called when a frame's rendering ends).
void ClearAllIntermediateRendererLists();

// A reusable culling results record: the visible objects a pipeline's cull gathered.
struct ScriptableCullingResults
{
    ScriptableCullingResults();
    // Empties every array.
    void Reset();

    dynamic_array<int32_t> visibleRenderers;
    dynamic_array<int32_t> visibleLights;
    dynamic_array<int32_t> visibleReflectionProbes;
    dynamic_array<int32_t> shadowCasterCounts;
};

// Takes a record from the pool (a new one when it is empty).
ScriptableCullingResults* AcquireScriptableCullingResults();
// Resets the record and puts it back for reuse.
void ReleaseScriptableCullingResults(ScriptableCullingResults* results);
// How many records wait in the pool.
size_t GetPooledScriptableCullingResultsCount();
// Resets, destroys and frees every pooled record, then the pool itself (shutdown).
void CleanupScriptableCullingResultsPool();
