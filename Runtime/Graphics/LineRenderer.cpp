/*
 * Keeps a line's points and parameters in reference-counted blocks and turns them into bounds, job
 * records and render nodes. In culling, PrepareLineGeometry passes the renderers to the shared
 * scheduler, which calls PlanLine to size a line and fill its record, and BuildLine to write the
 * vertices. The node producers afterwards read the geometry record that scheduling filled in. Code
 * that changes a block first swaps a shared one for a private copy, so a job keeps the values it
 * was planned with. Changes that can move the bounds mark the transform dirty, and the transform
 * job stores the new boxes.
 */
#include "Runtime/Graphics/LineRenderer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/LineGeometry.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineParametersAnimationBinding.h"
#include "Runtime/Graphics/LineRendering.h"
#include "Runtime/Graphics/RendererUpdateUtility.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_CLASS_FULL(LineRenderer, Renderer, 120, "", &ProduceObjectOfType<LineRenderer>, false, false,
    &LineRenderer::InitializeClass, nullptr, &LineRenderer::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)

void SharedLinePositions::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes the other threads' use of the points complete before the
    // delete.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first because the label lives inside the block being destroyed.
        const MemLabelId memLabel = label;
        LUDEX_DELETE(this, memLabel);
    }
}

namespace
{
    AABB BoxThrough(const Matrix4x4f& matrix, const AABB& box)
    {
        AABB out;
        TransformAABB(box, matrix, out);
        return out;
    }

    // Carries what BuildLine needs, so the job does not read the renderer itself. It holds one
    // reference on the parameters and one on the positions, taken by PlanLine and dropped by
    // BuildLine.
    struct LineJobRecord
    {
        LineParameters* parameters;
        SharedLinePositions* positions;
        Matrix4x4f pointToView;
        Matrix4x4f viewToWorld;
        int32_t pointCount;
        float shadowBias;
        uint8_t loop;
    };

    LineGeometryRecord* LineGeometryRecordOf(BaseRenderer* renderer)
    {
        if (renderer == nullptr || renderer->GetRendererType() != kRendererLine)
            return nullptr;
        return &static_cast<LineRenderer&>(static_cast<Renderer&>(*renderer)).GetWritableGeometryRecord();
    }

    // Returning false means the line is skipped: no record was constructed and no reference taken,
    // so BuildLine must not run for it.
    bool PlanLine(BaseRenderer* base, const LinePassContext& pass, void* jobRecord, uint64_t& vertexCount, bool& lit)
    {
        LineRenderer& line = static_cast<LineRenderer&>(static_cast<Renderer&>(*base));
        int32_t pointCount = 0;
        line.GetVertexCount(pointCount, vertexCount);
        if (pointCount < 2 || vertexCount == 0)
            return false;
        const LineParameters& parameters = line.GetParameters();
        lit = parameters.generateLightingData;
        const uint64_t vertexSize = lit ? kLitLineVertexSize : kLineVertexSize;
        // Both factors are 64-bit, so a huge vertex count is compared at its real size instead of
        // wrapping below the limit.
        if (vertexCount * vertexSize > kMaxLineGeometryBytes)
        {
            LUDEX_LOG_WARNING_OBJECT(line.GetInstanceID(),
                "Attempting to render too many vertices in a LineRenderer. Reduce position count, or corner vertex "
                "count.");
            return false;
        }
        // Constructed in place in the scheduler's block. The record is not deleted on its own; the
        // whole block is freed at once.
        LineJobRecord* record = new (jobRecord) LineJobRecord();
        record->parameters = line.GetSharedParameters();
        record->positions = line.GetSharedPositions();
        const Matrix4x4f& world = line.GetTransformInfo().worldMatrix;
        // Alignment 0 faces the view of the pass. Other values use the transform's own axes, so
        // the ribbon's orientation does not depend on the camera.
        if (parameters.alignment == 0)
        {
            record->pointToView = pass.worldToView;
            record->viewToWorld = pass.viewToWorld;
        }
        else
        {
            const AABB& bounds = line.GetWorldAABB();
            // The substitute view is set back along the transform's z axis by one plus the largest
            // extent, with its z column negated. With extents (2, 5, 1), the transform at the
            // origin and z axis (0, 0, 1), the view sits at (0, 0, -6) and the origin gets a view
            // z of -6.
            const float e = std::max(bounds.m_Extent.x, std::max(bounds.m_Extent.y, bounds.m_Extent.z));
            const Vector4f z = world.GetColumn(2);
            const Vector4f p = world.GetColumn(3);
            Matrix4x4f viewToWorld = world;
            viewToWorld.SetColumn(2, Vector4f(-z.x, -z.y, -z.z, 0.0f));
            viewToWorld.SetColumn(3,
                Vector4f(p.x - z.x * (1.0f + e), p.y - z.y * (1.0f + e), p.z - z.z * (1.0f + e), 1.0f));
            record->viewToWorld = viewToWorld;
            record->pointToView = InvertLineAlignmentMatrix(viewToWorld);
        }
        // Points in the transform's space go through the world matrix first and then the view;
        // world-space points need the view alone.
        if (!line.GetUseWorldSpace())
        {
            Matrix4x4f toView;
            MultiplyMatrices4x4(record->pointToView, world, toView);
            record->pointToView = toView;
        }
        // For a loop this is one more than the number of stored points, which is why the loop flag
        // travels with it.
        record->pointCount = pointCount;
        record->shadowBias = pass.shadowPass ? parameters.shadowBias : 0.0f;
        record->loop = line.GetLoop() ? 1 : 0;
        // Taken after the last early return, so a refused line leaves nothing to release. From
        // here the blocks outlive a setter call or the renderer's destruction until BuildLine has
        // run.
        LineBuilder::RetainParameters(record->parameters);
        record->positions->Retain();
        return true;
    }

