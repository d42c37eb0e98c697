/*
 * Records the path of a moving object as points in a ring buffer and turns it into ribbon geometry
 * on jobs. The transform change job calls OnTransformChanged, which adds points, drops expired
 * ones and refreshes the bounds. During culling, PlanTrail expires points again, sizes the
 * geometry and fills a job record, which BuildTrail later turns into vertices. The ring and the
 * line parameters are reference counted blocks shared with those jobs, so the renderer must
 * unshare either block before writing to it. PlanTrail's references are given back by BuildTrail.
 */
#include "Runtime/Graphics/TrailRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Graphics/LineGeometry.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineParametersAnimationBinding.h"
#include "Runtime/Graphics/LineRendering.h"
#include "Runtime/Graphics/RendererUpdateUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

LUDEX_IMPLEMENT_CLASS_FULL(TrailRenderer, Renderer, 96, "", &ProduceObjectOfType<TrailRenderer>, false, false,
    &TrailRenderer::InitializeClass, nullptr, &TrailRenderer::CleanupClass)
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(TrailRenderer)

void SharedTrailPoints::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference. The acquire-release order makes the other holders' accesses to the points happen
    // before the delete.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // Copied out first because the label lives inside the object being deleted.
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

    int32_t s_AddPointSystem = -1;
    TrailRenderer::TimeSource s_TimeSource = nullptr;

    // Empty bounds have this as their minimum and its negative as their maximum, so the first
    // point folded in becomes both.
    const float kNoBound = std::numeric_limits<float>::infinity();

    // What a geometry job needs, captured when it is planned. Head, count, position and times are
    // copies, so the trail can move on while the job runs; the two pointers carry a reference
    // each.
    struct TrailJobRecord
    {
        LineParameters* parameters;
        Matrix4x4f pointToView;
        Matrix4x4f viewToWorld;
        int32_t pointCount;
        int32_t head;
        SharedTrailPoints* points;
        Vector3f position;
        float now;
        float time;
        float shadowBias;
        uint8_t emitting;
    };

    TrailRenderer& AsTrail(BaseRenderer& renderer)
    {
        return static_cast<TrailRenderer&>(static_cast<Renderer&>(renderer));
    }

    // Null for a missing renderer or one of another type, so the downcast is reached with trails
    // only.
    LineGeometryRecord* TrailGeometryRecordOf(BaseRenderer* renderer)
    {
        if (renderer == nullptr || renderer->GetRendererType() != kRendererTrail)
            return nullptr;
        return &AsTrail(*renderer).GetWritableGeometryRecord();
    }

    // Returns false, with no record built and no references taken, when no stored point is left.
    // On true the record owns one reference to the parameters and one to the points.
    bool PlanTrail(BaseRenderer* base, const LinePassContext& pass, void* jobRecord, uint64_t& vertexCount, bool& lit)
    {
        TrailRenderer& trail = AsTrail(*base);
        const float now = TrailRenderer::GetTime();
        // Expiry comes before counting, so vertexCount matches the points the job will draw.
        // Passing true makes this the call that may destroy the game object of a finished trail.
        trail.RemoveExpiredPoints(true, now);
        int32_t pointCount = 0;
        trail.GetVertexCount(pointCount, vertexCount);
        if (pointCount == 0)
            return false;
        const LineParameters& parameters = trail.GetParameters();
        lit = parameters.generateLightingData;
        TrailJobRecord* record = new (jobRecord) TrailJobRecord();
        const Matrix4x4f& world = trail.GetTransformInfo().worldMatrix;
        record->parameters = trail.GetSharedParameters();
        // Alignment 0 turns the ribbon to the camera through the view matrices; other values take
        // the orientation from the object's own transform.
        if (parameters.alignment == 0)
        {
            record->pointToView = pass.worldToView;
            record->viewToWorld = pass.viewToWorld;
        }
        else
        {
            const Vector3f half = (trail.GetPointBoundsMax() - trail.GetPointBoundsMin()) * 0.5f;
            const float e = std::max(half.x, std::max(half.y, half.z));
            const Vector4f z = world.GetColumn(2);
            Matrix4x4f viewToWorld = world;
            viewToWorld.SetColumn(3, Vector4f(z.x * (1.0f + e), z.y * (1.0f + e), z.z * (1.0f + e), 1.0f));
            record->viewToWorld = viewToWorld;
            record->pointToView = InvertLineAlignmentMatrix(viewToWorld);
        }
        record->pointCount = pointCount;
        record->head = trail.GetHeadIndex();
        record->points = trail.GetSharedPoints();
        record->position = world.GetPosition();
        record->now = now;
        record->time = trail.GetTimeToLive();
        // Outside shadow passes the bias is zero, so one build path serves both.
        record->shadowBias = pass.shadowPass ? parameters.shadowBias : 0.0f;
        record->emitting = trail.GetEmitting() ? 1 : 0;
        // Both references must be taken before the record is handed over: they make a later write
        // on the renderer copy the block instead of changing it under the job.
        LineBuilder::RetainParameters(record->parameters);
        record->points->Retain();
        return true;
    }

    // The current position, then the stored points newest first; the oldest is drawn moved towards
    // the next one by the part of their interval that has expired.
    void CollectTrailPoints(const TrailJobRecord& record, Vector3f* positions, float* widths)
    {
        const dynamic_array<TrailPoint>& ring = record.points->points;
        const int32_t ringLength = int32_t(ring.size());
        // pointCount includes the current position at index 0, so the ring holds one point fewer.
        const int32_t stored = record.pointCount - 1;
        positions[0] = record.position;
        // A point recorded while not emitting gets width 0, which closes the ribbon there without
        // breaking the chain of points.
        widths[0] = record.emitting ? 1.0f : 0.0f;
        // The newest slot, derived from head and count. With head 3, 4 stored points and a ring of
        // 5, it is (3 + 4 - 1) % 5 = 1, and the loop then reads slots 1, 0, 4, 3.
        const int32_t tail = (record.head + stored - 1) % ringLength;
        for (int32_t i = 0; i < stored; ++i)
        {
            const TrailPoint& point = ring[size_t((tail - i + ringLength) % ringLength)];
            positions[i + 1] = point.position;
            widths[i + 1] = point.emitting ? 1.0f : 0.0f;
        }
        // With a single stored point there is no newer stored one for the tail end to slide
        // towards.
        if (record.pointCount < 3)
            return;
        const float oldest = ring[size_t(record.head)].time;
        const float next = ring[size_t((record.head + 1) % ringLength)].time;
        // With a lifetime of 5, points recorded at 1 and 2 and now = 6.5, x is (6.5 - 5 - 1) / 1 =
        // 0.5, so the end is drawn halfway to the next point. The tail thus shrinks smoothly
        // instead of jumping when a point is dropped. The lower limit on the divisor covers two
        // points with the same time.
        const float x = std::clamp((record.now - record.time - oldest) / std::max(next - oldest, 1e-9f), 0.0f, 1.0f);
        Vector3f& last = positions[record.pointCount - 1];
        const Vector3f& previous = positions[record.pointCount - 2];
        last = last + (previous - last) * x;
    }

    void BuildTrail(void* jobRecord, uint8_t* vertices)
    {
        TrailJobRecord& record = *static_cast<TrailJobRecord*>(jobRecord);
        // Without a vertex buffer nothing is built, but the references below must still be
        // released or the blocks would leak.
        if (vertices != nullptr)
        {
            dynamic_array<Vector3f> positions(size_t(record.pointCount), kMemTempJobAlloc);
            dynamic_array<float> widths(size_t(record.pointCount), kMemTempJobAlloc);
            CollectTrailPoints(record, positions.data(), widths.data());
            BuildLineGeometry(vertices, *record.parameters, record.pointToView, record.viewToWorld, positions.data(),
                widths.data(), record.pointCount, false, record.shadowBias);
        }
        record.points->Release();
        LineBuilder::ReleaseParameters(record.parameters);
    }

    const LineGeometryType kTrailGeometryType = {sizeof(TrailJobRecord), &TrailGeometryRecordOf, &PlanTrail,
        &BuildTrail};

    void PrepareTrailGeometry(BaseRenderer** renderers, int32_t count, const CullingCallbackViewInfo& view)
    {
        ScheduleLineGeometryJobs(renderers, count, view, kTrailGeometryType);
    }

    // Extends the common job data with the trail's own mask. The header has to stay the first
    // member: the manager is given its address, and OnTransformChanged casts that address back to
    // the whole struct.
    struct TrailJobData
    {
        RendererUpdateJobData header;
        uint64_t addPointMask;
    };

    RendererUpdateJobData* CreateTrailJobData(RendererScene& scene, MemLabelId label)
    {
        // The memory comes uninitialised, so both members have to be filled below.
        TrailJobData* data = static_cast<TrailJobData*>(LUDEX_MALLOC(label, sizeof(TrailJobData)));
        RendererUpdateJobData* common = RendererUpdateUtility::PrepareAll(scene, kMemTempAlloc);
        // The common data is copied into the larger block before its temporary original is
        // finished. The larger block is finished later by the function registered in
        // InitializeClass.
        data->header = *common;
        RendererUpdateUtility::Finish(common, kMemTempAlloc);
        // An unregistered system gives mask 0, which matches no change bit, so no points are
        // recorded; it also avoids a shift by -1.
        data->addPointMask = s_AddPointSystem >= 0 ? uint64_t(1) << s_AddPointSystem : 0;
        return &data->header;
    }

    RendererUpdateJobData* CreateTrailJobDataForOne(RendererScene& scene, Renderer&, MemLabelId label)
    {
        return CreateTrailJobData(scene, label);
    }

    void TrailTransformChangedJob(RendererUpdateJobData* data, uint32_t, const TransformAccess* transforms,
        const uint64_t* masks, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            Renderer* renderer = RendererUpdateUtility::FindRendererOfType(transforms[i], kRendererTrail);
            const Transform* transform = transforms[i].hierarchy->owners[transforms[i].index];
            // Without masks each bit counts as changed, so the trail both records a point and
            // updates its bounds.
            if (renderer != nullptr && transform != nullptr)
                static_cast<TrailRenderer&>(*renderer).OnTransformChanged(*transform,
                    masks != nullptr ? masks[i] : ~uint64_t(0), *data);
        }
    }

    float TimeManagerTime()
    {
        return float(GetTimeSource().GetCurTime());
    }

    // Reads the five colours of the old format by their stored names; they start out as opaque
    // white.
    struct DeprecatedColors
    {
        LUDEX_DECLARE_SERIALIZE(DeprecatedColors)
        gradient_transfer::StoredColorRGBA32 colors[5] = {{0xFFFFFFFFu}, {0xFFFFFFFFu}, {0xFFFFFFFFu}, {0xFFFFFFFFu},
            {0xFFFFFFFFu}};

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
            for (int i = 0; i < 5; ++i)
                transfer.Transfer(colors[i], kNames[i]);
        }
    };
}

