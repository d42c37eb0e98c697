// The shape module: stored settings and older layouts, where each primitive shape places particles
// and where it sends them, the arc, radius and mesh-spawn modes, the texture tint and clip,
// sampling on mesh-like geometry and the emission bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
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

namespace
{
    constexpr float kPiF = 3.14159265f;

    // n fresh particles at the origin, moving along +z, white and newborn.
    void AddFreshParticles(ParticleSystemParticles& ps, size_t n)
    {
        ParticleBufferContext context;
        context.maxNumParticles = 1 << 22;
        size_t first = 0, added = 0;
        const size_t a = AddParticles(context, ps, n, first, added);
        for (size_t i = a; i < RoundUpToFour(a + added); ++i)
        {
            for (int c = 0; c < 3; ++c)
                ps.position[c].data()[i] = ps.velocity[c].data()[i] = 0.0f;
            ps.velocity[2].data()[i] = 1.0f;
            ps.agePercent.data()[i] = 0.0f;
            ps.invStartLifetime.data()[i] = 1.0f;
            ps.color.data()[i] = 0xFFFFFFFFu;
        }
        CommitAddedParticles(context, ps, a, first, added);
    }

    // Emits n particles from a fresh buffer with an identity emitter and unit shape scale.
    void EmitFresh(ShapeModule& shape, ParticleSystemParticles& ps, size_t n, uint32_t batch = 0)
    {
        const size_t first = ps.array_size();
        AddFreshParticles(ps, n);
        const Matrix4x4f identity(Matrix4x4f::IdentityTag{});
        shape.Start(ps, identity, Vector3f(1.0f, 1.0f, 1.0f), ShapeEmitTiming(), first, true,
            batch ? batch : static_cast<uint32_t>(n));
    }

    Vector3f PositionOf(const ParticleSystemParticles& ps, size_t i)
    {
        return Vector3f(ps.position[0][i], ps.position[1][i], ps.position[2][i]);
    }
    Vector3f VelocityOf(const ParticleSystemParticles& ps, size_t i)
    {
        return Vector3f(ps.velocity[0][i], ps.velocity[1][i], ps.velocity[2][i]);
    }
    float AngleDegrees(const Vector3f& p)
    {
        float a = std::atan2(p.y, p.x) * 180.0f / kPiF;
        return a < -0.01f ? a + 360.0f : a;
    }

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

TEST(ParticleShape, DefaultsConstructionAndReset)
{
    ShapeModule shape(kMemParticles);
    EXPECT_TRUE(shape.enabled);
    EXPECT_EQ(kShapeCone, shape.type);
    EXPECT_EQ(25.0f, shape.angle);
    EXPECT_EQ(1.0f, shape.radius.value);
    EXPECT_EQ(360.0f, shape.arc.value);
    EXPECT_EQ(0.0f, shape.meshSpawn.value);
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), shape.scale);
    EXPECT_TRUE(shape.useMeshColors);
    EXPECT_EQ(3, shape.textureClipChannel);
    EXPECT_EQ(kMMCScalar, shape.arc.speed.minMaxState);
    EXPECT_EQ(1.0f, shape.arc.speed.scalar);
    // Every generator starts from seed 0 and runs the same sequence until reseeded.
    EXPECT_EQ(0u, shape.random.words[0][0]);
    EXPECT_EQ(1900727103u, shape.random.words[3][3]);
    uint32_t w[4];
    for (int k = 0; k < 5; ++k)
    {
        StepRand4(shape.random, w);
        EXPECT_TRUE(w[0] == w[1] && w[1] == w[2] && w[2] == w[3]);
    }
    shape.ResetSeed(10);
    StepRand4(shape.random, w);
    Rand lane1(10 + 367);
    EXPECT_EQ(lane1.Get(), w[1]);

    // Reset restores the settings and keeps the object references.
    shape.mesh.instanceID = 42;
    shape.texture = PPtr<Texture2D>::FromInstanceID(77);
    shape.type = kShapeBox;
    shape.arc.mode = kMultiModeLoop;
    shape.ResetDefaults();
    EXPECT_EQ(kShapeCone, shape.type);
    EXPECT_EQ(kMultiModeRandom, shape.arc.mode);
    EXPECT_EQ(42, shape.mesh.instanceID);
    EXPECT_EQ(77, shape.texture.GetInstanceID());
}

TEST(ParticleShape, StoredRoundTripAndClamps)
{
    ShapeModule source(kMemParticles), copy(kMemParticles);
    source.type = kShapeDonut;
    source.radius.value = 3.0f;
    source.radius.mode = kMultiModePingPong;
    source.radius.spread = 0.25f;
    source.arc.speed.Reset(kMMCTwoConstants, 4.0f);
    source.donutRadius = 0.5f;
    source.boxThickness = Vector3f(0.1f, 0.2f, 0.3f);
    source.rotation = Vector3f(10.0f, 20.0f, 30.0f);
    source.placementMode = kMeshPlacementTriangle;
    source.meshSpawn.mode = kMultiModeLoop;
    source.alignToDirection = true;
    source.useMeshColors = false;
    source.textureBilinearFiltering = true;
    source.textureUVChannel = 5;
    source.randomPositionAmount = 1.5f;
    RoundTrip(source, copy);
    EXPECT_EQ(kShapeDonut, copy.type);
    EXPECT_EQ(3.0f, copy.radius.value);
    EXPECT_EQ(kMultiModePingPong, copy.radius.mode);
    EXPECT_EQ(0.25f, copy.radius.spread);
    EXPECT_EQ(kMMCTwoConstants, copy.arc.speed.minMaxState);
    EXPECT_EQ(0.5f, copy.donutRadius);
    EXPECT_EQ(Vector3f(0.1f, 0.2f, 0.3f), copy.boxThickness);
    EXPECT_EQ(Vector3f(10.0f, 20.0f, 30.0f), copy.rotation);
    EXPECT_EQ(kMeshPlacementTriangle, copy.placementMode);
    EXPECT_EQ(kMultiModeLoop, copy.meshSpawn.mode);
    EXPECT_TRUE(copy.alignToDirection);
    EXPECT_FALSE(copy.useMeshColors);
    EXPECT_TRUE(copy.textureBilinearFiltering);
    EXPECT_EQ(5, copy.textureUVChannel);
    EXPECT_EQ(1.5f, copy.randomPositionAmount);

    // The writer stores the value as it is and clamps afterwards; readers clamp what they read.
    source.angle = 120.0f;
    source.type = 25;
    source.arc.value = 400.0f;
    source.radius.value = -1.0f;
    source.radius.mode = 9;
    source.textureClipChannel = -2;
    const dynamic_array<uint8_t> bytes = WriteStreamed(source);
    EXPECT_EQ(90.0f, source.angle);
    float storedAngle = 0.0f;
    std::memcpy(&storedAngle, bytes.data() + 8, 4);
    EXPECT_EQ(120.0f, storedAngle);
    ReadStreamed(copy, bytes);
    EXPECT_EQ(20, copy.type);
    EXPECT_EQ(90.0f, copy.angle);
    EXPECT_EQ(360.0f, copy.arc.value);
    EXPECT_EQ(0.0001f, copy.radius.value);
    EXPECT_EQ(3, copy.radius.mode);
    EXPECT_EQ(0, copy.textureClipChannel);
    source.type = -3;
    RoundTrip(source, copy);
    EXPECT_EQ(0, copy.type);

    // The mesh-spawn record stores no value; radius and arc do.
    TypeTree tree(kMemTypeTree);
    TypeTreeBuilder builder(tree, 0);
    builder.BeginTransfer("Base", "ShapeModule", &source, 0);
    source.Transfer(builder);
    builder.EndTransfer();
    auto childNames = [&tree](const char* name) {
        std::set<std::string> names;
        for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
            if (std::string(field.Name()) == name)
                for (TypeTreeIterator c = field.Children(); c; c = c.Next())
                    names.insert(c.Name());
        return names;
    };
    EXPECT_EQ(0u, childNames("m_MeshSpawn").count("value"));
    EXPECT_EQ(1u, childNames("m_MeshSpawn").count("mode"));
    EXPECT_EQ(1u, childNames("radius").count("value"));
    EXPECT_EQ(1u, childNames("arc").count("value"));
}

