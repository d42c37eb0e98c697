// The quad generators of the billboard, stretched, horizontal and vertical render modes, the
// data-only vertex streams, and the particle sort.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemModuleSet.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Simd/Float4.h"
#include "Runtime/Math/Simd/RotationConversions.h"

namespace
{
    // Compared with squared lengths, so a vector shorter than about 1e-15 counts as having no
    // direction.
    constexpr float kQuadEpsilon = 1e-30f;

    // The fallback is also returned when the squared length is NaN, because the comparison is then
    // false. Callers pick fallbacks that keep a later cross product or axis usable.
    Vector3f QuadNormalizeOr(const Vector3f& v, const Vector3f& fallback)
    {
        const float sq = SqrMagnitude(v);
        return sq > kQuadEpsilon ? v * (1.0f / std::sqrt(sq)) : fallback;
    }

    Vector3f MatrixAxis(const Matrix4x4f& m, int column)
    {
        return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
    }

    // Leaves the translation out, so it suits directions and velocities. Points need the matrix
    // position added by the caller, as SortParticles and GenerateParticleQuads do.
    Vector3f Mul3x3(const Matrix4x4f& m, const Vector3f& v)
    {
        return MatrixAxis(m, 0) * v.x + MatrixAxis(m, 1) * v.y + MatrixAxis(m, 2) * v.z;
    }

    // Inverse of the 3x3 matrix of columns a, b, c by cross products; zero when nearly singular.
    void QuadInverse3x3(const Vector3f& a, const Vector3f& b, const Vector3f& c, Vector3f out[3])
    {
        // The rows of an inverse are the cross products of the column pairs divided by the
        // determinant, and the determinant is a dotted with the first of them.
        const Vector3f r0 = Cross(b, c), r1 = Cross(c, a), r2 = Cross(a, b);
        const float det = Dot(a, r0);
        // Dividing by so small a determinant would blow the result up, so such columns go to the
        // pseudo-inverse. The threshold is absolute and therefore depends on the columns' scale,
        // which is why QuadScaledInverse normalises them first.
        if (std::fabs(det) <= 1e-6f)
        {
            ParticlePseudoInverse3x3(a, b, c, out);
            return;
        }
        const float inv = 1.0f / det;
        // Rows of the inverse are r0, r1, r2: columns are their components.
        out[0] = Vector3f(r0.x, r1.x, r2.x) * inv;
        out[1] = Vector3f(r0.y, r1.y, r2.y) * inv;
        out[2] = Vector3f(r0.z, r1.z, r2.z) * inv;
    }

    // The inverse of a 3x3 matrix, computed on columns normalised by their mean length.
    void QuadScaledInverse(const Vector3f& a, const Vector3f& b, const Vector3f& c, Vector3f out[3])
    {
        // This is the mean of the squared lengths; the root is taken below. Without the
        // normalisation a uniformly tiny matrix would look singular: columns of length 0.001 have
        // a determinant of 1e-9, under the 1e-6 threshold, yet after scaling it is 1.
        const float mean = (SqrMagnitude(a) + SqrMagnitude(b) + SqrMagnitude(c)) / 3.0f;
        if (mean < 1e-30f)
        {
            // A matrix with no extent gets a zero inverse, so points transformed by it land on the
            // origin instead of becoming infinite.
            out[0] = out[1] = out[2] = Vector3f(0.0f, 0.0f, 0.0f);
            return;
        }
        const float k = 1.0f / std::sqrt(mean);
        // The inverse of k*M is the inverse of M divided by k, so the loop below multiplies by k
        // once more to get the inverse of the original columns.
        QuadInverse3x3(a * k, b * k, c * k, out);
        for (int i = 0; i < 3; ++i)
            out[i] = out[i] * k;
    }

    // First output of a xorshift generator with four state words. That output depends on just the
    // first and last words, so the two in between are not passed.
    uint32_t XorShiftFirst(uint32_t x, uint32_t w)
    {
        const uint32_t t = x ^ (x << 11);
        return w ^ (w >> 19) ^ t ^ (t >> 8);
    }

    // One slot's gathered values.
    struct QuadSlot
    {
        // Index into the particle arrays, not the slot in the output; sorting makes the two
        // differ.
        uint32_t particle;
        Vector3f position;
        Vector3f velocity;
        Vector3f rotation;
        float sizeX, sizeY;
        // As gathered, before the sprite's size scale: the renderer pivot is in these units.
        float rawSizeX, rawSizeY;
        // Runs from 0 to 100. QuadHalfSize collapses the quad once it reaches 100.
        float agePercent;
        uint32_t seed;
        // Fraction of the whole animation; callers multiply it by frameCount to get a frame
        // position.
        float frame;
        // Sprite mode: the frame's pivot shift in units of the scaled size.
        float spritePivotX, spritePivotY;
    };

    QuadSlot GatherQuadSlot(const ParticleSystemParticles& ps, uint32_t g, bool rotation3D,
        const ParticleGeometryScratch& scratch)
    {
        // Zero-initialised, so the sprite pivot shift stays zero unless GenerateParticleQuads sets
        // it for a sprite frame.
        QuadSlot s{};
        s.particle = g;
        s.position = Vector3f(ps.position[0][g], ps.position[1][g], ps.position[2][g]);
        // The animated part is added before the speed modifier, so the modifier scales both.
        s.velocity = Vector3f(ps.velocity[0][g] + ps.animatedVelocity[0][g],
            ps.velocity[1][g] + ps.animatedVelocity[1][g], ps.velocity[2][g] + ps.animatedVelocity[2][g]);
        if (ps.usesSpeedModifier)
            s.velocity = s.velocity * ps.speedModifier[g];
        s.rotation = Vector3f(rotation3D ? ps.rotation[0][g] : 0.0f, rotation3D ? ps.rotation[1][g] : 0.0f,
            ps.rotation[2][g]);
        // With no size computed for this frame the start size stands in. Without 3D size the y
        // array is not read and the quad is square before any sprite scaling.
        const ParticleFloatArray* sizes = ps.usesSize ? ps.size : ps.startSize;
        s.sizeX = sizes[0][g];
        s.sizeY = ps.uses3DSize ? sizes[1][g] : s.sizeX;
        // Copied now because the caller later multiplies sizeX and sizeY by the sprite's scale,
        // while the renderer pivot must keep using the unscaled size.
        s.rawSizeX = s.sizeX;
        s.rawSizeY = s.sizeY;
        s.agePercent = ps.agePercent[g];
        s.seed = ps.randomSeed[g];
        s.frame = scratch.frames ? scratch.frames[g] : 0.0f;
        return s;
    }

