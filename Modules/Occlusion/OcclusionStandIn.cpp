/*
 * Hides renderers that cannot be seen from the camera's cell, using tables prepared beforehand,
 * and picks the shadow casters that matter to a view. CreateData checks and copies a description,
 * and later calls read that copy. For a view, CullStatic takes a query buffer and a visibility
 * object made for the same data, finds the camera's cell and marks the visible static renderers.
 * The dynamic tests and CreateShadowCuller then build on that visibility, so the static cull has
 * to come first. When it could not run, dynamic objects count as visible and no shadow culler is
 * made. Module callbacks create, publish and destroy the single instance.
 */
#include "Modules/Occlusion/OcclusionStandIn.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/ModuleRegistry.h"

// An owned copy of one description. Its `hidden` table is laid out cell after cell: with 100
// static renderers, index 5 of cell 2 is byte 205.
struct OcclusionData
{
    OcclusionData()
        : scenes(kMemCulling)
        , cellRegions(kMemCulling)
        , hidden(kMemCulling)
        , hiddenBoxes(kMemCulling)
        , hiddenBoxStart(kMemCulling)
    {
    }

    int32_t id = 0;
    int32_t staticCount = 0;
    dynamic_array<OcclusionSceneEntry> scenes;
    dynamic_array<AABB> cellRegions;
    // One byte per cell and static index: hidden from inside the cell.
    dynamic_array<uint8_t> hidden;
    // Cell c hides the dynamic objects inside hiddenBoxes[hiddenBoxStart[c] .. hiddenBoxStart[c + 1]).
    dynamic_array<AABB> hiddenBoxes;
    // Holds one entry more than there are cells, so the last cell has an end too. Cells with 2, 0
    // and 3 boxes give 0, 2, 2, 5, and an empty cell has equal start and end.
    dynamic_array<int32_t> hiddenBoxStart;
};

struct OcclusionVisibility
{
    OcclusionVisibility() : visible(kMemCulling) {}

    // Not owned: the data must outlive the use of this object.
    const OcclusionData* data = nullptr;
    // False until a cull has run with matching inputs; the queries check it before trusting the
    // other fields.
    bool culled = false;
    // The camera's cell in the last cull, -1 in none.
    int32_t cell = -1;
    // One byte per static index, sized when the object is created and rewritten by each successful
    // cull.
    dynamic_array<uint8_t> visible;
    // The box around the static renderers the last cull found visible.
    MinMaxAABB visibleStatic;
};

// A self-contained copy of what the caster test needs. It keeps no pointer to the visibility or
// the data, so a later cull does not change it.
struct OcclusionShadowCuller
{
    OcclusionShadowLight light;
    // Around everything the view sees; empty when it sees nothing.
    MinMaxAABB receivers;
    // Planes beyond the tenth are dropped by CreateShadowCuller, which can only keep more casters,
    // not lose any.
    Plane planes[10];
    int32_t planeCount = 0;
};

namespace
{
    // What the query buffer holds: the data it was made for, checked before each cull.
    struct QueryHeader
    {
        int32_t dataID;
        int32_t staticCount;
    };

    // Points on a face count as inside.
    bool Contains(const AABB& box, const Vector3f& p)
    {
        const Vector3f d = p - box.GetCenter();
        const Vector3f& e = box.GetExtent();
        return std::fabs(d.x) <= e.x && std::fabs(d.y) <= e.y && std::fabs(d.z) <= e.z;
    }

    // The whole inner box must fit, with touching faces allowed. Against an outer box at 0 with
    // extent 5, a box at 4 with extent 1 just fits (4 + 1 = 5), and one at 4.5 does not.
    bool ContainsBox(const AABB& outer, const Vector3f& centre, const Vector3f& extent)
    {
        const Vector3f d = centre - outer.GetCenter();
        const Vector3f& e = outer.GetExtent();
        return std::fabs(d.x) + extent.x <= e.x && std::fabs(d.y) + extent.y <= e.y && std::fabs(d.z) + extent.z <= e.z;
    }

