// A stepped system's bounds hold every vertex its geometry job writes: stretched quads with their
// tails, and mesh particles scaled by the mesh's extent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"

namespace
{
    // The geometry job writes raw bytes that the tests read back through this struct, so the field
    // order has to match the stream list and stride set in SteppedSystem: 12 + 12 + 4 + 8 = 36
    // bytes.
    struct BoundsVertex
    {
        float position[3];
        float normal[3];
        uint8_t color[4];
        float uv[2];
    };
    static_assert(sizeof(BoundsVertex) == 36, "position, normal, colour, one UV set");

    class ParticleBoundsTest : public ParticleTests::SceneTest
    {
    protected:
        // Assets are looked up by instance ID, so one that has already gone is skipped. They go
        // after the base teardown, which runs while the mesh a renderer refers to still exists.
        void TearDown() override
        {
            SceneTest::TearDown();
            for (int32_t id : m_Assets)
                if (Object* o = PPtr<Object>::FromInstanceID(id))
                    Object::DestroyObject(o);
            m_Assets.clear();
        }

        // A burst of particles of random sizes flying out of (0, 0, -5) in world space, stepped 0.3 s.
        ParticleSystem& SteppedSystem(int32_t renderMode, ParticleSystemRenderer*& rendererOut)
        {
            ParticleSystem& system = NewSeededSystem("fx", 11);
            system.GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -5));
            rendererOut = system.GetGameObject().QueryComponent<ParticleSystemRenderer>();
            ParticleRendererSettings& settings = rendererOut->GetSettings();
            settings.renderMode = uint16_t(renderMode);
            settings.velocityScale = 0.2f;
            settings.lengthScale = 3.0f;
            settings.renderAlignment = kParticleAlignWorld;
            // The end marker has to be in the list, because only these five bytes are copied and
            // the rest of activeStreams keeps its old contents.
            const uint8_t streams[] = {0, 1, 3, 4, kParticleStreamEnd};
            std::memcpy(settings.activeStreams, streams, sizeof(streams));
            settings.vertexStride = 36;
            settings.uvChannelCount = 1;
            system.GetReadOnlyState().moveWithTransform = 1;
            ParticleSystemModuleSet& modules = system.GetModules();
            modules.initial.startSpeed.Reset(kMMCTwoConstants, 8.0f);
            modules.initial.startSpeed.minScalar = 2.0f;
            modules.initial.startSize.Reset(kMMCTwoConstants, 1.5f);
            modules.initial.startSize.minScalar = 0.5f;
            // Five seconds outlast the 0.3 s and 0.5 s the tests simulate, so no particle dies
            // before it is checked. With the rate at 0, the single burst at time 0 supplies all 30
            // particles.
            modules.initial.startLifetime.Reset(kMMCScalar, 5.0f);
            modules.emission.data.rateOverTime.Reset(kMMCScalar, 0.0f);
            modules.emission.data.burstCount = 1;
            modules.emission.data.bursts[0].time = 0.0f;
            modules.emission.data.bursts[0].countCurve.Reset(kMMCScalar, 30.0f);
            return system;
        }

        static void Step(ParticleSystem& system)
        {
            system.Play(false);
            for (int frame = 0; frame < 3; ++frame)
                ParticleSystem::UpdateImmediate(system, 0, 0, 0.1f);
        }

        // The job's vertices for every particle, in world space (the identity camera looks down -z).
        static std::vector<BoundsVertex> Vertices(ParticleSystem& system, ParticleSystemRenderer& renderer,
            uint32_t perParticle)
        {
            // The job points at the system's live particles and modules, so the vertices show the
            // state of the last step and the system must not be stepped until they are written.
            ParticleGeometryJobData job;
            job.particles = &system.GetParticles();
            job.moduleData = &system.GetModules();
            job.settings = renderer.GetSettings();
            job.particleCount = uint32_t(system.GetParticleCount());
            if (job.settings.renderMode == kParticleRenderMesh)
            {
                // Mesh particles ignore the caller's perParticle. The average is exact only
                // because all particles share one mesh: 30 triangles have 90 vertices, so 3 each.
                // The max guards the division when there are no particles.
                EXPECT_TRUE(renderer.SetupMeshList(job.meshes, *job.particles, job.particleCount, job.settings));
                perParticle = job.meshes.totalVertices / std::max(job.particleCount, 1u);
            }
            // Room is made for whole groups of four: 30 quads get space for 32, which is 128
            // vertices. The resize after the job cuts this back to 120, so the spare ones are
            // never compared with the bounds.
            std::vector<BoundsVertex> out(size_t(RoundUpToFour(job.particleCount)) * perParticle);
            std::vector<uint16_t> indices(out.size() * 2 + 16);
            GenerateParticleGeometry(job, reinterpret_cast<uint8_t*>(out.data()),
                reinterpret_cast<uint8_t*>(indices.data()));
            job.meshes.Release();
            out.resize(size_t(job.particleCount) * perParticle);
            return out;
        }

        // The components are read as an array starting at x, so Vector3f must keep x, y and z next
        // to each other. An empty vertex list fails, since the loops would otherwise pass without
        // checking anything.
        static void ExpectInside(const ParticleSystem& system, const std::vector<BoundsVertex>& vertices)
        {
            const Vector3f lo = system.GetState().boundsMin, hi = system.GetState().boundsMax;
            ASSERT_FALSE(vertices.empty());
            for (size_t v = 0; v < vertices.size(); ++v)
                for (int c = 0; c < 3; ++c)
                {
                    EXPECT_GE(vertices[v].position[c], (&lo.x)[c] - 1e-4f) << v << " " << c;
                    EXPECT_LE(vertices[v].position[c], (&hi.x)[c] + 1e-4f) << v << " " << c;
                }
        }

        std::vector<int32_t> m_Assets;
    };
}

