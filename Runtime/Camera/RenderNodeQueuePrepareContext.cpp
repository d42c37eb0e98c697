/*
 * Turns visible lists into render nodes in two halves that share one heap-allocated context. Begin
 * empties and sizes the queue, cuts the visible entries into ranges, runs the types' begin and
 * prepare callbacks and starts the jobs, which write to one queue per range. A combine step joins
 * those queues. End waits for that, adds the deferred renderers, the extra sources and the
 * projectors, calls the types' end callbacks and frees the context. Each context from Begin needs
 * exactly one End, and the queue must not be touched in between.
 */
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"

#include <algorithm>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodePrepareContext.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/Jobs.h"

namespace
{
    constexpr int kPrepareMinimumPerJob = 128;
}

// Lives from Begin to End. Jobs share it but write only to the record of their own range, so they
// need no lock. The lists are copied, but their index and node arrays are borrowed and must stay
// alive until End returns.
struct RenderNodeQueuePrepareContext
{
    RenderNodeQueue* queue;
    // The camera's lists, then one per batch renderer group.
    dynamic_array<VisibleRendererList> lists{kMemTempJobAlloc};
    int32_t listCount;
    const LODDataRecord* lodData;
    // The camera's cull, for the projectors' camera checks (null outside a camera's cull).
    const CullResults* cullResults;
    BatchRendererCullingOutput* batchOutput;
    uint32_t flags;
    // The queue's node count when the preparation began.
    int32_t startCount;
    JobRange ranges[kMaxJobRanges];
    int32_t rangeCount;
    // Record r works on range r, and it is used again by End for the entries that range deferred.
    RenderNodeJobRecord jobs[kMaxJobRanges];
    // What each type's begin callback returned, handed back to its end callback; null for a type
    // without a begin callback.
    void* typeStates[kRendererTypeCount] = {};
    JobFence fence;
};

namespace
{
    // A range counts positions over all lists laid end to end, so it is cut against each list in
    // turn. With lists of 100 and 200 entries and a range of 128 to 256, the first list gives from
    // 128 and to 100 and is skipped; the second starts at 100 and yields its positions 28 to 156.
    void PrepareNodesJob(void* userData, unsigned rangeIndex)
    {
        RenderNodeQueuePrepareContext& context = *static_cast<RenderNodeQueuePrepareContext*>(userData);
        RenderNodeJobRecord& record = context.jobs[rangeIndex];
        const JobRange& range = context.ranges[rangeIndex];
        int64_t listStart = 0;
        const int64_t rangeEnd = range.start + range.count;
        for (int32_t l = 0; l < context.listCount; ++l)
        {
            const VisibleRendererList& list = context.lists[l];
            const int64_t listEnd = listStart + list.count;
            const int64_t from = std::max(listStart, int64_t(range.start));
            const int64_t to = std::min(listEnd, rangeEnd);
            if (from < to)
            {
                record.listIndex = l;
                record.indices = list.indices;
                record.count = list.count;
                record.sceneNodes = list.nodes;
                int32_t position = int32_t(from - listStart);
                const int32_t end = int32_t(to - listStart);
                while (position < end)
                {
                    const SceneNode& first = list.nodes[list.indices[position]];
                    const RendererType type = first.renderer != nullptr
                        ? first.renderer->GetRendererType()
                        : kRendererUnknown;
                    // Neighbours of the same type form one run, so the type's function is called
                    // once per run and not once per entry. Types A, A, B, A make three runs. An
                    // entry without a renderer counts as kRendererUnknown.
                    int32_t runEnd = position + 1;
                    while (runEnd < end)
                    {
                        const BaseRenderer* next = list.nodes[list.indices[runEnd]].renderer;
                        if ((next != nullptr ? next->GetRendererType() : kRendererUnknown) != type)
                            break;
                        ++runEnd;
                    }
                    record.position = position;
                    record.end = runEnd;
                    // A type needs both functions to be prepared on a job, because its job
                    // function may pass entries on to the main thread. Other types are deferred as
                    // a whole run.
                    const RendererTypeCallbacks& callbacks = GetRendererTypeCallbacks(type);
                    if (callbacks.prepareMainThread != nullptr && callbacks.prepareJob != nullptr)
                        callbacks.prepareJob(&record);
                    else
                        DeferJobRecordEntries(record, record.position);
                    position = runEnd;
                }
            }
            listStart = listEnd;
        }
    }

