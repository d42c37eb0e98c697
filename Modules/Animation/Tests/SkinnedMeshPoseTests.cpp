// A mesh on two bones (root/arm, root/arm/hand) with one blend shape, posed by a legacy clip that
// moves the hand: the skinned vertices against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Animation/Tests/LegacyAnimationTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshSkinning.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Math/Quaternion.h"

namespace
{
    using legacy_animation_test::LegacyAnimationFixture;

    class SkinnedMeshPoseTest : public LegacyAnimationFixture
    {
    protected:
        void SetUp() override
        {
            LegacyAnimationFixture::SetUp();
            mesh = Physics2DTests::Produce<Mesh>();
            // v0 on the arm, v1 half and half, v2 on the hand; the hand sits at x = 1 in the bind pose.
            const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
            ASSERT_TRUE(mesh->SetVertices(positions, 3));
            const BoneWeights4 weights[3] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
                {{1, 0, 0, 0}, {1, 0, 0, 0}}};
            ASSERT_TRUE(mesh->SetBoneWeights(weights, 3));
            Matrix4x4f handBind;
            handBind.SetTranslate(Vector3f(-1, 0, 0));
            mesh->GetBindPoses().push_back(Matrix4x4f::identity);
            mesh->GetBindPoses().push_back(handBind);
            // "Lift" (full weight 100) raises v1 by 1 and v2 by 2.
            BlendShapeData& shapes = mesh->GetBlendShapeData();
            BlendShapeVertex lift1, lift2;
            lift1.index = 1;
            lift1.vertex = Vector3f(0, 1, 0);
            lift2.index = 2;
            lift2.vertex = Vector3f(0, 2, 0);
            shapes.vertices.push_back(lift1);
            shapes.vertices.push_back(lift2);
            MeshBlendShape frame;
            frame.vertexCount = 2;
            shapes.shapes.push_back(frame);
            shapes.fullWeights.push_back(100.0f);
            MeshBlendShapeChannel channel;
            channel.name = "Lift";
            channel.frameCount = 1;
            shapes.channels.push_back(channel);
            LiftQualityLimit();
        }
        // The current quality level may limit the influences: unlimited while the test runs.
        void LiftQualityLimit()
        {
            QualitySettings* quality = GetQualitySettingsPtr();
            if (quality == nullptr || quality->GetCurrentIndex() >= quality->GetLevelCount() ||
                quality->GetCurrentIndex() < 0)
                return;
            limited = &quality->GetLevels()[size_t(quality->GetCurrentIndex())].skinWeights;
            previousLimit = *limited;
            *limited = kVariableBoneInfluences;
        }
        void TearDown() override
        {
            if (limited != nullptr)
                *limited = previousLimit;
            Object::DestroyObject(mesh);
            LegacyAnimationFixture::TearDown();
        }
        Mesh* mesh = nullptr;
        int32_t* limited = nullptr;
        int32_t previousLimit = 0;
    };
}

TEST_F(SkinnedMeshPoseTest, ClipPosedBonesAndABlendShapeGiveTheHandComputedVertices)
{
    // The hand's local x goes from 1 to 3 over one second.
    Use({&Clip("reach", AnimationState::kWrapClamp, {{0.0f, 1.0f}, {1.0f, 3.0f}}, "arm/hand")});
    time->SetFrameTime(0.0);
    ASSERT_TRUE(animation->Play("reach", Animation::kStopSameLayer));

    // With the hand at h and the arm turned by R: v1 = R (1 + (h - 1) / 2, b, 0), v2 = R (1 + h, 2b, 0),
    // b the blend weight / 100; with one bone per vertex v1 follows the arm alone: R (1, b, 0).
    struct Case
    {
        double time;
        float armDegrees;
        float lift;
        int32_t quality;
        Vector3f v1, v2;
    };
    const Case cases[] = {
        {0.0, 0, 0, 0, {1, 0, 0}, {2, 0, 0}},
        {0.5, 0, 50, 0, {1.5f, 0.5f, 0}, {3, 1, 0}},
        {1.0, 90, 100, 0, {-1, 2, 0}, {-2, 4, 0}},
        {1.0, 0, 150, 2, {2, 1.5f, 0}, {4, 3, 0}},
        {1.0, 0, 100, 1, {1, 1, 0}, {4, 2, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
            << "t " << c.time << " arm " << c.armDegrees << " lift " << c.lift << " quality " << c.quality);
        T(*arm).SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), c.armDegrees * float(M_PI) / 180.0f));
        Frame(c.time);
        const Matrix4x4f bones[2] = {T(*arm).GetLocalToWorldMatrix(), T(*hand).GetLocalToWorldMatrix()};
        SkinningJobRecord* record = PrepareSkinningJob(*mesh, Matrix4x4f::identity, bones, 2, &c.lift, 1, c.quality);
        ASSERT_NE(nullptr, record);
        Vector3f out[3];
        ScheduleSkinning(*record, SkinningOutput{out, nullptr, nullptr});
        WaitForSkinning(*record);
        ReleaseSkinningJobRecord(record);
        const Vector3f expected[3] = {Vector3f(0, 0, 0), c.v1, c.v2};
        for (int v = 0; v < 3; ++v)
        {
            EXPECT_NEAR(expected[v].x, out[v].x, 1e-5f) << "v" << v;
            EXPECT_NEAR(expected[v].y, out[v].y, 1e-5f) << "v" << v;
            EXPECT_NEAR(expected[v].z, out[v].z, 1e-5f) << "v" << v;
        }
    }
}
