// The math value types, Mathf and Random as scripts use them, over the engine's real math and
// random internal calls.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/Playables.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"
#include "Managed/LudexEngine.SharedInternalsModule/StringFormatter.h"
#include "Runtime/Math/Random/rand.h"
#include "Testing/LogCapture.h"

using namespace LudexEngine;

// The registration functions of the built internal calls, from the one table.
#define LUDEX_PSEUDO_TYPE(name, id)
#define LUDEX_NATIVE_CLASS(module, name, id)
#define LUDEX_LINKED_MODULE(name)
#define LUDEX_ICALL_CLASS(module, className, count)
// Turns each table row into a declaration. It has to expand at global scope: inside the unnamed
// namespace below, the names would declare new local functions instead of the engine's own.
#define LUDEX_ICALL(ClassToken, className, member, parameters, signature) void Register_##ClassToken##_##member();
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
#undef LUDEX_ICALL

namespace
{
    // Pairs a class name with the function that registers one of its calls, so the suite can pick
    // calls by class at run time.
    struct MathCallRow
    {
        const char* className;
        void (*registration)();
    };
// The same table is read a second time, now giving array entries. The other table macros stay
// empty, so their rows add nothing to the array.
#define LUDEX_ICALL(ClassToken, className, member, parameters, signature) \
    {className, &Register_##ClassToken##_##member},
    const MathCallRow kMathCallRows[] = {
#include "Runtime/Export/RegistrationLists/RegistrationTable.def"
    };
#undef LUDEX_ICALL

    // Narrows each character to one byte, which is right for the ASCII text compared here but not
    // for wider characters. A null string gives an empty result.
    std::string Utf8Of(System::String* text)
    {
        std::string out;
        for (int32_t i = 0; text != nullptr && i < text->length; ++i)
            out += char(text->chars[i]);
        return out;
    }

    // Builds a float from its exact bits, for tests that sit on a threshold or one step beside it.
    // Copying the bytes avoids reading an integer through a float pointer, which C++ doesn't
    // allow.
    float FloatFromBits(uint32_t bits)
    {
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        return f;
    }
    uint32_t BitsOf(float f)
    {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
    }

    class MathValueTypesTest : public CoreModuleTests::CoreModuleTest
    {
    protected:
        // This hides the base class's function of the same name, so the base setup has to be
        // called explicitly, and it runs before the calls are registered.
        static void SetUpTestSuite()
        {
            CoreModuleTest::SetUpTestSuite();
            // Registers the real calls of the five listed classes. Rows of other classes are
            // skipped, so a test that needs another call, such as the frame time, must add it
            // itself.
            for (const MathCallRow& row : kMathCallRows)
                for (const char* name : {"LudexEngine.Quaternion", "LudexEngine.Vector3", "LudexEngine.Matrix4x4",
                         "LudexEngine.Mathf", "LudexEngine.Random"})
                    if (std::strcmp(row.className, name) == 0)
                        row.registration();
            // An existing generator is kept. The random test dereferences it without a check, so
            // one must exist before the tests run.
            if (GetGlobalRand() == nullptr)
                InitializeGlobalRand(nullptr);
        }
        // Writes the four state words directly, with no seeding step between, so the next draw can
        // be worked out by hand.
        static void SetRandState(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
        {
            Rand& rand = *GetGlobalRand();
            rand.x = x;
            rand.y = y;
            rand.z = z;
            rand.w = w;
        }
        // Gives the state as text, so a failed comparison prints the words, and an unchanged text
        // shows that no draw was made.
        static std::string RandState()
        {
            const Rand& r = *GetGlobalRand();
            return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.z) + "," +
                std::to_string(r.w);
        }
    };

    // No managed header: the runtime's value layout is the C++ layout, as the engine's vectors are.
    static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16);
    static_assert(sizeof(Quaternion) == 16 && sizeof(Matrix4x4) == 64 && sizeof(Color) == 16);
    static_assert(sizeof(Color32) == 4 && sizeof(Rect) == 16 && sizeof(Bounds) == 24 && sizeof(Plane) == 16);
    // 28 is 12 for the position plus 16 for the rotation, so there must be no padding between or
    // after them.
    static_assert(sizeof(Ray) == 24 && sizeof(PositionRotation) == 28);
    // Values are copied as raw bytes when boxed or handed to the engine, so a user-written copy
    // constructor or destructor would break that.
    static_assert(std::is_trivially_copyable_v<Vector3> && std::is_trivially_copyable_v<Matrix4x4>);
    // m01 at byte 16 means storage by column: the four floats of column 0 come first, then column
    // 1 starts. Swapping to rows would transpose every matrix shared with the engine.
    static_assert(offsetof(Matrix4x4, m01) == 16 && offsetof(Bounds, extents) == 12);
}

// First in the suite, so that nothing has run the classes' initialisers yet: compiled scripts read public
// static fields directly, without the initialiser check an accessor makes.
TEST_F(MathValueTypesTest, PublicStaticConstantsHoldTheirValuesBeforeAnyUse)
{
    // These reads must stay ahead of the ClassInit calls below. They pass only if the values are
    // there without the initialisers having run.
    EXPECT_EQ(1.17549435e-38f, Mathf::Epsilon);
    EXPECT_EQ(1.17549435e-38f, LudexEngineInternal::FloatLimits::minNormal);
    EXPECT_EQ(1.40129846e-45f, LudexEngineInternal::FloatLimits::minDenormal);
    EXPECT_TRUE(LudexEngineInternal::FloatLimits::flushToZero);
    EXPECT_EQ(INFINITY, Playables::OutputBinding::defaultDuration);

    // Runs the initialisers on purpose and checks again, since an initialiser that reset the
    // fields would spoil values that were right before.
    ostrel::ClassInit<Mathf>();
    ostrel::ClassInit<Playables::OutputBinding>();
    EXPECT_EQ(1.17549435e-38f, Mathf::Epsilon);
    EXPECT_EQ(INFINITY, Playables::OutputBinding::defaultDuration);
}

