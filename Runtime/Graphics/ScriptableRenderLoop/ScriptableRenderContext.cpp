/*
 * Hands the cameras of one render call to a managed render pipeline through an installed hook, and
 * keeps what that pipeline needs while it runs. Render notes the camera IDs, calls the entry hook
 * with the pipeline asset and the context, then clears or removes the cameras' intermediate
 * renderers. The pipeline comes back through InvokeCameraCallback, AddCameraRecord and Allocate,
 * whose results end with the context. The hooks, the in-progress flag and the blit material are
 * shared by the whole process. So is the pool of culling records, an atomic queue that Release
 * fills and Acquire draws from before it makes a new record.
 */
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/IntermediateRendererManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Threads/AtomicQueue.h"
#include "Runtime/Utilities/LogMessageOnce.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    const uint32_t kBlitMaterialHideFlags = 61;
    const size_t kInitialCommandCapacity = 128;

    RenderPipelineEntryHook s_EntryHook = nullptr;
    RenderPipelineGetterHook s_GetterHook = nullptr;
    bool s_RenderingInProgress = false;
    PPtr<Material> s_BlitMaterial;

    void EnsureBlitMaterial()
    {
        // Contexts that come after the material was made leave here, so the shader lookup isn't
        // repeated for them.
        if (static_cast<Material*>(s_BlitMaterial) != nullptr)
            return;
        Shader* shader = ScriptMapper::FindShader("Hidden/BlitCopyWithDepth");
        if (shader == nullptr)
        {
            // The reference stays null on this path, so the constructor of the next context tries
            // again.
            LUDEX_LOG_ERROR("Unable to use Blit. Shader is not yet initialized!");
            return;
        }
        s_BlitMaterial = PPtr<Material>(Material::CreateMaterial(shader, kBlitMaterialHideFlags));
    }
}

ScriptingObjectPtr GetScriptableRenderPipelineAssetObject()
{
    // An ID of 0 in the settings means that no pipeline is chosen. A non-zero ID can still fail to
    // resolve, which is why the object is tested as well.
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || settings->GetCustomRenderPipeline() == 0)
        return nullptr;
    const Object* asset = PPtr<Object>::FromInstanceID(settings->GetCustomRenderPipeline());
    return asset != nullptr ? asset->GetCachedScriptingObject() : nullptr;
}

bool IsScriptableRenderPipelineActive()
{
    // The domain is tested first, so the asset isn't looked up before the managed runtime is up.
    return GetScriptingDomain() != nullptr && GetScriptableRenderPipelineAssetObject() != nullptr;
}

RenderPipelineEntryHook SetRenderPipelineEntryHook(RenderPipelineEntryHook hook)
{
    // Handing back the replaced hook lets a caller put it back later.
    const RenderPipelineEntryHook previous = s_EntryHook;
    s_EntryHook = hook;
    return previous;
}

RenderPipelineGetterHook SetRenderPipelineGetterHook(RenderPipelineGetterHook hook)
{
    const RenderPipelineGetterHook previous = s_GetterHook;
    s_GetterHook = hook;
    return previous;
}

ScriptingObjectPtr InvokeRenderPipelineAssetGetter(const char* getter)
{
    ScriptingObjectPtr asset = GetScriptableRenderPipelineAssetObject();
    // && binds tighter than ?:, so the hook runs when both the asset and the hook exist, and
    // either one missing gives null.
    return asset != nullptr && s_GetterHook != nullptr ? s_GetterHook(asset, getter) : nullptr;
}

ScriptableCameraRenderRecord::ScriptableCameraRenderRecord(int32_t cameraID)
    : cameraInstanceID(cameraID), commands(kMemTempJobAlloc), renderTargets(kMemTempJobAlloc)
{
}

ScriptableRenderContext::ScriptableRenderContext()
    : m_PageAllocator("ScriptableRenderContext", kMemTempJobAlloc)
    , m_Commands(kMemTempJobAlloc)
    , m_CameraRecords(kMemTempJobAlloc)
    , m_Callback(nullptr)
    , m_UserData(nullptr)
{
    // Allocate takes its pages through this cursor, so it has to be attached before the first
    // allocation.
    m_Cursor.Attach(m_PageAllocator);
    if (m_Commands.capacity() < kInitialCommandCapacity)
        m_Commands.reserve(kInitialCommandCapacity);
    EnsureBlitMaterial();
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    // The records are separate heap objects, not page memory, so they are deleted one by one with
    // the label AddCameraRecord used. Their cameras' intermediate renderers are cleared first,
    // while the ID can still be read from the record.
    IntermediateRendererManager& intermediate = GetIntermediateRendererManager();
    for (ScriptableCameraRenderRecord* record : m_CameraRecords)
    {
        intermediate.ClearIntermediateRenderers(record->cameraInstanceID, 0);
        LUDEX_DELETE(record, kMemTempJobAlloc);
    }
    m_CameraRecords.clear();
    // This ends the life of the memory Allocate handed out, so no pointer from it may outlive the
    // context.
    m_PageAllocator.ReleaseAll();
}

