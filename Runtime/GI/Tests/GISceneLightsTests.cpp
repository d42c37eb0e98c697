// The GI runtime's scene lights: which lights reach the table, when the conversion runs, and the
// sorted list with its hash.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/GI/SceneLights.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Stands in for the managed conversion: red from the light's colour, the mode chosen per light.
    struct FakeConversion
    {
        // Fills one record per light, in input order. On failure it returns before touching out,
        // so a caller has nothing to read from it.
        static bool Convert(Light* const* lights, int32_t count, LightDataGI* out)
        {
            // Logged before the failure check, so failed attempts are counted as well; the retry
            // test depends on that.
            calls.push_back(count);
            if (fail)
                return false;
            for (int32_t i = 0; i < count; ++i)
            {
                out[i].instanceID = lights[i]->GetInstanceID();
                out[i].color[0] = lights[i]->GetColor().r;
                out[i].type = LightDataGI::kPoint;
                // The lookup asks count first because operator[] would insert a zero mode for a
                // light the test never configured.
                out[i].mode = modes.count(out[i].instanceID) != 0
                    ? modes[out[i].instanceID]
                    : uint8_t(LightDataGI::kModeRealtime);
            }
            return true;
        }
        // These are static because the conversion is installed as a plain function pointer. SetUp
        // resets all three so that no test sees another's calls.
        static inline std::vector<int32_t> calls;
        static inline std::map<int32_t, uint8_t> modes;
        static inline bool fail = false;
    };

    // Installs the fake conversion, and keeps track of the lights and listeners a test creates so
    // that TearDown can dispose of them. Tests make lights, call Listen, then drive the listener
    // with Update and read it with GetLights or GetTableSize.
    struct SceneLightsFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            saved = SceneLights::SetLightConversion(&FakeConversion::Convert);
            FakeConversion::calls.clear();
            FakeConversion::modes.clear();
            FakeConversion::fail = false;
        }
        void TearDown() override
        {
            // Listeners go before the lights, so destroying the lights cannot notify a deleted
            // listener. Each is unregistered before its delete for the same reason.
            for (SceneLights* lights : listeners)
            {
                GetLightManager().RemoveListener(lights);
                delete lights;
            }
            for (GameObject* go : objects)
                DestroyObjectHighLevel(go);
            SceneLights::SetLightConversion(saved);
        }
        Light& MakeLight(float red)
        {
            GameObject& go = CreateGameObject("Lamp", "Transform", "Light", nullptr);
            objects.push_back(&go);
            Light& light = *go.QueryComponent<Light>();
            light.SetColor(ColorRGBAf(red, 0, 0, 1));
            return light;
        }
        // Lights made before this call are expected to be picked up too. The vector stores
        // pointers, so a returned reference stays valid when later calls make it grow.
        SceneLights& Listen(bool realtimeOnly = true)
        {
            listeners.push_back(new SceneLights("GITest", realtimeOnly));
            GetLightManager().AddListener(listeners.back());
            return *listeners.back();
        }
        // Builds the expected hash with the same container the runtime uses, so callers may list
        // the reds in creation order. The instance id stays zero here, so a match also shows that
        // a light's id does not affect the hash.
        static Hash128 ListHash(const std::vector<float>& reds)
        {
            SortedHashArray<LightDataGI> list;
            for (float red : reds)
            {
                LightDataGI record = {};
                record.color[0] = red;
                record.type = LightDataGI::kPoint;
                list.Push(record);
            }
            return list.GetHash();
        }

        SceneLights::LightConversion saved = nullptr;
        std::vector<GameObject*> objects;
        std::vector<SceneLights*> listeners;
    };
}

// Follows one listener through first conversion, an idle update, an unchanged and a changed
// property, a move and a disable, checking the number of conversions and the list hash along the
// way.
TEST_F(SceneLightsFixture, ListIsSortedByContentAndConvertsOnlyChangedLights)
{
    MakeLight(0.25f);
    Light& b = MakeLight(0.75f);
    MakeLight(0.5f);
    SceneLights& lights = Listen();
    Hash128 hash;
    // The parenthesised comma expression makes GetLights write hash before it is compared. All
    // bits set marks a listener that has converted nothing, as opposed to one whose list is empty.
    EXPECT_EQ(Hash128(~uint64_t(0), ~uint64_t(0)), (lights.GetLights(hash, true), hash)) << "nothing converted yet";

    lights.Update();
    EXPECT_EQ(std::vector<int32_t>{3}, FakeConversion::calls) << "one conversion for all changed lights";
    const dynamic_array<LightDataGI>& list = lights.GetLights(hash, true);
    ASSERT_EQ(3u, list.size());
    // The comparison is strict, so two equal records side by side would fail as well.
    for (size_t i = 1; i < list.size(); ++i)
        EXPECT_TRUE(list[i - 1].GetHash() < list[i].GetHash()) << "sorted by content hash";
    EXPECT_EQ(ListHash({0.25f, 0.75f, 0.5f}), hash);

    lights.Update();
    EXPECT_EQ(1u, FakeConversion::calls.size()) << "no changed transform, no conversion";

    // Sets the colour the light already has: the setter alone triggers a conversion, and the
    // identical result must not dirty the list.
    b.SetColor(ColorRGBAf(0.75f, 0, 0, 1));
    lights.Update();
    EXPECT_EQ(2u, FakeConversion::calls.size()) << "a property change converts the light again";
    EXPECT_FALSE(lights.IsDirty()) << "with an identical record";

    b.SetColor(ColorRGBAf(0.125f, 0, 0, 1));
    lights.Update();
    lights.GetLights(hash, true);
    EXPECT_EQ(ListHash({0.25f, 0.125f, 0.5f}), hash);

    b.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(1, 2, 3));
    lights.Update();
    // Three lights at first, then b alone for the repeated colour, the new colour and the move.
    EXPECT_EQ(std::vector<int32_t>({3, 1, 1, 1}), FakeConversion::calls) << "a moved light converts again";

    b.SetEnabled(false);
    // Checked without an Update in between: removal does not wait for the next conversion.
    EXPECT_EQ(2u, lights.GetTableSize()) << "a disabled light leaves at once";
    lights.GetLights(hash, true);
    EXPECT_EQ(ListHash({0.25f, 0.5f}), hash);

    EXPECT_TRUE(lights.GetLights(hash, false).empty());
    EXPECT_EQ(Hash128(), hash) << "GI off";
}

