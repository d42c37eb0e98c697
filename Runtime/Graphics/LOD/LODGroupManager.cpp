/*
 * Turns each group's screen heights into distance-like thresholds once, so that selecting a level
 * per camera needs only one metric and a few comparisons. Groups live in one array whose indices
 * never shift, and each camera keeps a mask and a fade per group that carry animated cross-fades
 * from one selection to the next. UpdateGroups must run before SelectForCamera, or groups with
 * moved transforms are judged by their old place and size. PackFade then turns a group's mask and
 * fade into one word for a single renderer. Records point at the caller's GroupDesc, which must
 * stay alive and in place until RemoveGroup.
 */
#include "Runtime/Graphics/LOD/LODGroupManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
    RuntimeStatic<LODGroupManager> s_LODGroupManager(kMemRenderer, 16, "Renderers", "LODGroupManager");

    // A fade word holds either the bits of a non-negative float or a code with the sign bit set,
    // so one uint32_t serves both. Copying with memcpy keeps the reinterpretation well defined.
    uint32_t FloatWord(float value)
    {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return word;
    }

    float WordFloat(uint32_t word)
    {
        float value;
        std::memcpy(&value, &word, 4);
        return value;
    }

    bool IsAnimatedFade(uint32_t word)
    {
        return word == LODGroupManager::kFadeAnimatedFirst || word == LODGroupManager::kFadeAnimatedLater;
    }

    // A positive fade width: not zero, not a sign-bit code.
    bool IsFadeWidth(uint32_t word)
    {
        return word != 0 && (word & 0x80000000u) == 0;
    }

    LODGroupManager::GroupRecord EmptyGroupRecord()
    {
        LODGroupManager::GroupRecord record{};
        record.referencePoint = Vector3f(0, 0, 0);
        return record;
    }

    int BitCount(uint32_t mask)
    {
        int count = 0;
        // Each pass clears the lowest set bit, so 6 (binary 110) becomes 4, then 0, and counts 2.
        for (; mask != 0; mask &= mask - 1)
            ++count;
        return count;
    }
}

LODGroupManager& GetLODGroupManager()
{
    return *s_LODGroupManager;
}

LODGroupManager::LODGroupManager()
    : m_Groups(kMemRenderer)
    , m_LODBias(1.0f)
    , m_MaximumLODLevel(0)
    , m_CrossFadeDuration(0.5f)
    , m_Cameras(kMemRenderer)
    , m_Clock(&GetTimeSinceStartup)
    , m_PositionRotationSystem(-1)
    , m_ScaleSystem(-1)
{
    m_Groups.push_back(EmptyGroupRecord());
    RegisterTransformSystems();
}

LODGroupManager::~LODGroupManager()
{
    for (CameraRecord* camera : m_Cameras)
        LUDEX_DELETE(camera, kMemRenderer);
    // At shutdown the dispatch may have gone first: its systems went with it.
    TransformChangeDispatch* dispatch = FindTransformChangeDispatch();
    if (dispatch == nullptr)
        return;
    if (m_PositionRotationSystem >= 0)
        dispatch->UnregisterSystem(m_PositionRotationSystem);
    if (m_ScaleSystem >= 0)
        dispatch->UnregisterSystem(m_ScaleSystem);
}

void LODGroupManager::RegisterTransformSystems()
{
    if (m_PositionRotationSystem >= 0)
        return;
    // Moves and scale are watched separately because a move or turn only shifts the reference
    // point, while a scale change alters the size and so every threshold.
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    m_PositionRotationSystem = dispatch.RegisterSystem("kSystemLODGroupPositionRotation",
        (1u << kInterestTranslation) | (1u << kInterestRotation));
    m_ScaleSystem = dispatch.RegisterSystem("kSystemLODGroupScale", 1u << kInterestScale);
}

uint32_t LODGroupManager::AddGroupWithTransform(const GroupDesc& group)
{
    m_Groups.push_back(EmptyGroupRecord());
    const uint32_t index = uint32_t(m_Groups.size() - 1);
    // RebuildFromTransform reads the description through the record, so the pointer must be set
    // first.
    m_Groups[index].group = &group;
    RebuildFromTransform(index, true);
    if (group.transform == nullptr)
        return index;
    RegisterTransformSystems();
    const TransformAccess access = group.transform->GetTransformAccess();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    for (int32_t system : {m_PositionRotationSystem, m_ScaleSystem})
        if (system >= 0)
            dispatch.SetSystemInterested(*access.hierarchy, access.index, system, true);
    return index;
}

