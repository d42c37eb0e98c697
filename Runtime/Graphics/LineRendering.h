// What line and trail renderers share to hand their ribbons to the device: the geometry record each
// renderer keeps for the culling pass, the record a render node carries, the vertex layouts, the
// view matrices, and the batch that fills one frame buffer per pass in one device job.
#pragma once

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Math/Matrix4x4.h"

class BaseRenderer;
class RenderNodeQueue;
class Renderer;
struct CullingCallbackViewInfo;
struct GeometryJobItem;
struct LineParameters;

constexpr uint32_t kLineVertexSize = 24;
constexpr uint32_t kLitLineVertexSize = 52;
// A ribbon of more bytes than this is not drawn.
constexpr uint64_t kMaxLineGeometryBytes = 104857600;

// Rewritten by the renderer's prepare step in each culling pass; vertex count 0: nothing to draw.
struct LineGeometryRecord
{
    int32_t jobToken = -1;
    DynamicVBOChunkBuffer buffer;
    int32_t byteOffset = 0;
    uint8_t lightingData = 0;
    uint64_t vertexCount = 0;
};

// The copy of the record a line or trail render node carries.
struct DynamicGeometryNodeData
{
    int32_t jobToken;
    DynamicVBOChunkBuffer buffer;
    int32_t byteOffset;
    uint8_t lightingData;
    uint64_t vertexCount;
};

// Position, colour, uv (24 bytes); with lighting data a normal and a tangent after the position (52).
VertexChannelsInfo GetLineVertexLayout(bool lightingData);
// The vertex layout and the device layout a shader reading `shaderChannels` (bit c for channel c) is
// fed by; channels the vertices lack read from the device's default stream, and `drawFlags` then gets
// the bit that binds it.
VertexChannelsInfo GetLineDeclarationLayout(bool lightingData, uint32_t shaderChannels, uint32_t& drawFlags);

// The pass's world-to-view matrix (moved by the near distance for orthographic views) and its inverse.
void CalculateLineViewMatrices(const CullingCallbackViewInfo& view, Matrix4x4f& worldToView, Matrix4x4f& viewToWorld);

// Inverse of a view-to-world matrix built from a renderer's axes: the 3x3 part scaled by the root
// mean square of its column lengths before inverting; all zero for a degenerate matrix.
Matrix4x4f InvertLineAlignmentMatrix(const Matrix4x4f& viewToWorld);

// One renderer's part of a pass: fills its job record (taking its own references) and returns its
// vertex count and lighting-data flag; false when it draws nothing in this pass.
struct LinePassContext
{
    Matrix4x4f worldToView;
    Matrix4x4f viewToWorld;
    bool shadowPass;
};
typedef LineGeometryRecord* (*LineGeometryRecordFunc)(BaseRenderer* renderer);
typedef bool (*LinePlanFunc)(BaseRenderer* renderer, const LinePassContext& pass, void* jobRecord,
    uint64_t& vertexCount, bool& lightingData);
// Runs for one item on a job worker; `vertices` is null when the device gave it no memory, and the
// record's references are to be dropped either way.
typedef void (*LineBuildFunc)(void* jobRecord, uint8_t* vertices);

struct LineGeometryType
{
    size_t recordSize;
    LineGeometryRecordFunc geometryRecord;
    LinePlanFunc plan;
    LineBuildFunc build;
};

// The common prepare step: every renderer's record is reset; those that draw get a byte offset in
// one frame buffer of the pass, and one device job writes them all.
void ScheduleLineGeometryJobs(BaseRenderer** renderers, int32_t count, const CullingCallbackViewInfo& view,
    const LineGeometryType& type);

// The renderer's node with its geometry record and the dynamic-geometry draw callbacks; -1 (and
// no node) when the record holds no vertices. Node flags: the lighting-data flag | typeFlags.
// `onJob`: off the main thread, the materials ready (see Renderer::AddRendererRenderNode).
int32_t AddLineRenderNode(Renderer& renderer, const LineGeometryRecord& record, int32_t typeFlags,
    RenderNodeQueue& queue, bool onJob = false);

struct RenderNodeJobRecord;
// The node producers of a line or trail type: the nodes of the record's run of renderers of `type`
// that have vertices this pass, appended to the record's queue. On a job the run stops at the first
// renderer whose materials are not ready there, and hands it and the rest to the main thread.
void AddLineRenderNodes(RenderNodeJobRecord& record, RendererType type, LineGeometryRecordFunc geometryRecord,
    int32_t typeFlags, bool onJob);
