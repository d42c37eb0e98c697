// World-space queries and setters: mirrored and zero scales, matrices against the walks, and the
// change bits of the combined setters.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
    // Roots made through Make are remembered and destroyed after each test, so a test body needs
    // no cleanup of its own.
    class TransformWorldSpaceTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { ObjectModelTests::EnsureObjectModelStarted(); }

        // Runs even if a failed assertion left the test early, so no root stays behind for the
        // next test.
        void TearDown() override
        {
            for (GameObject* go : m_Roots)
                DestroyObjectHighLevel(go);
        }

        // Only a transform made without a parent is put on the list for cleanup. The parenting is
        // checked with EXPECT_TRUE because the ASSERT forms return without a value and cannot be
        // used in a function that returns one.
        Transform* Make(const char* name, Transform* parent = nullptr)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            Transform* t = go.QueryTransform();
            if (parent)
            {
                EXPECT_TRUE(t->SetParent(parent, false));
            }
            else
                m_Roots.push_back(&go);
            return t;
        }

        std::vector<GameObject*> m_Roots;
    };

    void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }

    // Same rotation, either sign.
    void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual)
    {
        // q and -q describe the same rotation. For unit quaternions their dot product is 1 or -1
        // when the rotations match, so its absolute value is compared with 1.
        EXPECT_NEAR(1.0f, std::fabs(Dot(expected, actual)), 1e-4f)
            << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
    }

    // The axis is normalized here, so callers may pass one of any length but zero, such as (1, 1,
    // 0).
    Quaternionf Axis(float x, float y, float z, float degrees)
    {
        return AxisAngleToQuaternion(Normalize(Vector3f(x, y, z)), degrees * 3.14159265f / 180.0f);
    }

    // Change systems for translation, rotation and self-only, interested in every entry.
    struct MaskProbe
    {
        int32_t t, r, s;
        // One system per interest, so a mark can be traced to its kind.
        MaskProbe()
        {
            TransformChangeDispatch& d = GetTransformChangeDispatch();
            t = d.RegisterSystem("probeT", 1u << kInterestTranslation);
            r = d.RegisterSystem("probeR", 1u << kInterestRotation);
            s = d.RegisterSystem("probeS", 1u << kInterestSelfOnly);
        }
        // Gives the ids back when the probe leaves scope, on an early return as well, since the
        // dispatch outlives the test.
        ~MaskProbe()
        {
            TransformChangeDispatch& d = GetTransformChangeDispatch();
            d.UnregisterSystem(t);
            d.UnregisterSystem(r);
            d.UnregisterSystem(s);
        }
        // Entries are walked from 0 along nextInOrder, so the tree has to be complete by now; a
        // transform added later would not be watched.
        void Watch(Transform& root)
        {
            TransformAccess a = root.GetTransformAccess();
            for (int32_t e = 0; e != -1; e = a.hierarchy->nextInOrder[e])
                for (int32_t system : {t, r, s})
                    GetTransformChangeDispatch().SetSystemInterested(*a.hierarchy, e, system, true);
            // Empties the three systems, so the first collection in a test shows what its own
            // writes marked.
            Collect(t);
            Collect(r);
            Collect(s);
        }
        // Collecting takes the bits down, so a system can be asked once per write. A set is
        // returned because the order of the entries does not matter to the tests.
        std::set<Transform*> Collect(int32_t system)
        {
            dynamic_array<TransformAccess> out(kMemTempAlloc);
            GetTransformChangeDispatch().GetChangedTransforms(system, out);
            std::set<Transform*> result;
            for (const TransformAccess& a : out)
                result.insert(a.hierarchy->owners[a.index]);
            return result;
        }
    };
}