void LODGroupManager::RemoveGroup(uint32_t index)
{
    if (index == 0 || index >= m_Groups.size())
        return;
    const GroupDesc* group = m_Groups[index].group;
    if (group != nullptr && group->transform != nullptr && m_PositionRotationSystem >= 0)
    {
        const TransformAccess access = group->transform->GetTransformAccessNoSync();
        if (access.hierarchy != nullptr)
        {
            TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
            dispatch.SetSystemInterested(*access.hierarchy, access.index, m_PositionRotationSystem, false);
            dispatch.SetSystemInterested(*access.hierarchy, access.index, m_ScaleSystem, false);
        }
    }
    // The slot is emptied, not erased, since callers hold indices. With a null group, UpdateGroups
    // and GetRendererLODInfo pass it by, and the disabled flag makes SelectLevel return an empty
    // mask.
    m_Groups[index] = EmptyGroupRecord();
    m_Groups[index].disabled = true;
}

void LODGroupManager::RebuildFromTransform(uint32_t index, bool scaleChanged)
{
    GroupRecord& record = m_Groups[index];
    const GroupDesc& group = *record.group;
    const Vector3f point = group.transform != nullptr
        ? group.transform->TransformPoint(group.localReferencePoint)
        : group.localReferencePoint;
    if (!scaleChanged)
    {
        record.referencePoint = point;
        return;
    }
    float largest = 1.0f;
    if (group.transform != nullptr)
    {
        // Absolute values keep a mirrored axis from shrinking the group: a scale of (1, -3, 2)
        // gives 3.
        const Vector3f scale = group.transform->GetLossyScale();
        largest = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    }
    BuildGroupRecord(index, group, point, group.size * largest);
}

void LODGroupManager::UpdateGroups()
{
    if (m_PositionRotationSystem < 0)
        return;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    // Position and rotation go first, then scale. A transform reported in both passes ends with
    // the full rebuild, which also recomputes the reference point.
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool scale = pass == 1;
        changed.clear();
        dispatch.GetChangedTransforms(scale ? m_ScaleSystem : m_PositionRotationSystem, changed);
        for (const TransformAccess& access : changed)
            for (uint32_t g = 1; g < uint32_t(m_Groups.size()); ++g)
            {
                const GroupDesc* group = m_Groups[g].group;
                if (group != nullptr && group->transform != nullptr &&
                    group->transform->GetTransformAccessNoSync() == access)
                    RebuildFromTransform(g, scale);
            }
    }
}

void LODGroupManager::GetRendererLODInfo(uint32_t groupIndex, int32_t rendererInstanceID, uint32_t& outIndex,
    uint32_t& outMask) const
{
    outIndex = 0;
    outMask = 0;
    if (groupIndex == 0 || groupIndex >= m_Groups.size() || m_Groups[groupIndex].group == nullptr)
        return;
    // Only the low 28 bits of the index are passed on.
    outIndex = groupIndex & 0x0FFFFFFFu;
    outMask = GetRendererLODMask(*m_Groups[groupIndex].group, rendererInstanceID);
}

void LODGroupManager::RemoveRenderer(GroupDesc& group, int32_t rendererInstanceID)
{
    for (Level& level : group.levels)
        for (size_t i = 0; i < level.renderers.size(); ++i)
            if (level.renderers[i] == rendererInstanceID)
            {
                level.renderers[i] = level.renderers.back();
                level.renderers.pop_back();
                // This leaves only the search of the current level; the same renderer may also be
                // listed in the next ones.
                break;
            }
}

uint32_t LODGroupManager::AddGroup(const GroupDesc& group, const Vector3f& worldReferencePoint, float worldSize)
{
    m_Groups.push_back(EmptyGroupRecord());
    const uint32_t index = uint32_t(m_Groups.size() - 1);
    BuildGroupRecord(index, group, worldReferencePoint, worldSize);
    return index;
}