    // Each type with prepare callbacks hands its visible renderers, in list order, to those callbacks
    // before any job fills a node: a type's nodes may take what its callbacks scheduled.
    void InvokeTypePrepareCallbacks(const RenderNodeQueuePrepareContext& context)
    {
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        dynamic_array<BaseRenderer*> renderers(kMemTempAlloc);
        for (int t = 0; t < kRendererTypeCount; ++t)
        {
            // Each type that has callbacks costs a full walk over the lists, so the others are
            // skipped before it.
            if (callbacks.prepareRenderers[t].GetCount() == 0)
                continue;
            renderers.clear();
            for (const VisibleRendererList& list : context.lists)
                for (int32_t i = 0; i < list.count; ++i)
                {
                    const SceneNode& node = list.nodes[list.indices[i]];
                    if (!node.removed && node.renderer != nullptr && node.renderer->GetRendererType() == t)
                        renderers.push_back(node.renderer);
                }
            if (!renderers.empty())
                InvokeRendererPrepareCallbacks(RendererType(t), renderers.data(), int32_t(renderers.size()));
        }
    }

    // The jobs' nodes, range after range, as one contiguous run from the queue's start.
    void CombinePreparedNodes(void* userData)
    {
        RenderNodeQueuePrepareContext& context = *static_cast<RenderNodeQueuePrepareContext*>(userData);
        // The count restarts at zero and the ranges join in rising order, so the nodes follow the
        // visible lists whichever job finished first.
        context.queue->SetNodeCount(0);
        for (int32_t r = 0; r < context.rangeCount; ++r)
            context.queue->JoinRangeQueue(r);
    }
}

int32_t ComputeNodeLodFade(const SceneNode& node, const LODDataRecord* lodData)
{
    // The low 28 bits hold the group index and the upper four are masked off: 0x10000005 means
    // group 5. Group 0 means the node is in no LOD group.
    const uint32_t group = node.lodIndex & 0x0FFFFFFFu;
    if (group == 0 || node.lodMask == 0 || lodData == nullptr)
        return 0;
    const LODDataRecord& record = lodData[node.lodManagerIndex];
    if (record.activeMasks == nullptr || record.fades == nullptr)
        return 0;
    return int32_t(LODGroupManager::PackFade(node.lodMask, record.activeMasks[group], record.fades[group]));
}

void DeferJobRecordEntries(RenderNodeJobRecord& record, int32_t from)
{
    for (int32_t position = from; position < record.end; ++position)
    {
        const SceneNode& node = GetJobRecordEntry(record, position);
        // Removed nodes and entries without a renderer are dropped here and never reach the
        // main-thread list.
        if (!node.removed && node.renderer != nullptr)
            record.mainThreadItems->push_back(RenderNodeMainThreadItem{record.listIndex, position});
    }
    // The whole run now counts as handled.
    record.position = record.end;
}

RenderNodeQueue& GetPrepareQueue(const RenderNodeQueuePrepareContext& context)
{
    return *context.queue;
}

const CullResults* GetPrepareCullResults(const RenderNodeQueuePrepareContext& context)
{
    return context.cullResults;
}

const LODDataRecord* GetPrepareLodData(const RenderNodeQueuePrepareContext& context)
{
    return context.lodData;
}

BatchRendererCullingOutput* GetPrepareBatchOutput(const RenderNodeQueuePrepareContext& context)
{
    return context.batchOutput;
}

uint32_t GetPrepareFlags(const RenderNodeQueuePrepareContext& context)
{
    return context.flags;
}

void* GetPrepareTypeState(const RenderNodeQueuePrepareContext& context, RendererType type)
{
    return context.typeStates[type & (kRendererTypeCount - 1)];
}

