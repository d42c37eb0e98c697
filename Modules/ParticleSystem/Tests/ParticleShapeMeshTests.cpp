// Particle shapes over mesh geometry: the primitive tables, placement on vertices, edges and triangles,
// mesh colours, and emission bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Tests/ParticleShapeTestSupport.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Testing/LogCapture.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

using namespace ParticleTests;
using namespace ParticleShapeTests;

namespace
{
    // A submesh by its index range and topology.
    struct ShapeTestSubMesh : SubMesh
    {
        ShapeTestSubMesh(uint32_t first, uint32_t count, int32_t kind)
        {
            firstByte = first;
            indexCount = count;
            topology = kind;
        }
    };

    // Geometry with positions (and optional normals and byte colours) in one interleaved stream.
    struct GeometryFixture
    {
        std::vector<Vector3f> positions;
        std::vector<Vector3f> normals;
        std::vector<ColorRGBA32> colors;

        SharedMeshData* Make(const std::vector<uint16_t>& indices, const std::vector<SubMesh>& subs) const
        {
            SharedMeshData* g = SharedMeshData::Create(kMemParticles);
            VertexChannelsInfo channels{};
            channels.channels[kVertexPosition] = {0, 0, kVertexFormatFloat32, 3};
            uint8_t offset = 12;
            if (!normals.empty())
            {
                channels.channels[kVertexNormal] = {0, offset, kVertexFormatFloat32, 3};
                offset += 12;
            }
            if (!colors.empty())
                channels.channels[kVertexColor] = {0, offset, kVertexFormatUNorm8, 4};
            g->vertexData.SetChannelsAndCount(channels, static_cast<uint32_t>(positions.size()));
            const uint32_t stride = g->vertexData.GetStream(0).stride;
            g->vertexData.AllocateData(uint64_t(stride) * positions.size());
            for (size_t v = 0; v < positions.size(); ++v)
            {
                uint8_t* p = g->vertexData.GetData() + v * stride;
                std::memcpy(p, &positions[v], 12);
                if (!normals.empty())
                    std::memcpy(p + 12, &normals[v], 12);
                if (!colors.empty())
                    std::memcpy(p + offset, &colors[v], 4);
            }
            g->indexBuffer.resize_initialized(indices.size() * 2);
            if (!indices.empty())
                std::memcpy(g->indexBuffer.data(), indices.data(), indices.size() * 2);
            for (const SubMesh& s : subs)
                g->subMeshes.push_back(s);
            return g;
        }
    };

