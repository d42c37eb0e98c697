// Trail strips: hand-computed vertices of per-particle trails and ribbons, the vertex counts the
// scheduler reserves, placeholders of short ribbons, the lighting layout, and a scheduled trail job
// drawn as one strip on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Modules/ParticleSystem/Modules/OtherModules.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTrails.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Generate casts this type's storage to bytes and lets the generator fill it, so field order
    // and sizes have to follow the written layout: 12 bytes of position, 4 of colour and 8 of
    // texture coordinate, 24 in all.
    struct TrailVertex
    {
        float position[3];
        uint8_t color[4];
        float uv[2];
    };
    // Checks the size alone. Two fields swapped here would still compile and show up as wrong
    // values in the tests.
    static_assert(sizeof(TrailVertex) == kParticleTrailStride, "position, colour, texture coordinate");

    // The layout used when lighting data is asked for: normal and tangent sit between position and
    // colour and add 28 bytes, which makes 52 a vertex.
    struct TrailLitVertex
    {
        float position[3];
        float normal[3];
        float tangent[4];
        uint8_t color[4];
        float uv[2];
    };
    static_assert(sizeof(TrailLitVertex) == kParticleTrailLightingStride, "with normal and tangent");

    // TrailExpected x, y, u, v of one vertex (z is 0 throughout).
    struct TrailExpected
    {
        float x, y, u, v;
    };

    // Holds a particle set, a module set and a job that points at both. A test fills particles and
    // stored points, adjusts the trail module, then calls Generate and compares the strip vertex
    // by vertex.
    class ParticleTrailTest : public ::testing::Test
    {
    protected:
        ParticleTrailTest() : ps(kMemParticles), modules(kMemParticles)
        {
            modules.trail.enabled = true;
            modules.trail.sizeAffectsWidth = false;  // width 1: sides at +-0.5
            modules.trail.inheritParticleColor = false;
            // Long enough that no stored point expires unless a test shortens it; the points here
            // are recorded at times 0 to 2.
            modules.trail.lifetime.Reset(0, 10.0f);
            // The job keeps plain pointers to members of this fixture, so later changes to ps or
            // modules are seen by the next Generate without setting the job up again.
            job.particles = &ps;
            job.moduleData = &modules;
        }

        // Particle i at (x_i, 0, 0), the oldest first by age.
        void Particles(const std::vector<float>& xs)
        {
            const size_t n = xs.size();
            // Storage is reserved in whole groups of four while the count stays n, so the loop
            // below may write the padding slots too.
            ps.ArrayReserve(RoundUpToFour(n));
            ps.ArrayResize(n);
            for (size_t i = 0; i < RoundUpToFour(n); ++i)
            {
                // Padding slots repeat the last particle. With five particles, slots 5 to 7 get
                // the values of particle 4, so work done four at a time reads sensible numbers
                // there.
                const size_t k = std::min(i, n - 1);
                ps.position[0].data()[i] = xs[k];
                ps.position[1].data()[i] = 0.0f;
                ps.position[2].data()[i] = 0.0f;
                ps.startSize[0].data()[i] = 1.0f;
                ps.color.data()[i] = 0xFFFFFFFFu;
                ps.randomSeed.data()[i] = uint32_t(7 + k);
                // Falls by 10 per particle, 90, 80, 70 and so on, so index order is also oldest
                // first, the order the ribbon tests expect along a strand.
                ps.agePercent.data()[i] = 90.0f - 10.0f * float(k);
                // A start lifetime of one second lets the trail lifetime in the module be read
                // directly as seconds.
                ps.invStartLifetime.data()[i] = 1.0f;
            }
        }

        // Stored points of particle i, oldest first, recorded at times 0, 1, 2 ...
        void Points(size_t i, const std::vector<float>& xs)
        {
            // Trail storage is set up on the first call only, so points given earlier to another
            // particle stay in place.
            if (!ps.usesTrails)
                ps.EnableTrails(8);
            ParticleTrails& t = ps.trails;
            // Each particle owns a block of maxPoints entries starting at i * maxPoints. More
            // values than that would run into the block of the next particle.
            for (size_t n = 0; n < xs.size(); ++n)
                t.points[i * t.maxPoints + n] = ParticleTrailPoint{xs[n], 0.0f, 0.0f, float(n)};
            // The block is filled from its start without wrapping: the oldest point at 0, the
            // newest at size - 1. That last index needs at least one value in xs.
            t.startIndex[i] = 0;
            t.pointCount[i] = xs.size();
            t.headIndex[i] = xs.size() - 1;
        }

        std::vector<TrailVertex> Generate()
        {
            // The same count sizes the buffer and limits the generator, so every comparison made
            // through here also tests that the reservation matches what is written. The vector
            // starts zeroed, which leaves unwritten vertices recognisable by their zero colour.
            const uint32_t count = CountParticleTrailVertices(modules.trail, ps);
            std::vector<TrailVertex> out(count);
            GenerateParticleTrails(job, reinterpret_cast<uint8_t*>(out.data()), count);
            return out;
        }

        static void ExpectVertices(const std::vector<TrailVertex>& got, const std::vector<TrailExpected>& want)
        {
            // Stops this helper on a size mismatch, since the loop indexes got by the length of
            // want. The calling test carries on afterwards.
            ASSERT_EQ(want.size(), got.size());
            for (size_t i = 0; i < want.size(); ++i)
            {
                EXPECT_FLOAT_EQ(want[i].x, got[i].position[0]) << "vertex " << i;
                EXPECT_FLOAT_EQ(want[i].y, got[i].position[1]) << "vertex " << i;
                EXPECT_FLOAT_EQ(0.0f, got[i].position[2]) << "vertex " << i;
                EXPECT_FLOAT_EQ(want[i].u, got[i].uv[0]) << "vertex " << i;
                EXPECT_FLOAT_EQ(want[i].v, got[i].uv[1]) << "vertex " << i;
            }
        }

        ParticleSystemParticles ps;
        ParticleSystemModuleSet modules;
        ParticleTrailJobData job;
    };
}