RenderNodeQueuePrepareContext* BeginPrepareRenderNodeQueue(RenderNodeQueue& queue, const VisibleRendererList* lists,
    int32_t listCount, const LODDataRecord* lodData, int32_t extraCount, uint32_t flags, const CullResults* cullResults,
    BatchRendererCullingOutput* batchOutput)
{
    // Anchors moved since culling (by a camera callback, or before a shadow pass) are read where they are now.
    if (ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManager())
        anchors->UpdateAnchors();
    // The list that is not prepared adds nothing to n, so job ranges are computed only over
    // entries that will be visited.
    int32_t n = 0;
    for (int32_t l = 0; l < listCount; ++l)
        if (l != kVisibleListNotPrepared)
            n += lists[l].count;
    if (n == 0 && extraCount == 0)
        return nullptr;

    RenderNodeQueuePrepareContext* context = LUDEX_NEW(RenderNodeQueuePrepareContext, kMemTempJobAlloc)();
    context->queue = &queue;
    context->listCount = 0;
    context->lists.reserve(size_t(listCount));
    // The skipped list stays as an empty placeholder, so list indices stored in records and
    // deferred items still match the caller's numbering.
    for (int32_t l = 0; l < listCount; ++l, ++context->listCount)
        context->lists.push_back(l == kVisibleListNotPrepared ? VisibleRendererList{nullptr, 0, nullptr} : lists[l]);
    context->lodData = lodData;
    context->cullResults = cullResults;
    // An output given by the caller wins over the one in the cull results; without either it is
    // null.
    context->batchOutput = batchOutput != nullptr || cullResults == nullptr ? batchOutput : cullResults->batchOutput;
    context->flags = flags;
    // The nodes are written from the start: those of an earlier preparation are released first.
    context->startCount = int32_t(queue.size());
    if (queue.size() != 0 || queue.GetExtraNodeCount() != 0)
        queue.Clear(true);
    // Projectors count towards the size only when End will add them. 300 visible renderers, 20
    // extra nodes and 4 projectors ask for 324 places.
    const size_t projectors = (flags & kPrepareAddProjectorNodes) != 0 ? GetRenderManager().GetProjectors().size() : 0;
    queue.ResizeForPreparation(size_t(n) + size_t(extraCount) + projectors);

    const bool jobs = JobQueueExists();
    // With only extra nodes there are no ranges, but the context is still made so that End can add
    // those nodes.
    context->rangeCount = n > 0
        ? (jobs ? SplitIntoJobRanges(context->ranges, n, kPrepareMinimumPerJob)
                : ConfigureJobRanges(context->ranges, n, 1))
        : 0;
    for (int32_t r = 0; r < context->rangeCount; ++r)
    {
        RenderNodeJobRecord& record = context->jobs[r];
        record = RenderNodeJobRecord{};
        // The queue was emptied above: nothing points at the range queue's data any more.
        record.queue = &queue.GetRangeQueue(r);
        record.queue->Clear(true);
        // One list per range lets jobs append without a lock, and reading the lists in range order
        // later restores the visible order. End frees them.
        record.mainThreadItems = LUDEX_NEW(dynamic_array<RenderNodeMainThreadItem>, kMemTempJobAlloc)(kMemTempJobAlloc);
        record.context = context;
    }
    // Begin callbacks get the context, so they run once its fields, the emptied queue and the
    // records are set. Their results must be stored before any job can ask for them.
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        const RendererTypeCallbacks& callbacks = GetRendererTypeCallbacks(RendererType(t));
        if (callbacks.begin != nullptr)
            context->typeStates[t] = callbacks.begin(context);
    }
    InvokeTypePrepareCallbacks(*context);
    if (context->rangeCount == 0)
        return context;
    // Both branches end in CombinePreparedNodes. With jobs it runs after the ranges, behind the
    // fence that End waits for; without a job queue everything is done before Begin returns.
    if (jobs)
        ScheduleJobForEachDepends(context->fence, PrepareNodesJob, context, context->rangeCount, JobFence(),
            CombinePreparedNodes);
    else
    {
        for (int32_t r = 0; r < context->rangeCount; ++r)
            PrepareNodesJob(context, unsigned(r));
        CombinePreparedNodes(context);
    }
    return context;
}

