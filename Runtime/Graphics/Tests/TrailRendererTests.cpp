// Trail renderers: the point ring (recording distance, ageing, growth in age order), vertex counts,
// the ribbon's interpolated end and emitting widths, points recorded by transform moves, and the
// stored form with its older colours and widths.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Tests/LineTestDevice.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/SerializedFile.h"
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
    float s_Now = 0.0f;
    float TestTime()
    {
        return s_Now;
    }

    struct TrailFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            TrailRenderer::SetTimeSource(&TestTime);
            s_Now = 0.0f;
            GetRendererUpdateManager().UpdateAll(GetRendererScene());
        }
        void TearDown() override
        {
            for (GameObject* go : made)
                DestroyObjectHighLevel(go);
            for (TrailRenderer* trail : loose)
                Object::DestroyObject(trail);
            TrailRenderer::SetTimeSource(nullptr);
        }
        TrailRenderer& MakeTrail()
        {
            GameObject& go = CreateGameObject("trail", "Transform", "TrailRenderer", nullptr);
            made.push_back(&go);
            return *go.QueryComponent<TrailRenderer>();
        }
        TrailRenderer& MakeLoose()
        {
            loose.push_back(ObjectModelTests::NewTestObject<TrailRenderer>());
            return *loose.back();
        }
        std::vector<GameObject*> made;
        std::vector<TrailRenderer*> loose;
    };

    std::vector<float> Times(const TrailRenderer& trail)
    {
        std::vector<float> times;
        for (const TrailPoint& p : trail.GetPoints())
            times.push_back(p.time);
        return times;
    }

    // The ribbon of the trail, lying in the transform's x-y plane, as the job writes it.
    std::vector<LineTestVertex> BuildTrail(LineTestDevice& device, TrailRenderer& trail)
    {
        trail.GetWritableParameters().alignment = 1;
        BaseRenderer* renderer = &trail;
        InvokeRendererTypeCullingCallbacks(kRendererTrail, &renderer, 1, LineTestCameraView());
        int32_t token = trail.GetGeometryRecord().jobToken;
        device.SyncAsyncJob(token);
        return LineTestVertices(device.Bytes(trail.GetGeometryRecord(), 24));
    }

    // Red i x 50, alpha 255 - i x 50.
    struct OldColors
    {
        LUDEX_DECLARE_SERIALIZE(DeprecatedColors)
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            static const char* const kNames[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
            for (int i = 0; i < 5; ++i)
            {
                gradient_transfer::StoredColorRGBA32 color{uint32_t(i * 50) | (uint32_t(255 - i * 50) << 24)};
                transfer.Transfer(color, kNames[i]);
            }
        }
    };

    // A trail of version 1: widths and five packed colours instead of the parameters.
    struct OldTrail
    {
        LUDEX_DECLARE_SERIALIZE(TrailRenderer)
        float time = 3.0f;
        float startWidth = 0.5f;
        float endWidth = 2.0f;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(time, "m_Time");
            transfer.Transfer(startWidth, "m_StartWidth");
            transfer.Transfer(endWidth, "m_EndWidth");
            OldColors colors;
            transfer.Transfer(colors, "m_Colors");
        }
    };
}

TEST_F(TrailFixture, APointIsRecordedOnlyBeyondTheMinimumDistance)
{
    TrailRenderer& trail = MakeLoose();
    trail.SetMinVertexDistance(0.5f);
    trail.AddPointIfMoved(Vector3f(0, 0, 0), 0.0f);
    trail.AddPointIfMoved(Vector3f(0.5f, 0, 0), 1.0f);
    EXPECT_EQ(1, trail.GetPointCount()) << "exactly the distance";
    trail.AddPointIfMoved(Vector3f(0.5001f, 0, 0), 2.0f);
    EXPECT_EQ(2, trail.GetPointCount()) << "a hair more";
}