TEST_F(MathValueTypesTest, ValueTypesAreDeclaredAsPlainValues)
{
    // The expected sizes match the C++ sizes asserted above, so the runtime's class data and the
    // compiled structs can't drift apart unnoticed.
    struct Case
    {
        ostrel::Class* klass;
        int32_t size;
    } cases[] = {{ostrel::ClassOf<Vector2>(), 8}, {ostrel::ClassOf<Vector3>(), 12}, {ostrel::ClassOf<Vector4>(), 16},
        {ostrel::ClassOf<Quaternion>(), 16}, {ostrel::ClassOf<Matrix4x4>(), 64}, {ostrel::ClassOf<Color>(), 16},
        {ostrel::ClassOf<Color32>(), 4}, {ostrel::ClassOf<Rect>(), 16}, {ostrel::ClassOf<Bounds>(), 24},
        {ostrel::ClassOf<Plane>(), 16}, {ostrel::ClassOf<Ray>(), 24}};
    for (const Case& c : cases)
    {
        // Stops the test on a missing class, because the calls below would be given a null
        // pointer.
        ASSERT_NE(nullptr, c.klass);
        SCOPED_TRACE(ostrel_api_class_name(c.klass));
        EXPECT_TRUE(ostrel_api_class_is_value_type(c.klass));
        uint32_t align = 0;
        EXPECT_EQ(c.size, ostrel_api_class_value_size(c.klass, &align));
    }
    // The second field of a boxed vector sits right after the first, past the object header.
    ostrel::Field* y = ostrel_api_class_find_field(ostrel::ClassOf<Vector3>(), "y");
    ASSERT_NE(nullptr, y);
    // The offset counts from the start of the boxed object, so it is the header size plus the 4
    // bytes of the first float.
    EXPECT_EQ(int32_t(sizeof(ostrel::Object) + 4), ostrel_api_field_offset(y));
}

TEST_F(MathValueTypesTest, RoundingClampingAndComparingFloats)
{
    // Halves go to the even neighbour: 0.5 gives 0, 1.5 gives 2 and 2.5 gives 2. The value
    // 0.49999997 catches rounding done by adding 0.5 and taking the floor, as that float sum is
    // already 1. Values beyond the int range stop at its ends, and NaN gives 0.
    const struct
    {
        float value;
        int32_t roundToInt;
    } rounding[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {3.5f, 4}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2}, {0.49999997f, 0},
        {2.4999f, 2}, {-3.5f, -4}, {1e10f, INT_MAX}, {-1e10f, INT_MIN}, {NAN, 0}};
    for (const auto& c : rounding)
    {
        EXPECT_EQ(c.roundToInt, Mathf::RoundToInt(c.value)) << c.value;
        // The out-of-range and NaN rows are left out here, since their integer results no longer
        // equal the rounded float.
        if (std::isfinite(c.value) && std::fabs(c.value) < 1e9f)
        {
            EXPECT_EQ(float(c.roundToInt), Mathf::Round(c.value)) << c.value;
        }
    }
    EXPECT_EQ(-4.0f, Mathf::Round(-3.5f));
    EXPECT_EQ(3, Mathf::CeilToInt(2.1f));
    EXPECT_EQ(-3, Mathf::FloorToInt(-2.1f));

    // The tolerance grows with the operands: 0.5 is close enough at a million, while a difference
    // of 0.000002 is too much at 1. Next to zero a fixed floor takes over, somewhere between 1e-38
    // and 1e-37. NaN isn't close even to itself.
    const struct
    {
        float a, b;
        bool approximately;
    } approximately[] = {{1.0f, 1.0000005f, true}, {1.0f, 1.000002f, false}, {0.0f, 1e-38f, true},
        {0.0f, 1e-37f, false}, {NAN, NAN, false}, {-1e6f, -1e6f - 0.5f, true}};
    for (const auto& c : approximately)
        EXPECT_EQ(c.approximately, Mathf::Approximately(c.a, c.b)) << c.a << " " << c.b;
    EXPECT_EQ(1.17549435e-38f, Mathf::Epsilon);

    EXPECT_EQ(10.0f, Mathf::Clamp(5.0f, 10.0f, 0.0f));  // the minimum is tested first
    // NaN compares false with both limits, so clamping lets it through and callers can't rely on a
    // result from 0 to 1.
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(NAN)));
    // Equal ends give 0 instead of a division by zero. In the next case 15 out of 10 would be 1.5
    // and is clamped to 1.
    EXPECT_EQ(0.0f, Mathf::InverseLerp(3.0f, 3.0f, 7.0f));
    EXPECT_EQ(1.0f, Mathf::InverseLerp(0.0f, 10.0f, 15.0f));
    // The result stays within the length even for negative input: -1 lies one step below 0, which
    // wraps to 3 - 1 = 2. An exact multiple, 7.5 of 2.5, gives 0 and not the length.
    EXPECT_EQ(2.0f, Mathf::Repeat(-1.0f, 3.0f));
    EXPECT_EQ(0.0f, Mathf::Repeat(7.5f, 2.5f));
    // A 32-bit int has no positive counterpart for INT_MIN, so the result is the same negative
    // number and no exception is raised.
    EXPECT_EQ(INT_MIN, Mathf::Abs(INT_MIN));
    // Zero counts as positive, also when its sign bit is set. NaN falls to the other branch and
    // gives -1, so there is no result of 0.
    EXPECT_EQ(1.0f, Mathf::Sign(-0.0f));
    EXPECT_EQ(-1.0f, Mathf::Sign(NAN));
    EXPECT_EQ(3.0f, Mathf::Lerp(1.0f, 3.0f, 7.0f));

    auto* empty = ostrel::Array<float>::New(0);
    EXPECT_EQ(0.0f, Mathf::Min(empty));
    auto* ints = ostrel::Array<int32_t>::New(3);
    // All three values are negative, so a maximum that started from 0 instead of the first element
    // would wrongly return 0.
    ints->Data()[0] = -5;
    ints->Data()[1] = -2;
    ints->Data()[2] = -9;
    EXPECT_EQ(-2, Mathf::Max(ints));
    // An empty array gives 0, but a null one raises. The first 24 characters are compared, which
    // leaves out the message text.
    EXPECT_EQ("NullReferenceException: ", Raised([] {
        Mathf::Max(static_cast<ostrel::Array<float>*>(nullptr));
    }).substr(0, 24));

    // Bases 1 and 0 have no usable logarithm and give NaN, except that the logarithm of 1 is 0
    // even for base 0.
    EXPECT_TRUE(std::isnan(Mathf::Log(2.0f, 1.0f)));
    EXPECT_TRUE(std::isnan(Mathf::Log(2.0f, 0.0f)));
    EXPECT_EQ(0.0f, Mathf::Log(1.0f, 0.0f));
    EXPECT_EQ(3.0f, Mathf::Log(8.0f, 2.0f));
}

