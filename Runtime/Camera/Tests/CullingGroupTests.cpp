// Culling groups: the state bytes and events of a cull by the target camera and by another one,
// band thresholds, the manager's slots, handlers that destroy groups, and a camera's own cull.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/CullingGroupManager.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

namespace
{
    // One call of the event sender. The events are copied so that they outlive the call; the group
    // pointer may refer to a destroyed group by the time a test looks at it, so it serves only as
    // an address to compare.
    struct SentEvents
    {
        CullingGroup* group;
        std::vector<CullingGroupEvent> events;
    };
    // Holds the calls in the order they came. It outlives a single test, so the fixture's SetUp
    // clears it.
    std::vector<SentEvents> s_Sent;
    // Destroyed by the recorder when it receives events.
    CullingGroup* s_DestroyOnEvents = nullptr;
    // When the recorder receives events, this group is destroyed and a new one made in its storage.
    CullingGroup* s_ReplaceOnEvents = nullptr;
    // When the recorder receives events for this group, the group's sphere count drops to 0.
    CullingGroup* s_EmptyOnEvents = nullptr;

    // The sender the fixture installs. It records the call before it acts on any trigger, so the
    // entry is there even when the group is then destroyed. Each trigger is cleared before it is
    // used and so fires once.
    void RecordEvents(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
    {
        s_Sent.push_back(SentEvents{&group, std::vector<CullingGroupEvent>(events, events + count)});
        if (&group == s_DestroyOnEvents)
        {
            s_DestroyOnEvents = nullptr;
            // The group has to come from new, and nothing below may use it except by address.
            delete &group;
        }
        if (&group == s_EmptyOnEvents)
        {
            s_EmptyOnEvents = nullptr;
            group.SetBoundingSphereCount(0);
        }
        // Unlike the two triggers above, this one fires on the next call for whichever group, so a
        // test can replace a group whose own turn in the cull has not come yet.
        if (CullingGroup* replaced = s_ReplaceOnEvents)
        {
            s_ReplaceOnEvents = nullptr;
            replaced->~CullingGroup();
            // Building in the same storage gives the new group the very address of the old one, so
            // a pointer comparison cannot tell them apart.
            new (replaced) CullingGroup;
        }
    }

    // {index, previous, current}, one string per sent array.
    std::string Describe(const std::vector<CullingGroupEvent>& events)
    {
        // An event for sphere 3 going from state 128 to 2 reads "{3,128,2}". An empty array gives
        // "", which differs from no call at all, where SentTo has no entry.
        std::string out;
        for (const CullingGroupEvent& e : events)
            out += "{" + std::to_string(e.index) + "," + std::to_string(e.prevState) + "," +
                std::to_string(e.thisState) + "}";
        return out;
    }

    class CullingGroupTestScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return 200; }
        int32_t GetHeight() override { return 100; }
    };

    // Installs the recorder, a screen of fixed size and a box to cull against, and puts the
    // earlier screen and sender back afterwards. Tests make cameras with MakeCamera, run Cull and
    // read what was sent through SentTo.
    struct CullingGroupFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_PreviousScreen = InstalledScreenManager();
            SetScreenManager(&m_Screen);
            ASSERT_NE(nullptr, GetCullingGroupManager());
            m_PreviousSender = CullingGroup::GetEventSender();
            CullingGroup::SetEventSender(&RecordEvents);
            s_Sent.clear();
            // Inside is the box [-10, 10] on every axis.
            const Plane planes[6] = {Plane(1, 0, 0, 10), Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10), Plane(0, -1, 0, 10),
                Plane(0, 0, 1, 10), Plane(0, 0, -1, 10)};
            // The plane normals point inwards: Plane(1, 0, 0, 10) keeps x + 10 >= 0, which is x >=
            // -10, and Plane(-1, 0, 0, 10) keeps x <= 10.
            SetupCullingParameters(m_Parameters, planes, 6, ~0u, uint64_t(1) << 63);
        }
        void TearDown() override
        {
            CullingGroup::SetEventSender(m_PreviousSender);
            // Groups that are local to a test body are already gone here, so these cameras outlive
            // the groups that target them.
            for (GameObject* go : m_Made)
                DestroyObjectHighLevel(go);
            SetScreenManager(m_PreviousScreen);
        }
        Camera& MakeCamera(const char* name)
        {
            GameObject& go = CreateGameObject(name, "Transform", "Camera", nullptr);
            m_Made.push_back(&go);
            return *go.QueryComponent<Camera>();
        }
        // Only the camera's ID goes in; the planes come from m_Parameters, so where the camera
        // stands or looks has no part in the expected visibility. The cull goes over the manager,
        // so a test's groups need no mention here.
        void Cull(int32_t cameraID)
        {
            CullCullingGroups(*GetCullingGroupManager(), m_Parameters, cameraID, m_Output, JobFence());
        }
        // Gives one string per call for this group, in sending order: first the array of spheres
        // that became visible, then the array of other changes.
        std::vector<std::string> SentTo(const CullingGroup* group) const
        {
            std::vector<std::string> out;
            for (const SentEvents& sent : s_Sent)
            {
                if (sent.group == group)
                    out.push_back(Describe(sent.events));
            }
            return out;
        }

        CullingGroupTestScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        CullingGroup::EventSender m_PreviousSender = nullptr;
        CullingParameters m_Parameters;
        CullingOutput m_Output;
        std::vector<GameObject*> m_Made;
    };
}

