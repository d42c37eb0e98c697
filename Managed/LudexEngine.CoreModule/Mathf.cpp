// Declarations and bodies of LudexEngine.Mathf, LudexEngine.Random and the float limits holder.
#include "Managed/LudexEngine.CoreModule/Mathf.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace
{
    // A full memory barrier, as the managed one is: a sequentially consistent read-modify-write (ThreadSanitizer
    // does not model stand-alone fences).
    void FullMemoryBarrier()
    {
        // Adding zero leaves the number at 0 for good. Its value is of no interest; the atomic
        // operation is there for its ordering effect.
        static std::atomic<int> s_Barrier{0};
        s_Barrier.fetch_add(0, std::memory_order_seq_cst);
    }
}

namespace LudexEngine
{
    namespace
    {
        LUDEX_ICALL_STUB(s_MathfNextPowerOfTwo, LudexEngine_Mathf, NextPowerOfTwo)
        LUDEX_ICALL_STUB(s_MathfPerlinNoise, LudexEngine_Mathf, PerlinNoise)
        LUDEX_ICALL_STUB(s_MathfGammaToLinearSpace, LudexEngine_Mathf, GammaToLinearSpace)

        LUDEX_ICALL_STUB(s_RandomRange, LudexEngine_Random, Range)
        LUDEX_ICALL_STUB(s_RandomRangeInt, LudexEngine_Random, RandomRangeInt)
        LUDEX_ICALL_STUB(s_RandomGetValue, LudexEngine_Random, get_value)
        LUDEX_ICALL_STUB(s_RandomInsideUnitSphere, LudexEngine_Random, get_insideUnitSphere_Injected)
        LUDEX_ICALL_STUB(s_RandomUnitCircle, LudexEngine_Random, GetRandomUnitCircle)

        float FloatFromBitsForMathf(uint32_t bits)
        {
            // The bytes are copied because reading a uint32_t through a float pointer would break
            // the aliasing rules.
            float f;
            std::memcpy(&f, &bits, sizeof(f));
            return f;
        }

        // Double to int as the device converts: NaN gives 0, values outside the range the nearest limit.
        int32_t SaturatingDoubleToInt32(double value)
        {
            // NaN is the one value that differs from itself. It must be caught first: it fails
            // both range tests below and would reach the cast, whose result is undefined for it.
            if (value != value)
                return 0;
            // A double holds both limits exactly, so these comparisons do not round: 3e9 gives
            // 2147483647, while 2147483646.5 goes on to the cast and is cut to 2147483646.
            if (value >= 2147483647.0)
                return 2147483647;
            // The limit is written as a subtraction because 2147483648 does not fit a 32-bit int,
            // so negating that literal would not give an int.
            if (value <= -2147483648.0)
                return int32_t(-2147483647 - 1);
            return int32_t(value);
        }

        // Nearest integer in double precision, halves to even.
        double RoundHalfToEvenForMathf(float f)
        {
            // Widening is exact and keeps the later addition of 0.5 from rounding up. For the
            // float just below 0.5, a float sum would become 1 and the result 1; in double the sum
            // stays below 1 and floor gives 0.
            const double d = f;
            double integral;
            const double fraction = std::modf(d, &integral);
            const bool even = std::fmod(integral, 2.0) == 0.0;
            if (f >= 0.0f)
            {
                // Only an exact half needs the parity test: 2.5 has the even integral part 2 and
                // stays at 2, 3.5 goes from 3 to 4, and 2.6 takes the plain path, floor(3.1) = 3.
                if (fraction != 0.5)
                    return std::floor(d + 0.5);
                return even ? integral : integral + 1.0;
            }
            // The mirror image for negatives, since modf gives the fraction the sign of its input:
            // -2.5 becomes -2 and -3.5 becomes -4. NaN also arrives here, having failed the test
            // above, and ceil passes it through.
            if (fraction != -0.5)
                return std::ceil(d - 0.5);
            return even ? integral : integral - 1.0;
        }
    }

    // ---- Mathf -------------------------------------------------------------------------------------

