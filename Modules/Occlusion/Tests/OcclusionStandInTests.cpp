// The occlusion stand-in through its interface: the descriptions it refuses, a static cull by view
// cells and planes, which fails (and says so) with a query buffer of other data, and shadow cullers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Occlusion/Public/OcclusionModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Testing/LogCapture.h"

namespace
{
    std::vector<int32_t> Visible(IOcclusion& occlusion, const OcclusionVisibility& visibility, int32_t capacity)
    {
        std::vector<int32_t> out(size_t(capacity) + 1, -7);
        const int32_t count = occlusion.GetVisibleStaticIndices(visibility, out.data(), capacity);
        if (count < 0)
            return {-1};
        out.resize(size_t(count));
        return out;
    }
}

TEST(OcclusionStandIn, RefusesEntriesOutsideTheTableAndCellsHidingUnknownIndices)
{
    IOcclusion& occlusion = GetOcclusionModule();
    ASSERT_TRUE(occlusion.IsRegistered());
    const int32_t outside[1] = {3};
    const OcclusionViewCell badCell{AABB(), outside, 1};
    struct
    {
        std::vector<OcclusionSceneEntry> scenes;
        int32_t cellCount;
        const char* error;
    } cases[] = {
        {{{-1, 2, 0, {}}}, 0, "Occlusion data: a scene entry lies outside the static renderer table"},
        {{{0, -2, 0, {}}}, 0, "Occlusion data: a scene entry lies outside the static renderer table"},
        {{{2, 2, 0, {}}, {0, 1, 0, {}}}, 0, "Occlusion data: a scene entry lies outside the static renderer table"},
        {{{0, 0x7FFFFFFF, 0, {}}, {0, 2, 0, {}}}, 0,
            "Occlusion data: a scene entry lies outside the static renderer table"},
        {{{0, 3, 0, {}}}, 1, "Occlusion data: cell 0 hides static index 3 outside the table of 3"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        OcclusionDataDescription description;
        description.scenes = c.scenes.data();
        description.sceneCount = int32_t(c.scenes.size());
        description.cells = &badCell;
        description.cellCount = c.cellCount;
        EXPECT_EQ(0, occlusion.CreateData(description)) << c.error;
        EXPECT_EQ(std::vector<std::string>{c.error}, log.Messages());
    }
}

TEST(OcclusionStandIn, StaticCullHidesWhatTheFirstCellAroundTheCameraHides)
{
    IOcclusion& occlusion = GetOcclusionModule();
    const OcclusionSceneEntry scenes[2] = {{0, 2, 0, {1}}, {2, 2, 0, {2}}};
    const int32_t hideOne[1] = {1};
    const int32_t hideTwoThree[2] = {2, 3};
    // The second cell overlaps the first: a camera in both takes the first.
    const OcclusionViewCell cells[2] = {{AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), hideOne, 1},
        {AABB(Vector3f(1, 0, 0), Vector3f(2, 1, 1)), hideTwoThree, 2}};
    OcclusionDataDescription description;
    description.scenes = scenes;
    description.sceneCount = 2;
    description.cells = cells;
    description.cellCount = 2;
    const int32_t id = occlusion.CreateData(description);
    ASSERT_NE(0, id);
    const OcclusionData* data = occlusion.FindData(id);
    ASSERT_NE(nullptr, data);
    int32_t entryCount = 0;
    const OcclusionSceneEntry* entries = occlusion.GetSceneEntries(*data, entryCount);
    ASSERT_EQ(2, entryCount);
    EXPECT_EQ(2, entries[1].indexRenderers);
    EXPECT_EQ(2u, entries[1].sceneGUID[0]);

    // Static renderers along +z; index 3 lies behind a camera at the origin.
    const AABB bounds[4] = {AABB(Vector3f(0, 0, 5), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 6), Vector3f(1, 1, 1)),
        AABB(Vector3f(0, 0, 7), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, -9), Vector3f(1, 1, 1))};
    const Plane forward(Vector3f(0, 0, 1), 0);
    void* query = occlusion.AllocateQueryData(*data);
    OcclusionVisibility* visibility = occlusion.CreateVisibility(*data);
    struct
    {
        Vector3f camera;
        std::vector<int32_t> visible;
    } cases[] = {
        {Vector3f(0, 0, 0), {0, 2}},
        {Vector3f(2.5f, 0, 0), {0, 1}},
        {Vector3f(9, 0, 0), {0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        OcclusionView view;
        view.planes = &forward;
        view.planeCount = 1;
        view.position = c.camera;
        occlusion.CullStatic(*data, query, view, bounds, 4, *visibility);
        EXPECT_EQ(c.visible, Visible(occlusion, *visibility, 4)) << c.camera.x;
    }
    EXPECT_EQ((std::vector<int32_t>{0}), Visible(occlusion, *visibility, 1)) << "at most the capacity";

    // A query buffer of other data, or a list of another length: no cull.
    const int32_t otherID = occlusion.CreateData(description);
    void* otherQuery = occlusion.AllocateQueryData(*occlusion.FindData(otherID));
    OcclusionView view;
    occlusion.CullStatic(*data, otherQuery, view, bounds, 4, *visibility);
    EXPECT_EQ(std::vector<int32_t>{-1}, Visible(occlusion, *visibility, 4));
    occlusion.CullStatic(*data, query, view, bounds, 3, *visibility);
    EXPECT_EQ(std::vector<int32_t>{-1}, Visible(occlusion, *visibility, 4));

    occlusion.ReleaseVisibility(visibility);
    LUDEX_FREE(kMemCulling, query);
    LUDEX_FREE(kMemCulling, otherQuery);
    occlusion.DestroyData(otherID);
    occlusion.DestroyData(id);
    EXPECT_EQ(nullptr, occlusion.FindData(id));
}

// Dynamic boxes and spheres: hidden from inside a cell when wholly inside one of its hidden boxes;
// seen from outside every cell, or when the static cull was not done.
TEST(OcclusionStandIn, DynamicObjectsWhollyInsideTheCellsHiddenBoxesAreHidden)
{
    IOcclusion& occlusion = GetOcclusionModule();
    const OcclusionSceneEntry scene = {0, 0, 0, {1}};
    const AABB hiddenBoxes[2] = {AABB(Vector3f(0, 0, 10), Vector3f(2, 2, 2)),
        AABB(Vector3f(5, 0, 10), Vector3f(1, 1, 1))};
    const OcclusionViewCell cell{AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), nullptr, 0, hiddenBoxes, 2};
    OcclusionDataDescription description;
    description.scenes = &scene;
    description.sceneCount = 1;
    description.cells = &cell;
    description.cellCount = 1;
    const int32_t id = occlusion.CreateData(description);
    ASSERT_NE(0, id);
    const OcclusionData* data = occlusion.FindData(id);
    void* query = occlusion.AllocateQueryData(*data);
    OcclusionVisibility* visibility = occlusion.CreateVisibility(*data);
    EXPECT_TRUE(occlusion.IsBoxVisible(*visibility, AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)))) << "not culled yet";

    const struct
    {
        Vector3f centre;
        float size;  // the box's extent, the sphere's radius
        bool hidden;
    } objects[] = {
        {Vector3f(0, 0, 10), 1.0f, true}, {Vector3f(0, 0, 10), 2.0f, true},  // touching the hidden box's faces
        {Vector3f(0, 0, 11.5f), 1.0f, false},                                // reaching out of it
        {Vector3f(5, 0, 10), 0.5f, true},                                    // inside the second box
        {Vector3f(3, 0, 10), 0.5f, false},                                   // between them
    };
    for (const Vector3f& camera : {Vector3f(0, 0, 0), Vector3f(0, 0, -5)})
    {
        OcclusionView view;
        view.position = camera;
        occlusion.CullStatic(*data, query, view, nullptr, 0, *visibility);
        for (const auto& o : objects)
        {
            const bool seen = !o.hidden || camera.z != 0.0f;
            EXPECT_EQ(seen, occlusion.IsBoxVisible(*visibility, AABB(o.centre, Vector3f(o.size, o.size, o.size))))
                << o.centre.x << " " << o.centre.z << " " << o.size << " from " << camera.z;
            EXPECT_EQ(seen, occlusion.IsSphereVisible(*visibility, o.centre, o.size))
                << o.centre.x << " " << o.centre.z << " " << o.size << " from " << camera.z;
        }
    }
    occlusion.ReleaseVisibility(visibility);
    LUDEX_FREE(kMemCulling, query);
    occlusion.DestroyData(id);
}

