// Constraints: hand-computed results of every kind, the manager's dependency order, and the same
// transforms with no workers and with seven.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Animation/AnimationModuleRegistration.h"
#include "Modules/Animation/Constraints/ConstraintComponents.h"
#include "Modules/Animation/Constraints/ConstraintJob.h"
#include "Modules/Animation/Constraints/ConstraintManager.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Builds the quaternion from the half angle, with w as the last component. AboutY(90) has h =
    // 0.7854 and gives (0, 0.7071, 0, 0.7071), which carries +z onto +x; the expected directions
    // in the rotation tests rest on that sense of turning.
    Quaternionf AboutY(float degrees)
    {
        const float h = degrees * 0.017453292f * 0.5f;
        return Quaternionf(0, std::sin(h), 0, std::cos(h));
    }

    // Compares component by component with an absolute tolerance of 1e-4. EXPECT rather than
    // ASSERT lets a test go on to its next check, and the label tells which of several checks
    // failed.
    void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
    {
        EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
        EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
        EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
    }

    // The fixture gives each test a freshly initialised animation module and remembers the objects
    // it makes. Job queues exist only after a test calls StartJobs, so by default constraints are
    // evaluated without workers.
    class ConstraintConcurrent : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            // Cleanup comes first so that Initialize never runs on top of a module that is already
            // set up, be it by the runtime start or by the test before.
            AnimationModule::Cleanup();
            AnimationModule::Initialize();
        }
        void TearDown() override
        {
            // Walks backwards because a child is made after its parent and so goes first. Going
            // through the instance ID lets an object that has already gone be skipped, where a
            // stored pointer would dangle.
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                if (Object* object = Object::FindInstanceIDInMemory(*it, false))
                    DestroyObjectHighLevel(object);
            // The queues are taken down only after the last object is destroyed, so destruction
            // still finds the job system the test was using.
            StopJobs();
        }
        void StartJobs(int workers)
        {
            CreateJobQueue("Job", "Worker", workers);
            CreateBackgroundJobQueue();
            CreateBatchedJobs();
            m_Jobs = true;
        }
        void StopJobs()
        {
            // TearDown calls this for every test, also for those that never started jobs; without
            // the flag they would tear down queues that were not created.
            if (!m_Jobs)
                return;
            // Stopping precedes destroying, and clearing m_Jobs afterwards makes a second call do
            // nothing.
            StopJobSystem();
            DestroyJobSystem();
            m_Jobs = false;
        }

        Transform& Make(const char* name, const Vector3f& position, Transform* parent = nullptr)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr, nullptr);
            // The ID is recorded at once, so TearDown also finds objects of a test that stops
            // early.
            m_Objects.push_back(go.GetInstanceID());
            Transform& t = *go.QueryTransform();
            if (parent != nullptr)
                t.SetParent(parent, false);
            // Set after parenting, so the given position is what remains as the local position, in
            // the parent's space when there is one.
            t.SetLocalPosition(position);
            return t;
        }
        template<class T>
        T& Constrain(Transform& target)
        {
            // The downcast holds because the component is created from TypeOf<T>() for the same T.
            return *static_cast<T*>(AddComponent(*target.GetGameObjectPtr(), TypeOf<T>()));
        }
        // The tests read transforms straight after this call, so every constraint must have been
        // written by the time it returns, with or without workers.
        static void Update() { GetConstraintManager()->Update(); }

        std::vector<int32_t> m_Objects;
        bool m_Jobs = false;
    };
}