TEST_F(ParticleTrailTest, PerParticleTrailRunsFromTheParticleThroughItsPointsNewestFirst)
{
    // Particle 1 must add nothing to the count: Points is called for particle 0 alone, and the
    // vertex list below has room for no more than its ten vertices.
    Particles({0.0f, 5.0f});
    Points(0, {3.0f, 2.0f, 1.0f});  // particle 1 has no points and draws nothing
    modules.trail.time = 2.0f;
    const std::vector<TrailVertex> out = Generate();
    // 4 points (the particle and 3 stored): 2 x 4 + 2, the first and last vertex repeated.
    ExpectVertices(out,
        {{0, 0.5f, 0, 1}, {0, 0.5f, 0, 1}, {0, -0.5f, 0, 0}, {1, 0.5f, 1 / 3.0f, 1}, {1, -0.5f, 1 / 3.0f, 0},
            {2, 0.5f, 2 / 3.0f, 1}, {2, -0.5f, 2 / 3.0f, 0}, {3, 0.5f, 1, 1}, {3, -0.5f, 1, 0}, {3, -0.5f, 1, 0}});
    // Puts the four colour bytes back into one word to compare with opaque white. Alpha is widened
    // before its shift because 255 << 24 does not fit a signed 32-bit int.
    for (const TrailVertex& v : out)
        EXPECT_EQ(0xFFFFFFFFu, v.color[0] | v.color[1] << 8 | v.color[2] << 16 | uint32_t(v.color[3]) << 24);
}

