// Line renderers: parameters (defaults, consistency, stored forms old and new), vertex counts and
// limits, bounds, and the ribbons the geometry job writes for straight, cornered and looped lines
// and for width and colour curves, with the nodes and draws made from them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LineGeometry.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/LineRendering.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Tests/LineTestDevice.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SafeBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    // The parameters as versions 1 and 2 stored them.
    struct OldLineParameters
    {
        // Declared under the current type's name, so that a tree built from this struct reads as
        // an older form of LineParameters.
        LUDEX_DECLARE_SERIALIZE(LineParameters)
        int32_t version = 1;
        float startWidth = 0.5f;
        float endWidth = 2.0f;
        uint32_t startColor = 0x40FF0000u;  // bytes r 0, g 0, b 255, a 64
        uint32_t endColor = 0xFF00FF00u;
        // Not zero, so a test can tell a bias that was dropped on reading from one that was kept.
        float shadowBias = 0.7f;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The version goes in with the fields, and on reading it selects the conversion.
            transfer.SetVersion(version);
            // Widths and colours belong to version 1 alone. With version 2 the shadow bias is the
            // one field written, whatever the other members hold.
            if (version == 1)
            {
                transfer.Transfer(startWidth, "startWidth");
                transfer.Transfer(endWidth, "endWidth");
                gradient_transfer::StoredColorRGBA32 start{startColor}, end{endColor};
                transfer.Transfer(start, "m_StartColor");
                transfer.Transfer(end, "m_EndColor");
            }
            transfer.Transfer(shadowBias, "shadowBias");
        }
    };

    // Keeps track of what a test creates so that TearDown can destroy it. A test that destroys one
    // of these objects itself must also take it off the list, or it would be destroyed twice.
    struct LineFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            // Runs outstanding renderer updates first, so that changes left by an earlier test are
            // not handled in the middle of this one.
            GetRendererUpdateManager().UpdateAll(GetRendererScene());
        }
        void TearDown() override
        {
            for (GameObject* go : made)
                DestroyObjectHighLevel(go);
            // These belong to no game object, so nothing else would destroy them; the lines in the
            // other list go with their game objects.
            for (LineRenderer* line : loose)
                Object::DestroyObject(line);
        }
        LineRenderer& MakeLine(const std::vector<Vector3f>& points)
        {
            GameObject& go = CreateGameObject("line", "Transform", "LineRenderer", nullptr);
            made.push_back(&go);
            LineRenderer& line = *go.QueryComponent<LineRenderer>();
            line.SetPositions(points.data(), points.size());
            return line;
        }
        // A renderer on no game object, for reading stored forms into.
        LineRenderer& MakeLoose()
        {
            loose.push_back(ObjectModelTests::NewTestObject<LineRenderer>());
            return *loose.back();
        }
        std::vector<GameObject*> made;
        std::vector<LineRenderer*> loose;
    };

    // Runs the type's prepare step for the lines as a camera pass would and waits for the job.
    void PrepareLines(LineTestDevice& device, std::vector<LineRenderer*> lines)
    {
        // The callback takes base class pointers, and a vector of derived pointers does not
        // convert, so the list is copied.
        std::vector<BaseRenderer*> renderers(lines.begin(), lines.end());
        InvokeRendererTypeCullingCallbacks(kRendererLine, renderers.data(), int32_t(renderers.size()),
            LineTestCameraView());
        for (LineRenderer* line : lines)
        {
            // Tests read the ribbon's bytes after this function, so it must not return while a job
            // may still be writing them.
            int32_t token = line->GetGeometryRecord().jobToken;
            device.SyncAsyncJob(token);
        }
    }

    // Positions and u come out of arithmetic and get a tolerance. The edge coordinate is 0 or 1
    // exactly, and z must be 0 because these ribbons lie flat.
    void ExpectVertex(const LineTestVertex& v, float x, float y, float u, float edge, const char* what, int index)
    {
        EXPECT_NEAR(x, v.x, 1e-4f) << what << " vertex " << index;
        EXPECT_NEAR(y, v.y, 1e-4f) << what << " vertex " << index;
        EXPECT_NEAR(0.0f, v.z, 1e-4f) << what << " vertex " << index;
        EXPECT_NEAR(u, v.u, 1e-4f) << what << " vertex " << index;
        EXPECT_EQ(edge, v.v) << what << " vertex " << index;
    }
}

TEST(LineParameters, ConsistencyClampsCountsAndZeroesBadWidthAndBias)
{
    struct Case
    {
        float width, bias;
        int32_t corners, caps;
        float wantWidth, wantBias;
        int32_t wantCorners, wantCaps;
    };
    // Counts are held to 0 to 90, so 500 becomes 90 and -3 becomes 0, while 90 itself is kept. NaN
    // is its own case: it compares false with every number, so a plain test for less than zero
    // would let it through.
    const Case cases[] = {
        {2.0f, 0.5f, 500, -3, 2.0f, 0.5f, 90, 0},
        {-1.0f, -0.1f, 90, 0, 0.0f, 0.0f, 90, 0},
        {std::nanf(""), std::nanf(""), -1, 91, 0.0f, 0.0f, 0, 90},
    };
    for (const Case& c : cases)
    {
        LineParameters p;
        p.widthMultiplier = c.width;
        p.shadowBias = c.bias;
        p.numCornerVertices = c.corners;
        p.numCapVertices = c.caps;
        p.CheckConsistency();
        EXPECT_EQ(c.wantWidth, p.widthMultiplier) << c.corners;
        EXPECT_EQ(c.wantBias, p.shadowBias) << c.corners;
        EXPECT_EQ(c.wantCorners, p.numCornerVertices);
        EXPECT_EQ(c.wantCaps, p.numCapVertices);
    }
}

