// The renderer that leaves a ribbon behind its moving game object: the world positions its
// transform passes through, each with the game time it was recorded at, dropped once older than
// "m_Time", drawn from the current position back through the recorded points.
#pragma once

#include <atomic>

#include "Runtime/Graphics/LineRendering.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Math/Vector3.h"

class SafeBinaryRead;
struct LineParameters;

struct TrailPoint
{
    Vector3f position;
    float time;
    uint8_t emitting;
};

// The point ring, shared with running geometry jobs; changed only through TrailRenderer::UnsharePoints.
struct SharedTrailPoints
{
    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    dynamic_array<TrailPoint> points;

    explicit SharedTrailPoints(MemLabelId memLabel) : label(memLabel), points(memLabel) {}
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block with the last reference.
    void Release();
};

class TrailRenderer : public Renderer
{
    LUDEX_DECLARE_OBJECT(TrailRenderer, Renderer)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    TrailRenderer(MemLabelId label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    static void InitializeClass();
    static void CleanupClass();
    // The node producers of the type, registered at class start-up (main thread, then job).
    static void AddRenderNodes(void* jobRecord, int32_t position);
    static void AddRenderNodesFromJob(void* jobRecord);
    // The transform change system that records points (-1 before the class starts).
    static int32_t GetAddPointSystem();
    // The game time the trail ages its points by; tests replace it (null: the time manager's).
    typedef float (*TimeSource)();
    static void SetTimeSource(TimeSource source);
    static float GetTime();

    void CheckConsistency() override;
    void Reset() override;
    void OnAddedToScene() override;
    void OnRemovedFromScene() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue) override;

    void AddPoint(const Vector3f& position, float time);
    void AddPointIfMoved(const Vector3f& position, float time);
    void RemoveExpiredPoints(bool fromPrepare, float now);
    // Point count (the current position in front of the stored points) and vertex count.
    void GetVertexCount(int32_t& pointCount, uint64_t& vertexCount) const;
    // Points oldest first.
    dynamic_array<TrailPoint> GetPoints() const;
    int32_t GetPointCount() const { return m_PointCount; }
    int32_t GetHeadIndex() const { return m_Head; }
    SharedTrailPoints* GetSharedPoints() const { return m_Points; }
    bool GetHadPoints() const { return m_HadPoints; }

    float GetTimeToLive() const { return m_Time; }
    void SetTimeToLive(float time) { m_Time = time; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct; }
    bool GetEmitting() const { return m_Emitting; }
    void SetEmitting(bool emitting) { m_Emitting = emitting; }
    const LineParameters& GetParameters() const { return *m_Parameters; }
    LineParameters& GetWritableParameters();
    LineParameters* GetSharedParameters() const { return m_Parameters; }
    // Width multiplier times the width curve's first or last key (0 without keys).
    float GetStartWidth() const;
    float GetEndWidth() const;
    // Key 0 (a key at time 0 when there is none) becomes width / multiplier.
    void SetStartWidth(float width);
    // The curve's last key, or a new key at time 1 when it has fewer than two.
    void SetEndWidthKey(float width);
    const LineGeometryRecord& GetGeometryRecord() const { return m_Geometry; }
    LineGeometryRecord& GetWritableGeometryRecord() { return m_Geometry; }

    // The transform job's work for one changed transform of this trail.
    void OnTransformChanged(const Transform& transform, uint64_t changed, const RendererUpdateJobData& data);
    // Minimum and maximum of the points; empty: +inf and -inf.
    const Vector3f& GetPointBoundsMin() const { return m_BoundsMin; }
    const Vector3f& GetPointBoundsMax() const { return m_BoundsMax; }

protected:
    AABB ComputeLocalAABB() const override;

private:
    void UnsharePoints();
    void UpdatePointBounds(const Vector3f& position);
    AABB ComputeWorldBounds(const Vector3f& position) const;
    void ConvertOldParameters(SafeBinaryRead& transfer);

    bool m_BoundsDirty;
    bool m_HadPoints;
    SharedTrailPoints* m_Points;
    int32_t m_Tail;
    int32_t m_Head;
    int32_t m_PointCount;
    Vector3f m_BoundsMin;
    Vector3f m_BoundsMax;
    LineParameters* m_Parameters;
    float m_Time;
    float m_MinVertexDistance;
    bool m_Autodestruct;
    bool m_Emitting;
    LineGeometryRecord m_Geometry;
};