TEST_F(ConstraintConcurrent, PositionsBlendByTheirWeightsInTheParentsSpace)
{
    // A lies on x and B on y, so each component of a result shows the share of one source: equal
    // shares give (1, 2, 0).
    Transform& a = Make("A", Vector3f(2, 0, 0));
    Transform& b = Make("B", Vector3f(0, 4, 0));
    Transform& parent = Make("Parent", Vector3f(10, 0, 0));
    struct Case
    {
        float weightA, weightB;
        bool underParent;
        // Bit mask of the driven axes: 1 is x alone, 7 is all three.
        int32_t axes;
        Vector3f expected;
    } cases[] = {
        {1, 1, false, 7, Vector3f(1, 2, 0)},          // normalised to 0.5 each
        {0.25f, 0.25f, false, 7, Vector3f(1, 2, 0)},  // blends like 0.5 and 0.5
        {0.5f, 0, false, 7, Vector3f(2, 0, 0)},       // normalised over the sum: 1 and 0
        {1, 1, true, 7, Vector3f(-9, 2, 0)},          // into the parent's space
        {1, 1, false, 1, Vector3f(1, 6, 7)},          // only x driven: y and z stay
        {1, -1, false, 7, Vector3f(5, 5, 5)},         // weights summing to 0: the rest value
    };
    for (const Case& c : cases)
    {
        // The start value of 6 and 7 on y and z matches no blend of A and B, which makes an axis
        // that was left alone recognisable. Under the parent at x = 10 the world result (1, 2, 0)
        // becomes 1 - 10 = -9 on x.
        Transform& target = Make("Target", Vector3f(0, 6, 7), c.underParent ? &parent : nullptr);
        auto& p = Constrain<PositionConstraint>(target);
        p.AddSource(&a, c.weightA);
        p.AddSource(&b, c.weightB);
        p.translationAxes = c.axes;
        // No blend of the sources gives (5, 5, 5), so the case with weights 1 and -1 can pass only
        // by taking the rest value.
        p.restTranslation = Vector3f(5, 5, 5);
        Update();
        ExpectNear(c.expected, target.GetLocalPosition(), "position");
        target.GetGameObject().SetActive(false);  // out of the later cases
    }

    // One source alone is not normalised: weight 0.5 gives half its position.
    Transform& half = Make("Half", Vector3f(0, 0, 0));
    auto& p = Constrain<PositionConstraint>(half);
    // 0.5 * (2, 0, 0) gives (1, 0, 0), and the offset below adds 1 on z.
    p.AddSource(&a, 0.5f);
    p.translationOffset = Vector3f(0, 0, 1);
    Update();
    ExpectNear(Vector3f(1, 0, 1), half.GetLocalPosition(), "single source with offset");
    // Offsets off (mode 0): no offset, every axis driven.
    p.SetUsesOffsets(false);
    // A mask of 0 would drive nothing if it were honoured. The z value falling from 1 back to 0
    // shows that it is ignored while offsets are off.
    p.translationAxes = 0;
    Update();
    ExpectNear(Vector3f(1, 0, 0), half.GetLocalPosition(), "no offsets");
}