TEST_F(TransformWorldSpaceTest, ScaledAndMirroredParents)
{
    Transform* parent = Make("parent");
    Transform* child = Make("child", parent);
    parent->SetLocalPosition(Vector3f(1, 2, 3));
    parent->SetLocalRotation(Axis(0, 0, 1, 90));
    parent->SetLocalScale(Vector3f(2, 2, 2));
    child->SetLocalPosition(Vector3f(1, 0, 0));
    child->SetLocalScale(Vector3f(1, 3, 1));
    // The child's (1, 0, 0) is scaled by 2 to (2, 0, 0), turned 90 degrees about z to (0, 2, 0)
    // and moved by (1, 2, 3), which gives (1, 4, 3).
    ExpectNear(Vector3f(1, 4, 3), child->GetPosition());
    ExpectNear(Vector3f(2, 6, 2), child->GetLossyScale());

    // A mirrored parent flips the signs of the child's rotation instead of entering a matrix.
    parent->SetLocalRotation(Axis(1, 1, 0, 30));
    parent->SetLocalScale(Vector3f(-1, 1, 1));
    const Quaternionf q = Axis(0.3f, 1, 0.2f, 50);
    child->SetLocalRotation(q);
    // Mirroring along x keeps the x part of the child's rotation and flips y and z; the parent's
    // own rotation then goes on the left.
    const Quaternionf expected = parent->GetLocalRotation() * Quaternionf(q.x, -q.y, -q.z, q.w);
    ExpectSameRotation(expected, child->GetRotation());
    // Cleared first, so that q can only come back through the world-space setter, which has to
    // undo the same sign flips.
    child->SetLocalRotation(Quaternionf::identity);
    child->SetRotation(expected);
    ExpectSameRotation(q, child->GetLocalRotation());

    // The walks agree with the matrices, and the two matrices are inverse.
    const Matrix4x4f toWorld = child->GetLocalToWorldMatrix();
    const Matrix4x4f toLocal = child->GetWorldToLocalMatrix();
    Matrix4x4f product;
    MultiplyMatrices4x4(toWorld, toLocal, product);
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(Matrix4x4f(Matrix4x4f::IdentityTag{}), product, 1e-4f));
    const Vector3f v(0.5f, -2, 4);
    // TransformPoint goes up the tree entry by entry while the matrix is multiplied out first;
    // both have to agree under a mirrored parent and an uneven child scale.
    ExpectNear(toWorld.MultiplyPoint3(v), child->TransformPoint(v));
    ExpectNear(v, child->InverseTransformPoint(child->TransformPoint(v)));
    ExpectNear(v, child->InverseTransformDirection(child->TransformDirection(v)));
    Vector3f p;
    Quaternionf w;
    child->GetPositionAndRotation(p, w);
    ExpectNear(child->GetPosition(), p);
    ExpectSameRotation(child->GetRotation(), w);
    const Matrix4x4f noScale = child->GetLocalToWorldMatrixNoScale();
    MultiplyMatrices4x4(noScale, child->GetWorldToLocalMatrixNoScale(), product);
    EXPECT_TRUE(Matrix4x4f::CompareApproximately(Matrix4x4f(Matrix4x4f::IdentityTag{}), product, 1e-4f));
    ExpectNear(p, noScale.GetPosition());

    // Directions ignore scale magnitudes.
    parent->SetLocalScale(Vector3f(5, 5, 5));
    // The parent scales by 5 and the child by 3 along y, yet the vector keeps its length.
    EXPECT_NEAR(Magnitude(v), Magnitude(child->TransformDirection(v)), 1e-4f);
}