TEST(LineParameters, UnsharingCopiesOnlyABlockOthersHold)
{
    LineParameters* mine = LineBuilder::CreateParameters(kMemRenderer);
    // With a single reference there is nobody to protect, and the same block comes back without a
    // copy.
    EXPECT_EQ(mine, LineBuilder::UnshareParameters(mine));
    LineBuilder::RetainParameters(mine);  // a job's reference
    mine->widthMultiplier = 3.0f;
    // The call hands the caller's reference over from the shared block to the copy: the old count
    // falls from 2 to 1 and the copy starts at 1. The caller must go on with the returned pointer.
    LineParameters* copy = LineBuilder::UnshareParameters(mine);
    ASSERT_NE(mine, copy);
    EXPECT_EQ(3.0f, copy->widthMultiplier);
    EXPECT_EQ(1, copy->refCount.load());
    EXPECT_EQ(1, mine->refCount.load());
    copy->widthMultiplier = 5.0f;
    EXPECT_EQ(3.0f, mine->widthMultiplier) << "the job's block is left as it was";
    // One release for each block, as each has one reference left. The one on the first block
    // stands for the job's.
    LineBuilder::ReleaseParameters(mine);
    LineBuilder::ReleaseParameters(copy);
}

TEST(LineParameters, WidthKeysOfTheBlockAndOfAnUnsharedCopyLiveUnderTheBlocksLabel)
{
    LineParameters* shared = LineBuilder::CreateParameters(kMemRenderer);
    // This adds to the default key and makes the array grow, so the label is checked on storage
    // that was allocated after the block was made.
    shared->widthCurve.AddKey(AnimationCurve::Keyframe(1.0f, 0.25f));
    EXPECT_EQ(kMemRenderer, shared->widthCurve.GetKeys().get_memory_label());
    LineBuilder::RetainParameters(shared);
    LineParameters* copy = LineBuilder::UnshareParameters(shared);
    ASSERT_NE(shared, copy);
    EXPECT_EQ(kMemRenderer, copy->label);
    // The copy's keys must be under the block's own label too, not under whatever label a plain
    // copy of the curve would pick.
    EXPECT_EQ(kMemRenderer, copy->widthCurve.GetKeys().get_memory_label());
    ASSERT_EQ(2, copy->widthCurve.GetKeyCount());
    EXPECT_EQ(0.25f, copy->widthCurve.GetKey(1).value);
    LineBuilder::ReleaseParameters(shared);
    LineBuilder::ReleaseParameters(copy);
}