    // Hands the geometry to the module (which keeps its own reference) and drops ours.
    void UseGeometry(ShapeModule& shape, SharedMeshData* g, int32_t type = kShapeMesh)
    {
        shape.type = type;
        shape.SetSourceGeometry(g, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
        ReleaseShapeGeometry(g);
        shape.PrepareForUpdate(0, Matrix4x4f::identity);
    }
}

TEST(ParticleShape, PrimitiveTablesFromGeometry)
{
    GeometryFixture fixture;
    fixture.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 1, 0), Vector3f(2, 1, 0)};
    using Sub = ShapeTestSubMesh;
    {
        // No indices: a line strip through the vertices in order, even under a topology with no
        // sampling of its own.
        ShapeModule shape(kMemParticles);
        LogCapture log;
        UseGeometry(shape, fixture.Make({}, {Sub{0, 0, 2}}));
        EXPECT_FALSE(log.Contains("is not valid"));
        ASSERT_EQ(4u, shape.primitives.size());
        EXPECT_EQ(2, shape.primitiveKind);
        EXPECT_EQ(3u, shape.primitives[3].a);
        EXPECT_EQ(4u, shape.primitives[3].b);
        EXPECT_EQ(4u, shape.primitives[3].c);
        EXPECT_FLOAT_EQ(1.0f + std::sqrt(2.0f) + 1.0f + 1.0f, shape.totalSize);
    }
    {
        // A strip 0 1 2 2 3 4: the first window, and the fourth with its first two swapped.
        ShapeModule shape(kMemParticles);
        UseGeometry(shape, fixture.Make({0, 1, 2, 2, 3, 4}, {Sub{0, 6, 1}}));
        ASSERT_EQ(2u, shape.primitives.size());
        EXPECT_EQ(3, shape.primitiveKind);
        EXPECT_EQ(0u, shape.primitives[0].a);
        EXPECT_EQ(3u, shape.primitives[1].a);
        EXPECT_EQ(2u, shape.primitives[1].b);
        EXPECT_EQ(4u, shape.primitives[1].c);
        EXPECT_FLOAT_EQ(0.5f, shape.primitives[0].size);
    }
    {
        // One submesh of three by material index: its ordinal is 0. A mixed mesh ends as segments.
        ShapeModule shape(kMemParticles);
        shape.useMeshMaterialIndex = true;
        shape.meshMaterialIndex = 2;
        UseGeometry(shape, fixture.Make({0, 1, 2, 1, 3, 2, 3, 4}, {Sub{0, 3, 0}, Sub{6, 3, 0}, Sub{12, 2, 3}}));
        ASSERT_EQ(1u, shape.primitives.size());
        EXPECT_EQ(0u, shape.primitives[0].subMesh);
        EXPECT_EQ(3u, shape.primitives[0].a);
        EXPECT_EQ(1u, shape.subMeshColors.size());
        shape.useMeshMaterialIndex = false;
        shape.ReleaseUpdateData();
        shape.PrepareForUpdate(0, Matrix4x4f::identity);
        ASSERT_EQ(3u, shape.primitives.size());
        EXPECT_EQ(2, shape.primitiveKind);
        EXPECT_EQ(2u, shape.primitives[2].subMesh);
        EXPECT_EQ(3u, shape.subMeshColors.size());
        shape.ReleaseUpdateData();
    }
    {
        // Quads cannot be sampled: a warning and no tables, so nothing is emitted.
        ShapeModule shape(kMemParticles);
        LogCapture log;
        UseGeometry(shape, fixture.Make({0, 1, 3, 2}, {Sub{0, 4, 2}}));
        EXPECT_TRUE(log.Contains(
            "Mesh used in Particle System Shape Module is not valid, possibly due to missing read/write flag"));
        EXPECT_TRUE(shape.primitives.empty());
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 4);
        EXPECT_EQ(Vector3f(0, 0, 0), PositionOf(ps, 0));
        EXPECT_EQ(0u, shape.emittedParticleCount);
    }
    {
        // Indices past the vertices or past the index data are left out instead of read.
        ShapeModule shape(kMemParticles);
        UseGeometry(shape, fixture.Make({0, 1, 9, 0, 1, 2}, {Sub{0, 6, 0}, Sub{8, 30, 0}}));
        ASSERT_EQ(1u, shape.primitives.size());
        EXPECT_EQ(2u, shape.primitives[0].c);
    }
    {
        // Vertex data too short for its vertex count is not read: the geometry is not valid.
        ShapeModule shape(kMemParticles);
        SharedMeshData* g = fixture.Make({0, 1, 2}, {Sub{0, 3, 0}});
        g->vertexData.SetChannelsAndCount(g->vertexData.GetChannels(), 6);
        g->vertexData.AllocateData(36);
        LogCapture log;
        UseGeometry(shape, g);
        EXPECT_TRUE(shape.primitives.empty());
        EXPECT_EQ(1u, log.Count());
    }
    {
        // The material index is kept within the submeshes.
        ShapeModule shape(kMemParticles);
        shape.meshMaterialIndex = 7;
        UseGeometry(shape, fixture.Make({0, 1, 2, 1, 3, 2}, {Sub{0, 3, 0}, Sub{6, 3, 0}}));
        EXPECT_EQ(1, shape.meshMaterialIndex);
        shape.ReleaseUpdateData();
    }
    {
        // Triangle placement with nothing to spawn on warns at every update.
        ShapeModule shape(kMemParticles);
        shape.type = kShapeMesh;
        shape.placementMode = kMeshPlacementTriangle;
        LogCapture log;
        shape.PrepareForUpdate(5, Matrix4x4f::identity);
        shape.PrepareForUpdate(5, Matrix4x4f::identity);
        EXPECT_EQ(2u, log.Count());
        EXPECT_TRUE(log.Contains("Particle System is trying to spawn on a mesh with zero surface area"));
    }
}