    void Mathf::_cctor()
    {
        // The three limits are assigned by the static constructor of FloatLimits, so it has to run
        // before they are read. It sets flushToZero to true, which makes Epsilon the smallest
        // normal float, about 1.175e-38.
        ostrel::ClassInit<LudexEngineInternal::FloatLimits>();
        const float epsilon = LudexEngineInternal::FloatLimits::flushToZero
            ? LudexEngineInternal::FloatLimits::minNormal
            : LudexEngineInternal::FloatLimits::minDenormal;
        // Orders the reads above before the store to Epsilon, in the manner of a volatile write.
        FullMemoryBarrier();
        Epsilon = epsilon;
    }

    // The functions from here to the one-argument Log compute in double and round once to float.
    // Angles are in radians, and input outside a function's domain, such as Asin(2), comes back as
    // NaN.
    float Mathf::Sin(float f)
    {
        return float(std::sin(double(f)));
    }
    float Mathf::Cos(float f)
    {
        return float(std::cos(double(f)));
    }
    float Mathf::Tan(float f)
    {
        return float(std::tan(double(f)));
    }
    float Mathf::Asin(float f)
    {
        return float(std::asin(double(f)));
    }
    float Mathf::Acos(float f)
    {
        return float(std::acos(double(f)));
    }
    float Mathf::Atan(float f)
    {
        return float(std::atan(double(f)));
    }
    float Mathf::Atan2(float y, float x)
    {
        // The signs of both arguments select the quadrant: (1, -1) gives about 2.356, where Atan(y
        // / x) would give about -0.785.
        return float(std::atan2(double(y), double(x)));
    }
    float Mathf::Pow(float f, float p)
    {
        return float(std::pow(double(f), double(p)));
    }
    float Mathf::Exp(float power)
    {
        return float(std::exp(double(power)));
    }
    float Mathf::Log(float f)
    {
        return float(std::log(double(f)));
    }

    float Mathf::Log(float f, float p)
    {
        const double a = f, newBase = p;
        // A NaN argument is handed back as it came, and these tests run before the comparisons on
        // the base.
        if (a != a)
            return f;
        if (newBase != newBase)
            return p;
        // The logarithm of 1 is 0, so the division below would give infinity for a value such as
        // 5; NaN is returned instead.
        if (newBase == 1.0)
            return float(NAN);
        // The logarithm of a base of 0 or infinity is itself infinite, and dividing 5's logarithm
        // by it would give a zero. Such bases yield NaN except when the value is 1, whose quotient
        // is left as zero.
        if (a != 1.0 && (newBase == 0.0 || newBase == double(INFINITY)))
            return float(NAN);
        return float(std::log(a) / std::log(newBase));
    }

    namespace
    {
        // The first value that no later one beats; 0 for an empty array.
        template<typename T, typename Beats>
        T MathfExtremeOf(ostrel::Array<T>* values, Beats beats)
        {
            // A null array raises a null reference error, while an empty one gives 0, so a caller
            // cannot tell an empty array from one whose extreme is 0.
            if (values == nullptr)
                ostrel_aot_throw_null_reference();
            const int64_t count = values->Length();
            if (count == 0)
                return T(0);
            T result = values->Data()[0];
            // The comparisons are strict and false for NaN, so a NaN in the first place stays
            // while a later one is skipped: Max of {NaN, 1} is NaN, Max of {1, NaN} is 1.
            for (int64_t i = 1; i < count; ++i)
                if (beats(values->Data()[i], result))
                    result = values->Data()[i];
            return result;
        }
    }

    float Mathf::Min(ostrel::Array<float>* values)
    {
        return MathfExtremeOf(values, [](float a, float b) { return a < b; });
    }
    float Mathf::Max(ostrel::Array<float>* values)
    {
        return MathfExtremeOf(values, [](float a, float b) { return a > b; });
    }
    int32_t Mathf::Max(ostrel::Array<int32_t>* values)
    {
        return MathfExtremeOf(values, [](int32_t a, int32_t b) { return a > b; });
    }