void LODGroupManager::BuildGroupRecord(uint32_t index, const GroupDesc& group, const Vector3f& worldReferencePoint,
    float worldSize)
{
    GroupRecord& r = m_Groups[index];
    // The flag outlives the rebuild; otherwise a scale change would switch a disabled group back
    // on.
    const bool disabled = r.disabled;
    r = EmptyGroupRecord();
    r.disabled = disabled;
    r.referencePoint = worldReferencePoint;
    r.worldSize = worldSize;
    r.group = &group;
    // Levels past the eighth are ignored, because a selection mask has eight bits, one per level.
    const int32_t count = int32_t(group.levels.size()) < int32_t(kMaxLevels)
        ? int32_t(group.levels.size())
        : int32_t(kMaxLevels);
    r.levelCount = count;
    // In mode 2 only the last level cross-fades, and the ones before it report their progress
    // through the level instead. In mode 1 each level cross-fades.
    const int32_t firstFaded = group.fadeMode == 2 ? count - 1 : 0;
    const bool sized = std::fabs(worldSize) > 1e-6f;
    for (int32_t i = 0; i < count; ++i)
    {
        const Level& level = group.levels[size_t(i)];
        const float h = level.screenRelativeHeight;
        // A level is chosen while the metric is below size / height: size 1 with heights 0.5 and
        // 0.25 gives thresholds 2 and 4. A size of 0 gives thresholds of 0, which no metric from 0
        // up falls below, so the group stays culled.
        r.thresholds[i] = worldSize / h;
        r.fadeWords[i] = 0;
        if (r.thresholds[i] > r.largestThreshold)
            r.largestThreshold = r.thresholds[i];
        if (!sized)
            continue;
        if (i >= firstFaded && group.fadeMode != 0)
        {
            // The last level that lists renderers has no culled level to fade into: an animated fade
            // keeps its code (the state machine never fades the last bit out), a width is not stored.
            const bool fadesToCulled = i == int32_t(kMaxLevels) - 1 && !level.renderers.empty();
            if (group.animateCrossFading)
                r.fadeWords[i] = i > firstFaded ? kFadeAnimatedLater : kFadeAnimatedFirst;
            else if (level.fadeTransitionWidth > 1e-5f && !fadesToCulled)
            {
                const float previous = i == 0 ? 1.0f : group.levels[size_t(i - 1)].screenRelativeHeight;
                // The fade width is given as a share of the height range up to the previous level
                // and becomes a metric distance here. With size 1, h 0.5, previous 1 and a share
                // of 0.5, the fade starts at 1 / 0.75 = 1.333 and ends at the threshold 2, so the
                // width is 0.667.
                float width = r.thresholds[i] - worldSize / (h + level.fadeTransitionWidth * (previous - h));
                if (width < 0.0f)
                    width = 0.0f;
                r.fadeWords[i] = FloatWord(width);
            }
            if (fadesToCulled)
            {
                LUDEX_LOG_WARNING_OBJECT(group.instanceID, "Cross-fading from LOD%d to Culled is disabled.", 7);
                break;
            }
        }
        else if (i < firstFaded && group.fadeMode == 2)
            r.fadeWords[i] = kFadeWholeLevel;
    }
}