TEST(LineParameters, OlderVersionsConvertWidthsColoursAndShadowBias)
{
    struct Case
    {
        int32_t version;
        float startWidth, endWidth;
        float wantMultiplier, wantStart, wantEnd, wantBias;
    };
    // Version 1 had two widths and no multiplier. The multiplier becomes the larger width but not
    // less than 1, and the curve holds the widths divided by it: 0.5 and 2.0 give 2 with keys 0.25
    // and 1, while 0.2 and 0.4 give 1 and stay as they are. The stored bias of 0.7 reads as 0 in
    // both old versions.
    const Case cases[] = {
        {1, 0.5f, 2.0f, 2.0f, 0.25f, 1.0f, 0.0f},
        {1, 0.2f, 0.4f, 1.0f, 0.2f, 0.4f, 0.0f},
        {2, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        OldLineParameters old;
        old.version = c.version;
        old.startWidth = c.startWidth;
        old.endWidth = c.endWidth;
        // The tree is made from the old struct, so it describes the layout of the bytes and not
        // that of the type being read into.
        TypeTree tree;
        TransferTests::BuildTree(old, tree);
        const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(old);
        LineParameters read;
        ASSERT_EQ(1, TransferTests::ReadThroughTree(read, tree, bytes));
        EXPECT_FLOAT_EQ(c.wantMultiplier, read.widthMultiplier) << c.version;
        EXPECT_FLOAT_EQ(c.wantBias, read.shadowBias) << c.version;
        // Version 2 stored neither widths nor colours in this form, so the curve keeps its one
        // default key and there is no conversion left to check.
        if (c.version != 1)
        {
            EXPECT_EQ(1, read.widthCurve.GetKeyCount());
            continue;
        }
        ASSERT_EQ(2, read.widthCurve.GetKeyCount());
        EXPECT_EQ(0.0f, read.widthCurve.GetKey(0).time);
        EXPECT_FLOAT_EQ(c.wantStart, read.widthCurve.GetKey(0).value);
        EXPECT_EQ(1.0f, read.widthCurve.GetKey(1).time);
        EXPECT_FLOAT_EQ(c.wantEnd, read.widthCurve.GetKey(1).value);
        const Gradient& g = read.colorGradient;
        ASSERT_EQ(2, g.GetNumColorKeys());
        ASSERT_EQ(2, g.GetNumAlphaKeys());
        // 0x40FF0000 holds red in its lowest byte, so blue is 255 and alpha 0x40, which is 64 /
        // 255 or about 0.25. The end colour 0xFF00FF00 is opaque green.
        EXPECT_FLOAT_EQ(1.0f, g.GetKey(0).b);
        EXPECT_FLOAT_EQ(0.0f, g.GetKey(0).r);
        EXPECT_FLOAT_EQ(64.0f / 255.0f, g.GetKey(0).a);
        EXPECT_FLOAT_EQ(1.0f, g.GetKey(1).g);
        EXPECT_FLOAT_EQ(1.0f, g.GetKey(1).a);
        // Gradient times are 16-bit, with 65535 standing for 1.0, so the second key sits at the
        // very end of the line.
        EXPECT_EQ(65535, g.GetColorTime(1));
        EXPECT_EQ(65535, g.GetAlphaTime(1));
    }
}

TEST(LineParameters, TheCurrentVersionKeepsItsShadowBias)
{
    LineParameters stored;
    // The same bias that the older versions lose; stored in the current version it has to come
    // back unchanged.
    stored.shadowBias = 0.7f;
    stored.numCornerVertices = 4;
    TypeTree tree;
    TransferTests::BuildTree(stored, tree);
    const dynamic_array<uint8_t> bytes = TransferTests::WriteStreamed(stored);
    // Eight 4-byte fields, the curve and the gradient, the bool and the padding to 4 bytes.
    EXPECT_EQ(0u, bytes.size() % 4);
    LineParameters read;
    ASSERT_EQ(1, TransferTests::ReadThroughTree(read, tree, bytes));
    EXPECT_FLOAT_EQ(0.7f, read.shadowBias);
    EXPECT_EQ(4, read.numCornerVertices);
}

TEST_F(LineFixture, ResetGivesTwoPointsInWorldSpaceAndDefaultParameters)
{
    // Everything set here differs from the default, so the checks after Reset cannot pass on
    // values that were never touched.
    LineRenderer& line = MakeLine({Vector3f(5, 5, 5)});
    line.SetLoop(true);
    line.SetUseWorldSpace(false);
    line.GetWritableParameters().widthMultiplier = 4.0f;
    line.Reset();
    ASSERT_EQ(2u, line.GetPositions().size());
    EXPECT_EQ(Vector3f(0, 0, 0), line.GetPositions()[0]);
    EXPECT_EQ(Vector3f(0, 0, 1), line.GetPositions()[1]);
    EXPECT_TRUE(line.GetUseWorldSpace());
    EXPECT_FALSE(line.GetLoop());
    const LineParameters& p = line.GetParameters();
    EXPECT_EQ(1.0f, p.widthMultiplier);
    EXPECT_EQ(1, p.widthCurve.GetKeyCount());
    EXPECT_EQ(0.5f, p.shadowBias);
    EXPECT_EQ(kRendererLine, line.GetRendererType());
}

TEST_F(LineFixture, VertexCountsOfOpenAndLoopedLines)
{
    struct Case
    {
        int points, corners, caps;
        bool loop;
        int32_t wantPoints;
        uint64_t wantVertices;
    };
    // The open line of four points has 2 vertices at each end, 6 at each of its two inner points
    // and 20 in its caps, 36 in all. Looped, it counts 5 points: four corners of 6 and a closing
    // pair make 26, without caps. A single point makes no vertices, and -5 corners count as none.
    const Case cases[] = {
        {0, 2, 3, false, 0, 0},
        {1, 2, 3, false, 1, 0},
        {4, 2, 3, false, 4, 36},
        {4, 2, 3, true, 5, 26},
        {2, -5, 0, false, 2, 4},
    };
    for (const Case& c : cases)
    {
        std::vector<Vector3f> points;
        for (int i = 0; i < c.points; ++i)
            points.push_back(Vector3f(float(i), float(i % 2), 0.0f));
        LineRenderer& line = MakeLine(points);
        line.GetWritableParameters().numCornerVertices = c.corners;
        line.GetWritableParameters().numCapVertices = c.caps;
        line.SetLoop(c.loop);
        // Starting values that no case expects, so both outputs must really be written, also for
        // the line without points.
        int32_t pointCount = -1;
        uint64_t vertexCount = 99;
        line.GetVertexCount(pointCount, vertexCount);
        EXPECT_EQ(c.wantPoints, pointCount) << c.points << (c.loop ? " loop" : "");
        EXPECT_EQ(c.wantVertices, vertexCount) << c.points << (c.loop ? " loop" : "");
    }
}

TEST_F(LineFixture, BoundsWidenThePointsByHalfTheWidthInEitherSpace)
{
    // The points have their centre at (2, 1, 0) and half-sizes (2, 1, 0). A width of 2 adds 1 on
    // every axis, z included, which gives (3, 2, 1).
    LineRenderer& line = MakeLine({Vector3f(0, 0, 0), Vector3f(4, 2, 0)});
    line.GetWritableParameters().widthMultiplier = 2.0f;
    line.GetTransform().SetPosition(Vector3f(10, 0, 0));
    // The bounds are read after an update, which takes in the new position and width.
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    AABB world = line.GetWorldAABB();
    EXPECT_EQ(Vector3f(2, 1, 0), world.m_Center);
    EXPECT_EQ(Vector3f(3, 2, 1), world.m_Extent);
    // World-space points ignore the transform, so seen from an object at x = 10 their centre is at
    // 2 - 10 = -8.
    EXPECT_EQ(Vector3f(-8, 1, 0), line.GetLocalAABB().m_Center);

    // The same numbers now count from the transform, so the world centre moves to 2 + 10 = 12 and
    // the local one to 2. The half-sizes stay, as there is no scale or rotation.
    line.SetUseWorldSpace(false);
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    world = line.GetWorldAABB();
    EXPECT_EQ(Vector3f(12, 1, 0), world.m_Center);
    EXPECT_EQ(Vector3f(3, 2, 1), world.m_Extent);
    EXPECT_EQ(Vector3f(2, 1, 0), line.GetLocalAABB().m_Center);

    // Without points the box shrinks to the transform's position, and not even the half width is
    // added.
    LineRenderer& empty = MakeLine({});
    empty.GetTransform().SetPosition(Vector3f(0, 7, 0));
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    EXPECT_EQ(Vector3f(0, 7, 0), empty.GetWorldAABB().m_Center);
    EXPECT_EQ(Vector3f(0, 0, 0), empty.GetWorldAABB().m_Extent);
}

TEST_F(LineFixture, RibbonsMatchTheirHandComputedVertices)
{
    LineTestDevice& device = LineTestDevice::Install();
    struct Expected
    {
        float x, y, u, edge;
    };
    // In the cornered case the half width is 0.1, so the right-hand edges y = -0.1 and x = 1.1
    // meet at (1.1, -0.1) and the left-hand ones at (0.9, 0.1). The looped square returns to its
    // first pair of positions, but with u = 1 where the first pair has 0, so that pair cannot be
    // shared.
    struct Case
    {
        const char* name;
        std::vector<Vector3f> points;
        bool loop;
        float width;
        std::vector<Expected> vertices;
    };
    // The ribbons lie in the transform's x-y plane; edge 1 is the right-hand side along the line.
    const std::vector<Case> cases = {
        {"straight", {Vector3f(0, 0, 0), Vector3f(2, 0, 0)}, false, 1.0f,
            {{0, -0.5f, 0, 1}, {0, 0.5f, 0, 0}, {2, -0.5f, 1, 1}, {2, 0.5f, 1, 0}}},
        {"cornered", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0)}, false, 0.2f,
            {{0, -0.1f, 0, 1}, {0, 0.1f, 0, 0}, {1.1f, -0.1f, 0.5f, 1}, {0.9f, 0.1f, 0.5f, 0}, {1.1f, 1, 1, 1},
                {0.9f, 1, 1, 0}}},
        {"looped", {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)}, true, 0.2f,
            {{-0.1f, -0.1f, 0, 1}, {0.1f, 0.1f, 0, 0}, {1.1f, -0.1f, 0.25f, 1}, {0.9f, 0.1f, 0.25f, 0},
                {1.1f, 1.1f, 0.5f, 1}, {0.9f, 0.9f, 0.5f, 0}, {-0.1f, 1.1f, 0.75f, 1}, {0.1f, 0.9f, 0.75f, 0},
                {-0.1f, -0.1f, 1, 1}, {0.1f, 0.1f, 1, 0}}},
    };
    for (const Case& c : cases)
    {
        LineRenderer& line = MakeLine(c.points);
        line.SetLoop(c.loop);
        line.GetWritableParameters().alignment = 1;
        line.GetWritableParameters().widthMultiplier = c.width;
        GetRendererUpdateManager().UpdateAll(GetRendererScene());
        PrepareLines(device, {&line});
        // The count in the record is checked before the bytes, since the record decides how much
        // is read from the buffer.
        ASSERT_EQ(c.vertices.size(), line.GetGeometryRecord().vertexCount) << c.name;
        const std::vector<LineTestVertex> got = LineTestVertices(device.Bytes(line.GetGeometryRecord(), 24));
        ASSERT_EQ(c.vertices.size(), got.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
        {
            const Expected& e = c.vertices[i];
            ExpectVertex(got[i], e.x, e.y, e.u, e.edge, c.name, int(i));
            // The default gradient is opaque white, so the colour bytes must be full.
            EXPECT_EQ(255, got[i].r) << c.name;
            EXPECT_EQ(255, got[i].a) << c.name;
        }
    }
    DestroyGfxDevice();
}