TEST_F(TrailFixture, PointsAgeOutOnlyAfterTheNextOneHasExpired)
{
    TrailRenderer& trail = MakeLoose();
    trail.SetTimeToLive(5.0f);
    for (int i = 0; i < 3; ++i)
        trail.AddPoint(Vector3f(float(i), 0, 0), float(i));
    trail.RemoveExpiredPoints(false, 5.5f);
    EXPECT_EQ((std::vector<float>{0, 1, 2}), Times(trail));
    trail.RemoveExpiredPoints(false, 6.01f);
    EXPECT_EQ((std::vector<float>{1, 2}), Times(trail));
    trail.RemoveExpiredPoints(false, 7.0f);
    EXPECT_EQ((std::vector<float>{1, 2}), Times(trail)) << "time 2 is exactly 5 s old";
    trail.RemoveExpiredPoints(false, 7.001f);
    EXPECT_EQ(0, trail.GetPointCount()) << "both go: the last one has expired too";

    TrailRenderer& single = MakeLoose();
    single.SetTimeToLive(5.0f);
    single.AddPoint(Vector3f(0, 0, 0), 0.0f);
    single.RemoveExpiredPoints(false, 5.0f);
    EXPECT_EQ(1, single.GetPointCount());
    single.RemoveExpiredPoints(false, 5.001f);
    EXPECT_EQ(0, single.GetPointCount());
    EXPECT_TRUE(trail.GetHadPoints());
}

TEST_F(TrailFixture, TheRingGrowsAndWrapsKeepingThePointsInAgeOrder)
{
    TrailRenderer& trail = MakeLoose();
    trail.SetTimeToLive(0.5f);
    float t = 0.0f;
    std::vector<float> expected;
    for (int round = 0; round < 6; ++round)
    {
        for (int i = 0; i < 3 + round; ++i)
        {
            trail.AddPoint(Vector3f(t, 0, 0), t);
            expected.push_back(t);
            t += 1.0f;
        }
        // Keeps the last two points (the older one anchors the end).
        trail.RemoveExpiredPoints(false, t - 1.0f + 0.5f - 0.01f);
        expected.erase(expected.begin(), expected.end() - 2);
        ASSERT_EQ(expected, Times(trail)) << round;
    }
}

TEST_F(TrailFixture, VertexCountsCountTheCurrentPosition)
{
    TrailRenderer& trail = MakeLoose();
    int32_t points = -1;
    uint64_t vertices = 99;
    trail.GetVertexCount(points, vertices);
    EXPECT_EQ(0, points);
    EXPECT_EQ(0u, vertices);
    trail.AddPoint(Vector3f(0, 0, 0), 0.0f);
    trail.GetVertexCount(points, vertices);
    EXPECT_EQ(2, points);
    EXPECT_EQ(4u, vertices);
    trail.GetWritableParameters().numCapVertices = 3;
    trail.GetWritableParameters().numCornerVertices = 2;
    trail.AddPoint(Vector3f(1, 0, 0), 0.0f);
    trail.GetVertexCount(points, vertices);
    EXPECT_EQ(3, points);
    EXPECT_EQ(6u + 4u + 20u, vertices);
}

TEST_F(TrailFixture, TheRibbonEndsPartWayToTheNextPointAndEmittingSetsTheWidth)
{
    LineTestDevice& device = LineTestDevice::Install();
    TrailRenderer& trail = MakeTrail();
    trail.GetTransform().SetPosition(Vector3f(3, 0, 0));
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    // What the move recorded goes: the trail holds the three points below only.
    trail.RemoveExpiredPoints(false, 1000.0f);
    trail.SetTimeToLive(5.0f);
    for (int i = 0; i < 3; ++i)
        trail.AddPoint(Vector3f(float(i), 0, 0), float(i));
    trail.GetWritableParameters().widthMultiplier = 0.5f;
    struct Case
    {
        float now;
        std::vector<float> xs;  // from the current position back
    };
    const Case cases[] = {{5.5f, {3, 2, 1, 0.5f}}, {6.01f, {3, 2, 1.01f}}};
    for (const Case& c : cases)
    {
        s_Now = c.now;
        const std::vector<LineTestVertex> got = BuildTrail(device, trail);
        ASSERT_EQ(c.xs.size() * 2, got.size()) << c.now;
        for (size_t i = 0; i < c.xs.size(); ++i)
        {
            EXPECT_NEAR(c.xs[i], got[i * 2].x, 1e-4f) << c.now << " point " << i;
            EXPECT_NEAR(c.xs[i], got[i * 2 + 1].x, 1e-4f) << c.now << " point " << i;
            EXPECT_NEAR(0.5f, std::fabs(got[i * 2].y - got[i * 2 + 1].y), 1e-4f) << c.now << " point " << i;
        }
    }

    // Points recorded while not emitting, and the live flag for the current position: width 0.
    trail.SetEmitting(false);
    trail.AddPoint(Vector3f(2.5f, 0, 0), 6.0f);
    trail.SetEmitting(true);
    const std::vector<LineTestVertex> got = BuildTrail(device, trail);
    ASSERT_EQ(8u, got.size());
    EXPECT_NEAR(0.5f, std::fabs(got[0].y - got[1].y), 1e-4f) << "the current position emits";
    EXPECT_NEAR(0.0f, std::fabs(got[2].y - got[3].y), 1e-4f) << "recorded while not emitting";
    EXPECT_NEAR(0.5f, std::fabs(got[4].y - got[5].y), 1e-4f);

    RenderNodeQueue queue;
    ASSERT_EQ(0, trail.AddAsRenderNode(queue));
    EXPECT_EQ(10, queue.GetNodes()[0].batchWordB);
    DestroyGfxDevice();
}