namespace
{
    // A shape module as older versions stored it: plain radius and arc up to 3, box and mesh sizes
    // and the shell types up to 4, the random-direction switch up to 2.
    struct StoredOldShape
    {
        static const char* GetTypeString() { return "ShapeModule"; }
        int32_t version = 4;
        int32_t type = 0;
        float radiusThickness = 0.8f;
        float boxX = -1.0f;
        float meshScale = -1.0f;
        float radius = 2.0f;
        float arc = 90.0f;
        bool randomDirection = false;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(version);
            bool enabled = true;
            particle_serialize::TransferParticleBool(transfer, enabled, "enabled");
            transfer.Align();
            transfer.Transfer(type, "type");
            transfer.Transfer(radiusThickness, "radiusThickness");
            if (boxX >= 0.0f)
                transfer.Transfer(boxX, "boxX");
            if (meshScale >= 0.0f)
                transfer.Transfer(meshScale, "m_MeshScale");
            if (version <= 2)
            {
                particle_serialize::TransferParticleBool(transfer, randomDirection, "randomDirection");
                transfer.Align();
            }
            if (version <= 3)
            {
                transfer.Transfer(radius, "radius");
                transfer.Transfer(arc, "arc");
            }
            else
            {
                MultiModeParameter r(kMemParticles, true), a(kMemParticles, true);
                r.Reset(radius);
                a.Reset(arc);
                a.mode = kMultiModeLoop;
                transfer.Transfer(r, "radius");
                transfer.Transfer(a, "arc");
            }
        }
    };
}

TEST(ParticleShape, OlderVersionsAreConverted)
{
    struct Case
    {
        int32_t version, type;
        float boxX, meshScale;
        bool randomDirection;
        int32_t expectedType;
        float expectedThickness;
        Vector3f expectedScale;
        float expectedArc;
        int32_t expectedArcMode;
        float expectedRandomDirection;
    };
    const Case cases[] = {
        // Retired cone shell: a cone of the surface only.
        {4, 7, -1.0f, -1.0f, false, kShapeCone, 0.0f, Vector3f(1, 1, 1), 90.0f, kMultiModeLoop, 0.0f},
        // Sphere shell of version 3: a sphere of the surface, plain radius and arc, full arc.
        {3, 1, -1.0f, -1.0f, false, kShapeSphere, 0.0f, Vector3f(1, 1, 1), 360.0f, kMultiModeRandom, 0.0f},
        // A box keeps its size in the scale; missing sizes are 1.
        {4, kShapeBox, 2.0f, -1.0f, false, kShapeBox, 0.8f, Vector3f(2, 1, 1), 90.0f, kMultiModeLoop, 0.0f},
        {4, kShapeMesh, -1.0f, 3.0f, false, kShapeMesh, 0.8f, Vector3f(3, 3, 3), 90.0f, kMultiModeLoop, 0.0f},
        // Version 2: the random-direction switch becomes the full amount.
        {2, kShapeCircle, -1.0f, -1.0f, true, kShapeCircle, 0.8f, Vector3f(1, 1, 1), 90.0f, kMultiModeRandom, 1.0f},
        // Version 5 keeps a retired value as it is; spheres get the full arc.
        {5, 3, -1.0f, -1.0f, false, 3, 0.8f, Vector3f(1, 1, 1), 90.0f, kMultiModeLoop, 0.0f},
        {5, kShapeHemisphere, -1.0f, -1.0f, false, kShapeHemisphere, 0.8f, Vector3f(1, 1, 1), 360.0f, kMultiModeRandom,
            0.0f},
    };
    for (const Case& c : cases)
    {
        StoredOldShape stored;
        stored.version = c.version;
        stored.type = c.type;
        stored.boxX = c.boxX;
        stored.meshScale = c.meshScale;
        stored.randomDirection = c.randomDirection;
        ShapeModule shape(kMemParticles);
        ReadConverting(stored, shape);
        SCOPED_TRACE(testing::Message() << "version " << c.version << " type " << c.type);
        EXPECT_EQ(c.expectedType, shape.type);
        EXPECT_FLOAT_EQ(c.expectedThickness, shape.radiusThickness);
        EXPECT_EQ(c.expectedScale, shape.scale);
        EXPECT_EQ(2.0f, shape.radius.value);
        EXPECT_EQ(c.expectedArc, shape.arc.value);
        EXPECT_EQ(c.expectedArcMode, shape.arc.mode);
        EXPECT_EQ(c.expectedRandomDirection, shape.randomDirectionAmount);
    }
}

TEST(ParticleShape, RandomValueSnapsToTheStep)
{
    Rand4 random;
    InitRandState4(random, 5);
    std::set<float> seen;
    for (int k = 0; k < 2000; ++k)
    {
        float v[4];
        MultiModeParameter::RandomValue(random, 360.0f, 90.0f, v);
        seen.insert(v, v + 4);
    }
    // 360 only when the draw is exactly 1.
    seen.erase(360.0f);
    EXPECT_EQ((std::set<float>{0.0f, 90.0f, 180.0f, 270.0f}), seen);
}