TEST_F(LineFixture, AnAlignedRibbonIsBuiltFromACameraOneLargestExtentBehindItsTransform)
{
    LineTestDevice& device = LineTestDevice::Install();
    // Large, uneven coordinates under a turned and shifted transform: with these a different order
    // of the matrix steps would change the last bits, and the bytes are compared exactly.
    const std::vector<Vector3f> points = {Vector3f(1003.37f, -417.21f, 0.0f), Vector3f(-251.9f, 613.03f, 0.0f),
        Vector3f(77.7f, 1.1f, 0.0f)};
    LineRenderer& line = MakeLine(points);
    line.GetTransform().SetPosition(Vector3f(3.3f, -7.1f, 123.7f));
    line.GetTransform().SetRotation(Quaternionf(0.1f, 0.3f, -0.2f, 0.927f));
    line.SetUseWorldSpace(false);
    line.GetWritableParameters().alignment = 1;
    line.GetWritableParameters().widthMultiplier = 3.7f;
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    PrepareLines(device, {&line});
    const std::vector<uint8_t> got = device.Bytes(line.GetGeometryRecord(), 24);

    // The camera sits behind the transform along its z axis by 1 + the largest half-size of the bounds.
    const Matrix4x4f world = line.GetTransformInfo().worldMatrix;
    const Vector3f& extent = line.GetWorldAABB().m_Extent;
    const float e = std::max(extent.x, std::max(extent.y, extent.z));
    const Vector4f z = world.GetColumn(2), p = world.GetColumn(3);
    // The view looks down its negative z axis, so the transform's z column goes in with its sign
    // turned, which makes this camera face along the transform's own z. The position is moved back
    // along the same axis.
    Matrix4x4f viewToWorld = world;
    viewToWorld.SetColumn(2, Vector4f(-z.x, -z.y, -z.z, 0.0f));
    viewToWorld.SetColumn(3, Vector4f(p.x - z.x * (1.0f + e), p.y - z.y * (1.0f + e), p.z - z.z * (1.0f + e), 1.0f));
    Matrix4x4f pointToView;
    // Points go from the transform's space to the world and then into the view. The inverse comes
    // from the library's own function, because another way of inverting could round differently.
    MultiplyMatrices4x4(InvertLineAlignmentMatrix(viewToWorld), world, pointToView);
    // One spare vertex lets a write that goes too far show up in the size check. It is cut off
    // before the vectors are compared, which must have the same length.
    std::vector<uint8_t> want(got.size() + 24, 0);
    uint8_t* out = want.data();
    BuildLineGeometry(out, line.GetParameters(), pointToView, viewToWorld, points.data(), nullptr, 3, false, 0.0f);
    ASSERT_EQ(got.size(), size_t(out - want.data()));
    want.resize(got.size());
    EXPECT_EQ(want, got);
    DestroyGfxDevice();
}