TEST_F(TrailFixture, MovingTheTransformRecordsPointsWithTheGameTime)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetMinVertexDistance(0.1f);
    Transform& transform = trail.GetTransform();
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    ASSERT_EQ(0, trail.GetPointCount());
    s_Now = 1.0f;
    transform.SetPosition(Vector3f(1, 0, 0));
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    // The first move records where the trail was and where it is now.
    ASSERT_EQ(2, trail.GetPointCount());
    EXPECT_EQ(Vector3f(0, 0, 0), trail.GetPoints()[0].position);
    EXPECT_EQ(Vector3f(1, 0, 0), trail.GetPoints()[1].position);
    s_Now = 2.0f;
    transform.SetPosition(Vector3f(1.05f, 0, 0));
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    EXPECT_EQ(2, trail.GetPointCount()) << "closer than the minimum distance";
    transform.SetPosition(Vector3f(2, 4, 0));
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    ASSERT_EQ(3, trail.GetPointCount());
    EXPECT_EQ(2.0f, trail.GetPoints()[2].time);
    const AABB& bounds = trail.GetWorldAABB();
    EXPECT_EQ(Vector3f(1, 2, 0), bounds.m_Center);
    EXPECT_EQ(Vector3f(1.5f, 2.5f, 0.5f), bounds.m_Extent);

    // Out of the scene, moves record nothing.
    trail.SetEnabled(false);
    transform.SetPosition(Vector3f(9, 9, 9));
    GetRendererUpdateManager().UpdateAll(GetRendererScene());
    EXPECT_EQ(3, trail.GetPointCount());
}

TEST_F(TrailFixture, ResetKeepsEmittingAndAutodestruct)
{
    TrailRenderer& trail = MakeLoose();
    trail.SetEmitting(false);
    trail.SetAutodestruct(true);
    trail.SetTimeToLive(1.0f);
    trail.AddPoint(Vector3f(1, 1, 1), 0.0f);
    trail.Reset();
    EXPECT_EQ(5.0f, trail.GetTimeToLive());
    EXPECT_EQ(0.1f, trail.GetMinVertexDistance());
    EXPECT_EQ(0, trail.GetPointCount());
    EXPECT_FALSE(trail.GetEmitting());
    EXPECT_TRUE(trail.GetAutodestruct());
}

