/*
 * Places newly emitted particles on or in a shape and gives them a start direction. Start combines
 * the shape and emitter transforms with the batch data in a Frame, then picks a sampler by type
 * and by arc or radius mode. The primitive samplers make points in groups of four and pass them to
 * FinishParticles, which randomises, transforms and writes them, before an optional texture tint.
 * Random state, phases and the emitted count carry over between calls, so changing the order of
 * draws changes later results. ExpandBounds estimates separately the space the particles can
 * reach.
 */
#include "Modules/ParticleSystem/Modules/ShapeModule.h"

#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/Modules/ParticleModuleKernels.h"
#include "Modules/ParticleSystem/Modules/ShapeModuleMath.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

using namespace shape_math;

namespace
{
    constexpr float kShapeDegToRad = 0.017453292f;
    constexpr float kShapeTwoPi = 6.2831855f;
    constexpr float kShapeHalfPi = 1.5707964f;
    // Just above 100 percent, so that a clipped particle's age is past the end of its life.
    constexpr float kShapeKillAge = 100.00001f;

    // Rotation of Euler angles in degrees (Z, then X, then Y) as a quaternion, by the fast sine.
    void ShapeEulerQuaternion(const Vector3f& degrees, float q[4])
    {
        float c[3], s[3];
        for (int i = 0; i < 3; ++i)
        {
            // Cos2Pi and Sin2Pi take whole turns, and a quaternion needs half the angle: 90
            // degrees becomes 0.125.
            const float h = (&degrees.x)[i] * kShapeDegToRad * 0.5f * kInvTwoPi;
            c[i] = Cos2Pi(h);
            s[i] = Sin2Pi(h);
        }
        q[0] = s[0] * c[1] * c[2] + c[0] * s[1] * s[2];
        q[1] = c[0] * s[1] * c[2] - s[0] * c[1] * s[2];
        q[2] = c[0] * c[1] * s[2] - s[0] * s[1] * c[2];
        q[3] = c[0] * c[1] * c[2] + s[0] * s[1] * s[2];
    }

    // Columns of the rotation of q, column-major 3x3.
    void ShapeQuaternionColumns(const float q[4], float m[9])
    {
        const float x = q[0], y = q[1], z = q[2], w = q[3];
        m[0] = 1.0f - 2.0f * (y * y + z * z);
        m[1] = 2.0f * (x * y + w * z);
        m[2] = 2.0f * (x * z - w * y);
        m[3] = 2.0f * (x * y - w * z);
        m[4] = 1.0f - 2.0f * (x * x + z * z);
        m[5] = 2.0f * (y * z + w * x);
        m[6] = 2.0f * (x * z + w * y);
        m[7] = 2.0f * (y * z - w * x);
        m[8] = 1.0f - 2.0f * (x * x + y * y);
    }

    // Unit vector, or `fallback` when the squared length is not above 1e-30.
    void ShapeNormalize(float v[3], const float fallback[3])
    {
        const float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (q > 1e-30f)
        {
            const float inv = 1.0f / std::sqrt(q);
            for (int c = 0; c < 3; ++c)
                v[c] *= inv;
        }
        else
            for (int c = 0; c < 3; ++c)
                v[c] = fallback[c];
    }

    const float kShapeAxisZ[3] = {0.0f, 0.0f, 1.0f};

    // A uniformly random unit vector from the unit randoms a and b.
    void ShapeRandomUnit(float a, float b, float out[3])
    {
        // Equal slices of z cut equal areas from a sphere, so a uniform z with a uniform turn
        // covers it evenly. The max below keeps rounding from giving the square root a negative
        // value.
        const float z = 2.0f * b - 1.0f;
        const float q = std::sqrt(std::max(1.0f - z * z, 0.0f));
        out[0] = q * Cos2Pi(a);
        out[1] = q * Sin2Pi(a);
        out[2] = z;
    }

    // Channel-wise c x t / 255 to the nearest integer.
    uint8_t ShapeMulByte(uint32_t c, uint32_t t)
    {
        // Divides by 255 with rounding but without a division. For 255 x 255, v is 65153, v >> 8
        // is 254, and 65407 >> 8 gives 255, so white times white stays white.
        const uint32_t v = c * t + 128u;
        return static_cast<uint8_t>((v + (v >> 8)) >> 8);
    }

    float ShapeSnap(float v, float step)
    {
        // A step of 0 turns snapping off, which also avoids dividing by it. With step 0.25, 0.7
        // becomes 0.5.
        return step > 0.0f ? step * std::floor(v / step) : v;
    }

    // The ping-pong fold of x into [0, 1).
    float ShapeFold(float x)
    {
        float fold = std::fabs(x - 2.0f * std::trunc(x / 2.0f));
        // The rising half is kept and the falling half mirrored: 1.25 becomes about 0.75. The
        // small subtraction keeps x = 1 at 0.999999; without it the floor below would wrap the
        // peak to 0.
        if (fold >= 1.0f)
            fold = 2.0f - fold - 0.000001f;
        return fold - std::floor(fold);
    }
}

void ReleaseShapeGeometry(SharedMeshData* geometry)
{
    if (geometry)
        geometry->Release();
}

void MultiModeParameter::RandomValue(Rand4& random, float range, float step, float out[4])
{
    float u[4];
    UnitRand4(random, u);
    // With a step, the range is cut into slots and the start of one is returned: range 1, step
    // 0.25 and a draw of 0.6 give floor(4 x 0.6) = 2, so 0.5. The ceil keeps a last, shorter slot
    // when the step does not divide the range.
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = step > 0.0f ? step * std::floor(std::ceil(range / step) * u[lane]) : range * u[lane];
}

// ---- Texture sampling ----