// Starts with its own ring and parameter block, one reference each, and an empty ring; storage for
// points is added by AddPoint.
TrailRenderer::TrailRenderer(MemLabelId label, ObjectCreationMode mode)
    : Renderer(kRendererTrail, label, mode)
    , m_BoundsDirty(true)
    , m_HadPoints(false)
    , m_Points(LUDEX_NEW(SharedTrailPoints, kMemRenderer)(kMemRenderer))
    , m_Tail(0)
    , m_Head(0)
    , m_PointCount(0)
    , m_BoundsMin(kNoBound, kNoBound, kNoBound)
    , m_BoundsMax(-kNoBound, -kNoBound, -kNoBound)
    , m_Parameters(LineBuilder::CreateParameters(kMemRenderer))
    , m_Time(5.0f)
    , m_MinVertexDistance(0.1f)
    , m_Autodestruct(false)
    , m_Emitting(true)
{
    SetRendererFlagBits(kReflectionProbeMask | kLightProbeMask, 0);
}

// Gives up the renderer's own references only; a geometry job still running keeps the blocks alive
// until it releases its own.
TrailRenderer::~TrailRenderer()
{
    LineBuilder::ReleaseParameters(m_Parameters);
    m_Points->Release();
}

void TrailRenderer::InitializeClass()
{
    RegisterRendererTypeCallbacks(kRendererTrail, &TrailRenderer::AddRenderNodes, &TrailRenderer::AddRenderNodesFromJob,
        nullptr, nullptr, nullptr);
    // Registered before the renderer type, because the type's extra change mask is built from this
    // handle.
    s_AddPointSystem = GetTransformChangeDispatch().RegisterSystem("gTrailRendererAddPointSystem", 7);
    const uint64_t extra = s_AddPointSystem >= 0 ? uint64_t(1) << s_AddPointSystem : 0;
    GetRendererUpdateManager().RegisterRendererType(kRendererTrail, extra, &TrailTransformChangedJob,
        &CreateTrailJobData, &CreateTrailJobDataForOne, &RendererUpdateUtility::Finish);
    AddRendererTypeCullingCallback(kRendererTrail, &PrepareTrailGeometry);
    TrailRendererParametersAnimationBinding::Initialize();
}