// Picks the first level from firstLevel on whose threshold lies above the metric. Mask and fade
// are input as well as output: the previous mask tells an animated fade where it comes from. While
// two bits are set, fade is the share of the finer level (the lower bit), so it falls towards
// coarser levels and rises towards finer ones.
void LODGroupManager::SelectLevel(const GroupRecord& record, float metric, int32_t firstLevel, uint32_t firstBit,
    float step, uint8_t& mask, float& fade) const
{
    if (record.disabled)
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    if (firstLevel >= record.levelCount || metric >= record.largestThreshold)
    {
        // An animated group fades out into the bit after its last level, which stands for culled.
        // With three levels, mask 4 becomes 12 with fade 1, then 8 once the fade runs out. Eight
        // levels leave no free bit in the mask, so such a group is culled at once.
        if (record.levelCount > 0 && record.levelCount < int32_t(kMaxLevels) &&
            IsAnimatedFade(record.fadeWords[record.levelCount - 1]))
        {
            const uint32_t v = 1u << record.levelCount;
            if (step > 0.0f && mask == (v >> 1))
            {
                mask = uint8_t((v >> 1) | v);
                fade = 1.0f;
                return;
            }
            if (mask == ((v >> 1) | v))
            {
                fade -= step;
                if (fade > 0.0f)
                    return;
            }
            mask = uint8_t(v);
            fade = 0.0f;
            return;
        }
        mask = 0;
        fade = 0.0f;
        return;
    }
    uint32_t a = firstBit;
    for (int32_t i = firstLevel; i < record.levelCount; ++i, a <<= 1)
    {
        const float threshold = record.thresholds[i];
        if (!(metric < threshold))
            continue;
        const uint32_t word = record.fadeWords[i];
        if (IsFadeWidth(word))
        {
            const float width = WordFloat(word);
            // The last stretch before the threshold blends in the next level. With threshold 2 and
            // width 0.667, a metric of 1.8 gives fade 0.3, which reaches 0 at the threshold.
            if (width > threshold - metric)
            {
                mask = uint8_t(a | (a << 1));
                fade = (threshold - metric) / width;
            }
            else
            {
                mask = uint8_t(a);
                fade = 0.0f;
            }
            return;
        }
        if (word == kFadeWholeLevel)
        {
            // Fade runs from 0 to 1 across the level while a single bit stays set: between
            // thresholds 2 and 4, a metric of 3 gives 0.5. The first level starts at worldSize,
            // the threshold a height of 1 would have.
            const float lower = i == 0 ? record.worldSize : record.thresholds[i - 1];
            const float above = metric - lower > 0.0f ? metric - lower : 0.0f;
            mask = uint8_t(a);
            fade = above / (threshold - lower);
            return;
        }
        // With a step of 0 no animated fade starts or advances, and the level switches at once.
        if (IsAnimatedFade(word) && step > 0.0f)
        {
            // The first faded level has its own code so that it never fades in from the bit below.
            // For level 0 that bit is 0, and an empty mask would pass for a previous level.
            if (word == kFadeAnimatedLater)
            {
                if (mask == (a >> 1))
                {
                    mask = uint8_t(a | (a >> 1));
                    fade = 1.0f;
                    return;
                }
                if (mask == (a | (a >> 1)))
                {
                    fade -= step;
                    if (fade <= 0.0f)
                    {
                        mask = uint8_t(a);
                        fade = 0.0f;
                    }
                    return;
                }
            }
            // The eighth level has no higher bit within the mask, so no fade from a coarser level
            // is possible.
            if (!(a & 0x80u))
            {
                if (mask == ((a << 1) & 0xFFu) && mask != 0)
                {
                    mask = uint8_t(a | (a << 1));
                    fade = 0.0f;
                    return;
                }
                // This also catches a camera that turns back halfway: the fade climbs again from
                // its current value instead of restarting.
                if (mask == uint8_t(a | (a << 1)))
                {
                    fade += step;
                    if (fade >= 1.0f)
                    {
                        mask = uint8_t(a);
                        fade = 0.0f;
                    }
                    return;
                }
            }
        }
        // Reached without a fade to run, as when the camera jumps over a level or the group was
        // not drawn before.
        mask = uint8_t(a);
        fade = 0.0f;
        return;
    }
    // Reached when the largest threshold belongs to a level before firstLevel and the remaining
    // ones are too small, or when the metric is not a number.
    mask = 0;
    fade = 0.0f;
}