    // Which UV corner each vertex takes, and the tangent sign.
    float ApplyRandomFlip(const Vector3f& flip, uint32_t seed, int cornerIndex[4], Vector3f& corner0, Vector3f& corner1)
    {
        // Both draws come from the particle's own seed, so a particle keeps the same flip whenever
        // its quad is generated. The different constants keep the x and y decisions apart.
        const uint32_t rx = XorShiftFirst(seed + 693089735u, seed * 1790253981u + 453788490u);
        const uint32_t ry = XorShiftFirst(seed + 13945730u, seed * 1790253981u + 472666105u);
        // The low 23 bits are scaled to the range 0 to 1. A flip value is thus the share of
        // particles mirrored on that axis, and 0 mirrors none because the comparison is strict.
        const float vx = float(rx & 0x7FFFFF) * 1.1920930376163597e-07f;
        const float vy = float(ry & 0x7FFFFF) * 1.1920930376163597e-07f;
        const bool flipX = flip.x > vx;
        const bool flipY = flip.y > vy;
        // A flip in x swaps corners 0 with 1 and 2 with 3, giving 1, 0, 3, 2. A flip in y on top
        // of that swaps the outer and the inner pairs, giving 2, 3, 0, 1, which is a half turn.
        cornerIndex[0] = flipX ? 1 : 0;
        cornerIndex[1] = flipX ? 0 : 1;
        cornerIndex[2] = flipX ? 3 : 2;
        cornerIndex[3] = flipX ? 2 : 3;
        if (flipY)
        {
            std::swap(cornerIndex[0], cornerIndex[3]);
            std::swap(cornerIndex[1], cornerIndex[2]);
        }
        // The caller takes the tangent as corner1 minus corner0, so swapping them makes it follow
        // the mirrored u direction.
        if (flipX)
            std::swap(corner0, corner1);
        // One flip mirrors the texture and reverses its handedness, so the sign changes; two flips
        // make a rotation and keep it at -1.
        return flipX != flipY ? 1.0f : -1.0f;
    }

    // Truncation rounds toward zero, so negative fractions need one step down: -0.5 truncates to
    // 0, which is greater, and becomes -1. The value must fit in an int32_t.
    float QuadFloor(float v)
    {
        const float t = float(int32_t(v));
        return t > v ? t - 1.0f : t;
    }

    // Texture-sheet rectangles of the frame and of the next one: grid cells, or the sprites' rectangles.
    void ComputeTextureSheetUVs(const ParticleGeometryParams& params, float position, bool secondUV, float uv[4][2],
        float uv2[4][2], const UVModule::SpriteFrame* sprites, uint32_t spriteCount)
    {
        const float tilesX = float(params.flags & kParticleFlagTilesXMask);
        const float tilesY = float((params.flags >> kParticleFlagTilesYShift) & kParticleFlagTilesYMask);
        // One bit per UV set: bit 0 lets the animation replace the first set, bit 1 the second. A
        // set whose bit is clear keeps the values the caller put there.
        const uint32_t mask = (params.flags >> kParticleFlagUVMaskShift) & 0x3F;
        // Frames run left to right from the top row, while v grows upward. On a 4 by 2 sheet,
        // frame 5 is row 1, column 1: u runs from 0.25 to 0.5 and v from 0 to 0.5.
        auto rect = [&](float f, float rowSource, float out[4][2]) {
            const float row = QuadFloor(rowSource / tilesX);
            const float column = f - row * tilesX;
            const float u0 = column / tilesX;
            const float vBottom = 1.0f - (row + 1.0f) / tilesY;
            const float vTop = vBottom + 1.0f / tilesY;
            const float u1 = u0 + 1.0f / tilesX;
            const float corners[4][2] = {{u0, vTop}, {u1, vTop}, {u1, vBottom}, {u0, vBottom}};
            std::memcpy(out, corners, sizeof(corners));
        };
        const float f = QuadFloor(position);
        if (sprites != nullptr && spriteCount > 0)
        {
            auto spriteRect = [&](int32_t index, float out[4][2]) {
                // The index is clamped so that a frame position outside the list still reads an
                // existing sprite. uvRect holds left, bottom, right, top, and the corners are
                // written in the quad's order: top left, top right, bottom right, bottom left.
                const float* r = sprites[std::clamp(index, 0, int32_t(spriteCount) - 1)].uvRect;
                const float corners[4][2] = {{r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}, {r[0], r[1]}};
                std::memcpy(out, corners, sizeof(corners));
            };
            if (mask & 1u)
                spriteRect(int32_t(f), uv);
            if ((mask & 2u) && secondUV)
            {
                // The frame after the last one is the first, so blending loops: with 8 frames,
                // frame 7 is followed by frame 0.
                const float next = f + 1.0f;
                spriteRect(next >= params.frameCount ? 0 : int32_t(next), uv2);
            }
            // Sprite rectangles replace the grid entirely; falling through would overwrite them
            // with grid cells.
            return;
        }
        if (mask & 1u)
            rect(f, position, uv);
        if ((mask & 2u) && secondUV)
            rect(f + 1.0f, position + 1.0f, uv2);
    }

    // Values shared by the quads of one job, filled by MakeQuadSetup and then read by the quad
    // builders. It points at the parameters, settings and sprite list without owning them, so they
    // must outlive it.
    struct QuadSetup
    {
        const ParticleGeometryParams* params;
        const ParticleRendererSettings* settings;
        bool rotation3D;
        // Selects the longer path in the builders, which applies the pivot offsets.
        bool extended;
        // Added to the z rotation of billboards to cancel the camera's roll; zero when no
        // correction applies.
        float roll;
        const UVModule::SpriteFrame* sprites;
        uint32_t spriteCount;
        // Axes fixed for the whole job (Basis orientation).
        Vector3f basisR, basisU, basisF;
        // Stretched setup.
        Vector3f inverseCamera[3];
        Vector3f inverseTranslation;
        // Its 3x3 part takes simulation-space directions to view space.
        Matrix4x4f viewSim;
        Vector3f cameraVelocity;
        float lengthX, pivotX2, pivotY2;
        // Camera axes multiplied by the system scale, used by stretched and flat quads whatever
        // the render alignment.
        Vector3f sR, sU, sV;
    };

    void RotateAxes2D(float theta, Vector3f& R, Vector3f& U)
    {
        float s, c;
        ParticleFastSinCos(theta, s, c);
        // Both results are built from the old axes before either is stored, since the new U needs
        // the old R. A quarter turn gives R = -U and U = the old R, so positive angles turn
        // clockwise with R right and U up.
        const Vector3f r = R * c - U * s;
        const Vector3f u = R * s + U * c;
        R = r;
        U = u;
    }

    void RotateAxes3D(const Vector3f& rotation, float roll, Vector3f& R, Vector3f& U, Vector3f& F)
    {
        float sx, cx, sy, cy, sz, cz;
        // The angles are negated to match the turning direction of RotateAxes2D; with x and y zero
        // the two functions give the same R and U. The combined rotation applies z first, then x,
        // then y.
        ParticleFastSinCos(-rotation.x, sx, cx);
        ParticleFastSinCos(-rotation.y, sy, cy);
        ParticleFastSinCos(-(rotation.z + roll), sz, cz);
        const Vector3f r = R * (cy * cz + sy * sx * sz) + U * (cx * sz) + F * (cy * sx * sz - sy * cz);
        const Vector3f u = R * (sy * sx * cz - cy * sz) + U * (cx * cz) + F * (cy * sx * cz + sy * sz);
        const Vector3f f = R * (sy * cx) - U * sx + F * (cy * cx);
        R = r;
        U = u;
        F = f;
    }