void TrailRenderer::CleanupClass()
{
    RegisterRendererTypeCallbacks(kRendererTrail, nullptr, nullptr, nullptr, nullptr, nullptr);
    // UnregisterSystem takes the handle by reference and puts it back to -1.
    if (s_AddPointSystem != -1)
        GetTransformChangeDispatch().UnregisterSystem(s_AddPointSystem);
    RemoveRendererTypeCullingCallback(kRendererTrail, &PrepareTrailGeometry);
    TrailRendererParametersAnimationBinding::Cleanup();
}

int32_t TrailRenderer::GetAddPointSystem()
{
    return s_AddPointSystem;
}

void TrailRenderer::SetTimeSource(TimeSource source)
{
    s_TimeSource = source;
}

float TrailRenderer::GetTime()
{
    return s_TimeSource != nullptr ? s_TimeSource() : TimeManagerTime();
}

// Unshares first, since the check may alter values that a running job is reading.
void TrailRenderer::CheckConsistency()
{
    m_Parameters = LineBuilder::UnshareParameters(m_Parameters);
    m_Parameters->CheckConsistency();
}

void TrailRenderer::Reset()
{
    Super::Reset();
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
    m_Parameters = LineBuilder::UnshareParameters(m_Parameters);
    m_Parameters->Reset();
    // A job may still be reading the ring, so the renderer needs its own before clearing it.
    UnsharePoints();
    m_Points->points.clear_dealloc();
    // With an empty ring the count equals its length, so the next AddPoint takes the growing path
    // and never divides by a length of zero.
    m_Head = m_Tail = m_PointCount = 0;
    m_BoundsMin = Vector3f(kNoBound, kNoBound, kNoBound);
    m_BoundsMax = Vector3f(-kNoBound, -kNoBound, -kNoBound);
}

