// Particle quads against hand-computed corners per render mode and alignment, the three sort
// modes, the renderer's vertex layouts and stored form, and the geometry job on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleRendererTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueuePrepareContext.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

using ParticleTests::ParticleDrawDevice;
using ParticleTests::ParticleRendererTest;

namespace
{
    struct QuadVertex
    {
        float position[3];
        float normal[3];
        uint8_t color[4];
        float uv[2];
    };
    static_assert(sizeof(QuadVertex) == 36, "the fixed particle vertex");

    // A particle buffer of n particles of size 1, age 50 %, lifetime 1, at the origin.
    struct QuadFixture
    {
        explicit QuadFixture(size_t n) : ps(kMemParticles)
        {
            ps.ArrayReserve(RoundUpToFour(n));
            ps.ArrayResize(n);
            for (size_t i = 0; i < RoundUpToFour(n); ++i)
            {
                for (int c = 0; c < 3; ++c)
                {
                    ps.position[c].data()[i] = 0.0f;
                    ps.velocity[c].data()[i] = 0.0f;
                    ps.animatedVelocity[c].data()[i] = 0.0f;
                }
                ps.rotation[2].data()[i] = 0.0f;
                ps.startSize[0].data()[i] = 1.0f;
                ps.color.data()[i] = 0xFF8040C0u;
                ps.randomSeed.data()[i] = uint32_t(1234 + i);
                ps.agePercent.data()[i] = 50.0f;
                ps.invStartLifetime.data()[i] = 1.0f;
            }
            settings.vertexStride = 36;
        }

        // Every particle turned by the same Euler angles.
        void SetRotation3D(const Vector3f& angles)
        {
            ps.uses3DRotation = true;
            ps.ArrayReserve(RoundUpToFour(ps.array_size()));
            ps.ArrayResize(ps.array_size());
            for (int k = 0; k < 3; ++k)
                for (size_t i = 0; i < RoundUpToFour(ps.array_size()); ++i)
                    ps.rotation[k].data()[i] = (&angles.x)[k];
        }
        // Writes 4 vertices of the settings' stride per particle (the count rounded up to 4).
        void GenerateInto(void* out)
        {
            const uint32_t n = uint32_t(ps.array_size());
            ParticleGeometryScratch scratch;
            scratch.Allocate(n, false, settings.sortMode != 0);
            PrepareJobParams(params, settings, ps, nullptr, scratch);
            GenerateParticleQuads(static_cast<uint8_t*>(out), params, settings, nullptr, ps, n, scratch);
            scratch.Free();
        }
        std::vector<QuadVertex> Generate()
        {
            std::vector<QuadVertex> out(RoundUpToFour(ps.array_size()) * 4);
            GenerateInto(out.data());
            return out;
        }

        ParticleSystemParticles ps;
        ParticleGeometryParams params;
        ParticleRendererSettings settings;
    };

    void ExpectCorner(const QuadVertex& v, float x, float y, float z, float tolerance = 1e-4f)
    {
        EXPECT_NEAR(x, v.position[0], tolerance);
        EXPECT_NEAR(y, v.position[1], tolerance);
        EXPECT_NEAR(z, v.position[2], tolerance);
    }

    size_t CountCalls(const RecordingGfxDevice& device, const char* prefix)
    {
        size_t n = 0;
        for (const std::string& call : device.Calls())
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

    // View matrix of a camera at `position` turned by `rotation` (world to camera).
    Matrix4x4f ViewOf(const Vector3f& position, const Quaternionf& rotation)
    {
        Matrix4x4f cameraToWorld;
        cameraToWorld.SetTRS(position, rotation, Vector3f(1.0f, 1.0f, 1.0f));
        Matrix4x4f view;
        InvertMatrix4x4Full(cameraToWorld, view);
        return view;
    }
}

TEST(ParticleQuads, BillboardCornersFollowAlignmentRotationAndPivot)
{
    struct Case
    {
        const char* name;
        int32_t alignment;
        float rotation;
        Vector3f pivot;
        Vector3f velocity;
        // Expected corners 0..3 relative to the particle at (1, 2, 3).
        float corners[4][3];
    };
    const float h = 0.5f;
    const Case cases[] = {
        {"view", kParticleAlignView, 0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0),
            {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}}},
        // A quarter turn: corner 0 takes the former top-right place.
        {"view rotated", kParticleAlignView, 1.5707964f, Vector3f(0, 0, 0), Vector3f(0, 0, 0),
            {{h, h, 0}, {h, -h, 0}, {-h, -h, 0}, {-h, h, 0}}},
        {"world", kParticleAlignWorld, 0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0),
            {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}}},
        // Pivot (0.5, 0, 0) with size 1 moves the middle by 0.5 along the width axis.
        {"pivot", kParticleAlignView, 0.0f, Vector3f(0.5f, 0, 0), Vector3f(0, 0, 0),
            {{0, h, 0}, {1, h, 0}, {1, -h, 0}, {0, -h, 0}}},
        // Zero velocity: v falls back to +z, R to +x.
        {"velocity at rest", kParticleAlignVelocity, 0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0),
            {{-h, h, 0}, {h, h, 0}, {h, -h, 0}, {-h, -h, 0}}},
        // Moving along +y: R = (-1, 0, 0), F = (0, 1, 0), U = F x R = (0, 0, 1).
        {"velocity", kParticleAlignVelocity, 0.0f, Vector3f(0, 0, 0), Vector3f(0, 3, 0),
            {{h, 0, h}, {-h, 0, h}, {-h, 0, -h}, {h, 0, -h}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuadFixture f(1);
        f.ps.position[0][0] = 1.0f;
        f.ps.position[1][0] = 2.0f;
        f.ps.position[2][0] = 3.0f;
        f.ps.velocity[1][0] = c.velocity.y;
        f.ps.rotation[2][0] = c.rotation;
        f.settings.renderAlignment = c.alignment;
        f.settings.pivot = c.pivot;
        const std::vector<QuadVertex> v = f.Generate();
        ASSERT_EQ(16u, v.size());
        for (int k = 0; k < 4; ++k)
            ExpectCorner(v[size_t(k)], 1.0f + c.corners[k][0], 2.0f + c.corners[k][1], 3.0f + c.corners[k][2], 2e-3f);
        // Fixed layout: colour, and the texture corners (0, 1), (1, 1), (1, 0), (0, 0).
        EXPECT_EQ(0xC0, v[0].color[0]);
        EXPECT_EQ(0xFF, v[0].color[3]);
        EXPECT_FLOAT_EQ(0.0f, v[0].uv[0]);
        EXPECT_FLOAT_EQ(1.0f, v[0].uv[1]);
        EXPECT_FLOAT_EQ(1.0f, v[2].uv[0]);
        EXPECT_FLOAT_EQ(0.0f, v[2].uv[1]);
    }
}