// Each primitive shape over 100,000 seeded particles: positions, directions and spreads.
TEST(ParticleShape, PrimitiveShapesEmitOnTheirVolumeSurfaceOrEdge)
{
    struct Case
    {
        const char* name;
        std::function<void(ShapeModule&)> setup;
        // Checks one particle; returns false to fail.
        std::function<bool(const Vector3f& p, const Vector3f& v)> check;
        // Statistic over all particles, compared with its expected value.
        std::function<float(const Vector3f& p, const Vector3f& v)> statistic;
        float expected;
        float tolerance;
    };
    const float cos25 = std::cos(25.0f * kPiF / 180.0f);
    const Case cases[] = {
        {"sphere surface",
            [](ShapeModule& s) {
                s.type = kShapeSphere;
                s.radius.value = 2.0f;
                s.radiusThickness = 0.0f;
            },
            [](const Vector3f& p, const Vector3f& v) {
                return std::fabs(Magnitude(p) - 2.0f) < 2e-3f && Dot(Normalize(p), v) > 0.999f;
            },
            [](const Vector3f& p, const Vector3f&) { return p.z; }, 0.0f, 0.02f},
        {"sphere volume",
            [](ShapeModule& s) {
                s.type = kShapeSphere;
                s.radiusThickness = 1.0f;
            },
            [](const Vector3f& p, const Vector3f&) { return Magnitude(p) <= 1.0f + 2e-3f; },
            // Uniform over the ball: an eighth of the particles within half the radius.
            [](const Vector3f& p, const Vector3f&) { return Magnitude(p) < 0.5f ? 1.0f : 0.0f; }, 0.125f, 0.01f},
        {"hemisphere", [](ShapeModule& s) { s.type = kShapeHemisphere; },
            [](const Vector3f& p, const Vector3f& v) { return p.z >= 0.0f && v.z >= 0.0f && Magnitude(p) <= 1.002f; },
            [](const Vector3f&, const Vector3f& v) { return v.z; }, 0.5f, 0.01f},
        {"cone",
            [](ShapeModule& s) {
                s.type = kShapeCone;
                s.radius.value = 1.0f;
            },
            [cos25](const Vector3f& p, const Vector3f& v) {
                const float r = std::sqrt(p.x * p.x + p.y * p.y);
                return p.z == 0.0f && r <= 1.0f + 1e-4f && r >= std::sqrt(0.001f) - 1e-4f && v.z >= cos25 - 1e-3f;
            },
            // Uniform over the disc: a quarter within half the radius.
            [](const Vector3f& p, const Vector3f&) { return p.x * p.x + p.y * p.y < 0.25f ? 1.0f : 0.0f; }, 0.25f,
            0.01f},
        {"cone of angle 0",
            [](ShapeModule& s) {
                s.type = kShapeCone;
                s.angle = 0.0f;
            },
            [](const Vector3f&, const Vector3f& v) { return v == Vector3f(0.0f, 0.0f, 1.0f); }, nullptr, 0.0f, 0.0f},
        {"cone volume of length 0",
            [](ShapeModule& s) {
                s.type = kShapeConeVolume;
                s.length = 0.0f;
            },
            [](const Vector3f& p, const Vector3f&) { return p.z == 0.0f; }, nullptr, 0.0f, 0.0f},
        {"cone volume",
            [](ShapeModule& s) {
                s.type = kShapeConeVolume;
                s.length = 4.0f;
            },
            [cos25](const Vector3f& p, const Vector3f& v) {
                return p.z >= 0.0f && p.z <= 4.0f * 1.0f + 1e-3f && v.z >= cos25 - 1e-3f;
            },
            // Along the start direction by a uniform part of the length.
            [](const Vector3f& p, const Vector3f& v) { return p.z / v.z; }, 2.0f, 0.03f},
        {"circle ring",
            [](ShapeModule& s) {
                s.type = kShapeCircle;
                s.radiusThickness = 0.5f;
                s.radius.value = 2.0f;
            },
            [](const Vector3f& p, const Vector3f& v) {
                const float r = std::sqrt(p.x * p.x + p.y * p.y);
                return p.z == 0.0f && r >= 1.0f - 1e-3f && r <= 2.0f + 1e-3f && Dot(Normalize(p), v) > 0.999f;
            },
            // Uniform over the ring's area [1, 2]: (1.5^2 - 1) / (4 - 1) of it inside radius 1.5.
            [](const Vector3f& p, const Vector3f&) { return p.x * p.x + p.y * p.y < 2.25f ? 1.0f : 0.0f; },
            1.25f / 3.0f, 0.01f},
        {"edge",
            [](ShapeModule& s) {
                s.type = kShapeEdge;
                s.radius.value = 3.0f;
            },
            [](const Vector3f& p, const Vector3f& v) {
                return p.y == 0.0f && p.z == 0.0f && std::fabs(p.x) <= 3.0f && v == Vector3f(0.0f, 1.0f, 0.0f);
            },
            [](const Vector3f& p, const Vector3f&) { return p.x; }, 0.0f, 0.03f},
        {"donut surface",
            [](ShapeModule& s) {
                s.type = kShapeDonut;
                s.radius.value = 2.0f;
                s.donutRadius = 0.5f;
                s.radiusThickness = 0.0f;
            },
            [](const Vector3f& p, const Vector3f& v) {
                const float r = std::sqrt(p.x * p.x + p.y * p.y);
                const Vector3f centre(p.x / r * 2.0f, p.y / r * 2.0f, 0.0f);
                return std::fabs(Magnitude(p - centre) - 0.5f) < 1e-3f && Dot(Normalize(p - centre), v) > 0.999f;
            },
            [](const Vector3f& p, const Vector3f&) { return p.z; }, 0.0f, 0.01f},
        {"box", [](ShapeModule& s) { s.type = kShapeBox; },
            [](const Vector3f& p, const Vector3f& v) {
                return std::fabs(p.x) <= 0.5f && std::fabs(p.y) <= 0.5f && std::fabs(p.z) <= 0.5f &&
                    v == Vector3f(0.0f, 0.0f, 1.0f);
            },
            [](const Vector3f& p, const Vector3f&) { return p.x * p.x; }, 1.0f / 12.0f, 0.003f},
        {"box shell", [](ShapeModule& s) { s.type = kShapeBoxShell; },
            [](const Vector3f& p, const Vector3f&) {
                int onFace = 0;
                for (int c = 0; c < 3; ++c)
                    onFace += std::fabs((&p.x)[c]) == 0.5f ? 1 : 0;
                return onFace >= 1;
            },
            nullptr, 0.0f, 0.0f},
        {"box edge", [](ShapeModule& s) { s.type = kShapeBoxEdge; },
            [](const Vector3f& p, const Vector3f&) {
                int onFace = 0;
                for (int c = 0; c < 3; ++c)
                    onFace += std::fabs((&p.x)[c]) == 0.5f ? 1 : 0;
                return onFace >= 2;
            },
            nullptr, 0.0f, 0.0f},
        {"rectangle", [](ShapeModule& s) { s.type = kShapeRectangle; },
            [](const Vector3f& p, const Vector3f& v) {
                return p.z == 0.0f && std::fabs(p.x) <= 0.5f && std::fabs(p.y) <= 0.5f && v == Vector3f(0, 0, 1);
            },
            [](const Vector3f& p, const Vector3f&) { return p.y; }, 0.0f, 0.01f},
        {"sphere of arc 90",
            [](ShapeModule& s) {
                s.type = kShapeSphere;
                s.arc.value = 90.0f;
            },
            [](const Vector3f& p, const Vector3f&) { return AngleDegrees(p) <= 90.01f; },
            [](const Vector3f& p, const Vector3f&) { return AngleDegrees(p); }, 45.0f, 0.5f},
        {"random direction",
            [](ShapeModule& s) {
                s.type = kShapeBox;
                s.randomDirectionAmount = 1.0f;
            },
            [](const Vector3f&, const Vector3f& v) { return std::fabs(Magnitude(v) - 1.0f) < 1e-4f; },
            [](const Vector3f&, const Vector3f& v) { return v.z; }, 0.0f, 0.01f},
        {"random position",
            [](ShapeModule& s) {
                s.type = kShapeSphere;
                s.radius.value = 0.0f;
                s.randomPositionAmount = 2.0f;
            },
            [](const Vector3f& p, const Vector3f&) { return std::fabs(Magnitude(p) - 2.0f) < 1e-3f; },
            [](const Vector3f& p, const Vector3f&) { return p.x; }, 0.0f, 0.02f},
    };
    constexpr size_t kCount = 100000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapeModule shape(kMemParticles);
        c.setup(shape);
        shape.radius.value = std::max(shape.radius.value, 0.0001f);
        shape.ResetSeed(1234);
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, kCount);
        int failures = 0;
        double sum = 0.0;
        for (size_t i = 0; i < kCount; ++i)
        {
            const Vector3f p = PositionOf(ps, i), v = VelocityOf(ps, i);
            if (!c.check(p, v) && ++failures < 3)
                ADD_FAILURE() << "particle " << i << " at " << p.x << " " << p.y << " " << p.z << " moving " << v.x
                              << " " << v.y << " " << v.z;
            if (c.statistic)
                sum += c.statistic(p, v);
        }
        EXPECT_EQ(0, failures);
        if (c.statistic)
        {
            EXPECT_NEAR(c.expected, sum / double(kCount), c.tolerance);
        }
    }
}

TEST(ParticleShape, FirstValuesForAFixedSeedFollowTheDrawOrder)
{
    // A box draws x, y, z; a rectangle x, y; a sphere the angle, the height, then the depth. The
    // first particle uses generator 0, seeded with the system's seed itself.
    const uint32_t seed = 987654;
    {
        ShapeModule shape(kMemParticles);
        shape.type = kShapeBox;
        shape.ResetSeed(seed);
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 3);
        Rand r(seed);
        const float x = r.GetFloat() - 0.5f, y = r.GetFloat() - 0.5f, z = r.GetFloat() - 0.5f;
        EXPECT_EQ(Vector3f(x, y, z), PositionOf(ps, 0));
        // Three particles: the fourth slot is written, the count stays.
        EXPECT_EQ(3u, ps.array_size());
        Rand r3(seed + 3 * 367);
        EXPECT_EQ(r3.GetFloat() - 0.5f, ps.position[0].data()[3]);
    }
    {
        ShapeModule shape(kMemParticles);
        shape.type = kShapeRectangle;
        shape.ResetSeed(seed);
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 4);
        Rand r(seed + 367);
        const float x = r.GetFloat() - 0.5f, y = r.GetFloat() - 0.5f;
        EXPECT_EQ(Vector3f(x, y, 0.0f), PositionOf(ps, 1));
    }
    {
        ShapeModule shape(kMemParticles);
        shape.type = kShapeSphere;
        shape.radius.value = 2.0f;
        shape.ResetSeed(seed);
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 4);
        Rand r(seed);
        const float theta = r.GetFloat() * 2.0f * kPiF, u1 = r.GetFloat(), u2 = r.GetFloat();
        const float z = 2.0f * u1 - 1.0f, q = std::sqrt(1.0f - z * z);
        const float rho = std::cbrt(1.0f - u2);
        const Vector3f dir(q * std::cos(theta), q * std::sin(theta), z);
        const Vector3f p = PositionOf(ps, 0);
        // The fast cube root is good to about half a percent.
        EXPECT_NEAR(dir.x * 2.0f * rho, p.x, 6e-3f);
        EXPECT_NEAR(dir.y * 2.0f * rho, p.y, 6e-3f);
        EXPECT_NEAR(dir.z * 2.0f * rho, p.z, 6e-3f);
        EXPECT_NEAR(dir.x, ps.velocity[0][0], 1e-4f);
        EXPECT_NEAR(dir.z, ps.velocity[2][0], 1e-4f);
    }
}