TEST_F(ConstraintConcurrent, RotationScaleAndParentFollowTheirSources)
{
    Transform& turned = Make("Turned", Vector3f(1, 0, 0));
    turned.SetLocalRotation(AboutY(90));
    Transform& pivot = Make("Pivot", Vector3f(0, 0, 0));
    pivot.SetLocalRotation(AboutY(90));

    // Rotation: the source's world rotation, then into the parent's space.
    Transform& free = Make("Free", Vector3f(0, 0, 0));
    // The pivot is turned by the same 90 degrees as the source, so the two cancel and the child's
    // local rotation comes out as identity: +z stays +z.
    Transform& child = Make("Child", Vector3f(0, 0, 0), &pivot);
    Constrain<RotationConstraint>(free).AddSource(&turned, 1);
    Constrain<RotationConstraint>(child).AddSource(&turned, 1);

    // Scale: a weighted geometric mean; the offset enters as offset^(n / sum of weights).
    Transform& two = Make("Two", Vector3f(0, 0, 0));
    two.SetLocalScale(Vector3f(2, 2, 2));
    Transform& eight = Make("Eight", Vector3f(0, 0, 0));
    eight.SetLocalScale(Vector3f(8, 8, 8));
    Transform& scaled = Make("Scaled", Vector3f(0, 0, 0));
    auto& s = Constrain<ScaleConstraint>(scaled);
    // 2^0.5 * 8^0.5 = 4, whereas an arithmetic mean would give 5.
    s.AddSource(&two, 0.5f);
    s.AddSource(&eight, 0.5f);
    Transform& offsetScaled = Make("OffsetScaled", Vector3f(0, 0, 0));
    auto& so = Constrain<ScaleConstraint>(offsetScaled);
    // The same source twice makes n = 2 while the weights still sum to 1. The mean stays 2, the
    // offset enters as 2^2 = 4, and the scale is 2 * 4 = 8.
    so.AddSource(&two, 0.5f);
    so.AddSource(&two, 0.5f);
    so.scaleOffset = Vector3f(2, 2, 2);

    // Parent: the source's rigid transform applied to the per-source offset.
    Transform& follower = Make("Follower", Vector3f(0, 0, 0));
    auto& pc = Constrain<ParentConstraint>(follower);
    pc.AddSource(&turned, 1);
    // Entry 0 of both offset lists belongs to source 0. The source's turn carries (0, 0, 1) to (1,
    // 0, 0), and adding its position (1, 0, 0) puts the follower at (2, 0, 0).
    pc.translationOffsets.push_back(Vector3f(0, 0, 1));
    pc.rotationOffsets.push_back(Vector3f(0, 0, 0));

    Update();
    // Rotations are compared by what they do to +z, because q and -q are the same rotation but
    // differ in every component.
    ExpectNear(Vector3f(1, 0, 0), RotateVectorByQuat(free.GetLocalRotation(), Vector3f(0, 0, 1)), "rotation");
    ExpectNear(Vector3f(0, 0, 1), RotateVectorByQuat(child.GetLocalRotation(), Vector3f(0, 0, 1)), "under parent");
    ExpectNear(Vector3f(4, 4, 4), scaled.GetLocalScale(), "geometric mean");
    ExpectNear(Vector3f(8, 8, 8), offsetScaled.GetLocalScale(), "offset 2^(2/1)");
    ExpectNear(Vector3f(2, 0, 0), follower.GetLocalPosition(), "parent position");
    ExpectNear(Vector3f(1, 0, 0), RotateVectorByQuat(follower.GetLocalRotation(), Vector3f(0, 0, 1)), "parent turn");
}

TEST_F(ConstraintConcurrent, ScaleTakesTheAncestorsOutFromTheRootDown)
{
    // Three ancestors whose reciprocals round differently in the other order.
    Transform& root = Make("Root", Vector3f(0, 0, 0));
    root.SetLocalScale(Vector3f(5, 5, 5));
    Transform& mid = Make("Mid", Vector3f(0, 0, 0), &root);
    mid.SetLocalScale(Vector3f(1.1f, 1.1f, 1.1f));
    Transform& parent = Make("Parent", Vector3f(0, 0, 0), &mid);
    parent.SetLocalScale(Vector3f(1.1f, 1.1f, 1.1f));
    Transform& scaled = Make("Scaled", Vector3f(0, 0, 0), &parent);
    Transform& one = Make("One", Vector3f(0, 0, 0));
    Constrain<ScaleConstraint>(scaled).AddSource(&one, 1);

    Update();
    // Repeats the arithmetic step by step from the root down, about 0.1653. Folding the
    // reciprocals together or starting from the parent may change the last bits.
    const float parentSpace = ((1.0f * (1.0f / 5.0f)) * (1.0f / 1.1f)) * (1.0f / 1.1f);
    // Blends from 1 at full weight. Taking 1 away and adding it back can round, so this is not
    // always bit for bit parentSpace and has to be mirrored here.
    const float expected = 1.0f + (parentSpace - 1.0f) * 1.0f;
    // Exact equality is the point of the test: the 1e-4 tolerance of ExpectNear would accept
    // either order.
    EXPECT_EQ(expected, scaled.GetLocalScale().x);
}