TEST_F(CullingGroupFixture, StatesAndEventsFollowVisibilityAndBands)
{
    Camera& target = MakeCamera("Target");
    Camera& other = MakeCamera("Other");
    // Bands at 5 and 15 from the origin (squared thresholds 25 and 225).
    const float distances[2] = {5.0f, 15.0f};
    BoundingSphere spheres[4] = {{0, 0, 3, 1}, {0, 0, 30, 1}, {12, 0, 0, 1}, {0, 0, 0, 0}};
    CullingGroup group;
    group.SetBoundingSpheres(spheres, 4);
    group.SetBoundingSphereCount(4);
    group.SetBoundingDistances(distances, 2);
    group.SetTargetCamera(&target);

    struct Step
    {
        const char* what;
        BoundingSphere moved;  // for sphere 3
        bool byTarget;
        // "V0 2 1 V0" means that spheres 0 and 3 are visible in band 0, and spheres 1 and 2 are
        // hidden in bands 2 and 1.
        const char* states;  // of spheres 0-3, as visible bit and band
        // States in the events are whole bytes, 128 for visible plus the band: 129 is visible in
        // band 1, and 2 is hidden in band 2. Two empty strings mean that both arrays were sent
        // without events, an empty list that nothing was sent.
        std::vector<std::string> sent;
    } steps[] = {
        // v = 9 - 1 = 8 (band 0); 900 - 1 (band 2, outside); 144 - 1 (band 1, outside the box); the origin.
        {"first cull", {0, 0, 0, 0}, true, "V0 2 1 V0", {"{0,0,128}{3,0,128}", "{1,0,2}{2,0,1}"}},
        {"nothing changed", {0, 0, 0, 0}, true, "V0 2 1 V0", {"", ""}},
        // Exactly at the 5 threshold (v = 25) stays in band 0; then beyond 15 and outside.
        {"at a threshold", {0, 0, 5, 0}, true, "V0 2 1 V0", {"", ""}},
        {"leaves", {0, 40, 0, 0}, true, "V0 2 1 2", {"", "{3,128,2}"}},
        {"comes back", {0, 0, 6, 0}, true, "V0 2 1 V1", {"{3,2,129}", ""}},
        // Another camera keeps the bands up to date but clears visibility and sends nothing.
        {"other camera", {0, 0, 6, 0}, false, "0 2 1 1", {}},
        {"target again", {0, 0, 6, 0}, true, "V0 2 1 V1", {"", ""}},
    };
    for (const Step& step : steps)
    {
        // Each row lists only the events of its own cull, while the group's states carry over from
        // row to row, so the order of the rows matters.
        s_Sent.clear();
        // The sphere is changed in place with no new call to SetBoundingSpheres, so the group has
        // to read the caller's array again at each cull.
        spheres[3] = step.moved;
        // After the other camera's cull the visible bits of spheres 0 and 3 are gone, yet the
        // target's next cull brings them back without an event. Changes are therefore reported
        // against the target's own last cull.
        Cull((step.byTarget ? target : other).GetInstanceID());
        std::string states;
        for (int i = 0; i < 4; ++i)
            states += std::string(i > 0 ? " " : "") + (group.IsVisible(i) ? "V" : "") +
                std::to_string(group.GetDistanceBand(i));
        EXPECT_EQ(step.states, states) << step.what;
        EXPECT_EQ(step.sent, SentTo(&group)) << step.what;
    }
}