    float Mathf::Ceil(float f)
    {
        return float(std::ceil(double(f)));
    }
    float Mathf::Floor(float f)
    {
        return float(std::floor(double(f)));
    }
    int32_t Mathf::CeilToInt(float f)
    {
        // Rounding happens before the conversion, so -1.5 gives -1 here and -2 in FloorToInt. Huge
        // values stop at the int limits instead of wrapping.
        return SaturatingDoubleToInt32(std::ceil(double(f)));
    }
    int32_t Mathf::FloorToInt(float f)
    {
        return SaturatingDoubleToInt32(std::floor(double(f)));
    }
    float Mathf::Round(float f)
    {
        return float(RoundHalfToEvenForMathf(f));
    }
    int32_t Mathf::RoundToInt(float f)
    {
        return SaturatingDoubleToInt32(RoundHalfToEvenForMathf(f));
    }

    float Mathf::Repeat(float t, float length)
    {
        // Floor, unlike truncation, brings negative input into range: for t = -1 and length = 3 it
        // gives -1, and -1 + 3 = 2. The clamp catches results that rounding pushes slightly
        // outside.
        return Clamp(t - Floor(t / length) * length, 0.0f, length);
    }

    bool Mathf::Approximately(float a, float b)
    {
        // Epsilon is read below, so the static constructor that assigns it must have run.
        ostrel::ClassInit<Mathf>();
        const float absA = Abs(a), absB = Abs(b);
        const float larger = absA > absB ? absA : absB;
        // The tolerance grows with the larger magnitude; near zero, where that part vanishes, the
        // multiple of Epsilon takes over. It also lets two zeros compare as equal, since the test
        // is a strict less-than.
        return Abs(b - a) < Max(FloatFromBitsForMathf(0x358637BDu) * larger, Epsilon * 8.0f);
    }

    float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
        float deltaTime)
    {
        // The lower bound keeps the division finite: a smoothTime of 0 gives an omega of about
        // 20000.
        smoothTime = Max(0.0001f, smoothTime);
        const float omega = 2.0f / smoothTime;
        const float x = omega * deltaTime;
        const float k = 1.0f / (((x + 1.0f) + x * (x * 0.48f)) + x * (x * (x * 0.235f)));
        float change = current - target;
        // The real target is saved because target is moved below to match the clamped distance,
        // and the overshoot test needs the original.
        const float goal = target;
        const float maxChange = maxSpeed * smoothTime;
        change = Clamp(change, -maxChange, maxChange);
        target = current - change;
        const float temp = (currentVelocity + omega * change) * deltaTime;
        // From 0 towards 10 with no velocity, smoothTime 1, deltaTime 0.5 and no speed limit:
        // omega is 2, change and temp are both -10, and the output is 10 - 20 * 0.3683, about
        // 2.63. The new velocity is about 7.37.
        float output = target + (change + temp) * k;
        // The two sides agree when the step reaches past the goal: rising and above it, or not
        // rising and not above it. The output is then pinned to the goal.
        if ((goal - current > 0.0f) == (output > goal))
        {
            output = goal;
            currentVelocity = (output - goal) / deltaTime;
        }
        else
            currentVelocity = (currentVelocity - omega * temp) * k;
        return output;
    }

    float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime)
    {
        // An infinite maxSpeed makes the clamp bounds infinite, so the distance is not limited.
        return SmoothDamp(current, target, currentVelocity, smoothTime, INFINITY, Time::get_deltaTime());
    }

    int32_t Mathf::NextPowerOfTwo(int32_t value)
    {
        return s_MathfNextPowerOfTwo(value);
    }
    float Mathf::PerlinNoise(float x, float y)
    {
        return s_MathfPerlinNoise(x, y);
    }
    float Mathf::GammaToLinearSpace(float value)
    {
        return s_MathfGammaToLinearSpace(value);
    }

    // ---- Random ------------------------------------------------------------------------------------

    float Random::Range(float min, float max)
    {
        return s_RandomRange(min, max);
    }
    int32_t Random::RandomRangeInt(int32_t min, int32_t max)
    {
        return s_RandomRangeInt(min, max);
    }
    float Random::get_value()
    {
        return s_RandomGetValue();
    }

    Vector3 Random::get_insideUnitSphere()
    {
        Vector3 ret;
        get_insideUnitSphere_Injected(ret);
        return ret;
    }
    Vector2 Random::get_insideUnitCircle()
    {
        // The native call fills this local through the reference that GetRandomUnitCircle turns
        // into a pointer.
        Vector2 output{0.0f, 0.0f};
        GetRandomUnitCircle(output);
        return output;
    }
    void Random::get_insideUnitSphere_Injected(Vector3& ret)
    {
        s_RandomInsideUnitSphere(&ret);
    }
    void Random::GetRandomUnitCircle(Vector2& output)
    {
        s_RandomUnitCircle(&output);
    }
}

