// The GI light conversion as the engine runs it: scene lights converted through the managed
// Lightmapping.RequestLights into the runtime's 88-byte records, the colour and cone arithmetic,
// replaced and restored callbacks, and the native array the records are written through.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/GlobalIllumination.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/GI/SceneLights.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

using namespace BindingsTests;
namespace GI = LudexEngine::Experimental::GlobalIllumination;
using GI::Lightmapping;
using LightArray = ostrel::Array<ostrel::Ref<LudexEngine::Light>>;

namespace LightmappingTests
{
    // Callbacks that tests install in place of the built-in light conversion. They are static
    // functions with the delegate's signature because NewDelegate takes the function as a template
    // argument, and so the call count has to be static too. It outlives a test, so a test that
    // reads it zeroes it first.
    struct Counter
    {
        static inline int32_t calls = 0;
        // Ignores the lights and writes one fixed record, so the output must have room for at
        // least one. An ID of 77 in the result shows that this callback ran and not the built-in
        // conversion.
        static void Count(LightArray*, Ludex::Collections::NativeArray<GI::LightDataGI> output)
        {
            ++calls;
            GI::LightDataGI record{};
            record.instanceID = 77;
            output.set_Item(0, record);
        }
        // Raises before touching the output. The scene test searches the log for this message
        // text.
        static void Fail(LightArray*, Ludex::Collections::NativeArray<GI::LightDataGI>)
        {
            ostrel::ThrowNew("System", "InvalidOperationException", "conversion refused");
        }
    };
}

namespace
{
    using LightmappingTests::Counter;

    class LightmappingBindingsTest : public BindingsTest
    {
    protected:
        // The conversion reads the linear intensity flag from the graphics settings, so a manager
        // must be in place. One is made only when the context has none, and m_MadeSettings then
        // marks it as this fixture's to remove.
        void SetUp() override
        {
            BindingsTest::SetUp();
            m_MadeSettings = nullptr;
            if (GetGraphicsSettingsPtr() == nullptr)
            {
                m_MadeSettings = ObjectModelTests::NewTestObject<GraphicsSettings>();
                SetManagerInContext(kGraphicsSettings, m_MadeSettings);
            }
        }
        void TearDown() override
        {
            // The delegate and the intensity flag are shared state that would leak into the next
            // test. Both are put back while the settings manager is still registered, since the
            // flag is written through it.
            Lightmapping::ResetDelegate();
            GetGraphicsSettings().SetLightsUseLinearIntensity(false);
            if (m_Listener != nullptr)
            {
                // Unregistered before it is deleted, so the light manager keeps no pointer to
                // freed memory, and before the lights go, so their destruction is not reported to
                // it.
                GetLightManager().RemoveListener(m_Listener);
                delete m_Listener;
            }
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            if (m_MadeSettings != nullptr)
            {
                // The context slot is cleared first, so it does not point at a destroyed manager.
                SetManagerInContext(kGraphicsSettings, nullptr);
                Object::DestroyObject(m_MadeSettings);
            }
            BindingsTest::TearDown();
        }