TEST(ParticleShape, ArcAndRadiusModes)
{
    auto anglesOf = [](ShapeModule& shape, size_t n) {
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, n);
        std::vector<float> a;
        for (size_t i = 0; i < n; ++i)
            a.push_back(AngleDegrees(PositionOf(ps, i)));
        return a;
    };
    ShapeModule shape(kMemParticles);
    shape.type = kShapeCircle;
    shape.radiusThickness = 0.0f;
    // Even spread over a full circle divides by the batch, over a part by the batch less one.
    shape.arc.mode = kMultiModeEvenSpread;
    std::vector<float> a = anglesOf(shape, 4);
    const float quarter[4] = {0.0f, 90.0f, 180.0f, 270.0f};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(quarter[k], a[k], 0.01f) << k;
    shape.arc.value = 180.0f;
    a = anglesOf(shape, 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(45.0f * k, a[k], 0.01f) << k;
    EXPECT_NEAR(0.0f, anglesOf(shape, 1)[0], 0.01f);

    // Random with a spread of 0.25 over 180 degrees: only multiples of 45.
    shape.arc.mode = kMultiModeRandom;
    shape.arc.spread = 0.25f;
    for (float angle : anglesOf(shape, 1000))
    {
        const float r = std::fmod(angle + 0.01f, 45.0f);
        EXPECT_LT(r, 0.05f) << angle;
    }

    // Loop: a revolution a second; an update of 0.1 s spreads its particles back to 36 degrees
    // before the current phase.
    shape.arc.value = 360.0f;
    shape.arc.spread = 0.0f;
    shape.arc.mode = kMultiModeLoop;
    shape.AdvancePhases(0.0f, 0.5f);
    shape.AdvancePhases(0.0f, 0.1f);
    EXPECT_FLOAT_EQ(0.6f, shape.arcPhase);
    EXPECT_FLOAT_EQ(0.5f, shape.previousArcPhase);
    {
        ParticleSystemParticles ps(kMemParticles);
        AddFreshParticles(ps, 3);
        ShapeEmitTiming timing;
        timing.step = 0.5f;
        timing.offset = 0.0f;
        const Matrix4x4f identity(Matrix4x4f::IdentityTag{});
        shape.Start(ps, identity, Vector3f(1, 1, 1), timing, 0, false, 3);
        EXPECT_NEAR(216.0f, AngleDegrees(PositionOf(ps, 0)), 0.02f);
        EXPECT_NEAR(198.0f, AngleDegrees(PositionOf(ps, 1)), 0.02f);
        EXPECT_NEAR(180.0f, AngleDegrees(PositionOf(ps, 2)), 0.05f);
    }
    // Ping-pong folds back: phase 1.25 turns is 0.75 of the way back.
    shape.arc.mode = kMultiModePingPong;
    shape.arc.value = 180.0f;
    shape.arcPhase = shape.previousArcPhase = 0.75f;
    EXPECT_NEAR(90.0f, anglesOf(shape, 1)[0], 0.02f);
    // An arc of 0 gives the angle 0 rather than dividing by zero.
    shape.arc.value = 0.0f;
    EXPECT_NEAR(0.0f, anglesOf(shape, 1)[0], 0.01f);

    // The speed is taken at the curve's upper end: two constants (2, 5) advance 5 a second.
    shape.radius.speed.Reset(kMMCTwoConstants, 5.0f);
    shape.radius.speed.minScalar = 2.0f;
    shape.radiusPhase = 0.0f;
    shape.AdvancePhases(0.3f, 0.5f);
    EXPECT_FLOAT_EQ(2.5f, shape.radiusPhase);

    // Edge positions: even spread over radius 2 in a batch of 3 gives -2, 0, 2.
    ShapeModule edge(kMemParticles);
    edge.type = kShapeEdge;
    edge.radius.value = 2.0f;
    edge.radius.mode = kMultiModeEvenSpread;
    ParticleSystemParticles ps(kMemParticles);
    EmitFresh(edge, ps, 3);
    EXPECT_FLOAT_EQ(-2.0f, ps.position[0][0]);
    EXPECT_FLOAT_EQ(0.0f, ps.position[0][1]);
    EXPECT_FLOAT_EQ(2.0f, ps.position[0][2]);
    // Ping-pong at exactly one full length stays just below the end.
    edge.radius.mode = kMultiModePingPong;
    edge.radiusPhase = edge.previousRadiusPhase = 2.0f;
    EmitFresh(edge, ps, 1);
    EXPECT_NEAR(2.0f, ps.position[0][3], 1e-4f);
    EXPECT_LT(ps.position[0][3], 2.0f);
}