void TrailRenderer::OnAddedToScene()
{
    Super::OnAddedToScene();
    // Points are recorded only for a transform that has this interest set; OnRemovedFromScene
    // takes it back.
    const TransformAccess access = GetTransformForRendering().GetTransformAccess();
    if (access.hierarchy != nullptr && s_AddPointSystem != -1)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, s_AddPointSystem, true);
}

void TrailRenderer::OnRemovedFromScene()
{
    Super::OnRemovedFromScene();
    const TransformAccess access = GetTransformForRendering().GetTransformAccess();
    if (access.hierarchy != nullptr && s_AddPointSystem != -1)
        GetTransformChangeDispatch().SetSystemInterested(*access.hierarchy, access.index, s_AddPointSystem, false);
}

// The block is unshared only at the moment of the call. A reference kept across a later PlanTrail
// may point to a block a job is reading, so fetch it again for each round of changes.
LineParameters& TrailRenderer::GetWritableParameters()
{
    m_Parameters = LineBuilder::UnshareParameters(m_Parameters);
    // The width widens the bounds.
    SetTransformDirty();
    return *m_Parameters;
}

float TrailRenderer::GetStartWidth() const
{
    const AnimationCurve& curve = m_Parameters->widthCurve;
    return curve.GetKeyCount() > 0 ? m_Parameters->widthMultiplier * curve.GetKey(0).value : 0.0f;
}