    void BuildLine(void* jobRecord, uint8_t* vertices)
    {
        LineJobRecord& record = *static_cast<LineJobRecord*>(jobRecord);
        // Without vertex memory there is nothing to write, but the two references below must still
        // be dropped or the blocks would leak.
        if (vertices != nullptr)
            BuildLineGeometry(vertices, *record.parameters, record.pointToView, record.viewToWorld,
                record.positions->points.data(), nullptr, record.pointCount, record.loop != 0, record.shadowBias);
        record.positions->Release();
        LineBuilder::ReleaseParameters(record.parameters);
    }

    const LineGeometryType kLineGeometryType = {sizeof(LineJobRecord), &LineGeometryRecordOf, &PlanLine, &BuildLine};

    void PrepareLineGeometry(BaseRenderer** renderers, int32_t count, const CullingCallbackViewInfo& view)
    {
        ScheduleLineGeometryJobs(renderers, count, view, kLineGeometryType);
    }

    // The local box goes in before the transform update and the world box after it, so the world
    // box computed here is the one that remains.
    void StoreLineBounds(LineRenderer& line, const Transform& transform, const RendererUpdateJobData& data)
    {
        AABB worldBounds, localBounds;
        line.ComputeBounds(transform.GetLocalToWorldMatrix(), worldBounds, localBounds);
        TransformInfo& info = line.GetWritableTransformInfo();
        info.localAABB = localBounds;
        RendererUpdateUtility::UpdateRendererTransform(line, transform, data);
        // The points' own box, not the local box brought back out, which would be wider.
        info.worldAABB = worldBounds;
        // A handle of -1 has no entry in the scene's bounds array, so it must not be used as an
        // index.
        const int32_t handle = line.GetSceneHandle();
        if (data.sceneBounds != nullptr && handle != -1)
            data.sceneBounds[handle] = worldBounds;
    }

    void LineTransformChangedJob(RendererUpdateJobData* data, uint32_t, const TransformAccess* transforms,
        const uint64_t*, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            // A changed transform may have no line renderer on it; such entries are passed over.
            Renderer* renderer = RendererUpdateUtility::FindRendererOfType(transforms[i], kRendererLine);
            const Transform* transform = transforms[i].hierarchy->owners[transforms[i].index];
            if (renderer != nullptr && transform != nullptr)
                StoreLineBounds(static_cast<LineRenderer&>(*renderer), *transform, *data);
        }
    }

}

LineRenderer::LineRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererLine, label, mode)
    , m_UseWorldSpace(true)
    , m_Loop(false)
    , m_Parameters(LineBuilder::CreateParameters(kMemRenderer))
    , m_Positions(LUDEX_NEW(SharedLinePositions, kMemRenderer)(kMemRenderer))
{
    SetRendererFlagBits(kMotionVectorMask | kReflectionProbeMask | kLightProbeMask, 0);
}

// Drops only this renderer's own references; a geometry job that still holds one keeps the block
// alive until it finishes.
LineRenderer::~LineRenderer()
{
    LineBuilder::ReleaseParameters(m_Parameters);
    m_Positions->Release();
}