TEST(ParticleShape, TransformAlignmentAndRotationAxis)
{
    // Offset, rotation and scale of the shape, then the emitter's rotation and the shape scale.
    ShapeModule shape(kMemParticles);
    shape.type = kShapeEdge;
    shape.radius.mode = kMultiModeEvenSpread;
    shape.position = Vector3f(1.0f, 2.0f, 3.0f);
    shape.rotation = Vector3f(0.0f, 0.0f, 90.0f);
    shape.scale = Vector3f(2.0f, 1.0f, 1.0f);
    ParticleSystemParticles ps(kMemParticles);
    AddFreshParticles(ps, 2);
    Matrix4x4f emitter(Matrix4x4f::IdentityTag{});
    shape.Start(ps, emitter, Vector3f(1.0f, 1.0f, 3.0f), ShapeEmitTiming(), 0, false, 2);
    // x from -1 to 1 on the edge, scaled by 2 and turned onto y; the offset's z scaled by 3.
    EXPECT_NEAR(1.0f, ps.position[0][0], 1e-4f);
    EXPECT_NEAR(0.0f, ps.position[1][0], 1e-4f);
    EXPECT_NEAR(4.0f, ps.position[1][1], 1e-4f);
    EXPECT_NEAR(9.0f, ps.position[2][1], 1e-4f);
    // The edge's +y turned onto -x, normalised.
    EXPECT_NEAR(-1.0f, ps.velocity[0][0], 1e-4f);
    EXPECT_NEAR(0.0f, ps.velocity[1][0], 1e-4f);

    // Alignment of 3D-rotated particles to their local start direction: straight up turns both
    // angles by -pi/2, +z gives yaw pi, +x yaw pi/2.
    struct Case
    {
        int32_t type;
        float pitch, yaw;
    };
    const Case cases[] = {
        {kShapeEdge, -kPiF / 2.0f, -kPiF / 2.0f},
        {kShapeRectangle, 0.0f, kPiF},
        {kShapeCircle, 0.0f, kPiF / 2.0f},
    };
    for (const Case& c : cases)
    {
        ShapeModule s(kMemParticles);
        s.type = c.type;
        s.arc.mode = kMultiModeEvenSpread;
        s.alignToDirection = true;
        ParticleSystemParticles p(kMemParticles);
        p.Enable3DRotation();
        p.EnableAxisOfRotation();
        AddFreshParticles(p, 1);
        for (int axis = 0; axis < 3; ++axis)
            p.rotation[axis].data()[0] = p.axisOfRotation[axis].data()[0] = 0.0f;
        const Matrix4x4f identity(Matrix4x4f::IdentityTag{});
        s.Start(p, identity, Vector3f(1, 1, 1), ShapeEmitTiming(), 0, true, 1);
        SCOPED_TRACE(c.type);
        EXPECT_NEAR(c.pitch, p.rotation[0][0], 1e-4f);
        EXPECT_NEAR(c.yaw, p.rotation[1][0], 1e-4f);
        EXPECT_EQ(0.0f, p.rotation[2][0]);
        // The axis is perpendicular to the direction in the xy plane; a rectangle never writes it.
        if (c.type == kShapeEdge)
        {
            EXPECT_EQ(Vector3f(-1.0f, 0.0f, 0.0f),
                Vector3f(p.axisOfRotation[0][0], p.axisOfRotation[1][0], p.axisOfRotation[2][0]));
        }
        if (c.type == kShapeRectangle)
        {
            EXPECT_EQ(0.0f, p.axisOfRotation[1][0]);
        }
    }

    // Any direction, through the spherical blend: pitch and yaw follow the library's arc tangent.
    ShapeModule box(kMemParticles);
    box.type = kShapeBox;
    box.sphericalDirectionAmount = 1.0f;
    box.alignToDirection = true;
    ParticleSystemParticles q(kMemParticles);
    q.Enable3DRotation();
    AddFreshParticles(q, 1000);
    for (size_t i = 0; i < 1000; ++i)
        q.rotation[0].data()[i] = q.rotation[1].data()[i] = 0.0f;
    const Matrix4x4f identity(Matrix4x4f::IdentityTag{});
    box.Start(q, identity, Vector3f(1, 1, 1), ShapeEmitTiming(), 0, false, 1000);
    for (size_t i = 0; i < 1000; ++i)
    {
        const Vector3f d = Normalize(PositionOf(q, i));
        EXPECT_NEAR(std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)), q.rotation[0][i], 1e-4f) << i;
        EXPECT_NEAR(std::atan2(d.x, -d.z), q.rotation[1][i], 1e-4f) << i;
    }
}

TEST(ParticleShape, TextureTintsAndClips)
{
    Physics2DTests::EnsureEngineStarted();
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_TRUE(texture->InitTexture(2, 1, kTexFormatRGBA32, 0));
    const ColorRGBA32 pixels[2] = {ColorRGBA32(255, 0, 0, 100), ColorRGBA32(0, 255, 0, 200)};
    texture->SetPixels32(0, pixels, 2);

    // A rectangle's u runs along x: the left half reads the first texel, the right half the second.
    struct Case
    {
        const char* name;
        float threshold;
        int32_t channel;
        bool colorAffects, alphaAffects;
        bool leftKilled, rightKilled;
        ColorRGBA32 left, right;
    };
    const Case cases[] = {
        {"alpha below half", 0.5f, 3, true, true, true, false, ColorRGBA32(255, 0, 0, 0), ColorRGBA32(0, 255, 0, 200)},
        {"threshold below one step", 0.003f, 3, true, true, false, false, ColorRGBA32(255, 0, 0, 100),
            ColorRGBA32(0, 255, 0, 200)},
        {"red channel, colour off", 0.5f, 0, false, true, false, true, ColorRGBA32(255, 255, 255, 100),
            ColorRGBA32(0, 255, 0, 0)},
        {"alpha off", 0.0f, 3, true, false, false, false, ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShapeModule shape(kMemParticles);
        shape.type = kShapeRectangle;
        shape.texture = texture;
        shape.textureClipThreshold = c.threshold;
        shape.textureClipChannel = c.channel;
        shape.textureColorAffectsParticles = c.colorAffects;
        shape.textureAlphaAffectsParticles = c.alphaAffects;
        shape.PrepareForUpdate(0, Matrix4x4f::identity);
        ASSERT_EQ(2u, shape.texturePixels.size());
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 200);
        int seen[2] = {0, 0};
        for (size_t i = 0; i < 200; ++i)
        {
            const bool left = ps.position[0][i] < 0.0f;
            const ColorRGBA32 color = UnpackParticleColor32(ps.color[i]);
            const ColorRGBA32 expected = left ? c.left : c.right;
            EXPECT_TRUE(color == expected) << i;
            EXPECT_EQ(left ? c.leftKilled : c.rightKilled, ps.agePercent[i] > 100.0f) << i;
            ++seen[left ? 0 : 1];
        }
        EXPECT_GT(seen[0], 50);
        EXPECT_GT(seen[1], 50);
    }

    // Bilinear filtering blends neighbouring texels; the copy is kept until the texture changes.
    ShapeModule shape(kMemParticles);
    shape.type = kShapeRectangle;
    shape.texture = texture;
    shape.textureBilinearFiltering = true;
    shape.PrepareForUpdate(0, Matrix4x4f::identity);
    ShapeTextureSampler sampler;
    shape.InitTextureSampler(sampler);
    const float u[4] = {0.5f, 0.0f, 0.9f, 0.25f}, v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    ColorRGBA32 texel[4];
    sampler.Sample(u, v, texel);
    EXPECT_NEAR(128, texel[0].r, 1);
    EXPECT_NEAR(127, texel[0].g, 1);
    EXPECT_EQ(255, texel[1].r);
    EXPECT_EQ(0, texel[2].r);
    const ColorRGBA32 black[2] = {ColorRGBA32(0, 0, 0, 255), ColorRGBA32(0, 0, 0, 255)};
    texture->SetPixels32(0, black, 2);
    shape.PrepareForUpdate(0, Matrix4x4f::identity);
    EXPECT_EQ(255, shape.texturePixels[0].r);
    shape.texture = PPtr<Texture2D>();
    shape.PrepareForUpdate(0, Matrix4x4f::identity);
    EXPECT_TRUE(shape.texturePixels.empty());
    // A reference to an object of another class is no texture.
    GameObject& notATexture = CreateGameObject("x", "Transform", nullptr);
    shape.texture = PPtr<Texture2D>::FromInstanceID(notATexture.GetInstanceID());
    shape.PrepareForUpdate(0, Matrix4x4f::identity);
    EXPECT_TRUE(shape.texturePixels.empty());
    DestroyObjectHighLevel(&notATexture);

    // A texture that is not readable is reported; its pixels are still used when it has them.
    texture->SetIsReadable(false);
    shape.texture = texture;
    {
        LogCapture log;
        shape.PrepareForUpdate(0, Matrix4x4f::identity);
        EXPECT_TRUE(log.Contains("Ensure Read/Write is enabled on the Particle System's Texture."));
    }
    EXPECT_EQ(2u, shape.texturePixels.size());
    Object::DestroyObject(texture);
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

namespace
{
    class ParticleShapeSystemTest : public ParticleTests::SceneTest
    {
    protected:
        ParticleSystem& NewSystem() { return NewSeededSystem("fx", 77); }
        // A sprite without a texture: a quad of w x h pixels at 100 pixels per unit round the pivot.
        Sprite* NewSprite(float w, float h, Vector2f pivot)
        {
            Sprite* sprite = static_cast<Sprite*>(
                Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
            sprite->Initialize(Rectf(0, 0, w, h), pivot, 100.0f);
            m_Assets.push_back(sprite->GetInstanceID());
            return sprite;
        }
        SpriteRenderer& NewSpriteRenderer(Sprite* sprite)
        {
            SpriteRenderer& renderer = *NewRoot("sprite", "SpriteRenderer").QueryComponent<SpriteRenderer>();
            renderer.SetSprite(sprite);
            return renderer;
        }
        std::vector<int32_t> m_Assets;

        ~ParticleShapeSystemTest() override
        {
            for (int32_t id : m_Assets)
                if (Object* o = PPtr<Object>::FromInstanceID(id))
                    Object::DestroyObject(o);
        }
    };

    // Fraction of the first n particles left of x = 0, after checking each lies on the rectangle.
    float SpriteLeftFraction(const ParticleSystemParticles& ps, size_t n, const Vector3f& lo, const Vector3f& hi)
    {
        size_t left = 0, outside = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f p = PositionOf(ps, i);
            if (p.x < lo.x - 1e-5f || p.x > hi.x + 1e-5f || p.y < lo.y - 1e-5f || p.y > hi.y + 1e-5f || p.z != 0.0f)
                ++outside;
            left += p.x < 0.0f ? 1 : 0;
        }
        EXPECT_EQ(0u, outside);
        return float(left) / float(n);
    }
}

TEST_F(ParticleShapeSystemTest, SpriteSourcesEmitFromTheSpriteMeshByArea)
{
    // 2 x 1 units with the pivot a quarter in: x in [-0.5, 1.5], y in [-0.5, 0.5].
    Sprite* wide = NewSprite(200, 100, Vector2f(0.25f, 0.5f));
    ShapeModule shape(kMemParticles);
    shape.type = kShapeSprite;
    shape.placementMode = kMeshPlacementTriangle;
    shape.sprite.instanceID = wide->GetInstanceID();
    shape.ResetSeed(5);
    LogCapture log;
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    ASSERT_EQ(2u, shape.primitives.size());
    EXPECT_FLOAT_EQ(2.0f, shape.totalSize);
    EXPECT_EQ(wide->GetBounds().GetMin(), shape.cachedBounds.GetMin());
    EXPECT_EQ(wide->GetBounds().GetMax(), shape.cachedBounds.GetMax());
    const size_t kCount = 100000;
    ParticleSystemParticles ps(kMemParticles);
    EmitFresh(shape, ps, kCount);
    shape.ReleaseUpdateData();
    // Spread by area over the quad's two triangles: a quarter of the width lies left of the pivot.
    EXPECT_NEAR(0.25f, SpriteLeftFraction(ps, kCount, Vector3f(-0.5f, -0.5f, 0), Vector3f(1.5f, 0.5f, 0)), 0.01f);
    // A sprite mesh has no normals: particles leave along +z.
    EXPECT_EQ(Vector3f(0, 0, 1), VelocityOf(ps, 17));
    EXPECT_EQ(0u, log.Count());

    // Through a renderer: the renderer's sprite, followed when it changes.
    Sprite* square = NewSprite(100, 100, Vector2f(0.5f, 0.5f));
    SpriteRenderer& renderer = NewSpriteRenderer(wide);
    shape.type = kShapeSpriteRenderer;
    shape.spriteRenderer.instanceID = renderer.GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_FLOAT_EQ(2.0f, shape.totalSize);
    shape.ReleaseUpdateData();
    renderer.SetSprite(square);
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_FLOAT_EQ(1.0f, shape.totalSize);
    shape.ReleaseUpdateData();

    // A sprite rebuilt in place gets a new mesh, and the tables follow it.
    square->Initialize(Rectf(0, 0, 300, 100), Vector2f(0.5f, 0.5f), 100.0f);
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_FLOAT_EQ(3.0f, shape.totalSize);
    shape.ReleaseUpdateData();

    // A renderer reference naming an object of another class resolves nothing.
    shape.spriteRenderer.instanceID = wide->GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_TRUE(shape.primitives.empty());
    EXPECT_TRUE(log.Contains("Particle System is trying to spawn on a mesh with zero surface area"));
    shape.ReleaseUpdateData();

    // A sprite's mesh is no source for a mesh type.
    shape.spriteRenderer.instanceID = renderer.GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_EQ(2u, shape.primitives.size());
    shape.ReleaseUpdateData();
    shape.type = kShapeMesh;
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_TRUE(shape.primitives.empty());
    shape.ReleaseUpdateData();
}

namespace
{
    // Two triangles in z = 0: area 1 with x in [0, 1], area 3 with x in [2, 4]; normals up.
    Mesh* NewTwoTriangleMesh(std::vector<int32_t>& assets)
    {
        Mesh* mesh = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
        assets.push_back(mesh->GetInstanceID());
        const Vector3f positions[6] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {2, 0, 0}, {4, 0, 0}, {2, 3, 0}};
        Vector3f normals[6];
        for (Vector3f& n : normals)
            n = Vector3f(0, 1, 0);
        const int32_t triangles[6] = {0, 1, 2, 3, 4, 5};
        mesh->SetPositions(positions, 6);
        mesh->SetNormals(normals, 6);
        mesh->SetTriangles(triangles, 6);
        mesh->RecalculateBounds();
        return mesh;
    }

    float MeshLeftFraction(const ParticleSystemParticles& ps, size_t n)
    {
        size_t left = 0, outside = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const Vector3f p = PositionOf(ps, i);
            const bool first = p.x >= -1e-5f && p.y >= -1e-5f && 2.0f * p.x + p.y <= 2.0f + 1e-4f;
            const bool second = p.x >= 2.0f - 1e-5f && p.y >= -1e-5f && 1.5f * (p.x - 2.0f) + p.y <= 3.0f + 1e-4f;
            outside += (first || second) && p.z == 0.0f ? 0 : 1;
            left += p.x < 1.5f ? 1 : 0;
        }
        EXPECT_EQ(0u, outside);
        return float(left) / float(n);
    }
}