// A local light's shadow culler keeps the casters inside its planes whose cone from the light reaches
// what the view sees; none is made before the static cull, and a view that sees nothing keeps none.
TEST(OcclusionStandIn, ShadowCullerOfALocalLightKeepsCastersBetweenItAndWhatIsSeen)
{
    IOcclusion& occlusion = GetOcclusionModule();
    const OcclusionSceneEntry scene{0, 0, 0, {}};
    OcclusionDataDescription description;
    description.scenes = &scene;
    description.sceneCount = 1;
    const int32_t id = occlusion.CreateData(description);
    ASSERT_NE(0, id);
    const OcclusionData& data = *occlusion.FindData(id);
    void* query = occlusion.AllocateQueryData(data);
    OcclusionVisibility* visibility = occlusion.CreateVisibility(data);
    OcclusionShadowLight light;
    light.type = 2;
    light.position = Vector3f(0, 0, 0);
    // What the view sees: a box around (0, 0, 10).
    const Vector3f corners[2] = {Vector3f(-1, -1, 9), Vector3f(1, 1, 11)};
    const Plane belowTwenty(Vector3f(0, 0, -1), 20);
    EXPECT_EQ(nullptr, occlusion.CreateShadowCuller(*visibility, corners, 2, light, &belowTwenty, 1))
        << "before the static cull";
    OcclusionView view;
    occlusion.CullStatic(data, query, view, nullptr, 0, *visibility);
    OcclusionShadowCuller* culler = occlusion.CreateShadowCuller(*visibility, corners, 2, light, &belowTwenty, 1);
    ASSERT_NE(nullptr, culler);
    // Between the light and the box; beside the light; past the box; around the light; outside the plane.
    const AABB casters[5] = {AABB(Vector3f(0.5f, 0, 5), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(Vector3f(5, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), AABB(Vector3f(0, 0, 15), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(0, 0, 25), Vector3f(20, 20, 1))};
    int32_t out[5];
    const int32_t kept = occlusion.CullShadowCasters(*culler, casters, 0, 5, out);
    EXPECT_EQ((std::vector<int32_t>{0, 3}), std::vector<int32_t>(out, out + kept));
    occlusion.ReleaseShadowCuller(culler);
    OcclusionShadowCuller* blind = occlusion.CreateShadowCuller(*visibility, nullptr, 0, light, nullptr, 0);
    ASSERT_NE(nullptr, blind);
    EXPECT_EQ(0, occlusion.CullShadowCasters(*blind, casters, 0, 5, out));
    occlusion.ReleaseShadowCuller(blind);
    occlusion.ReleaseVisibility(visibility);
    LUDEX_FREE(kMemCulling, query);
    occlusion.DestroyData(id);
}
