// The shape module: stored settings and older layouts, where each primitive shape places particles
// and where it sends them, the arc, radius and mesh-spawn modes, and the texture tint and clip.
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
    // Converts a position's angle around z from atan2's range of -180 to 180 into 0 to 360, so (0,
    // -1) gives 270 and not -90. Angles between -0.01 and 0 are left as they are: a particle meant
    // for 0 that rounding puts slightly below it must compare close to 0 and not close to 360.
    float AngleDegrees(const Vector3f& p)
    {
        float a = std::atan2(p.y, p.x) * 180.0f / kPiF;
        return a < -0.01f ? a + 360.0f : a;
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
        // Four lanes with the same seed must give four equal values, which is what tells the
        // unseeded state apart from the one after ResetSeed.
        EXPECT_TRUE(w[0] == w[1] && w[1] == w[2] && w[2] == w[3]);
    }
    shape.ResetSeed(10);
    StepRand4(shape.random, w);
    // Lane k is seeded with seed + 367 * k, so lane 1 of seed 10 must match a scalar generator
    // seeded with 377. The tests of exact first values further down rely on the same rule.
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
    // The copy starts out with the defaults, and the source gets values that differ from them,
    // such as radius 3 against 1 and useMeshColors false against true. A field left out of the
    // transfer would keep its default in the copy and fail its check.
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
    // Writing changes the source as well: after this call source.angle is 90, while the bytes
    // still hold 120. The next checks look at both sides, so the out-of-range values have to be
    // set before the write.
    const dynamic_array<uint8_t> bytes = WriteStreamed(source);
    EXPECT_EQ(90.0f, source.angle);
    float storedAngle = 0.0f;
    // The angle's float is taken straight from the stream at byte 8, before a reader can clamp it.
    // Copying with memcpy avoids depending on the alignment of the byte array.
    std::memcpy(&storedAngle, bytes.data() + 8, 4);
    EXPECT_EQ(120.0f, storedAngle);
    ReadStreamed(copy, bytes);
    // Out-of-range input moves to the nearest limit and is not rejected: type 25 becomes 20, mode
    // 9 becomes 3, channel -2 becomes 0. The radius stops at 0.0001 and not at 0, so a stored
    // radius is never zero or negative after reading.
    EXPECT_EQ(20, copy.type);
    EXPECT_EQ(90.0f, copy.angle);
    EXPECT_EQ(360.0f, copy.arc.value);
    EXPECT_EQ(0.0001f, copy.radius.value);
    EXPECT_EQ(3, copy.radius.mode);
    EXPECT_EQ(0, copy.textureClipChannel);
    // The lower limit of the type needs a second trip, since one module can hold just one type at
    // a time.
    source.type = -3;
    RoundTrip(source, copy);
    EXPECT_EQ(0, copy.type);

    // The mesh-spawn record stores no value; radius and arc do.
    TypeTree tree(kMemTypeTree);
    TypeTreeBuilder builder(tree, 0);
    builder.BeginTransfer("Base", "ShapeModule", &source, 0);
    // The builder runs the same Transfer method as reading and writing do, but records field names
    // in the tree, so the layout can be checked without decoding bytes.
    source.Transfer(builder);
    builder.EndTransfer();
    // Collects the names of the direct children of a root field. A field that doesn't exist gives
    // an empty set and not an error.
    auto childNames = [&tree](const char* name) {
        std::set<std::string> names;
        for (TypeTreeIterator field = tree.Root().Children(); field; field = field.Next())
            if (std::string(field.Name()) == name)
                for (TypeTreeIterator c = field.Children(); c; c = c.Next())
                    names.insert(c.Name());
        return names;
    };
    EXPECT_EQ(0u, childNames("m_MeshSpawn").count("value"));
    // Also proves that the m_MeshSpawn record exists. Without it, the count of 0 for "value" would
    // hold for a missing record too.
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
        // The stored data has to carry the module's type name, not this struct's own, because it
        // stands for a ShapeModule on the reading side.
        static const char* GetTypeString() { return "ShapeModule"; }
        int32_t version = 4;
        int32_t type = 0;
        float radiusThickness = 0.8f;
        // A negative boxX or meshScale means that the field is left out of the stored data
        // altogether, which is how a case tests a size that is absent.
        float boxX = -1.0f;
        float meshScale = -1.0f;
        float radius = 2.0f;
        float arc = 90.0f;
        bool randomDirection = false;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Goes first, because the version decides below which fields follow and in what form
            // they are written.
            transfer.SetVersion(version);
            bool enabled = true;
            particle_serialize::TransferParticleBool(transfer, enabled, "enabled");
            // Fills up after the flag so that the following field starts on an aligned offset. The
            // same step follows the randomDirection switch below.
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
                // Loop differs from the default random mode, so the result shows what happened to
                // the stored arc: loop means that the record was kept, random that it was replaced
                // or that a plain float was read.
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
        // The first five fields say what is stored, and the expected ones say what the module must
        // hold after reading. The radius has no column, since it must come out as 2 in every case.
        int32_t version, type;
        float boxX, meshScale;
        bool randomDirection;
        int32_t expectedType;
        // The stored thickness is 0.8 throughout, so 0.8 means that it was read unchanged, and 0
        // means that converting a shell type overwrote it.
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
        // A new module for each case, so that a field absent from the stored data shows its
        // default and not a value left by the case before.
        ShapeModule shape(kMemParticles);
        ReadConverting(stored, shape);
        SCOPED_TRACE(testing::Message() << "version " << c.version << " type " << c.type);
        EXPECT_EQ(c.expectedType, shape.type);
        EXPECT_FLOAT_EQ(c.expectedThickness, shape.radiusThickness);
        EXPECT_EQ(c.expectedScale, shape.scale);
        // Radius 2 must arrive both from the plain float of versions up to 3 and from the record
        // of later versions.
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
        // Arguments 360 and 90 are the range and the step. A draw of 0.6 gives 216, which drops to
        // 180, so results are rounded down and not to the nearest step.
        MultiModeParameter::RandomValue(random, 360.0f, 90.0f, v);
        seen.insert(v, v + 4);
    }
    // 360 only when the draw is exactly 1.
    seen.erase(360.0f);
    // Exact comparison of floats works here because multiples of 90 are represented exactly. It
    // also requires all four values to turn up among the 8000 drawn.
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
        // Mean of the statistic over the particles. A statistic of 1 or 0 turns the mean into a
        // fraction. For the hemisphere it is v.z: directions spread evenly over a half sphere have
        // heights spread evenly from 0 to 1, hence 0.5. An empty statistic skips the comparison.
        float expected;
        float tolerance;
    };
    // Smallest v.z that a cone of the default 25 degrees allows, about 0.906. A direction further
    // from +z than the cone's angle has a smaller z.
    const float cos25 = std::cos(25.0f * kPiF / 180.0f);
    const Case cases[] = {
        {"sphere surface",
            [](ShapeModule& s) {
                s.type = kShapeSphere;
                s.radius.value = 2.0f;
                // Thickness 0 leaves the surface alone and 1 fills the whole volume, which the
                // next case uses.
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
                // The squared radius stays between 0.001 and 1, so the centre is left out up to a
                // radius of about 0.032. The small margins allow for rounding in the square root.
                return p.z == 0.0f && r <= 1.0f + 1e-4f && r >= std::sqrt(0.001f) - 1e-4f && v.z >= cos25 - 1e-3f;
            },
            // Uniform over the disc: a quarter within half the radius.
            [](const Vector3f& p, const Vector3f&) { return p.x * p.x + p.y * p.y < 0.25f ? 1.0f : 0.0f; }, 0.25f,
            0.01f},
        {"cone of angle 0",
            [](ShapeModule& s) {
                s.type = kShapeCone;
                // With no opening angle the direction must be exactly +z, so it is compared
                // without a tolerance.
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
                // A particle moves up to 4 along its direction, and v.z is at most 1, so its
                // height can't exceed 4. Dividing the height by v.z gives back the distance moved,
                // whose mean is half the length, 2.
                return p.z >= 0.0f && p.z <= 4.0f * 1.0f + 1e-3f && v.z >= cos25 - 1e-3f;
            },
            // Along the start direction by a uniform part of the length.
            [](const Vector3f& p, const Vector3f& v) { return p.z / v.z; }, 2.0f, 0.03f},
        {"circle ring",
            [](ShapeModule& s) {
                s.type = kShapeCircle;
                // Half of radius 2 is filled from the outside in, which leaves a ring from 1 to 2.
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
                // The radius is half the length of the edge: x runs from -3 to 3 and averages 0,
                // while the direction is always +y.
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
                // Point on the ring of radius 2 that is closest to the particle. The tube is
                // centred there, so the particle must be 0.5 away from it and move straight
                // outwards from it, not from the origin.
                const Vector3f centre(p.x / r * 2.0f, p.y / r * 2.0f, 0.0f);
                return std::fabs(Magnitude(p - centre) - 0.5f) < 1e-3f && Dot(Normalize(p - centre), v) > 0.999f;
            },
            [](const Vector3f& p, const Vector3f&) { return p.z; }, 0.0f, 0.01f},
        {"box", [](ShapeModule& s) { s.type = kShapeBox; },
            [](const Vector3f& p, const Vector3f& v) {
                // The box has side 1 around the origin. The statistic checks the spread and not
                // just the limits: for values even between -0.5 and 0.5 the mean of x * x is 1/12,
                // about 0.083.
                return std::fabs(p.x) <= 0.5f && std::fabs(p.y) <= 0.5f && std::fabs(p.z) <= 0.5f &&
                    v == Vector3f(0.0f, 0.0f, 1.0f);
            },
            [](const Vector3f& p, const Vector3f&) { return p.x * p.x; }, 1.0f / 12.0f, 0.003f},
        {"box shell", [](ShapeModule& s) { s.type = kShapeBoxShell; },
            [](const Vector3f& p, const Vector3f&) {
                // Counts the axes on which the particle lies on a face. The exact comparison
                // demands that the face coordinate be exactly 0.5 or -0.5, and the indexing from
                // p.x relies on x, y and z being adjacent floats.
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
                // An edge is where two faces meet, so two coordinates must be at their limit. A
                // corner has three and passes as well.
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
                // Restricts the angle around z to 0 to 90 while the height stays free. Angles
                // spread evenly over that range average 45.
                s.arc.value = 90.0f;
            },
            [](const Vector3f& p, const Vector3f&) { return AngleDegrees(p) <= 90.01f; },
            [](const Vector3f& p, const Vector3f&) { return AngleDegrees(p); }, 45.0f, 0.5f},
        {"random direction",
            [](ShapeModule& s) {
                s.type = kShapeBox;
                // A box alone sends its particles along +z, with a mean v.z of 1. At the full
                // amount the directions cover the whole sphere, so the mean falls to 0 while the
                // speed stays 1.
                s.randomDirectionAmount = 1.0f;
            },
            [](const Vector3f&, const Vector3f& v) { return std::fabs(Magnitude(v) - 1.0f) < 1e-4f; },
            [](const Vector3f&, const Vector3f& v) { return v.z; }, 0.0f, 0.01f},
        {"random position",
            [](ShapeModule& s) {
                s.type = kShapeSphere;
                // With almost no sphere left, the distance from the origin is the random offset
                // alone. It must have length 2 in any direction, and not merely at most 2.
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
        // The setups write fields directly and so bypass the limits applied when stored data is
        // read. A radius of 0 is raised here to the same minimum of 0.0001.
        shape.radius.value = std::max(shape.radius.value, 0.0001f);
        // A fixed seed makes the averages the same on every run, so the tolerances can't fail by
        // chance.
        shape.ResetSeed(1234);
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, kCount);
        int failures = 0;
        // Summed in double, since adding 100,000 floats in single precision would bring in
        // rounding error of its own.
        double sum = 0.0;
        for (size_t i = 0; i < kCount; ++i)
        {
            const Vector3f p = PositionOf(ps, i), v = VelocityOf(ps, i);
            // Counts every failing particle but prints the first two alone, so that a broken shape
            // doesn't flood the log with 100,000 messages.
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
        // Declarators in one statement are initialised from left to right, so x, y and z take the
        // draws in that order. As arguments of a single call the order would not be fixed.
        const float x = r.GetFloat() - 0.5f, y = r.GetFloat() - 0.5f, z = r.GetFloat() - 0.5f;
        EXPECT_EQ(Vector3f(x, y, z), PositionOf(ps, 0));
        // Three particles: the fourth slot is written, the count stays.
        EXPECT_EQ(3u, ps.array_size());
        // The fourth slot belongs to lane 3, seeded with seed + 1101. It lies beyond the count of
        // 3, so it is reached through data().
        Rand r3(seed + 3 * 367);
        EXPECT_EQ(r3.GetFloat() - 0.5f, ps.position[0].data()[3]);
    }
    {
        ShapeModule shape(kMemParticles);
        shape.type = kShapeRectangle;
        shape.ResetSeed(seed);
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 4);
        // Particle 1 uses lane 1, so it takes its x from that lane's first draw and not from the
        // second draw of lane 0.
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
        // A height spread evenly from -1 to 1 gives an even spread over the sphere, and q is the
        // radius of the circle at that height. For u1 = 0.5, z is 0 and q is 1, on the equator.
        const float z = 2.0f * u1 - 1.0f, q = std::sqrt(1.0f - z * z);
        // The volume within a radius grows with its cube, so the cube root keeps the ball evenly
        // filled. A draw of 0 lies on the surface, and 0.875 gives the cube root of 0.125, half
        // the radius.
        const float rho = std::cbrt(1.0f - u2);
        const Vector3f dir(q * std::cos(theta), q * std::sin(theta), z);
        const Vector3f p = PositionOf(ps, 0);
        // The fast cube root is good to about half a percent.
        EXPECT_NEAR(dir.x * 2.0f * rho, p.x, 6e-3f);
        EXPECT_NEAR(dir.y * 2.0f * rho, p.y, 6e-3f);
        EXPECT_NEAR(dir.z * 2.0f * rho, p.z, 6e-3f);
        // The direction involves no cube root, so it is held to a much tighter tolerance than the
        // position.
        EXPECT_NEAR(dir.x, ps.velocity[0][0], 1e-4f);
        EXPECT_NEAR(dir.z, ps.velocity[2][0], 1e-4f);
    }
}

