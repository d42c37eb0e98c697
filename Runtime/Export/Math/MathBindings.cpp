/*
 * Computes the results of scripting calls for rotations, vectors, matrices, scalar math and random
 * draws, in two layers. The MathBindings functions work on plain values; the wrappers in the
 * unnamed namespace read arguments, call those functions or the engine's math directly, and return
 * the result or write it through an output pointer. The random wrappers share one global
 * generator, so each draw affects what later draws return. The macros at the end tie wrappers to
 * managed members by name.
 */
#include "Runtime/Export/Math/MathBindings.h"

#include <cmath>
#include <cstring>

#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Random/rand.h"

namespace MathBindings
{
    float ClampInterpolation(float t)
    {
        if (t < 0.0f)
            return 0.0f;
        // NaN fails both comparisons, so a NaN t comes out as 1.
        return t < 1.0f ? t : 1.0f;
    }

    Quaternionf QuaternionLerp(const Quaternionf& a, const Quaternionf& b, float t)
    {
        t = ClampInterpolation(t);
        const float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        // q and -q are the same rotation, so the flip makes the blend take the shorter way round.
        const Quaternionf target = d < 0.0f ? -b : b;
        const Quaternionf r(a.x + (target.x - a.x) * t, a.y + (target.y - a.y) * t, a.z + (target.z - a.z) * t,
            a.w + (target.w - a.w) * t);
        // Blending by component shortens the result: halfway between unit quaternions with dot 0
        // the length is about 0.707. With unit inputs the flip above also keeps it from reaching
        // 0.
        const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
        return Quaternionf(r.x / length, r.y / length, r.z / length, r.w / length);
    }

    Quaternionf AngleAxis(float angle, const Vector3f& axis)
    {
        const float n = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        // The negated test sends a NaN length to the identity too.
        if (!(n > 9.99999997e-07f))
            return Quaternionf::identity;
        // h is half the angle in radians: 90 degrees gives 0.25 * 2 * pi * 0.5, about 0.785, so s
        // and c are both about 0.707.
        const float h = ((angle / 360.0f) * 2.0f) * 3.1415927f * 0.5f;
        const float s = std::sin(h), c = std::cos(h);
        return Quaternionf(axis.x * s / n, axis.y * s / n, axis.z * s / n, c);
    }

    Quaternionf LookRotation(const Vector3f& forward, const Vector3f& upwards)
    {
        Quaternionf result = Quaternionf::identity;
        if (LookRotationToQuaternion(forward, upwards, &result))
            return result;
        // A forward long enough to divide by still fixes a direction here; upwards has no part in
        // this result.
        const float n = Magnitude(forward);
        if (n > 0.00001f)
        {
            Matrix3x3f m;
            FromToRotationMatrix(Vector3f::zAxis, forward / n, m);
            MatrixToQuaternion(m, result);
            return result;
        }
        LogMessageWithMode("Look rotation viewing vector is zero", 4, "Runtime/Math/MathScripting", 85, 0);
        return Quaternionf::identity;
    }

    Vector3f ToEulerRad(const Quaternionf& q)
    {
        const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // An almost zero quaternion has no usable direction, so it counts as no rotation instead
        // of being divided by its length.
        const Quaternionf unit = n < 0.00001f ? Quaternionf::identity : q / n;
        return QuaternionToEuler(unit, 4);
    }

    // Subtracts 1, copies the highest set bit into all lower bits, then adds 1, so a power of two
    // maps to itself: 5 becomes 4, 7, then 8, and 8 becomes 7, then 8. For 0 the unsigned
    // subtraction wraps to all ones and the addition wraps back to 0.
    int32_t NextPowerOfTwo(int32_t value)
    {
        uint32_t v = uint32_t(value) - 1u;
        v |= v >> 16;
        v |= v >> 8;
        v |= v >> 4;
        v |= v >> 2;
        v |= v >> 1;
        return int32_t(v + 1u);
    }