void ShapeTextureSampler::Sample(const float u[4], const float v[4], ColorRGBA32 out[4]) const
{
    for (int lane = 0; lane < 4; ++lane)
    {
        // Holding the coordinate just below 1 keeps it in the last texel: at width 256, 1 gives
        // 255.97 and so column 255. Coordinates are held at the edge and do not wrap.
        float X = std::min(u[lane], 0.9999f) * static_cast<float>(width);
        float Y = std::min(v[lane], 0.9999f) * static_cast<float>(height);
        if (bilinear)
        {
            // Texel centres lie at half positions. Moving back by 0.5 makes the whole part the
            // left or upper neighbour and the fraction its distance from that centre.
            X = std::max(X - 0.5f, 0.0f);
            Y = std::max(Y - 0.5f, 0.0f);
        }
        // Coordinates outside the texture (or not numbers, from mesh data) are held at its edge.
        X = X >= 0.0f ? std::min(X, static_cast<float>(width - 1)) : 0.0f;
        Y = Y >= 0.0f ? std::min(Y, static_cast<float>(height - 1)) : 0.0f;
        const int ix = static_cast<int>(X);
        const int iy = static_cast<int>(Y);
        ColorRGBA32 texel;
        if (!bilinear)
            texel = pixels[iy * width + ix];
        else
        {
            // At the last column or row the second neighbour is the texel itself, so the blend
            // does not read past the pixels.
            const int ix1 = std::min(ix + 1, width - 1), iy1 = std::min(iy + 1, height - 1);
            const uint32_t fx = static_cast<uint32_t>((X - std::floor(X)) * 255.0f);
            const uint32_t fy = static_cast<uint32_t>((Y - std::floor(Y)) * 255.0f);
            auto lerp = [](ColorRGBA32 a, ColorRGBA32 b, uint32_t f) {
                ColorRGBA32 r;
                for (int c = 0; c < 4; ++c)
                {
                    // The difference is signed because b may be darker than a. The fraction runs
                    // from 0 to 254 and is divided by 256: from 0 to 200 at fraction 127, d is
                    // 25400 and the result 99.
                    const int32_t d = (static_cast<int32_t>(b[c]) - static_cast<int32_t>(a[c])) *
                        static_cast<int32_t>(f);
                    r[c] = static_cast<uint8_t>(a[c] + (d >> 8));
                }
                return r;
            };
            const ColorRGBA32 top = lerp(pixels[iy * width + ix], pixels[iy * width + ix1], fx);
            const ColorRGBA32 bottom = lerp(pixels[iy1 * width + ix], pixels[iy1 * width + ix1], fx);
            texel = lerp(top, bottom, fy);
        }
        // Clipping tests the texture's own channel, so it has to come before the colour and alpha
        // are replaced below. A threshold of 0 clips nothing.
        if (static_cast<int32_t>(texel[clipChannel]) < clipThreshold)
            texel.a = 0;
        else
        {
            // 255 is neutral in ShapeMulByte, so the particle keeps its own colour.
            if (!colorAffects)
                texel.r = texel.g = texel.b = 255;
            if (!alphaAffects)
                texel.a = 255;
        }
        out[lane] = texel;
    }
}

void ShapeTextureSampler::TintParticles(ParticleSystemParticles& ps, size_t index, const float u[4],
    const float v[4]) const
{
    ColorRGBA32 texel[4];
    Sample(u, v, texel);
    const size_t count = ps.array_size();
    for (int lane = 0; lane < 4; ++lane)
    {
        // A last group can reach up to three lanes past the particle count, and its colours are
        // written all the same. The colour array must have room for that.
        uint32_t& packed = ps.color.data()[index + lane];
        ColorRGBA32 c = UnpackParticleColor32(packed);
        for (int ch = 0; ch < 4; ++ch)
            c[ch] = ShapeMulByte(c[ch], texel[lane][ch]);
        packed = PackParticleColor32(c);
        // Ages are changed for real particles only, hence the test against count. The tested alpha
        // is the product, so with clipping on a particle that was already fully transparent is
        // ended too.
        if (clipThreshold >= 1 && index + lane < count && c.a == 0)
            ps.agePercent.data()[index + lane] = kShapeKillAge;
    }
}

void ShapeModule::InitTextureSampler(ShapeTextureSampler& sampler) const
{
    // The sampler then stays as it was constructed; the samplers ask Active() before they tint.
    if (cachedTextureID == 0 || texturePixels.empty())
        return;
    sampler.pixels = texturePixels.data();
    sampler.width = textureWidth;
    sampler.height = textureHeight;
    sampler.clipChannel = textureClipChannel;
    // Brings the threshold to the scale of a byte: 0.5 becomes 128, and 1 becomes 256, which no
    // channel reaches, so everything is clipped. Below 1/256 it truncates to 0 and clipping is
    // off.
    sampler.clipThreshold = static_cast<int32_t>(textureClipThreshold * 256.0f);
    sampler.colorAffects = textureColorAffectsParticles;
    sampler.alphaAffects = textureAlphaAffectsParticles;
    sampler.bilinear = textureBilinearFiltering;
}

// ---- Construction, defaults, seeding ----

ShapeModule::ShapeModule(MemLabelId label)
    : radius(label, true)
    , arc(label, true)
    , meshSpawn(label, false)
    , sourceGeometry(nullptr)
    , cachedSpriteID(0)
    , cachedMeshID(0)
    , cachedTextureID(0)
    , geometryReference(nullptr)
    , skinningSnapshot(nullptr)
    , primitives(label)
    , coarseLookup(label)
    , subMeshColors(label)
    , materialColors(label)
    , texturePixels(label)
{
    // Gives the random words a defined state before ResetSeed is called; the lanes all start
    // alike, from seed 0.
    for (int lane = 0; lane < 4; ++lane)
    {
        Rand zero(0);
        random.words[0][lane] = zero.x;
        random.words[1][lane] = zero.y;
        random.words[2][lane] = zero.z;
        random.words[3][lane] = zero.w;
    }
    ResetDefaults();
}

ShapeModule::~ShapeModule()
{
    ReleaseUpdateData();
    ReleaseShapeGeometry(sourceGeometry);
}