TEST_F(ParticleShapeSystemTest, MeshSourceEmitsFromTheMeshByAreaAndFollowsIt)
{
    Mesh* mesh = NewTwoTriangleMesh(m_Assets);
    ShapeModule shape(kMemParticles);
    shape.type = kShapeMesh;
    shape.placementMode = kMeshPlacementTriangle;
    shape.mesh.instanceID = mesh->GetInstanceID();
    shape.ResetSeed(9);
    LogCapture log;
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    ASSERT_EQ(2u, shape.primitives.size());
    EXPECT_FLOAT_EQ(4.0f, shape.totalSize);
    EXPECT_EQ(mesh->GetBounds().GetMax(), shape.cachedBounds.GetMax());
    const size_t kCount = 100000;
    ParticleSystemParticles ps(kMemParticles);
    EmitFresh(shape, ps, kCount);
    shape.ReleaseUpdateData();
    EXPECT_NEAR(0.25f, MeshLeftFraction(ps, kCount), 0.01f);
    // Particles leave along the mesh normals.
    EXPECT_EQ(Vector3f(0, 1, 0), VelocityOf(ps, 5));
    EXPECT_EQ(0u, log.Count());

    // Edges: a triangle is picked by its area, then a point along its perimeter.
    shape.placementMode = kMeshPlacementEdge;
    shape.BuildPrimitiveTable();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    ParticleSystemParticles edges(kMemParticles);
    EmitFresh(shape, edges, kCount);
    shape.ReleaseUpdateData();
    EXPECT_NEAR(0.25f, MeshLeftFraction(edges, kCount), 0.01f);
    size_t offEdge = 0;
    for (size_t i = 0; i < kCount; ++i)
    {
        const Vector3f p = PositionOf(edges, i);
        const bool onFirst = p.x < 1.5f &&
            (std::fabs(p.y) < 1e-4f || std::fabs(p.x) < 1e-4f || std::fabs(2.0f * p.x + p.y - 2.0f) < 1e-4f);
        const bool onSecond = p.x >= 1.5f &&
            (std::fabs(p.y) < 1e-4f || std::fabs(p.x - 2.0f) < 1e-4f ||
                std::fabs(1.5f * (p.x - 2.0f) + p.y - 3.0f) < 1e-4f);
        offEdge += onFirst || onSecond ? 0 : 1;
    }
    EXPECT_EQ(0u, offEdge);

    // A changed mesh is picked up at the next update; an unchanged one keeps its tables.
    shape.placementMode = kMeshPlacementTriangle;
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    const SharedMeshData* held = shape.sourceGeometry;
    shape.ReleaseUpdateData();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_EQ(held, shape.sourceGeometry);
    shape.ReleaseUpdateData();
    const int32_t one[3] = {3, 4, 5};
    mesh->SetTriangles(one, 3);
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    ASSERT_EQ(1u, shape.primitives.size());
    EXPECT_FLOAT_EQ(3.0f, shape.totalSize);
    shape.ReleaseUpdateData();

    // "m_Mesh" naming an object of another class, or a destroyed mesh, resolves nothing.
    Sprite* sprite = NewSprite(100, 100, Vector2f(0.5f, 0.5f));
    shape.mesh.instanceID = sprite->GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_TRUE(shape.primitives.empty());
    EXPECT_TRUE(log.Contains("Particle System is trying to spawn on a mesh with zero surface area"));
    shape.ReleaseUpdateData();
    shape.mesh.instanceID = mesh->GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_EQ(1u, shape.primitives.size());
    Object::DestroyObject(mesh);
    // The update in flight still reads the block it took.
    ParticleSystemParticles late(kMemParticles);
    EmitFresh(shape, late, 64);
    shape.ReleaseUpdateData();
    for (size_t i = 0; i < 64; ++i)
        EXPECT_GE(PositionOf(late, i).x, 2.0f - 1e-5f);
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_EQ(nullptr, shape.sourceGeometry);
    EXPECT_TRUE(shape.primitives.empty());
    shape.ReleaseUpdateData();
}