void LineRenderer::InitializeClass()
{
    RegisterRendererTypeCallbacks(kRendererLine, &LineRenderer::AddRenderNodes, &LineRenderer::AddRenderNodesFromJob,
        nullptr, nullptr, nullptr);
    GetRendererUpdateManager().RegisterRendererType(kRendererLine, 0, &LineTransformChangedJob,
        &RendererUpdateUtility::PrepareAll, &RendererUpdateUtility::PrepareOne, &RendererUpdateUtility::Finish);
    AddRendererTypeCullingCallback(kRendererLine, &PrepareLineGeometry);
    LineParametersAnimationBinding::Initialize();
}

void LineRenderer::CleanupClass()
{
    RegisterRendererTypeCallbacks(kRendererLine, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Must name the same function that InitializeClass added, or culling would go on calling it.
    RemoveRendererTypeCullingCallback(kRendererLine, &PrepareLineGeometry);
    LineParametersAnimationBinding::Cleanup();
}

void LineRenderer::AwakeFromLoad(int32_t awakeMode)
{
    // Read before the base call, because the object may be gone when that call returns.
    const int32_t self = GetInstanceID();
    Super::AwakeFromLoad(awakeMode);
    // Leaving the scene tells scripts, which may destroy the renderer.
    if (!StillExists(self))
        return;
    SetTransformDirty();
}

void LineRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    // The check corrects values in place, so the block must be private first; a running job may be
    // reading the shared one.
    m_Parameters = LineBuilder::UnshareParameters(m_Parameters);
    m_Parameters->CheckConsistency();
}

void LineRenderer::Reset()
{
    Super::Reset();
    m_UseWorldSpace = true;
    m_Loop = false;
    // Two points are the fewest for which GetVertexCount reports vertices, so a reset line is one
    // unit long on z.
    const Vector3f points[2] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)};
    SetPositions(points, 2);
    m_Parameters = LineBuilder::UnshareParameters(m_Parameters);
    m_Parameters->Reset();
}

// Must be called before the points are written. A count of 1 means that only this renderer holds
// the block, so it can be changed in place. Otherwise the points are copied to a new block with a
// count of 1 and the old reference is dropped, which frees the old block if the jobs have let go
// of it in the meantime.
void LineRenderer::UnsharePositions()
{
    if (m_Positions->refCount.load(std::memory_order_acquire) == 1)
        return;
    SharedLinePositions* copy = LUDEX_NEW(SharedLinePositions, m_Positions->label)(m_Positions->label);
    copy->points = m_Positions->points;
    m_Positions->Release();
    m_Positions = copy;
}

void LineRenderer::SetPositions(const Vector3f* points, size_t count)
{
    UnsharePositions();
    m_Positions->points.assign(points, points + count);
    SetTransformDirty();
}

void LineRenderer::SetUseWorldSpace(bool worldSpace)
{
    m_UseWorldSpace = worldSpace;
    // The same points now mean different places, so both boxes have to be computed again.
    SetTransformDirty();
}

// Needs no dirty mark: the closing segment joins two existing points and so stays inside their
// box.
void LineRenderer::SetLoop(bool loop)
{
    m_Loop = loop;
}

// Marks the transform dirty on each call, even if the caller changes nothing. Don't keep the
// returned reference: once a job shares the block, a later call can return a different one.
LineParameters& LineRenderer::GetWritableParameters()
{
    m_Parameters = LineBuilder::UnshareParameters(m_Parameters);
    SetTransformDirty();
    return *m_Parameters;
}

namespace
{
    // Passes the colour through bytes and back, so a byte of 128 returns as about 0.502.
    ColorRGBAf QuantizeColor(const ColorRGBAf& color)
    {
        const ColorRGBA32 bytes = color.ToColorRGBA32();
        return ColorRGBAf(bytes.r / 255.0f, bytes.g / 255.0f, bytes.b / 255.0f, bytes.a / 255.0f);
    }
}

void LineRenderer::SetStartColorKey(const ColorRGBAf& color)
{
    Gradient& gradient = GetWritableParameters().colorGradient;
    // An entry holds a colour key in rgb and an alpha key in a, so this one assignment sets the
    // first key of both kinds.
    gradient.GetKey(0) = QuantizeColor(color);
}