    // Follows the sRGB curve up to 1 and a plain 2.2 power above it: 0.5 gives about 0.214 and 2
    // about 4.59. Negative input takes the linear branch, so pow gets no negative base.
    float GammaToLinearSpace(float value)
    {
        if (value <= 0.04045f)
            return value / 12.92f;
        if (value < 1.0f)
            return std::pow((value + 0.055f) / 1.055f, 2.4f);
        if (value == 1.0f)
            return 1.0f;
        return std::pow(value, 2.2f);
    }

    float RandomValue(Rand& rand)
    {
        return rand.GetFloat();
    }

    int32_t RandomRangeInt(Rand& rand, int32_t min, int32_t max)
    {
        return RangedRandom(rand, min, max);
    }

    // Draws height, angle and radius, in that order; reordering them changes the points a given
    // seed yields. A uniform height c gives an even spread of directions, and the cube root evens
    // out the volume: a draw of 0.125 gives radius 0.5, the ball holding an eighth of the volume.
    Vector3f RandomInsideUnitSphere(Rand& rand)
    {
        const float c = RangedRandom(rand, -1.0f, 1.0f);
        const float phi = RangedRandom(rand, 0.0f, 6.2831855f);
        const float s = std::sqrt(1.0f - c * c);
        const float sinPhi = std::sin(phi), cosPhi = std::cos(phi);
        const float r = std::pow(rand.GetFloat(), 0.33333334f);
        return Vector3f(cosPhi * s * r, sinPhi * s * r, c * r);
    }

    Vector2f RandomInsideUnitCircle(Rand& rand)
    {
        const float phi = RangedRandom(rand, 0.0f, 6.2831855f);
        // The square root keeps the density even over the area: a draw of 0.25 gives radius 0.5,
        // the disc with a quarter of the area.
        const float r = std::sqrt(RangedRandom(rand, 0.0f, 1.0f));
        return Vector2f(std::cos(phi) * r, std::sin(phi) * r);
    }
}

namespace
{
    // Every random wrapper gets its generator here, so a call made before the generator exists
    // raises a script exception instead of drawing.
    Rand& ScriptingRandOrRaise()
    {
        Rand* rand = GetGlobalRand();
        if (rand == nullptr)
            Scripting::RaiseLudexException("The random number generator is not initialized");
        return *rand;
    }

    // ---- LudexEngine.Quaternion (all static; values by address, the result through the last) ----------

    void Quaternion_Inverse_Injected(const Quaternionf* q, Quaternionf* ret)
    {
        *ret = Quaternionf(-q->x, -q->y, -q->z, q->w);
    }
    void Quaternion_Lerp_Injected(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* ret)
    {
        *ret = MathBindings::QuaternionLerp(*a, *b, t);
    }
    void Quaternion_Slerp_Injected(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* ret)
    {
        *ret = Slerp(*a, *b, MathBindings::ClampInterpolation(t));
    }
    void Quaternion_AngleAxis_Injected(float angle, const Vector3f* axis, Quaternionf* ret)
    {
        *ret = MathBindings::AngleAxis(angle, *axis);
    }
    void Quaternion_LookRotation_Injected(const Vector3f* forward, const Vector3f* upwards, Quaternionf* ret)
    {
        *ret = MathBindings::LookRotation(*forward, *upwards);
    }
    void Quaternion_FromToRotation_Injected(const Vector3f* from, const Vector3f* to, Quaternionf* ret)
    {
        *ret = FromToRotation(*from, *to);
    }
    void Quaternion_Internal_FromEulerRad_Injected(const Vector3f* euler, Quaternionf* ret)
    {
        *ret = EulerToQuaternion(*euler, 4);
    }
    void Quaternion_Internal_ToEulerRad_Injected(const Quaternionf* q, Vector3f* ret)
    {
        *ret = MathBindings::ToEulerRad(*q);
    }

    // ---- LudexEngine.Vector3 and LudexEngine.Matrix4x4 -------------------------------------------------