TEST_F(ConstraintConcurrent, RotationUnderAMirroredParentReachesTheSourcesWorldRotation)
{
    Transform& turned = Make("Turned", Vector3f(0, 0, 0));
    turned.SetLocalRotation(AboutY(90));
    Transform& mirror = Make("Mirror", Vector3f(0, 0, 0));
    // A mirror in x reverses the sense of a turn about y, so local and world rotation need not
    // agree here. The check below therefore reads the world rotation.
    mirror.SetLocalScale(Vector3f(-1, 1, 1));
    Transform& child = Make("Child", Vector3f(0, 0, 0), &mirror);
    Constrain<RotationConstraint>(child).AddSource(&turned, 1);

    Update();
    ExpectNear(Vector3f(1, 0, 0), RotateVectorByQuat(child.GetRotation(), Vector3f(0, 0, 1)), "world rotation");
}

TEST_F(ConstraintConcurrent, AimTurnsTheAimAxisToTheTargetAndRollsTheUpAxisUp)
{
    // Carries +y onto -x, which is the up direction expected in the row that uses it.
    const Quaternionf quarterTurnAboutZ(0, 0, 0.7071068f, 0.7071068f);
    struct Case
    {
        Vector3f target;
        int32_t mode;
        Vector3f worldUp;
        Vector3f expectedAim, expectedUp;
        // The defaults let most rows leave out these members: aim along +z, up along +y, aimer at
        // the origin.
        Vector3f aimAxis = Vector3f(0, 0, 1), upAxis = Vector3f(0, 1, 0), position = Vector3f(0, 0, 0);
        const Quaternionf* upTransformRotation = nullptr;
    } cases[] = {
        {Vector3f(0, 0, 5), kConstraintGlobalUp, Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
        {Vector3f(5, 0, 0), kConstraintGlobalUp, Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(0, 0, -5), kConstraintGlobalUp, Vector3f(0, 1, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        // The up axis rolls toward a fixed world up of +x.
        {Vector3f(0, 0, 5), kConstraintFixedVector, Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
        // No world up: only the shortest arc, which keeps y up here.
        {Vector3f(0, 5, 5), kConstraintNoWorldUp, Vector3f(0, 1, 0), Vector3f(0, 0.7071068f, 0.7071068f),
            Vector3f(0, 0.7071068f, -0.7071068f)},
        // The up axis ends opposite the world up: the roll is a half turn about the aim direction,
        // so the aim axis stays on the target.
        {Vector3f(5, 0, 0), kConstraintGlobalUp, Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0),
            Vector3f(1, 0, 0), Vector3f(0, -1, 0)},
        // Towards an up transform that is missing: toward the world origin, below the aimer.
        {Vector3f(0, 3, 5), kConstraintTowardsUpTransform, Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0),
            Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(0, 3, 0)},
        // The world up vector turned by the up transform's rotation, or taken as it is without one.
        {Vector3f(0, 0, 5), kConstraintUpTransformRotation, Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f(-1, 0, 0),
            Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(0, 0, 0), &quarterTurnAboutZ},
        {Vector3f(0, 0, 5), kConstraintUpTransformRotation, Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)},
    };
    for (const Case& c : cases)
    {
        Transform& source = Make("Source", c.target);
        Transform& aimer = Make("Aimer", c.position);
        auto& aim = Constrain<AimConstraint>(aimer);
        aim.AddSource(&source, 1);
        aim.worldUpMode = c.mode;
        aim.worldUpVector = c.worldUp;
        aim.aimAxis = c.aimAxis;
        aim.upAxis = c.upAxis;
        if (c.upTransformRotation != nullptr)
        {
            // Placed away from the origin: the expected up of -x follows from the rotation alone,
            // so a position that took part would show.
            Transform& up = Make("Up", Vector3f(7, 7, 7));
            up.SetLocalRotation(*c.upTransformRotation);
            aim.worldUpTransform = &up;
        }
        Update();
        const Quaternionf q = aimer.GetLocalRotation();
        // Both axes are checked, since a correct aim direction still leaves the roll about it
        // free. With no world up, for instance, tilting +z by 45 degrees toward +y also tips +y to
        // (0, 0.7071, -0.7071).
        ExpectNear(c.expectedAim, RotateVectorByQuat(q, c.aimAxis), "aim axis");
        ExpectNear(c.expectedUp, RotateVectorByQuat(q, c.upAxis), "up axis");
        aimer.GetGameObject().SetActive(false);
    }
    // A look-at constraint's weight is not clamped: 2 extrapolates past the target rotation.
    Transform& source = Make("Source", Vector3f(5, 0, 0));
    Transform& looker = Make("Looker", Vector3f(0, 0, 0));
    auto& look = Constrain<LookAtConstraint>(looker);
    look.AddSource(&source, 1);
    look.SetWeight(0.5f);
    const ConstraintJobData record = BuildLookAtConstraintJobData(look);
    EXPECT_EQ(6, record.kind);
    look.SetWeight(2.0f);
    // The builder passes 2 through as it is, unlike the position builder in the next test, which
    // turns 1.5 into 1.
    EXPECT_EQ(2.0f, BuildLookAtConstraintJobData(look).weight);
    Update();
    // Full weight would end at (1, 0, 0). For a turn about y, x above 0 and z below -0.5 mean
    // between 120 and 180 degrees, clearly beyond the 90 that face the source.
    const Vector3f forward = RotateVectorByQuat(looker.GetLocalRotation(), Vector3f(0, 0, 1));
    EXPECT_GT(forward.x, 0.0f);
    EXPECT_LT(forward.z, -0.5f);  // turned past the target
}

TEST_F(ConstraintConcurrent, BuildersFollowTheEvaluationModeRules)
{
    Transform& source = Make("Source", Vector3f(1, 2, 3));
    Transform& target = Make("Target", Vector3f(0, 0, 0));
    auto& p = Constrain<PositionConstraint>(target);
    p.AddSource(&source, 1);
    p.AddSource(nullptr, 5);  // a missing source is dropped with its weight
    p.restTranslation = Vector3f(9, 9, 9);
    p.translationOffset = Vector3f(1, 1, 1);
    // Every input differs from what a mode may replace it with: 2 against 7 for the axes, 1.5
    // against 1 for the weight, and non-zero rest and offset against zero.
    p.translationAxes = 2;
    p.SetWeight(1.5f);
    struct Case
    {
        // Only mode 0 keeps the rest value and looks at the offsets flag, which then decides both
        // the offset and the axis mask. Modes 1 to 3 clear the rest value and drive all axes; of
        // these only mode 3 keeps the offset, even with the flag off.
        int32_t mode;
        bool uses;
        Vector3f rest, offset;
        float weight;
        int32_t axes;
    } cases[] = {
        {0, true, Vector3f(9, 9, 9), Vector3f(1, 1, 1), 1.0f, 2},
        {0, false, Vector3f(9, 9, 9), Vector3f(0, 0, 0), 1.0f, 7},
        {2, true, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 7},
        {3, false, Vector3f(0, 0, 0), Vector3f(1, 1, 1), 1.0f, 7},
        {1, true, Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f, 7},
    };
    for (const Case& c : cases)
    {
        p.SetEvaluationMode(c.mode);
        p.SetUsesOffsets(c.uses);
        const ConstraintJobData r = BuildPositionConstraintJobData(p);
        EXPECT_EQ(1u, r.sources.size()) << c.mode;
        ExpectNear(c.rest, r.restTranslation, "rest");
        ExpectNear(c.offset, r.translationOffset, "offset");
        EXPECT_EQ(c.weight, r.weight) << c.mode;
        EXPECT_EQ(c.axes, r.translationAxes) << c.mode;
    }
    p.SetEvaluationMode(0);
    // NaN fails every ordered comparison, so a plain clamp could let it through and spoil the
    // transform; the builder has to yield 0 instead.
    p.SetWeight(std::nanf(""));
    EXPECT_EQ(0.0f, BuildPositionConstraintJobData(p).weight);
    // Every source missing: still evaluable, and the job takes the rest path.
    Transform& lonely = Make("Lonely", Vector3f(4, 4, 4));
    auto& q = Constrain<PositionConstraint>(lonely);
    q.AddSource(nullptr, 1);
    q.restTranslation = Vector3f(-1, -1, -1);
    // A list holding only a null source still counts. Lonely starts at (4, 4, 4), so reading (-1,
    // -1, -1) after the update proves that the constraint ran.
    EXPECT_TRUE(IsConstraintEvaluable(&q));
    Update();
    ExpectNear(Vector3f(-1, -1, -1), lonely.GetLocalPosition(), "rest path");
}

TEST_F(ConstraintConcurrent, AConstraintRunsAfterTheConstraintsOfItsSourcesAndTheSameResultsWithWorkers)
{
    // X follows Y, Y follows Z: Y must be written first, whatever the listing order.
    Transform& z = Make("Z", Vector3f(3, 0, 0));
    Transform& y = Make("Y", Vector3f(0, 0, 0));
    Transform& x = Make("X", Vector3f(0, 0, 0));
    // X is constrained before Y on purpose: running in order of creation would give X the old Y at
    // the origin. A single Update follows, because a second one would hide a wrong order.
    Constrain<PositionConstraint>(x).AddSource(&y, 1);
    Constrain<PositionConstraint>(y).AddSource(&z, 1);
    Update();
    ExpectNear(Vector3f(3, 0, 0), y.GetLocalPosition(), "Y");
    ExpectNear(Vector3f(3, 0, 0), x.GetLocalPosition(), "X after Y");

    // A chain of mixed constraints evaluated with no job system and with seven workers.
    auto run = [this]() {
        std::vector<Transform*> chain;
        chain.push_back(&Make("Root", Vector3f(1, 2, 3)));
        chain.back()->SetLocalRotation(AboutY(30));
        for (int i = 1; i < 40; ++i)
        {
            // Each link has the one before it as source, which makes one dependency chain of 39
            // constraints. Every fifth link is also a child of its source, so hierarchy and
            // constraint order meet on the same transform.
            Transform& t = Make("Link", Vector3f(float(i), 0, float(-i)), i % 5 == 0 ? chain[size_t(i - 1)] : nullptr);
            Transform& source = *chain[size_t(i - 1)];
            switch (i % 4)
            {
                case 0: Constrain<PositionConstraint>(t).AddSource(&source, 0.7f); break;
                case 1: Constrain<RotationConstraint>(t).AddSource(&source, 1); break;
                case 2: Constrain<AimConstraint>(t).AddSource(&source, 1); break;
                default: Constrain<ParentConstraint>(t).AddSource(&source, 1); break;
            }
            chain.push_back(&t);
        }
        for (int frame = 0; frame < 3; ++frame)
            Update();
        std::vector<float> values;
        for (Transform* t : chain)
        {
            // World values, so that what a link inherits from its parent is compared too.
            const Vector3f p = t->GetPosition();
            const Quaternionf q = t->GetRotation();
            values.insert(values.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
        }
        // Keeps the first chain out of the second run, whose updates would otherwise evaluate
        // both.
        for (Transform* t : chain)
            t->GetGameObject().SetActive(false);
        return values;
    };
    const std::vector<float> alone = run();
    // Started only after the first run, which therefore had no job system at all.
    StartJobs(7);
    const std::vector<float> workers = run();
    // Compares 40 links of 7 floats, 280 values, with no tolerance, so a result that depended on
    // scheduling would show. A NaN would fail as well, since it never equals itself.
    EXPECT_EQ(alone, workers);
}