    // Whether the box swept from its place along `direction` (unit) meets `target`: the ray from its
    // centre against the target grown by its extents, for t >= 0.
    bool SweptBoxMeets(const AABB& box, const Vector3f& direction, const MinMaxAABB& target)
    {
        const Vector3f& c = box.GetCenter();
        const Vector3f& e = box.GetExtent();
        // Starting at zero limits the ray to what lies ahead. A box at x = 0 with extent 1 and a
        // target from 10 to 12 give the range 9 to 13 along +x, a hit. Along -x the range is -13
        // to -9, so `leave` falls below zero and the test fails.
        float enter = 0.0f, leave = std::numeric_limits<float>::infinity();
        for (int axis = 0; axis < 3; ++axis)
        {
            const float low = target.m_Min[axis] - e[axis], high = target.m_Max[axis] + e[axis];
            const float d = direction[axis];
            // A ray almost parallel to this pair of faces would divide by nearly zero. It can only
            // meet the target if its start already lies between them.
            if (std::fabs(d) < 1e-12f)
            {
                if (c[axis] < low || c[axis] > high)
                    return false;
                continue;
            }
            float t0 = (low - c[axis]) / d, t1 = (high - c[axis]) / d;
            // A negative direction component reaches the high face first.
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
            if (enter > leave)
                return false;
        }
        return true;
    }

    // Whether the shadow a local light at `light` casts past the box can reach the target: the cone
    // from the light around the box's sphere against the target's sphere, beyond the box's near side.
    bool ConeMeets(const AABB& box, const Vector3f& light, const MinMaxAABB& target)
    {
        const Vector3f toCaster = box.GetCenter() - light;
        const float casterDistance = Magnitude(toCaster);
        // The length of the extent is the radius of the sphere through the box's corners, so the
        // test errs towards keeping a caster.
        const float casterRadius = Magnitude(box.GetExtent());
        const Vector3f toTarget = target.GetCenter() - light;
        const float targetDistance = Magnitude(toTarget);
        const float targetRadius = Magnitude(target.GetExtent());
        // With the light inside either sphere there is no cone to measure, and the arcsines below
        // need ratios under 1. This also keeps a distance of zero out of the divisions.
        if (casterDistance <= casterRadius || targetDistance <= targetRadius)
            return true;
        // The target lies wholly nearer to the light than the caster. With a caster at 10 of
        // radius 1 and a target at 5 of radius 2, 7 is less than 9 and no shadow can fall on it.
        if (targetDistance + targetRadius < casterDistance - casterRadius)
            return false;
        // Rounding can push the ratio slightly past 1, where acos would give NaN.
        const float cosine = std::clamp(Dot(toCaster, toTarget) / (casterDistance * targetDistance), -1.0f, 1.0f);
        // Sum of the two angles the spheres take up as seen from the light. A radius of 1 at
        // distance 2 and one of 5 at 10 are 30 degrees each, so they meet up to 60 degrees apart.
        const float reach = std::asin(casterRadius / casterDistance) + std::asin(targetRadius / targetDistance);
        return std::acos(cosine) <= reach;
    }

    // The static table's size, or -1 when an entry is negative, overflows or lies outside it.
    int64_t CheckedStaticCount(const OcclusionDataDescription& description)
    {
        // Summed in 64 bits so that the total can be compared with the 32-bit limit instead of
        // wrapping.
        int64_t total = 0;
        for (int32_t s = 0; s < description.sceneCount; ++s)
        {
            const OcclusionSceneEntry& e = description.scenes[s];
            if (e.indexRenderers < 0 || e.sizeRenderers < 0)
                return -1;
            total += e.sizeRenderers;
        }
        if (total > INT32_MAX)
            return -1;
        // Needs a second pass because the bound is the finished total. Entries (0, 10) and (10, 5)
        // total 15 and fit; with (12, 5) as the second, its end at 17 gives -1.
        for (int32_t s = 0; s < description.sceneCount; ++s)
        {
            const OcclusionSceneEntry& e = description.scenes[s];
            if (int64_t(e.indexRenderers) + e.sizeRenderers > total)
                return -1;
        }
        return total;
    }
}

// Ids count from 1, which leaves 0 free as the failure result of CreateData.
OcclusionStandIn::OcclusionStandIn() : m_Data(kMemCulling), m_NextID(1) {}

