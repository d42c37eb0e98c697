// Skeletons and skeleton poses: local and global conversions, copies between skeletons, node maps
// and the rotation chains.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Modules/Animation/kinetra/Skeleton.h"
#include "Modules/Animation/kinetra/XformMath.h"

using namespace kinetra;
using namespace kinetra::skeleton;

namespace
{
    // The axis need not have unit length but must not be zero, as the sine is divided by its
    // length. For (1, 1, 0) and 60 degrees: length 1.414, half angle 30 degrees, so the result is
    // about (0.354, 0.354, 0, 0.866).
    float4 SkeletonRotation(float x, float y, float z, float degrees)
    {
        const float length = std::sqrt(x * x + y * y + z * z);
        const float h = degrees * 0.017453292f * 0.5f;
        const float s = std::sin(h) / length;
        return Float4(x * s, y * s, z * s, std::cos(h));
    }

    // root - a - b, root - c
    struct SkeletonFixture
    {
        memory::HeapAllocator heap{kMemAnimation};
        Skeleton* skeleton = nullptr;
        SkeletonPose* local = nullptr;
        SkeletonPose* global = nullptr;

        SkeletonFixture()
        {
            // Four nodes and one set of bone axes; the alignment test is the one that assigns the
            // axes to a node.
            skeleton = CreateSkeleton(4, 1, heap);
            // Each parent comes before its children, which a single forward pass over the nodes
            // relies on; -1 marks the root.
            const int32_t parents[4] = {-1, 0, 1, 0};
            for (int i = 0; i < 4; ++i)
            {
                skeleton->m_NodeArray[size_t(i)].parentIndex = parents[i];
                // Identifiers 100 to 103 differ from the indices, so mixing up the two would show.
                skeleton->m_NodeIDArray[size_t(i)] = 100u + uint32_t(i);
            }
            local = CreateSkeletonPose(*skeleton, heap);
            global = CreateSkeletonPose(*skeleton, heap);
            local->m_NodeX[0] = xform{Float3(1, 0, 0), SkeletonRotation(0, 1, 0, 90), Float3(2, 2, 2)};
            local->m_NodeX[1] = xform{Float3(0, 1, 0), SkeletonRotation(1, 0, 0, 30), Float3(1, 0.5f, 1)};
            local->m_NodeX[2] = xform{Float3(0, 0, 2), SkeletonRotation(0, 0, 1, -45), Float3(3, 1, 1)};
            local->m_NodeX[3] = xform{Float3(-1, 0, 0), SkeletonRotation(1, 1, 0, 60), Float3(1, 1, 1)};
        }
        ~SkeletonFixture()
        {
            // Poses and skeleton go back to the heap they came from, while that heap, a member, is
            // still alive.
            DestroySkeletonPose(local, heap);
            DestroySkeletonPose(global, heap);
            DestroySkeleton(skeleton, heap);
        }
    };

    // Compares components, so q and -q count as different although they are the same rotation.
    // Each part is read as consecutive floats from x on: three, four and three.
    void ExpectXformNear(const xform& a, const xform& b, const char* what)
    {
        const float* pa[3] = {&a.t.x, &a.q.x, &a.s.x};
        const float* pb[3] = {&b.t.x, &b.q.x, &b.s.x};
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < (v == 1 ? 4 : 3); ++k)
                EXPECT_NEAR(pa[v][k], pb[v][k], 1e-5f) << what << " part " << v << " component " << k;
    }
}