        // Builds an object with a light whose values the tests trace into the records: a 60 degree
        // spot angle, range 7, bounce 0.5 and intensity 1. The object is listed in m_Objects and
        // destroyed in TearDown, so callers do not free the light.
        Light& MakeLight(int32_t type, const Vector3f& position)
        {
            GameObject& go = CreateGameObject("Lamp", "Transform", "Light", nullptr);
            m_Objects.push_back(&go);
            go.QueryTransform()->SetPosition(position);
            Light& light = *go.QueryComponent<Light>();
            // Written straight into the light's data as a plain integer, which lets a test give a
            // type the engine does not know, such as 7.
            light.GetWritableData().m_Type = type;
            light.GetWritableData().m_SpotAngle = 60.0f;
            light.GetWritableData().m_Range = 7.0f;
            light.GetWritableData().m_BounceIntensity = 0.5f;
            light.SetColor(ColorRGBAf(1, 0.5f, 0.25f, 1));
            light.SetIntensity(1.0f);
            return light;
        }
        // Wraps the lights in input order, so record i of a request belongs to lights[i].
        static LightArray* Managed(const std::vector<Light*>& lights)
        {
            LightArray* array = LightArray::New(int64_t(lights.size()));
            for (size_t i = 0; i < lights.size(); ++i)
                (*array)[int64_t(i)] = reinterpret_cast<LudexEngine::Light*>(Wrap(lights[i]));
            return array;
        }
        // One more record than asked for, filled with 0xAB: the last must stay untouched.
        static std::vector<LightDataGI> Request(const std::vector<Light*>& lights, int32_t count)
        {
            // The count is independent of the number of lights, so a test can ask for an output
            // that is too short. For a count of 6 this holds 7 records, and the conversion is told
            // about 6.
            std::vector<LightDataGI> out(size_t(count) + 1);
            // The pattern also exposes bytes inside the requested records that the conversion
            // leaves unwritten, which a zero fill would hide.
            std::memset(static_cast<void*>(out.data()), 0xAB, out.size() * sizeof(LightDataGI));
            Lightmapping::RequestLights(Managed(lights), System::IntPtr{out.data()}, count);
            return out;
        }

        // Null when the context already had graphics settings; those are left alone by TearDown.
        GraphicsSettings* m_MadeSettings = nullptr;
        // Set by a test that needs scene lights; the fixture then owns it and deletes it.
        SceneLights* m_Listener = nullptr;
        std::vector<GameObject*> m_Objects;
    };
}