TEST_F(LineFixture, WidthAndColourCurvesFollowTheLine)
{
    LineTestDevice& device = LineTestDevice::Install();
    LineRenderer& line = MakeLine({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0)});
    LineParameters& p = line.GetWritableParameters();
    p.alignment = 1;
    p.widthMultiplier = 0.4f;
    // Replaces the curve with an empty one, so the default key does not remain beside the two
    // added next.
    p.widthCurve = AnimationCurve();
    p.widthCurve.AddKey(AnimationCurve::Keyframe(0.0f, 1.0f));
    p.widthCurve.AddKey(AnimationCurve::Keyframe(1.0f, 0.0f));
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 0, 0, 1), 0.0f}, {ColorRGBAf(0, 0, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.0f, 1.0f}};
    p.colorGradient.SetColorKeys(colors, 2);
    p.colorGradient.SetAlphaKeys(alphas, 2);
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    PrepareLines(device, {&line});
    const std::vector<LineTestVertex> got = LineTestVertices(device.Bytes(line.GetGeometryRecord(), 24));
    ASSERT_EQ(6u, got.size());
    // Half widths 0.2, 0.1 and 0; red to blue and opaque to clear, halfway at the middle point.
    const float halfWidths[3] = {0.2f, 0.1f, 0.0f};
    // The middle value is 127.5, which a byte cannot hold, hence the tolerance of 1 in the checks.
    // Alpha runs from 1 to 0 as red does, so one table serves both, and blue is what is left to
    // 255.
    const int reds[3] = {255, 128, 0};
    for (int i = 0; i < 3; ++i)
    {
        for (int side = 0; side < 2; ++side)
        {
            // Vertices come in pairs for each point, the right-hand edge at negative y first.
            const LineTestVertex& v = got[size_t(i) * 2 + size_t(side)];
            EXPECT_NEAR(side == 0 ? -halfWidths[i] : halfWidths[i], v.y, 1e-5f) << i;
            EXPECT_NEAR(reds[i], v.r, 1) << i;
            EXPECT_NEAR(255 - reds[i], v.b, 1) << i;
            EXPECT_NEAR(reds[i], v.a, 1) << i;
        }
    }
    DestroyGfxDevice();
}