TEST_F(ParticleTrailTest, InheritedColourIsTintedByColourBySpeed)
{
    // A particle at rest on the range 0 to 10, black to white: its trail is black, alpha kept.
    Particles({0.0f});
    // Both velocity parts are cleared in all four slots, so the speed is exactly 0 and picks the
    // black end of the gradient.
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < 4; ++i)
            ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
    Points(0, {1.0f});
    modules.trail.time = 2.0f;
    modules.trail.inheritParticleColor = true;
    modules.colorBySpeed.enabled = true;
    modules.colorBySpeed.range = Vector2f(0.0f, 10.0f);
    const GradientColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    modules.colorBySpeed.gradient.GetOrCreateMaxGradient().SetColorKeys(keys, 2);
    std::vector<TrailVertex> out = Generate();
    ASSERT_FALSE(out.empty());
    for (const TrailVertex& v : out)
    {
        // The or of the three channels is 0 only if each is 0. The and used further down is 255
        // only if each is 255.
        EXPECT_EQ(0, v.color[0] | v.color[1] | v.color[2]);
        EXPECT_EQ(255, v.color[3]);
    }
    // Moving at the range's end it keeps its own colour.
    for (size_t i = 0; i < 4; ++i)
        ps.velocity[0].data()[i] = 10.0f;
    // Speed 10 is the end of the range and picks the white key, so white tint times white particle
    // gives 255 in each channel.
    out = Generate();
    for (const TrailVertex& v : out)
        EXPECT_EQ(255, v.color[0] & v.color[1] & v.color[2]);
}

TEST_F(ParticleTrailTest, TheOldestPointMovesTowardsItsNeighbourAsItExpires)
{
    Particles({0.0f});
    Points(0, {3.0f, 2.0f, 1.0f});  // recorded at 0, 1, 2
    modules.trail.time = 2.0f;
    // At time 2 a lifetime of 1.5 seconds puts the cut at 0.5, between the points recorded at 0
    // and 1. The tail therefore stands at x = 2.5 instead of being dropped, and the strip keeps
    // its four points and ten vertices.
    modules.trail.lifetime.Reset(0, 1.5f);  // points before 0.5 have expired: halfway from 3 to 2
    modules.trail.textureMode = 3;          // repeat per segment: u = point index
    ExpectVertices(Generate(),
        {{0, 0.5f, 0, 1}, {0, 0.5f, 0, 1}, {0, -0.5f, 0, 0}, {1, 0.5f, 1, 1}, {1, -0.5f, 1, 0}, {2, 0.5f, 2, 1},
            {2, -0.5f, 2, 0}, {2.5f, 0.5f, 3, 1}, {2.5f, -0.5f, 3, 0}, {2.5f, -0.5f, 3, 0}});
}

TEST_F(ParticleTrailTest, AnExpiredParticleInWorldSpaceTrailsKeepsItsNewestPointAsHead)
{
    Particles({0.0f});
    Points(0, {3.0f, 2.0f});
    // An age past 100 percent marks the particle as dead, so its own position at x = 0 must not
    // appear in the strip. The newest stored point, x = 2, stands in as head and is then written
    // again as a stored point: three points, eight vertices.
    ps.agePercent.data()[0] = 120.0f;
    job.pointsToWorld = true;
    // The stored points are expected back untouched at 2 and 3, so a head wrongly taken through
    // this matrix would show up 100 units away.
    job.systemMatrix.SetTranslate(Vector3f(100.0f, 0.0f, 0.0f));  // would move a live particle's head
    modules.trail.textureMode = 2;
    ExpectVertices(Generate(),
        {{2, 0.5f, 0, 1}, {2, 0.5f, 0, 1}, {2, -0.5f, 0, 0}, {2, 0.5f, 0.5f, 1}, {2, -0.5f, 0.5f, 0}, {3, 0.5f, 1, 1},
            {3, -0.5f, 1, 0}, {3, -0.5f, 1, 0}});
}