TEST(Skeleton, GlobalAndLocalPosesConvertBothWaysWholeAndAlongChains)
{
    SkeletonFixture f;
    memory::HeapAllocator& heap = f.heap;
    // A fresh pose: identity transforms, scale slots all 1.
    EXPECT_EQ(1.0f, f.global->m_NodeX[2].s.w);
    EXPECT_EQ(1.0f, f.global->m_NodeX[2].q.w);

    SkeletonPoseComputeGlobal(*f.skeleton, *f.local, *f.global);
    // The root at (1, 0, 0), scaled 2 and turned 90 about Y; a sits 1 above it in the root's units,
    // so at (1, 2, 0).
    EXPECT_NEAR(1.0f, f.global->m_NodeX[1].t.x, 1e-5f);
    // The root's scale of 2 doubles the offset of 1, and its turn about Y leaves that offset's
    // direction alone.
    EXPECT_NEAR(2.0f, f.global->m_NodeX[1].t.y, 1e-5f);
    EXPECT_NEAR(0.0f, f.global->m_NodeX[1].t.z, 1e-5f);
    // The parent stands on the left at each step, so the chain is built from the root down.
    const xform expectedB = math::Compose(math::Compose(f.local->m_NodeX[0], f.local->m_NodeX[1]), f.local->m_NodeX[2]);
    ExpectXformNear(expectedB, f.global->m_NodeX[2], "node b");

    SkeletonPose* back = CreateSkeletonPose(*f.skeleton, heap);
    SkeletonPoseComputeLocal(*f.skeleton, *f.global, *back);
    for (uint32_t i = 0; i < 4; ++i)
        ExpectXformNear(f.local->m_NodeX[i], back->m_NodeX[i], "round trip");

    // Along one chain only; the stop node's parent is read as the global pose holds it.
    SkeletonPose* chain = CreateSkeletonPose(*f.skeleton, heap);
    // The stop node of -1 lets the chain run from node 2 up to and including the root.
    SkeletonPoseComputeGlobalNode(*f.skeleton, *f.local, *chain, 2, -1);
    ExpectXformNear(f.global->m_NodeX[2], chain->m_NodeX[2], "chain to the root");
    ExpectXformNear(IdentityXform(), chain->m_NodeX[3], "other branch untouched");
    SkeletonPose* relative = CreateSkeletonPose(*f.skeleton, heap);
    // Node and stop node are the same, so just node 2 is computed. Its parent in the fresh pose is
    // still the identity, which makes its global transform equal its local one.
    SkeletonPoseComputeGlobalNode(*f.skeleton, *f.local, *relative, 2, 2);
    ExpectXformNear(f.local->m_NodeX[2], relative->m_NodeX[2], "under an identity parent");
    SkeletonPose* localChain = CreateSkeletonPose(*f.skeleton, heap);
    // The stop node itself is still converted; the root above it keeps its identity.
    SkeletonPoseComputeLocalNode(*f.skeleton, *f.global, *localChain, 2, 1);
    ExpectXformNear(f.local->m_NodeX[1], localChain->m_NodeX[1], "chain local");
    ExpectXformNear(IdentityXform(), localChain->m_NodeX[0], "past the stop node");

    // A zero parent scale gives zeros, not infinities.
    f.global->m_NodeX[1].s = Float3(0, 1, 1);
    SkeletonPoseComputeLocal(*f.skeleton, *f.global, *back);
    // Node 2 is a child of the node whose x scale was set to 0, so its local x would need a
    // division by 0.
    EXPECT_EQ(0.0f, back->m_NodeX[2].t.x);
    EXPECT_EQ(0.0f, back->m_NodeX[2].s.x);

    // Matrices: the global matrix pose equals the matrices of the global transform pose.
    SkeletonPoseComputeGlobal(*f.skeleton, *f.local, *f.global);
    SkeletonMatrixPose* localMatrices = CreateSkeletonMatrixPose(*f.skeleton, heap);
    SkeletonMatrixPose* globalMatrices = CreateSkeletonMatrixPose(*f.skeleton, heap);
    SkeletonMatrixPose* expected = CreateSkeletonMatrixPose(*f.skeleton, heap);
    // Uniform scales only: a matrix product cannot hold a rotated non-uniform scale as a transform can.
    for (uint32_t i = 0; i < 4; ++i)
        f.local->m_NodeX[i].s = Float3(1.5f, 1.5f, 1.5f);
    // The global pose has to be computed again, since the scales it was built from have just been
    // replaced.
    SkeletonPoseComputeGlobal(*f.skeleton, *f.local, *f.global);
    SkeletonPoseToMatrices(*f.local, *localMatrices);
    SkeletonMatrixPoseComputeGlobal(*f.skeleton, *localMatrices, *globalMatrices);
    SkeletonPoseToMatrices(*f.global, *expected);
    for (uint32_t i = 0; i < 4; ++i)
        for (int c = 0; c < 4; ++c)
        {
            const float4& a = expected->m_NodeMatrix[i].c[c];
            const float4& b = globalMatrices->m_NodeMatrix[i].c[c];
            EXPECT_NEAR(a.x, b.x, 1e-4f);
            EXPECT_NEAR(a.y, b.y, 1e-4f);
            EXPECT_NEAR(a.z, b.z, 1e-4f);
        }
    // These go before the fixture's destructor runs, which gives up the skeleton they were made
    // for and then the heap.
    for (SkeletonPose* pose : {back, chain, relative, localChain})
        DestroySkeletonPose(pose, heap);
    for (SkeletonMatrixPose* pose : {localMatrices, globalMatrices, expected})
        DestroySkeletonMatrixPose(pose, heap);
}

