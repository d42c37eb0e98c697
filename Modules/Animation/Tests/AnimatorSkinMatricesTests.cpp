// Skin matrices and bone maps of an animator without transform hierarchy: a rig "Arm" -> "Hand"
// under a root placed at (5, 0, 0), turned 90 degrees about z and scaled by 2, whose clip holds the
// arm at (3, 0, 0). Expected matrices are worked out by hand.
#include <cstring>

#include "Modules/Animation/AnimatorSkinMatrices.h"
#include "Modules/Animation/KinetraAnimation.h"
#include "Modules/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRendererManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/CRC32.h"
#include "Testing/LogCapture.h"

using namespace animator_test;

namespace
{
    // Holds the upper three rows as columns, so columns[0] is where the x axis goes. For the
    // root's quarter turn and scale of 2 that is (0, 2, 0), and columns[1] is (-2, 0, 0).
    struct ExpectedSkinMatrix
    {
        float columns[3][3];
        float translation[3];
    };

    // Rotation, scale and translation may differ by 1e-4, but the bottom row must be exactly 0, 0,
    // 0, 1.
    void ExpectSkinMatrix(const Matrix4x4f& m, const ExpectedSkinMatrix& e, const char* what)
    {
        for (int c = 0; c < 3; ++c)
        {
            // Get takes the row first while the expected columns are indexed by column first,
            // hence the swapped order.
            for (int r = 0; r < 3; ++r)
                EXPECT_NEAR(e.columns[c][r], m.Get(r, c), 1e-4f) << what << " column " << c << " row " << r;
            EXPECT_EQ(0.0f, m.Get(3, c)) << what;
        }
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(e.translation[r], m.Get(r, 3), 1e-4f) << what << " translation " << r;
        EXPECT_EQ(1.0f, m.Get(3, 3)) << what;
    }

    // Uniform scale 2 with a translation.
    ExpectedSkinMatrix ScaledBy2At(float x, float y, float z)
    {
        return ExpectedSkinMatrix{{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}, {x, y, z}};
    }

    uint32_t PathHash(const char* path)
    {
        // The hash covers the path below the animator's object, without the terminating zero and
        // without the root's own name: "Arm/Hand", not "Rig/Arm/Hand".
        return ComputeCRC32(path, std::strlen(path));
    }