TEST(ParticleShape, MeshPlacementOnVerticesEdgesAndTriangles)
{
    GeometryFixture fixture;
    fixture.positions = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0)};
    using Sub = ShapeTestSubMesh;
    const std::vector<uint16_t> triangle = {0, 1, 2};

    // Vertex loop over 3 vertices, two batches of 2: vertices 0, 1, then 2, 0. No normals: +z.
    {
        ShapeModule shape(kMemParticles);
        shape.meshSpawn.mode = kMultiModeLoop;
        UseGeometry(shape, fixture.Make(triangle, {Sub{0, 3, 0}}));
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 2);
        EmitFresh(shape, ps, 2);
        const Vector3f expected[4] = {fixture.positions[0], fixture.positions[1], fixture.positions[2],
            fixture.positions[0]};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(expected[i], PositionOf(ps, size_t(i))) << i;
            EXPECT_EQ(Vector3f(0, 0, 1), VelocityOf(ps, size_t(i))) << i;
        }
        shape.ReleaseUpdateData();
    }
    // Ping-pong over 5 vertices from a counter of 3: 3, 4, 4, 3.
    {
        GeometryFixture line;
        for (int k = 0; k < 5; ++k)
            line.positions.push_back(Vector3f(float(k), 0, 0));
        ShapeModule shape(kMemParticles);
        shape.meshSpawn.mode = kMultiModePingPong;
        UseGeometry(shape, line.Make({}, {Sub{0, 0, 0}}));
        shape.emittedParticleCount = 3;
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 4);
        const float xs[4] = {3, 4, 4, 3};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(xs[i], ps.position[0][size_t(i)]) << i;
        EXPECT_EQ(7u, shape.emittedParticleCount);
    }
    // Edges: every position on the triangle's perimeter, spread by length; normal offset along +z.
    {
        ShapeModule shape(kMemParticles);
        shape.placementMode = kMeshPlacementEdge;
        shape.meshNormalOffset = 0.5f;
        UseGeometry(shape, fixture.Make(triangle, {Sub{0, 3, 0}}));
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 10000);
        int onHypotenuse = 0;
        for (size_t i = 0; i < 10000; ++i)
        {
            const Vector3f p = PositionOf(ps, i);
            const bool onEdge = std::fabs(p.y) < 1e-4f || std::fabs(p.x) < 1e-4f || std::fabs(p.x + p.y - 2.0f) < 1e-4f;
            EXPECT_TRUE(onEdge && p.z == 0.5f && p.x >= -1e-4f && p.y >= -1e-4f) << i;
            onHypotenuse += std::fabs(p.x + p.y - 2.0f) < 1e-4f && p.x > 1e-3f && p.y > 1e-3f ? 1 : 0;
        }
        // The triangle covers all three edges of its perimeter evenly by parameter (a thirds each).
        EXPECT_NEAR(1.0f / 3.0f, onHypotenuse / 10000.0f, 0.02f);
        // Evenly spread along the edges: the fraction 0.5 of a triangle is halfway from b to c.
        shape.meshSpawn.mode = kMultiModePingPong;
        shape.meshSpawnPhase = shape.previousMeshSpawnPhase = 0.5f;
        EmitFresh(shape, ps, 1);
        EXPECT_NEAR(1.0f, ps.position[0][10000], 1e-4f);
        EXPECT_NEAR(1.0f, ps.position[1][10000], 1e-4f);
        shape.ReleaseUpdateData();
    }
    // Triangles: inside, area-weighted between two triangles of areas 2 and 6.
    {
        GeometryFixture two;
        two.positions = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 2, 0), Vector3f(10, 0, 0),
            Vector3f(14, 0, 0), Vector3f(10, 3, 0)};
        ShapeModule shape(kMemParticles);
        shape.placementMode = kMeshPlacementTriangle;
        shape.meshSpawn.mode = kMultiModeLoop;
        UseGeometry(shape, two.Make({0, 1, 2, 3, 4, 5}, {Sub{0, 6, 0}}));
        EXPECT_FLOAT_EQ(8.0f, shape.totalSize);
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 40000);
        int second = 0;
        for (size_t i = 0; i < 40000; ++i)
        {
            const Vector3f p = PositionOf(ps, i);
            if (p.x >= 10.0f - 1e-4f)
            {
                ++second;
                EXPECT_TRUE(p.y >= -1e-4f && (p.x - 10.0f) / 4.0f + p.y / 3.0f <= 1.0f + 1e-4f) << i;
            }
            else
                EXPECT_TRUE(p.x >= -1e-4f && p.y >= -1e-4f && p.x + p.y <= 2.0f + 1e-4f) << i;
        }
        EXPECT_NEAR(0.75f, second / 40000.0f, 0.01f);
        shape.ReleaseUpdateData();
    }
}

