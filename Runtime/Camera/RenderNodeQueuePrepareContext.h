// Render node queue preparation: the visible renderers of a cull become one contiguous run of
// render nodes. Job ranges (at least 128 renderers each, at most 16) walk the visible lists; a type
// with a job function writes its nodes at its range's start, other renderers are collected for the
// main thread; a combine step closes the gaps, then the main thread lets the collected renderers
// add their nodes in order.
#pragma once

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderNodeSource.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

struct BatchRendererCullingOutput;
struct CullResults;
struct RenderNodeQueuePrepareContext;

enum RenderNodePrepareFlags : uint32_t
{
    kPrepareAddProjectorNodes = 1,
    kPrepareSampleLightProbes = 2,
};

// One visible list: indices into its scene node array.
struct VisibleRendererList
{
    const int32_t* indices;
    int32_t count;
    const SceneNode* nodes;
};

struct RenderNodeMainThreadItem
{
    int32_t listIndex;
    int32_t position;
};

// What a type's preparation function works on: a run of entries [position, end) of one list. It
// appends the run's nodes to `queue` (on a job, the range's own queue) and hands the entries it
// cannot prepare there to the main thread through `mainThreadItems`.
struct RenderNodeJobRecord
{
    RenderNodeQueue* queue;
    int32_t listIndex;
    int32_t position;
    int32_t end;
    const int32_t* indices;
    int32_t count;
    const SceneNode* sceneNodes;
    dynamic_array<RenderNodeMainThreadItem>* mainThreadItems;
    RenderNodeQueuePrepareContext* context;
};

// The list that is never turned into nodes here.
constexpr int kVisibleListNotPrepared = 5;

// Null when there is nothing to prepare (no visible renderer and no extra nodes). The nodes are
// written from the queue's start, those of an earlier preparation released first. The types' begin
// functions see the camera's cull results when given, and the batch renderer groups' culling output
// (given, else the cull results').
RenderNodeQueuePrepareContext* BeginPrepareRenderNodeQueue(RenderNodeQueue& queue, const VisibleRendererList* lists,
    int32_t listCount, const LODDataRecord* lodData, int32_t extraCount, uint32_t flags,
    const CullResults* cullResults = nullptr, BatchRendererCullingOutput* batchOutput = nullptr);
// Waits for the jobs, adds the main-thread nodes, then the sources' nodes (their counts belong in the
// extra count given to Begin), and frees the context; whether the node count differs from the one
// the queue had at Begin.
bool EndPrepareRenderNodeQueue(RenderNodeQueuePrepareContext* context, const RenderNodeSources* sources = nullptr);
// The visible lists of the cull results, then the results' extra node sources, into their node queue.
bool PrepareRenderNodeQueue(CullResults& results, RenderNodeQueue& queue, uint32_t flags);
// A camera's cull leaves its per-type callbacks and its nodes for its render, which prepares them
// after OnPreRender; whoever reads the nodes first prepares them, once. False when they were not pending.
bool PrepareCameraRenderNodes(CullResults& results);
// What the types' begin and prepare functions read of a preparation.
RenderNodeQueue& GetPrepareQueue(const RenderNodeQueuePrepareContext& context);
const CullResults* GetPrepareCullResults(const RenderNodeQueuePrepareContext& context);
BatchRendererCullingOutput* GetPrepareBatchOutput(const RenderNodeQueuePrepareContext& context);
const LODDataRecord* GetPrepareLodData(const RenderNodeQueuePrepareContext& context);
uint32_t GetPrepareFlags(const RenderNodeQueuePrepareContext& context);
// The type's begin result.
void* GetPrepareTypeState(const RenderNodeQueuePrepareContext& context, RendererType type);
// The packed LOD fade of a scene node (0 outside a LOD group).
int32_t ComputeNodeLodFade(const SceneNode& node, const LODDataRecord* lodData);
// The scene node at a position of the record's list.
inline const SceneNode& GetJobRecordEntry(const RenderNodeJobRecord& record, int32_t position)
{
    return record.sceneNodes[record.indices[position]];
}
// The entries [from, end) of the record's run go to the main-thread pass.
void DeferJobRecordEntries(RenderNodeJobRecord& record, int32_t from);