TEST_F(TrailFixture, VersionOneDataConvertsWidthsAndFiveColours)
{
    OldTrail old;
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, 0);
        builder.BeginTransfer("Base", "TrailRenderer", &old, 0);
        old.Transfer(builder);
        builder.EndTransfer();
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter sink(bytes);
        StreamedWriteTransfer write(0);
        write.GetCachedWriter().InitWrite(sink);
        old.Transfer(write);
        write.GetCachedWriter().CompleteWriting();
    }
    TrailRenderer& read = MakeLoose();
    MemoryCacheReader source(bytes);
    SafeBinaryRead transfer;
    transfer.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemBaseObject);
    transfer.InitRead(source);
    read.VirtualTransfer(transfer);
    EXPECT_EQ(3.0f, read.GetTimeToLive());
    const LineParameters& p = read.GetParameters();
    EXPECT_EQ(2.0f, p.widthMultiplier);
    ASSERT_EQ(2, p.widthCurve.GetKeyCount());
    EXPECT_EQ(0.25f, p.widthCurve.GetKey(0).value);
    EXPECT_EQ(1.0f, p.widthCurve.GetKey(1).value);
    ASSERT_EQ(5, p.colorGradient.GetNumColorKeys());
    ASSERT_EQ(5, p.colorGradient.GetNumAlphaKeys());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(Gradient::ConvertTime(float(i) * 0.25f), p.colorGradient.GetColorTime(i)) << i;
        EXPECT_EQ(Gradient::ConvertTime(float(i) * 0.25f), p.colorGradient.GetAlphaTime(i)) << i;
        EXPECT_FLOAT_EQ(float(i * 50) / 255.0f, p.colorGradient.GetKey(i).r) << i;
        EXPECT_FLOAT_EQ(float(255 - i * 50) / 255.0f, p.colorGradient.GetKey(i).a) << i;
    }
}

TEST_F(TrailFixture, TheStoredFormRoundTripsAndDamagedFilesReadSafely)
{
    TrailRenderer& trail = MakeLoose();
    trail.SetTimeToLive(2.5f);
    trail.SetMinVertexDistance(0.25f);
    trail.SetAutodestruct(true);
    trail.SetEmitting(false);
    trail.GetWritableParameters().numCornerVertices = 3;
    trail.AddPoint(Vector3f(1, 2, 3), 0.0f);
    SerializedFileWriter writer;
    writer.AddObject(trail, 4);
    const std::vector<uint8_t> file = writer.Write();
    auto readBack = [&](const std::vector<uint8_t>& bytes, TrailRenderer& into) {
        SerializedFile* serialized = new SerializedFile();
        if (serialized->InitializeReadFromMemory("trail.assets", bytes.data(), bytes.size(), 0) == 0)
            serialized->ReadObject(4, 96, true, nullptr, nullptr, into);
        serialized->Release();
    };
    TrailRenderer& read = MakeLoose();
    readBack(file, read);
    EXPECT_EQ(2.5f, read.GetTimeToLive());
    EXPECT_EQ(0.25f, read.GetMinVertexDistance());
    EXPECT_TRUE(read.GetAutodestruct());
    EXPECT_FALSE(read.GetEmitting());
    EXPECT_EQ(3, read.GetParameters().numCornerVertices);
    EXPECT_EQ(0, read.GetPointCount()) << "points are not stored";

    LogCapture quiet;
    uint32_t state = 3;
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint8_t> damaged = file;
        state = state * 1103515245u + 12345u;
        damaged[(state >> 8) % damaged.size()] ^= uint8_t(1u << ((state >> 4) % 8));
        TrailRenderer& target = MakeLoose();
        readBack(damaged, target);
        Object::DestroyObject(&target);
        loose.pop_back();
    }
}

TEST_F(TrailFixture, WidthsGoThroughTheMultiplierAndTheEndKey)
{
    TrailRenderer& trail = MakeLoose();
    trail.GetWritableParameters().widthMultiplier = 4.0f;
    trail.SetStartWidth(2.0f);
    EXPECT_EQ(0.5f, trail.GetParameters().widthCurve.GetKey(0).value);
    EXPECT_EQ(2.0f, trail.GetStartWidth());
    trail.GetWritableParameters().widthMultiplier = 1.0f;
    ASSERT_EQ(1, trail.GetParameters().widthCurve.GetKeyCount());
    trail.SetEndWidthKey(0.5f);
    ASSERT_EQ(2, trail.GetParameters().widthCurve.GetKeyCount());
    EXPECT_EQ(1.0f, trail.GetParameters().widthCurve.GetKey(1).time);
    EXPECT_EQ(0.5f, trail.GetEndWidth());
    trail.SetEndWidthKey(0.25f);
    EXPECT_EQ(2, trail.GetParameters().widthCurve.GetKeyCount());
    EXPECT_EQ(0.25f, trail.GetEndWidth());
}