void LineRenderer::SetEndColorKey(const ColorRGBAf& color)
{
    Gradient& gradient = GetWritableParameters().colorGradient;
    // With a single key, the start and end would be the same entry and setting the end would
    // overwrite the start. Times are 16-bit, with 65535 standing for 1.
    if (gradient.GetNumColorKeys() < 2)
    {
        gradient.SetNumColorKeys(2);
        gradient.SetColorTime(1, 65535);
    }
    if (gradient.GetNumAlphaKeys() < 2)
    {
        gradient.SetNumAlphaKeys(2);
        gradient.SetAlphaTime(1, 65535);
    }
    const ColorRGBAf c = QuantizeColor(color);
    // Colour and alpha keys are counted separately, so the two last keys can be in different
    // entries. With three colour keys and two alpha keys, rgb goes to entry 2 and a to entry 1,
    // and the other channels of those entries are left alone.
    ColorRGBAf& last = gradient.GetKey(std::min(gradient.GetNumColorKeys(), int(Gradient::kMaxKeys)) - 1);
    last.r = c.r;
    last.g = c.g;
    last.b = c.b;
    gradient.GetKey(std::min(gradient.GetNumAlphaKeys(), int(Gradient::kMaxKeys)) - 1).a = c.a;
}

void LineRenderer::GetVertexCount(int32_t& pointCount, uint64_t& vertexCount) const
{
    const int32_t n = int32_t(m_Positions->points.size());
    pointCount = n;
    vertexCount = 0;
    if (n < 2)
        return;
    // Four points give a point count of 4, or 5 when looped, because the first point is visited
    // again at the end.
    pointCount = m_Loop ? n + 1 : n;
    vertexCount = uint64_t(GetLineVertexCount(*m_Parameters, pointCount, m_Loop));
}

// The box is exact in the space the points are stored in; the other one encloses that box after
// the transform and can be larger.
void LineRenderer::ComputeBounds(const Matrix4x4f& worldMatrix, AABB& worldBounds, AABB& localBounds) const
{
    const dynamic_array<Vector3f>& points = m_Positions->points;
    // Without points both boxes have zero size, the world one at the transform's position.
    if (points.empty())
    {
        worldBounds = AABB(worldMatrix.GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
        localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        return;
    }
    Vector3f lo = points[0], hi = points[0];
    for (const Vector3f& p : points)
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    // Points (0, 0, 0) and (4, 0, 0) with a multiplier of 2 give the centre (2, 0, 0) and the
    // extents (3, 1, 1).
    const float widen = m_Parameters->widthMultiplier * 0.5f;
    const Vector3f half = (hi - lo) * 0.5f;
    const AABB box((lo + hi) * 0.5f, Vector3f(half.x + widen, half.y + widen, half.z + widen));
    if (m_UseWorldSpace)
    {
        Matrix4x4f inverse;
        InvertMatrix3x4(worldMatrix, inverse);
        worldBounds = box;
        localBounds = BoxThrough(inverse, box);
    }
    else
    {
        localBounds = box;
        worldBounds = BoxThrough(worldMatrix, box);
    }
}

AABB LineRenderer::ComputeLocalAABB() const
{
    AABB worldBounds, localBounds;
    // Uses the transform's current matrix, not the one stored in the transform info; the world box
    // is discarded.
    ComputeBounds(GetTransform().GetLocalToWorldMatrix(), worldBounds, localBounds);
    return localBounds;
}

namespace
{
    LineGeometryRecord* GetLineRendererGeometryRecord(BaseRenderer* renderer)
    {
        return &static_cast<LineRenderer*>(static_cast<Renderer*>(renderer))->GetWritableGeometryRecord();
    }
}

void LineRenderer::AddRenderNodes(void* jobRecord, int32_t)
{
    AddLineRenderNodes(*static_cast<RenderNodeJobRecord*>(jobRecord), kRendererLine, &GetLineRendererGeometryRecord, 12,
        false);
}

// The final true tells the shared loop that it runs on a job, where entries whose materials are
// not ready are deferred.
void LineRenderer::AddRenderNodesFromJob(void* jobRecord)
{
    AddLineRenderNodes(*static_cast<RenderNodeJobRecord*>(jobRecord), kRendererLine, &GetLineRendererGeometryRecord, 12,
        true);
}

// Returns -1 when the last scheduling left no vertices for this line.
int32_t LineRenderer::AddAsRenderNode(RenderNodeQueue& queue)
{
    return AddLineRenderNode(*this, m_Geometry, 12, queue);
}

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Reading writes straight into both blocks, so they must be private first; writing leaves them
    // shared.
    if constexpr (TransferFunction::kIsReading)
    {
        UnsharePositions();
        m_Parameters = LineBuilder::UnshareParameters(m_Parameters);
    }
    transfer.Transfer(m_Positions->points, "m_Positions");
    transfer.Align();
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Transfer(m_Loop, "m_Loop");
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(LineRenderer)