TEST_F(CullingGroupFixture, CullBeyondLastBandAndGroupsWithoutSpheres)
{
    Camera& camera = MakeCamera("Camera");
    const float distance = 4.0f;
    // Sphere 1 reaches z = 9 and so lies inside the box; only the last band hides it. Its 64 - 1 =
    // 63 is above the squared threshold 16, while sphere 0 has 4 - 1 = 3.
    BoundingSphere spheres[2] = {{0, 0, 2, 1}, {0, 0, 8, 1}};
    CullingGroup group;
    group.SetBoundingSpheres(spheres, 2);
    group.SetBoundingSphereCount(2);
    group.SetBoundingDistances(&distance, 1);
    group.SetCullBeyondLastBand(true);
    group.SetTargetCamera(&camera);
    CullingGroup empty;
    // A targeting group without spheres still gets both calls, each with an empty array; the group
    // without a target camera gets none.
    empty.SetTargetCamera(&camera);
    CullingGroup notTargeting;

    Cull(camera.GetInstanceID());
    EXPECT_TRUE(group.IsVisible(0));
    EXPECT_FALSE(group.IsVisible(1));
    EXPECT_EQ(1, group.GetDistanceBand(1));
    EXPECT_EQ((std::vector<std::string>{"{0,0,128}", "{1,0,1}"}), SentTo(&group));
    EXPECT_EQ((std::vector<std::string>{"", ""}), SentTo(&empty));
    EXPECT_TRUE(SentTo(&notTargeting).empty());
}

TEST_F(CullingGroupFixture, BadCountsAndTooManyBandsAreRefused)
{
    BoundingSphere spheres[3] = {};
    CullingGroup group;
    group.SetBoundingSpheres(spheres, 3);
    group.SetBoundingSphereCount(2);
    // This makes 128 distances, one more than the limit of 127.
    std::vector<float> distances(CullingGroup::kMaxBands + 1, 1.0f);
    // The capture starts after the valid calls, so its three messages belong to the three refused
    // ones, in order.
    LogCapture log;
    group.SetBoundingSphereCount(4);
    group.SetBoundingSphereCount(-1);
    group.SetBoundingDistances(distances.data(), int32_t(distances.size()));
    // A refused call leaves the earlier value as it was: the count stays 2 and is not clamped to
    // 3, and no bands are set.
    EXPECT_EQ(2, group.GetBoundingSphereCount());
    EXPECT_EQ(0, group.GetBandCount());
    ASSERT_EQ(3u, log.Messages().size());
    EXPECT_EQ("Bounding sphere count 4 is outside 0 to 3, the length of the bounding sphere array.", log.Messages()[0]);
    EXPECT_EQ("A culling group takes at most 127 bounding distances, not 128.", log.Messages()[2]);
    // A smaller array clamps the count.
    group.SetBoundingSpheres(spheres, 1);
    // Here the count of 2 no longer fits the array and is lowered to 1, where a count that is too
    // large in itself was refused.
    EXPECT_EQ(1, group.GetBoundingSphereCount());
}

TEST_F(CullingGroupFixture, DestroyingTheMiddleGroupMovesTheLastIntoItsSlot)
{
    CullingGroupManager& manager = *GetCullingGroupManager();
    // Other groups may already be registered, so the slots are checked relative to this count: a,
    // b and c take before, before + 1 and before + 2.
    const int32_t before = manager.GetCount();
    CullingGroup* a = new CullingGroup;
    CullingGroup* b = new CullingGroup;
    CullingGroup* c = new CullingGroup;
    EXPECT_EQ(before + 1, b->m_IndexInManager);
    delete b;
    EXPECT_EQ(before + 2, manager.GetCount());
    // The last group fills the gap, so the slots stay dense. Both the manager's slot and the
    // group's own index have to change, or a later removal of c would go by a stale index.
    EXPECT_EQ(c, manager.GetGroup(before + 1));
    EXPECT_EQ(before + 1, c->m_IndexInManager);
    EXPECT_EQ(a, manager.GetGroup(before));
    delete a;
    delete c;
    EXPECT_EQ(before, manager.GetCount());
}

TEST_F(CullingGroupFixture, AHandlerMayDestroyItsGroup)
{
    Camera& camera = MakeCamera("Camera");
    BoundingSphere spheres[2] = {{0, 0, 0, 1}, {0, 0, 50, 1}};
    // Made with new because the recorder deletes it.
    CullingGroup* first = new CullingGroup;
    CullingGroup second;
    for (CullingGroup* group : {first, &second})
    {
        const float distance = 10.0f;
        group->SetBoundingSpheres(spheres, 2);
        group->SetBoundingSphereCount(2);
        group->SetBoundingDistances(&distance, 1);
        group->SetTargetCamera(&camera);
    }
    // Sphere 0 becomes visible and sphere 1 changes band, so both arrays have events. The group is
    // gone after its first call, and the second call must not be made.
    s_DestroyOnEvents = first;
    Cull(camera.GetInstanceID());
    // The first group got only its visible array; the second group both.
    ASSERT_EQ(3u, s_Sent.size());
    EXPECT_EQ(first, s_Sent[0].group);
    EXPECT_EQ(&second, s_Sent[1].group);
    EXPECT_EQ(&second, s_Sent[2].group);
    // The pointer dangles by now and is good only for a lookup by address.
    EXPECT_FALSE(GetCullingGroupManager()->Contains(first));
}