TEST_F(MathValueTypesTest, ScalarSmoothDampMovesSettlesAndLandsOnTheTarget)
{
    float velocity = 0.0f;
    // One step of 0.02 with a smooth time of 0.3 must move towards the target yet cover less than
    // a tenth of the way, and it leaves a velocity for the next step.
    const float first = Mathf::SmoothDamp(0.0f, 10.0f, velocity, 0.3f, INFINITY, 0.02f);
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 1.0f);
    EXPECT_GT(velocity, 0.0f);

    // smoothTime 0 acts as 0.0001.
    float zeroTimeVelocity = 1.0f, minimumTimeVelocity = 1.0f;
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 10.0f, minimumTimeVelocity, 0.0001f, INFINITY, 0.02f),
        Mathf::SmoothDamp(0.0f, 10.0f, zeroTimeVelocity, 0.0f, INFINITY, 0.02f));
    EXPECT_EQ(minimumTimeVelocity, zeroTimeVelocity);

    // A step that would pass the target lands on it exactly, with no velocity left.
    velocity = 1000.0f;
    // A velocity of 1000 over 0.02 seconds would carry the value about 20 units, well past the
    // target at 10.
    EXPECT_EQ(10.0f, Mathf::SmoothDamp(0.0f, 10.0f, velocity, 0.3f, INFINITY, 0.02f));
    EXPECT_EQ(0.0f, velocity);
    Vector3 vectorVelocity{1000.0f, 0.0f, 0.0f};
    EXPECT_TRUE(Vector3::SmoothDamp(Vector3{0, 0, 0}, Vector3{10, 0, 0}, vectorVelocity, 0.3f, INFINITY, 0.02f)
                    .Equals(Vector3{10, 0, 0}));
    EXPECT_TRUE(vectorVelocity.Equals(Vector3{0, 0, 0}));
    // Moving along one axis, the vector form must match the scalar form exactly, in both the
    // result and the velocity it leaves.
    vectorVelocity = Vector3{0, 0, 0};
    const Vector3 step = Vector3::SmoothDamp(Vector3{0, 0, 0}, Vector3{10, 0, 0}, vectorVelocity, 0.3f, INFINITY,
        0.02f);
    float scalarVelocity = 0.0f;
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 10.0f, scalarVelocity, 0.3f, INFINITY, 0.02f), step.x);
    EXPECT_EQ(scalarVelocity, vectorVelocity.x);

    // The change is clamped to maxSpeed * smoothTime.
    velocity = 0.0f;
    // Speed 1 times smooth time 1 limits the change to 1, so a target 10 away gives the same first
    // step and velocity as a target 1 away.
    float limited = Mathf::SmoothDamp(0.0f, 10.0f, velocity, 1.0f, 1.0f, 0.02f);
    float unlimitedVelocity = 0.0f;
    float unlimited = Mathf::SmoothDamp(0.0f, 1.0f, unlimitedVelocity, 1.0f, INFINITY, 0.02f);
    EXPECT_EQ(unlimited, limited);
    EXPECT_EQ(unlimitedVelocity, velocity);
}

namespace
{
    // Held outside the function because the internal call is a plain function pointer and can't
    // carry any state of its own.
    float s_FrameDeltaTime = 0.02f;
    float FrameDeltaTime()
    {
        return s_FrameDeltaTime;
    }
}

TEST_F(MathValueTypesTest, ShortSmoothDampStepsOverThisFramesDeltaTimeWithNoSpeedLimit)
{
    // Must be registered before the first short SmoothDamp below, which takes its time step from
    // this call.
    ostrel_api_add_internal_call("LudexEngine.Time::get_deltaTime", reinterpret_cast<const void*>(&FrameDeltaTime));
    // Two different frame times show that the value is read again for each step rather than kept
    // from the first call.
    for (float delta : {0.02f, 0.25f})
    {
        s_FrameDeltaTime = delta;
        float shortVelocity = 1.0f, fullVelocity = 1.0f;
        EXPECT_EQ(Mathf::SmoothDamp(0.0f, 500.0f, shortVelocity, 0.3f),
            Mathf::SmoothDamp(0.0f, 500.0f, fullVelocity, 0.3f, INFINITY, delta));
        EXPECT_EQ(shortVelocity, fullVelocity);
        Vector3 shortVector{1, 2, 3}, fullVector{1, 2, 3};
        EXPECT_TRUE(
            Vector3::SmoothDamp(Vector3{0, 0, 0}, Vector3{400, -300, 0}, shortVector, 0.3f)
                .Equals(
                    Vector3::SmoothDamp(Vector3{0, 0, 0}, Vector3{400, -300, 0}, fullVector, 0.3f, INFINITY, delta)));
        EXPECT_TRUE(shortVector.Equals(fullVector));
    }
}

TEST_F(MathValueTypesTest, MathNativesFollowTheirFormulas)
{
    // Exact powers map to themselves, while 0 and negative input give 0. One above 2 to the 30th
    // would need 2 to the 31st, which doesn't fit an int and comes out as INT_MIN.
    const struct
    {
        int32_t value, next;
    } powers[] = {{0, 0}, {1, 1}, {5, 8}, {1024, 1024}, {-5, 0}, {(1 << 30) + 1, INT_MIN}, {1 << 30, 1 << 30}};
    for (const auto& c : powers)
        EXPECT_EQ(c.next, Mathf::NextPowerOfTwo(c.value)) << c.value;

    // The four inputs cover the pieces of the curve: 1 stays 1, above it a plain power of 2.2
    // applies, up to 0.04045 the value is divided by 12.92, and between these the offset power of
    // 2.4 is used.
    EXPECT_EQ(1.0f, Mathf::GammaToLinearSpace(1.0f));
    EXPECT_EQ(std::pow(2.0f, 2.2f), Mathf::GammaToLinearSpace(2.0f));
    EXPECT_EQ(0.04045f / 12.92f, Mathf::GammaToLinearSpace(0.04045f));
    EXPECT_EQ(std::pow((0.5f + 0.055f) / 1.055f, 2.4f), Mathf::GammaToLinearSpace(0.5f));
    // Integer points are zeros of the noise.
    EXPECT_EQ(0.69f / 1.483f, Mathf::PerlinNoise(3.0f, 4.0f));

    // The colour channels go through the curve, but alpha is carried over unchanged.
    const Color linear = Color{0.5f, 1.0f, 0.0f, 0.25f}.get_linear();
    EXPECT_EQ(Mathf::GammaToLinearSpace(0.5f), linear.r);
    EXPECT_EQ(1.0f, linear.g);
    EXPECT_EQ(0.25f, linear.a);
}