    // Corners and the normal basis of one billboard-mode quad.
    void BuildBillboardQuad(const QuadSetup& q, const QuadSlot& s, const Vector3f& center, float hx, float hy,
        Vector3f corners[4], Vector3f& n1, Vector3f& n2)
    {
        const ParticleGeometryParams& p = *q.params;
        const ParticleRendererSettings& settings = *q.settings;
        const Vector3f& scale = p.systemScale;
        Vector3f R = q.basisR, U = q.basisU, F = q.basisF;
        // Facing quads turn toward the camera position one by one. In the shadow pass they keep
        // the shared axes from MakeQuadSetup instead.
        const bool shadowPass = (p.flags & kParticleFlagShadowBias) != 0;
        if (settings.renderAlignment == kParticleAlignFacing && !shadowPass)
        {
            F = QuadNormalizeOr(center - p.cameraPosition, Vector3f(0.0f, 0.0f, 1.0f));
            // The cross product vanishes when the view direction is parallel to the camera's y
            // axis, and the fixed x axis then takes over. U needs no normalising when F and R are
            // perpendicular unit vectors.
            R = QuadNormalizeOr(Cross(p.cameraAxisY, F), Vector3f(1.0f, 0.0f, 0.0f));
            U = Cross(F, R);
            // The system scale goes in after the normalisations, which would otherwise remove it.
            R = R * scale.x;
            U = U * scale.y;
            F = F * scale.z;
        }
        else if (settings.renderAlignment == kParticleAlignVelocity)
        {
            // A particle at rest is treated as moving along z.
            const Vector3f v = QuadNormalizeOr(s.velocity, Vector3f(0.0f, 0.0f, 1.0f));
            // (-v.y, v.x, 0) is perpendicular to the velocity within the simulation's xy plane.
            // Motion straight along z makes it zero, so the fallback axis is needed here too.
            R = QuadNormalizeOr(Mul3x3(p.simulationMatrix, Vector3f(-v.y, v.x, 0.0f)), Vector3f(1.0f, 0.0f, 0.0f));
            F = QuadNormalizeOr(Mul3x3(p.simulationMatrix, v), Vector3f(0.0f, 0.0f, 1.0f));
            U = Cross(F, R);
            R = R * scale.x;
            U = U * scale.y;
            F = F * scale.z;
        }
        if (q.rotation3D)
            RotateAxes3D(s.rotation, q.roll, R, U, F);
        else
            RotateAxes2D(s.rotation.z + q.roll, R, U);
        // The offsets are measured along the rotated axes, so a quad with a pivot swings around
        // the particle's centre instead of spinning about its own middle. Depth has no size of its
        // own and uses the x size.
        float bx = 0.0f, by = 0.0f, bz = 0.0f;
        if (q.extended)
        {
            bx = settings.pivot.x * s.rawSizeX + s.spritePivotX;
            by = settings.pivot.y * s.rawSizeY + s.spritePivotY;
            bz = settings.pivot.z * s.rawSizeX;
        }
        const Vector3f pivot = F * bz;
        // Corners run top left, top right, bottom right, bottom left. The default UVs, the flip
        // table and the index pattern depend on this order.
        corners[0] = center + R * (bx - hx) + U * (by + hy) + pivot;
        corners[1] = center + R * (bx + hx) + U * (by + hy) + pivot;
        corners[2] = center + R * (bx + hx) + U * (by - hy) + pivot;
        corners[3] = center + R * (bx - hx) + U * (by - hy) + pivot;
        // Taken from the particle centre, so a pivot offset also tilts the normals built from
        // them.
        n1 = corners[0] - center;
        n2 = corners[1] - center;
    }

    void BuildStretchedQuad(const QuadSetup& q, const QuadSlot& s, const Vector3f& center, float hx,
        Vector3f corners[4], Vector3f& n1, Vector3f& n2)
    {
        const ParticleGeometryParams& p = *q.params;
        const ParticleRendererSettings& settings = *q.settings;
        // Trails follow the motion relative to the scaled camera velocity, so a moving camera
        // stretches particles that stand still.
        const Vector3f vrel = Mul3x3(q.viewSim, s.velocity) - q.cameraVelocity;
        const float sq = SqrMagnitude(vrel);
        // Reciprocal of the relative speed. At rest it is zero, which drops the pivot and length
        // terms below instead of dividing by zero.
        const float inv = sq > kQuadEpsilon ? math::rsqrt_estimate(sq) * 1.0019569f : 0.0f;
        // Brings the centre into camera space, where the camera sits at the origin and head and
        // tail can be used directly as view rays.
        Vector3f head = q.inverseCamera[0] * center.x + q.inverseCamera[1] * center.y + q.inverseCamera[2] * center.z +
            q.inverseTranslation;
        if (q.extended)
            head = head + vrel * (s.sizeY * q.pivotY2 * inv);
        // The trail's length is speed times velocityScale plus sizeY times lengthX. At speed 4
        // with velocityScale 0.5, sizeY 1 and lengthX 2, the factor is 0.5 + 2/4 = 1, so the trail
        // is 4 long, half from each term.
        const float stretch = settings.velocityScale + s.sizeY * q.lengthX * inv;
        Vector3f tail = head - vrel * stretch;
        // The x and y of the cross product of tail and head, which is perpendicular to both view
        // rays. Dropping z before normalising keeps the width in the screen plane.
        float wx = head.z * tail.y - head.y * tail.z;
        float wy = head.x * tail.z - head.z * tail.x;
        const float wsq = wx * wx + wy * wy;
        // A trail pointing straight at the camera gives no sideways direction; its width becomes
        // zero and the quad collapses to a line.
        if (wsq > kQuadEpsilon)
        {
            const float k = 1.0f / std::sqrt(wsq);
            wx *= k;
            wy *= k;
        }
        else
            wx = wy = 0.0f;
        const Vector3f W(hx * wx, hx * wy, 0.0f);
        if (q.extended)
        {
            // W is half the width, and pivotX2 already holds twice the pivot, so a pivot of 1
            // moves the quad by a full width at unit scale.
            head = head + W * q.pivotX2;
            tail = tail + W * q.pivotX2;
        }
        const Vector3f tailW = p.cameraPosition + p.cameraAxisX * tail.x + p.cameraAxisY * tail.y +
            p.cameraAxisZ * tail.z;
        // Without the pivot terms the head has not moved, so the world centre is used directly,
        // without a trip through camera space and its rounding.
        const Vector3f headW = q.extended
            ? p.cameraPosition + p.cameraAxisX * head.x + p.cameraAxisY * head.y + p.cameraAxisZ * head.z
            : center;
        const Vector3f Ww = q.sR * W.x + q.sU * W.y;
        // Corners 0 and 3 lie at the head, 1 and 2 at the tail, so with the default UVs u runs
        // from head to tail.
        corners[0] = headW + Ww;
        corners[1] = tailW + Ww;
        corners[2] = tailW - Ww;
        corners[3] = headW - Ww;
        n1 = Ww;
        n2 = tailW - headW;
    }