OcclusionStandIn::~OcclusionStandIn()
{
    DestroyAllData();
}

// Copies the description, so the caller may free it afterwards. A failure logs an error, returns 0
// and leaves the list of data as it was.
int32_t OcclusionStandIn::CreateData(const OcclusionDataDescription& description)
{
    if (description.sceneCount < 0 || description.cellCount < 0 ||
        (description.sceneCount > 0 && description.scenes == nullptr) ||
        (description.cellCount > 0 && description.cells == nullptr))
    {
        LUDEX_LOG_ERROR("Occlusion data: the description's scene or cell list is missing");
        return 0;
    }
    const int64_t staticCount = CheckedStaticCount(description);
    if (staticCount < 0)
    {
        LUDEX_LOG_ERROR("Occlusion data: a scene entry lies outside the static renderer table");
        return 0;
    }
    OcclusionData* data = LUDEX_NEW(OcclusionData, kMemCulling)();
    data->staticCount = int32_t(staticCount);
    data->scenes.assign(description.scenes, description.scenes + description.sceneCount);
    data->hidden.resize_initialized(size_t(description.cellCount) * size_t(staticCount), uint8_t(0));
    for (int32_t c = 0; c < description.cellCount; ++c)
    {
        const OcclusionViewCell& cell = description.cells[c];
        data->cellRegions.push_back(cell.region);
        // Taken before this cell's boxes are added, so it marks where they begin.
        data->hiddenBoxStart.push_back(int32_t(data->hiddenBoxes.size()));
        if (cell.hiddenBoxCount > 0 && cell.hiddenBoxes != nullptr)
            data->hiddenBoxes.insert(data->hiddenBoxes.end(), cell.hiddenBoxes, cell.hiddenBoxes + cell.hiddenBoxCount);
        for (int32_t h = 0; h < cell.hiddenCount; ++h)
        {
            const int32_t index = cell.hiddenStaticIndices[h];
            if (index < 0 || index >= data->staticCount)
            {
                LUDEX_LOG_ERROR("Occlusion data: cell %d hides static index %d outside the table of %d", c, index,
                    data->staticCount);
                // The object has not joined m_Data yet, so nothing else would delete it.
                LUDEX_DELETE(data, kMemCulling);
                return 0;
            }
            data->hidden[size_t(c) * size_t(staticCount) + size_t(index)] = 1;
        }
    }
    // Closes the range of the last cell; with no cells it is the only entry.
    data->hiddenBoxStart.push_back(int32_t(data->hiddenBoxes.size()));
    data->id = m_NextID++;
    m_Data.push_back(data);
    return data->id;
}

// An unknown id is ignored. Visibility objects made for this data still point at it, so they must
// not be used afterwards.
void OcclusionStandIn::DestroyData(int32_t id)
{
    auto it = std::find_if(m_Data.begin(), m_Data.end(), [id](const OcclusionData* d) { return d->id == id; });
    if (it == m_Data.end())
        return;
    LUDEX_DELETE(*it, kMemCulling);
    m_Data.erase(it);
}

void OcclusionStandIn::DestroyAllData()
{
    for (OcclusionData* data : m_Data)
        LUDEX_DELETE(data, kMemCulling);
    // The id counter is left alone, so an id from before does not match data created later.
    m_Data.clear();
}

const OcclusionData* OcclusionStandIn::FindData(int32_t id)
{
    for (const OcclusionData* data : m_Data)
        if (data->id == id)
            return data;
    return nullptr;
}

// The array belongs to the data and is valid only as long as the data is.
const OcclusionSceneEntry* OcclusionStandIn::GetSceneEntries(const OcclusionData& data, int32_t& count)
{
    count = int32_t(data.scenes.size());
    return data.scenes.data();
}

// Stores the id and size instead of a pointer, so that CullStatic can tell by plain comparison
// when a buffer belongs to other data.
void* OcclusionStandIn::AllocateQueryData(const OcclusionData& data)
{
    QueryHeader* header = static_cast<QueryHeader*>(LUDEX_MALLOC(kMemCulling, sizeof(QueryHeader)));
    header->dataID = data.id;
    header->staticCount = data.staticCount;
    return header;
}