TEST_F(MathValueTypesTest, RandomDrawsFromTheEngineGenerator)
{
    // Worked by hand: 1 ^ (1 << 11) is 2049, and 2049 ^ (2049 >> 8) ^ 4 is 2061. The other words
    // move down one place. The factor is one float step above 2 to the -23rd, which makes the
    // largest 23-bit draw come out as 1.
    SetRandState(1, 2, 3, 4);
    EXPECT_EQ(2061.0f * FloatFromBits(0x34000001u), Random::get_value());
    EXPECT_EQ("2,3,4,2061", RandState());

    // Equal ends: no draw.
    EXPECT_EQ(5, Random::Range(5, 5));
    EXPECT_EQ("2,3,4,2061", RandState());

    // Both ends of the float range: a draw of 0x7FFFFF is exactly 1 (min), a draw of 0 is 0 (max).
    SetRandState(0, 0, 0, 0x7FFFF0u);
    EXPECT_EQ(-3.0f, Random::Range(-3.0f, 8.0f));
    // An all-zero state produces 0 and stays all zero. The draw weighs the minimum, so a draw of 0
    // gives the maximum, the reverse of a usual interpolation.
    SetRandState(0, 0, 0, 0);
    EXPECT_EQ(8.0f, Random::Range(-3.0f, 8.0f));
    SetRandState(0, 0, 0, 0x7FFFF0u);
    EXPECT_EQ(1.0f, Random::get_value());

    // Fixed non-zero words make the 2000 rounds repeat exactly from run to run, so the two flags
    // below can't fail by chance.
    SetRandState(11, 22, 33, 44);
    bool sawLowUp = false, sawTopDown = false;
    for (int i = 0; i < 2000; ++i)
    {
        const int32_t up = Random::Range(0, 10);
        EXPECT_TRUE(up >= 0 && up < 10) << up;
        sawLowUp |= up == 0;
        // With the ends swapped, the first argument is still the included one: results run from 10
        // down to 1, and 0 isn't reached.
        const int32_t down = Random::Range(10, 0);
        EXPECT_TRUE(down > 0 && down <= 10) << down;
        sawTopDown |= down == 10;
    }
    EXPECT_TRUE(sawLowUp);
    EXPECT_TRUE(sawTopDown);
    EXPECT_EQ(INT_MIN + 1, Random::Range(INT_MIN + 1, INT_MIN + 2));  // a range of one, wide bounds

    // The ball takes three draws, the disc two; the points lie inside.
    for (int i = 0; i < 200; ++i)
    {
        // A copy taken before the call is advanced by hand and then compared byte by byte with the
        // real generator. A draw more or less would shift every later random number in a script
        // that relies on a seed.
        Rand expected = *GetGlobalRand();
        const Vector3 p = Random::get_insideUnitSphere();
        expected.Get();
        expected.Get();
        expected.Get();
        EXPECT_EQ(0, std::memcmp(&expected, GetGlobalRand(), sizeof(Rand)));
        // The small margin allows for float rounding on points close to the surface.
        EXPECT_LE(p.get_sqrMagnitude(), 1.0f + 1e-6f);

        expected = *GetGlobalRand();
        const Vector2 q = Random::get_insideUnitCircle();
        expected.Get();
        expected.Get();
        EXPECT_EQ(0, std::memcmp(&expected, GetGlobalRand(), sizeof(Rand)));
        EXPECT_LE(q.get_sqrMagnitude(), 1.0f + 1e-6f);
    }
}

TEST_F(MathValueTypesTest, VectorNormalizeAngleAndClampMagnitude)
{
    // A length of 0.000003 is below the threshold, so the result is the zero vector rather than a
    // unit vector built from rounding noise.
    Vector2 tiny{3e-6f, 0.0f};
    tiny.Normalize();
    EXPECT_TRUE(tiny.Equals(Vector2{0.0f, 0.0f}));
    Vector2 two{2.0f, 0.0f};
    two.Normalize();
    EXPECT_TRUE(two.Equals(Vector2{1.0f, 0.0f}));
    // Strictly greater: a length of exactly the threshold gives zero.
    EXPECT_TRUE(Vector3::Normalize(Vector3{FloatFromBits(0x3727C5ACu), 0.0f, 0.0f}).Equals(Vector3{0, 0, 0}));
    EXPECT_TRUE((Vector3{0.0f, 3.0f, 4.0f}.get_normalized()).Equals(Vector3{0.0f, 0.6f, 0.8f}));

    // A zero vector has no direction, and the angle is then 0 instead of NaN.
    EXPECT_EQ(0.0f, Vector3::Angle(Vector3{0, 0, 0}, Vector3{1, 2, 3}));
    EXPECT_EQ(180.0f, Vector3::Angle(Vector3{1, 0, 0}, Vector3{-1, 0, 0}));
    EXPECT_EQ(90.0f, Vector3::Angle(Vector3{1, 0, 0}, Vector3{0, 1, 0}));
    // The angle has no sign, and the lengths 2 and 3 don't affect it.
    EXPECT_EQ(90.0f, Vector2::Angle(Vector2{0, 2}, Vector2{-3, 0}));

    // The vector has length 5. A limit of 10 leaves it alone and a limit of 1 scales it to (0.6,
    // 0.8). A negative limit isn't refused: scaling by -1 turns the vector round.
    const struct
    {
        float maxLength;
        Vector2 expected;
    } clamps[] = {{10.0f, {3.0f, 4.0f}}, {1.0f, {0.6f, 0.8f}}, {0.0f, {0.0f, 0.0f}}, {-1.0f, {-0.6f, -0.8f}}};
    for (const auto& c : clamps)
        EXPECT_TRUE(Vector2::ClampMagnitude(Vector2{3, 4}, c.maxLength).Equals(c.expected)) << c.maxLength;
    // The zero vector with limit 0 must not reach a division by its own length, which would give
    // NaN.
    EXPECT_TRUE(Vector2::ClampMagnitude(Vector2{0, 0}, 0.0f).Equals(Vector2{0, 0}));

    const Vector3 a{1, 2, 3}, b{5, 6, 7};
    EXPECT_TRUE(Vector3::Lerp(a, b, 1.5f).Equals(Vector3::Lerp(a, b, 1.0f)));
    EXPECT_TRUE(Vector3::Lerp(a, b, -1.0f).Equals(a));
    // Fixes the sign of the product: swapping the two operands would point it backwards.
    EXPECT_TRUE(Vector3::Cross(Vector3::get_right(), Vector3::get_up()).Equals(Vector3::get_forward()));
    // NaN in the first operand loses to the number in the second, because the comparison fails and
    // the second is taken.
    EXPECT_TRUE(Vector3::Min(Vector3{NAN, 1, 5}, Vector3{2, 3, 4}).Equals(Vector3{2, 1, 4}));

    // 3-D to 2-D and back drops z.
    const Vector2 flat = Vector3{1, 2, 3};
    const Vector3 back = flat;
    EXPECT_TRUE(back.Equals(Vector3{1, 2, 0}));
    EXPECT_TRUE(Vector3(Vector4{1, 2, 3, 4}).Equals(Vector3{1, 2, 3}));
}

TEST_F(MathValueTypesTest, VectorIndexOutsideTheComponentsRaises)
{
    Vector2 v{1, 2};
    EXPECT_EQ(2.0f, v.get_Item(1));
    // One index just past the end and one below zero, so a check of the upper bound alone would
    // fail here. The setter must raise before it writes, which the comparison after the loop
    // confirms.
    for (int32_t index : {2, -1})
    {
        EXPECT_EQ("IndexOutOfRangeException", Raised([&] { v.get_Item(index); }).substr(0, 24)) << index;
        EXPECT_EQ("IndexOutOfRangeException", Raised([&] { v.set_Item(index, 9.0f); }).substr(0, 24)) << index;
    }
    EXPECT_TRUE(v.Equals(Vector2{1, 2}));
    Vector4 w{1, 2, 3, 4};
    w.set_Item(3, 8.0f);
    EXPECT_EQ(8.0f, w.w);
    EXPECT_EQ("IndexOutOfRangeException", Raised([&] { w.get_Item(4); }).substr(0, 24));
    EXPECT_EQ("IndexOutOfRangeException", Raised([&] { Vector3{}.get_Item(3); }).substr(0, 24));
}