    void BuildFlatQuad(const QuadSetup& q, const QuadSlot& s, const Vector3f& center, float hx, float hy,
        Vector3f corners[4], Vector3f& n1, Vector3f& n2)
    {
        const ParticleGeometryParams& p = *q.params;
        const ParticleRendererSettings& settings = *q.settings;
        const float theta = s.rotation.z;
        float sp, cp;
        // The extra eighth of a turn points q0 at a corner rather than at the middle of an edge.
        // q1 is the same expression a quarter turn further on, and the other two corners are their
        // negatives, so one sine and cosine pair serves the whole quad.
        ParticleFastSinCos(theta + 0.7853982f, sp, cp);
        const Vector3f& A = p.fixedAxisA;
        const Vector3f& B = p.fixedAxisB;
        const Vector3f q0 = A * (cp * hx) + B * (sp * hy);
        const Vector3f q1 = B * (cp * hy) - A * (sp * hx);
        const Vector3f o0 = q.sR * q0.x + q.sU * q0.y + q.sV * q0.z;
        const Vector3f o1 = q.sR * q1.x + q.sU * q1.y + q.sV * q1.z;
        Vector3f P(0.0f, 0.0f, 0.0f);
        if (q.extended)
        {
            const float bx = settings.pivot.x * s.rawSizeX + s.spritePivotX;
            const float by = settings.pivot.y * s.rawSizeY + s.spritePivotY;
            const float bz = settings.pivot.z * s.rawSizeX;
            float n, c;
            ParticleFastSinCos(theta, n, c);
            // The two modes lay the pivot on different axes. At zero rotation the horizontal mode
            // sends pivot x, y, z to sR, sV, sU, and the vertical mode sends them to sV, sU, sR.
            if (settings.renderMode == kParticleRenderHorizontal)
                P = q.sR * bx + q.sU * (c * bz - n * by) + q.sV * (c * by + n * bz);
            else
                P = q.sR * (c * bz + n * by) + q.sU * (c * by - n * bz) + q.sV * bx;
        }
        corners[0] = center + P + o0;
        corners[1] = center + P + o1;
        corners[2] = center + P - o0;
        corners[3] = center + P - o1;
        n1 = o0;
        n2 = o1;
    }

    // Stream id -> component count, for the custom part.
    int StreamComponents(int id)
    {
        // Counted in 4-byte floats. WriteParticleVertexStreams uses the count both to place the
        // next stream and to decide how many bytes to copy, so a new stream with more than one
        // component needs a case here.
        switch (id)
        {
            case 10:
            case 14:
            case 16:
            case 18:
            case 19:
            case 25:
            case 29:
            case 33:
            case 37:
            case 41:
            case 44: return 3;
            case 13:
            case 24:
            case 28:
            case 32:
            case 36:
            case 40:
            case 43: return 2;
            case 26:
            case 30:
            case 34:
            case 38: return 4;
            case 4:
            case 5:
            case 6:
            case 7: return 2;
            default: return 1;
        }
    }
}

// Approximates both functions with one polynomial. The angle becomes turns, the distance to the
// nearest whole turn is folded into -0.25 to 0.25, and S evaluates sin(2*pi*p) there. Angle 0
// gives cosine S(0.25), about 1, and sine S(0) = 0.
void ParticleFastSinCos(float angle, float& sine, float& cosine)
{
    auto nearest = [](float v) {
        // At 2^23 a float has no fraction bits left, so adding and subtracting it rounds to a
        // whole number. The trick relies on strict float evaluation; a build that reorders the
        // arithmetic would cancel the two steps.
        const float magic = std::copysign(8388608.0f, v);
        return (v + magic) - magic;
    };
    auto S = [](float p) {
        const float p2 = p * p;
        return p * (6.283185f + p2 * (-41.34166f + p2 * (81.60182f + p2 * (-76.56862f + p2 * 39.657032f))));
    };
    const float x = angle * 0.15915494f;
    // Sine is cosine shifted by a quarter turn, so the same folding serves both.
    const float y = x - 0.25f;
    cosine = S(0.25f - std::fabs(x - nearest(x)));
    sine = S(0.25f - std::fabs(y - nearest(y)));
}

void ParticlePseudoInverse3x3(const Vector3f& a, const Vector3f& b, const Vector3f& c, Vector3f out[3])
{
    // The vectors are padded with a zero fourth lane to fit the SIMD types, and that lane is
    // dropped again on the way out. A matrix flattened along one axis still gets a finite result.
    const math::float3x3 m = {math::float4(a.x, a.y, a.z, 0.0f), math::float4(b.x, b.y, b.z, 0.0f),
        math::float4(c.x, c.y, c.z, 0.0f)};
    const math::float3x3 inverse = math::PseudoInverse3x3(m);
    for (int k = 0; k < 3; ++k)
        out[k] = Vector3f(inverse[k].x, inverse[k].y, inverse[k].z);
}

// Signed angle by which the camera is turned about its own view direction, measured against the
// shortest rotation that takes +z to that direction. A camera looking along +z and turned 30
// degrees about it gives +30 degrees, in radians.
float CameraRollAngle(const Quaternionf& q)
{
    const Vector3f f = RotateVectorByQuat(q, Vector3f(0.0f, 0.0f, 1.0f));
    const Vector3f u = RotateVectorByQuat(q, Vector3f(0.0f, 1.0f, 0.0f));
    // Unnormalised shortest-arc quaternion from +z to f: the vector part is their cross product,
    // and w is |f| plus their dot product.
    Quaternionf q0(-f.y, f.x, 0.0f, f.z + Magnitude(f));
    const float len = std::sqrt(q0.x * q0.x + q0.y * q0.y + q0.z * q0.z + q0.w * q0.w);
    // Looking exactly along -z makes the quaternion zero, since no single shortest arc exists; the
    // roll is then taken as zero.
    if (len <= 1e-20f)
        return 0.0f;
    q0 = Quaternionf(q0.x / len, q0.y / len, q0.z / len, q0.w / len);
    const Vector3f u0 = RotateVectorByQuat(q0, Vector3f(0.0f, 1.0f, 0.0f));
    // Rounding can push the dot product slightly past 1, where acos returns NaN.
    const float c = std::min(1.0f, std::max(-1.0f, Dot(u, u0)));
    float angle = std::acos(c);
    // acos gives just the size of the angle; the side on which u lies around f supplies the sign.
    if (Dot(f, Cross(u0, u)) < 0.0f)
        angle = -angle;
    return angle;
}

// Expands the seed into generator state by repeated multiply-and-add and takes the first output.
// The result depends on the seed alone and lies from 0 up to, but not including, 1.
float ParticleStreamRandom(uint32_t seed)
{
    const uint32_t y = seed * 1812433253u + 1u;
    const uint32_t z = y * 1812433253u + 1u;
    const uint32_t w = z * 1812433253u + 1u;
    return float(XorShiftFirst(seed, w) & 0x7FFFFF) * (1.0f / 8388608.0f);
}