TEST(ParticleShape, MeshColoursTintOrKill)
{
    GeometryFixture fixture;
    fixture.positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
    fixture.normals = {Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)};
    fixture.colors = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 0, 0), ColorRGBA32(0, 0, 0, 0)};
    using Sub = ShapeTestSubMesh;
    {
        ShapeModule shape(kMemParticles);
        shape.meshSpawn.mode = kMultiModeLoop;
        UseGeometry(shape, fixture.Make({0, 1, 2}, {Sub{0, 3, 0}}));
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 3);
        // The first vertex tints red; transparent vertices kill their particles at once.
        EXPECT_TRUE(UnpackParticleColor32(ps.color[0]) == ColorRGBA32(255, 0, 0, 255));
        EXPECT_LT(ps.agePercent[0], 100.0f);
        EXPECT_GT(ps.agePercent[1], 100.0f);
        EXPECT_GT(ps.agePercent[2], 100.0f);
        EXPECT_EQ(Vector3f(1, 0, 0), VelocityOf(ps, 0));
        shape.ReleaseUpdateData();
    }
    {
        // Without mesh colours the same particles keep their colour and live; the submesh colour
        // table (a renderer's material colour) tints instead.
        ShapeModule shape(kMemParticles);
        shape.useMeshColors = false;
        shape.placementMode = kMeshPlacementTriangle;
        UseGeometry(shape, fixture.Make({0, 1, 2}, {Sub{0, 3, 0}}));
        shape.SetSubMeshColor(0, ColorRGBA32(0, 0, 255, 255));
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 8);
        for (size_t i = 0; i < 8; ++i)
        {
            EXPECT_TRUE(UnpackParticleColor32(ps.color[i]) == ColorRGBA32(0, 0, 255, 255)) << i;
            EXPECT_LT(ps.agePercent[i], 100.0f) << i;
        }
        shape.ReleaseUpdateData();
    }
}

TEST(ParticleShape, EmissionBounds)
{
    struct Case
    {
        const char* name;
        std::function<void(ShapeModule&)> setup;
        float d0, d1;
        Vector3f lo, hi;
    };
    const Case cases[] = {
        {"sphere",
            [](ShapeModule& s) {
                s.type = kShapeSphere;
                s.radius.value = 2.0f;
            },
            0.0f, 3.0f, Vector3f(-5, -5, -5), Vector3f(5, 5, 5)},
        // A box widens along +z only.
        {"box",
            [](ShapeModule& s) {
                s.type = kShapeBox;
                s.scale = Vector3f(2, 1, 1);
            },
            0.0f, 4.0f, Vector3f(-1, -0.5f, -0.5f), Vector3f(1, 0.5f, 4.5f)},
        {"cone of angle 0", [](ShapeModule& s) { s.angle = 0.0f; }, 0.0f, 10.0f, Vector3f(-1, -1, 0),
            Vector3f(1, 1, 10)},
        {"edge", [](ShapeModule& s) { s.type = kShapeEdge; }, 0.0f, 2.0f, Vector3f(-1, -0.1f, -0.1f),
            Vector3f(1, 2.1f, 0.1f)},
        // A random direction widens every way, with the slower (negative) distance made positive.
        {"random sphere",
            [](ShapeModule& s) {
                s.type = kShapeSphere;
                s.randomDirectionAmount = 0.1f;
            },
            -2.0f, 1.0f, Vector3f(-2, -2, -2), Vector3f(2, 2, 2)},
        // A retired value keeps the incoming box, transformed and scaled but not widened.
        {"retired",
            [](ShapeModule& s) {
                s.type = 3;
                s.position = Vector3f(1, 0, 0);
            },
            5.0f, 5.0f, Vector3f(1.5f, 0.5f, 0.5f), Vector3f(1.5f, 0.5f, 0.5f)},
        {"rotated edge",
            [](ShapeModule& s) {
                s.type = kShapeEdge;
                s.rotation = Vector3f(0, 0, 90.0f);
            },
            0.0f, 2.0f, Vector3f(-2.1f, -1, -0.1f), Vector3f(0.1f, 1, 0.1f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapeModule shape(kMemParticles);
        c.setup(shape);
        Vector3f lo(0.5f, 0.5f, 0.5f), hi(0.5f, 0.5f, 0.5f);
        float d[2] = {c.d0, c.d1};
        shape.ExpandBounds(lo, hi, Vector3f(1, 1, 1), d);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR((&c.lo.x)[k], (&lo.x)[k], 1e-4f) << k;
            EXPECT_NEAR((&c.hi.x)[k], (&hi.x)[k], 1e-4f) << k;
        }
    }
    // The shape scale multiplies the box.
    ShapeModule shape(kMemParticles);
    shape.type = kShapeSphere;
    Vector3f lo, hi;
    float d[2] = {0.0f, 0.0f};
    shape.ExpandBounds(lo, hi, Vector3f(2, 1, 3), d);
    EXPECT_EQ(Vector3f(-2, -1, -3), lo);
    EXPECT_EQ(Vector3f(2, 1, 3), hi);
}