float TrailRenderer::GetEndWidth() const
{
    const AnimationCurve& curve = m_Parameters->widthCurve;
    return curve.GetKeyCount() > 0 ? m_Parameters->widthMultiplier * curve.GetKey(curve.GetKeyCount() - 1).value : 0.0f;
}

void TrailRenderer::SetStartWidth(float width)
{
    LineParameters& parameters = GetWritableParameters();
    AnimationCurve& curve = parameters.widthCurve;
    // Curve values are relative to the multiplier: width 3 with multiplier 2 stores 1.5, and
    // GetStartWidth gives 3 back.
    const float value = width / parameters.widthMultiplier;
    if (curve.GetKeyCount() == 0)
    {
        curve.AddKey(AnimationCurve::Keyframe(0.0f, value));
        return;
    }
    // The keys are edited in a temporary copy and set again as a whole, which leaves the first
    // key's time and the other keys as they were.
    dynamic_array<AnimationCurve::Keyframe> keys(kMemTempAlloc);
    keys.assign(curve.GetKeys().begin(), curve.GetKeys().end());
    keys[0].value = value;
    curve.SetKeys(keys.data(), int(keys.size()));
}

void TrailRenderer::SetEndWidthKey(float width)
{
    LineParameters& parameters = GetWritableParameters();
    AnimationCurve& curve = parameters.widthCurve;
    const float value = width / parameters.widthMultiplier;
    // A lone key is the start width, so it is left alone and the end gets a key of its own at time
    // 1.
    if (curve.GetKeyCount() > 1)
    {
        dynamic_array<AnimationCurve::Keyframe> keys(kMemTempAlloc);
        keys.assign(curve.GetKeys().begin(), curve.GetKeys().end());
        keys.back().value = value;
        curve.SetKeys(keys.data(), int(keys.size()));
        return;
    }
    curve.AddKey(AnimationCurve::Keyframe(1.0f, value));
}

// Makes the renderer the ring's sole holder and must run before each write to it. Moving only the
// head, tail or count needs no copy, because jobs carry their own head and count.
void TrailRenderer::UnsharePoints()
{
    // The acquire load pairs with the release in SharedTrailPoints::Release: once 1 is seen, the
    // reads of a finished job lie before the writes that follow.
    if (m_Points->refCount.load(std::memory_order_acquire) == 1)
        return;
    SharedTrailPoints* copy = LUDEX_NEW(SharedTrailPoints, m_Points->label)(m_Points->label);
    copy->points = m_Points->points;
    // The old block is released after the copy, as this may be its last reference if the job has
    // finished meanwhile.
    m_Points->Release();
    m_Points = copy;
}

// Appends behind the newest point and grows the ring when it is full. While points are stored, the
// tail is (head + count - 1) modulo the length. The caller has to update the bounds afterwards.
void TrailRenderer::AddPoint(const Vector3f& position, float time)
{
    UnsharePoints();
    dynamic_array<TrailPoint>& ring = m_Points->points;
    const int32_t length = int32_t(ring.size());
    if (m_PointCount == length)
    {
        // Full: the points move to slots 0 .. count - 1, oldest first, and one slot is added.
        if (length > 0)
            std::rotate(ring.begin(), ring.begin() + m_Head, ring.end());
        // With head 2 in a full ring of 3, the slots 2, 0, 1 become 0, 1, 2 and the new point goes
        // to slot 3. Growing without the rotation would put the empty slot in the middle of the
        // sequence.
        ring.push_back(TrailPoint{Vector3f(0.0f, 0.0f, 0.0f), 0.0f, 0});
        m_Head = 0;
        m_Tail = m_PointCount;
    }
    else
        m_Tail = (m_Tail + 1) % length;
    // The emitting state is stored per point, so switching it later does not alter the part of the
    // ribbon already laid.
    ring[size_t(m_Tail)] = TrailPoint{position, time, uint8_t(m_Emitting ? 1 : 0)};
    ++m_PointCount;
}

