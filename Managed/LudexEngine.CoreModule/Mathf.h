// LudexEngine.Mathf, the scripting API's single-precision math helpers, and LudexEngine.Random,
// the static front of the engine's global generator. Mathf is managed arithmetic except three
// internal calls; every Random member is an internal call.
#pragma once

#include <cmath>

#include "Managed/Corlib/Corlib.h"

namespace LudexEngine
{
    struct Vector2;
    struct Vector3;
}

namespace LudexEngineInternal
{
    // The float limits Mathf.Epsilon is chosen from.
    struct FloatLimits : System::Object
    {
        // Public fields that compiled code reads without the initialiser check: they start with the
        // values the initialiser stores.
        static constinit inline float minNormal = 1.17549435e-38f;
        static constinit inline float minDenormal = 1.40129846e-45f;
        static constinit inline bool flushToZero = true;

        static void _cctor();
    };
}

namespace LudexEngine
{
    struct Mathf : System::Object
    {
        // The smallest normal float when flush-to-zero is on, else the smallest denormal.
        // Starts with the value the initialiser stores, for reads that skip the initialiser check.
        static constinit inline float Epsilon = 1.17549435e-38f;

        static constexpr float kDeg2Rad = 0.0174532924f;
        static constexpr float kRad2Deg = 57.29578f;

        static void _cctor();

        // Widened to double, computed by the math library, rounded back.
        static float Sin(float f);
        static float Cos(float f);
        static float Tan(float f);
        static float Asin(float f);
        static float Acos(float f);
        static float Atan(float f);
        static float Atan2(float y, float x);
        static float Pow(float f, float p);
        static float Exp(float power);
        static float Log(float f);
        static float Log(float f, float p);

        static float Sqrt(float f) { return std::sqrt(f); }
        static float Abs(float f) { return __builtin_fabsf(f); }
        static int32_t Abs(int32_t value) { return value < 0 ? int32_t(0u - uint32_t(value)) : value; }
        static float Min(float a, float b) { return a < b ? a : b; }
        static int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
        static float Max(float a, float b) { return a > b ? a : b; }
        static int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
        // Null raises NullReferenceException; empty gives 0.
        static float Min(ostrel::Array<float>* values);
        static float Max(ostrel::Array<float>* values);
        static int32_t Max(ostrel::Array<int32_t>* values);

        static float Ceil(float f);
        static float Floor(float f);
        static int32_t CeilToInt(float f);
        static int32_t FloorToInt(float f);
        // Nearest integer, halves to even.
        static float Round(float f);
        static int32_t RoundToInt(float f);
        static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

        static float Clamp(float value, float min, float max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }
        static int32_t Clamp(int32_t value, int32_t min, int32_t max)
        {
            if (value < min)
                return min;
            if (value > max)
                return max;
            return value;
        }
        // NaN stays NaN.
        static float Clamp01(float value)
        {
            if (value < 0.0f)
                return 0.0f;
            return value > 1.0f ? 1.0f : value;
        }
        static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
        static float InverseLerp(float a, float b, float value)
        {
            if (a != b)
                return Clamp01((value - a) / (b - a));
            return 0.0f;
        }
        static float Repeat(float t, float length);
        static bool Approximately(float a, float b);
        static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
            float deltaTime);
        // No speed limit, over this frame's Time.deltaTime.
        static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime);

        // Internal calls.
        static int32_t NextPowerOfTwo(int32_t value);
        static float PerlinNoise(float x, float y);
        static float GammaToLinearSpace(float value);
    };

    struct Random : System::Object
    {
        // Both ends reachable; min and max in either order.
        static float Range(float min, float max);
        // min inclusive, max exclusive; min when equal; (max, min] when min > max.
        static int32_t Range(int32_t min, int32_t max) { return RandomRangeInt(min, max); }
        static int32_t RandomRangeInt(int32_t min, int32_t max);
        static float get_value();
        static Vector3 get_insideUnitSphere();
        static Vector2 get_insideUnitCircle();

        static void get_insideUnitSphere_Injected(Vector3& ret);
        static void GetRandomUnitCircle(Vector2& output);
    };
}