void WriteParticleQuadIndices(uint16_t* out, uint32_t quadCount)
{
    for (uint32_t k = 0; k < quadCount; ++k)
    {
        // Two triangles per quad, 0-1-2 and 0-2-3, so quad 1 becomes 4, 5, 6, 4, 6, 7. Indices are
        // 16 bits wide: 16384 quads use vertices up to 65535, and more would wrap around. The
        // output needs room for six indices per quad.
        const uint16_t b = uint16_t(4 * k);
        out[6 * k + 0] = b;
        out[6 * k + 1] = uint16_t(b + 1);
        out[6 * k + 2] = uint16_t(b + 2);
        out[6 * k + 3] = b;
        out[6 * k + 4] = uint16_t(b + 2);
        out[6 * k + 5] = uint16_t(b + 3);
    }
}

void SortParticles(const ParticleGeometryParams& params, const ParticleSystemParticles& ps, uint32_t count,
    uint16_t sortMode, ParticleSortRecord* records)
{
    // The padding at the end copies records[count - 1], which needs at least one record.
    if (count == 0)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        float key = 0.0f;
        // Proportional to the remaining life: age 25 with an inverse lifetime of 0.5 gives 75 /
        // 0.5 = 150. The clamp at zero keeps expired particles from getting a negative key, which
        // the bitwise comparison below would rank as very large.
        if (sortMode == kParticleSortOldestInFront || sortMode == kParticleSortYoungestInFront)
            key = std::max(100.0f - ps.agePercent[i], 0.0f) / ps.invStartLifetime[i];
        records[i] = ParticleSortRecord{i, key};
    }
    if (sortMode == kParticleSortDistance)
    {
        const Matrix4x4f& view = params.viewMatrix;
        const Matrix4x4f& sim = params.simulationMatrix;
        // The camera's position is brought into simulation space once, so the particles can be
        // compared with it untransformed. view times simulation is M*p + t, and the camera sits
        // where that is zero, at minus the inverse of M times t.
        const Vector3f m0 = Mul3x3(view, MatrixAxis(sim, 0));
        const Vector3f m1 = Mul3x3(view, MatrixAxis(sim, 1));
        const Vector3f m2 = Mul3x3(view, MatrixAxis(sim, 2));
        const Vector3f t = Mul3x3(view, sim.GetPosition()) + view.GetPosition();
        Vector3f inverse[3];
        QuadScaledInverse(m0, m1, m2, inverse);
        const Vector3f camera = (inverse[0] * t.x + inverse[1] * t.y + inverse[2] * t.z) * -1.0f;
        const bool ortho = (params.flags & kParticleFlagOrthographic) != 0;
        const Vector3f d = QuadNormalizeOr(m2, Vector3f(0.0f, 0.0f, 1.0f));
        for (uint32_t i = 0; i < count; ++i)
        {
            const Vector3f p(ps.position[0][i], ps.position[1][i], ps.position[2][i]);
            // Both forms are kept from going positive, because the comparison below ranks by bit
            // pattern and a positive key would land after the negative ones. The orthographic cap
            // of -1e-6 ensures this.
            records[i].key = ortho
                ? std::min(params.orthographicSortOffset - Dot(camera, d) + Dot(d, p), -1e-6f)
                : -SqrMagnitude(p - camera);
        }
    }
    // Read as unsigned integers, floats of equal sign order by magnitude. Distances 3 and 1 give
    // keys -9 and -1; -9 has the larger bits, so descending order puts the farther particle first.
    // Integers also give a valid ordering when a key is NaN.
    auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    // Ascending keys put the least remaining life first and the most last; the other modes sort
    // descending. Equal keys come out in no guaranteed order, as std::sort is not stable.
    if (sortMode == kParticleSortYoungestInFront)
        std::sort(records, records + count, [&](const ParticleSortRecord& a, const ParticleSortRecord& b) {
            return bits(a.key) < bits(b.key);
        });
    else
        std::sort(records, records + count, [&](const ParticleSortRecord& a, const ParticleSortRecord& b) {
            return bits(a.key) > bits(b.key);
        });
    // Quads are generated in groups of four, so the last record is repeated up to the next
    // multiple. Five particles fill records 5, 6 and 7 with copies of record 4, and the array must
    // have room for them.
    for (uint32_t i = count; (i & 3u) != 0; ++i)
        records[i] = records[count - 1];
}