// The distance is measured from the newest stored point, not from the last position, so slow
// movement adds up: with a minimum of 0.1, steps of 0.04 add a point on the third, at 0.12.
void TrailRenderer::AddPointIfMoved(const Vector3f& position, float time)
{
    if (m_PointCount > 0)
    {
        const Vector3f d = m_Points->points[size_t(m_Tail)].position - position;
        // Compares squares to avoid a root. Equality counts as not moved, so even a minimum
        // distance of 0 adds nothing for an object at rest. An empty trail skips this test and
        // takes the point at once.
        if (d.x * d.x + d.y * d.y + d.z * d.z <= m_MinVertexDistance * m_MinVertexDistance)
            return;
    }
    AddPoint(position, time);
}

// Advances the head past expired points without touching the ring's contents, so a ring shared
// with a job needs no copy. Bounds are marked dirty because they can shrink, which folding in
// points cannot express.
void TrailRenderer::RemoveExpiredPoints(bool fromPrepare, float now)
{
    const dynamic_array<TrailPoint>& ring = m_Points->points;
    const int32_t length = int32_t(ring.size());
    for (;;)
    {
        if (m_PointCount == 0)
        {
            // The object is destroyed only on the prepare path, in a playing world, and after an
            // earlier call has found points still alive; a trail that has not started yet is
            // therefore kept.
            if (fromPrepare && m_Autodestruct && m_HadPoints && IsWorldPlaying() && GetGameObjectPtr() != nullptr)
                DestroyObjectDelayed(GetGameObjectPtr(), -100.0f);
            return;
        }
        // The oldest point goes once the one after it has expired; a last point once it has itself.
        const int32_t judged = m_PointCount >= 2 ? (m_Head + 1) % length : m_Head;
        // With a lifetime of 5, points at times 0, 1 and 2 and now = 6.5, the first goes since 1 +
        // 5 < 6.5; the next stays since 2 + 5 is not below 6.5. The expired point at 1 remains as
        // the far end of the segment still being drawn.
        if (!(ring[size_t(judged)].time + m_Time < now))
            break;
        m_Head = (m_Head + 1) % length;
        --m_PointCount;
        m_BoundsDirty = true;
    }
    m_HadPoints = true;
}

// One stored point already gives two drawn ones, as the current position is added. An empty trail
// reports 0 for both, not 1, which tells PlanTrail to skip it.
void TrailRenderer::GetVertexCount(int32_t& pointCount, uint64_t& vertexCount) const
{
    pointCount = 0;
    vertexCount = 0;
    if (m_PointCount == 0)
        return;
    pointCount = m_PointCount + 1;
    vertexCount = uint64_t(GetLineVertexCount(*m_Parameters, pointCount, false));
}

// The points are copied in order into temporary memory, so the result does not follow later
// changes of the ring.
dynamic_array<TrailPoint> TrailRenderer::GetPoints() const
{
    dynamic_array<TrailPoint> points(kMemTempAlloc);
    const dynamic_array<TrailPoint>& ring = m_Points->points;
    for (int32_t i = 0; i < m_PointCount; ++i)
        points.push_back(ring[size_t((m_Head + i) % int32_t(ring.size()))]);
    return points;
}

// Folds in just the newest point while the bounds are clean and walks the ring only after a
// removal. It therefore has to run after points were added and expired, as OnTransformChanged
// does.
void TrailRenderer::UpdatePointBounds(const Vector3f& position)
{
    const dynamic_array<TrailPoint>& ring = m_Points->points;
    if (!m_BoundsDirty)
    {
        if (m_PointCount > 0)
        {
            const Vector3f& p = ring[size_t(m_Tail)].position;
            m_BoundsMin = Vector3f(std::min(m_BoundsMin.x, p.x), std::min(m_BoundsMin.y, p.y),
                std::min(m_BoundsMin.z, p.z));
            m_BoundsMax = Vector3f(std::max(m_BoundsMax.x, p.x), std::max(m_BoundsMax.y, p.y),
                std::max(m_BoundsMax.z, p.z));
        }
        return;
    }
    m_BoundsDirty = false;
    if (m_PointCount == 0)
    {
        // An empty trail collapses to the current position, so the infinities do not reach code
        // that computes with the bounds.
        m_BoundsMin = m_BoundsMax = position;
        return;
    }
    m_BoundsMin = Vector3f(kNoBound, kNoBound, kNoBound);
    m_BoundsMax = Vector3f(-kNoBound, -kNoBound, -kNoBound);
    for (int32_t i = 0; i < m_PointCount; ++i)
    {
        const Vector3f& p = ring[size_t((m_Head + i) % int32_t(ring.size()))].position;
        m_BoundsMin = Vector3f(std::min(m_BoundsMin.x, p.x), std::min(m_BoundsMin.y, p.y),
            std::min(m_BoundsMin.z, p.z));
        m_BoundsMax = Vector3f(std::max(m_BoundsMax.x, p.x), std::max(m_BoundsMax.y, p.y),
            std::max(m_BoundsMax.z, p.z));
    }
}

