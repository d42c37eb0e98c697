// Renderer probe anchors: transforms whose position, instead of a renderer's bounds centre,
// decides which reflection probes the renderer blends. One reference-counted record per anchor
// with its cached world position, kept current through the transform-change notification.
#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/hash_map.h"
#include "Runtime/Core/Containers/hash_set.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

class ReflectionProbe;
class Transform;
struct TransformAccess;

struct AnchorRecord
{
    int32_t unresolved = 1;
    int32_t referenceCount = 0;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
};

class ReflectionProbeAnchorManager
{
public:
    static void Initialize();
    static void Cleanup();

    ReflectionProbeAnchorManager();

    void AddAnchor(int32_t instanceID);
    void RemoveAnchor(int32_t instanceID);
    void UpdateAnchors();
    // The bounds a renderer selects probes with; the anchor's own cube probe when it has one.
    const ReflectionProbe* GetAnchorBounds(const Transform* anchor, const AABB& rendererBounds, AABB& outBounds,
        int64_t& outProbeIndex, int32_t& outImportance) const;
    Vector3f GetAnchorPosition(const Transform& anchor) const;
    bool IsAnchor(const Transform& transform) const;

    void OnHierarchyChanged(const TransformAccess* accesses, uint32_t count);
    void OnTransformsChanged(const TransformAccess* accesses, uint32_t count);

    const core::hash_map<int32_t, AnchorRecord>& GetAnchors() const { return m_Anchors; }
    const core::hash_set<int32_t>& GetUnresolved() const { return m_Unresolved; }
    int32_t GetChangeSystem() const { return m_ChangeSystem; }

private:
    void SetInterest(Transform& transform, bool interested) const;
    bool Resolve(int32_t instanceID, AnchorRecord& record);

    core::hash_set<int32_t> m_Unresolved;
    core::hash_map<int32_t, AnchorRecord> m_Anchors;
    int32_t m_ChangeSystem = -1;
    int32_t m_HierarchyChangeSystem = -1;
};

// Null outside Initialize .. Cleanup.
ReflectionProbeAnchorManager* GetReflectionProbeAnchorManager();