// Starts with nothing visible and `culled` false, so until CullStatic succeeds the object counts
// as not culled. The visibility keeps the address of `data`.
OcclusionVisibility* OcclusionStandIn::CreateVisibility(const OcclusionData& data)
{
    OcclusionVisibility* visibility = LUDEX_NEW(OcclusionVisibility, kMemCulling)();
    visibility->data = &data;
    visibility->visible.resize_initialized(size_t(data.staticCount), uint8_t(0));
    return visibility;
}

void OcclusionStandIn::ReleaseVisibility(OcclusionVisibility* visibility)
{
    if (visibility != nullptr)
        LUDEX_DELETE(visibility, kMemCulling);
}

void OcclusionStandIn::CullStatic(const OcclusionData& data, const void* queryData, const OcclusionView& view,
    const AABB* bounds, int32_t count, OcclusionVisibility& out)
{
    const QueryHeader* header = static_cast<const QueryHeader*>(queryData);
    // A query buffer of other data, or a static list of another size: nothing to cull with.
    out.culled = header != nullptr && header->dataID == data.id && header->staticCount == data.staticCount &&
        count == data.staticCount && out.visible.size() == size_t(count) && (count == 0 || bounds != nullptr);
    // Reset even when the cull is refused, so a cell from an earlier view cannot hide objects in
    // this one.
    out.cell = -1;
    if (!out.culled)
        return;
    // Stays null when the camera is in no cell, and then only the planes cull.
    const uint8_t* hidden = nullptr;
    for (size_t c = 0; c < data.cellRegions.size() && hidden == nullptr; ++c)
        if (Contains(data.cellRegions[c], view.position))
        {
            // Points at the cell's row in the table, which is then indexed directly by static
            // index.
            hidden = data.hidden.data() + c * size_t(data.staticCount);
            out.cell = int32_t(c);
        }
    // Emptied first so that the box covers this cull alone; shadow culling takes it as the
    // starting box of receivers.
    out.visibleStatic.Init();
    for (int32_t i = 0; i < count; ++i)
    {
        const bool open = hidden == nullptr || hidden[i] == 0;
        // Both tests must pass: not hidden from the cell, and not outside the view's planes.
        out.visible[size_t(i)] = open && IsAABBVisibleToPlanes(bounds[i], view.planes, view.planeCount) ? 1 : 0;
        if (out.visible[size_t(i)] != 0)
            out.visibleStatic.Encapsulate(MinMaxAABB(bounds[i]));
    }
}

// Returns -1 without a valid cull, which differs from 0 for nothing visible. Indices come in
// rising order and stop at `capacity`: flags 1, 0, 1, 1 with room for two give 0 and 2.
int32_t OcclusionStandIn::GetVisibleStaticIndices(const OcclusionVisibility& visibility, int32_t* out, int32_t capacity)
{
    if (!visibility.culled)
        return -1;
    int32_t size = 0;
    for (size_t i = 0; i < visibility.visible.size() && size < capacity; ++i)
        if (visibility.visible[i] != 0)
            out[size++] = int32_t(i);
    return size;
}

bool OcclusionStandIn::IsBoxVisible(const OcclusionVisibility& visibility, const AABB& box)
{
    return IsSphereOrBoxVisible(visibility, box.GetCenter(), box.GetExtent());
}

bool OcclusionStandIn::IsSphereVisible(const OcclusionVisibility& visibility, const Vector3f& centre, float radius)
{
    // The sphere's bounding cube fits inside an axis-aligned box exactly when the sphere does, so
    // nothing is lost by testing the cube.
    return IsSphereOrBoxVisible(visibility, centre, Vector3f(radius, radius, radius));
}

bool OcclusionStandIn::IsSphereOrBoxVisible(const OcclusionVisibility& visibility, const Vector3f& centre,
    const Vector3f& extent)
{
    const OcclusionData* data = visibility.data;
    // Without a cull or a cell there is no evidence that anything is hidden, so the answer is
    // visible. The size test covers the entry after the cell, which is read as the end of its
    // range.
    if (!visibility.culled || visibility.cell < 0 || data == nullptr ||
        size_t(visibility.cell) + 1 >= data->hiddenBoxStart.size())
        return true;
    // One hidden box must hold the whole object; an object straddling two neighbouring boxes still
    // counts as visible. The view's planes play no part here.
    for (int32_t b = data->hiddenBoxStart[size_t(visibility.cell)];
         b < data->hiddenBoxStart[size_t(visibility.cell) + 1]; ++b)
        if (ContainsBox(data->hiddenBoxes[size_t(b)], centre, extent))
            return false;
    return true;
}