// The point bounds extended to the current position, which the ribbon also reaches though it may
// not be stored.
AABB TrailRenderer::ComputeWorldBounds(const Vector3f& position) const
{
    const bool empty = !(m_BoundsMin.x <= m_BoundsMax.x);
    Vector3f lo = empty ? Vector3f(0.0f, 0.0f, 0.0f) : m_BoundsMin;
    Vector3f hi = empty ? Vector3f(0.0f, 0.0f, 0.0f) : m_BoundsMax;
    lo = Vector3f(std::min(lo.x, position.x), std::min(lo.y, position.y), std::min(lo.z, position.z));
    hi = Vector3f(std::max(hi.x, position.x), std::max(hi.y, position.y), std::max(hi.z, position.z));
    // The ribbon extends half its width to either side of the path; as its direction varies, each
    // axis is widened: multiplier 2 adds 1 on all sides.
    const float widen = m_Parameters->widthMultiplier * 0.5f;
    const Vector3f half = (hi - lo) * 0.5f;
    return AABB((lo + hi) * 0.5f, Vector3f(half.x + widen, half.y + widen, half.z + widen));
}

// The points are in world space, so the world box is taken back through the inverse matrix. The
// box around the result can be larger than the trail itself.
AABB TrailRenderer::ComputeLocalAABB() const
{
    const Matrix4x4f world = GetTransform().GetLocalToWorldMatrix();
    Matrix4x4f inverse;
    InvertMatrix3x4(world, inverse);
    return BoxThrough(inverse, ComputeWorldBounds(world.GetPosition()));
}

// Handles two independent change bits: the trail's own system records points, the renderer system
// updates transform data and bounds. Recording comes first so that the bounds computed below
// include the new point.
void TrailRenderer::OnTransformChanged(const Transform& transform, uint64_t changed, const RendererUpdateJobData& data)
{
    const Matrix4x4f world = transform.GetLocalToWorldMatrix();
    const Vector3f position = world.GetPosition();
    const uint64_t addPointMask = reinterpret_cast<const TrailJobData&>(data).addPointMask;
    if ((changed & addPointMask) != 0)
    {
        const float now = GetTime();
        // An empty trail starts from where the object was: the stored world matrix is still the
        // previous one, as it is updated only further down. An object going from x = 0 to x = 3
        // thus gets points at both. Before the first transform update there is no previous
        // position to use.
        if (m_PointCount == 0 && GetLastTransformUpdateFrame() != -1)
            AddPoint(GetWritableTransformInfo().worldMatrix.GetPosition(), now);
        AddPointIfMoved(position, now);
        RemoveExpiredPoints(false, now);
        UpdatePointBounds(position);
    }
    if ((changed & data.systemBit) == 0)
        return;
    const AABB worldBounds = ComputeWorldBounds(position);
    Matrix4x4f inverse;
    InvertMatrix3x4(world, inverse);
    TransformInfo& info = GetWritableTransformInfo();
    info.localAABB = BoxThrough(inverse, worldBounds);
    RendererUpdateUtility::UpdateRendererTransform(*this, transform, data);
    // Set after the utility call so that the box computed directly from the points is the one that
    // stays, rather than one derived from the looser local box.
    info.worldAABB = worldBounds;
    const int32_t handle = GetSceneHandle();
    // A renderer with handle -1 has no slot in the scene's bounds array.
    if (data.sceneBounds != nullptr && handle != -1)
        data.sceneBounds[handle] = worldBounds;
}