void ScriptableRenderContext::Render(Camera* const* cameras, size_t cameraCount, CameraCallback callback,
    void* userData)
{
    // The pipeline may destroy cameras: their IDs are taken before it runs and no camera is read after.
    dynamic_array<int32_t> cameraIDs(kMemTempAlloc);
    // A null camera is stored as 0, which keeps the two lists the same length. The loop after the
    // pipeline call doesn't remove anything for that 0.
    cameraIDs.reserve(cameraCount);
    for (size_t i = 0; i < cameraCount; ++i)
        cameraIDs.push_back(cameras[i] != nullptr ? cameras[i]->GetInstanceID() : 0);
    InvokeRenderPipeline(cameras, cameraCount, callback, userData);
    IntermediateRendererManager& intermediate = GetIntermediateRendererManager();
    for (int32_t id : cameraIDs)
    {
        // A camera that survived has its list emptied and stays known to the manager. One the
        // pipeline destroyed is removed by its old ID, which is why the IDs had to be saved.
        if (Camera::IsAlive(id))
            intermediate.ClearIntermediateRenderers(id, 0);
        else if (id != 0)
            intermediate.RemoveCamera(id);
    }
}

// A recursive call is reported and still runs: the pipeline decides what it can draw.
void ScriptableRenderContext::InvokeRenderPipeline(Camera* const* cameras, size_t cameraCount, CameraCallback callback,
    void* userData)
{
    if (s_RenderingInProgress)
        LogMessageOnce("Recursive rendering is not supported in SRP (are you calling Camera.Render from within a "
                       "render pipeline?).",
            kLogModeError);
    // Without a managed runtime the call ends before the flag or the stored callback is touched.
    if (GetScriptingDomain() == nullptr)
        return;
    // The outermost call alone clears the flag. If a nested call cleared it on return, the rest of
    // the outer call would look as if no rendering were in progress.
    const bool outer = !s_RenderingInProgress;
    s_RenderingInProgress = true;
    ScriptingObjectPtr asset = GetScriptableRenderPipelineAssetObject();
    // Stored before the hook runs, because the pipeline reaches them through InvokeCameraCallback
    // during that call. A nested call on another context has its own pair.
    m_Callback = callback;
    m_UserData = userData;
    if (s_EntryHook != nullptr)
        s_EntryHook(asset, cameras, cameraCount, this);
    if (outer)
        s_RenderingInProgress = false;
}

void ScriptableRenderContext::InvokeCameraCallback(Camera& camera)
{
    if (m_Callback != nullptr)
        m_Callback(camera, m_UserData);
}

// The array holds pointers, so a returned reference stays valid when later records make the array
// grow. The context owns the record and its destructor deletes it.
ScriptableCameraRenderRecord& ScriptableRenderContext::AddCameraRecord(int32_t cameraInstanceID)
{
    ScriptableCameraRenderRecord* record = LUDEX_NEW(ScriptableCameraRenderRecord, kMemTempJobAlloc)(cameraInstanceID);
    m_CameraRecords.push_back(record);
    return *record;
}

// Bumps a cursor through the current page and takes a new page when the request doesn't fit. With
// a page at 4096, 10 bytes used, size 20 and alignment 16, the start rounds up to 4112 and used
// becomes 36.
void* ScriptableRenderContext::Allocate(size_t size, size_t alignment)
{
    // An alignment of 0 counts as 1. Other values must be powers of two, since the rounding below
    // masks with align - 1.
    const size_t align = alignment == 0 ? 1 : alignment;
    // The first pass tries the current page and the second the page just added.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (m_Cursor.page != nullptr)
        {
            const uintptr_t base = reinterpret_cast<uintptr_t>(m_Cursor.page);
            const uintptr_t start = (base + size_t(m_Cursor.used) + align - 1) & ~uintptr_t(align - 1);
            if (start + size <= base + size_t(m_Cursor.capacity))
            {
                m_Cursor.used = int32_t(start + size - base);
                return reinterpret_cast<void*>(start);
            }
        }
        // The extra align bytes cover the worst padding at the start of the page, so a request
        // larger than the normal page size still fits on the second pass.
        const size_t pageSize = std::max<size_t>(size_t(PageAllocator::kFirstPageSize), size + align);
        // The cursor counts in 32-bit integers, so a larger page is refused with null.
        if (pageSize > size_t(INT32_MAX) || !m_Cursor.NewPage(pageSize))
            return nullptr;
    }
    return nullptr;
}

