/*
 * Checks the engine's time and preference calls from the script side: every call under test is
 * looked up by its full name with ICall and run through a typed function pointer. The time fixture
 * puts its own TimeManager into the manager context, so a test can drive the clock natively
 * through m_Time and compare what the script getters report. The preferences fixture clears the
 * shared UserDefaults store before and after each test, so no key leaks from one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Foundation/UserDefaults.h"
#include "PlatformDependent/iPhoneFiles/PlayerPrefs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/Input/TimeManager.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;

namespace
{
    typedef float (*FloatGetter)();
    typedef void (*FloatSetter)(float);

    class TimeBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            m_Time = ObjectModelTests::NewTestObject<TimeManager>();
            m_Time->Reset();
            m_Time->AwakeFromLoad(0);
            // Done last, once the manager is reset and awake, so the getters find a fully set up
            // clock.
            SetManagerInContext(kTimeManager, m_Time);
        }
        void TearDown() override
        {
            // The context must let go of the manager before it is destroyed, or it would keep a
            // dangling pointer.
            SetManagerInContext(kTimeManager, nullptr);
            Object::DestroyObject(m_Time);
            BindingsTest::TearDown();
        }
        static float Get(const char* member)
        {
            std::string name = "LudexEngine.Time::";
            // append returns name itself, so the c_str pointer stays valid until the looked-up
            // function has returned.
            return ICall<FloatGetter>(name.append(member).c_str())();
        }
        static void Set(const char* member, float value)
        {
            std::string name = "LudexEngine.Time::";
            ICall<FloatSetter>(name.append(member).c_str())(value);
        }

        TimeManager* m_Time = nullptr;
    };

    class PlayerPrefsBindingsTest : public BindingsTest
    {
    protected:
        void SetUp() override
        {
            BindingsTest::SetUp();
            plat::UserDefaults::Standard().Reset();
            plat::UserDefaults::Standard().SetStorageFile("");
        }
        void TearDown() override
        {
            plat::UserDefaults::Standard().Reset();
            ReloadPlayerPrefsStorage();
            BindingsTest::TearDown();
        }
    };
}

TEST_F(TimeBindingsTest, GettersAnswerForTheActiveClock)
{
    // 16777217 is 2^24 + 1, halfway between the floats 16777216 and 16777218; the tie goes to the
    // even mantissa, hence 16777216.
    m_Time->SetFrameTime(16777217.0);  // not a float: the getter rounds to the nearest one
    m_Time->SetFrameCount(42);
    EXPECT_EQ(Get("get_time"), 16777216.0f);
    EXPECT_EQ(ICall<int32_t (*)()>("LudexEngine.Time::get_frameCount")(), 42);

    Set("set_fixedDeltaTime", 0.05f);
    // While the fixed clock is active, deltaTime reports the fixed step just set and time reports
    // the fixed time; switching it off brings back the frame values.
    m_Time->SetTimeActive(true);
    EXPECT_EQ(Get("get_deltaTime"), 0.05f);
    EXPECT_EQ(Get("get_time"), float(m_Time->GetFixedTime()));
    m_Time->SetTimeActive(false);
    EXPECT_EQ(Get("get_deltaTime"), m_Time->GetDeltaTime());
    EXPECT_EQ(Get("get_unscaledDeltaTime"), m_Time->GetUnscaledDeltaTime());
    EXPECT_EQ(Get("get_smoothDeltaTime"), m_Time->GetSmoothDeltaTime());
    EXPECT_EQ(Get("get_unscaledTime"), float(m_Time->GetUnscaledTime()));
    EXPECT_GE(Get("get_realtimeSinceStartup"), 0.0f);
}

TEST_F(TimeBindingsTest, FixedStepIsClampedAndTimeScaleRefusesNegatives)
{
    const struct
    {
        // The accepted range runs from 0.0001 to 10: 0 and -3 rise to the lower bound, 20 drops to
        // the upper one and 0.02 passes unchanged.
        float set, stored;
    } kFixed[] = {{0, 0.0001f}, {-3, 0.0001f}, {20, 10}, {0.02f, 0.02f}};
    for (const auto& c : kFixed)
    {
        Set("set_fixedDeltaTime", c.set);
        EXPECT_EQ(Get("get_fixedDeltaTime"), c.stored) << c.set;
    }
    Set("set_fixedDeltaTime", 0.5f);
    // After the setter the maximum timestep must not be shorter than one fixed step.
    EXPECT_GE(m_Time->GetMaximumTimestep(), 0.5f);

    Set("set_timeScale", 5);
    EXPECT_EQ(Get("get_timeScale"), 5.0f);
    // Capturing starts after the valid assignment, so the single message counted belongs to the
    // -1, which leaves the scale at 5. Zero is still accepted.
    LogCapture log;
    Set("set_timeScale", -1);
    EXPECT_EQ(Get("get_timeScale"), 5.0f);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Messages()[0], "Time.timeScale is out of range. The value cannot be less than 0.0");
    Set("set_timeScale", 0);
    EXPECT_EQ(Get("get_timeScale"), 0.0f);
}

TEST_F(PlayerPrefsBindingsTest, ValuesCrossAsEngineStringsAndNullIsTheEmptyKey)
{
    const auto trySetInt = ICall<bool (*)(ScriptingStringPtr, int32_t)>("LudexEngine.PlayerPrefs::TrySetInt");
    const auto trySetString = ICall<bool (*)(ScriptingStringPtr, ScriptingStringPtr)>(
        "LudexEngine.PlayerPrefs::TrySetSetString");
    const auto getInt = ICall<int32_t (*)(ScriptingStringPtr, int32_t)>("LudexEngine.PlayerPrefs::GetInt");
    const auto getFloat = ICall<float (*)(ScriptingStringPtr, float)>("LudexEngine.PlayerPrefs::GetFloat");
    const auto getString = ICall<ScriptingStringPtr (*)(ScriptingStringPtr, ScriptingStringPtr)>(
        "LudexEngine.PlayerPrefs::GetString");
    const auto hasKey = ICall<bool (*)(ScriptingStringPtr)>("LudexEngine.PlayerPrefs::HasKey");
    const auto deleteKey = ICall<void (*)(ScriptingStringPtr)>("LudexEngine.PlayerPrefs::DeleteKey");

    EXPECT_TRUE(trySetInt(ScriptingApi::NewString("coins"), 250));
    EXPECT_EQ(getInt(ScriptingApi::NewString("coins"), 0), 250);
    // A stored value is not converted between types: reading the integer 250 as a float or a
    // string yields the caller's default.
    EXPECT_EQ(getFloat(ScriptingApi::NewString("coins"), 1.5f), 1.5f);
    EXPECT_EQ(Str(getString(ScriptingApi::NewString("coins"), ScriptingApi::NewString("none"))), "none");

    // Multi-byte text comes back whole.
    const char* const kText = "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8F\x81";
    EXPECT_TRUE(trySetString(ScriptingApi::NewString("name"), ScriptingApi::NewString(kText)));
    EXPECT_EQ(Str(getString(ScriptingApi::NewString("name"), nullptr)), kText);

    // A null key raises nothing and behaves as an ordinary entry: storing 7 under it succeeds,
    // hasKey finds it, and it is gone after the deletion.
    EXPECT_TRUE(trySetInt(nullptr, 7));
    EXPECT_EQ(getInt(ScriptingApi::NewString(""), 0), 7);
    EXPECT_TRUE(hasKey(nullptr));
    deleteKey(ScriptingApi::NewString(""));
    EXPECT_FALSE(hasKey(nullptr));
    EXPECT_EQ(Str(getString(nullptr, nullptr)), "");
    ICall<void (*)()>("LudexEngine.PlayerPrefs::Save")();
}