TEST_F(CullingGroupFixture, TheSecondArrayReflectsWhatTheFirstHandlerChanged)
{
    Camera& camera = MakeCamera("Camera");
    // The first sphere becomes visible, the second only changes band.
    BoundingSphere spheres[2] = {{0, 0, 0, 1}, {0, 0, 50, 1}};
    const float distance = 10.0f;
    CullingGroup group;
    group.SetBoundingSpheres(spheres, 2);
    group.SetBoundingSphereCount(2);
    group.SetBoundingDistances(&distance, 1);
    group.SetTargetCamera(&camera);
    // Without this the second array would hold "{1,0,1}": sphere 1 has 2500 - 1 against a squared
    // threshold of 100. Dropping the count to 0 between the two calls leaves that array without
    // spheres to report.
    s_EmptyOnEvents = &group;
    Cull(camera.GetInstanceID());
    // The handler of the visible array left no spheres in use: the second array is empty.
    EXPECT_EQ((std::vector<std::string>{"{0,0,128}", ""}), SentTo(&group));
}

TEST_F(CullingGroupFixture, AGroupMadeAtADestroyedGroupsAddressGetsNothingFromThatCull)
{
    Camera& camera = MakeCamera("Camera");
    BoundingSphere sphere = {0, 0, 0, 1};
    CullingGroup first;
    // Storage owned by the test lets the group be destroyed and built again at one address, which
    // the heap would not promise.
    alignas(CullingGroup) unsigned char storage[sizeof(CullingGroup)];
    CullingGroup* second = new (storage) CullingGroup;
    for (CullingGroup* group : {&first, second})
    {
        group->SetBoundingSpheres(&sphere, 1);
        group->SetBoundingSphereCount(1);
        group->SetTargetCamera(&camera);
    }
    // The first call is for the group named first, so second is replaced before its own turn. Its
    // successor has the same address and must not be taken for the group that was culled.
    s_ReplaceOnEvents = second;
    Cull(camera.GetInstanceID());
    // Only the first group's two arrays: the group now in the second's storage was not culled.
    ASSERT_EQ(2u, s_Sent.size());
    EXPECT_EQ(&first, s_Sent[0].group);
    EXPECT_EQ(&first, s_Sent[1].group);
    // This ends the replacement, as the recorder already ran the original's destructor. The
    // storage is a local array, so delete would be wrong here.
    second->~CullingGroup();
}

TEST_F(CullingGroupFixture, ACameraCullUpdatesItsGroupsFromItsFrustum)
{
    Camera& camera = MakeCamera("Camera");
    // The camera looks down +z from the origin.
    BoundingSphere spheres[3] = {{0, 0, 10, 1}, {0, 0, -10, 1}, {1000, 0, 10, 1}};
    CullingGroup group;
    group.SetBoundingSpheres(spheres, 3);
    group.SetBoundingSphereCount(3);
    group.SetTargetCamera(&camera);
    const float distance = 20.0f;
    group.SetBoundingDistances(&distance, 1);
    GameObject& reference = CreateGameObject("Reference", "Transform", nullptr);
    m_Made.push_back(&reference);
    // Distances now count from z = -25: sphere 0 is 35 away and sphere 1 is 15 away, against a
    // threshold of 20. Measured from the camera, sphere 0 would be in band 0 instead of band 1.
    reference.QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -25));
    group.SetDistanceReferenceTransform(reference.QueryComponent<Transform>());

    CameraCullResults results;
    // Here the planes come from the camera itself; the fixture's box is not used.
    camera.CullForFrame(results);
    EXPECT_EQ(CullingGroup::kVisibleBit | 1, group.GetState(0));
    // Sphere 1 is behind the camera and in band 0, so its state stays 0 and it appears in neither
    // array.
    EXPECT_EQ(0, group.GetState(1));
    EXPECT_EQ(1, group.GetState(2));
    EXPECT_EQ((std::vector<std::string>{"{0,0,129}", "{2,0,1}"}), SentTo(&group));
}