TEST_F(LineFixture, APassPlacesEachLineAtAMultipleOfItsVertexSize)
{
    LineTestDevice& device = LineTestDevice::Install();
    // Six 24-byte vertices, then a lit line: 144 rounded up to a multiple of 52.
    LineRenderer& first = MakeLine({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 1, 0)});
    LineRenderer& lit = MakeLine({Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    lit.GetWritableParameters().generateLightingData = true;
    // Placed between the two drawn lines in the list passed on, to show that a line without
    // vertices takes no room in the buffer.
    LineRenderer& single = MakeLine({Vector3f(0, 0, 0)});
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    PrepareLines(device, {&first, &single, &lit});
    EXPECT_EQ(0, first.GetGeometryRecord().byteOffset);
    EXPECT_EQ(6u, first.GetGeometryRecord().vertexCount);
    // The first line ends at 6 * 24 = 144, and 3 * 52 = 156 is the next multiple of the lit size.
    // An offset of 144 would not be a whole number of lit vertices, and a draw names its start by
    // vertex.
    EXPECT_EQ(156, lit.GetGeometryRecord().byteOffset);
    EXPECT_EQ(1, lit.GetGeometryRecord().lightingData);
    // One pass makes one job and one buffer for all its lines, whatever their vertex format.
    EXPECT_EQ(first.GetGeometryRecord().jobToken, lit.GetGeometryRecord().jobToken);
    EXPECT_EQ(first.GetGeometryRecord().buffer.buffer, lit.GetGeometryRecord().buffer.buffer);
    EXPECT_EQ(0u, single.GetGeometryRecord().vertexCount);

    // Nodes: one each for the lines that draw, none for the single point; each draws its strip.
    RenderNodeQueue queue;
    EXPECT_EQ(-1, single.AddAsRenderNode(queue));
    const int32_t a = first.AddAsRenderNode(queue);
    const int32_t b = lit.AddAsRenderNode(queue);
    ASSERT_EQ(0, a);
    ASSERT_EQ(1, b);
    const RenderNode* nodes = queue.GetNodes();
    EXPECT_EQ(12, nodes[a].batchWordB);
    EXPECT_EQ(13, nodes[b].batchWordB);
    // The device records every draw, so the list is emptied to make the indices below start at
    // this step.
    device.draws.clear();
    nodes[a].drawCallback(nodes, uint32_t(a), 0, 0);
    nodes[b].drawCallback(nodes, uint32_t(b), 0, 0);
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(24u, device.draws[0].stride);
    EXPECT_EQ(0u, device.draws[0].ranges[0].firstVertex);
    EXPECT_EQ(6u, device.draws[0].ranges[0].vertexCount);
    EXPECT_EQ(kPrimitiveTriangleStrip, device.draws[0].ranges[0].topology);
    EXPECT_EQ(52u, device.draws[1].stride);
    // 156 / 52 = 3: the start counts vertices of the draw's own size from the beginning of the
    // shared buffer.
    EXPECT_EQ(3u, device.draws[1].ranges[0].firstVertex);
    EXPECT_EQ(4u, device.draws[1].ranges[0].vertexCount);

    // A batch of the two unlit nodes of a pass is one draw with a range each.
    LineRenderer& second = MakeLine({Vector3f(0, 0, 0), Vector3f(0, 1, 0)});
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    // A second preparation gives the first line a new record, so a new queue is filled after it
    // instead of using the nodes made before.
    PrepareLines(device, {&first, &second});
    RenderNodeQueue batchQueue;
    first.AddAsRenderNode(batchQueue);
    second.AddAsRenderNode(batchQueue);
    // Each entry starts with the index of its node in the queue.
    const BatchRenderEntry entries[2] = {{0, 0, {0, 0}}, {1, 0, {0, 0}}};
    BatchRenderData batch{};
    batch.entries = entries;
    batch.count = 2;
    device.draws.clear();
    batchQueue.GetNodes()[0].customCallback(batchQueue.GetNodes(), batch, 0);
    ASSERT_EQ(1u, device.draws.size());
    ASSERT_EQ(2u, device.draws[0].ranges.size());
    // The second line follows straight after the first one's 6 vertices, since both have the same
    // size and no rounding is needed.
    EXPECT_EQ(6u, device.draws[0].ranges[1].firstVertex);
    EXPECT_EQ(4u, device.draws[0].ranges[1].vertexCount);

    // A batch that mixes nodes of two preparations or two vertex formats draws each run apart.
    PrepareLines(device, {&first, &lit});
    lit.AddAsRenderNode(batchQueue);
    first.AddAsRenderNode(batchQueue);
    // Nodes 0 and 1 come from the earlier preparation, 2 is the lit line and 3 the first line
    // again from the later one. The runs are therefore 0 and 1 together, 2 alone and 3 alone,
    // three draws.
    const BatchRenderEntry mixed[4] = {{0, 0, {0, 0}}, {1, 0, {0, 0}}, {2, 0, {0, 0}}, {3, 0, {0, 0}}};
    batch.entries = mixed;
    batch.count = 4;
    device.draws.clear();
    batchQueue.GetNodes()[0].customCallback(batchQueue.GetNodes(), batch, 0);
    ASSERT_EQ(3u, device.draws.size());
    EXPECT_EQ(2u, device.draws[0].ranges.size());
    EXPECT_EQ(52u, device.draws[1].stride);
    EXPECT_EQ(24u, device.draws[2].stride);
    // A node keeps the buffer it was made with. Draws 0 and 2 have the same vertex size, and it is
    // the buffer that sets them apart.
    EXPECT_NE(device.draws[0].buffer, device.draws[2].buffer);
    DestroyGfxDevice();
}

TEST_F(LineFixture, ChannelsTheShaderReadsThatTheVerticesLackComeFromTheDefaultStream)
{
    LineTestDevice& device = LineTestDevice::Install();
    LineRenderer& plain = MakeLine({Vector3f(0, 0, 0), Vector3f(1, 0, 0)});
    LineRenderer& lit = MakeLine({Vector3f(0, 1, 0), Vector3f(1, 1, 0)});
    lit.GetWritableParameters().generateLightingData = true;
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    PrepareLines(device, {&plain, &lit});
    RenderNodeQueue queue;
    const int32_t a = plain.AddAsRenderNode(queue);
    const int32_t b = lit.AddAsRenderNode(queue);
    const RenderNode* nodes = queue.GetNodes();
    // The channels a plain 24-byte vertex really has. A request for no others is met by the one
    // vertex stream.
    const uint32_t own = (1u << kVertexPosition) | (1u << kVertexColor) | (1u << kVertexTexCoord0);
    const uint32_t normal = 1u << kVertexNormal, tangent = 1u << kVertexTangent, uv1 = 1u << (kVertexTexCoord0 + 1);
    const struct
    {
        int32_t node;
        int32_t channels;
        int streams;
        // Each entry gives stream, byte offset, format and number of components; an empty one
        // means that the channel is not bound. Stream 0 is the ribbon and stream 1 the default
        // one. Offset 16 for the second texture coordinate is where the first one lies, after 12
        // bytes of position and 4 of colour.
        ChannelInfo normal, tangent, uv1;
    } cases[] = {
        // The vertices' own channels, or none named: the one stream as laid out.
        {a, int32_t(own), 1, {}, {}, {}},
        {a, 0, 1, {}, {}, {}},
        // A normal from the default stream after the vertices; texture coordinate 1 reads set 0.
        {a, int32_t(own | normal | uv1), 2, {1, 8, kVertexFormatUNorm8, 4}, {1, 12, kVertexFormatUNorm8, 4},
            {0, 16, kVertexFormatFloat32, 2}},
        // Lit vertices carry their normal and tangent.
        {b, int32_t(own | normal | tangent), 1, {0, 12, kVertexFormatFloat32, 3}, {0, 24, kVertexFormatFloat32, 4}, {}},
    };
    for (const auto& c : cases)
    {
        device.draws.clear();
        nodes[c.node].drawCallback(nodes, uint32_t(c.node), c.channels, 0);
        ASSERT_EQ(1u, device.draws.size()) << c.channels;
        const LineTestDevice::Draw& draw = device.draws[0];
        EXPECT_EQ(c.streams, draw.streamCount) << c.channels;
        // The whole description is compared, so a channel expected to be unbound must be zero in
        // all its fields.
        EXPECT_EQ(0, std::memcmp(&c.normal, &draw.layout.channels[kVertexNormal], sizeof(ChannelInfo))) << c.channels;
        EXPECT_EQ(0, std::memcmp(&c.tangent, &draw.layout.channels[kVertexTangent], sizeof(ChannelInfo))) << c.channels;
        EXPECT_EQ(0, std::memcmp(&c.uv1, &draw.layout.channels[kVertexTexCoord0 + 1], sizeof(ChannelInfo)))
            << c.channels;
        EXPECT_EQ(kVertexFormatUNorm8, draw.layout.channels[kVertexColor].format) << c.channels;
    }
    // A batch asked for every channel binds the default stream too.
    const BatchRenderEntry entries[1] = {{uint32_t(a), 0, {0, 0}}};
    BatchRenderData batch{};
    batch.entries = entries;
    batch.count = 1;
    device.draws.clear();
    // -1 has all bits set, so it asks for every channel, among them the normal that plain vertices
    // do not carry.
    nodes[a].customCallback(nodes, batch, -1);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(2, device.draws[0].streamCount);
    EXPECT_EQ(1, device.draws[0].layout.channels[kVertexNormal].stream);
    DestroyGfxDevice();
}

TEST_F(LineFixture, ALineOverOneHundredMebibytesIsSkippedWithAWarning)
{
    LineTestDevice& device = LineTestDevice::Install();
    // Two vertices a point without corners or caps.
    struct Case
    {
        bool lit;
        uint64_t vertices;
        bool drawn;
    };
    // 100 MiB is 104857600 bytes. At 24 bytes, 4369066 vertices take 104857584 and fit, while two
    // more take 104857632. At 52 bytes, 2016492 vertices also take 104857584, and two more go
    // over. The counts move by two because each point adds a pair.
    const Case cases[] = {{false, 4369066, true}, {false, 4369068, false}, {true, 2016492, true},
        {true, 2016494, false}};
    for (const Case& c : cases)
    {
        std::vector<Vector3f> points(size_t(c.vertices / 2));
        for (size_t i = 0; i < points.size(); ++i)
            points[i] = Vector3f(float(i % 64), float(i % 2), 0.0f);
        LineRenderer& line = MakeLine(points);
        line.GetWritableParameters().generateLightingData = c.lit;
        int32_t pointCount = 0;
        uint64_t vertexCount = 0;
        line.GetVertexCount(pointCount, vertexCount);
        ASSERT_EQ(c.vertices, vertexCount) << "case set-up";
        // Made anew for each case, so the count of messages is that of this case alone.
        LogCapture log;
        BaseRenderer* renderer = &line;
        InvokeRendererTypeCullingCallbacks(kRendererLine, &renderer, 1, LineTestCameraView());
        int32_t token = line.GetGeometryRecord().jobToken;
        device.SyncAsyncJob(token);
        // A line that is skipped is left with a vertex count of 0 in its record.
        EXPECT_EQ(c.drawn ? c.vertices : 0u, line.GetGeometryRecord().vertexCount) << c.vertices;
        EXPECT_EQ(c.drawn ? 0u : 1u, log.Count()) << c.vertices;
        if (!c.drawn)
        {
            EXPECT_TRUE(log.Contains(
                "Attempting to render too many vertices in a LineRenderer. Reduce position "
                "count, or corner vertex count."));
        }
        // The points alone take about 25 MiB for the largest plain lines, so each line goes before
        // the next is made. Taking it off the list keeps TearDown from destroying it again.
        DestroyObjectHighLevel(made.back());
        made.pop_back();
    }
    DestroyGfxDevice();
}

TEST_F(LineFixture, DataStoredWithTheOldWorldSpaceNameLoads)
{
    LineRenderer& old = MakeLine({Vector3f(1, 0, 0), Vector3f(2, 0, 0)});
    old.SetUseWorldSpace(false);
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, 0);
        builder.SetObjectRange(&old, uint32_t(sizeof(old)));
        old.VirtualTransfer(builder);
    }
    // Without this flag the test would pass with nothing renamed, should the field's name in the
    // tree ever change.
    bool renamed = false;
    for (TypeTreeIterator c = tree.Root().Children(); c; c = c.Next())
        if (std::strcmp(c.Name(), "m_UseWorldSpace") == 0)
        {
            // The name changes in the tree alone. The bytes are written by the current code, so
            // the reader finds a familiar value under its old name.
            c.SetName("m_WorldSpace");
            renamed = true;
        }
    ASSERT_TRUE(renamed);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToVector(old, bytes);
    LineRenderer& read = MakeLoose();
    // A new renderer starts with world space on. The false expected after reading can then come
    // only from the stored data.
    ASSERT_TRUE(read.GetUseWorldSpace());
    MemoryCacheReader source(bytes);
    SafeBinaryRead transfer;
    transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
    transfer.InitRead(source);
    read.VirtualTransfer(transfer);
    EXPECT_FALSE(read.GetUseWorldSpace());
    EXPECT_EQ(2u, read.GetPositions().size());
}