TEST(Skeleton, CopiesByIdentifierAndNodeMapsFollowTheFirstAndLastMatch)
{
    SkeletonFixture f;
    Skeleton* other = CreateSkeleton(3, 0, f.heap);
    // Shares 101 and 103; 999 is its own.
    const uint32_t ids[3] = {999, 103, 101};
    for (int i = 0; i < 3; ++i)
        other->m_NodeIDArray[size_t(i)] = ids[i];
    SkeletonPose* target = CreateSkeletonPose(*other, f.heap);
    // Nodes are paired by identifier, not by position: 103 is node 3 in the source and node 1 in
    // the target.
    CopySkeletonPoseByID(*f.skeleton, *f.local, *other, *target);
    ExpectXformNear(IdentityXform(), target->m_NodeX[0], "no match");
    ExpectXformNear(f.local->m_NodeX[3], target->m_NodeX[1], "103");
    ExpectXformNear(f.local->m_NodeX[1], target->m_NodeX[2], "101");

    // Identifier 101 now stands at both 0 and 2 in the other skeleton.
    other->m_NodeIDArray[0] = 101;
    int32_t map[4];
    BuildSkeletonNodeMap(map, *f.skeleton, *other);
    EXPECT_EQ(-1, map[0]);
    EXPECT_EQ(0, map[1]) << "the first of two equal identifiers";
    EXPECT_EQ(-1, map[2]);
    EXPECT_EQ(1, map[3]);
    // Sends source nodes 1 and 2 to the same target, which gives the inverse a conflict to settle.
    map[2] = 0;
    int32_t inverse[3];
    InvertSkeletonNodeMap(inverse, map, *f.skeleton, *other);
    EXPECT_EQ(2, inverse[0]) << "the later source wins";
    EXPECT_EQ(3, inverse[1]);
    // No source node maps to target 2, so its entry is -1.
    EXPECT_EQ(-1, inverse[2]);

    SkeletonPose* byIndex = CreateSkeletonPose(*other, f.heap);
    // Nodes 1 and 2 both write to target 0; the copy runs upwards, so node 2 is what remains.
    CopySkeletonPoseByIndex(*f.local, *byIndex, 4, map);
    ExpectXformNear(f.local->m_NodeX[2], byIndex->m_NodeX[0], "by index");
    DestroySkeletonPose(byIndex, f.heap);
    DestroySkeletonPose(target, f.heap);
    DestroySkeleton(other, f.heap);
}