TEST_F(ParticleTrailTest, RibbonsTakeEveryNthParticleOldestFirst)
{
    // With two ribbons, strand s takes particles s, s + 2, s + 4. Three points give 2 x 3 + 2 = 8
    // vertices and two give 6. The doubled vertices at both ends form empty triangles, which lets
    // the strands follow each other in one strip.
    Particles({0, 1, 2, 3, 4});
    modules.trail.mode = 1;
    modules.trail.ribbonCount = 2;
    modules.trail.textureMode = 2;
    // Strands 0, 2, 4 and 1, 3: 8 + 6 vertices, the count reserved.
    EXPECT_EQ(14u, CountParticleTrailVertices(modules.trail, ps));
    ExpectVertices(Generate(),
        {{0, 0.5f, 0, 1}, {0, 0.5f, 0, 1}, {0, -0.5f, 0, 0}, {2, 0.5f, 0.5f, 1}, {2, -0.5f, 0.5f, 0}, {4, 0.5f, 1, 1},
            {4, -0.5f, 1, 0}, {4, -0.5f, 1, 0}, {1, 0.5f, 0, 1}, {1, 0.5f, 0, 1}, {1, -0.5f, 0, 0}, {3, 0.5f, 1, 1},
            {3, -0.5f, 1, 0}, {3, -0.5f, 1, 0}});

    // Attached to the transform, each ribbon ends at the system's origin.
    modules.trail.attachRibbonsToTransform = true;
    // The mode and texture mode set above still apply. One ribbon now runs 0, 1 and then back to
    // the origin at -1, so from the second point on the side flips and the vertex with v = 1 lies
    // at y = -0.5.
    modules.trail.ribbonCount = 1;
    job.systemOrigin = Vector3f(-1.0f, 0.0f, 0.0f);
    Particles({0, 1});
    ExpectVertices(Generate(),
        {{0, 0.5f, 0, 1}, {0, 0.5f, 0, 1}, {0, -0.5f, 0, 0}, {1, -0.5f, 0.5f, 1}, {1, 0.5f, 0.5f, 0}, {-1, -0.5f, 1, 1},
            {-1, 0.5f, 1, 0}, {-1, 0.5f, 1, 0}});
}

TEST_F(ParticleTrailTest, RibbonsOfOnePointWritePlaceholders)
{
    Particles({1, 2, 3});
    modules.trail.mode = 1;
    // More ribbons than particles: each of the three particles becomes a ribbon of its own with 2
    // x 1 + 2 = 4 vertices, and the two ribbons left over reserve nothing.
    modules.trail.ribbonCount = 5;
    const std::vector<TrailVertex> out = Generate();
    ASSERT_EQ(12u, out.size());  // three one-point ribbons of four
    for (const TrailVertex& v : out)
    {
        EXPECT_EQ(0.0f, v.position[0] + v.position[1] + v.position[2] + v.uv[0] + v.uv[1]);
        // White shows that the placeholders were really written, since the buffer from Generate
        // starts out as zeros and the position check alone would pass on untouched memory.
        EXPECT_EQ(255, v.color[0] & v.color[1] & v.color[2] & v.color[3]);
    }
}

TEST_F(ParticleTrailTest, LightingDataAndWidthFollowTheCameraAndTheParticleSize)
{
    Particles({0.0f});
    // Sets the point count and indices; the positions are then replaced, because Points can place
    // points along x only.
    Points(0, {0.0f, -2.0f});  // a trail along -y: side points along +x
    ps.trails.points[0] = ParticleTrailPoint{0.0f, -2.0f, 0.0f, 0.0f};
    ps.trails.points[1] = ParticleTrailPoint{0.0f, -1.0f, 0.0f, 1.0f};
    modules.trail.sizeAffectsWidth = true;
    ps.startSize[0].data()[0] = 4.0f;
    // The cube root of 1 x 8 x 1 is 2. With a start size of 4 the full width becomes 8.
    job.systemScale = Vector3f(1.0f, 8.0f, 1.0f);  // widths scale by the cube root: 2
    job.lighting = true;
    modules.trail.generateLightingData = true;
    const uint32_t count = CountParticleTrailVertices(modules.trail, ps);
    ASSERT_EQ(8u, count);
    // One vertex more than reserved, filled with a marker byte, so a write beyond count is caught
    // inside the test's own memory.
    std::vector<TrailLitVertex> out(count + 1);
    std::memset(out.data(), 0x7F, sizeof(TrailLitVertex) * out.size());
    GenerateParticleTrails(job, reinterpret_cast<uint8_t*>(out.data()), count);
    // Width 8: vertices 4 to either side; the direction from head to tail is -y, so the side is +x.
    EXPECT_FLOAT_EQ(4.0f, out[1].position[0]);
    // Vertices 1 and 2 are the two sides of the head. Vertex 7 is the repeated last vertex of the
    // tail, the oldest point at y = -2.
    EXPECT_FLOAT_EQ(-4.0f, out[2].position[0]);
    EXPECT_FLOAT_EQ(-2.0f, out[7].position[1]);
    EXPECT_FLOAT_EQ(1.0f, out[1].normal[2]);
    EXPECT_FLOAT_EQ(0.0f, out[1].tangent[0]);
    EXPECT_FLOAT_EQ(-1.0f, out[1].tangent[1]);
    EXPECT_FLOAT_EQ(1.0f, out[1].tangent[3]);
    const uint8_t* past = reinterpret_cast<const uint8_t*>(out.data() + count);
    EXPECT_TRUE(std::all_of(past, past + sizeof(TrailLitVertex), [](uint8_t b) { return b == 0x7F; }))
        << "wrote past the reserved count";
}

