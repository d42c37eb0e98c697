// Mesh particle tests' fixture: a triangle mesh, particles filled by hand, the vertex layout the renderer
// writes, and a recording device that keeps the mesh draws.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/ParticleSystem/Modules/UVModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleRendererTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Random/rand.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace ParticleMeshParticleTests
{
    // Generate copies the job's raw output bytes straight over an array of these, so member order
    // and sizes must match the stream list and stride that MeshParticleFixture sets.
    struct MeshParticleVertex
    {
        float position[3];
        float normal[3];
        uint8_t color[4];
        float uv[2];
    };
    // 12 + 12 + 4 + 8 bytes with no padding. The same 36 is set as vertexStride in the fixture, so
    // the two change together.
    static_assert(sizeof(MeshParticleVertex) == 36, "position, normal, colour, one UV set");

    // The new mesh's instance ID goes into `assets`, and whoever owns that list destroys the mesh;
    // ParticleMeshRendererTest does so in TearDown.
    inline Mesh* NewMeshObject(std::vector<int32_t>& assets)
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        assets.push_back(mesh->GetInstanceID());
        return mesh;
    }

    // A right triangle in z = 0 with +z normals, half-grey vertex 2 and UVs at its corners.
    inline void FillTriangleMesh(Mesh& mesh)
    {
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const Vector3f normals[3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        // Vertex 2 makes the colour product visible: a particle byte of 0xC0 (192) becomes (129 *
        // 192) >> 8 = 96 there and stays 192 at the white vertices.
        const ColorRGBA32 colors[3] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
            ColorRGBA32(128, 128, 128, 255)};
        const Vector2f uvs[3] = {{0, 0}, {1, 0}, {0, 1}};
        const int32_t triangle[3] = {0, 1, 2};
        // Positions go in before the triangles, since indices are range-checked against the
        // vertices present. The bounds come last, giving (0, 0, 0) to (1, 1, 0).
        mesh.SetPositions(positions, 3);
        mesh.SetNormals(normals, 3);
        mesh.SetColors(colors, 3);
        mesh.SetUVs(0, uvs, 3);
        mesh.SetTriangles(triangle, 3);
        mesh.RecalculateBounds();
    }

    // Gives n identical resting particles at the origin, half way through life; callers then
    // change only the values they test. Only the x size is written, so a test that turns on 3D
    // size fills y and z itself.
    inline void FillParticles(ParticleSystemParticles& ps, size_t n)
    {
        // Reserving the rounded count first keeps the writes past n inside the storage: n = 5
        // fills 8 slots while array_size() stays 5. Code that works on four particles at a time
        // then reads defined values in the spare slots.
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
            ps.startSize[0].data()[i] = 2.0f;
            // In little-endian memory these are the bytes C0 40 80 FF, the order in which they
            // appear in MeshParticleVertex::color.
            ps.color.data()[i] = 0xFF8040C0u;
            // Seeds differ per particle, so draws made from them can differ too.
            ps.randomSeed.data()[i] = uint32_t(99 + i);
            ps.agePercent.data()[i] = 50.0f;
            ps.invStartLifetime.data()[i] = 1.0f;
        }
    }

    struct MeshParticleFixture
    {
        explicit MeshParticleFixture(std::vector<int32_t>& assets) : ps(kMemParticles)
        {
            mesh = NewMeshObject(assets);
            FillTriangleMesh(*mesh);
            FillParticles(ps, 2);
            // Particle 0 sits at (5, 0, 0) and particle 1 at (0, 5, 0). With size 2, mesh vertex 1
            // lands at (7, 0, 0) for the first and (2, 5, 0) for the second.
            ps.position[0].data()[0] = 5.0f;
            ps.position[1].data()[1] = 5.0f;
            const uint8_t streams[] = {0, 1, 3, 4, kParticleStreamEnd};
            std::memcpy(settings.activeStreams, streams, sizeof(streams));
            settings.vertexStride = 36;
            settings.uvChannelCount = 1;
            settings.renderMode = kParticleRenderMesh;
            settings.renderAlignment = kParticleAlignWorld;
            // Taken once here, so a test that edits the mesh later still runs with these bounds.
            // They scale the pivot: 1 * width 1 * size 2 moves x from 5 to 7.
            settings.meshBoundsMin = mesh->GetBounds().GetMin();
            settings.meshBoundsMax = mesh->GetBounds().GetMax();
        }

        // A custom stream list with the layout figures the renderer works out for it.
        void SetCustomStreams(const std::vector<uint8_t>& streams, uint16_t customBytes, uint16_t stride,
            uint16_t uvChannels)
        {
            // The list must leave room in activeStreams for the terminator written after it. The
            // caller works out the byte figures; nothing here derives them from the streams.
            std::memset(settings.activeStreams, 0, sizeof(settings.activeStreams));
            std::memcpy(settings.activeStreams, streams.data(), streams.size());
            settings.activeStreams[streams.size()] = kParticleStreamEnd;
            settings.useCustomVertexStreams = true;
            settings.customByteCount = customBytes;
            settings.vertexStride = stride;
            settings.uvChannelCount = uvChannels;
        }

        // The vertex bytes of every particle in the settings' layout, in an output of `bytes` bytes
        // first filled with `fill`.
        std::vector<uint8_t> GenerateBytes(size_t bytes, uint8_t fill = 0)
        {
            ParticleGeometryMeshList list;
            list.meshCount = 1;
            // The shared data acquired here is held until list.Release() below, which must come
            // after the job has read the vertices and indices.
            list.meshes[0].data = mesh->AcquireSharedMeshData();
            list.meshes[0].indexFormat = list.meshes[0].data->indexFormat;
            list.meshes[0].indexCount = list.meshes[0].data->GetIndexCount();
            list.meshes[0].indices = list.meshes[0].data->indexBuffer.data();
            const uint32_t n = uint32_t(ps.array_size());
            // One triangle of three vertices per particle, so `bytes` must be at least 3 * n *
            // vertexStride.
            list.totalVertices = 3 * n;
            list.totalIndices = 3 * n;
            std::vector<uint8_t> out(bytes, fill);
            // The fill value makes an index the job did not write stand out, as the expected ones
            // are small.
            indices.assign(list.totalIndices, 0xFFFF);
            ParticleGeometryScratch scratch;
            scratch.Allocate(n, false, false);
            PrepareJobParams(params, settings, ps, nullptr, scratch);
            GenerateMeshParticles(list, params, ps, n, scratch, settings, nullptr, out.data(),
                reinterpret_cast<uint8_t*>(indices.data()));
            scratch.Free();
            list.Release();
            return out;
        }

        // Valid only while the layout is the 36-byte one; after SetCustomStreams use
        // GenerateBytes. Particle i owns elements 3i to 3i + 2, so v[4] is mesh vertex 1 of
        // particle 1.
        std::vector<MeshParticleVertex> Generate()
        {
            std::vector<MeshParticleVertex> out(3 * ps.array_size());
            const std::vector<uint8_t> bytes = GenerateBytes(out.size() * sizeof(MeshParticleVertex));
            std::memcpy(static_cast<void*>(out.data()), bytes.data(), bytes.size());
            return out;
        }

        // Not owned: it lives until the asset list given to the constructor is destroyed.
        Mesh* mesh;
        ParticleSystemParticles ps;
        // Kept between calls, so a camera position set by a test is still there for the next one
        // unless params is reset.
        ParticleGeometryParams params;
        ParticleRendererSettings settings;
        // Output of the latest GenerateBytes call, as 16-bit indices.
        std::vector<uint16_t> indices;
    };

    inline void ExpectAt(const MeshParticleVertex& v, const Vector3f& p)
    {
        EXPECT_NEAR(p.x, v.position[0], 1e-4f);
        EXPECT_NEAR(p.y, v.position[1], 1e-4f);
        EXPECT_NEAR(p.z, v.position[2], 1e-4f);
    }

    // The tolerance is ten times that of ExpectAt; the normal matrix is scaled with an estimated
    // reciprocal square root.
    inline void ExpectNormal(const MeshParticleVertex& v, const Vector3f& n)
    {
        EXPECT_NEAR(n.x, v.normal[0], 1e-3f);
        EXPECT_NEAR(n.y, v.normal[1], 1e-3f);
        EXPECT_NEAR(n.z, v.normal[2], 1e-3f);
    }

    class ParticleMeshRendererTest : public ParticleTests::SceneTest
    {
    protected:
        void TearDown() override
        {
            // Scene objects go before the meshes their renderers refer to. IDs that no longer
            // resolve are skipped, and clearing the list lets a test call TearDown itself before
            // it destroys its device.
            DestroyRoots();
            for (int32_t id : m_Assets)
                if (Object* o = PPtr<Object>::FromInstanceID(id))
                    Object::DestroyObject(o);
            m_Assets.clear();
        }
        // Returns the renderer and hands the system back through `system`. No mesh is assigned, so
        // a test must call SetMesh before anything can be drawn.
        ParticleSystemRenderer& NewMeshRenderer(ParticleSystem*& system)
        {
            GameObject& go = NewRoot("mesh fx");
            ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(
                AddComponent(go, TypeOf<ParticleSystemRenderer>()));
            system = static_cast<ParticleSystem*>(AddComponent(go, TypeOf<ParticleSystem>()));
            // 1 selects world-space simulation; the bounds test sets 0 for local space.
            system->GetReadOnlyState().moveWithTransform = 1;
            renderer.SetRenderMode(kParticleRenderMesh);
            renderer.GetSettings().renderAlignment = kParticleAlignWorld;
            return renderer;
        }
        std::vector<int32_t> m_Assets;
    };

    class MeshParticleDrawDevice : public ParticleTests::ParticleDrawDevice
    {
    public:
        void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override
        {
            // Keeps the address, not a copy, so tests can check that the very sheet of the
            // renderer's block arrived. Entries accumulate over draws and are valid only while
            // their sheets live.
            sharedSheets.push_back(&properties);
        }
        std::vector<const ShaderPropertySheet*> sharedSheets;
    };
}