TEST_F(TransformWorldSpaceTest, HierarchyInverseTransformPositionAppliesAncestorsRootFirst)
{
    Transform* parent = Make("turned");
    Transform* child = Make("flatChild", parent);
    parent->SetLocalPosition(Vector3f(10, 0, 0));
    parent->SetLocalRotation(Quaternionf(0, 0, 0.70710677f, 0.70710677f));  // 90 degrees about z
    child->SetLocalPosition(Vector3f(0, 2, 0));
    child->SetLocalScale(Vector3f(2, 0, 1));

    const TransformAccess a = child->GetTransformAccess();
    // The fourth component takes no part in the transformation; it is set to 3 to show that it
    // comes out as it went in.
    TransformFloat4 point(7, 1, 5, 3);
    a.hierarchy->InverseTransformPosition(uint32_t(a.index), point);
    // Parent: (7, 1, 5) - (10, 0, 0) turned back by 90 degrees gives (1, 3, 5); then the child's
    // translation and scale: ((1 - 0) / 2, 0 for the flat axis, 5).
    EXPECT_NEAR(point.x, 0.5f, 1e-5f);
    EXPECT_EQ(point.y, 0.0f);
    EXPECT_NEAR(point.z, 5.0f, 1e-5f);
    EXPECT_EQ(point.w, 3.0f);
    // The transform's own query has to give the same point as the walk on the storage.
    ExpectNear(Vector3f(point.x, point.y, point.z), child->InverseTransformPoint(Vector3f(7, 1, 5)));
}

TEST_F(TransformWorldSpaceTest, ZeroScaleGivesZeroNotInfinity)
{
    Transform* parent = Make("flat");
    Transform* child = Make("onFlat", parent);
    parent->SetLocalScale(Vector3f(1, 0, 2));
    // Per axis: 3 / 1 = 3, then 0 where the scale is 0, then 6 / 2 = 3. Dividing 4 by the zero
    // scale would give infinity.
    const Vector3f local = child->InverseTransformPoint(Vector3f(3, 4, 6));
    EXPECT_FLOAT_EQ(3, local.x);
    EXPECT_EQ(0.0f, local.y);
    EXPECT_FLOAT_EQ(3, local.z);
    const Matrix4x4f toLocal = child->GetWorldToLocalMatrix();
    // The flat axis is a whole row of zeros, translation included, so no world point can bring an
    // infinity or NaN into that component.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(0.0f, toLocal.Get(1, c));
    for (float f : toLocal.m_Data)
        EXPECT_TRUE(std::isfinite(f));
    ExpectNear(Vector3f(1, 0, 2), child->GetLossyScale());
    child->SetPosition(Vector3f(1, 7, 1));  // the flattened axis cannot be reached: stays finite
    EXPECT_TRUE(std::isfinite(child->GetLocalPosition().y));
}

TEST_F(TransformWorldSpaceTest, SettersOnRootsAndTheirEdgeValues)
{
    Transform* root = Make("root");
    root->SetLocalScale(Vector3f(3, 3, 3));
    // A root has no parent, so world and local position are the same and its own scale of 3 plays
    // no part.
    root->SetPosition(Vector3f(7, 8, 9));
    EXPECT_EQ(Vector3f(7, 8, 9), root->GetLocalPosition());
    root->SetRotation(Quaternionf(0, 0, 0, 0));
    EXPECT_EQ(Quaternionf::identity, root->GetLocalRotation());

    Transform* child = Make("child", root);
    child->SetPosition(Vector3f(10, 8, 9));
    // (10 - 7) / 3 = 1: the root's position is taken off and its scale divided out.
    ExpectNear(Vector3f(1, 0, 0), child->GetLocalPosition());
    // The first argument is the world target and the second the local point. Local (1, 0, 0) has
    // to land on the world origin; with the root's scale of 3 that puts the child itself at (-3,
    // 0, 0).
    child->MoveLocalPointToWorldPoint(Vector3f(0, 0, 0), Vector3f(1, 0, 0));
    ExpectNear(Vector3f(0, 0, 0), child->TransformPoint(Vector3f(1, 0, 0)));

    // RotateAround with nothing to rotate by leaves the rotation and marks nothing.
    child->SetHasChanged(false);
    // An axis of length zero cannot be normalized, and an angle of zero turns nothing. Both return
    // before anything is written, so the flag cleared above stays down.
    child->RotateAround(Vector3f(0, 0, 0), 1.0f);
    child->RotateAround(Vector3f(0, 1, 0), 0.0f);
    EXPECT_FALSE(child->GetHasChanged());
    EXPECT_EQ(Quaternionf::identity, child->GetLocalRotation());
    // The axis has length 2 and is normalized inside; the angle is in radians and is not scaled by
    // that length.
    child->RotateAround(Vector3f(0, 2, 0), 3.14159265f / 2);
    EXPECT_TRUE(child->GetHasChanged());
    ExpectSameRotation(Axis(0, 1, 0, 90), child->GetRotation());
    child->RotateAround(Vector3f(1, 0, 0), -3.14159265f);
    // The new turn goes on the left of the old rotation, so the axis is taken in world space and
    // not along the child's already turned axes.
    ExpectSameRotation(Axis(1, 0, 0, -180) * Axis(0, 1, 0, 90), child->GetRotation());
}