// Sets the smallest normal and the smallest denormal float. With flushToZero true, Mathf picks the
// normal one, since a denormal would count as zero where denormals are flushed.
void LudexEngineInternal::FloatLimits::_cctor()
{
    FullMemoryBarrier();
    minNormal = 1.17549435e-38f;
    FullMemoryBarrier();
    minDenormal = 1.40129846e-45f;
    flushToZero = true;
}

// clang-format off
OSTREL_NAMESPACE(LudexEngineInternal, "LudexEngine.CoreModule.dll")

OSTREL_CLASS(LudexEngineInternal::FloatLimits, System::Object, Sealed)
{
    OSTREL_FIELD(minNormal, ReadOnly)
    OSTREL_FIELD(minDenormal, ReadOnly)
    OSTREL_FIELD(flushToZero, ReadOnly)
    OSTREL_CCTOR(_cctor)
}

OSTREL_CLASS(LudexEngine::Mathf, System::Object, Sealed)
{
    OSTREL_FIELD(Epsilon, ReadOnly)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(Sin, Cos, Tan, Asin, Acos, Atan, Atan2, Pow, Exp)
    OSTREL_STATIC_OVERLOAD(Log, float(float))
    OSTREL_STATIC_OVERLOAD(Log, float(float, float))
    OSTREL_METHOD(Sqrt)
    OSTREL_STATIC_OVERLOAD(Abs, float(float))
    OSTREL_STATIC_OVERLOAD(Abs, int32_t(int32_t))
    OSTREL_STATIC_OVERLOAD(Min, float(float, float))
    OSTREL_STATIC_OVERLOAD(Min, int32_t(int32_t, int32_t))
    OSTREL_STATIC_OVERLOAD(Min, float(ostrel::Array<float>*))
    OSTREL_STATIC_OVERLOAD(Max, float(float, float))
    OSTREL_STATIC_OVERLOAD(Max, int32_t(int32_t, int32_t))
    OSTREL_STATIC_OVERLOAD(Max, float(ostrel::Array<float>*))
    OSTREL_STATIC_OVERLOAD(Max, int32_t(ostrel::Array<int32_t>*))
    OSTREL_METHODS(Ceil, Floor, CeilToInt, FloorToInt, Round, RoundToInt, Sign)
    OSTREL_STATIC_OVERLOAD(Clamp, float(float, float, float))
    OSTREL_STATIC_OVERLOAD(Clamp, int32_t(int32_t, int32_t, int32_t))
    OSTREL_METHODS(Clamp01, Lerp, InverseLerp, Repeat, Approximately)
    OSTREL_STATIC_OVERLOAD(SmoothDamp, float(float, float, float&, float, float, float))
    OSTREL_STATIC_OVERLOAD(SmoothDamp, float(float, float, float&, float))
    OSTREL_METHODS(NextPowerOfTwo, PerlinNoise, GammaToLinearSpace)
}

// The entries marked Private are the helpers behind the public members; get_insideUnitSphere and
// get_insideUnitCircle each call theirs with a local to fill.
OSTREL_CLASS(LudexEngine::Random, System::Object, Sealed)
{
    OSTREL_STATIC_OVERLOAD(Range, float(float, float))
    OSTREL_STATIC_OVERLOAD(Range, int32_t(int32_t, int32_t))
    OSTREL_METHOD(RandomRangeInt, Private)
    OSTREL_METHODS(get_value, get_insideUnitSphere, get_insideUnitCircle)
    OSTREL_METHOD(get_insideUnitSphere_Injected, Private)
    OSTREL_METHOD(GetRandomUnitCircle, Private)
}