TEST_F(MathValueTypesTest, EqualityIsTolerantEqualsIsExactAndHashesCombineComponents)
{
    // The tolerance applies to the squared distance: a difference of 0.000005 squares to about
    // 2.5e-11, below 1e-10. Equals compares the components exactly and sees them as different.
    EXPECT_TRUE((Vector2{1, 0}) == (Vector2{1.000005f, 0}));
    EXPECT_FALSE((Vector2{1, 0}).Equals(Vector2{1.000005f, 0}));
    // The tolerance is one unit below the float nearest 1e-10, compared strictly.
    EXPECT_EQ(0x2EDBE6FEu, BitsOf(kVectorEqualityTolerance));

    // Comparisons with NaN are false, so a vector holding one isn't equal to itself. The !=
    // operator has to be the opposite of ==, or both would be false.
    const Vector3 nan{NAN, 0, 0};
    EXPECT_FALSE(nan == nan);
    EXPECT_TRUE(nan != nan);
    EXPECT_FALSE(nan.Equals(nan));

    EXPECT_EQ(0, (Vector2{0, 0}).GetHashCodeImpl());
    // Zero and negative zero have different bits but compare equal, so they must hash alike, or a
    // hash table would lose such a key.
    EXPECT_EQ(0, (Vector2{-0.0f, -0.0f}).GetHashCodeImpl());
    EXPECT_TRUE((Vector2{0, 0}).Equals(Vector2{-0.0f, -0.0f}));

    // h(x) ^ (h(y) << 2) ^ (h(z) >> 2) ^ (h(w) >> 1), arithmetic right shifts.
    const int32_t one = int32_t(BitsOf(1.0f)), minusTwo = int32_t(BitsOf(-2.0f));
    EXPECT_EQ(one ^ int32_t(uint32_t(minusTwo) << 2) ^ (minusTwo >> 2),
        (Vector3{1.0f, -2.0f, -2.0f}).GetHashCodeImpl());
    EXPECT_EQ(one ^ int32_t(uint32_t(one) << 2) ^ (one >> 2) ^ (minusTwo >> 1),
        (Vector4{1.0f, 1.0f, 1.0f, -2.0f}).GetHashCodeImpl());
    EXPECT_EQ((Vector4{1, 2, 3, 4}).GetHashCodeImpl(), (Quaternion{1, 2, 3, 4}).GetHashCodeImpl());
    EXPECT_EQ((Vector4{1, 2, 3, 4}).GetHashCodeImpl(), (Color{1, 2, 3, 4}).GetHashCodeImpl());
    const int32_t three = int32_t(BitsOf(3.0f)), two = int32_t(BitsOf(2.0f));
    EXPECT_EQ(one ^ int32_t(uint32_t(three) << 2) ^ (two >> 2) ^ (int32_t(BitsOf(4.0f)) >> 1),
        (Rect{1, 2, 3, 4}).GetHashCodeImpl());  // x, width, y, height

    // Equals with an object goes through the runtime's virtual dispatch on the boxed value.
    System::Object* boxed = ostrel::Box(Vector3{1, 2, 3});
    EXPECT_TRUE(boxed->Equals(ostrel::Box(Vector3{1, 2, 3})));
    EXPECT_FALSE(boxed->Equals(ostrel::Box(Vector3{1, 2, 4})));
    // The type is compared before the components, so a Vector4 with the same first three values
    // isn't equal to the Vector3.
    EXPECT_FALSE(boxed->Equals(ostrel::Box(Vector4{1, 2, 3, 0})));
    EXPECT_FALSE(boxed->Equals(nullptr));
    EXPECT_EQ((Vector3{1, 2, 3}).GetHashCodeImpl(), boxed->GetHashCode());
    // Here NaN equals NaN, unlike in Vector3 above, so the two types can't share one Equals.
    EXPECT_TRUE(ostrel::Box(Quaternion{NAN, 0, 0, 1})->Equals(ostrel::Box(Quaternion{NAN, 0, 0, 1})));
}

TEST_F(MathValueTypesTest, QuaternionCompositionRotationAndComparison)
{
    const Vector3 v{1, 2, 3};
    EXPECT_TRUE((Quaternion::get_identity() * v).Equals(v));
    EXPECT_TRUE((Quaternion{0, 0, 0, 2} * v).Equals(v));  // only the vector part enters
    // A quarter turn about z takes x onto y. The tolerant operator is needed because the
    // components are rounded.
    EXPECT_TRUE((Quaternion{0, 0, 0.7071068f, 0.7071068f} * Vector3{1, 0, 0}) == (Vector3{0, 1, 0}));

    // lhs * rhs applies rhs first.
    const Quaternion yaw = Quaternion::AngleAxis(90.0f, Vector3{0, 1, 0});
    const Quaternion roll = Quaternion::AngleAxis(90.0f, Vector3{0, 0, 1});
    EXPECT_TRUE(((yaw * roll) * Vector3{1, 0, 0}) == (yaw * (roll * Vector3{1, 0, 0})));
    EXPECT_TRUE(((yaw * roll) * Vector3{1, 0, 0}) == (Vector3{0, 1, 0}));

    const Quaternion q = Quaternion::Euler(10.0f, 20.0f, 30.0f);
    // Negating all four components describes the same rotation. The == operator still calls them
    // different, as their dot product is -1, while Angle ignores that sign and gives 0.
    const Quaternion minusQ{-q.x, -q.y, -q.z, -q.w};
    EXPECT_TRUE(q == q);
    EXPECT_FALSE(q == minusQ);
    EXPECT_EQ(0.0f, Quaternion::Angle(q, minusQ));
    EXPECT_NEAR(90.0f, Quaternion::Angle(Quaternion::get_identity(), yaw), 1e-4f);
    // A dot product of exactly the threshold is not equal.
    EXPECT_FALSE(Quaternion::IsEqualUsingDot(FloatFromBits(0x3F7FFFEFu)));
    // The two bit patterns are neighbouring floats, so this pins the threshold to a single step.
    EXPECT_TRUE(Quaternion::IsEqualUsingDot(FloatFromBits(0x3F7FFFF0u)));
    EXPECT_TRUE((Quaternion{NAN, 0, 0, 1}).Equals(Quaternion{NAN, 0, 0, 1}));

    // Small negatives are kept until they pass -0.0001 radian, about -0.00573 degrees: -0.0057
    // stays, and -0.01 becomes 359.99. The expected values are written as float sums so that they
    // round just as the code does.
    const struct
    {
        float in, out;
    } positive[] = {{-0.001f, -0.001f}, {-0.01f, -0.01f + 360.0f}, {360.01f, 360.01f - 360.0f}, {0.0f, 0.0f},
        {180.0f, 180.0f}, {359.99f, 359.99f}, {-0.0057f, -0.0057f},
        // The upper limit is 360 degrees minus 0.0001 radian (359.99426), so just above 360 wraps too.
        {360.001f, 360.001f - 360.0f}, {359.995f, 359.995f - 360.0f}};
    for (const auto& c : positive)
        EXPECT_EQ(c.out, Quaternion::Internal_MakePositive(Vector3{c.in, 0, 0}).x) << c.in;

    // The y angle must come back as 270, not as the equal turn of -90, because the angles are made
    // positive at the end.
    const Vector3 euler = Quaternion::Euler(30.0f, 270.0f, 10.0f).get_eulerAngles();
    EXPECT_NEAR(30.0f, euler.x, 1e-3f);
    EXPECT_NEAR(270.0f, euler.y, 1e-3f);
    EXPECT_NEAR(10.0f, euler.z, 1e-3f);
    Quaternion set = Quaternion::get_identity();
    set.set_eulerAngles(Vector3{0, 90, 0});
    EXPECT_TRUE(set == yaw);
}