TEST_F(LineFixture, TheStoredFormRoundTripsAndDamagedFilesReadSafely)
{
    LineRenderer& line = MakeLine({Vector3f(1, 2, 3), Vector3f(4, 5, 6), Vector3f(7, 8, 9)});
    line.SetLoop(true);
    line.SetUseWorldSpace(false);
    line.GetWritableParameters().numCapVertices = 7;
    line.GetWritableParameters().textureMode = 2;
    SerializedFileWriter writer;
    // The number is the object's id in the file, and readBack asks for the same one.
    writer.AddObject(line, 4);
    const std::vector<uint8_t> file = writer.Write();

    // Opens the bytes as a file and reads the object if that works. A damaged header makes it
    // return false with the renderer left as it was, and the file is released either way.
    auto readBack = [&](const std::vector<uint8_t>& bytes, LineRenderer& into) {
        SerializedFile* serialized = new SerializedFile();
        const bool opened = serialized->InitializeReadFromMemory("line.assets", bytes.data(), bytes.size(), 0) == 0;
        if (opened)
            serialized->ReadObject(4, 120, true, nullptr, nullptr, into);
        serialized->Release();
        return opened;
    };
    LineRenderer& read = MakeLoose();
    ASSERT_TRUE(readBack(file, read));
    ASSERT_EQ(3u, read.GetPositions().size());
    EXPECT_EQ(Vector3f(7, 8, 9), read.GetPositions()[2]);
    EXPECT_TRUE(read.GetLoop());
    EXPECT_FALSE(read.GetUseWorldSpace());
    EXPECT_EQ(7, read.GetParameters().numCapVertices);
    EXPECT_EQ(2, read.GetParameters().textureMode);

    // Damaged files read without faults, and never hold more points than the bytes could.
    LogCapture quiet;
    // A fixed seed, so each run damages the same bits and a failure can be repeated.
    uint32_t state = 7;
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint8_t> damaged = file;
        for (int flips = 0; flips < 3; ++flips)
        {
            // The multiplication wraps at 32 bits, which is defined for unsigned numbers. Bits 8
            // and up choose the byte, and bits 4 to 6 choose the bit within it.
            state = state * 1103515245u + 12345u;
            damaged[(state >> 8) % damaged.size()] ^= uint8_t(1u << ((state >> 4) % 8));
        }
        LineRenderer& target = MakeLoose();
        readBack(damaged, target);
        // A point takes 12 bytes. A damaged array length that claims more points than the file
        // could hold must not end in an array of that size.
        EXPECT_LE(target.GetPositions().size() * 12, damaged.size());
        // The target is destroyed in each round and then dropped from the list, so that 300
        // renderers do not pile up and TearDown does not meet a dead one.
        Object::DestroyObject(&target);
        loose.pop_back();
    }
}

