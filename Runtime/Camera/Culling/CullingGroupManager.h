// The live culling groups, and their update during a camera's cull: jobs set each sphere's
// distance band and, for the groups that target the culling camera, its visibility against the
// camera's planes; then those groups send their state changes.
#pragma once

#include <cstdint>

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/dynamic_array.h"

class CullingGroup;
struct CullingOutput;
struct CullingParameters;

class CullingGroupManager
{
public:
    CullingGroupManager();
    CullingGroupManager(const CullingGroupManager&) = delete;
    CullingGroupManager& operator=(const CullingGroupManager&) = delete;

    // Start-up and shutdown.
    static void Create(void* userData = nullptr);
    static void Destroy(void* userData = nullptr);

    void AddCullingGroup(CullingGroup& group);
    // Moves the last group into its slot.
    void RemoveCullingGroup(CullingGroup& group);
    bool Contains(const CullingGroup* group) const;

    int32_t GetCount() const { return int32_t(m_Groups.size()); }
    CullingGroup* GetGroup(int32_t index) const { return m_Groups[size_t(index)]; }

private:
    dynamic_array<CullingGroup*> m_Groups;
};

// Null before start-up and after shutdown.
CullingGroupManager* GetCullingGroupManager();

// Bit 0 tests visibility, bit 1 sets distance bands.
enum CullingGroupMode
{
    kCullingGroupVisibility = 1,
    kCullingGroupDistance = 2,
};

// Spheres per job at least.
constexpr int32_t kCullingGroupMinimumPerJob = 256;

// Updates every group's states in jobs after `dependency` and waits for them, then sends the state
// changes of the groups whose target camera is `cameraID`, in the manager's order.
void CullCullingGroups(CullingGroupManager& manager, const CullingParameters& parameters, int32_t cameraID,
    const CullingOutput& output, const JobFence& dependency);