TEST_F(ParticleBoundsTest, StretchedTailsAreInsideTheBounds)
{
    ParticleSystemRenderer* renderer = nullptr;
    ParticleSystem& system = SteppedSystem(kParticleRenderStretched, renderer);
    Step(system);
    ASSERT_GT(system.GetParticleCount(), 20u);
    const std::vector<BoundsVertex> vertices = Vertices(system, *renderer, 4);
    ExpectInside(system, vertices);
    // The tails reach well past the heads: the particles alone would not hold them.
    const ParticleSystemParticles& ps = system.GetParticles();
    float headsLo = INFINITY, drawnLo = INFINITY;
    // A whole size is taken off, more than a quad reaches from its centre, so a drawn vertex 0.5
    // below this can only come from the stretching.
    for (size_t i = 0; i < ps.array_size(); ++i)
        headsLo = std::min(headsLo, ps.position[2][i] - ps.startSize[0][i]);
    for (const BoundsVertex& v : vertices)
        drawnLo = std::min(drawnLo, v.position[2]);
    EXPECT_LT(drawnLo, headsLo - 0.5f);

    // A local system simulated in closed form: the bounds from the settings hold the tails too.
    ParticleSystem& local = SteppedSystem(kParticleRenderStretched, renderer);
    local.GetReadOnlyState().moveWithTransform = 0;
    // At 100 particles a second, the 0.5 s simulated below adds about 50 to the burst of 30.
    // SteppedSystem has already redirected renderer to this second system's one.
    local.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 100.0f);
    local.Simulate(kParticleSimulateFixedStep | kParticleSimulateRestart, 0.5f);
    ASSERT_GT(local.GetParticleCount(), 20u);
    ExpectInside(local, Vertices(local, *renderer, 4));
}

TEST_F(ParticleBoundsTest, MeshParticlesAreInsideTheBounds)
{
    ParticleSystemRenderer* renderer = nullptr;
    ParticleSystem& system = SteppedSystem(kParticleRenderMesh, renderer);
    // A triangle reaching 3 units from its origin along y.
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Recorded at once, so that the mesh is destroyed even if an assertion below ends the test
    // early.
    m_Assets.push_back(mesh->GetInstanceID());
    // Scaled by the largest size, 1.5, the far corner lies 4.5 units from the particle, so bounds
    // padded by the size alone would cut it off.
    const Vector3f positions[3] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}};
    const Vector3f normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const Vector2f uvs[3] = {{0, 0}, {1, 0}, {0, 1}};
    const int32_t triangle[3] = {0, 1, 2};
    mesh->SetPositions(positions, 3);
    mesh->SetNormals(normals, 3);
    mesh->SetUVs(0, uvs, 3);
    mesh->SetTriangles(triangle, 3);
    mesh->RecalculateBounds();
    renderer->SetMesh(0, mesh);
    Step(system);
    ASSERT_GT(system.GetParticleCount(), 20u);
    ExpectInside(system, Vertices(system, *renderer, 3));
}

TEST_F(ParticleBoundsTest, LightsWidenTheBoundsButNeverBelowTheParticles)
{
    // No template light and a range multiplier of 0 or 4: the particles stay inside, and the range
    // widens the box.
    float width[2] = {0.0f, 0.0f};
    const float multipliers[2] = {0.0f, 4.0f};
    for (int k = 0; k < 2; ++k)
    {
        // Both passes build the system from the same seed and destroy it at the end, so the
        // multiplier is the only difference between the two widths.
        ParticleSystemRenderer* renderer = nullptr;
        ParticleSystem& system = SteppedSystem(kParticleRenderBillboard, renderer);
        system.GetModules().lights.enabled = true;
        system.GetModules().lights.rangeCurve.Reset(kMMCScalar, multipliers[k]);
        Step(system);
        ASSERT_GT(system.GetParticleCount(), 20u);
        ExpectInside(system, Vertices(system, *renderer, 4));
        width[k] = system.GetState().boundsMax.x - system.GetState().boundsMin.x;
        DestroyRoots();
    }
    EXPECT_GT(width[1], width[0] + 4.0f);
}