TEST(ParticleShape, ArcAndRadiusModes)
{
    // Emits n particles as one batch into a new buffer and returns their angles. The shape is
    // passed by reference, so its modes, phases and random state carry over from one call to the
    // next.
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
    // Puts the particles on the rim, away from the centre, where an angle would mean little.
    shape.radiusThickness = 0.0f;
    // Even spread over a full circle divides by the batch, over a part by the batch less one.
    shape.arc.mode = kMultiModeEvenSpread;
    std::vector<float> a = anglesOf(shape, 4);
    // A full circle closes on itself, so 360 / 4 = 90 keeps a particle at 360 from landing on the
    // one at 0.
    const float quarter[4] = {0.0f, 90.0f, 180.0f, 270.0f};
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(quarter[k], a[k], 0.01f) << k;
    // A half circle has two separate ends, and both get a particle: 180 / (5 - 1) = 45 leads from
    // 0 to 180.
    shape.arc.value = 180.0f;
    a = anglesOf(shape, 5);
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(45.0f * k, a[k], 0.01f) << k;
    // A batch of one makes the batch less one zero. The particle must then sit at the start of the
    // arc.
    EXPECT_NEAR(0.0f, anglesOf(shape, 1)[0], 0.01f);

    // Random with a spread of 0.25 over 180 degrees: only multiples of 45.
    shape.arc.mode = kMultiModeRandom;
    shape.arc.spread = 0.25f;
    for (float angle : anglesOf(shape, 1000))
    {
        // Adding 0.01 first moves an angle rounded just below a multiple past it: 44.995 leaves a
        // remainder of 0.005 and not 44.995.
        const float r = std::fmod(angle + 0.01f, 45.0f);
        EXPECT_LT(r, 0.05f) << angle;
    }

    // Loop: a revolution a second; an update of 0.1 s spreads its particles back to 36 degrees
    // before the current phase.
    shape.arc.value = 360.0f;
    // The shape is reused, so the spread of 0.25 from the random case has to be cleared.
    shape.arc.spread = 0.0f;
    shape.arc.mode = kMultiModeLoop;
    shape.AdvancePhases(0.0f, 0.5f);
    // The previous phase is the one before the latest advance. Two calls are needed to get an
    // interval that doesn't start at 0: 0.5 to 0.6 turns.
    shape.AdvancePhases(0.0f, 0.1f);
    EXPECT_FLOAT_EQ(0.6f, shape.arcPhase);
    EXPECT_FLOAT_EQ(0.5f, shape.previousArcPhase);
    {
        ParticleSystemParticles ps(kMemParticles);
        AddFreshParticles(ps, 3);
        ShapeEmitTiming timing;
        // Particles step back through the latest update by half of it each: phases 0.6, 0.55 and
        // 0.5 turns give 216, 198 and 180 degrees. Start is called directly because EmitFresh
        // passes default timing.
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
    // Equal phases leave no interval to spread over. 0.75 turns is 270 degrees, 1.5 times the arc
    // of 180, so the extra half is folded back from 180 to 90.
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
    // From 0, half a second at speed 5 gives 2.5. Advancing doesn't wrap the phase to a single
    // turn or length.
    EXPECT_FLOAT_EQ(2.5f, shape.radiusPhase);

    // Edge positions: even spread over radius 2 in a batch of 3 gives -2, 0, 2.
    ShapeModule edge(kMemParticles);
    edge.type = kShapeEdge;
    edge.radius.value = 2.0f;
    edge.radius.mode = kMultiModeEvenSpread;
    ParticleSystemParticles ps(kMemParticles);
    EmitFresh(edge, ps, 3);
    // An edge doesn't close on itself, so both ends are used: the length of 4 divided by 3 - 1
    // gives steps of 2.
    EXPECT_FLOAT_EQ(-2.0f, ps.position[0][0]);
    EXPECT_FLOAT_EQ(0.0f, ps.position[0][1]);
    EXPECT_FLOAT_EQ(2.0f, ps.position[0][2]);
    // Ping-pong at exactly one full length stays just below the end.
    edge.radius.mode = kMultiModePingPong;
    edge.radiusPhase = edge.previousRadiusPhase = 2.0f;
    EmitFresh(edge, ps, 1);
    // The buffer already holds three particles and EmitFresh appends, so the new one has index 3.
    EXPECT_NEAR(2.0f, ps.position[0][3], 1e-4f);
    // A plain remainder at exactly one full length would be 0 and would throw the particle back to
    // the other end at -2.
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
    // Scale, rotation and offset of the shape apply in that order, then the scale passed here. The
    // second particle goes from (1, 0, 0) to (2, 0, 0), turns to (0, 2, 0), moves to (1, 4, 3) and
    // ends at (1, 4, 9).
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
        // Straight up leaves x and z both 0, so the direction itself doesn't determine a yaw. The
        // edge case fixes the result for that at -pi/2.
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
        // Places a single particle at angle 0, so the circle sends it along +x whatever the random
        // state is.
        s.arc.mode = kMultiModeEvenSpread;
        s.alignToDirection = true;
        ParticleSystemParticles p(kMemParticles);
        p.Enable3DRotation();
        p.EnableAxisOfRotation();
        AddFreshParticles(p, 1);
        // AddFreshParticles doesn't set rotation or axis, so they are cleared here. The checks for
        // a roll of 0 and for an axis left unwritten depend on known starting values.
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
    // At the full amount a particle moves straight away from the centre, so its direction can be
    // worked out below from its position alone. That needs the identity transform and an unmoved
    // shape.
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
        // Pitch is negative for upward directions: (0, 0.6, 0.8) gives atan2(-0.6, 0.8), about
        // -0.64.
        EXPECT_NEAR(std::atan2(-d.y, std::sqrt(d.x * d.x + d.z * d.z)), q.rotation[0][i], 1e-4f) << i;
        // Yaw is measured from -z towards +x, which is why +z gives pi in the case table above.
        EXPECT_NEAR(std::atan2(d.x, -d.z), q.rotation[1][i], 1e-4f) << i;
    }
}