// Lays the listed streams out one after another as a record per particle, reports each stream's
// byte offset in offsets, and fills in the values that need nothing but particle data. With count
// 0 just the offsets are computed, so base may then be null.
void WriteParticleVertexStreams(const uint8_t* list, uint8_t* base, uint32_t stride, bool rotation3D,
    const ParticleGeometryParams& params, const ParticleSystemParticles& ps, uint32_t count,
    const ParticleGeometryScratch& scratch, int32_t* offsets, bool instanced, const ParticleGeometryMeshList* meshes)
{
    // -1 marks an absent stream; readers test for an offset of at least zero.
    for (int id = 0; id < kParticleStreamEnd; ++id)
        offsets[id] = -1;
    uint32_t o = 0;
    for (int n = 0; n < kParticleStreamListSize - 1; ++n)
    {
        const int id = list[n];
        if (id == kParticleStreamEnd)
            break;
        if (id > kParticleStreamEnd)
        {
            LUDEX_LOG_ERROR("Unexpected Particle System vertex stream (%d)", id);
            // An unknown id takes no space and gets no offset, so the streams after it close up.
            continue;
        }
        // Instance records take the mesh's own UVs: those streams have no place in them.
        if (id <= 3 || (instanced && id >= 4 && id <= 7))
        {
            // Zero here means present, not a position in the record. The vertex writer emits
            // position, normal, tangent and colour itself, ahead of the record.
            offsets[id] = 0;
            continue;
        }
        const int c = StreamComponents(id);
        offsets[id] = int32_t(o);
        const uint32_t bytes = uint32_t(c) * 4;
        // Space is reserved but left unwritten, because these values depend on the vertex or on
        // the world transform. For quads, WriteQuadRecord fills 10, 19 and 20, and
        // WriteQuadVertices fills 4, 5 and 11.
        if ((id >= 4 && id <= 7) || id == 10 || id == 11 || id == 19 || id == 20)
        {
            o += bytes;
            continue;
        }
        for (uint32_t i = 0; i < count; ++i)
        {
            // Starts at zero, so a stream whose source data is not in use yields zeros rather than
            // leftovers. A case may set more components than the stream has; just the first c are
            // copied.
            float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            const ParticleFloatArray* sizes = ps.usesSize ? ps.size : ps.startSize;
            switch (id)
            {
                case 8:
                case 9:
                {
                    // Stream 9 carries the frame position and stream 8 its fractional part, usable
                    // as a blend weight: position 5.25 gives 5.25 and 0.25.
                    const float f = scratch.frames ? scratch.frames[i] * params.frameCount : 0.0f;
                    v[0] = id == 9 ? f : f - std::trunc(f);
                    break;
                }
                case 12:
                case 13:
                case 14:
                    v[0] = sizes[0][i];
                    v[1] = ps.uses3DSize ? sizes[1][i] : v[0];
                    v[2] = ps.uses3DSize ? sizes[2][i] : v[0];
                    break;
                case 15: v[0] = ps.rotation[2][i]; break;
                case 16:
                    // Modes that turn about z alone report zero for x and y, matching what their
                    // quads show.
                    v[0] = rotation3D && ps.uses3DRotation ? ps.rotation[0][i] : 0.0f;
                    v[1] = rotation3D && ps.uses3DRotation ? ps.rotation[1][i] : 0.0f;
                    v[2] = ps.rotation[2][i];
                    break;
                case 17: v[0] = ps.usesRotationalSpeed ? ps.rotationalSpeed[2][i] : 0.0f; break;
                case 18:
                    if (ps.usesRotationalSpeed)
                    {
                        v[0] = rotation3D && ps.uses3DRotation ? ps.rotationalSpeed[0][i] : 0.0f;
                        v[1] = rotation3D && ps.uses3DRotation ? ps.rotationalSpeed[1][i] : 0.0f;
                        v[2] = ps.rotationalSpeed[2][i];
                    }
                    break;
                case 21: v[0] = ps.agePercent[i] * 0.01f; break;
                case 22: v[0] = ps.invStartLifetime[i]; break;
                case 23:
                case 24:
                case 25:
                case 26:
                case 27:
                case 28:
                case 29:
                case 30:
                {
                    // Ids 23 to 26 depend on the seed alone and stay constant for a particle's
                    // life. Ids 27 to 30 mix in the age, so they change as it grows older; going
                    // through a 64-bit integer makes large values wrap instead of overflowing the
                    // conversion.
                    uint32_t seed = ps.randomSeed[i];
                    if (id >= 27)
                        seed += uint32_t(int64_t(ps.agePercent[i] * 100000.0f));
                    // Component k offsets the seed by k, so the wider streams of a group begin
                    // with the same values as the narrower ones.
                    for (int k = 0; k < c; ++k)
                        v[k] = ParticleStreamRandom(seed + 1068538453u + uint32_t(k));
                    break;
                }
                case 31:
                case 32:
                case 33:
                case 34:
                case 35:
                case 36:
                case 37:
                case 38:
                {
                    // Ids 31 to 34 read the first custom data set and 35 to 38 the second, with
                    // one to four components in each group.
                    const int set = id >= 35 ? 1 : 0;
                    if (ps.usesCustomData[set])
                        for (int k = 0; k < c; ++k)
                            v[k] = ps.customData[set][k][i];
                    break;
                }
                case 39:
                case 40:
                case 41:
                    if (ps.usesNoiseSum)
                        for (int k = 0; k < c; ++k)
                            v[k] = ps.noiseSum[k][i];
                    break;
                case 42:
                case 43:
                case 44:
                    if (ps.usesNoiseValue)
                        for (int k = 0; k < c; ++k)
                            v[k] = ps.noiseValue[k][i];
                    break;
                case 45:
                    if (meshes)
                        v[0] = float(SelectMeshIndex(meshes->meshCount, ps, i));
                    break;
                default: break;
            }
            // Records are interleaved: the stride steps from particle to particle and o selects
            // the stream inside the record.
            std::memcpy(base + o + size_t(i) * stride, v, bytes);
        }
        o += bytes;
    }
}

namespace
{
    // The quads' axes, roll, sprite frames and, for stretched quads, the camera's inverse and velocity.
    QuadSetup MakeQuadSetup(const ParticleGeometryParams& p, const ParticleRendererSettings& settings,
        const ParticleSystemModuleSet* modules, const ParticleSystemParticles& ps)
    {
        QuadSetup q{};
        q.params = &p;
        q.settings = &settings;
        // Only billboards turn about three axes; the other modes (and their custom streams) take z alone.
        q.rotation3D = ps.uses3DRotation && settings.renderMode == kParticleRenderBillboard;
        const float pivotSq = SqrMagnitude(settings.pivot);
        // The module set may be null, in which case the sprite list stays empty and the texture
        // sheet is treated as a grid.
        const bool spriteMode = modules && modules->uv.enabled && modules->uv.mode == 1;
        q.extended = pivotSq > 0.00001f || ps.uses3DSize || spriteMode;
        // Sprite mode with no frames leaves the pointer null, and ComputeTextureSheetUVs then
        // falls back to grid cells.
        if (spriteMode && !modules->uv.spriteFrames.empty())
        {
            q.sprites = modules->uv.spriteFrames.data();
            q.spriteCount = uint32_t(modules->uv.spriteFrames.size());
        }
        const Vector3f& s = p.systemScale;
        const int alignment = settings.renderAlignment;
        q.roll = !settings.allowRoll && (alignment == kParticleAlignView || alignment == kParticleAlignFacing)
            ? CameraRollAngle(p.cameraRotation)
            : 0.0f;
        if (alignment == kParticleAlignWorld)
        {
            q.basisR = Vector3f(s.x, 0.0f, 0.0f);
            q.basisU = Vector3f(0.0f, s.y, 0.0f);
            q.basisF = Vector3f(0.0f, 0.0f, s.z);
        }
        else if (alignment == kParticleAlignLocal && (p.flags & kParticleFlagLocalMatrix))
        {
            // The matrix columns are used as they are, whereas the branch below builds its axes
            // from a rotation and must apply the scale itself.
            q.basisR = MatrixAxis(p.simulationMatrix, 0);
            q.basisU = MatrixAxis(p.simulationMatrix, 1);
            q.basisF = MatrixAxis(p.simulationMatrix, 2);
        }
        else if (alignment == kParticleAlignLocal)
        {
            Matrix4x4f rotation;
            QuaternionToMatrix(p.systemRotation, rotation);
            q.basisR = Scale(MatrixAxis(rotation, 0), s);
            q.basisU = Scale(MatrixAxis(rotation, 1), s);
            q.basisF = Scale(MatrixAxis(rotation, 2), s);
        }
        else
        {
            // Facing and velocity alignment also start from these axes. BuildBillboardQuad
            // replaces them per quad, except for facing quads in the shadow pass.
            q.basisR = Scale(p.cameraAxisX, s);
            q.basisU = Scale(p.cameraAxisY, s);
            q.basisF = Scale(p.cameraAxisZ, s);
        }
        q.sR = Scale(s, p.cameraAxisX);
        q.sU = Scale(s, p.cameraAxisY);
        q.sV = Scale(s, p.cameraAxisZ);
        if (settings.renderMode == kParticleRenderStretched)
        {
            QuadScaledInverse(p.cameraAxisX, p.cameraAxisY, p.cameraAxisZ, q.inverseCamera);
            q.inverseTranslation =
                (q.inverseCamera[0] * p.cameraPosition.x + q.inverseCamera[1] * p.cameraPosition.y +
                    q.inverseCamera[2] * p.cameraPosition.z) *
                -1.0f;
            // The copy's 3x3 part is overwritten with view times simulation. BuildStretchedQuad
            // reads it through Mul3x3, so the translation left over from the view matrix has no
            // effect there.
            q.viewSim = p.viewMatrix;
            for (int c = 0; c < 3; ++c)
            {
                const Vector3f axis = Mul3x3(p.viewMatrix, MatrixAxis(p.simulationMatrix, c));
                q.viewSim.Get(0, c) = axis.x;
                q.viewSim.Get(1, c) = axis.y;
                q.viewSim.Get(2, c) = axis.z;
            }
            q.cameraVelocity = p.cameraVelocity * (settings.cameraVelocityScale * s.x);
            q.lengthX = settings.lengthScale * s.x;
            // Doubled because the stretched builder applies the x pivot to half the width.
            q.pivotX2 = 2.0f * settings.pivot.x * s.x;
            q.pivotY2 = 2.0f * settings.pivot.y * s.y;
        }
        return q;
    }

