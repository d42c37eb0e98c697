// Level-of-detail selection: one compact record per LOD group, from which each camera selects the
// levels that draw and how far a cross-fade between adjacent levels has progressed. Record 0 is
// reserved, so group indices start at 1.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Transform;

class LODGroupManager
{
public:
    enum : uint32_t
    {
        kMaxLevels = 8,
        kFadeAnimatedFirst = 0x80000001u,
        kFadeAnimatedLater = 0x80000003u,
        kFadeWholeLevel = 0x80000000u,
    };

    // What a group registers: per level its screen-relative height, fade width and renderers.
    struct Level
    {
        float screenRelativeHeight;
        float fadeTransitionWidth;
        dynamic_array<int32_t> renderers;
    };
    struct GroupDesc
    {
        int32_t instanceID = 0;
        // 0 none, 1 cross-fade, 2 speed-tree style (fade across whole levels up to the last).
        int32_t fadeMode = 0;
        bool animateCrossFading = false;
        dynamic_array<Level> levels;
        // A group placed by a transform follows its moves (UpdateGroups): the reference point is
        // carried through it and the size scaled by its largest lossy-scale component.
        Transform* transform = nullptr;
        Vector3f localReferencePoint = Vector3f(0, 0, 0);
        float size = 1.0f;
    };

    struct GroupRecord
    {
        Vector3f referencePoint;
        float worldSize;
        float largestThreshold;
        int32_t levelCount;
        float thresholds[kMaxLevels];
        uint32_t fadeWords[kMaxLevels];
        const GroupDesc* group;
        bool disabled;
    };

    struct CameraParameters
    {
        bool orthographic;
        Vector3f position;
        float fieldOfView;
        float orthographicSize;
    };

    struct Selection
    {
        const uint8_t* masks;
        const float* fades;
        uint32_t count;
    };

    typedef double (*Clock)();

    // Registers the two transform change systems groups placed by transforms are watched with.
    LODGroupManager();
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    // A new group's index (from 1).
    uint32_t AddGroup(const GroupDesc& group, const Vector3f& worldReferencePoint, float worldSize);
    // Leaves an empty, disabled record in the group's place (the other indices stay).
    void RemoveGroup(uint32_t index);
    // A new group placed by its transform, which the two transform change systems then watch.
    uint32_t AddGroupWithTransform(const GroupDesc& group);
    // Records of groups whose transforms moved, turned or scaled since the last call (once per
    // culled frame, before selection).
    void UpdateGroups();
    // The group's index and the mask of its levels that list the renderer; (0, 0) for index 0.
    void GetRendererLODInfo(uint32_t groupIndex, int32_t rendererInstanceID, uint32_t& outIndex,
        uint32_t& outMask) const;
    // Takes the renderer out of every level of the group (the last entry moves into its place).
    static void RemoveRenderer(GroupDesc& group, int32_t rendererInstanceID);
    // The number of managers (one).
    static uint32_t GetManagerCount() { return 1; }
    void BuildGroupRecord(uint32_t index, const GroupDesc& group, const Vector3f& worldReferencePoint, float worldSize);
    void SetGroupDisabled(uint32_t index, bool disabled) { m_Groups[index].disabled = disabled; }
    const GroupRecord& GetGroupRecord(uint32_t index) const { return m_Groups[index]; }
    uint32_t GetGroupRecordCount() const { return uint32_t(m_Groups.size()); }

    Selection SelectForCamera(int32_t cameraInstanceID, const CameraParameters& camera, float deltaTime);
    // Drops cameras that have not asked for longer than the cross-fade duration.
    void ExpireCameras();
    void RemoveCamera(int32_t cameraInstanceID);
    size_t GetCameraCount() const { return m_Cameras.size(); }

    // The mask of the levels whose renderer lists hold the renderer.
    static uint32_t GetRendererLODMask(const GroupDesc& group, int32_t rendererInstanceID);
    static uint32_t PackFade(uint32_t rendererMask, uint32_t currentMask, float fade);
    // One group's selection, advancing the cross-fade state in `mask` and `fade`.
    void SelectLevel(const GroupRecord& record, float metric, int32_t firstLevel, uint32_t firstBit, float step,
        uint8_t& mask, float& fade) const;

    void SetLODBias(float bias) { m_LODBias = bias; }
    float GetLODBias() const { return m_LODBias; }
    void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetClock(Clock clock) { m_Clock = clock; }

private:
    struct CameraRecord
    {
        int32_t cameraInstanceID;
        double lastUpdateTime;
        // Set by the first selection: a clock that reads 0 then must still reuse within 1 ms.
        bool selected;
        dynamic_array<uint8_t> masks;
        dynamic_array<float> fades;
    };

    dynamic_array<GroupRecord> m_Groups;
    float m_LODBias;
    int32_t m_MaximumLODLevel;
    float m_CrossFadeDuration;
    void RegisterTransformSystems();
    void RebuildFromTransform(uint32_t index, bool scaleChanged);

    dynamic_array<CameraRecord*> m_Cameras;
    Clock m_Clock;
    int32_t m_PositionRotationSystem;
    int32_t m_ScaleSystem;
};

LODGroupManager& GetLODGroupManager();