TEST_F(MathValueTypesTest, QuaternionNatives)
{
    EXPECT_TRUE(Quaternion::Inverse(Quaternion{1, 2, 3, 4}).Equals(Quaternion{-1, -2, -3, 4}));  // not divided by 30

    // The second is negated first when the dot product is negative.
    EXPECT_TRUE(Quaternion::Lerp(Quaternion{0, 0, 0, 1}, Quaternion{0, 0, 0, -1}, 0.5f).Equals(Quaternion{0, 0, 0, 1}));
    const Quaternion a = Quaternion::get_identity(), b = Quaternion::AngleAxis(60.0f, Vector3{1, 0, 0});
    EXPECT_TRUE(Quaternion::Lerp(a, b, 2.0f).Equals(Quaternion::Lerp(a, b, 1.0f)));
    EXPECT_TRUE(Quaternion::Slerp(a, b, -1.0f).Equals(Quaternion::Slerp(a, b, 0.0f)));
    EXPECT_TRUE(Quaternion::Slerp(a, b, 0.5f) == Quaternion::AngleAxis(30.0f, Vector3{1, 0, 0}));

    // A zero axis gives the identity, and in the next case an axis of length 2 gives the same
    // rotation as a unit axis, so the caller needn't normalise it.
    EXPECT_TRUE(Quaternion::AngleAxis(45.0f, Vector3{0, 0, 0}).Equals(Quaternion{0, 0, 0, 1}));
    EXPECT_TRUE(Quaternion::AngleAxis(90.0f, Vector3{0, 0, 2}).Equals(Quaternion{0, 0, 0.70710677f, 0.70710677f}));

    EXPECT_TRUE(Quaternion::FromToRotation(Vector3{1, 0, 0}, Vector3{0, 1, 0}) ==
        Quaternion::AngleAxis(90.0f, Vector3{0, 0, 1}));
    EXPECT_TRUE(Quaternion::LookRotation(Vector3{1, 0, 0}) == Quaternion::AngleAxis(90.0f, Vector3{0, 1, 0}));
    // Forward along up: no look rotation, so the z axis is turned onto forward.
    EXPECT_TRUE((Quaternion::LookRotation(Vector3{0, 3, 0}) * Vector3{0, 0, 1}) == (Vector3{0, 1, 0}));

    // Must exist before the call below, as it collects what is logged from here on.
    LogCapture log;
    EXPECT_TRUE(Quaternion::LookRotation(Vector3{0, 0, 0}).Equals(Quaternion{0, 0, 0, 1}));
    // Stops the test unless there is exactly one entry, since the next line reads the first
    // without a check.
    ASSERT_EQ(1u, log.Count());
    const CapturedLogEntry entry = log.Entries()[0];
    EXPECT_EQ("Look rotation viewing vector is zero", entry.message);
    // The reported source name and line are part of what is compared, so they must stay as they
    // are even if the native's code moves.
    EXPECT_EQ("Runtime/Math/MathScripting", entry.file);
    EXPECT_EQ(85, entry.line);
    EXPECT_EQ(4, entry.mode);

    // A rotation too short to normalise reads as the identity.
    EXPECT_TRUE((Quaternion{0, 0, 0, 1e-6f}).get_eulerAngles().Equals(Vector3{0, 0, 0}));
    EXPECT_TRUE(Quaternion::Euler(0, 90, 0) == Quaternion::Euler(Vector3{0, 90, 0}));

    // The length is interpolated along with the direction, so the clamped end is (0, 2, 0).
    // Halfway between two unit vectors the length stays 1, where a straight Lerp would give (0.5,
    // 0.5, 0).
    EXPECT_TRUE(Vector3::Slerp(Vector3{1, 0, 0}, Vector3{0, 2, 0}, 2.0f) == (Vector3{0, 2, 0}));
    EXPECT_TRUE(Vector3::Slerp(Vector3{1, 0, 0}, Vector3{0, 1, 0}, 0.5f) == (Vector3{0.70710677f, 0.70710677f, 0}));
}