OcclusionShadowCuller* OcclusionStandIn::CreateShadowCuller(const OcclusionVisibility& visibility,
    const Vector3f* corners, int32_t cornerCount, const OcclusionShadowLight& light, const Plane* planes,
    int32_t planeCount)
{
    // Without the static cull the visible static renderers are unknown.
    if (!visibility.culled || cornerCount < 0 || (cornerCount > 0 && corners == nullptr) || planeCount < 0 ||
        (planeCount > 0 && planes == nullptr))
        return nullptr;
    OcclusionShadowCuller* culler = LUDEX_NEW(OcclusionShadowCuller, kMemCulling)();
    culler->light = light;
    culler->receivers = visibility.visibleStatic;
    // The corners widen the box beyond the visible static renderers, so it also takes in whatever
    // they enclose.
    for (int32_t i = 0; i < cornerCount; ++i)
        culler->receivers.Encapsulate(corners[i]);
    culler->planeCount = std::min(planeCount, int32_t(std::size(culler->planes)));
    std::copy(planes, planes + culler->planeCount, culler->planes);
    return culler;
}

void OcclusionStandIn::ReleaseShadowCuller(OcclusionShadowCuller* culler)
{
    if (culler != nullptr)
        LUDEX_DELETE(culler, kMemCulling);
}

// Tests bounds[start] up to, but not including, bounds[end], and writes positions in the whole
// array, not relative to `start`. `out` needs room for end - start entries, as there is no
// capacity check.
int32_t OcclusionStandIn::CullShadowCasters(const OcclusionShadowCuller& culler, const AABB* bounds, int64_t start,
    int64_t end, int32_t* out)
{
    // With nothing seen there is nothing for a shadow to fall on.
    if (!culler.receivers.IsValid())
        return 0;
    const bool directional = culler.light.type == 1;
    int32_t size = 0;
    for (int64_t i = start; i < end; ++i)
    {
        const AABB& box = bounds[i];
        // The plane test comes first, so the sweep or cone runs only for boxes that pass it.
        if (!IsAABBVisibleToPlanes(box, culler.planes, culler.planeCount))
            continue;
        // A directional light sweeps the box along its direction, while other types cast from a
        // position.
        if (directional ? SweptBoxMeets(box, culler.light.direction, culler.receivers)
                        : ConeMeets(box, culler.light.position, culler.receivers))
            out[size++] = int32_t(i);
    }
    return size;
}

namespace
{
    OcclusionStandIn* s_Occlusion = nullptr;

    void OcclusionModuleStatic() {}

    void InitializeOcclusionModule()
    {
        // A repeated initialise keeps the existing instance, and its data with it.
        if (s_Occlusion != nullptr)
            return;
        s_Occlusion = LUDEX_NEW(OcclusionStandIn, kMemCulling)();
        SetOcclusionModule(s_Occlusion);
    }

    void CleanupOcclusionModule()
    {
        if (s_Occlusion == nullptr)
            return;
        // Unpublished before it is deleted, so the registered pointer does not outlive the object.
        SetOcclusionModule(nullptr);
        LUDEX_DELETE(s_Occlusion, kMemCulling);
        // Back to null, so a second clean-up does nothing and a later initialise can build a new
        // instance.
        s_Occlusion = nullptr;
    }

    void RegisterModule_Occlusion(ModuleRegistry& registry)
    {
        registry.staticCallbacks.Register(&OcclusionModuleStatic);
        registry.initializeCallbacks.Register(&InitializeOcclusionModule);
        registry.cleanupCallbacks.Register(&CleanupOcclusionModule);
    }
    StaticModuleRegistration s_OcclusionModuleRegistration("Occlusion", &RegisterModule_Occlusion);
}