void ShapeModule::ResetDefaults()
{
    enabled = true;
    type = kShapeCone;
    radius.Reset(1.0f);
    angle = 25.0f;
    length = 5.0f;
    radiusThickness = 1.0f;
    donutRadius = 0.2f;
    boxThickness = Vector3f(0.0f, 0.0f, 0.0f);
    arc.Reset(360.0f);
    position = Vector3f(0.0f, 0.0f, 0.0f);
    rotation = Vector3f(0.0f, 0.0f, 0.0f);
    scale = Vector3f(1.0f, 1.0f, 1.0f);
    placementMode = kMeshPlacementVertex;
    meshMaterialIndex = 0;
    meshNormalOffset = 0.0f;
    meshSpawn.Reset(0.0f);
    useMeshMaterialIndex = false;
    useMeshColors = true;
    textureClipChannel = 3;
    textureClipThreshold = 0.0f;
    textureUVChannel = 0;
    textureColorAffectsParticles = true;
    textureAlphaAffectsParticles = true;
    textureBilinearFiltering = false;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    randomPositionAmount = 0.0f;
    alignToDirection = false;
    totalSize = 0.0f;
    primitiveKind = 3;
    cachedBounds = AABB::zero;
    // An ID of 0 makes InitTextureSampler return early, so pixels still held in texturePixels are
    // no longer used.
    cachedTextureID = 0;
    textureWidth = textureHeight = 0;
    tableMaterialIndex = 0;
    tableOneSubMesh = false;
    tableMeshColors = false;
    radiusPhase = previousRadiusPhase = 0.0f;
    arcPhase = previousArcPhase = 0.0f;
    meshSpawnPhase = previousMeshSpawnPhase = 0.0f;
    emittedParticleCount = 0;
}