bool ScriptableRenderContext::IsRenderingInProgress()
{
    return s_RenderingInProgress;
}

Material* ScriptableRenderContext::GetBlitMaterial()
{
    return s_BlitMaterial;
}

void ScriptableRenderContext::ReleaseBlitMaterial()
{
    // The material may already be gone or may never have been made. The reference is reset in
    // either case.
    if (Material* material = s_BlitMaterial)
        Object::DestroyObject(material);
    s_BlitMaterial = PPtr<Material>();
}

void ClearAllIntermediateRendererLists()
{
    GetIntermediateRendererManager().ClearAllIntermediateRenderers();
}

namespace
{
    // Records, queue nodes and the queue itself are allocated and freed under this one label,
    // which has to match on both sides.
    const MemLabelId kCullingResultsPoolLabel = kMemThread;
    AtomicQueue* s_CullingResultsPool = nullptr;
    std::atomic<size_t> s_PooledCount{0};

    AtomicQueue& CullingResultsPool()
    {
        if (s_CullingResultsPool == nullptr)
            s_CullingResultsPool = CreateAtomicQueue(kCullingResultsPoolLabel);
        return *s_CullingResultsPool;
    }

    // The queue hands back a node other than the one enqueued; each node carries its record in
    // data[0] and is freed once dequeued.
    ScriptableCullingResults* DequeueRecord(AtomicQueue& queue)
    {
        AtomicNode* node = queue.Dequeue();
        if (node == nullptr)
            return nullptr;
        ScriptableCullingResults* results = static_cast<ScriptableCullingResults*>(node->data[0]);
        LUDEX_FREE(kCullingResultsPoolLabel, node);
        s_PooledCount.fetch_sub(1, std::memory_order_relaxed);
        return results;
    }
}

ScriptableCullingResults::ScriptableCullingResults()
    : visibleRenderers(kCullingResultsPoolLabel)
    , visibleLights(kCullingResultsPoolLabel)
    , visibleReflectionProbes(kCullingResultsPoolLabel)
    , shadowCasterCounts(kCullingResultsPoolLabel)
{
}

void ScriptableCullingResults::Reset()
{
    visibleRenderers.clear();
    visibleLights.clear();
    visibleReflectionProbes.clear();
    shadowCasterCounts.clear();
}

ScriptableCullingResults* AcquireScriptableCullingResults()
{
    // A pooled record needs no reset here, because Release emptied it before it went into the
    // queue.
    if (ScriptableCullingResults* results = DequeueRecord(CullingResultsPool()))
        return results;
    return LUDEX_NEW(ScriptableCullingResults, kCullingResultsPoolLabel)();
}

void ReleaseScriptableCullingResults(ScriptableCullingResults* results)
{
    if (results == nullptr)
        return;
    // The reset comes before the enqueue, since another thread can take the record as soon as it
    // is in the queue.
    results->Reset();
    AtomicNode* node = static_cast<AtomicNode*>(LUDEX_MALLOC(kCullingResultsPoolLabel, sizeof(AtomicNode)));
    node->_next = nullptr;
    node->data[0] = results;
    node->data[1] = nullptr;
    node->data[2] = nullptr;
    // Counted before the enqueue. Otherwise a thread that dequeues at once could subtract first
    // and wrap the unsigned count below zero.
    s_PooledCount.fetch_add(1, std::memory_order_relaxed);
    CullingResultsPool().Enqueue(node);
}

size_t GetPooledScriptableCullingResultsCount()
{
    // A relaxed read gives a momentary figure, which may include a record that is about to be
    // queued.
    return s_PooledCount.load(std::memory_order_relaxed);
}

void CleanupScriptableCullingResultsPool()
{
    // The pointer is tested directly, as CullingResultsPool would create a queue just to destroy
    // it.
    if (s_CullingResultsPool == nullptr)
        return;
    while (ScriptableCullingResults* results = DequeueRecord(*s_CullingResultsPool))
    {
        results->Reset();
        LUDEX_DELETE(results, kCullingResultsPoolLabel);
    }
    DestroyAtomicQueue(s_CullingResultsPool, kCullingResultsPoolLabel);
    // Null again, so a second cleanup does nothing and a later Acquire starts a new queue.
    s_CullingResultsPool = nullptr;
}

namespace
{
    // The engine's shutdown pass empties the pool.
    RegisterRuntimeInitializeAndCleanup s_CullingResultsPoolRegistration(nullptr, [](void*) {
        CleanupScriptableCullingResultsPool();
    });
}