// The returned pointers refer to the camera's own arrays. They can go stale when groups are added
// before the next call, and do when the camera is expired or removed.
LODGroupManager::Selection LODGroupManager::SelectForCamera(int32_t cameraInstanceID, const CameraParameters& camera,
    float deltaTime)
{
    CameraRecord* record = nullptr;
    for (CameraRecord* c : m_Cameras)
        if (c->cameraInstanceID == cameraInstanceID)
            record = c;
    if (record == nullptr)
    {
        record = LUDEX_NEW(CameraRecord, kMemRenderer)(CameraRecord{cameraInstanceID, 0.0, false,
            dynamic_array<uint8_t>(kMemRenderer), dynamic_array<float>(kMemRenderer)});
        m_Cameras.push_back(record);
    }
    const size_t groupCount = m_Groups.size();
    if (record->masks.size() != groupCount)
    {
        record->masks.resize_initialized(groupCount, uint8_t(0));
        record->fades.resize_initialized(groupCount, 0.0f);
    }
    const double now = m_Clock();
    // A second call within a millisecond gets the stored result even if its camera parameters
    // differ. A clock that has gone backwards selects anew.
    const double since = now - record->lastUpdateTime;
    // A new record always selects: on a clock that starts at 0, as the headless player's does, the
    // first frame's cameras would otherwise get nothing drawn by any group.
    if (record->selected && since >= 0.0 && since <= 0.001)
        return Selection{record->masks.data(), record->fades.data(), uint32_t(groupCount)};
    record->lastUpdateTime = now;
    record->selected = true;

    const float t = camera.orthographic
        ? camera.orthographicSize
        : std::tan(camera.fieldOfView * 0.5f * 3.14159265358979f / 180.0f);
    // The metric is distance times 2 tan(fov / 2), divided by the bias. At 53.13 degrees the
    // factor is 1, so a size 1 group at distance 3 passes threshold 2 and takes level 1; a bias of
    // 2 halves the metric to 1.5 and gives level 0. An orthographic view has one metric for all
    // groups, whatever their distance.
    const float scale = 2.0f * t / m_LODBias;
    const int32_t firstLevel = m_MaximumLODLevel;
    // The cap only keeps the shift in range; a maximum level of 8 or more is culled by
    // SelectLevel's check on firstLevel.
    const uint32_t firstBit = 1u << (m_MaximumLODLevel < 7 ? m_MaximumLODLevel : 7);
    // The share of a full cross-fade covered by this frame: 0.125 s out of 0.5 s is 0.25.
    const float step = deltaTime / m_CrossFadeDuration;
    for (size_t g = 1; g < groupCount; ++g)
    {
        const GroupRecord& group = m_Groups[g];
        const float metric = camera.orthographic ? scale : scale * Magnitude(camera.position - group.referencePoint);
        SelectLevel(group, metric, firstLevel, firstBit, step, record->masks[g], record->fades[g]);
    }
    return Selection{record->masks.data(), record->fades.data(), uint32_t(groupCount)};
}

void LODGroupManager::ExpireCameras()
{
    const double now = m_Clock();
    // Going backwards, an erase moves only entries already visited.
    for (size_t i = m_Cameras.size(); i-- > 0;)
    {
        if (now - m_Cameras[i]->lastUpdateTime > double(m_CrossFadeDuration))
        {
            LUDEX_DELETE(m_Cameras[i], kMemRenderer);
            m_Cameras.erase(m_Cameras.begin() + i);
        }
    }
}

void LODGroupManager::RemoveCamera(int32_t cameraInstanceID)
{
    for (size_t i = 0; i < m_Cameras.size(); ++i)
    {
        if (m_Cameras[i]->cameraInstanceID == cameraInstanceID)
        {
            LUDEX_DELETE(m_Cameras[i], kMemRenderer);
            m_Cameras.erase(m_Cameras.begin() + i);
            // SelectForCamera creates at most one record per ID, so the search can end here.
            return;
        }
    }
}

uint32_t LODGroupManager::GetRendererLODMask(const GroupDesc& group, int32_t rendererInstanceID)
{
    uint32_t mask = 0;
    for (size_t i = 0; i < group.levels.size() && i < kMaxLevels; ++i)
        for (int32_t id : group.levels[i].renderers)
            if (id == rendererInstanceID)
                mask |= 1u << i;
    return mask;
}

uint32_t LODGroupManager::PackFade(uint32_t rendererMask, uint32_t currentMask, float fade)
{
    const int bits = BitCount(currentMask);
    // A renderer fades only if one of the two active levels does not list it. If both do, it is
    // drawn throughout and the result is 0.
    if (bits == 2 && (currentMask & ~rendererMask) != 0)
    {
        // The fade is kept away from 0, 1 and exactly one half, so the packed value always shows
        // which half it is in: 0.5 becomes 0.499 and packs as 32701.
        if (fade <= 0.5f)
            fade = fade < 0.001f ? 0.001f : (fade > 0.499f ? 0.499f : fade);
        else
            fade = fade < 0.501f ? 0.501f : (fade > 0.999f ? 0.999f : fade);
        // For a renderer listed in one level, this tells whether that level is the coarser of the
        // two. With current mask 3, renderer mask 2 gives 0x30000 and renderer mask 1 gives
        // 0x20000.
        const uint32_t side = ((rendererMask >> 1) & currentMask) != 0 ? 0x30000u : 0x20000u;
        return side | uint32_t(uint16_t(fade * 65535.0f));
    }
    if (bits == 1)
    {
        const float clamped = fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
        // Bit 16 marks a fade under way in a single level: 0.5 packs as 0x10000 | 32767, and a
        // fade of 0 packs as 0.
        return (uint32_t(fade != 0.0f) << 16) | uint32_t(uint16_t(clamped * 65535.0f));
    }
    return 0;
}