// The renderer pivot is in units of the particle's own size; a sprite frame's pivot shift is in
// units of the size its scale gives.
TEST(ParticleQuads, RendererPivotIgnoresTheSpriteSizeScale)
{
    const int32_t modes[] = {kParticleRenderBillboard, kParticleRenderHorizontal, kParticleRenderVertical};
    for (int32_t mode : modes)
    {
        SCOPED_TRACE(mode);
        QuadFixture f(1);
        f.settings.renderMode = mode;
        f.settings.pivot = Vector3f(0.5f, 0.0f, 0.0f);
        ParticleSystemModuleSet modules(kMemParticles);
        modules.uv.enabled = true;
        modules.uv.mode = UVModule::kSprites;
        // Twice as wide, shifted by a quarter of the scaled width.
        modules.uv.spriteFrames.push_back(UVModule::SpriteFrame{{0, 0, 1, 1}, {0.25f, 0}, {2, 1}});
        f.params.flags = 1u | (1u << kParticleFlagTilesYShift) | (1u << kParticleFlagUVMaskShift) |
            kParticleFlagUVAnimation;
        f.params.frameCount = 1.0f;
        std::vector<QuadVertex> v(16);
        ParticleGeometryScratch scratch;
        scratch.Allocate(1, true, false);
        PrepareJobParams(f.params, f.settings, f.ps, &modules, scratch);
        scratch.frames[0] = 0.0f;
        GenerateParticleQuads(reinterpret_cast<uint8_t*>(v.data()), f.params, f.settings, &modules, f.ps, 1, scratch);
        scratch.Free();
        // Middle of the quad: 0.5 x size 1 + 0.25 x scaled width 2 = 1 from the particle.
        Vector3f middle(0, 0, 0);
        for (int k = 0; k < 4; ++k)
            middle = middle + Vector3f(v[size_t(k)].position[0], v[size_t(k)].position[1], v[size_t(k)].position[2]);
        EXPECT_NEAR(1.0f, Magnitude(middle * 0.25f), 2e-3f);
    }
}

TEST(ParticleQuads, CameraAxesScaleFacingAndExpiry)
{
    // A camera at (0, 0, 10) turned half round about y: its right axis is world -x.
    QuadFixture f(2);
    const Quaternionf turned = AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.14159265f);
    RenderNodePrepareContext context;
    context.viewMatrix = ViewOf(Vector3f(0, 0, 10), turned);
    f.params.viewMatrix = context.viewMatrix;
    f.params.cameraAxisX = Vector3f(-1, 0, 0);
    f.params.cameraAxisY = Vector3f(0, 1, 0);
    f.params.cameraAxisZ = Vector3f(0, 0, -1);
    f.params.cameraPosition = Vector3f(0, 0, 10);
    f.params.systemScale = Vector3f(2, 1, 1);
    f.ps.agePercent[1] = 100.0f;
    std::vector<QuadVertex> v = f.Generate();
    // View alignment: the scale stretches the axes in world x, corner 0 is at the camera's left.
    ExpectCorner(v[0], 1.0f, 0.5f, 0.0f);
    ExpectCorner(v[1], -1.0f, 0.5f, 0.0f);
    // The expired particle's corners coincide.
    for (int k = 4; k < 8; ++k)
        ExpectCorner(v[size_t(k)], 0.0f, 0.0f, 0.0f);
    // The padded slots repeat the last particle.
    ExpectCorner(v[15], 0.0f, 0.0f, 0.0f);

    // Facing: F from the camera to the particle, the width axis scaled by 2.
    f.settings.renderAlignment = kParticleAlignFacing;
    f.params.systemScale = Vector3f(2, 1, 1);
    v = f.Generate();
    ExpectCorner(v[0], 1.0f, 0.5f, 0.0f);
    ExpectCorner(v[2], -1.0f, -0.5f, 0.0f);
}