TEST_F(ParticleShapeSystemTest, AnUnreadableMeshIsWarnedAboutOnceAndItsReferenceLetGo)
{
    Mesh* mesh = NewTwoTriangleMesh(m_Assets);
    mesh->SetName("Boulder");
    mesh->SetIsReadable(false);
    GameObject& drawn = NewRoot("drawn", "MeshFilter");
    drawn.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(AddComponent(drawn, TypeOf<MeshRenderer>()));
    for (const int32_t type : {kShapeMesh, kShapeMeshRenderer})
    {
        SCOPED_TRACE(type);
        ShapeModule shape(kMemParticles);
        shape.type = type;
        shape.mesh.instanceID = mesh->GetInstanceID();
        shape.meshRenderer.instanceID = renderer.GetInstanceID();
        LogCapture log;
        shape.PrepareForUpdate(3, Matrix4x4f::identity);
        shape.ReleaseUpdateData();
        ASSERT_EQ(1u, log.Count());
        const CapturedLogEntry entry = log.Entries()[0];
        EXPECT_EQ("Mesh Boulder requires Read/Write Enabled to be set in the importer to work on the particle system "
                  "shape module",
            entry.message);
        EXPECT_EQ(LogType_Warning, entry.type);
        EXPECT_EQ(0, entry.instanceID);
        EXPECT_EQ(0, type == kShapeMesh ? shape.mesh.instanceID : shape.meshRenderer.instanceID);
        EXPECT_NE(0, type == kShapeMesh ? shape.meshRenderer.instanceID : shape.mesh.instanceID) << "the other stays";
        EXPECT_EQ(nullptr, shape.sourceGeometry);
        EXPECT_TRUE(shape.primitives.empty());
        shape.PrepareForUpdate(3, Matrix4x4f::identity);
        shape.ReleaseUpdateData();
        EXPECT_EQ(1u, log.Count()) << "nothing left to warn about";
    }
}

TEST_F(ParticleShapeSystemTest, AMeshRendererSourceEmitsFromTheMeshItsFilterGivesItWhereTheRendererIs)
{
    Mesh* mesh = NewTwoTriangleMesh(m_Assets);
    GameObject& drawn = NewRoot("drawn", "MeshFilter");
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(AddComponent(drawn, TypeOf<MeshRenderer>()));
    ParticleSystem& system = NewSystem();
    // Its own renderer is never seen by a camera: without this the first step would cull it.
    system.GetReadOnlyState().cullingMode = 3;
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeMeshRenderer;
    shape.placementMode = kMeshPlacementTriangle;
    shape.meshRenderer.instanceID = renderer.GetInstanceID();
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 5.0f);
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 4000.0f);
    system.Play(false);
    // A renderer without a mesh gives nothing to emit from.
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    ParticleSystem::EndUpdateAll();
    EXPECT_TRUE(shape.primitives.empty());

    // The mesh reaches the renderer through its filter; the next step spawns on it by area.
    drawn.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    system.Clear();
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    ParticleSystem::EndUpdateAll();
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(400u, ps.array_size());
    EXPECT_FLOAT_EQ(4.0f, shape.totalSize);
    EXPECT_NEAR(0.25f, MeshLeftFraction(ps, 400), 0.08f);
    EXPECT_EQ(mesh->GetBounds().GetMax(), shape.cachedBounds.GetMax());

    // The system simulates in the renderer's space: moved away from the system, it takes the particles along.
    drawn.QueryComponent<Transform>()->SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    system.GetReadOnlyState().moveWithTransform = 1;
    // The step of the move spreads its world-space particles along the way; the next one starts there.
    for (int step = 0; step < 2; ++step)
    {
        system.Clear();
        ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
        ParticleSystem::EndUpdateAll();
    }
    ASSERT_EQ(400u, ps.array_size());
    size_t away = 0;
    for (size_t i = 0; i < 400; ++i)
        away += PositionOf(ps, i).x >= 10.0f - 1e-4f && PositionOf(ps, i).x <= 14.0f + 1e-4f ? 1 : 0;
    EXPECT_EQ(400u, away);

    // Another class's object in "m_MeshRenderer" resolves nothing.
    shape.meshRenderer.instanceID = mesh->GetInstanceID();
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    ParticleSystem::EndUpdateAll();
    EXPECT_TRUE(shape.primitives.empty());
}

// With mesh colours on, a MeshRenderer source tints each particle with the colour of the material its
// submesh draws with: "_Color", else "_TintColor", else white (also past the renderer's materials).
TEST_F(ParticleShapeSystemTest, AMeshRendererSourceTintsParticlesWithTheirSubmeshsMaterialColour)
{
    Mesh* mesh = NewTwoTriangleMesh(m_Assets);
    mesh->SetSubMeshCount(2, false);
    const uint32_t first[3] = {0, 1, 2}, second[3] = {3, 4, 5};
    ASSERT_TRUE(mesh->SetIndices(first, 3, 0, 0, 0, 0));
    ASSERT_TRUE(mesh->SetIndices(second, 3, 1, 0, 0, 0));
    GameObject& drawn = NewRoot("drawn", "MeshFilter");
    drawn.QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(AddComponent(drawn, TypeOf<MeshRenderer>()));
    const auto material = [&](const char* property, ColorRGBAf color) {
        ShaderFixtureWriter writer("Lab/Tinted", 5);
        writer.ColorProperty(property, 1, 1, 1, 1);
        writer.Variant(writer.Pass(writer.SubShader(), ""), "#version 300 es\nvoid main(){}\n");
        Shader* shader = writer.CreateShader();
        m_Assets.push_back(shader->GetInstanceID());
        Material* made = Material::CreateMaterial(shader, 0);
        m_Assets.push_back(made->GetInstanceID());
        made->SetColor(FastPropertyName(property).index, color);
        return made->GetInstanceID();
    };
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material("_TintColor", ColorRGBAf(0, 0, 1, 1)), 0);
    ParticleSystem& system = NewSystem();
    // Its own renderer is never seen by a camera: without this the first step would cull it.
    system.GetReadOnlyState().cullingMode = 3;
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeMeshRenderer;
    shape.placementMode = kMeshPlacementTriangle;
    shape.meshRenderer.instanceID = renderer.GetInstanceID();
    shape.useMeshColors = true;
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 4000.0f);
    system.Play(false);
    // Colours per triangle: the left one (submesh 0) and the right one (submesh 1).
    const auto emitted = [&] {
        system.Clear();
        ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
        ParticleSystem::EndUpdateAll();
        const ParticleSystemParticles& ps = system.GetParticles();
        std::set<uint32_t> left, right;
        for (size_t i = 0; i < ps.array_size(); ++i)
        {
            const ColorRGBA32 c = UnpackParticleColor32(ps.color[i]);
            (PositionOf(ps, i).x < 1.5f ? left : right).insert(c.r << 16 | c.g << 8 | c.b);
        }
        return std::make_pair(left, right);
    };
    using Colors = std::set<uint32_t>;
    EXPECT_EQ(std::make_pair(Colors{0x0000ff}, Colors{0xffffff}), emitted());
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(material("_Color", ColorRGBAf(1, 0, 0, 1)), 1);
    EXPECT_EQ(std::make_pair(Colors{0x0000ff}, Colors{0xff0000}), emitted());
    // The one submesh of the material index takes its own material's colour.
    shape.useMeshMaterialIndex = true;
    shape.meshMaterialIndex = 1;
    EXPECT_EQ(std::make_pair(Colors{}, Colors{0xff0000}), emitted());
    shape.useMeshColors = false;
    EXPECT_EQ(std::make_pair(Colors{}, Colors{0xffffff}), emitted());
}