TEST_F(TransformWorldSpaceTest, PositionAndRotationTogetherMarkOnlyWhatChanged)
{
    Transform* root = Make("root");
    Transform* child = Make("child", root);
    Transform* grandchild = Make("grandchild", child);
    // With the root turned, the child's world and local rotation differ, so the setter has to
    // convert between them.
    root->SetLocalRotation(Axis(0, 1, 0, 45));
    MaskProbe probe;
    probe.Watch(*root);

    const Vector3f position = child->GetPosition();
    child->SetPositionAndRotation(position, Axis(1, 0, 0, 30));
    // The child keeps its place and only turns, so its own translation bit stays down. The
    // grandchild's goes up because it hangs below the turned child; being on the child's origin it
    // does not really move, but the marks follow the tree and not the distance.
    EXPECT_EQ(std::set<Transform*>({grandchild}), probe.Collect(probe.t));
    EXPECT_EQ(std::set<Transform*>({child, grandchild}), probe.Collect(probe.r));
    // The self-only interest reports the written transform and leaves out what lies below it.
    EXPECT_EQ(std::set<Transform*>({child}), probe.Collect(probe.s));
    ExpectSameRotation(Axis(1, 0, 0, 30), child->GetRotation());

    child->SetPositionAndRotation(Vector3f(5, 0, 0), child->GetRotation());
    EXPECT_EQ(std::set<Transform*>({child, grandchild}), probe.Collect(probe.t));
    // The rotation handed in is the one just read, and converting it back must not mark a rotation
    // change on the child or below it.
    EXPECT_TRUE(probe.Collect(probe.r).empty());
    EXPECT_EQ(std::set<Transform*>({child}), probe.Collect(probe.s));
    ExpectNear(Vector3f(5, 0, 0), child->GetPosition());

    Vector3f p;
    Quaternionf w;
    child->GetPositionAndRotation(p, w);
    child->SetPositionAndRotation(p, w);  // a round trip may differ in the last bits, never more
    ExpectNear(Vector3f(5, 0, 0), child->GetPosition());
}