    // Builds the rig so that the two poses can be told apart: the transforms put the arm at (1, 0,
    // 0) and the clip puts it at (3, 0, 0). A matrix thus shows which pose it was made from.
    class AnimatorSkinMatricesTest : public AnimatorFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorFixture::SetUp();
            AnimationClip& hold = MakeClip();
            // Two equal keys keep the curve constant, so the result does not depend on how far a
            // frame advances time.
            AnimationCurveTpl<Vector3f> arm(kMemAnimation);
            arm.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(3, 0, 0)));
            arm.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(3, 0, 0)));
            hold.AddPositionCurve(arm, "Arm");
            hold.EnsureCompiled();
            cb::ControllerSource source;
            cb::StateMachine machine;
            // MakeClip has just added the clip to the fixture's list, so its index is the last
            // one.
            machine.states = {OneClipState("Hold", uint32_t(clips.size() - 1))};
            source.stateMachines = {machine};
            source.layers = {cb::Layer{}};
            controller = &MakeController(source);

            GameObject& rig = CreateGameObject("Rig", "Transform", nullptr, nullptr);
            objects.push_back(rig.GetInstanceID());
            root = rig.QueryComponent<Transform>();
            GameObject& armObject = CreateGameObject("Arm", "Transform", nullptr, nullptr);
            // With false the child keeps its local values, so the positions set here are the ones
            // in the skeleton: arm at (1, 0, 0), hand at (0, 2, 0) below it, or (1, 2, 0) from the
            // root.
            armObject.QueryComponent<Transform>()->SetParent(root, false);
            armObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 0, 0));
            GameObject& handObject = CreateGameObject("Hand", "Transform", nullptr, nullptr);
            handObject.QueryComponent<Transform>()->SetParent(armObject.QueryComponent<Transform>(), false);
            handObject.QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 2, 0));
            root->SetLocalPosition(Vector3f(5, 0, 0));
            root->SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.57079632679f));
            root->SetLocalScale(Vector3f(2, 2, 2));

            animator = static_cast<Animator*>(AddComponent(rig, TypeOf<Animator>()));
            // The mode, the handle and the controller are all set before EnsureInitialized, which
            // builds the run-time state from them.
            animator->SetHasTransformHierarchy(false);
            // A transform handle gives the animator a generic avatar of its hierarchy.
            AnimationStreamHandle hand;
            hand.binding.path = PathHash("Arm/Hand");
            hand.binding.attribute = 1;
            hand.binding.typeID = TypeOf<Transform>()->GetPersistentTypeID();
            hand.path = "Arm/Hand";
            hand.propertyName = "m_LocalPosition";
            // No avatar is assigned to this animator; the avatar constant asserted below comes
            // from having this handle.
            animator->GetStreamHandles().AddHandle(hand);
            animator->SetRuntimeAnimatorController(controller);
            ASSERT_TRUE(animator->EnsureInitialized());
            ASSERT_NE(nullptr, animator->GetAvatarConstant());
        }

        // Node indices of the arm and the hand in the avatar skeleton.
        void MapArmAndHand(int32_t out[2])
        {
            const uint32_t hashes[2] = {PathHash("Arm"), PathHash("Arm/Hand")};
            // -5 is neither a node index nor the -1 that marks a missing bone, so an entry left
            // unwritten can be recognised.
            int16_t indices[2] = {-5, -5};
            // ASSERT_TRUE can be used only in a function that returns void, so the indices come
            // back through out. They are widened there because the mapping gives 16-bit values and
            // the job takes 32-bit ones.
            ASSERT_TRUE(animation.MapBonesToSkeleton(*animator, hashes, 2, indices));
            out[0] = indices[0];
            out[1] = indices[1];
        }

        // Sets no mesh data, pose-only flag or ownership; tests that need them set them
        // afterwards. The record keeps the bone and output pointers, so both arrays must outlive
        // the calculation.
        SkinMatricesJobData Job(const int32_t* bones, int32_t count, Matrix4x4f* output)
        {
            SkinMatricesJobData job;
            job.animator = animator;
            job.boneIndices = bones;
            // Node 0 is the skeleton's root, so matrices come out relative to the animator's
            // object unless a test picks another node.
            job.rootIndex = 0;
            job.boneCount = count;
            job.rootAccess = root->GetTransformAccess();
            job.output = output;
            return job;
        }

        KinetraAnimation animation;
        AnimatorController* controller = nullptr;
        Transform* root = nullptr;
        Animator* animator = nullptr;
    };
}