TEST_F(SceneLightsFixture, RecordsOfEqualContentAppearOnce)
{
    MakeLight(0.5f);
    MakeLight(0.5f);
    SceneLights& lights = Listen();
    lights.Update();
    Hash128 hash;
    EXPECT_EQ(1u, lights.GetLights(hash, true).size());
    EXPECT_EQ(2u, lights.GetTableSize());
    EXPECT_EQ(ListHash({0.5f}), hash);
}

TEST_F(SceneLightsFixture, ModeDecidesWhichRecordsAreKept)
{
    // A realtime-only listener keeps modes 0 and 4. The other kind keeps 1, 2 and 7 and drops 0
    // and 3, so no mode listed for both kinds is kept by both.
    const struct
    {
        bool realtimeOnly;
        uint8_t mode;
        bool kept;
    } cases[] = {
        {true, 0, true},
        {true, 1, false},
        {true, 2, false},
        {true, 3, false},
        {true, 4, true},
        {false, 0, false},
        {false, 1, true},
        {false, 2, true},
        {false, 3, false},
        {false, 7, true},
    };
    for (const auto& c : cases)
    {
        Light& light = MakeLight(0.5f);
        SceneLights& lights = Listen(c.realtimeOnly);
        // Must be set before Update, since the conversion reads the mode there.
        FakeConversion::modes[light.GetInstanceID()] = c.mode;
        lights.Update();
        EXPECT_EQ(c.kept ? 1u : 0u, lights.GetTableSize()) << int(c.mode) << " realtime only " << c.realtimeOnly;

        // A record that turns irrelevant removes the light's entry.
        FakeConversion::modes[light.GetInstanceID()] = LightDataGI::kModeNotBaked;
        // Editing the fake's mode map notifies nobody; the colour change is what makes the
        // listener convert this light again and see the new mode.
        light.SetColor(ColorRGBAf(0.25f, 0, 0, 1));
        lights.Update();
        EXPECT_EQ(0u, lights.GetTableSize());
        // Takes this light out of play, so the next case's listener deals with its own light
        // alone.
        light.SetEnabled(false);
    }
}

// The three calls of one light each are the first light, the failed attempt for the added one and
// its retry. A retry covering the whole table would log 2. The table stays at 1 through the
// failure and reaches 2 afterwards.
TEST_F(SceneLightsFixture, FailedConversionKeepsTheTableAndRetriesTheSameLights)
{
    MakeLight(0.5f);
    SceneLights& lights = Listen();
    lights.Update();
    Light& added = MakeLight(0.25f);
    FakeConversion::fail = true;
    lights.Update();
    EXPECT_EQ(1u, lights.GetTableSize());
    FakeConversion::fail = false;
    lights.Update();
    EXPECT_EQ(std::vector<int32_t>({1, 1, 1}), FakeConversion::calls) << "the failed light alone, again";
    EXPECT_EQ(2u, lights.GetTableSize());

    // An inactive light's changes are not followed.
    added.GetGameObject().SetActive(false);
    lights.Update();
    // Still three calls: deactivating the object gave the update nothing to convert.
    EXPECT_EQ(3u, FakeConversion::calls.size());
}

TEST(LightFalloff, WindowedCurveReachesZeroAtTheRange)
{
    EXPECT_FLOAT_EQ(1.0f / 4.0f, LightFalloff::InverseSquared(4.0f));
    // The curve is capped at distance zero instead of dividing by it.
    EXPECT_FLOAT_EQ(10000.0f, LightFalloff::InverseSquared(0.0f));
    // Arguments are the squared distance and the inverse squared range, so 9 and 1/9 mean a light
    // of range 3 seen from exactly 3 away.
    EXPECT_FLOAT_EQ(0.0f, LightFalloff::InverseSquaredWindowed(9.0f, 1.0f / 9.0f));
    // Distance 1.5 in a range of 3: 2.25 / 9 = 0.25, the window is 1 - 0.25 * 0.25 = 0.9375, and
    // its square over 2.25 gives 0.390625.
    const float half = 1.0f - 0.25f * 0.25f;
    EXPECT_FLOAT_EQ(half * half / 2.25f, LightFalloff::InverseSquaredWindowed(2.25f, 1.0f / 9.0f));
}