// Brings the settings into the ranges the samplers count on. The float helpers also replace NaN
// with the lower limit.
void ShapeModule::ClampFields()
{
    using namespace particle_serialize;
    type = ClampInt(type, 0, 20);
    placementMode = ClampInt(placementMode, 0, 2);
    // Used as an index into the four bytes of a texel.
    textureClipChannel = ClampInt(textureClipChannel, 0, 3);
    textureUVChannel = ClampInt(textureUVChannel, 0, 7);
    meshMaterialIndex = std::max(meshMaterialIndex, 0);
    angle = ClampFloat(angle, 0.0f, 90.0f);
    length = AtLeast(length, 0.0f);
    randomPositionAmount = AtLeast(randomPositionAmount, 0.0f);
    donutRadius = AtLeast(donutRadius, 0.0001f);
    // Must stay above 0, because the edge sampler divides by the radius.
    radius.value = AtLeast(radius.value, 0.0001f);
    arc.value = ClampFloat(arc.value, 0.0f, 360.0f);
    radiusThickness = ClampFloat(radiusThickness, 0.0f, 1.0f);
    boxThickness = Vector3f(ClampFloat(boxThickness.x, 0.0f, 1.0f), ClampFloat(boxThickness.y, 0.0f, 1.0f),
        ClampFloat(boxThickness.z, 0.0f, 1.0f));
    textureClipThreshold = ClampFloat(textureClipThreshold, 0.0f, 1.0f);
    randomDirectionAmount = ClampFloat(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = ClampFloat(sphericalDirectionAmount, 0.0f, 1.0f);
}

// Restores the state that carries over between calls to Start, so the same seed and the same
// sequence of calls give the same particles.
void ShapeModule::ResetSeed(uint32_t seed)
{
    InitRandState4(random, seed);
    radiusPhase = previousRadiusPhase = 0.0f;
    arcPhase = previousArcPhase = 0.0f;
    meshSpawnPhase = previousMeshSpawnPhase = 0.0f;
    emittedParticleCount = 0;
}

// ---- Phases and per-particle values ----

void ShapeModule::AdvancePhases(float t, float dt)
{
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float time[4] = {t, t, t, t};
    MultiModeParameter* params[3] = {&radius, &arc, &meshSpawn};
    float* phases[3][2] = {{&radiusPhase, &previousRadiusPhase}, {&arcPhase, &previousArcPhase},
        {&meshSpawnPhase, &previousMeshSpawnPhase}};
    // The old phase is saved before the step, so that particles emitted within the step can be
    // spread between the two. With phase 0.2, speed 0.5 and dt 0.1, previous becomes 0.2 and the
    // phase 0.25.
    for (int i = 0; i < 3; ++i)
    {
        float speed[4];
        // The four lanes get the same time and the same random input of 1, so lane 0 is enough.
        EvaluateMinMaxCurveLanes(params[i]->speed, time, one, speed);
        *phases[i][1] = *phases[i][0];
        *phases[i][0] += dt * speed[0];
    }
}

template<int Mode>
void ShapeModule::ArcAngles(const Frame& f, size_t index, float theta[4]) const
{
    const float A = arc.value * kShapeDegToRad;
    const float s = A * arc.spread;
    for (int lane = 0; lane < 4; ++lane)
    {
        const size_t i = index + static_cast<size_t>(lane);
        if constexpr (Mode == kMultiModeLoop || Mode == kMultiModePingPong)
        {
            // An emit fraction of 0 gives the current phase and 1 the previous one. The phase
            // counts full turns, whatever the size of the arc.
            float L = kShapeTwoPi * (arcPhase + f.EmitFraction(i) * (previousArcPhase - arcPhase));
            L = ShapeSnap(L, s);
            // An arc of 0 has no range to wrap into: every angle is 0.
            if (!(A > 0.0f))
                theta[lane] = 0.0f;
            else if constexpr (Mode == kMultiModeLoop)
            {
                // Wraps into the arc: at 2.5 arcs, two whole ones are removed and half an arc is
                // left. Truncation keeps the sign, so a phase running backwards needs one arc
                // added.
                float v = L - std::trunc(L / A) * A;
                theta[lane] = v < 0.0f ? v + A : v;
            }
            else
                theta[lane] = ShapeFold(L / A) * A;
        }
        else
        {
            const uint32_t batch = std::max(f.batchCount, 1u);
            // On a full circle the last particle would land on the first, so the circle is cut
            // into as many steps as particles: four stand at 0, 90, 180 and 270 degrees. An open
            // arc has two ends to fill: five over 180 degrees are 45 apart. A batch of 1 uses 1,
            // to avoid dividing by 0.
            const uint32_t n = arc.value == 360.0f ? batch : (batch == 1 ? 1 : batch - 1);
            theta[lane] = ShapeSnap(A * static_cast<float>(i - f.first) / static_cast<float>(n), s);
        }
    }
}

// Works as ArcAngles does, but on a length from 0 to the radius, which SampleEdge then stretches
// over the whole edge.
template<int Mode>
void ShapeModule::EdgePositions(const Frame& f, size_t index, float e[4]) const
{
    const float R = radius.value;
    const float s = R * radius.spread;
    for (int lane = 0; lane < 4; ++lane)
    {
        const size_t i = index + static_cast<size_t>(lane);
        if constexpr (Mode == kMultiModeLoop || Mode == kMultiModePingPong)
        {
            // The divisions by R below have no guard of their own; they rely on a radius above 0,
            // as ClampFields leaves it.
            const float L = ShapeSnap(radiusPhase + f.EmitFraction(i) * (previousRadiusPhase - radiusPhase), s);
            if constexpr (Mode == kMultiModeLoop)
            {
                const float v = L - std::trunc(L / R) * R;
                e[lane] = v < 0.0f ? v + R : v;
            }
            else
                e[lane] = ShapeFold(L / R) * R;
        }
        else
        {
            const uint32_t batch = std::max(f.batchCount, 1u);
            // An edge has two distinct ends, so both are filled: three particles on radius 2 get
            // 0, 1 and 2.
            const uint32_t n = batch == 1 ? 1 : batch - 1;
            e[lane] = ShapeSnap(R * static_cast<float>(i - f.first) / static_cast<float>(n), s);
        }
    }
}

// ---- The shared finishing step ----

void ShapeModule::FinishParticles(const Frame& f, size_t index, float P[3][4], float D[3][4], float randomDirection,
    bool axis)
{
    ParticleSystemParticles& ps = *f.ps;
    const float spherical = sphericalDirectionAmount;
    const float randomPosition = randomPositionAmount;
    float a[4], b[4], ra[4], rb[4];
    // Numbers are drawn only for amounts above 0, so turning one on or off shifts the random
    // sequence for whatever is sampled next.
    if (randomDirection > 0.0f)
    {
        UnitRand4(random, a);
        UnitRand4(random, b);
    }
    if (randomPosition > 0.0f)
    {
        UnitRand4(random, ra);
        UnitRand4(random, rb);
    }
    const bool align = alignToDirection && ps.uses3DRotation;
    const bool writeAxis = axis && ps.usesAxisOfRotation;
    for (int lane = 0; lane < 4; ++lane)
    {
        const size_t i = index + static_cast<size_t>(lane);
        float d[3] = {D[0][lane], D[1][lane], D[2][lane]};
        float p[3] = {P[0][lane], P[1][lane], P[2][lane]};
        // A direction without length becomes +Z, so the blends below start from a unit vector.
        ShapeNormalize(d, kShapeAxisZ);
        if (randomDirection > 0.0f)
        {
            float r[3];
            ShapeRandomUnit(a[lane], b[lane], r);
            // A straight blend: 0 keeps the shape's direction and 1 replaces it with the random
            // one. The result is in general shorter than 1, which the later normalisation of v
            // corrects.
            for (int c = 0; c < 3; ++c)
                d[c] += (r[c] - d[c]) * randomDirection;
        }
        if (spherical > 0.0f)
        {
            // Pulls the direction towards the line from the shape's centre through the point. It
            // uses the point before its random offset, and a point at the centre falls back to +Z.
            float s[3] = {p[0], p[1], p[2]};
            ShapeNormalize(s, kShapeAxisZ);
            for (int c = 0; c < 3; ++c)
                d[c] += (s[c] - d[c]) * spherical;
        }
        if (randomPosition > 0.0f)
        {
            float r[3];
            ShapeRandomUnit(ra[lane], rb[lane], r);
            // Moves the point by a fixed distance in a random direction. This happens before the
            // shape transform, so the shape's scale stretches the offset too.
            for (int c = 0; c < 3; ++c)
                p[c] += r[c] * randomPosition;
        }
        float p1[3], p2[3], v[3], w[3];
        for (int c = 0; c < 3; ++c)
        {
            // Elements 9 to 11 are the translation. It applies to the point and is left out of the
            // direction on the next line.
            p1[c] = f.shape[c] * p[0] + f.shape[3 + c] * p[1] + f.shape[6 + c] * p[2] + f.shape[9 + c];
            v[c] = f.shape[c] * d[0] + f.shape[3 + c] * d[1] + f.shape[6 + c] * d[2];
        }
        // The shape's scale can change the length, so it is set back to 1 here. The emitter matrix
        // comes afterwards, so its scale does remain in the velocity.
        ShapeNormalize(v, kShapeAxisZ);
        for (int c = 0; c < 3; ++c)
        {
            p2[c] = f.emitter[c] * p1[0] + f.emitter[3 + c] * p1[1] + f.emitter[6 + c] * p1[2];
            w[c] = f.emitter[c] * v[0] + f.emitter[3 + c] * v[1] + f.emitter[6 + c] * v[2];
            // The point is added to the position, because the frame carries no emitter translation
            // and the particle must already hold its origin. The velocity, in contrast, is
            // replaced.
            ps.position[c].data()[i] += p2[c];
            ps.velocity[c].data()[i] = w[c];
        }
        if (align)
        {
            const float h2 = d[0] * d[0] + d[2] * d[2];
            // A direction straight along Y has no heading in the XZ plane, so the arctangents are
            // replaced by a fixed quarter turn, with its sign taken from d[1].
            if (h2 > 1e-30f)
            {
                ps.rotation[0].data()[i] += FastAtan2(-d[1], std::sqrt(h2));
                ps.rotation[1].data()[i] += FastAtan2(d[0], -d[2]);
            }
            else
            {
                const float turn = d[1] > 0.0f ? -kShapeHalfPi : (d[1] < 0.0f ? kShapeHalfPi : 0.0f);
                ps.rotation[0].data()[i] += turn;
                ps.rotation[1].data()[i] += turn;
            }
        }
        if (writeAxis)
        {
            // The axis lies in the XY plane at right angles to the direction: (1, 0, 0) gives (0,
            // 1, 0). If the direction is nearly along Z, the offset from the emitter serves
            // instead, so (0, 2, 0) gives (-1, 0, 0). If that is too short as well, the axis is
            // +Y.
            float A[3] = {-d[1], d[0], 0.0f};
            if (A[0] * A[0] + A[1] * A[1] <= 0.01f)
            {
                A[0] = -p2[1];
                A[1] = p2[0];
            }
            const float q = A[0] * A[0] + A[1] * A[1];
            if (q <= 0.01f)
            {
                A[0] = 0.0f;
                A[1] = 1.0f;
            }
            else
            {
                const float inv = 1.0f / std::sqrt(q);
                A[0] *= inv;
                A[1] *= inv;
            }
            for (int c = 0; c < 3; ++c)
                ps.axisOfRotation[c].data()[i] = A[c];
        }
    }
}

// ---- Primitive samplers ----

template<int Type, int Mode>
void ShapeModule::SampleArcShape(const Frame& f)
{
    ParticleSystemParticles& ps = *f.ps;
    const float R = radius.value;
    const float t = radiusThickness;
    // The cube of the inner radius as a fraction, for even filling by volume. Full thickness is
    // handled apart because log2(0) is minus infinity.
    const float K3 = t >= 1.0f ? 0.0f : std::exp2(3.0f * std::log2(1.0f - t));
    const float K2 = (1.0f - t) * (1.0f - t);
    // The floor of 0.001 keeps the inner limit above 0 even at full thickness.
    const float k0 = std::max(1.0f - t, 0.001f);
    const float alphaTurns = angle * kShapeDegToRad * kInvTwoPi;
    const float sinA = Sin2Pi(alphaTurns), cosA = Cos2Pi(alphaTurns);
    const float A = arc.value * kShapeDegToRad;
    const float rda = randomDirectionAmount;
    // The cone randomises its direction itself, over its own disc.
    const bool coneSpread = Type == kShapeCone && rda > 0.0f;
    // Random numbers are drawn for whole groups of four, so the random state advances by a full
    // group even if fewer particles remain.
    for (size_t j = f.first; j < f.count; j += 4)
    {
        float theta[4];
        if constexpr (Mode == kMultiModeRandom)
            MultiModeParameter::RandomValue(random, A, A * arc.spread, theta);
        else
            ArcAngles<Mode>(f, j, theta);
        float P[3][4], D[3][4], U[4], V[4];
        float u1[4], u2[4] = {0, 0, 0, 0}, u3[4] = {0, 0, 0, 0};
        UnitRand4(random, u1);
        // The second draw is skipped for shapes that would not use it: the circle, and a cone
        // without random direction. Drawing it anyway would change the sequence for everything
        // after it.
        if (coneSpread || (Type != kShapeCircle && Type != kShapeCone))
            UnitRand4(random, u2);
        if (coneSpread)
            UnitRand4(random, u3);
        for (int lane = 0; lane < 4; ++lane)
        {
            const float turns = theta[lane] * kInvTwoPi;
            const float c = Cos2Pi(turns), s = Sin2Pi(turns);
            if constexpr (Type == kShapeSphere || Type == kShapeHemisphere)
            {
                // A hemisphere uses the upper half of h, from 0.5 to 1, so z runs from 0 to 1. h
                // also serves as the vertical texture coordinate.
                const float h = Type == kShapeSphere ? u1[lane] : u1[lane] * 0.5f + 0.5f;
                const float z = 2.0f * h - 1.0f;
                const float q = std::sqrt(std::max(1.0f - z * z, 0.0f));
                const float dir[3] = {q * c, q * s, z};
                // Volume grows with the cube of the radius, so the draw is made on the cube and
                // the root taken. At thickness 0.5, K3 is 0.125 and the radius runs from 1 at a
                // draw of 0 down to 0.5 at 1.
                const float rho = FastCbrt(1.0f - u2[lane] * (1.0f - K3));
                for (int k = 0; k < 3; ++k)
                {
                    D[k][lane] = dir[k];
                    P[k][lane] = dir[k] * R * rho;
                }
                U[lane] = turns;
                V[lane] = h;
            }
            else if constexpr (Type == kShapeCone || Type == kShapeConeVolume)
            {
                // w is uniform in area and its root is the radius, which keeps the density even
                // over the disc. At thickness 0, k0 is 1 and the points lie on the rim.
                const float w = 1.0f - u1[lane] * (1.0f - k0);
                const float rho = std::sqrt(w);
                P[0][lane] = R * rho * c;
                P[1][lane] = R * rho * s;
                P[2][lane] = 0.0f;
                // The sideways part of the direction grows with the distance from the centre:
                // straight along Z in the middle, the full cone angle at the rim.
                float bx = rho * c, by = rho * s;
                if (coneSpread)
                {
                    // A second, independent point on the disc. Blending towards it changes the
                    // direction but not the position, and the result stays inside the cone.
                    const float r2 = std::sqrt(1.0f - u3[lane] * (1.0f - 0.001f));
                    const float b2x = r2 * Cos2Pi(u2[lane]), b2y = r2 * Sin2Pi(u2[lane]);
                    bx += (b2x - bx) * rda;
                    by += (b2y - by) * rda;
                }
                D[0][lane] = bx * sinA;
                D[1][lane] = by * sinA;
                D[2][lane] = cosA;
                if constexpr (Type == kShapeConeVolume)
                {
                    // Moves the point from the base along its own direction by a random share of
                    // the length. The zero fallback leaves it on the base if the direction has no
                    // length.
                    float n[3] = {D[0][lane], D[1][lane], D[2][lane]};
                    const float zero[3] = {0.0f, 0.0f, 0.0f};
                    ShapeNormalize(n, zero);
                    for (int k = 0; k < 3; ++k)
                        P[k][lane] += n[k] * length * u2[lane];
                }
                U[lane] = w * c * 0.5f + 0.5f;
                V[lane] = w * s * 0.5f + 0.5f;
            }
            else if constexpr (Type == kShapeCircle)
            {
                // Even density by area: at thickness 0.5, K2 is 0.25, so the radius runs from 0.5
                // at a draw of 0 to 1 at a draw of 1.
                const float rho = std::sqrt(K2 + (1.0f - K2) * u1[lane]);
                P[0][lane] = R * rho * c;
                P[1][lane] = R * rho * s;
                P[2][lane] = 0.0f;
                D[0][lane] = c;
                D[1][lane] = s;
                D[2][lane] = 0.0f;
                U[lane] = rho * c * 0.5f + 0.5f;
                V[lane] = rho * s * 0.5f + 0.5f;
            }
            else
            {
                static_assert(Type == kShapeDonut, "an arc shape");
                const float cp = Cos2Pi(u1[lane]), sp = Sin2Pi(u1[lane]);
                // theta goes round the ring of radius R and u1 round the tube; F is the distance
                // from the tube's centre line as a fraction of its radius. With R 1, tube radius
                // 0.2 and F 1, the outermost point is at 1.2.
                const float F = k0 + (1.0f - k0) * u2[lane];
                const float r = donutRadius * F;
                P[0][lane] = c * (R + r * cp);
                P[1][lane] = s * (R + r * cp);
                P[2][lane] = r * sp;
                D[0][lane] = c * cp;
                D[1][lane] = s * cp;
                D[2][lane] = sp;
                U[lane] = F * cp * 0.5f + 0.5f;
                V[lane] = F * sp * 0.5f + 0.5f;
            }
        }
        // The cone has already blended its random direction in above; passing the amount again
        // would randomise it twice and take it out of the cone.
        FinishParticles(f, j, P, D, Type == kShapeCone ? 0.0f : rda, f.computeAxis);
        if (f.sampler.Active())
            f.sampler.TintParticles(ps, j, U, V);
    }
}

template<int Mode>
void ShapeModule::SampleEdge(const Frame& f)
{
    const float R = radius.value;
    for (size_t j = f.first; j < f.count; j += 4)
    {
        float e[4];
        if constexpr (Mode == kMultiModeRandom)
            MultiModeParameter::RandomValue(random, R, R * radius.spread, e);
        else
            EdgePositions<Mode>(f, j, e);
        float P[3][4], D[3][4], U[4], V[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            // Stretches 0 to R over the full edge from -R to R: with R 2, e = 0, 1 and 2 give -2,
            // 0 and 2.
            P[0][lane] = 2.0f * e[lane] - R;
            P[1][lane] = P[2][lane] = 0.0f;
            D[0][lane] = D[2][lane] = 0.0f;
            D[1][lane] = 1.0f;
            U[lane] = e[lane] / R;
            V[lane] = 0.0f;
        }
        FinishParticles(f, j, P, D, randomDirectionAmount, f.computeAxis);
        if (f.sampler.Active())
            f.sampler.TintParticles(*f.ps, j, U, V);
    }
}

void ShapeModule::SampleBoxes(const Frame& f)
{
    const float T[3] = {boxThickness.x, boxThickness.y, boxThickness.z};
    for (size_t j = f.first; j < f.count; j += 4)
    {
        float P[3][4], D[3][4], U[4], V[4];
        float r[3][4];
        for (auto& axisDraws : r)
            UnitRand4(random, axisDraws);
        // Shell and edge types need extra draws to choose a face or an edge and for the thickness;
        // the solid box uses its three coordinates as they are.
        if (type != kShapeBox)
        {
            uint32_t w[4];
            float thick[3][4];
            StepRand4(random, w);
            for (auto& draws : thick)
                UnitRand4(random, draws);
            for (int lane = 0; lane < 4; ++lane)
            {
                const uint32_t axis = w[lane] % 3u;
                for (uint32_t k = 0; k < 3; ++k)
                {
                    // The shell snaps the chosen axis, which puts the point on a face. The edge
                    // type snaps the other two, which puts it on an edge. With w = 7 the axis is
                    // 1: the shell snaps y, the edge type x and z.
                    const bool snapped = type == kShapeBoxShell ? k == axis : k != axis;
                    if (snapped)
                        r[k][lane] = r[k][lane] >= 0.5f ? 1.0f : 0.0f;
                    r[k][lane] *= 1.0f - thick[k][lane] * T[k];
                }
            }
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            // Centres the unit box on the origin. Its size comes from the scale in the frame, not
            // from the radius.
            for (int k = 0; k < 3; ++k)
                P[k][lane] = r[k][lane] - 0.5f;
            D[0][lane] = D[1][lane] = 0.0f;
            D[2][lane] = 1.0f;
            U[lane] = r[0][lane];
            V[lane] = r[1][lane];
        }
        FinishParticles(f, j, P, D, randomDirectionAmount, f.computeAxis);
        if (f.sampler.Active())
            f.sampler.TintParticles(*f.ps, j, U, V);
    }
}

void ShapeModule::SampleRectangle(const Frame& f)
{
    for (size_t j = f.first; j < f.count; j += 4)
    {
        float P[3][4], D[3][4];
        float u1[4], u2[4];
        // These draws place the point and also serve unchanged as its texture coordinates.
        UnitRand4(random, u1);
        UnitRand4(random, u2);
        for (int lane = 0; lane < 4; ++lane)
        {
            P[0][lane] = u1[lane] - 0.5f;
            P[1][lane] = u2[lane] - 0.5f;
            P[2][lane] = 0.0f;
            D[0][lane] = D[1][lane] = 0.0f;
            D[2][lane] = 1.0f;
        }
        FinishParticles(f, j, P, D, randomDirectionAmount, false);
        if (f.sampler.Active())
            f.sampler.TintParticles(*f.ps, j, u1, u2);
    }
}

// Turns the mode into a template argument, so the loops do not test it per particle. A mode
// without a branch of its own is treated as even spread.
template<int Type>
void ShapeModule::SampleArcShapeByMode(const Frame& f)
{
    if (arc.mode == kMultiModeRandom)
        SampleArcShape<Type, kMultiModeRandom>(f);
    else if (arc.mode == kMultiModeLoop)
        SampleArcShape<Type, kMultiModeLoop>(f);
    else if (arc.mode == kMultiModePingPong)
        SampleArcShape<Type, kMultiModePingPong>(f);
    else
        SampleArcShape<Type, kMultiModeEvenSpread>(f);
}

// ---- Entry ----

void ShapeModule::Start(ParticleSystemParticles& ps, const Matrix4x4f& emitterMatrix, const Vector3f& shapeScale,
    const ShapeEmitTiming& timing, size_t first, bool computeAxis, uint32_t batchCount)
{
    Frame f;
    f.ps = &ps;
    f.timing = timing;
    f.first = first;
    // The new particles must already be in the arrays: the range to fill runs from first to the
    // current size.
    f.count = ps.array_size();
    f.computeAxis = computeAxis;
    f.batchCount = batchCount;
    // Returns before a random number is drawn, so a call without new particles leaves the sequence
    // as it was.
    if (first >= f.count)
        return;
    // Takes the 3x3 part of a column-major 4x4 matrix and drops the translation, which the
    // particles' positions already hold.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            f.emitter[c * 3 + r] = emitterMatrix.m_Data[c * 4 + r];
    float q[4], m[9];
    ShapeEulerQuaternion(rotation, q);
    ShapeQuaternionColumns(q, m);
    // The module's scale multiplies columns, so it acts before the rotation; shapeScale multiplies
    // rows and acts after it. ExpandBounds has to keep the same order.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            f.shape[c * 3 + r] = m[c * 3 + r] * (&scale.x)[c] * (&shapeScale.x)[r];
    for (int r = 0; r < 3; ++r)
        f.shape[9 + r] = (&position.x)[r] * (&shapeScale.x)[r];
    InitTextureSampler(f.sampler);

    switch (type)
    {
        case kShapeSphere: SampleArcShapeByMode<kShapeSphere>(f); break;
        case kShapeHemisphere: SampleArcShapeByMode<kShapeHemisphere>(f); break;
        case kShapeCone: SampleArcShapeByMode<kShapeCone>(f); break;
        case kShapeConeVolume: SampleArcShapeByMode<kShapeConeVolume>(f); break;
        case kShapeCircle: SampleArcShapeByMode<kShapeCircle>(f); break;
        case kShapeDonut: SampleArcShapeByMode<kShapeDonut>(f); break;
        case kShapeEdge:
            if (radius.mode == kMultiModeRandom)
                SampleEdge<kMultiModeRandom>(f);
            else if (radius.mode == kMultiModeLoop)
                SampleEdge<kMultiModeLoop>(f);
            else if (radius.mode == kMultiModePingPong)
                SampleEdge<kMultiModePingPong>(f);
            else
                SampleEdge<kMultiModeEvenSpread>(f);
            break;
        case kShapeBox:
        case kShapeBoxShell:
        case kShapeBoxEdge: SampleBoxes(f); break;
        case kShapeRectangle: SampleRectangle(f); break;
        case kShapeMesh:
        case kShapeMeshRenderer:
        case kShapeSkinnedMeshRenderer:
        case kShapeSprite:
        case kShapeSpriteRenderer:
            // Without geometry or primitives the particles keep the position and velocity they
            // came with, and emittedParticleCount does not move on.
            if (geometryReference && !primitives.empty())
            {
                SampleMesh(f);
                emittedParticleCount += batchCount;
            }
            break;
        default:
            // Retired values: the particles keep the emitter origin and the initial velocity.
            break;
    }
}

// ---- Bounds ----

namespace
{
    // The box around the eight corners of [lo, hi] under x -> M x + t.
    void ShapeTransformBox(Vector3f& a, Vector3f& b, const float* m, const Vector3f& t)
    {
        // The box starts inside out, so the first corner sets both limits.
        Vector3f outLo(INFINITY, INFINITY, INFINITY), outHi(-INFINITY, -INFINITY, -INFINITY);
        for (int corner = 0; corner < 8; ++corner)
        {
            // The three bits of corner choose between a and b per axis: corner 5 takes b.x, a.y
            // and b.z.
            const float p[3] = {(corner & 1) ? b.x : a.x, (corner & 2) ? b.y : a.y, (corner & 4) ? b.z : a.z};
            for (int r = 0; r < 3; ++r)
            {
                const float v = m[r] * p[0] + m[3 + r] * p[1] + m[6 + r] * p[2] + (&t.x)[r];
                (&outLo.x)[r] = std::min((&outLo.x)[r], v);
                (&outHi.x)[r] = std::max((&outHi.x)[r], v);
            }
        }
        // Written back only after the loop, because a and b are still read for the later corners.
        a = outLo;
        b = outHi;
    }

    // The columns of the shape's rotation, from its Euler angles; no rotation when they give no quaternion.
    void ShapeRotationColumns(const Vector3f& rotation, float rot[9])
    {
        float q[4];
        ShapeEulerQuaternion(rotation, q);
        // The sines are fast approximations, so the quaternion is brought to length 1, which the
        // column formulas assume. Angles that are NaN fail the comparison below and give no
        // rotation.
        const float qq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        if (qq > 1e-30f)
        {
            const float inv = 1.0f / std::sqrt(qq);
            for (float& v : q)
                v *= inv;
        }
        else
        {
            q[0] = q[1] = q[2] = 0.0f;
            q[3] = 1.0f;
        }
        ShapeQuaternionColumns(q, rot);
    }
}

// The shape's own box, before its transform.
void ShapeModule::LocalShapeBounds(Vector3f& lo, Vector3f& hi) const
{
    const float R = radius.value;
    const float alpha = angle * kShapeDegToRad;
    const float sinA = std::sin(alpha), cosA = std::cos(alpha);
    switch (type)
    {
        case kShapeSphere:
            lo = Vector3f(-R, -R, -R);
            hi = Vector3f(R, R, R);
            break;
        case kShapeHemisphere:
            lo = Vector3f(-R, -R, 0.0f);
            hi = Vector3f(R, R, R);
            break;
        case kShapeCone:
            // The particles start on the flat base, so the box has no depth; ExpandBounds adds
            // their travel afterwards.
            lo = Vector3f(-R, -R, -0.0f);
            hi = Vector3f(R, R, 0.0f);
            break;
        case kShapeConeVolume:
        {
            // A point at the rim can move outwards by the length times the sine of the angle:
            // radius 1, length 5 and 30 degrees give 3.5, with a height of 4.33.
            const float w = R + length * sinA;
            lo = Vector3f(-w, -w, -0.0f);
            hi = Vector3f(w, w, length * cosA);
            break;
        }
        case kShapeCircle:
            lo = Vector3f(-R, -R, -0.1f);
            hi = Vector3f(R, R, 0.1f);
            break;
        case kShapeEdge:
            lo = Vector3f(-R, -0.1f, -0.1f);
            hi = Vector3f(R, 0.1f, 0.1f);
            break;
        case kShapeDonut:
        {
            const float w = R + donutRadius;
            lo = Vector3f(-w, -w, -donutRadius);
            hi = Vector3f(w, w, donutRadius);
            break;
        }
        case kShapeRectangle:
            lo = Vector3f(-0.5f, -0.5f, -0.0f);
            hi = Vector3f(0.5f, 0.5f, 0.0f);
            break;
        case kShapeBox:
        case kShapeBoxShell:
        case kShapeBoxEdge:
            lo = Vector3f(-0.5f, -0.5f, -0.5f);
            hi = Vector3f(0.5f, 0.5f, 0.5f);
            break;
        case kShapeMesh:
        case kShapeMeshRenderer:
        case kShapeSkinnedMeshRenderer:
        case kShapeSprite:
        case kShapeSpriteRenderer:
            // Mesh and sprite bounds are read from the cache, so it must match the current
            // geometry by the time this is called.
            lo = cachedBounds.GetMin();
            hi = cachedBounds.GetMax();
            break;
        default:
            // Retired values keep the box they were given.
            break;
    }
}

// The box of the start directions, before the shape's rotation; false when directions add nothing.
bool ShapeModule::DirectionBounds(Vector3f& dlo, Vector3f& dhi, float distances[2]) const
{
    const float sinA = std::sin(angle * kShapeDegToRad);
    bool directions = true;
    // With random directions the whole unit box has to be covered. The cone is left out because
    // its random directions stay within its own angle.
    if (randomDirectionAmount > 0.0f && type != kShapeCone)
    {
        if (type == kShapeConeShell)
            directions = false;
        dlo = Vector3f(-1.0f, -1.0f, -1.0f);
        dhi = Vector3f(1.0f, 1.0f, 1.0f);
        // The box is symmetric, so a negative distance reaches as far as a positive one. This
        // changes the caller's array, and ExpandBounds reads the distances after this call.
        distances[0] = std::fabs(distances[0]);
        distances[1] = std::fabs(distances[1]);
    }
    else
    {
        switch (type)
        {
            case kShapeSphere:
            case kShapeMesh:
            case kShapeCircle:
            case kShapeMeshRenderer:
            case kShapeSkinnedMeshRenderer:
            case kShapeDonut:
                dlo = Vector3f(-1.0f, -1.0f, -1.0f);
                dhi = Vector3f(1.0f, 1.0f, 1.0f);
                break;
            case kShapeHemisphere:
                dlo = Vector3f(-1.0f, -1.0f, 0.0f);
                dhi = Vector3f(1.0f, 1.0f, 1.0f);
                break;
            case kShapeCone:
            case kShapeConeVolume:
                // The sideways limit is the sine of the cone angle. The forward limit is 1,
                // reached at the centre of the disc when the angle is 0 and a little generous
                // otherwise.
                dlo = Vector3f(-sinA, -sinA, 0.0f);
                dhi = Vector3f(sinA, sinA, 1.0f);
                break;
            case kShapeBox:
            case kShapeBoxShell:
            case kShapeBoxEdge:
            case kShapeRectangle:
            case kShapeSprite:
            case kShapeSpriteRenderer:
                dlo = Vector3f(0.0f, 0.0f, 0.0f);
                dhi = Vector3f(0.0f, 0.0f, 1.0f);
                break;
            case kShapeEdge:
                dlo = Vector3f(0.0f, 0.0f, 0.0f);
                dhi = Vector3f(0.0f, 1.0f, 0.0f);
                break;
            default: directions = false; break;
        }
    }
    return directions;
}

void ShapeModule::ExpandBounds(Vector3f& boundsMin, Vector3f& boundsMax, const Vector3f& shapeScale,
    float distances[2]) const
{
    // Starting from the caller's box is what lets a type without a case in LocalShapeBounds keep
    // it.
    Vector3f lo = boundsMin, hi = boundsMax;
    LocalShapeBounds(lo, hi);
    float rot[9];
    ShapeRotationColumns(rotation, rot);
    float scaled[9];
    // The same order as in Start: scale, rotation, position, then shapeScale on the finished box.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            scaled[c * 3 + r] = rot[c * 3 + r] * (&scale.x)[c];
    ShapeTransformBox(lo, hi, scaled, position);
    for (int i = 0; i < 3; ++i)
    {
        (&lo.x)[i] *= (&shapeScale.x)[i];
        (&hi.x)[i] *= (&shapeScale.x)[i];
    }

    Vector3f dlo, dhi;
    if (DirectionBounds(dlo, dhi, distances))
    {
        const Vector3f zero(0.0f, 0.0f, 0.0f);
        // Directions get the rotation alone: the position does not affect them, and
        // FinishParticles sets their length back to 1 after scaling.
        ShapeTransformBox(dlo, dhi, rot, zero);
        const float d0 = distances[0], d1 = distances[1];
        // A candidate that is not a number leaves the bound as it is.
        auto lower = [](float current, float candidate) { return candidate < current ? candidate : current; };
        auto upper = [](float current, float candidate) { return candidate > current ? candidate : current; };
        for (int i = 0; i < 3; ++i)
        {
            float& mn = (&lo.x)[i];
            float& mx = (&hi.x)[i];
            const float a = (&dlo.x)[i], b = (&dhi.x)[i];
            // Pushes the box out by the travel in distances[1]: a side at -1 with direction limit
            // -1 and distance 3 moves to -4. The lambdas never shrink the box.
            mn = lower(mn, mn + d1 * a);
            mx = upper(mx, mx + d1 * b);
            // distances[0] is tried with both direction limits because it may be negative: -2
            // times an upper limit of 1 gives -2, a candidate for the lower side.
            mn = lower(lower(mn, d0 * a), d0 * b);
            mx = upper(upper(mx, d0 * a), d0 * b);
        }
    }
    boundsMin = lo;
    boundsMax = hi;
}