TEST_F(AnimatorSkinMatricesTest, BeforeThePosePassTheDefaultPoseIsPlacedAtTheAnimator)
{
    int32_t bones[2];
    MapArmAndHand(bones);
    // The output has to be aligned to 16 bytes, or the calculation logs an error and the count of
    // 0 at the end would fail.
    alignas(16) Matrix4x4f output[2];
    SkinMatricesJobData job = Job(bones, 2, output);
    LogCapture log;
    CalculateAnimatorSkinMatrices(&job);
    // Inv removes the root's turn and translation only: the scale stays.
    ExpectSkinMatrix(output[0], ScaledBy2At(2, 0, 0), "arm");
    // From the root the hand is at (1, 2, 0); the scale of 2 makes that (2, 4, 0).
    ExpectSkinMatrix(output[1], ScaledBy2At(2, 4, 0), "hand");

    // Pose only leaves out the inverse of the root, so the same bones now come out in world space.
    job.poseOnly = true;
    CalculateAnimatorSkinMatrices(&job);
    // Global: (5, 0, 0) + Rz(90) * 2 * (1, 0, 0); columns turned by 90 degrees.
    ExpectSkinMatrix(output[0], ExpectedSkinMatrix{{{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}, {5, 2, 0}}, "arm pose");
    // The scaled offset (2, 4, 0) turned by 90 degrees is (-4, 2, 0), and adding the root's (5, 0,
    // 0) gives (1, 2, 0).
    ExpectSkinMatrix(output[1], ExpectedSkinMatrix{{{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}, {1, 2, 0}}, "hand pose");
    EXPECT_EQ(0u, log.Count());
}

TEST_F(AnimatorSkinMatricesTest, AfterThePosePassTheEvaluatedPoseAndTheBindPosesGiveTheMatrices)
{
    int32_t bones[2];
    MapArmAndHand(bones);
    // One frame runs the clip and leaves a written pose, which the job then prefers to the default
    // one.
    Frame();
    ASSERT_NE(nullptr, animator->GetWrittenSkeletonPose());

    SharedMeshData* mesh = SharedMeshData::Create(kMemTempAlloc);
    Matrix4x4f armBind, handBind;
    // Each bind pose is the inverse of the bone's place in the default pose: (1, 0, 0) for the arm
    // and (1, 2, 0) for the hand.
    armBind.SetTRS(Vector3f(-1, 0, 0), Quaternionf::identity, Vector3f(1, 1, 1));
    handBind.SetTRS(Vector3f(-1, -2, 0), Quaternionf::identity, Vector3f(1, 1, 1));
    mesh->bindPoses.push_back(armBind);
    mesh->bindPoses.push_back(handBind);

    alignas(16) Matrix4x4f output[2];
    SkinMatricesJobData job = Job(bones, 2, output);
    CalculateAnimatorSkinMatrices(&job);
    ExpectSkinMatrix(output[0], ScaledBy2At(6, 0, 0), "arm at (3, 0, 0)");
    // The clip moves the arm to (3, 0, 0) and the hand keeps its (0, 2, 0) below it, so the hand
    // is at (3, 2, 0), doubled to (6, 4, 0).
    ExpectSkinMatrix(output[1], ScaledBy2At(6, 4, 0), "hand");

    // The bind pose is applied before the bone's matrix. For the arm, 2 * -1 + 6 = 4; for the
    // hand, 2 * (-1, -2, 0) + (6, 4, 0) = (4, 0, 0). Both bones moved by 2 from their bind places,
    // so the results agree.
    job.meshData = mesh;
    CalculateAnimatorSkinMatrices(&job);
    ExpectSkinMatrix(output[0], ScaledBy2At(4, 0, 0), "arm, bind pose at (1, 0, 0)");
    ExpectSkinMatrix(output[1], ScaledBy2At(4, 0, 0), "hand, bind pose at (1, 2, 0)");

    // A root node other than 0: the arm's frame, in which the hand sits at 2 * (0, 2, 0).
    job.meshData = nullptr;
    job.rootIndex = bones[0];
    CalculateAnimatorSkinMatrices(&job);
    ExpectSkinMatrix(output[0], ScaledBy2At(0, 0, 0), "arm in its own frame");
    ExpectSkinMatrix(output[1], ScaledBy2At(0, 4, 0), "hand in the arm's frame");

    // A misaligned output is reported once and still written.
    alignas(16) uint8_t bytes[2 * sizeof(Matrix4x4f) + 16];
    // The buffer starts on a 16-byte boundary, so 8 bytes in is misaligned. Its 16 spare bytes
    // leave room for both matrices after the shift.
    Matrix4x4f* misaligned = reinterpret_cast<Matrix4x4f*>(bytes + 8);
    job.rootIndex = 0;
    job.output = misaligned;
    LogCapture log;
    CalculateAnimatorSkinMatrices(&job);
    // Two matrices are written but there is one message: the report is for the output as a whole.
    EXPECT_EQ(1u, log.Count());
    EXPECT_TRUE(log.Contains("Skin matrices must be 16-byte aligned"));
    Matrix4x4f copied[2];
    // The bytes are copied into proper matrices before they are read, since the output itself lies
    // at an address no aligned matrix would have.
    std::memcpy(static_cast<void*>(copied), bytes + 8, sizeof(copied));
    ExpectSkinMatrix(copied[1], ScaledBy2At(6, 4, 0), "misaligned hand");

    // A record the job owns: it drops its reference of the mesh data and frees itself, also with
    // nothing to write.
    mesh->AddRef();
    // The record must come from the heap because the calculation frees it; owned must not be
    // touched after the call.
    auto* owned = LUDEX_NEW(SkinMatricesJobData, kMemTempJobAlloc)();
    *owned = Job(bones, 0, output);
    owned->meshData = mesh;
    owned->ownsRecord = true;
    CalculateAnimatorSkinMatrices(owned);
    // Create left the count at 1 and AddRef made it 2, so 1 means the owning job released exactly
    // one. The earlier jobs, which did not own their record, released none.
    EXPECT_EQ(1, mesh->GetRefCount());
    mesh->Release();
}

TEST_F(AnimatorSkinMatricesTest, AStatePassWithoutItsPosePassFallsBackToTheDefaultPose)
{
    int32_t bones[2];
    MapArmAndHand(bones);
    Frame();
    // A pose has to exist first, so that the null further down shows it was withdrawn and not that
    // it was never made.
    ASSERT_NE(nullptr, animator->GetWrittenSkeletonPose());
    // Invisible (no renderer) with transform writes culled: the state pass runs, the pose pass does not.
    animator->SetCullingMode(kCullTransformWrites);
    ASSERT_FALSE(animator->IsVisible());
    Frame();
    EXPECT_EQ(nullptr, animator->GetWrittenSkeletonPose());
    alignas(16) Matrix4x4f output[2];
    SkinMatricesJobData job = Job(bones, 2, output);
    CalculateAnimatorSkinMatrices(&job);
    // An old pose would give 6 for the arm; 2 shows that the default pose was used.
    ExpectSkinMatrix(output[0], ScaledBy2At(2, 0, 0), "arm from the default pose");
    ExpectSkinMatrix(output[1], ScaledBy2At(2, 4, 0), "hand");
}

TEST_F(AnimatorSkinMatricesTest, WithoutAPoseTheMatricesAreIdentities)
{
    // This animator keeps its transform hierarchy and has no skeleton pose to offer, even after a
    // frame with the same controller.
    Panel panel = MakePanel("Panel", controller);
    Frame();
    const int32_t bones[1] = {1};
    // Reported whether or not there are bones to write.
    for (const int32_t boneCount : {1, 0})
    {
        alignas(16) Matrix4x4f output[1];
        // Fills the output with something far from identity, so the check below proves that it was
        // overwritten.
        output[0].SetTRS(Vector3f(1, 2, 3), Quaternionf::identity, Vector3f(4, 4, 4));
        SkinMatricesJobData job = Job(bones, boneCount, output);
        job.animator = panel.animator;
        // A new capture for each round, so the expected count is 1 both times and not a running
        // total.
        LogCapture log;
        CalculateAnimatorSkinMatrices(&job);
        EXPECT_EQ(1u, log.Count()) << boneCount << " bones";
        EXPECT_TRUE(log.Contains("no animated pose. thread failure.")) << boneCount << " bones";
        if (boneCount == 1)
            ExpectSkinMatrix(output[0], ExpectedSkinMatrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}}, "identity");
    }
}