namespace
{
    LineGeometryRecord* GetTrailRendererGeometryRecord(BaseRenderer* renderer)
    {
        return &static_cast<TrailRenderer*>(static_cast<Renderer*>(renderer))->GetWritableGeometryRecord();
    }
}

void TrailRenderer::AddRenderNodes(void* jobRecord, int32_t)
{
    AddLineRenderNodes(*static_cast<RenderNodeJobRecord*>(jobRecord), kRendererTrail, &GetTrailRendererGeometryRecord,
        10, false);
}

void TrailRenderer::AddRenderNodesFromJob(void* jobRecord)
{
    AddLineRenderNodes(*static_cast<RenderNodeJobRecord*>(jobRecord), kRendererTrail, &GetTrailRendererGeometryRecord,
        10, true);
}

int32_t TrailRenderer::AddAsRenderNode(RenderNodeQueue& queue)
{
    return AddLineRenderNode(*this, m_Geometry, 10, queue);
}

// Reads the width and colour fields of version 1 into the current parameters. It writes to the
// block directly and relies on Transfer having unshared it.
void TrailRenderer::ConvertOldParameters(SafeBinaryRead& transfer)
{
    float startWidth = 1.0f, endWidth = 1.0f;
    transfer.Transfer(startWidth, "m_StartWidth");
    transfer.Transfer(endWidth, "m_EndWidth");
    LineParameters& parameters = *m_Parameters;
    const float widest = std::max(startWidth, endWidth);
    // Widths above 1 move into the multiplier so that curve values stay at 1 or below: 4 and 2
    // give multiplier 4 with keys 1 and 0.5, while 0.5 and 0.25 keep multiplier 1 and are stored
    // as they are.
    parameters.widthMultiplier = widest > 1.0f ? widest : 1.0f;
    parameters.widthCurve = AnimationCurve();
    parameters.widthCurve.AddKey(AnimationCurve::Keyframe(0.0f, startWidth / parameters.widthMultiplier));
    parameters.widthCurve.AddKey(AnimationCurve::Keyframe(1.0f, endWidth / parameters.widthMultiplier));
    DeprecatedColors colors;
    transfer.Transfer(colors, "m_Colors");
    GradientColorKey colorKeys[5];
    GradientAlphaKey alphaKeys[5];
    // The five colours are spread evenly at 0, 0.25, 0.5, 0.75 and 1. Alpha goes into its own
    // keys, so the colour keys carry a fixed alpha of 1.
    for (int i = 0; i < 5; ++i)
    {
        const ColorRGBAf c = colors.colors[i].ToFloat();
        colorKeys[i] = GradientColorKey{ColorRGBAf(c.r, c.g, c.b, 1.0f), float(i) * 0.25f};
        alphaKeys[i] = GradientAlphaKey{c.a, float(i) * 0.25f};
    }
    parameters.colorGradient.SetColorKeys(colorKeys, 5);
    parameters.colorGradient.SetAlphaKeys(alphaKeys, 5);
}

template<class TransferFunction>
void TrailRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Reading overwrites the parameters in place, so a block shared with a job has to be replaced
    // first; writing leaves it shared.
    if constexpr (TransferFunction::kIsReading)
        m_Parameters = LineBuilder::UnshareParameters(m_Parameters);
    transfer.Transfer(m_Time, "m_Time");
    transfer.Transfer(*m_Parameters, "m_Parameters");
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    transfer.Transfer(m_Emitting, "m_Emitting");
    // The conversion is compiled for this reader alone and runs after the regular fields, so the
    // old values replace whatever they left in the widths and gradient.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        if (transfer.IsOldVersion(1))
            ConvertOldParameters(transfer);
    }
    if constexpr (TransferFunction::kIsReading)
    {
        // With autodestruct loaded as off, the memory of earlier points is dropped; if it is
        // switched on later, the object goes only after the trail has again been seen with points.
        if (!m_Autodestruct)
            m_HadPoints = false;
    }
}

LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(TrailRenderer)