// A camera rolled by 0.5 rad about its view axis: without roll, view and facing quads (also in a
// shadow-bias pass) stay upright in the world; other alignments and allowRoll keep the camera's roll.
TEST(ParticleQuads, CameraRollIsTakenOutOfViewAndFacingQuadsOnlyWithoutAllowRoll)
{
    const float a = 0.5f, h = 0.5f, ca = std::cos(a), sa = std::sin(a);
    struct Case
    {
        const char* name;
        int32_t alignment;
        bool allowRoll;
        bool shadowPass;
        bool upright;
    };
    const Case cases[] = {
        {"view", kParticleAlignView, false, false, true},
        {"facing", kParticleAlignFacing, false, false, true},
        {"facing shadow pass", kParticleAlignFacing, false, true, true},
        {"view with roll allowed", kParticleAlignView, true, false, false},
        {"world", kParticleAlignWorld, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuadFixture f(1);
        f.ps.position[2][0] = 5.0f;
        f.params.cameraRotation = AxisAngleToQuaternion(Vector3f(0, 0, 1), a);
        f.params.cameraAxisX = Vector3f(ca, sa, 0);
        f.params.cameraAxisY = Vector3f(-sa, ca, 0);
        if (c.shadowPass)
            f.params.flags |= kParticleFlagShadowBias;
        f.settings.renderAlignment = c.alignment;
        f.settings.allowRoll = c.allowRoll;
        const std::vector<QuadVertex> v = f.Generate();
        Vector3f expected = Vector3f(-h, h, 5.0f);
        if (c.alignment == kParticleAlignView && !c.upright)
            expected = Vector3f(-h * ca - h * sa, -h * sa + h * ca, 5.0f);
        ExpectCorner(v[0], expected.x, expected.y, expected.z, 2e-3f);
    }
}

// 3D rotation turns the quad out of its plane; about z alone it equals the 2D rotation. A particle
// at the camera falls back to facing +z; a local matrix carries its own scale.
TEST(ParticleQuads, EulerRotationCameraFallbackAndLocalMatrixAxes)
{
    struct Case
    {
        const char* name;
        int32_t alignment;
        Vector3f rotation;
        bool localMatrix;
        float corners[2][3];
    };
    const float h = 0.5f;
    const Case cases[] = {
        // a = -pi/2 about x: U' = -F, so the top edge moves to -z.
        {"about x", kParticleAlignView, Vector3f(1.5707964f, 0, 0), false, {{-h, 0, -h}, {h, 0, -h}}},
        {"about z", kParticleAlignView, Vector3f(0, 0, 1.5707964f), false, {{h, h, 0}, {h, -h, 0}}},
        {"facing at the camera", kParticleAlignFacing, Vector3f(0, 0, 0), false, {{-h, h, 0}, {h, h, 0}}},
        {"local matrix", kParticleAlignLocal, Vector3f(0, 0, 0), true, {{-2 * h, h, 0}, {2 * h, h, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuadFixture f(1);
        f.SetRotation3D(c.rotation);
        f.settings.renderAlignment = c.alignment;
        f.params.systemScale = c.localMatrix ? Vector3f(3, 3, 3) : Vector3f(1, 1, 1);
        if (c.localMatrix)
        {
            f.params.simulationMatrix.SetScale(Vector3f(2, 1, 1));
            f.params.flags |= kParticleFlagLocalMatrix;
        }
        const std::vector<QuadVertex> v = f.Generate();
        for (int k = 0; k < 2; ++k)
            ExpectCorner(v[size_t(k)], c.corners[k][0], c.corners[k][1], c.corners[k][2], 2e-3f);
    }
}

TEST(ParticleQuads, SizeLimitsClampAgainstDepth)
{
    struct Case
    {
        const char* name;
        float base[2];
        float slope[2];
        float depth;
        float half;
    };
    const Case cases[] = {
        {"no limit", {0, -1}, {0, 0}, -5, 0.5f},
        {"orthographic maximum", {0, 0.4f}, {0, 0}, -5, 0.2f},
        {"orthographic minimum", {3, -1}, {0, 0}, -5, 1.5f},
        // Perspective: limits grow with the distance (depth is negative in front).
        {"perspective maximum", {0, 0}, {0, -0.1f}, -5, 0.25f},
        // A positive minimum behind the camera hides the particle.
        {"behind", {0, 0}, {-0.1f, -1}, 5, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        QuadFixture f(1);
        f.params.depthRow[0] = f.params.depthRow[1] = f.params.depthRow[2] = 0.0f;
        f.params.depthRow[3] = c.depth;
        std::memcpy(f.params.sizeLimitBase, c.base, sizeof(c.base));
        std::memcpy(f.params.sizeLimitSlope, c.slope, sizeof(c.slope));
        const std::vector<QuadVertex> v = f.Generate();
        ExpectCorner(v[1], c.half, c.half, 0.0f);
    }
}

TEST(ParticleQuads, StretchedHorizontalAndVerticalQuads)
{
    // Stretched, speed 10 along +x, length scale 2: the quad runs 2 back from the particle, 1 wide.
    QuadFixture f(1);
    f.settings.renderMode = kParticleRenderStretched;
    f.ps.velocity[0][0] = 10.0f;
    f.ps.position[2][0] = -5.0f;
    f.params.cameraAxisZ = Vector3f(0, 0, 1);
    std::vector<QuadVertex> v = f.Generate();
    const float lengthTolerance = 2.0f * 0.004f;
    EXPECT_NEAR(0.0f, v[0].position[0], lengthTolerance);
    EXPECT_NEAR(-2.0f, v[1].position[0], lengthTolerance);
    EXPECT_NEAR(1.0f, std::fabs(v[0].position[1] - v[3].position[1]), 1e-4f);
    // Velocity scale 0.1 adds speed x 0.1: length 3.
    f.settings.velocityScale = 0.1f;
    v = f.Generate();
    EXPECT_NEAR(-3.0f, v[1].position[0], 3.0f * 0.004f);
    // At rest with a still camera all corners meet at the particle.
    f.ps.velocity[0][0] = 0.0f;
    v = f.Generate();
    for (int k = 0; k < 4; ++k)
        ExpectCorner(v[size_t(k)], 0.0f, 0.0f, -5.0f);

    // Horizontal, identity camera: corners on the xz plane, half the billboard's area.
    QuadFixture flat(1);
    flat.settings.renderMode = kParticleRenderHorizontal;
    v = flat.Generate();
    const float q = 0.35355339f;
    ExpectCorner(v[0], -q, 0.0f, q, 1e-3f);
    ExpectCorner(v[1], q, 0.0f, q, 1e-3f);
    ExpectCorner(v[2], q, 0.0f, -q, 1e-3f);
    ExpectCorner(v[3], -q, 0.0f, -q, 1e-3f);
    // A quarter turn moves corner 0 to the former corner 1.
    flat.ps.rotation[2][0] = 1.5707964f;
    v = flat.Generate();
    ExpectCorner(v[0], q, 0.0f, q, 2e-3f);
    // Vertical, identity camera: in the plane of world up and the camera's horizontal axis.
    QuadFixture upright(1);
    upright.settings.renderMode = kParticleRenderVertical;
    v = upright.Generate();
    EXPECT_NEAR(0.0f, v[0].position[2], 1e-4f);
    EXPECT_NEAR(q, v[0].position[1], 1e-3f);
    EXPECT_NEAR(q, std::fabs(v[0].position[0]), 1e-3f);
}

TEST(ParticleQuads, FlipsSwapTextureCornersAndNormalsBend)
{
    QuadFixture f(1);
    f.params.flags |= kParticleFlagFlip;
    f.settings.flip = Vector3f(1, 0, 0);
    std::vector<QuadVertex> v = f.Generate();
    // Flip x: vertex 0 takes corner 1's UV (1, 1), vertex 2 corner 3's (0, 0); positions stay.
    EXPECT_FLOAT_EQ(1.0f, v[0].uv[0]);
    EXPECT_FLOAT_EQ(1.0f, v[0].uv[1]);
    EXPECT_FLOAT_EQ(0.0f, v[2].uv[0]);
    ExpectCorner(v[0], -0.5f, 0.5f, 0.0f);
    f.settings.flip = Vector3f(1, 1, 0);
    v = f.Generate();
    EXPECT_FLOAT_EQ(1.0f, v[0].uv[0]);
    EXPECT_FLOAT_EQ(0.0f, v[0].uv[1]);

    // Normal direction 1: flat normals along the quad's normal; 0 bends them toward the corners
    // (the billboard's bend factor is 0.7071).
    QuadFixture bent(1);
    bent.settings.normalDirection = 1.0f;
    v = bent.Generate();
    EXPECT_NEAR(0.0f, v[0].normal[0], 1e-5f);
    EXPECT_NEAR(1.0f, std::fabs(v[0].normal[2]), 1e-5f);
    bent.settings.normalDirection = 0.0f;
    v = bent.Generate();
    EXPECT_NEAR(-0.5f, v[0].normal[0], 1e-5f);
    EXPECT_NEAR(0.5f, v[0].normal[1], 1e-5f);
    EXPECT_NEAR(-(1.0f - 0.70710677f), v[0].normal[2], 1e-5f);
}

TEST(ParticleSorting, DistanceAgeModesAndPadding)
{
    QuadFixture f(5);
    const float ages[5] = {10, 50, 90, 120, 30};
    const float z[5] = {-1, -5, -3, -2, -4};
    for (int i = 0; i < 5; ++i)
    {
        f.ps.agePercent[size_t(i)] = ages[i];
        f.ps.position[2][size_t(i)] = z[i];
    }
    ParticleSortRecord records[8];
    auto order = [&](uint16_t mode) {
        SortParticles(f.params, f.ps, 5, mode, records);
        std::vector<uint32_t> o;
        for (const ParticleSortRecord& r : records)
            o.push_back(r.index);
        return o;
    };
    // Youngest in front: the expired particle (key 0) and the oldest first, the youngest drawn last;
    // records 5-7 repeat record 4.
    EXPECT_EQ((std::vector<uint32_t>{3, 2, 1, 4, 0, 0, 0, 0}), order(kParticleSortYoungestInFront));
    EXPECT_EQ(0.0f, records[0].key);
    EXPECT_EQ((std::vector<uint32_t>{0, 4, 1, 2, 3, 3, 3, 3}), order(kParticleSortOldestInFront));
    // By distance from the camera at the origin: far first.
    EXPECT_EQ((std::vector<uint32_t>{1, 4, 2, 3, 0, 0, 0, 0}), order(kParticleSortDistance));
    // Orthographic keys stay at -1e-6 or below whatever the offset.
    f.params.flags |= kParticleFlagOrthographic;
    f.params.orthographicSortOffset = 1000.0f;
    SortParticles(f.params, f.ps, 5, kParticleSortDistance, records);
    for (const ParticleSortRecord& r : records)
        EXPECT_LE(r.key, -1e-6f);

    // Sorted quads are written in sort order.
    QuadFixture g(3);
    g.ps.position[2][0] = -1.0f;
    g.ps.position[2][1] = -9.0f;
    g.ps.position[2][2] = -4.0f;
    g.settings.sortMode = kParticleSortDistance;
    const std::vector<QuadVertex> v = g.Generate();
    EXPECT_FLOAT_EQ(-9.0f, v[0].position[2]);
    EXPECT_FLOAT_EQ(-4.0f, v[4].position[2]);
    EXPECT_FLOAT_EQ(-1.0f, v[8].position[2]);
}

TEST(ParticleQuads, SingularMatricesFallBackToThePseudoInverse)
{
    // A system flattened along z (scale 0): the camera at (5, 0, -10) sorts from (5, 0, 0), its
    // projection on the plane, so the particle at x = -4 is the farthest and x = 4 the nearest.
    QuadFixture f(3);
    const float x[3] = {4.0f, -4.0f, 2.0f};
    for (int i = 0; i < 3; ++i)
        f.ps.position[0][size_t(i)] = x[i];
    f.params.simulationMatrix.SetScale(Vector3f(1.0f, 1.0f, 0.0f));
    f.params.viewMatrix.SetPosition(Vector3f(-5.0f, 0.0f, 10.0f));
    ParticleSortRecord records[4];
    SortParticles(f.params, f.ps, 3, kParticleSortDistance, records);
    EXPECT_EQ(1u, records[0].index);
    EXPECT_EQ(2u, records[1].index);
    EXPECT_EQ(0u, records[2].index);

    // Stretched quads with a flat camera basis: a resting particle's tail stays at the particle.
    QuadFixture stretched(1);
    stretched.settings.renderMode = kParticleRenderStretched;
    stretched.ps.position[0][0] = 1.0f;
    stretched.ps.position[1][0] = 2.0f;
    stretched.params.cameraAxisZ = Vector3f(0.0f, 0.0f, 0.0f);
    const std::vector<QuadVertex> v = stretched.Generate();
    for (int k = 0; k < 4; ++k)
        ExpectCorner(v[size_t(k)], 1.0f, 2.0f, 0.0f);
}

TEST(ParticleQuads, CustomStreamsPatchRecordsIntoVertices)
{
    // 16-byte records: one particle, 124 (1984 bytes, the largest buffer kept on the stack) and 125
    // (2000 bytes, from the temporary allocator).
    for (uint32_t n : {1u, 124u, 125u})
    {
        SCOPED_TRACE(n);
        QuadFixture f(n);
        const uint8_t list[] = {0, 3, 4, 21, 11, kParticleStreamEnd};
        std::memcpy(f.settings.activeStreams, list, sizeof(list));
        f.settings.useCustomVertexStreams = true;
        f.settings.customByteCount = 8 + 4 + 4;
        f.settings.vertexStride = 16 + 16;
        for (uint32_t i = 0; i < n; ++i)
            f.ps.agePercent[i] = float(i % 100);
        std::vector<uint8_t> storage(size_t(RoundUpToFour(n)) * 4 * 32);
        uint8_t* out = storage.data();
        f.GenerateInto(out);
        for (uint32_t i = 0; i < n; ++i)
            for (int k = 0; k < 4; ++k)
            {
                const float* vertex = reinterpret_cast<const float*>(out + 32 * (4 * i + uint32_t(k)));
                const float* uv = vertex + 4;
                const float expectedUV[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
                ASSERT_FLOAT_EQ(expectedUV[k][0], uv[0]);
                ASSERT_FLOAT_EQ(expectedUV[k][1], uv[1]);
                ASSERT_FLOAT_EQ(float(i % 100) * 0.01f, vertex[6]);  // age fraction
                ASSERT_FLOAT_EQ(float(k), vertex[7]);                // vertex id
            }
    }
    // Stable random values do not change with age; varying ones do.
    EXPECT_EQ(ParticleStreamRandom(99), ParticleStreamRandom(99));
    EXPECT_GE(ParticleStreamRandom(1), 0.0f);
    EXPECT_LT(ParticleStreamRandom(1), 1.0f);
}

// A custom list without the position stream: each vertex holds just the colour and the age fraction.
TEST(ParticleQuads, CustomStreamsWithoutPositionHoldOnlyTheirStreams)
{
    QuadFixture f(1);
    const std::vector<QuadVertex> fixed = f.Generate();
    const uint8_t list[] = {3, 21, kParticleStreamEnd};
    std::memcpy(f.settings.activeStreams, list, sizeof(list));
    f.settings.useCustomVertexStreams = true;
    f.settings.customByteCount = 4;
    f.settings.vertexStride = 8;
    // Four quads are written (the particle count rounded up to four).
    std::vector<uint8_t> out(16 * 8 + 64, 0xCD);
    ParticleGeometryScratch scratch;
    scratch.Allocate(1, false, false);
    PrepareJobParams(f.params, f.settings, f.ps, nullptr, scratch);
    GenerateParticleQuads(out.data(), f.params, f.settings, nullptr, f.ps, 1, scratch);
    scratch.Free();
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(0, std::memcmp(out.data() + 8 * k, fixed[size_t(k)].color, 4)) << "corner " << k;
        float age;
        std::memcpy(&age, out.data() + 8 * k + 4, 4);
        EXPECT_FLOAT_EQ(0.5f, age) << "corner " << k;
    }
    for (size_t b = 16 * 8; b < out.size(); ++b)
        ASSERT_EQ(0xCD, out[b]) << "byte " << b;
}

TEST(ParticleQuads, TheRotation3DStreamKeepsEulerAnglesOnlyForBillboards)
{
    // Stretched, horizontal and vertical quads turn about z alone: their records get (0, 0, z).
    const uint16_t modes[] = {kParticleRenderBillboard, kParticleRenderStretched, kParticleRenderHorizontal,
        kParticleRenderVertical};
    for (const uint16_t mode : modes)
    {
        SCOPED_TRACE(mode);
        QuadFixture f(1);
        const Vector3f angles(0.5f, 0.25f, 0.125f);
        f.SetRotation3D(angles);
        for (size_t i = 0; i < 4; ++i)
            f.ps.velocity[1].data()[i] = 1.0f;
        f.settings.renderMode = mode;
        const uint8_t list[] = {0, 16, kParticleStreamEnd};
        std::memcpy(f.settings.activeStreams, list, sizeof(list));
        f.settings.useCustomVertexStreams = true;
        f.settings.customByteCount = 12;
        f.settings.vertexStride = 24;
        float out[16][6];  // four quads: the batch repeats the particle
        f.GenerateInto(out);
        const bool euler = mode == kParticleRenderBillboard;
        for (const float* vertex : out)
        {
            EXPECT_FLOAT_EQ(euler ? angles.x : 0.0f, vertex[3]);
            EXPECT_FLOAT_EQ(euler ? angles.y : 0.0f, vertex[4]);
            EXPECT_FLOAT_EQ(angles.z, vertex[5]);
        }
    }
}

namespace
{
    // The renderer's fields as older data stored them.
    struct StoredParticleRenderer
    {
        static const char* GetTypeString() { return "ParticleSystemRenderer"; }
        int32_t version = 6;
        uint16_t renderMode = 0;
        float maxSize = 0.5f;
        int32_t alignment = 0;
        bool instancing = true, colorSpace = true;
        int32_t mask = 27;
        bool hasMask = false;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            transfer.Transfer(renderMode, "m_RenderMode");
            transfer.Transfer(maxSize, "m_MaxParticleSize");
            transfer.Transfer(alignment, "m_RenderAlignment");
            if (hasMask)
                transfer.Transfer(mask, "m_VertexStreamMask");
        }
    };

    // Reads the bytes of `stored` into the renderer by name, through the stored type tree.
    void ReadStoredRenderer(StoredParticleRenderer& stored, ParticleSystemRenderer& target)
    {
        TypeTree tree(kMemTypeTree);
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", StoredParticleRenderer::GetTypeString(), &stored, 0);
            stored.Transfer(builder);
            builder.EndTransfer();
        }
        const dynamic_array<uint8_t> bytes = ParticleTests::WriteStreamed(stored);
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()), 0, kMemParticles);
        read.InitRead(source);
        if (read.BeginTransfer("Base", "ParticleSystemRenderer", nullptr, true) == 0)
            return;
        target.Transfer(read);
        read.EndTransfer();
    }
}

TEST_F(ParticleRendererTest, DefaultsLayoutsAndConsistency)
{
    ParticleSystemRenderer& r = NewRenderer();
    ParticleRendererSettings& s = r.GetSettings();
    EXPECT_EQ(0.5f, s.maxParticleSize);
    EXPECT_EQ(2.0f, s.lengthScale);
    EXPECT_TRUE(s.enableGPUInstancing && s.applyActiveColorSpace && s.allowRoll);
    // Default quad layout: 36 bytes, texture coordinate 0 of 2 floats.
    uint32_t formats[kVertexChannelCount];
    EXPECT_NE(0u, r.UpdateVertexStreams(true, formats));
    EXPECT_EQ(36, s.vertexStride);
    EXPECT_EQ(0x200u, formats[kVertexTexCoord0]);
    EXPECT_EQ(0x402u, formats[kVertexColor]);
    // Custom {0, 3, 4, 23, 26}: 16 fixed + 28 custom; coordinate 0 four floats, 1 three.
    const uint8_t custom[] = {0, 3, 4, 23, 26};
    r.SetVertexStreams(custom, 5);
    s.useCustomVertexStreams = true;
    r.UpdateVertexStreams(false, formats);
    EXPECT_EQ(44, s.vertexStride);
    EXPECT_EQ(28, s.customByteCount);
    EXPECT_EQ(0x400u, formats[kVertexTexCoord0]);
    EXPECT_EQ(0x300u, formats[kVertexTexCoord0 + 1]);
    // An unknown id logs each walk and adds nothing.
    const uint8_t unknown[] = {0, 47, 3};
    r.SetVertexStreams(unknown, 3);
    LogCapture log;
    r.UpdateVertexStreams(false);
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_NE(std::string::npos, log.Messages()[0].find("Unexpected Particle System vertex stream (47)"));
    EXPECT_EQ(16, s.vertexStride);
    // A list that starts with the position twice is still a list: 12 + 12 + 4 bytes.
    const uint8_t twice[] = {0, 0, 3};
    r.SetVertexStreams(twice, 3);
    r.UpdateVertexStreams(false, formats);
    EXPECT_EQ(28, s.vertexStride);
    EXPECT_EQ(0x300u, formats[kVertexPosition]);
    // Material 0 clears the layout hash, material 1 does not.
    r.SetMaterialCount(2);
    r.SetMaterial(0, 1);
    EXPECT_NE(0u, s.layoutHash);
    r.SetMaterial(0, 0);
    EXPECT_EQ(0u, s.layoutHash);

    s.minParticleSize = -1.0f;
    s.maxParticleSize = -2.0f;
    s.flip = Vector3f(2, -1, 0.5f);
    s.normalDirection = NAN;
    r.CheckConsistency();
    EXPECT_EQ(0.0f, s.minParticleSize);
    EXPECT_EQ(0.0f, s.maxParticleSize);
    EXPECT_EQ(Vector3f(1, 0, 0.5f), s.flip);
    EXPECT_EQ(0.0f, s.normalDirection);
}

TEST_F(ParticleRendererTest, StoredFormRoundTripsAndOlderVersionsConvert)
{
    ParticleSystemRenderer& source = NewRenderer();
    ParticleRendererSettings& s = source.GetSettings();
    s.renderMode = kParticleRenderStretched;
    s.sortMode = kParticleSortOldestInFront;
    s.velocityScale = 0.25f;
    s.renderAlignment = kParticleAlignFacing;
    s.pivot = Vector3f(0.5f, 0.25f, 0);
    s.flip = Vector3f(1, 0, 0);
    s.allowRoll = false;
    s.applyActiveColorSpace = false;
    const uint8_t streams[] = {0, 3, 4, 21};
    source.SetVertexStreams(streams, 4);
    source.SetMaskInteraction(2);
    // Written, reset, read back into the same renderer (its game object reference stays its own).
    const dynamic_array<uint8_t> bytes = ParticleTests::WriteStreamed(source);
    source.ResetDefaults();
    ParticleTests::ReadStreamed(source, bytes);
    ParticleSystemRenderer& copy = source;
    const ParticleRendererSettings& c = copy.GetSettings();
    EXPECT_EQ(kParticleRenderStretched, c.renderMode);
    EXPECT_EQ(kParticleSortOldestInFront, c.sortMode);
    EXPECT_EQ(0.25f, c.velocityScale);
    EXPECT_EQ(kParticleAlignFacing, c.renderAlignment);
    EXPECT_EQ(Vector3f(0.5f, 0.25f, 0), c.pivot);
    EXPECT_EQ(Vector3f(1, 0, 0), c.flip);
    EXPECT_FALSE(c.allowRoll);
    EXPECT_FALSE(c.applyActiveColorSpace);
    EXPECT_EQ(0, std::memcmp(streams, c.vertexStreams, 4));
    EXPECT_EQ(kParticleStreamEnd, c.vertexStreams[4]);
    EXPECT_EQ(2, copy.GetMaskInteraction());
    EXPECT_EQ(0u, c.layoutHash);
    // Reading does not touch the mask property; waking from the stored form sets it.
    EXPECT_EQ(0.0f, copy.GetMaskInteractionEnabled());
    copy.AwakeFromLoad(0);
    EXPECT_EQ(1.0f, copy.GetMaskInteractionEnabled());

    struct Case
    {
        const char* name;
        int32_t version;
        uint16_t mode;
        bool hasMask;
        int32_t mask;
        bool colorSpace, instancing, custom;
        int32_t alignment;
        std::vector<uint8_t> list;
    };
    const Case cases[] = {
        {"version 6", 6, 0, false, 0, true, true, false, 0, {0, 1, 3, 4}},
        {"version 5", 5, 0, false, 0, false, true, false, 0, {0, 1, 3, 4}},
        {"version 4", 4, 0, false, 0, false, false, false, 0, {0, 1, 3, 4}},
        {"version 3 mesh", 3, 4, false, 0, false, false, false, 2, {0, 1, 3, 4}},
        {"version 2 default mask", 2, 0, false, 0, false, false, false, 0, {0, 1, 3, 4, 5}},
        {"version 2 mask", 2, 0, true, 0x2019, false, false, false, 0, {0, 3, 4, 5, 25, 27}},
        {"version 1 mask", 1, 0, true, 0x2019, false, false, true, 0, {0, 3, 4, 5, 25, 27}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        StoredParticleRenderer stored;
        stored.version = k.version;
        stored.renderMode = k.mode;
        stored.hasMask = k.hasMask;
        stored.mask = k.mask;
        ParticleSystemRenderer& target = NewRenderer();
        ReadStoredRenderer(stored, target);
        const ParticleRendererSettings& t = target.GetSettings();
        EXPECT_EQ(k.colorSpace, t.applyActiveColorSpace);
        EXPECT_EQ(k.instancing, t.enableGPUInstancing);
        EXPECT_EQ(k.custom, t.useCustomVertexStreams);
        EXPECT_EQ(k.alignment, t.renderAlignment);
        EXPECT_EQ(0, std::memcmp(k.list.data(), t.vertexStreams, k.list.size()));
        EXPECT_EQ(kParticleStreamEnd, t.vertexStreams[k.list.size()]);
    }
}

TEST_F(ParticleRendererTest, OneJobPerRendererWritesQuadsAndTheDrawWaitsForIt)
{
    ParticleDrawDevice* device = LUDEX_NEW(ParticleDrawDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    {
        ParticleSystemRenderer* renderers[2];
        for (int r = 0; r < 2; ++r)
        {
            ParticleSystemRenderer& renderer = NewRenderer();
            GameObject& go = *renderer.GetGameObjectPtr();
            ParticleSystem& system = *static_cast<ParticleSystem*>(AddComponent(go, TypeOf<ParticleSystem>()));
            system.GetReadOnlyState().moveWithTransform = 1;
            ParticleSystemParticles& ps = system.GetParticles();
            const size_t n = r == 0 ? 5 : 3;
            ps.ArrayReserve(RoundUpToFour(n));
            ps.ArrayResize(n);
            for (size_t i = 0; i < RoundUpToFour(n); ++i)
            {
                for (int c = 0; c < 3; ++c)
                    ps.position[c].data()[i] = ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
                ps.position[0].data()[i] = float(std::min(i, n - 1)) + 10.0f * float(r);
                // In front of the camera, where the default maximum size (half the view) allows size 1.
                ps.position[2].data()[i] = -5.0f;
                ps.rotation[2].data()[i] = 0.0f;
                ps.startSize[0].data()[i] = 1.0f;
                ps.color.data()[i] = 0xFFFFFFFFu;
                ps.randomSeed.data()[i] = 7;
                ps.agePercent.data()[i] = 10.0f;
                ps.invStartLifetime.data()[i] = 1.0f;
            }
            renderers[r] = &renderer;
        }
        RenderNodePrepareContext context;
        BaseRenderer* list[2] = {renderers[0], renderers[1]};
        ScheduleParticleGeometryJobs(list, 2, context);
        const ParticleRenderOutput& a = renderers[0]->GetOutput();
        const ParticleRenderOutput& b = renderers[1]->GetOutput();
        EXPECT_EQ(5u, a.particleCount);
        EXPECT_EQ(36u, a.vertexStride);
        EXPECT_EQ(0, a.vertexOffset);
        // 5 particles reserve 8 quads: the second renderer starts after 32 vertices.
        EXPECT_EQ(32 * 36, b.vertexOffset);
        EXPECT_EQ(a.geometryJobHandle, b.geometryJobHandle);
        EXPECT_EQ(0, a.indexOffset);

        // The render node draws the first renderer's 5 quads after its job finished.
        RenderNodeQueue queue;
        RenderNode& node = queue.Add();
        ParticleSystemRenderer::FillRenderNode(*renderers[0], node,
            queue.AllocateScratch(sizeof(ParticleRenderNodeData)));
        DrawParticleRenderNode(queue.GetNodes(), 0, 0, 0);
        ASSERT_EQ(1u, device->drawnRanges.size());
        EXPECT_EQ(30u, device->drawnRanges[0].indexCount);
        EXPECT_EQ(20u, device->drawnRanges[0].vertexCount);
        EXPECT_EQ(0u, device->drawnRanges[0].baseVertex);
        EXPECT_EQ(36u, device->drawnStride);
        ASSERT_NE(nullptr, device->drawnVertex);
        const QuadVertex* vertices = static_cast<const QuadVertex*>(
            device->BeginBufferWrite(device->drawnVertex, 0, 0));
        const uint16_t* indices = static_cast<const uint16_t*>(device->BeginBufferWrite(device->drawnIndex, 0, 0));
        ExpectCorner(vertices[4 * 4], 4.0f - 0.5f, 0.5f, -5.0f);
        // Padded quads repeat the last particle.
        ExpectCorner(vertices[7 * 4 + 2], 4.0f + 0.5f, -0.5f, -5.0f);
        ExpectCorner(vertices[32], 10.0f - 0.5f, 0.5f, -5.0f);
        const uint16_t expected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
        EXPECT_EQ(0, std::memcmp(expected, indices, sizeof(expected)));
        // Batch key: equal layouts and sprite textures batch together.
        EXPECT_EQ(ParticleRenderBatchKey(renderers[0]->GetSettings(), a),
            ParticleRenderBatchKey(renderers[1]->GetSettings(), b));
        ParticleRenderOutput other = b;
        other.spriteTexture = 5;
        EXPECT_NE(ParticleRenderBatchKey(renderers[0]->GetSettings(), a),
            ParticleRenderBatchKey(renderers[1]->GetSettings(), other));
        queue.Clear();

        // 40,000 particles draw in three pieces of at most 16,384 quads.
        ParticleRenderOutput big = a;
        big.particleCount = 40000;
        ParticleRenderNodeData data{big, renderers[0]->GetVertexLayout(), 0, 0, 0.0f};
        RenderNode bigNode;
        bigNode.customData = &data;
        DrawParticleRenderNode(&bigNode, 0, 0, 0);
        ASSERT_EQ(3u, device->drawnRanges.size());
        EXPECT_EQ(6u * 7232u, device->drawnRanges[2].indexCount);
        EXPECT_EQ(65536u, device->drawnRanges[1].baseVertex);

        // Mask interaction: the stencil state with reference 1 before the draw; none without.
        EXPECT_EQ(0u, CountCalls(*device, "SetStencilState"));
        data.maskInteraction = 2;
        DrawParticleRenderNode(&bigNode, 0, 0, 0);
        EXPECT_EQ(1u, CountCalls(*device, "SetStencilState(1)"));
        const GfxStencilState outside = ParticleMaskStencilState(2);
        EXPECT_EQ(1, outside.stencilEnable);
        EXPECT_EQ(5, outside.stencilFuncFront);
        EXPECT_EQ(0, outside.writeMask);
        EXPECT_EQ(0, ParticleMaskStencilState(0).stencilEnable);
        SyncParticleGeometryJobs();
    }
    TearDown();
    m_Roots.clear();
    ParticleGeometryBufferPool::Shutdown(*device);
    DestroyGfxDevice();
}

TEST_F(ParticleRendererTest, AFlatViewGivesThePseudoInverseCameraAxes)
{
    ParticleSystemRenderer& renderer = NewRenderer();
    ParticleSystem& system = *static_cast<ParticleSystem*>(
        AddComponent(*renderer.GetGameObjectPtr(), TypeOf<ParticleSystem>()));
    RenderNodePrepareContext context;
    context.viewMatrix.SetScale(Vector3f(1.0f, 1.0f, 0.0f));
    context.viewMatrix.SetPosition(Vector3f(-5.0f, 0.0f, 10.0f));
    ParticleGeometryParams params;
    ParticleRendererSettings settings;
    renderer.FillJobSettings(system, context, params, settings);
    const Vector3f expected[4] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 0), Vector3f(5, 0, 0)};
    const Vector3f actual[4] = {params.cameraAxisX, params.cameraAxisY, params.cameraAxisZ, params.cameraPosition};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected[k][c], actual[k][c], 1e-4f) << k << ", " << c;
}