TEST(ParticleShape, TextureTintsAndClips)
{
    Physics2DTests::EnsureEngineStarted();
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    // A failed assertion leaves the test at once, as nothing after it makes sense without the two
    // texels.
    ASSERT_TRUE(texture->InitTexture(2, 1, kTexFormatRGBA32, 0));
    const ColorRGBA32 pixels[2] = {ColorRGBA32(255, 0, 0, 100), ColorRGBA32(0, 255, 0, 200)};
    texture->SetPixels32(0, pixels, 2);

    // A rectangle's u runs along x: the left half reads the first texel, the right half the second.
    struct Case
    {
        const char* name;
        // The threshold is a fraction of the channel's range. 0.5 is 127.5 of 255, so alpha 100 is
        // clipped and 200 stays. 0.003 is 0.765, below a single step, and clips nothing even
        // though it isn't 0.
        float threshold;
        int32_t channel;
        bool colorAffects, alphaAffects;
        bool leftKilled, rightKilled;
        // Expected colours after emission. A clipped particle has alpha 0 and still takes the
        // texel's colour, even with colour switched off: the right side of the red case is (0,
        // 255, 0, 0) and not white.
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
        // Copies the texels into the module, and sampling during emission depends on that copy. It
        // therefore has to come after the texture is set and before particles are emitted.
        shape.PrepareForUpdate(0, Matrix4x4f::identity);
        ASSERT_EQ(2u, shape.texturePixels.size());
        ParticleSystemParticles ps(kMemParticles);
        EmitFresh(shape, ps, 200);
        int seen[2] = {0, 0};
        for (size_t i = 0; i < 200; ++i)
        {
            // The rectangle runs from -0.5 to 0.5, so a negative x means u below 0.5 and the first
            // texel.
            const bool left = ps.position[0][i] < 0.0f;
            const ColorRGBA32 color = UnpackParticleColor32(ps.color[i]);
            const ColorRGBA32 expected = left ? c.left : c.right;
            EXPECT_TRUE(color == expected) << i;
            // New particles start at age 0, so an age above 100 percent can only come from
            // clipping, which ends a particle by making it expired.
            EXPECT_EQ(left ? c.leftKilled : c.rightKilled, ps.agePercent[i] > 100.0f) << i;
            ++seen[left ? 0 : 1];
        }
        // Makes sure that both texels were really tested, since the loop would pass just as well
        // with every particle on one side.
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
    // Texel centres lie at u 0.25 and 0.75. At 0.5 red and green mix equally, to about 127.5 each.
    // At 0 and 0.9, outside the centres, the nearest texel is used alone, so the far side doesn't
    // wrap round into the mix.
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
    // Still the first red texel: new pixels behind the same reference don't refresh the copy.
    EXPECT_EQ(255, shape.texturePixels[0].r);
    shape.texture = PPtr<Texture2D>();
    shape.PrepareForUpdate(0, Matrix4x4f::identity);
    EXPECT_TRUE(shape.texturePixels.empty());
    // A reference to an object of another class is no texture.
    GameObject& notATexture = CreateGameObject("x", "Transform", nullptr);
    // The ID belongs to a living object, so what is tested is the check of its class and not a
    // missing object.
    shape.texture = PPtr<Texture2D>::FromInstanceID(notATexture.GetInstanceID());
    shape.PrepareForUpdate(0, Matrix4x4f::identity);
    EXPECT_TRUE(shape.texturePixels.empty());
    DestroyObjectHighLevel(&notATexture);

    // A texture that is not readable is reported; its pixels are still used when it has them.
    texture->SetIsReadable(false);
    // The copy was emptied above, so setting the same texture again forces a new read, this time
    // with the readable flag off.
    shape.texture = texture;
    {
        // Limited to this block so that just the message of this one call is captured.
        LogCapture log;
        shape.PrepareForUpdate(0, Matrix4x4f::identity);
        EXPECT_TRUE(log.Contains("Ensure Read/Write is enabled on the Particle System's Texture."));
    }
    EXPECT_EQ(2u, shape.texturePixels.size());
    Object::DestroyObject(texture);
}