namespace
{
    // Keeps the arguments of the latest draw instead of drawing. The ranges are copied, so the
    // test can look at them after the caller's array is gone; the buffers are kept as plain
    // pointers.
    class TrailDrawDevice : public RecordingGfxDevice
    {
    public:
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int,
            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) override
        {
            ++draws;
            drawnIndex = indexBuffer;
            drawnVertex = vertexBuffers[0];
            drawnStride = strides[0];
            drawnRanges.assign(ranges, ranges + rangeCount);
        }
        int draws = 0;
        GfxBuffer* drawnIndex = nullptr;
        GfxBuffer* drawnVertex = nullptr;
        uint32_t drawnStride = 0;
        std::vector<DrawBuffersRange> drawnRanges;
    };
}

TEST(ParticleTrailRenderer, ATrailOnlyRendererDrawsItsStripAsSubsetOne)
{
    Physics2DTests::EnsureEngineStarted();
    TrailDrawDevice* device = LUDEX_NEW(TrailDrawDevice, kMemGfxDevice)();
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    // The inner block ends the life of the queue and prepare context before the object, the buffer
    // pool and finally the device are torn down.
    GameObject& go = CreateGameObject("trail fx", "Transform", nullptr);
    {
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(
            AddComponent(go, TypeOf<ParticleSystemRenderer>()));
        ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(go, TypeOf<ParticleSystem>()));
        system->GetReadOnlyState().moveWithTransform = 1;
        renderer.SetRenderMode(kParticleRenderNone);
        TrailModule& trail = system->GetModules().trail;
        trail.enabled = true;
        trail.mode = 1;
        trail.sizeAffectsWidth = false;
        ParticleSystemParticles& ps = system->GetParticles();
        ps.ArrayReserve(4);
        ps.ArrayResize(3);
        for (size_t i = 0; i < 4; ++i)
        {
            // Slot 3 is padding and repeats the position of particle 2; the particle count stays
            // 3.
            ps.position[0].data()[i] = float(std::min<size_t>(i, 2));
            ps.position[1].data()[i] = ps.position[2].data()[i] = 0.0f;
            ps.color.data()[i] = 0xFFFFFFFFu;
            ps.randomSeed.data()[i] = uint32_t(i);
            ps.agePercent.data()[i] = 60.0f - 10.0f * float(i);
            ps.invStartLifetime.data()[i] = 1.0f;
            ps.startSize[0].data()[i] = 1.0f;
        }

        RenderNodePrepareContext context;
        BaseRenderer* list[1] = {&renderer};
        // Plans the buffer space and schedules the writing of the strip. The output's vertex count
        // and offset are read from here on, and the node is filled afterwards.
        ScheduleParticleGeometryJobs(list, 1, context);
        const ParticleRenderOutput& out = renderer.GetOutput();
        EXPECT_EQ(8u, out.trailVertexCount);  // one ribbon of three points
        EXPECT_FALSE(out.trailHasLightingData);

        RenderNodeQueue queue;
        RenderNode& node = queue.Add();
        ParticleSystemRenderer::FillRenderNode(renderer, node, queue.AllocateScratch(sizeof(ParticleRenderNodeData)));
        DrawParticleRenderNode(queue.GetNodes(), 0, 0, 0);
        EXPECT_EQ(0, device->draws) << "render mode 5 draws no particles";
        // The last argument picks the subset: 0 is the particles, which draw nothing in this
        // render mode, and 1 is the trail strip.
        DrawParticleRenderNode(queue.GetNodes(), 0, 0, 1);
        ASSERT_EQ(1, device->draws);
        ASSERT_EQ(1u, device->drawnRanges.size());
        EXPECT_EQ(nullptr, device->drawnIndex);
        EXPECT_EQ(1, device->drawnRanges[0].topology);
        // The output holds an offset in bytes while a draw range counts vertices, hence the
        // division by the stride.
        EXPECT_EQ(out.trailVertexOffset / kParticleTrailStride, device->drawnRanges[0].firstVertex);
        EXPECT_EQ(8u, device->drawnRanges[0].vertexCount);
        EXPECT_EQ(kParticleTrailStride, device->drawnStride);
        // Maps the recorded vertex buffer to read it back; firstVertex is added after the cast and
        // so moves by whole vertices, not bytes.
        const TrailVertex* vertices =
            static_cast<const TrailVertex*>(device->BeginBufferWrite(device->drawnVertex, 0, 0)) +
            device->drawnRanges[0].firstVertex;
        const float xs[8] = {0, 0, 0, 1, 1, 2, 2, 2};
        for (int i = 0; i < 8; ++i)
            EXPECT_FLOAT_EQ(xs[i], vertices[i].position[0]) << "vertex " << i;
        queue.Clear();
        // Geometry jobs are finished before the objects and buffers they may work on are
        // destroyed.
        SyncParticleGeometryJobs();
    }
    DestroyObjectHighLevel(&go);
    ParticleGeometryBufferPool::Shutdown(*device);
    DestroyGfxDevice();
}