bool EndPrepareRenderNodeQueue(RenderNodeQueuePrepareContext* context, const RenderNodeSources* sources)
{
    if (context == nullptr)
        return false;
    // Jobs may still be writing the queue and the deferred items, so nothing below may move above
    // this wait.
    SyncFence(context->fence);
    RenderNodeQueue& queue = *context->queue;
    // Deferred nodes land behind all the job-written ones, in visible order among themselves.
    for (int32_t r = 0; r < context->rangeCount; ++r)
    {
        RenderNodeJobRecord& record = context->jobs[r];
        for (const RenderNodeMainThreadItem& item : *record.mainThreadItems)
        {
            const VisibleRendererList& list = context->lists[item.listIndex];
            const SceneNode& node = list.nodes[list.indices[item.position]];
            if (node.renderer == nullptr)
                continue;
            const RendererType type = node.renderer->GetRendererType();
            const RendererTypeCallbacks& callbacks = GetRendererTypeCallbacks(type);
            if (callbacks.prepareMainThread != nullptr)
            {
                // The range queues have already been joined, so the record is pointed at the main
                // queue; a node added to a range queue now would be left out. The run is narrowed
                // to this single entry.
                record.queue = &queue;
                record.listIndex = item.listIndex;
                record.indices = list.indices;
                record.count = list.count;
                record.sceneNodes = list.nodes;
                record.position = item.position;
                record.end = item.position + 1;
                callbacks.prepareMainThread(&record, item.position);
                continue;
            }
            // The queue holds the fade while the renderer adds its nodes, so it must be set before
            // the call.
            queue.SetPreparingLodFade(ComputeNodeLodFade(node, context->lodData));
            node.renderer->AddAsRenderNode(queue);
        }
        // Cleared so that nodes added later, such as those of sources and projectors, do not take
        // over the last renderer's fade.
        queue.SetPreparingLodFade(0);
    }
    if (sources != nullptr)
        InvokeRenderNodeSources(*sources, queue,
            (context->flags & kPrepareSampleLightProbes) != 0 ? queue.GetLightProbeContext() : nullptr);
    if ((context->flags & kPrepareAddProjectorNodes) != 0 && !GetRenderManager().GetProjectors().empty())
        AddProjectorNodes(queue, context->cullResults);
    // Counted after sources and projectors, so the end callbacks get the complete number of nodes.
    const int32_t finalCount = int32_t(queue.size());
    for (int t = 0; t < kRendererTypeCount; ++t)
    {
        const RendererTypeCallbacks& callbacks = GetRendererTypeCallbacks(RendererType(t));
        if (callbacks.end != nullptr)
            callbacks.end(context->typeStates[t], finalCount);
    }
    // Only the counts are compared: replacing 40 nodes with 40 different ones answers false.
    const bool changed = finalCount != context->startCount;
    // The item lists are reachable only through the context, so they go first.
    for (int32_t r = 0; r < context->rangeCount; ++r)
        LUDEX_DELETE(context->jobs[r].mainThreadItems, kMemTempJobAlloc);
    LUDEX_DELETE(context, kMemTempJobAlloc);
    return changed;
}

bool PrepareRenderNodeQueue(CullResults& results, RenderNodeQueue& queue, uint32_t flags)
{
    // Renderers sample the scene's probes unless the caller gave the queue probe data of its own.
    if (queue.GetLightProbeContext() == nullptr && SnapshotSceneLightProbes(results.sceneLightProbes))
        queue.SetLightProbeContext(&results.sceneLightProbes);
    // Only lists that have both visible indices and a node array are passed on; a negative count
    // leaves the array empty.
    const int32_t count = std::min(results.output.count, int32_t(results.rendererLists.size()));
    dynamic_array<VisibleRendererList> lists(kMemTempAlloc);
    lists.reserve(size_t(std::max(count, 0)));
    for (int32_t l = 0; l < count; ++l)
        lists.push_back(VisibleRendererList{results.output.visible[l].indices, results.output.visible[l].size,
            results.rendererLists[l].nodes});
    RenderNodeQueuePrepareContext* context = BeginPrepareRenderNodeQueue(queue, lists.data(), count,
        results.sceneCullParameters.lodData, SumRenderNodeSourceCounts(results.extraNodeSources), flags, &results);
    return EndPrepareRenderNodeQueue(context, &results.extraNodeSources);
}

bool PrepareCameraRenderNodes(CullResults& results)
{
    if (!results.cameraNodesPending)
        return false;
    // Cleared before the callbacks run, so a nested request for the nodes returns at once and does
    // not start a second preparation.
    results.cameraNodesPending = false;
    // Lines and trails make this pass's geometry before their nodes copy it.
    InvokeRendererTypeCallbacks(results, results.camera);
    PrepareRenderNodeQueue(results, results.nodes, kPrepareAddProjectorNodes);
    return true;
}