TEST_F(AnimatorSkinMatricesTest, BonesMapToSkeletonNodesUntilTheFirstMissingOne)
{
    int32_t armAndHand[2];
    MapArmAndHand(armAndHand);
    EXPECT_NE(armAndHand[0], armAndHand[1]);
    EXPECT_GT(armAndHand[0], 0) << "node 0 is the root";

    // Hash 0 stands for the root node. "Leg" is not in the rig, and "Arm" is placed after it
    // although it does exist, to show that the search stops.
    const uint32_t hashes[4] = {0, PathHash("Arm/Hand"), PathHash("Leg"), PathHash("Arm")};
    int16_t indices[4] = {-5, -5, -5, -5};
    LogCapture log;
    EXPECT_FALSE(animation.MapBonesToSkeleton(*animator, hashes, 4, indices));
    EXPECT_EQ(0, indices[0]);
    EXPECT_EQ(armAndHand[1], indices[1]);
    EXPECT_EQ(-1, indices[2]);
    EXPECT_EQ(-5, indices[3]) << "entries after the missing bone are left alone";
    ASSERT_EQ(1u, log.Count());
    // The animator was given no avatar object, so the message prints NULL where a name would be.
    EXPECT_TRUE(log.Contains(
        "The input bones do not match the skeleton of the Avatar(NULL).\nPlease check if the Avatar "
        "is generated in optimized mode, or if the Avatar is valid for the attached "
        "SkinnedMeshRenderer."));
    EXPECT_TRUE(animation.MapBonesToSkeleton(*animator, hashes, 0, indices)) << "no bones map trivially";

    // An animator with its transform hierarchy answers false and writes nothing.
    Panel panel = MakePanel("Panel", controller);
    // The first mapping left 0 here, which is also what the root's hash would give again, so the
    // marker is restored to make a write visible.
    indices[0] = -5;
    EXPECT_FALSE(animation.MapBonesToSkeleton(*panel.animator, hashes, 1, indices));
    EXPECT_EQ(-5, indices[0]);
    // The fence is the animator's own, returned by address, and it is available even when mapping
    // is refused.
    EXPECT_EQ(&panel.animator->GetJobFence(), animation.GetAnimatorJobFence(*panel.animator));
}