TEST(Skeleton, RotationChainsMirrorByNegativeScaleAndAlignBoneDirections)
{
    SkeletonFixture f;
    // The root copies its rotation as it is, unnormalized.
    f.local->m_NodeX[0].q = Float4(0, 0, 0, 2);
    ChainGlobalRotations(*f.skeleton, *f.local, *f.global, 0, -1);
    // A normalised copy would hold 1 here.
    EXPECT_EQ(2.0f, f.global->m_NodeX[0].q.w);
    // node = stop node: only that node, from the parent's rotation as found.
    f.global->m_NodeX[1].q = Float4(0, 0, 0, 1);
    // A mark that differs from the root's local rotation, so recomputing the root would wipe it
    // out.
    f.global->m_NodeX[0].q = Float4(1, 0, 0, 0);
    ChainGlobalRotations(*f.skeleton, *f.local, *f.global, 2, 2);
    EXPECT_NEAR(f.local->m_NodeX[2].q.z, f.global->m_NodeX[2].q.z, 1e-6f);
    EXPECT_EQ(1.0f, f.global->m_NodeX[0].q.x) << "the root was not recomputed";
    // Puts a unit rotation back, as the round trip below would not hold with the length of 2.
    f.local->m_NodeX[0].q = SkeletonRotation(0, 1, 0, 90);
    ChainGlobalRotations(*f.skeleton, *f.local, *f.global, 2, -1);
    SkeletonPose* back = CreateSkeletonPose(*f.skeleton, f.heap);
    ChainLocalRotations(*f.skeleton, *f.global, *back, 2, -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(f.local->m_NodeX[size_t(i)].q.w, back->m_NodeX[size_t(i)].q.w, 1e-5f);

    // A parent scaled (-1, 1, 1) flips the child's y and z before composing.
    f.local->m_NodeX[0].q = Float4(0, 0, 0, 1);
    f.local->m_NodeX[0].s = Float3(-1, 1, 1);
    f.local->m_NodeX[1].q = Float4(0, 0, 0, 1);
    f.local->m_NodeX[1].s = Float3(1, 1, 1);
    f.local->m_NodeX[2].q = Float4(0.1f, 0.2f, 0.3f, 0.9f);
    // Works from the local pose alone, so the global pose need not be up to date.
    const float4 mirrored = NodeGlobalRotation(*f.skeleton, *f.local, 2);
    EXPECT_NEAR(0.1f, mirrored.x, 1e-6f);
    EXPECT_NEAR(-0.2f, mirrored.y, 1e-6f);
    EXPECT_NEAR(-0.3f, mirrored.z, 1e-6f);
    EXPECT_NEAR(0.9f, mirrored.w, 1e-6f);

    // Aligning: no axes leaves q; q = reference stays; otherwise the bone (x after the post rotation)
    // points as the reference's does, and the roll about it is kept.
    float4 q = SkeletonRotation(0, 0, 1, 40);
    // Node 1 has no axes assigned yet, so q must come back unchanged although the reference
    // differs.
    AlignBoneAxis(*f.skeleton, SkeletonRotation(0, 1, 0, 10), q, 1);
    EXPECT_EQ(SkeletonRotation(0, 0, 1, 40).z, q.z);
    f.skeleton->m_NodeArray[1].axesIndex = 0;
    f.skeleton->m_BoneAxesArray[0].m_PostRotation = SkeletonRotation(0, 1, 0, 20);
    const float4 reference = SkeletonRotation(1, 2, 0, 35);
    // Starting from the reference itself, there is nothing to correct.
    q = reference;
    AlignBoneAxis(*f.skeleton, reference, q, 1);
    EXPECT_NEAR(reference.x, q.x, 1e-5f);
    EXPECT_NEAR(reference.w, q.w, 1e-5f);
    // Turns the bone 50 degrees away from the reference, so the alignment now has real work to do.
    q = math::QuatProduct(SkeletonRotation(0, 0, 1, 50), reference);
    AlignBoneAxis(*f.skeleton, reference, q, 1);
    const float4 post = f.skeleton->m_BoneAxesArray[0].m_PostRotation;
    // The bone's direction is the x axis taken first through the post rotation and then through
    // the node's rotation. The same is done for q, and only the directions are compared.
    const float3 want = math::Rotate(math::QuatProduct(reference, post), Float3(1, 0, 0));
    const float3 got = math::Rotate(math::QuatProduct(q, post), Float3(1, 0, 0));
    EXPECT_NEAR(want.x, got.x, 1e-5f);
    EXPECT_NEAR(want.y, got.y, 1e-5f);
    EXPECT_NEAR(want.z, got.z, 1e-5f);
    DestroySkeletonPose(back, f.heap);
}

TEST(Skeleton, NodesWithoutAnEarlierParentAreTheirOwnRootsInTheGlobalPose)
{
    SkeletonFixture f;
    // Node 3 lost its parent; node 2 names a parent after itself (damaged data).
    f.skeleton->m_NodeArray[3].parentIndex = -1;
    // When the pass reaches node 2, node 3 has not been computed yet, so its global transform
    // cannot be used.
    f.skeleton->m_NodeArray[2].parentIndex = 3;
    SkeletonPoseComputeGlobal(*f.skeleton, *f.local, *f.global);
    ExpectXformNear(f.local->m_NodeX[3], f.global->m_NodeX[3], "no parent");
    ExpectXformNear(f.local->m_NodeX[2], f.global->m_NodeX[2], "later parent");
    // The undamaged part of the hierarchy is still composed with its parent as usual.
    ExpectXformNear(math::Compose(f.local->m_NodeX[0], f.local->m_NodeX[1]), f.global->m_NodeX[1], "node a");
}