TEST_F(TransformWorldSpaceTest, HierarchyWorldToLocalRowsAndInverseAncestorRotations)
{
    Transform* root = Make("moved");
    root->SetLocalPosition(Vector3f(1, 2, 3));
    root->SetLocalScale(Vector3f(2, 2, 2));
    TransformAccess a = root->GetTransformAccess();
    const Matrix4x4f rows = TransformHierarchy::CalculateWorldToLocalMatrix(*a.hierarchy, a.index);
    // Inverse of moving by (1, 2, 3) and scaling by 2: each axis gets 1 / 2 and the last column -1
    // / 2, -2 / 2 and -3 / 2. The storage computes three rows and leaves the fourth zero; the
    // transform's own query fills in the 1 that the check after the loop looks for.
    const float expected[4][4] = {{0.5f, 0, 0, -0.5f}, {0, 0.5f, 0, -1}, {0, 0, 0.5f, -1.5f}, {0, 0, 0, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected[r][c], rows.Get(r, c), 1e-6f) << r << "," << c;
    EXPECT_EQ(1.0f, root->GetWorldToLocalMatrix().Get(3, 3));

    // A tiny scale on the entry itself zeroes that row; on an ancestor it drops that axis.
    Transform* flatParent = Make("thin");
    Transform* child = Make("onThin", flatParent);
    child->SetLocalScale(Vector3f(1, 1, 1e-10f));
    flatParent->SetLocalScale(Vector3f(1, 1e-10f, 1));
    // The same variable now refers to another tree, so storage and index have to be replaced
    // together.
    a = child->GetTransformAccess();
    const Matrix4x4f m = TransformHierarchy::CalculateWorldToLocalMatrix(*a.hierarchy, a.index);
    for (int c = 0; c < 4; ++c)
    {
        // The child's own z scale of 1e-10 clears row 2, the local z result. The parent's y scale
        // clears column 1, so moving along world y changes no result. Dividing by such scales
        // would give values around 1e10.
        EXPECT_EQ(0.0f, m.Get(2, c));
        EXPECT_EQ(0.0f, m.Get(c, 1));  // the world y axis reaches nothing
    }
    for (float f : m.m_Data)
        EXPECT_TRUE(std::isfinite(f));
    EXPECT_FLOAT_EQ(1.0f, m.Get(0, 0));

    struct Case
    {
        Vector3f ancestorScale;
        Quaternionf expected;
    };
    // Of unit length: 0.01 + 0.04 + 0.09 + 0.86 = 1.
    const Quaternionf q(0.1f, 0.2f, 0.3f, 0.927362f);
    // A negative scale on one axis flips the other two vector parts. In the last case x flips y
    // and z, giving (0.1, -0.2, -0.3), and y then flips x and z, giving (-0.1, -0.2, 0.3), so z
    // has its sign back. Sizes do not matter, as the first case shows.
    const Case cases[] = {
        {Vector3f(1, 2, 3), q},
        {Vector3f(-1, 1, 1), Quaternionf(0.1f, -0.2f, -0.3f, 0.927362f)},
        {Vector3f(1, -1, 1), Quaternionf(-0.1f, 0.2f, -0.3f, 0.927362f)},
        // A negative zero counts as negative; two mirrors cancel on the axis between them.
        {Vector3f(-0.0f, -1, 1), Quaternionf(-0.1f, -0.2f, 0.3f, 0.927362f)},
    };
    Transform* mirror = Make("mirror");
    Transform* below = Make("below", mirror);
    for (const Case& c : cases)
    {
        mirror->SetLocalScale(c.ancestorScale);
        Quaternionf out = q;
        // The walk starts at the transform it is given and includes it, so the parent's access is
        // passed and not that of the transform being set.
        const TransformAccess parent = mirror->GetTransformAccess();
        TransformHierarchy::ApplyInverseAncestorRotations(parent, out);
        EXPECT_FLOAT_EQ(c.expected.x, out.x);
        EXPECT_FLOAT_EQ(c.expected.y, out.y);
        EXPECT_FLOAT_EQ(c.expected.z, out.z);
        EXPECT_FLOAT_EQ(c.expected.w, out.w);
    }
    // The setters go through it: a world rotation under a turned parent comes back as set.
    mirror->SetLocalScale(Vector3f(1, 1, 1));
    mirror->SetLocalRotation(Axis(0, 0, 1, 90));
    below->SetRotation(Axis(1, 0, 0, 30));
    ExpectSameRotation(Axis(1, 0, 0, 30), below->GetRotation());
    // The local rotation is the world rotation with the parent's inverse on the left; the other
    // order would turn about the wrong axis.
    ExpectSameRotation(Conjugate(Axis(0, 0, 1, 90)) * Axis(1, 0, 0, 30), below->GetLocalRotation());
}