TEST_F(MathValueTypesTest, MatrixArithmeticAndIndexErrors)
{
    const Matrix4x4 trs = Matrix4x4::TRS(Vector3{1, 2, 3}, Quaternion::AngleAxis(90.0f, Vector3{0, 0, 1}),
        Vector3{2, 3, 4});
    const Matrix4x4 scale = Matrix4x4::TRS(Vector3{0, 0, 0}, Quaternion::get_identity(), Vector3{-2, 1, 5});
    // The pair is row, then column, and the single index is row + column * 4. Index 14 is
    // therefore row 2 of column 3, the z translation of 3.
    EXPECT_EQ(1.0f, trs.get_Item(0, 3));
    EXPECT_EQ(3.0f, trs.get_Item(14));
    // The negative x scale keeps its sign, which the lengths of the columns alone would lose.
    EXPECT_TRUE(scale.get_lossyScale() == (Vector3{-2, 1, 5}));
    EXPECT_TRUE(trs.get_lossyScale() == (Vector3{2, 3, 4}));

    // The product applied to a point is rhs first, then lhs; identity * M is M exactly.
    const Vector3 p{0.5f, -1.0f, 2.0f};
    EXPECT_TRUE((trs * scale).MultiplyPoint3x4(p) == trs.MultiplyPoint3x4(scale.MultiplyPoint3x4(p)));
    EXPECT_TRUE((Matrix4x4::get_identity() * trs).Equals(trs));
    // With the bottom row (0, 0, 0, 1) the projective form equals the affine one.
    EXPECT_TRUE(trs.MultiplyPoint(p).Equals(trs.MultiplyPoint3x4(p)));
    // A vector ignores the translation: x is scaled to 2, then turned onto y.
    EXPECT_TRUE(trs.MultiplyVector(Vector3{1, 0, 0}) == (Vector3{0, 2, 0}));
    EXPECT_TRUE(trs.GetColumn(3).Equals(Vector4{1, 2, 3, 1}));

    // Row 4 is outside the matrix, yet 4 + 0 * 4 gives index 4, which is valid. The pair (0, 4)
    // further down gives 16 and raises, as the check is on the combined index.
    EXPECT_EQ(trs.get_Item(4), trs.get_Item(4, 0));  // the pair is not checked one by one
    for (int32_t index : {16, -1})
        EXPECT_EQ("IndexOutOfRangeException", Raised([&] { trs.get_Item(index); }).substr(0, 24)) << index;
    EXPECT_EQ("IndexOutOfRangeException", Raised([&] { trs.GetColumn(4); }).substr(0, 24));
    EXPECT_EQ("IndexOutOfRangeException", Raised([&] { trs.get_Item(0, 4); }).substr(0, 24));

    Matrix4x4 withNan = trs;
    // NaN makes the matrix unequal to itself, boxed or not, because its columns are compared as
    // Vector4 values.
    withNan.m11 = NAN;
    EXPECT_FALSE(withNan.Equals(withNan));
    EXPECT_FALSE(ostrel::Box(withNan)->Equals(ostrel::Box(withNan)));
    EXPECT_TRUE(ostrel::Box(trs)->Equals(ostrel::Box(trs)));
    // The hash combines the four column hashes in the same way a Vector4 combines its components,
    // so the order of the columns matters.
    EXPECT_EQ(ValueHash::Combine4(trs.GetColumn(0).GetHashCodeImpl(), trs.GetColumn(1).GetHashCodeImpl(),
                  trs.GetColumn(2).GetHashCodeImpl(), trs.GetColumn(3).GetHashCodeImpl()),
        trs.GetHashCodeImpl());

    // This Equals is tolerant, unlike the vectors' own: a difference of about 0.000001 in z still
    // counts as equal.
    PositionRotation pose{Vector3{1, 2, 3}, Quaternion::get_identity()};
    EXPECT_TRUE(pose.Equals(PositionRotation{Vector3{1, 2, 3.000001f}, Quaternion::get_identity()}));
}

TEST_F(MathValueTypesTest, ColoursRectanglesBoundsPlanesAndRays)
{
    // Channels are clamped to 0 and 1, multiplied by 255 and cut off, not rounded: 0.5 gives 127.5
    // and so 127, and 0.999 gives 254.7 and so 254.
    const Color32 bytes = Color32::op_Implicit(Color{1.5f, 0.5f, -0.2f, 0.999f});
    EXPECT_EQ(255, bytes.r);
    EXPECT_EQ(127, bytes.g);
    EXPECT_EQ(0, bytes.b);
    EXPECT_EQ(254, bytes.a);
    EXPECT_EQ(0, Color32::op_Implicit(Color{NAN, 0, 0, 0}).r);
    // The way back divides by 255, so 127 becomes about 0.498 and the original 0.5 isn't restored.
    const Color back = Color32::op_Implicit(bytes);
    EXPECT_TRUE(back.Equals(Color{1.0f, 0.498039216f, 0.0f, 0.996078432f}));
    uint32_t word;
    std::memcpy(&word, &bytes, sizeof(word));
    EXPECT_EQ(0xFE007FFFu, word);  // r is the low byte

    const Color c{0.2f, 0.4f, 0.6f, 1.0f}, nudged{0.2f, 0.400001f, 0.6f, 1.0f}, nan{NAN, 0, 0, 1};
    EXPECT_TRUE(c == nudged);
    EXPECT_FALSE(c.Equals(nudged));
    EXPECT_TRUE(nan.Equals(nan));
    EXPECT_FALSE(nan == nan);
    // Alpha is 1 here and larger than the answer, which shows that it is left out.
    EXPECT_EQ(0.6f, c.get_maxColorComponent());
    EXPECT_TRUE(Color::get_yellow().Equals(Color{1.0f, 235.0f / 255.0f, 4.0f / 255.0f, 1.0f}));

    Rect r{0, 0, 10, 10};
    // The lower edges belong to the rectangle and the upper ones don't, so rectangles side by side
    // don't share a point. In the same way, touching at x = 10 isn't an overlap.
    EXPECT_TRUE(r.Contains(Vector2{0, 0}));
    EXPECT_TRUE(r.Contains(Vector2{9.99f, 5}));
    EXPECT_FALSE(r.Contains(Vector3{10, 5, 7}));
    EXPECT_FALSE(r.Overlaps(Rect{10, 0, 5, 5}));
    EXPECT_TRUE(r.Overlaps(Rect{9.5f, 0, 5, 5}));
    // A negative width puts the left edge at 10 and the right edge at 0, so no point lies between
    // them. Passing true to Overlaps puts the edges in order first.
    const Rect inverted{10, 0, -10, 10};
    EXPECT_FALSE(inverted.Contains(Vector2{5, 5}));
    EXPECT_FALSE(inverted.Overlaps(Rect{5, 5, 1, 1}));
    EXPECT_TRUE(inverted.Overlaps(Rect{5, 5, 1, 1}, true));
    Rect minMoved = r, maxMoved = r;
    // Moving one edge keeps the opposite one in place, so the width changes: a left edge at 4
    // leaves 6, and a right edge at 4 leaves 4.
    minMoved.set_xMin(4);
    maxMoved.set_xMax(4);
    EXPECT_TRUE(minMoved == (Rect{4, 0, 6, 10}));
    EXPECT_TRUE(maxMoved == (Rect{0, 0, 4, 10}));
    const Rect nanRect{NAN, 0, 1, 1};
    EXPECT_FALSE(nanRect == nanRect);
    EXPECT_TRUE(nanRect.Equals(nanRect));

    Bounds bounds;
    // The second argument is the full size, while the stored extents are half of it. Adding x = 3
    // to the range -1 to 1 gives -1 to 3, so the centre is 1 and the extent 2.
    bounds._ctor(Vector3{0, 0, 0}, Vector3{2, 2, 2});
    bounds.Encapsulate(Vector3{3, 0, 0});
    EXPECT_TRUE(bounds.center.Equals(Vector3{1, 0, 0}));
    EXPECT_TRUE(bounds.extents.Equals(Vector3{2, 1, 1}));
    Bounds other;
    other._ctor(Vector3{0, 5, 0}, Vector3{1, 1, 1});
    bounds.Encapsulate(other);
    EXPECT_TRUE(bounds.get_max().Equals(Vector3{3, 5.5f, 1}));
    EXPECT_TRUE(bounds.get_min().Equals(Vector3{-1, -1, -1}));

    Plane ground;
    // The normal is given with length 3 and stored with length 1, which the distances below depend
    // on.
    ground._ctor(Vector3{0, 3, 0}, Vector3{0, 0, 0});
    EXPECT_TRUE(ground.normal.Equals(Vector3{0, 1, 0}));
    Ray down, up, flat;
    // The direction is normalised as well, so the hit is reported at distance 5. With the length
    // of 2 kept, it would be 2.5.
    down._ctor(Vector3{0, 5, 0}, Vector3{0, -2, 0});
    up._ctor(Vector3{0, 5, 0}, Vector3{0, 1, 0});
    flat._ctor(Vector3{0, 5, 0}, Vector3{1, 0, 0});
    float enter = -1;
    EXPECT_TRUE(ground.Raycast(down, enter));
    EXPECT_EQ(5.0f, enter);
    // On a miss the distance is written too: -5 for a plane behind the ray and 0 for a parallel
    // ray. Callers must look at the returned flag and not at the number alone.
    EXPECT_FALSE(ground.Raycast(up, enter));
    EXPECT_EQ(-5.0f, enter);
    EXPECT_FALSE(ground.Raycast(flat, enter));
    EXPECT_EQ(0.0f, enter);
    EXPECT_TRUE(down.GetPoint(2).Equals(Vector3{0, 3, 0}));
    Ray zero;
    zero._ctor(Vector3{1, 1, 1}, Vector3{1e-6f, 0, 0});
    EXPECT_TRUE(zero.direction.Equals(Vector3{0, 0, 0}));

    Plane collinear;
    // Three points on one line span no plane, and the normal is zero instead of NaN.
    collinear._ctor(Vector3{0, 0, 0}, Vector3{1, 1, 1}, Vector3{2, 2, 2});
    EXPECT_TRUE(collinear.normal.Equals(Vector3{0, 0, 0}));

    // Supplies a real non-zero address, and the wrapper must hold exactly that address.
    int32_t engineRecord = 0;
    EXPECT_EQ(&engineRecord, BootConfigData::WrapBootConfigData(System::IntPtr{&engineRecord})->m_Ptr.value);
    EXPECT_EQ("ArgumentException", Raised([] {
        BootConfigData::WrapBootConfigData(System::IntPtr{nullptr});
    }).substr(0, 17));

    EXPECT_EQ(8, (IntSpan{5, 3}).get_end());
    // The end is start plus length and wraps on overflow instead of raising.
    EXPECT_EQ(INT_MIN, (IntSpan{INT_MAX, 1}).get_end());

    // The tracker scripts drive layouts through takes both calls and keeps nothing.
    DrivenTransformTracker tracker{};
    tracker.Add(nullptr, nullptr, 0x1F02);
    tracker.Clear();
    EXPECT_EQ(sizeof(uint8_t), sizeof(tracker));
    EXPECT_NE(nullptr, ostrel::DeclaredClassOf<DrivenTransformTracker>());
}