    void Vector3_Slerp_Injected(const Vector3f* a, const Vector3f* b, float t, Vector3f* ret)
    {
        *ret = SlerpVector(*a, *b, MathBindings::ClampInterpolation(t));
    }
    // The managed matrix is only 4-aligned: its cells, copied through a local.
    struct ManagedMatrixCells
    {
        float cells[16];
    };
    void Matrix4x4_TRS_Injected(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale,
        ManagedMatrixCells* ret)
    {
        Matrix4x4f m;
        m.SetTRS(*position, *rotation, *scale);
        std::memcpy(ret->cells, m.GetPtr(), sizeof(ret->cells));
    }
    void Matrix4x4_GetLossyScale_Injected(const ManagedMatrixCells* matrix, Vector3f* ret)
    {
        Matrix4x4f m;
        std::memcpy(m.GetPtr(), matrix->cells, sizeof(matrix->cells));
        *ret = m.GetLossyScale();
    }

    // ---- LudexEngine.Mathf ----------------------------------------------------------------------------

    int32_t Mathf_NextPowerOfTwo(int32_t value)
    {
        return MathBindings::NextPowerOfTwo(value);
    }
    float Mathf_GammaToLinearSpace(float value)
    {
        return MathBindings::GammaToLinearSpace(value);
    }
    float Mathf_PerlinNoise(float x, float y)
    {
        // Shifts and scales the raw noise: -0.69 becomes 0, 0 about 0.465 and 0.793 becomes 1.
        // Nothing is clamped, so raw values beyond those ends land outside 0 to 1.
        return (PerlinNoise2D(x, y) + 0.69f) / 1.483f;
    }

    // ---- LudexEngine.Random ---------------------------------------------------------------------------

    float Random_get_value()
    {
        return MathBindings::RandomValue(ScriptingRandOrRaise());
    }
    float Random_Range(float min, float max)
    {
        return RangedRandom(ScriptingRandOrRaise(), min, max);
    }
    int32_t Random_RandomRangeInt(int32_t min, int32_t max)
    {
        return MathBindings::RandomRangeInt(ScriptingRandOrRaise(), min, max);
    }
    void Random_get_insideUnitSphere_Injected(Vector3f* ret)
    {
        *ret = MathBindings::RandomInsideUnitSphere(ScriptingRandOrRaise());
    }
    void Random_GetRandomUnitCircle(Vector2f* output)
    {
        *output = MathBindings::RandomInsideUnitCircle(ScriptingRandOrRaise());
    }
}

// The member name is pasted onto the wrapper's prefix, so renaming a wrapper also changes the name
// it is registered under.
#define QUATERNION_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Quaternion, member, &Quaternion_##member)
#define MATHF_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Mathf, member, &Mathf_##member)
#define RANDOM_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Random, member, &Random_##member)

QUATERNION_BINDING(Inverse_Injected)
QUATERNION_BINDING(Lerp_Injected)
QUATERNION_BINDING(Slerp_Injected)
QUATERNION_BINDING(AngleAxis_Injected)
QUATERNION_BINDING(LookRotation_Injected)
QUATERNION_BINDING(FromToRotation_Injected)
QUATERNION_BINDING(Internal_FromEulerRad_Injected)
QUATERNION_BINDING(Internal_ToEulerRad_Injected)

LUDEX_BINDING_REGISTRATION(LudexEngine_Vector3, Slerp_Injected, &Vector3_Slerp_Injected)
LUDEX_BINDING_REGISTRATION(LudexEngine_Matrix4x4, TRS_Injected, &Matrix4x4_TRS_Injected)
LUDEX_BINDING_REGISTRATION(LudexEngine_Matrix4x4, GetLossyScale_Injected, &Matrix4x4_GetLossyScale_Injected)

MATHF_BINDING(NextPowerOfTwo)
MATHF_BINDING(GammaToLinearSpace)
MATHF_BINDING(PerlinNoise)

RANDOM_BINDING(get_value)
RANDOM_BINDING(Range)
RANDOM_BINDING(RandomRangeInt)
RANDOM_BINDING(get_insideUnitSphere_Injected)
RANDOM_BINDING(GetRandomUnitCircle)
