// The native side of a script's culling group: bounding spheres whose visibility from one camera
// and distance band from a reference point are kept per sphere as one state byte (bit 7 visible,
// bits 0-6 the band). Cameras update the states while they cull (CullingGroupManager.h) and send
// the spheres whose state changed to the managed group.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ScriptingBackend/ScriptingApi.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;
class Transform;

struct BoundingSphere
{
    float x, y, z, radius;
};

// One sphere's change, as the managed SendEvents reads it.
struct CullingGroupEvent
{
    int32_t index;
    uint8_t prevState;
    uint8_t thisState;
    uint8_t padding[2];
};
static_assert(sizeof(CullingGroupEvent) == 8, "the managed event record is 8 bytes");

// A band's squared distance threshold in all four lanes.
struct CullingGroupBand
{
    float threshold[4];
};

class CullingGroup
{
public:
    static constexpr uint8_t kVisibleBit = 0x80;
    static constexpr uint8_t kBandMask = 0x7f;
    // Band indices must stay below the visible bit.
    static constexpr int32_t kMaxBands = 127;

    // Joins the manager's list when the manager exists.
    CullingGroup();
    // Leaves the list (the last group moves into its slot) and releases the managed object.
    ~CullingGroup();
    CullingGroup(const CullingGroup&) = delete;
    CullingGroup& operator=(const CullingGroup&) = delete;

    // Groups alive now (tests).
    static int GetLiveCount();
    // Unique over the process: a group made at a destroyed group's address has another serial.
    uint64_t GetSerial() const { return m_Serial; }

    // Receives the events of one group; the group may be destroyed inside the call.
    typedef void (*EventSender)(CullingGroup& group, const CullingGroupEvent* events, int32_t count);
    static void SetEventSender(EventSender sender);
    static EventSender GetEventSender();

    // The managed group that receives the events (held weakly, so its finaliser can run).
    void SetManagedObject(ScriptingObjectPtr object);
    ScriptingObjectPtr GetManagedObject() const { return m_ManagedObject.Resolve(); }

    // The spheres stay owned by the caller. The states of every sphere start over at 0; the count
    // in use is clamped to the new capacity.
    void SetBoundingSpheres(const BoundingSphere* spheres, int32_t capacity);
    // Logs an error and changes nothing outside [0, capacity].
    void SetBoundingSphereCount(int32_t count);
    int32_t GetBoundingSphereCount() const { return m_SphereCount; }

    // Distances in ascending order; at most kMaxBands (more logs an error and changes nothing).
    void SetBoundingDistances(const float* distances, int32_t count);
    int32_t GetBandCount() const { return int32_t(m_Bands.size()); }
    const CullingGroupBand* GetBands() const { return m_Bands.data(); }

    void SetDistanceReferencePoint(const Vector3f& point);
    // While it resolves, the transform's world position is the reference point.
    void SetDistanceReferenceTransform(Transform* transform);
    // The reference point now (main thread).
    Vector3f ResolveReferencePoint() const;

    // Null tests no visibility.
    void SetTargetCamera(Camera* camera);
    int32_t GetTargetCamera() const { return m_TargetCamera; }

    // Spheres beyond the last band are never visible.
    void SetCullBeyondLastBand(bool cull) { m_CullBeyondLastBand = cull; }
    bool GetCullBeyondLastBand() const { return m_CullBeyondLastBand; }

    const BoundingSphere* GetSpheres() const { return m_Spheres; }
    uint8_t* GetCurrentStates() { return m_CurrentStates.data(); }
    // 0 outside the spheres in use.
    uint8_t GetState(int32_t index) const;
    bool IsVisible(int32_t index) const { return (GetState(index) & kVisibleBit) != 0; }
    int32_t GetDistanceBand(int32_t index) const { return GetState(index) & kBandMask; }

    // Sends the spheres whose state differs from the one last sent: first those now visible, then
    // the rest, each as one array (also when empty).
    void SendStateChanges();

    int32_t m_IndexInManager = -1;

private:
    // The events of the spheres selected by `visibleOnly` whose state changed; marks them sent.
    void CollectChanges(bool visibleOnly, dynamic_array<CullingGroupEvent>& events);

    ScriptingGCHandle m_ManagedObject;
    uint64_t m_Serial;
    int32_t m_TargetCamera = 0;
    const BoundingSphere* m_Spheres = nullptr;
    int32_t m_SphereCount = 0;
    dynamic_array<uint8_t> m_CurrentStates;
    dynamic_array<uint8_t> m_PreviousStates;
    Vector3f m_ReferencePoint;
    PPtr<Transform> m_ReferenceTransform;
    dynamic_array<CullingGroupBand> m_Bands;
    bool m_CullBeyondLastBand = false;
};