// A skinned mesh renderer without explicit bones binds its mesh's bone names to the animator above it
// and takes the skeleton's pose through the module's hook.
TEST_F(AnimatorSkinMatricesTest, RendererBonesBindThroughTheAnimatorAbove)
{
    int32_t bones[2];
    MapArmAndHand(bones);
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    objects.push_back(mesh->GetInstanceID());
    // Identity bind poses change nothing, so the skin matrices equal the bones' world matrices.
    // There must be as many as there are name hashes.
    mesh->GetBindPoses().resize_initialized(2, Matrix4x4f::identity);
    mesh->GetBoneNameHashes().push_back(PathHash("Arm"));
    mesh->GetBoneNameHashes().push_back(PathHash("Arm/Hand"));
    SkinnedMeshRendererManager& manager = GetSkinnedMeshRendererManager();
    SkinnedMeshRendererData renderer;
    renderer.mesh = mesh;
    renderer.renderingTransform = root;

    alignas(16) Matrix4x4f output[2];
    LogCapture log;
    // Nothing has bound the renderer yet; the first calculation finds the animator from the
    // rendering transform and fills the binding itself.
    ASSERT_TRUE(CalculateBoneMatrices(manager, renderer, output, 2));
    EXPECT_EQ(animator, renderer.animatorBinding.animator);
    EXPECT_EQ(0, renderer.animatorBinding.rootIndex) << "the renderer is on the animator's object";
    ASSERT_EQ(2u, renderer.animatorBinding.skinMatrixIndices.size());
    EXPECT_EQ(bones[1], renderer.animatorBinding.skinMatrixIndices[1]);
    // These are the world-space values of the pose-only job above, from the default pose because
    // no frame has run.
    ExpectSkinMatrix(output[0], ExpectedSkinMatrix{{{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}, {5, 2, 0}}, "arm pose");
    ExpectSkinMatrix(output[1], ExpectedSkinMatrix{{{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}, {1, 2, 0}}, "hand pose");

    // Below the animator the root node is the one of the path down to the renderer.
    renderer.renderingTransform = &root->GetChild(0);
    // The rendering transform is now the arm, but the binding still holds the old root, so the
    // bones are bound again by hand.
    BindBonesToAnimator(manager, renderer);
    EXPECT_EQ(bones[0], renderer.animatorBinding.rootIndex);
    EXPECT_EQ(0u, log.Count());

    // The animator dropping its run-time state clears the binding.
    animator->ReleaseRuntime();
    // The renderer was not passed to ReleaseRuntime, yet its binding is cleared, so it is not left
    // with a pointer to an animator that has no run-time state.
    EXPECT_EQ(nullptr, renderer.animatorBinding.animator);
    EXPECT_TRUE(renderer.animatorBinding.skinMatrixIndices.empty());

    // Without the hook there is no pose.
    SetAnimatorSkinMatricesHook(nullptr);
    EXPECT_FALSE(CalculateBoneMatrices(manager, renderer, output, 2));
    // The hook is global, so it has to be put back for whatever calculates bones after this.
    SetAnimatorSkinMatricesHook(&CalculateAnimatorSkinMatrices);
    // Starts the last case from an unbound renderer, so the null animator below is due to the
    // mismatch.
    ClearAnimatorBinding(manager, renderer);

    // Bone names that do not match the bind poses bind nothing.
    mesh->GetBoneNameHashes().pop_back();
    // One name hash is left against two bind poses.
    BindBonesToAnimator(manager, renderer);
    EXPECT_EQ(nullptr, renderer.animatorBinding.animator);
    EXPECT_TRUE(log.Contains("Bones do not match bindpose."));
}