TEST_F(ParticleTrailTest, SplitRibbonsAttachedToTheTransformAreWrittenWhole)
{
    // Five sub-emitter groups of one particle on one strand: five ribbons of the particle and the origin.
    Particles({0, 1, 2, 3, 4});
    // The group array is enabled before it is written. Five different groups split the single
    // strand into five ribbons of 2 x 2 + 2 = 6 vertices, 30 in all; unsplit, it would be one
    // ribbon of six points and 14 vertices.
    ps.EnableRibbonGroup();
    for (size_t i = 0; i < 5; ++i)
        ps.ribbonGroup.data()[i] = uint32_t(i + 1);
    modules.trail.mode = 1;
    modules.trail.ribbonCount = 1;
    modules.trail.splitSubEmitterRibbons = true;
    modules.trail.attachRibbonsToTransform = true;
    job.systemOrigin = Vector3f(-1.0f, 0.0f, 0.0f);
    const std::vector<TrailVertex> out = Generate();
    ASSERT_EQ(30u, out.size());
    // Highest group first; each ribbon runs from its particle to the origin, its last vertex repeated.
    for (size_t r = 0; r < 5; ++r)
    {
        // Groups 5 to 1 belong to particles 4 to 0, so ribbon r starts at x = 4 - r. In each block
        // of six, vertex 4 is the last one at the origin and vertex 5 its repeat.
        EXPECT_FLOAT_EQ(float(4 - r), out[6 * r].position[0]) << "ribbon " << r;
        EXPECT_FLOAT_EQ(-1.0f, out[6 * r + 4].position[0]) << "ribbon " << r;
        const TrailVertex& last = out[6 * r + 4];
        const TrailVertex& repeated = out[6 * r + 5];
        EXPECT_TRUE(std::equal(last.position, last.position + 3, repeated.position) &&
            std::equal(last.color, last.color + 4, repeated.color) && std::equal(last.uv, last.uv + 2, repeated.uv))
            << "ribbon " << r;
    }
}