TEST_F(LineFixture, EndColoursAreQuantisedAndGiveTheGradientASecondKey)
{
    LineRenderer& line = MakeLine({});
    Gradient& g = line.GetWritableParameters().colorGradient;
    const GradientColorKey one[1] = {{ColorRGBAf(0, 1, 0, 1), 0.0f}};
    const GradientAlphaKey oneAlpha[1] = {{1.0f, 0.0f}};
    g.SetColorKeys(one, 1);
    g.SetAlphaKeys(oneAlpha, 1);
    // The gradient is brought down to a single key of each kind, so the end key checked below has
    // to be added by the setter.
    g.SetNumColorKeys(1);
    g.SetNumAlphaKeys(1);
    line.SetEndColorKey(ColorRGBAf(0.5f, 0.0f, 1.0f, 0.3f));
    // This reference stays good through the later call, because no job holds the block and it is
    // therefore changed in place, not copied.
    const Gradient& read = line.GetParameters().colorGradient;
    ASSERT_EQ(2, read.GetNumColorKeys());
    ASSERT_EQ(2, read.GetNumAlphaKeys());
    EXPECT_EQ(65535, read.GetColorTime(1));
    EXPECT_EQ(65535, read.GetAlphaTime(1));
    // Colours pass through bytes: 0.3 * 255 = 76.5 rounds to 77 and 0.5 * 255 = 127.5 to 128, so
    // what is read back differs a little from what was set.
    EXPECT_FLOAT_EQ(77.0f / 255.0f, read.GetKey(1).a);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, read.GetKey(1).r);
    // Values outside 0 to 1 are clamped before they become bytes: 1.7 ends as 1 and -1 as 0,
    // instead of wrapping round.
    line.SetStartColorKey(ColorRGBAf(1.7f, -1.0f, 0.0f, 1.0f));
    EXPECT_EQ(1.0f, read.GetKey(0).r);
    EXPECT_EQ(0.0f, read.GetKey(0).g);
}
