// The renderer that draws a ribbon through a list of points, in world space or in its transform's
// space. Its vertices are made for every culling pass it is visible in, by a device job.
#pragma once

#include <atomic>

#include "Runtime/Graphics/LineRendering.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

struct LineParameters;

// The points, shared with running geometry jobs; changed only through LineRenderer::UnsharePositions.
struct SharedLinePositions
{
    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    dynamic_array<Vector3f> points;

    explicit SharedLinePositions(MemLabelId memLabel) : label(memLabel), points(memLabel) {}
    void Retain() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block with the last reference.
    void Release();
};

class LineRenderer : public Renderer
{
    LUDEX_DECLARE_OBJECT(LineRenderer, Renderer)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    LineRenderer(MemLabelId label, ObjectCreationMode mode);
    ~LineRenderer() override;

    static void InitializeClass();
    static void CleanupClass();
    // The node producers of the type, registered at class start-up (main thread, then job).
    static void AddRenderNodes(void* jobRecord, int32_t position);
    static void AddRenderNodesFromJob(void* jobRecord);

    void AwakeFromLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue) override;

    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool worldSpace);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    const LineParameters& GetParameters() const { return *m_Parameters; }
    // The renderer's own parameters, made private first.
    LineParameters& GetWritableParameters();
    // The gradient's first or last colour and alpha keys, quantised to 8 bits a channel; the end
    // colour gives the gradient a second key of each kind at time 1 when it has only one.
    void SetStartColorKey(const ColorRGBAf& color);
    void SetEndColorKey(const ColorRGBAf& color);
    const dynamic_array<Vector3f>& GetPositions() const { return m_Positions->points; }
    void SetPositions(const Vector3f* points, size_t count);
    // Point count (the first point again at the end of a loop) and vertex count; 0 vertices below two points.
    void GetVertexCount(int32_t& pointCount, uint64_t& vertexCount) const;
    const LineGeometryRecord& GetGeometryRecord() const { return m_Geometry; }
    LineGeometryRecord& GetWritableGeometryRecord() { return m_Geometry; }
    SharedLinePositions* GetSharedPositions() const { return m_Positions; }
    LineParameters* GetSharedParameters() const { return m_Parameters; }

    // The bounds of the points widened by half the width: world bounds and local bounds.
    void ComputeBounds(const Matrix4x4f& worldMatrix, AABB& worldBounds, AABB& localBounds) const;

protected:
    AABB ComputeLocalAABB() const override;

private:
    void UnsharePositions();

    bool m_UseWorldSpace;
    bool m_Loop;
    LineParameters* m_Parameters;
    SharedLinePositions* m_Positions;
    LineGeometryRecord m_Geometry;
};