TEST_F(ParticleShapeSystemTest, AnEmptyMeshIsNotValidAtEveryUpdate)
{
    Mesh* mesh = static_cast<Mesh*>(
        Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Assets.push_back(mesh->GetInstanceID());
    ShapeModule shape(kMemParticles);
    shape.type = kShapeMesh;
    shape.placementMode = kMeshPlacementVertex;
    shape.mesh.instanceID = mesh->GetInstanceID();
    LogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        shape.PrepareForUpdate(3, Matrix4x4f::identity);
        shape.ReleaseUpdateData();
    }
    EXPECT_EQ(2u, log.Count());
    EXPECT_TRUE(log.Contains(
        "Mesh used in Particle System Shape Module is not valid, possibly due to missing read/write flag"));
    EXPECT_EQ(nullptr, shape.sourceGeometry);
}

TEST_F(ParticleShapeSystemTest, ADestroyedSpriteLeavesTheHeldMeshReadable)
{
    Sprite* sprite = NewSprite(100, 100, Vector2f(0.5f, 0.5f));
    ShapeModule shape(kMemParticles);
    shape.type = kShapeSprite;
    shape.placementMode = kMeshPlacementTriangle;
    shape.sprite.instanceID = sprite->GetInstanceID();
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    // Gone while an update holds its mesh: the update still reads the mesh it took.
    Object::DestroyObject(sprite);
    ParticleSystemParticles ps(kMemParticles);
    EmitFresh(shape, ps, 64);
    shape.ReleaseUpdateData();
    SpriteLeftFraction(ps, 64, Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, 0.5f, 0));
    // The next update finds no sprite: nothing to spawn on, and nothing is emitted.
    LogCapture log;
    shape.PrepareForUpdate(3, Matrix4x4f::identity);
    EXPECT_TRUE(shape.primitives.empty());
    EXPECT_EQ(nullptr, shape.sourceGeometry);
    EXPECT_TRUE(log.Contains("Particle System is trying to spawn on a mesh with zero surface area"));
    ParticleSystemParticles none(kMemParticles);
    EmitFresh(shape, none, 4);
    EXPECT_EQ(Vector3f(0, 0, 0), PositionOf(none, 0));
    shape.ReleaseUpdateData();
}

TEST_F(ParticleShapeSystemTest, AStepSpawnsOnTheSpriteOfItsShape)
{
    Sprite* sprite = NewSprite(400, 100, Vector2f(0.5f, 0.5f));
    ParticleSystem& system = NewSystem();
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeSprite;
    shape.placementMode = kMeshPlacementTriangle;
    shape.sprite.instanceID = sprite->GetInstanceID();
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 0.0f);
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 5.0f);
    system.GetModules().emission.data.rateOverTime.Reset(kMMCScalar, 400.0f);
    system.Play(false);
    // The sprite is looked up before the step is scheduled, the step then samples its mesh.
    ParticleSystem::ScheduleAllUpdates(0.1f, 0.1f);
    ParticleSystem::EndUpdateAll();
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(40u, ps.array_size());
    SpriteLeftFraction(ps, 40, Vector3f(-2.0f, -0.5f, 0), Vector3f(2.0f, 0.5f, 0));
    EXPECT_FLOAT_EQ(4.0f, shape.totalSize);
}

TEST_F(ParticleShapeSystemTest, SystemsEmitFromTheirShapeAndBoundIt)
{
    ParticleSystem& system = NewSystem();
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeSphere;
    shape.radius.value = 3.0f;
    shape.radiusThickness = 0.0f;
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 2.0f);
    system.GetModules().initial.startLifetime.Reset(kMMCScalar, 1.0f);
    system.GetModules().initial.startSize.Reset(kMMCScalar, 0.0f);
    system.Play(false);
    system.Emit(50);
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(50u, ps.array_size());
    for (size_t i = 0; i < 50; ++i)
    {
        // On the sphere, leaving outwards at the start speed.
        EXPECT_NEAR(3.0f, Magnitude(PositionOf(ps, i)), 0.01f) << i;
        EXPECT_NEAR(2.0f, Magnitude(VelocityOf(ps, i)), 1e-4f) << i;
        EXPECT_GT(Dot(PositionOf(ps, i), VelocityOf(ps, i)), 0.0f) << i;
    }
    // Bounds from the settings: the sphere widened by a second's travel at speed 2.
    system.UpdateBounds();
    EXPECT_NEAR(-5.0f, system.GetState().boundsMin.x, 1e-4f);
    EXPECT_NEAR(5.0f, system.GetState().boundsMax.z, 1e-4f);

    // The same seed gives the same particles again.
    std::vector<float> first(ps.position[0].begin(), ps.position[0].begin() + 50);
    system.Stop(1);
    system.Clear();
    system.GetReadOnlyState().randomSeed = 77;
    system.Play(false);
    system.Emit(50);
    for (size_t i = 0; i < 50; ++i)
        EXPECT_EQ(first[i], system.GetParticles().position[0][i]) << i;
}

TEST_F(ParticleShapeSystemTest, ScriptEmissionWithParamsAppliesTheShapeUnlessThePositionIsSet)
{
    ParticleSystem& system = NewSystem();
    ShapeModule& shape = system.GetModules().shape;
    shape.type = kShapeEdge;
    shape.radius.value = 4.0f;
    shape.radius.mode = kMultiModeEvenSpread;
    shape.alignToDirection = true;
    system.GetModules().initial.startSpeed.Reset(kMMCScalar, 3.0f);
    EmitParams params;
    std::memset(&params, 0, sizeof(params));

    // Position unset: on the edge, leaving along +y at the start speed; aligned particles get 3D rotation.
    system.EmitWithParams(params, 2);
    const ParticleSystemParticles& ps = system.GetParticles();
    ASSERT_EQ(2u, ps.array_size());
    EXPECT_TRUE(ps.uses3DRotation);
    EXPECT_FLOAT_EQ(-4.0f, ps.position[0][0]);
    EXPECT_FLOAT_EQ(4.0f, ps.position[0][1]);
    EXPECT_EQ(Vector3f(0, 3, 0), VelocityOf(ps, 1));
    EXPECT_NEAR(-kPiF / 2.0f, ps.rotation[0][1], 1e-4f);

    // Position and velocity set: kept as given. Asked to apply the shape anyway: the shape's
    // offset is added to the given position, and the given velocity stays.
    params.positionSet = 1;
    params.velocitySet = 1;
    params.particle.position[2] = 5.0f;
    params.particle.velocity[0] = 1.0f;
    system.EmitWithParams(params, 2);
    EXPECT_EQ(Vector3f(0, 0, 5), PositionOf(ps, 2));
    EXPECT_EQ(Vector3f(1, 0, 0), VelocityOf(ps, 3));
    params.applyShapeToPosition = 1;
    system.EmitWithParams(params, 2);
    EXPECT_EQ(Vector3f(-4, 0, 5), PositionOf(ps, 4));
    EXPECT_EQ(Vector3f(4, 0, 5), PositionOf(ps, 5));
    EXPECT_EQ(Vector3f(1, 0, 0), VelocityOf(ps, 5));
}