TEST_F(LightmappingBindingsTest, ColoursBecomeANormalisedLinearColourWithAnIntensity)
{
    struct Case
    {
        bool linearIntensity;
        LudexEngine::Color color;
        float intensity;
        GI::LinearColor expected;
    };
    // The expected values use the engine's own curve, so the cases check where the curve is
    // applied, not its shape.
    const float gammaOf2 = LudexEngine::Mathf::GammaToLinearSpace(2.0f);
    const float gammaOfHalf = LudexEngine::Mathf::GammaToLinearSpace(0.5f);
    // With the flag off, white at intensity 2 is linearised as a product, giving colour 1 and the
    // linearised 2. With it on, only the colour goes through the curve: green 0.5 becomes
    // gammaOfHalf and intensity 4 stays 4. Black has no largest channel to normalise by, and a
    // negative intensity gives no light, so both expect zeros throughout.
    const Case cases[] = {
        {false, {1, 1, 1, 1}, 2.0f, {1, 1, 1, gammaOf2}},
        {true, {1, 1, 1, 1}, 2.0f, {1, 1, 1, 2.0f}},
        {true, {1, 0.5f, 0, 1}, 4.0f, {1, gammaOfHalf, 0, 4.0f}},
        {false, {0, 0, 0, 1}, 3.0f, {0, 0, 0, 0}},
        {true, {1, 1, 1, 1}, -1.0f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Convert takes no flag of its own, so the shared setting has to be changed before each
        // call.
        GetGraphicsSettings().SetLightsUseLinearIntensity(c.linearIntensity);
        const GI::LinearColor got = GI::LinearColor::Convert(c.color, c.intensity);
        EXPECT_FLOAT_EQ(c.expected.red, got.red) << c.intensity << " linear " << c.linearIntensity;
        EXPECT_FLOAT_EQ(c.expected.green, got.green) << c.intensity << " linear " << c.linearIntensity;
        EXPECT_FLOAT_EQ(c.expected.blue, got.blue) << c.intensity << " linear " << c.linearIntensity;
        EXPECT_FLOAT_EQ(c.expected.intensity, got.intensity) << c.intensity << " linear " << c.linearIntensity;
    }
}

TEST_F(LightmappingBindingsTest, EachLightKindIsPackedIntoItsRecord)
{
    Light& spot = MakeLight(kLightSpot, Vector3f(1, 2, 3));
    // Only the spot light gets a shadow type, so 1 in its record and 0 in the directional one show
    // that the value is read per light.
    spot.GetWritableData().m_Shadows.m_Type = 1;
    Light& directional = MakeLight(kLightDirectional, Vector3f(4, 5, 6));
    Light& point = MakeLight(kLightPoint, Vector3f(-1, 0, 2));
    Light& area = MakeLight(3, Vector3f(0, 1, 0));
    Light& disc = MakeLight(4, Vector3f(0, 0, 9));
    LogCapture unsupported;  // the native light reports its unknown type
    Light& unknown = MakeLight(7, Vector3f(5, 5, 5));
    const std::vector<LightDataGI> out = Request({&spot, &directional, &point, &area, &disc, &unknown}, 6);

    const float d = float(M_PI / 180.0);
    const LightDataGI& s = out[0];
    EXPECT_EQ(spot.GetInstanceID(), s.instanceID);
    EXPECT_EQ(LightDataGI::kSpot, s.type);
    EXPECT_EQ(0, s.mode);
    EXPECT_EQ(1, s.shadow);
    EXPECT_EQ(3, s.falloff);
    // Angles are stored in radians: 60 degrees becomes about 1.047.
    EXPECT_FLOAT_EQ(60.0f * d, s.coneAngle);
    // The inner cone scales the tangent of the half angle, not the angle. Here tan(30°) is 0.577,
    // times 0.71875 is 0.415, whose arctangent is about 22.5 degrees, so the full inner cone is
    // about 45.1 degrees or 0.787 radians.
    EXPECT_FLOAT_EQ(2.0f * std::atan(std::tan(30.0f * d) * 0.71875f), s.innerConeAngle);
    EXPECT_FLOAT_EQ(7.0f, s.range);
    EXPECT_FLOAT_EQ(3.0f, s.position[2]);
    // MakeLight sets no rotation, so the quaternion is the identity and its w is 1.
    EXPECT_FLOAT_EQ(1.0f, s.orientation[3]);
    EXPECT_FLOAT_EQ(1.0f, s.color[0]);
    // Linear intensity is off: the bounce scales the colour before it is linearised.
    EXPECT_FLOAT_EQ(LudexEngine::Mathf::GammaToLinearSpace(0.5f), s.indirectColor[3]);

    // Directional: no position, range or falloff; looks along the transform's forward axis.
    const LightDataGI& dir = out[1];
    EXPECT_EQ(LightDataGI::kDirectional, dir.type);
    EXPECT_EQ(4, dir.falloff);
    EXPECT_EQ(0, dir.shadow);
    // The light was placed at (4, 5, 6) with range 7, so these zeros show that its values are
    // dropped, not merely unset.
    EXPECT_FLOAT_EQ(0.0f, dir.position[0]);
    EXPECT_FLOAT_EQ(0.0f, dir.range);
    EXPECT_FLOAT_EQ(1.0f, dir.orientation[3]);

    // The z column repeats the positions given to MakeLight. The rectangle's range grows by half
    // the diagonal of a unit square, 7 + 0.707, and the disc's by 0.5.
    const struct
    {
        const LightDataGI& record;
        uint8_t type;
        float z;
        float range;
    } positioned[] = {{out[2], LightDataGI::kPoint, 2, 7.0f},
        // Area lights read their range grown by half their size (unit size here).
        {out[3], LightDataGI::kRectangle, 0, 7.0f + 0.5f * std::sqrt(2.0f)}, {out[4], LightDataGI::kDisc, 9, 7.5f}};
    for (const auto& p : positioned)
    {
        EXPECT_EQ(p.type, p.record.type);
        EXPECT_EQ(3, p.record.falloff) << int(p.type);
        EXPECT_FLOAT_EQ(p.range, p.record.range) << int(p.type);
        EXPECT_FLOAT_EQ(p.z, p.record.position[2]) << int(p.type);
        // These lights also carry the 60 degree spot angle from MakeLight; it must not reach a
        // record that is not a spot.
        EXPECT_FLOAT_EQ(0.0f, p.record.coneAngle) << int(p.type);
        EXPECT_FLOAT_EQ(0.0f, p.record.shape0) << int(p.type);
    }

    // An unknown kind: its instance ID and mode 3, nothing left of the light before it.
    LightDataGI noBake{};
    noBake.instanceID = unknown.GetInstanceID();
    noBake.mode = LightDataGI::kModeNotBaked;
    // Comparing raw bytes covers each field of the record, including those no other check names,
    // and would catch any 0xAB left over.
    std::array<uint8_t, sizeof(LightDataGI)> expectedBytes, gotBytes;
    std::memcpy(expectedBytes.data(), &noBake, sizeof(LightDataGI));
    std::memcpy(gotBytes.data(), &out[5], sizeof(LightDataGI));
    EXPECT_EQ(expectedBytes, gotBytes);
    const uint8_t* guard = reinterpret_cast<const uint8_t*>(&out[6]);
    EXPECT_EQ(0xAB, guard[0]);
    EXPECT_EQ(0xAB, guard[sizeof(LightDataGI) - 1]);
}

TEST_F(LightmappingBindingsTest, BadRequestsRaiseWithoutWritingPastTheOutput)
{
    Light& point = MakeLight(kLightPoint, Vector3f(0, 0, 0));
    std::vector<LightDataGI> out;
    // The first light fits the single record; the second is written at index 1, which the output's
    // own length check refuses.
    EXPECT_EQ("IndexOutOfRangeException: Index 1 is out of range of '1' Length.", Describe(Raised([&] {
        out = Request({&point, &point}, 1);
    })));
    const std::string null = "NullReferenceException: Object reference not set to an instance of an object";
    // Two lights and two records, so the length is not at fault and the null element raises. The
    // next call has a null array and a count of zero: an empty request does not excuse the missing
    // array.
    EXPECT_EQ(null, Describe(Raised([&] { Request({&point, nullptr}, 2); })));
    EXPECT_EQ(null, Describe(Raised([&] { Lightmapping::RequestLights(nullptr, System::IntPtr{nullptr}, 0); })));
}

TEST_F(LightmappingBindingsTest, ACallbackCanBeReplacedAndTheDefaultRestored)
{
    // Kept so that the later checks can compare identity: restoring must give back this same
    // delegate object, not an equal new one.
    Lightmapping::RequestLightsDelegate* builtIn = Lightmapping::GetDelegate();
    ASSERT_NE(nullptr, builtIn);
    Light& point = MakeLight(kLightPoint, Vector3f(0, 0, 0));

    Counter::calls = 0;
    Lightmapping::SetDelegate(ostrel::NewDelegate<Lightmapping::RequestLightsDelegate, &Counter::Count>());
    EXPECT_EQ(77, Request({&point}, 1)[0].instanceID);
    EXPECT_EQ(1, Counter::calls);
    Lightmapping::SetDelegate(nullptr);
    EXPECT_EQ(builtIn, Lightmapping::GetDelegate());
    EXPECT_EQ(point.GetInstanceID(), Request({&point}, 1)[0].instanceID);
    // Installed again so that ResetDelegate has something to undo. It is not invoked this time,
    // which is why the count is still 1 at the end.
    Lightmapping::SetDelegate(ostrel::NewDelegate<Lightmapping::RequestLightsDelegate, &Counter::Count>());
    Lightmapping::ResetDelegate();
    EXPECT_EQ(builtIn, Lightmapping::GetDelegate());
    EXPECT_EQ(1, Counter::calls);
}

TEST_F(LightmappingBindingsTest, SceneLightsConvertThroughScriptsAndRetryAfterARaisedConversion)
{
    Light& spot = MakeLight(kLightSpot, Vector3f(1, 2, 3));
    Light& point = MakeLight(kLightPoint, Vector3f(3, 2, 1));
    // Added after the lights exist, so the table can fill only if lights already in the scene are
    // picked up too.
    m_Listener = new SceneLights("LightmappingTest", true);
    GetLightManager().AddListener(m_Listener);

    Lightmapping::SetDelegate(ostrel::NewDelegate<Lightmapping::RequestLightsDelegate, &Counter::Fail>());
    {
        LogCapture log;
        // The exception raised by the callback does not escape Update; it ends as a single log
        // message.
        m_Listener->Update();
        ASSERT_EQ(1u, log.Count());
        EXPECT_NE(std::string::npos, log.Messages()[0].find("conversion refused")) << log.Messages()[0];
    }
    EXPECT_EQ(0u, m_Listener->GetTableSize());

    Lightmapping::ResetDelegate();
    // No light was touched since the failed update, so two entries now mean that the lights stayed
    // pending.
    m_Listener->Update();
    ASSERT_EQ(2u, m_Listener->GetTableSize());
    Hash128 hash;
    const dynamic_array<LightDataGI>& list = m_Listener->GetLights(hash, true);
    ASSERT_EQ(2u, list.size());
    std::vector<int32_t> ids{list[0].instanceID, list[1].instanceID};
    // Both ID lists are sorted so the check does not depend on the table's order.
    std::sort(ids.begin(), ids.end());
    std::vector<int32_t> expected{spot.GetInstanceID(), point.GetInstanceID()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, ids);
    for (const LightDataGI& record : list)
        EXPECT_EQ(record.instanceID == spot.GetInstanceID() ? LightDataGI::kSpot : LightDataGI::kPoint, record.type);
}

TEST_F(LightmappingBindingsTest, NativeArraysAreValueRecordsThatFreeWhatTheyOwn)
{
    ostrel::Class* klass = ostrel::ClassOf<Ludex::Collections::NativeArray<GI::LightDataGI>>();
    ASSERT_NE(nullptr, klass);
    EXPECT_TRUE(ostrel_api_class_is_value_type(klass));
    EXPECT_STREQ("NativeArray`1", ostrel_api_class_name(klass));
    EXPECT_STREQ("Ludex.Collections", ostrel_api_class_namespace(klass));
    // Field offsets are reported as in a boxed value, so the object header is added. The pointer
    // takes 8 bytes, then come two 4-byte fields.
    const int32_t header = int32_t(sizeof(ostrel::Object));
    EXPECT_EQ(header, ostrel_api_field_offset(ostrel_api_class_find_field(klass, "buffer")));
    EXPECT_EQ(header + 8, ostrel_api_field_offset(ostrel_api_class_find_field(klass, "length")));
    EXPECT_EQ(header + 12, ostrel_api_field_offset(ostrel_api_class_find_field(klass, "allocator")));
    EXPECT_TRUE(ostrel_api_class_has_attribute(klass,
        ostrel::ClassOf<Ludex::Collections::LowLevel::Unsafe::NativeContainerAttribute>()));

    using Ints = Ludex::Collections::NativeArray<int32_t>;
    // Wrapped as Persistent, the array takes over the allocation, and Dispose below frees it. The
    // test must not free it itself.
    Ints ints = Ints::Wrap(LUDEX_MALLOC(kMemNativeArray, 3 * sizeof(int32_t)), 3,
        Ludex::Collections::Allocator::Persistent);
    ints.set_Item(2, 41);
    EXPECT_EQ(41, ints.get_Item(2));
    EXPECT_EQ("IndexOutOfRangeException: Index -1 is out of range of '3' Length.",
        Describe(Raised([&] { ints.get_Item(-1); })));
    // Dispose clears the pointer and length in this value, so a later read fails the range check
    // instead of touching freed memory. A copy taken beforehand would keep the old pointer.
    ints.Dispose();
    EXPECT_EQ(0, ints.get_Length());
    EXPECT_EQ(nullptr, ints.buffer);
    EXPECT_EQ("IndexOutOfRangeException: Index 0 is out of range of '0' Length.",
        Describe(Raised([&] { ints.get_Item(0); })));
}