    // Half the quad's size, clamped against the screen-size limits; none once the particle expired.
    void QuadHalfSize(const ParticleGeometryParams& p, const QuadSlot& s, float& hx, float& hy)
    {
        // Depth of the particle along the view, computed from its simulation-space position; the
        // size limits vary linearly with it.
        const float d = p.depthRow[0] * s.position.x + p.depthRow[1] * s.position.y + p.depthRow[2] * s.position.z +
            p.depthRow[3];
        // The floor keeps the division below from hitting zero when both sizes are zero.
        const float m = std::max(std::max(s.sizeX, s.sizeY), 0.000001f);
        const float lo = p.sizeLimitBase[0] + d * p.sizeLimitSlope[0];
        const float hi = p.sizeLimitBase[1] + d * p.sizeLimitSlope[1];
        // A negative lower limit hides the quad, while a negative upper limit means no upper
        // clamp.
        float half = lo >= 0.0f ? std::max(m, lo) * 0.5f : 0.0f;
        if (hi >= 0.0f)
            half = std::min(half, hi * 0.5f);
        // One factor for both axes keeps the aspect ratio. Sizes 2 and 1 with a lower limit of 0
        // and an upper limit of 1 give half = 0.5 and k = 0.25, so the half sizes are 0.5 and
        // 0.25.
        const float k = half / m;
        hx = s.sizeX * k;
        hy = s.sizeY * k;
        // Written as a negation so that a NaN age also counts as expired. The quad is still
        // emitted, with zero half size, which keeps the vertex count fixed.
        if (!(100.0f > s.agePercent))
            hx = hy = 0.0f;
    }

    // Custom record buffers of up to this many bytes are kept on the stack.
    constexpr size_t kQuadStackRecordBytes = 1984;

    // A temporary-allocator buffer freed when the generator returns.
    struct QuadTempBuffer
    {
        uint8_t* data = nullptr;
        QuadTempBuffer() = default;
        // Copying is disabled because two owners would free the same block twice.
        QuadTempBuffer(const QuadTempBuffer&) = delete;
        QuadTempBuffer& operator=(const QuadTempBuffer&) = delete;
        ~QuadTempBuffer()
        {
            if (data)
                LUDEX_FREE(kMemTempAlloc, data);
        }
    };

    // Where a quad's vertices go: the fixed layout, or the custom streams with their per-particle records.
    struct QuadVertexLayout
    {
        bool fixedLayout;
        size_t vertexStride;
        uint32_t recordSize;
        const int32_t* offsets;
    };

    // One quad's corners, with the custom streams' per-vertex values.
    struct QuadVertices
    {
        Vector3f corners[4];
        Vector3f normals[4];
        // Which UV entry each vertex reads. Flips permute this table and leave the positions
        // alone.
        int cornerIndex[4];
        float uv[4][2];
        float uv2[4][2];
        Vector3f tangent;
        float tangentW;
        ColorRGBA32 color;
    };

    // The per-particle values of the custom streams: centre, velocity and speed.
    void WriteQuadRecord(uint8_t* record, const int32_t* offsets, const Vector3f& center, const Vector3f& worldVelocity)
    {
        if (offsets[10] >= 0)
            std::memcpy(record + offsets[10], &center, 12);
        if (offsets[19] >= 0)
            std::memcpy(record + offsets[19], &worldVelocity, 12);
        if (offsets[20] >= 0)
        {
            const float sq = SqrMagnitude(worldVelocity);
            const float speed = sq == 0.0f ? 0.0f : std::sqrt(sq);
            std::memcpy(record + offsets[20], &speed, 4);
        }
    }

    // Writes the four vertices and returns the address just past them, where the next quad starts.
    uint8_t* WriteQuadVertices(uint8_t* out, const QuadVertexLayout& layout, const QuadVertices& q, uint8_t* record)
    {
        const int32_t* offsets = layout.offsets;
        for (int v = 0; v < 4; ++v)
        {
            const int c = q.cornerIndex[v];
            // Each vertex takes exactly the layout's stride: a list whose streams do not add up to
            // what is written here (no position, repeated ids) never writes past its vertex.
            VertexCursor cursor{out, out + layout.vertexStride};
            if (layout.fixedLayout || offsets[0] >= 0)
                cursor.Put(&q.corners[v].x, 12);
            if (layout.fixedLayout)
            {
                // The fixed vertex is position, normal, colour and UV: 12 + 12 + 4 + 8 = 36 bytes
                // in this order.
                cursor.Put(&q.normals[v].x, 12);
                cursor.Put(&q.color, 4);
                cursor.Put(q.uv[c], 8);
            }
            else
            {
                if (offsets[1] >= 0)
                    cursor.Put(&q.normals[v].x, 12);
                if (offsets[2] >= 0)
                {
                    const float tw[4] = {q.tangent.x, q.tangent.y, q.tangent.z, q.tangentW};
                    cursor.Put(tw, 16);
                }
                if (offsets[3] >= 0)
                    cursor.Put(&q.color, 4);
                // One record serves four vertices. The values that differ between corners are
                // overwritten in it just before it is copied out, so the patching must come before
                // the Put below.
                if (record)
                {
                    if (offsets[4] >= 0)
                        std::memcpy(record + offsets[4], q.uv[c], 8);
                    if (offsets[5] >= 0)
                        std::memcpy(record + offsets[5], q.uv2[c], 8);
                    if (offsets[11] >= 0)
                    {
                        // Uses the vertex number rather than the flipped corner index, so the
                        // stream stays 0 to 3 under a flip.
                        const float index = float(v);
                        std::memcpy(record + offsets[11], &index, 4);
                    }
                    cursor.Put(record, layout.recordSize);
                }
            }
            out += layout.vertexStride;
        }
        return out;
    }
}