TEST_F(MathValueTypesTest, TextFormsUseTheInvariantFormatter)
{
    // Numbers have a fixed count of decimals, two for vectors and three for colours, and NaN is
    // written by name.
    EXPECT_EQ("(1.00, 2.50, -3.00)", Utf8Of((Vector3{1.0f, 2.5f, -3.0f}).ToString()));
    EXPECT_EQ("(0.50, NaN)", Utf8Of((Vector2{0.5f, NAN}).ToString()));
    EXPECT_EQ("(0.00, 0.00, 0.71, 0.71)", Utf8Of((Quaternion{0, 0, 0.70710677f, 0.70710677f}).ToString()));
    EXPECT_EQ("RGBA(255, 127, 0, 254)", Utf8Of((Color32{255, 127, 0, 254}).ToString()));
    EXPECT_EQ("RGBA(1.000, 0.500, 0.000, 1.000)", Utf8Of((Color{1.0f, 0.5f, 0.0f, 1.0f}).ToString()));
    EXPECT_EQ("(x:1.00, y:2.00, width:3.00, height:-4.00)", Utf8Of((Rect{1, 2, 3, -4}).ToString()));
    // Values boxed inside another's text format through their own override.
    EXPECT_EQ("Center: (1.00, 0.00, 0.00), Extents: (2.00, 1.00, 1.00)",
        Utf8Of((Bounds{Vector3{1, 0, 0}, Vector3{2, 1, 1}}).ToString()));
    EXPECT_EQ("(1.00, 2.00, 3.00)", Utf8Of(ostrel::Box(Vector3{1, 2, 3})->ToString()));
    // The text goes row by row although storage is by column, so the x translation of 5 ends the
    // first line. That line is exactly 32 characters: four numbers of 7, three tabs and a newline.
    EXPECT_EQ("1.00000\t0.00000\t0.00000\t5.00000\n",
        Utf8Of(Matrix4x4::TRS(Vector3{5, 0, 0}, Quaternion::get_identity(), Vector3{1, 1, 1}).ToString())
            .substr(0, 32));

    auto* arguments = ostrel::Array<ostrel::Ref<System::Object>>::New(2);
    arguments->Data()[0] = ostrel::Box(1.5f);
    arguments->Data()[1] = ostrel::Box(int32_t(-7));
    // A positive width pads on the left and a negative one on the right. Doubled braces give one
    // literal brace. D3 pads the digits and not the sign, so -7 becomes -007. A precision far
    // beyond what a float holds is filled up with zeros.
    const struct
    {
        const char* format;
        const char* text;
    } formats[] = {{"{0}|{1}", "1.5|-7"}, {"{0,6:F1}|{1,-4}|", "   1.5|-7  |"}, {"{{{1:D3}}}", "{-007}"},
        {"{0:F0}", "2"}, {"", ""},
        {"{0:F99}",
            "1.5000000000000000000000000000000000000000000000000000000000000000000000"
            "00000000000000000000000000000"}};
    for (const auto& f : formats)
        EXPECT_EQ(f.text, Utf8Of(StringFormatter::Format(Str(f.format), arguments))) << f.format;
    // The cases are an index past the two arguments, a brace left open, a closing brace on its
    // own, a hexadecimal format for a float, and an index that isn't a number.
    const struct
    {
        const char* format;
        const char* raised;
    } errors[] = {{"{2}", "FormatException"}, {"{0", "FormatException"}, {"}", "FormatException"},
        {"{0:X}", "FormatException"}, {"{a}", "FormatException"}};
    for (const auto& e : errors)
        EXPECT_EQ(e.raised, Raised([&] { StringFormatter::Format(Str(e.format), arguments); }).substr(0, 15))
            << e.format;
    EXPECT_EQ("ArgumentNullException", Raised([&] { StringFormatter::Format(nullptr, arguments); }).substr(0, 21));
}