// Emits count rounded up to a multiple of four, so out needs room for that many quads of four
// vertices: 5 particles write 8 quads, or 32 vertices. When scratch.sortRecords is set,
// SortParticles must already have filled and padded it for the same count.
void GenerateParticleQuads(uint8_t* out, const ParticleGeometryParams& p, const ParticleRendererSettings& settings,
    const ParticleSystemModuleSet* modules, const ParticleSystemParticles& ps, uint32_t count,
    const ParticleGeometryScratch& scratch)
{
    if (count == 0)
        return;
    const QuadSetup q = MakeQuadSetup(p, settings, modules, ps);

    // Custom records of the data-only streams, filled once per job.
    const bool fixedLayout = !settings.useCustomVertexStreams;
    const uint32_t recordSize = fixedLayout ? 0u : settings.customByteCount;
    const uint32_t rounded = uint32_t(RoundUpToFour(count));
    int32_t offsets[kParticleStreamEnd];
    for (int32_t& o : offsets)
        o = -1;
    // Small record buffers live on the stack; larger ones come from the temporary allocator.
    alignas(16) uint8_t stackRecords[kQuadStackRecordBytes];
    const size_t recordBytes = size_t(rounded) * recordSize;
    uint8_t* records = nullptr;
    QuadTempBuffer heapRecords;
    if (recordSize != 0)
    {
        if (recordBytes <= kQuadStackRecordBytes)
            records = stackRecords;
        else
        {
            heapRecords.data = static_cast<uint8_t*>(LUDEX_MALLOC_ALIGNED(kMemTempAlloc, recordBytes, 16));
            records = heapRecords.data;
        }
        // Cleared because some reserved streams, such as ids 6 and 7, are not filled for quads and
        // would otherwise carry stale memory into the vertices.
        std::memset(records, 0, recordBytes);
        WriteParticleVertexStreams(settings.activeStreams, records, recordSize, q.rotation3D, p, ps, count, scratch,
            offsets);
    }
    else if (!fixedLayout)
        WriteParticleVertexStreams(settings.activeStreams, nullptr, 0, q.rotation3D, p, ps, 0, scratch, offsets);

    // Built after the stream call, although it just points at offsets, which must stay in scope
    // for the whole loop.
    const QuadVertexLayout layout{fixedLayout, settings.vertexStride, recordSize, offsets};
    const bool uvAnimation = (p.flags & kParticleFlagUVAnimation) != 0 && scratch.frames != nullptr;
    const bool flipActive = (p.flags & kParticleFlagFlip) != 0;
    const bool shadowPass = (p.flags & kParticleFlagShadowBias) != 0;
    const float bias = shadowPass ? settings.shadowBias : 0.0f;
    const Vector3f t = p.simulationMatrix.GetPosition();
    const float w = p.normalBend;
    const Vector3f simX = MatrixAxis(p.simulationMatrix, 0), simY = MatrixAxis(p.simulationMatrix, 1),
                   simZ = MatrixAxis(p.simulationMatrix, 2);

    for (uint32_t slot = 0; slot < rounded; ++slot)
    {
        // Padding slots repeat the last particle when there is no sort; sorted records carry their
        // own padding.
        const uint32_t g = scratch.sortRecords ? scratch.sortRecords[slot].index : std::min(slot, count - 1);
        QuadSlot s = GatherQuadSlot(ps, g, q.rotation3D, scratch);
        // In the shadow pass the centre moves along the camera's z axis in proportion to the
        // particle's size before sprite scaling. Outside it bias is zero and the term vanishes.
        const Vector3f center = simX * s.position.x + simY * s.position.y + simZ * s.position.z + t +
            p.cameraAxisZ * (s.sizeX * bias);
        if (uvAnimation && q.sprites)
        {
            // The frame's sprite scales the quad and, but for stretched quads, shifts it by its pivot.
            const int32_t index = std::clamp(int32_t(QuadFloor(p.frameCount * s.frame)), 0, int32_t(q.spriteCount) - 1);
            const UVModule::SpriteFrame& sprite = q.sprites[index];
            s.sizeX *= sprite.sizeScale[0];
            s.sizeY *= sprite.sizeScale[1];
            if (q.extended && settings.renderMode != kParticleRenderStretched)
            {
                // Uses the sizes just scaled, unlike the renderer pivot, which uses the raw ones.
                s.spritePivotX = s.sizeX * sprite.pivotOffset[0];
                s.spritePivotY = s.sizeY * sprite.pivotOffset[1];
            }
        }
        float hx, hy;
        // Runs after the sprite scaling, so the screen-size limits apply to the size that is
        // drawn.
        QuadHalfSize(p, s, hx, hy);

        QuadVertices quad;
        Vector3f n1, n2;
        switch (settings.renderMode)
        {
            // hy is not passed, because a stretched quad's length comes from sizeY and the speed.
            case kParticleRenderStretched: BuildStretchedQuad(q, s, center, hx, quad.corners, n1, n2); break;
            case kParticleRenderHorizontal:
            case kParticleRenderVertical: BuildFlatQuad(q, s, center, hx, hy, quad.corners, n1, n2); break;
            default: BuildBillboardQuad(q, s, center, hx, hy, quad.corners, n1, n2); break;
        }

        for (int v = 0; v < 4; ++v)
            quad.cornerIndex[v] = v;
        quad.tangent = Vector3f(0.0f, 0.0f, 0.0f);
        quad.tangentW = -1.0f;
        if (flipActive)
        {
            // Copies, so the swap inside ApplyRandomFlip affects the tangent and not the quad's
            // positions.
            Vector3f c0 = quad.corners[0], c1 = quad.corners[1];
            quad.tangentW = ApplyRandomFlip(settings.flip, s.seed, quad.cornerIndex, c0, c1);
            quad.tangent = QuadNormalizeOr(c1 - c0, Vector3f(0.0f, 0.0f, 0.0f));
        }
        else if (!fixedLayout)
            quad.tangent = QuadNormalizeOr(quad.corners[1] - quad.corners[0], Vector3f(0.0f, 0.0f, 0.0f));

        static const float kQuadUVs[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
        // Full-quad UVs come first, because the texture sheet step replaces just the sets its mask
        // selects.
        std::memcpy(quad.uv, kQuadUVs, sizeof(kQuadUVs));
        std::memcpy(quad.uv2, kQuadUVs, sizeof(kQuadUVs));
        if (uvAnimation)
            ComputeTextureSheetUVs(p, p.frameCount * s.frame, !fixedLayout, quad.uv, quad.uv2, q.sprites,
                q.spriteCount);

        const Vector3f N1 = QuadNormalizeOr(n1, Vector3f(1.0f, 0.0f, 0.0f));
        const Vector3f N2 = QuadNormalizeOr(n2, Vector3f(0.0f, 1.0f, 0.0f));
        // Blends a flat normal with outward ones. With w = 0 the four vertices share the face
        // normal; with w = 1 each points away from the centre, and corners 2 and 3 use the negated
        // directions of their opposites 0 and 1. In between, the results are not unit length.
        const Vector3f C = Cross(N1, N2) * (1.0f - w);
        quad.normals[0] = N1 * w + C;
        quad.normals[1] = N2 * w + C;
        quad.normals[2] = C - N1 * w;
        quad.normals[3] = C - N2 * w;
        quad.color = scratch.colors[g];

        // Records were written in particle order, so they are found by particle index and not by
        // slot. A padding slot reuses its particle's record and writes the same values again.
        uint8_t* record = records ? records + size_t(g) * recordSize : nullptr;
        if (record)
            WriteQuadRecord(record, offsets, center, simX * s.velocity.x + simY * s.velocity.y + simZ * s.velocity.z);
        out = WriteQuadVertices(out, layout, quad, record);
    }
}
