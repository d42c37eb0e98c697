// The GI runtime's light and environment passes: which lights reach the kit and when they are sent
// again, the falloff tables, and the environment hash that gates re-rendering the environment.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightUtil.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnvironmentHash.h"
#include "Runtime/GI/GIUtilities.h"
#include "Runtime/GI/SceneLights.h"
#include "Runtime/GI/Tests/GIRuntimeTestScopes.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Stands in for the managed conversion: each light's record is the one the test set for it.
    struct RecordConversion
    {
        // Looks each light up by instance ID. A light without a record gets a value-initialised
        // one, whose zero intensity keeps it out of the kit. The ID is written last, so the tests
        // need not fill it in.
        static bool Convert(Light* const* lights, int32_t count, LightDataGI* out)
        {
            for (int32_t i = 0; i < count; ++i)
            {
                out[i] = records[lights[i]->GetInstanceID()];
                out[i].instanceID = lights[i]->GetInstanceID();
            }
            return true;
        }
        // Shared by all tests because the conversion is a plain function pointer without state;
        // SetUp clears it.
        static inline std::map<int32_t, LightDataGI> records;
    };

    // Starts from zeros and sets what the light pass reads. Intensity 2 sits in the fourth colour
    // component, so red 0.5 arrives as 0.5 x 2 = 1. The orientation (0, 0, 0, 1) is the identity,
    // so the light looks along +z.
    LightDataGI Record(uint8_t type, float red, uint8_t falloff = 3, float range = 10.0f)
    {
        LightDataGI record = {};
        record.type = type;
        record.indirectColor[0] = red;
        record.indirectColor[3] = 2.0f;
        record.orientation[3] = 1.0f;
        record.range = range;
        record.falloff = falloff;
        return record;
    }

    class GIRuntimePassesTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedConversion = SceneLights::SetLightConversion(&RecordConversion::Convert);
            // Drops the records an earlier test left behind, since they would otherwise match by
            // instance ID.
            RecordConversion::records.clear();
            m_SavedRenderSettings = GetRenderSettingsPtr();
            m_RenderSettings = ObjectModelTests::NewTestObject<RenderSettings>();
            m_RenderSettings->m_AmbientMode = 3;
            // The three channels differ, so a test that reads one component also notices swapped
            // channels.
            m_RenderSettings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
            SetManagerInContext(kRenderSettings, m_RenderSettings);
            m_Manager = new EnlightenRuntimeManager();
            // Registered before any light is made, so the scene lights hear of each one the tests
            // add.
            GetLightManager().AddListener(m_Manager->GetSceneLights());
            // Needed before Kit() is called, which dereferences the update manager without a
            // check.
            m_Manager->CreateUpdateManager();
        }
        void TearDown() override
        {
            // Has to come before the delete: the light manager would otherwise keep a dead
            // listener and could call it when the lights are destroyed below.
            GetLightManager().RemoveListener(m_Manager->GetSceneLights());
            delete m_Manager;
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            // The saved settings return to the context before the test's own are destroyed on the
            // next line.
            SetManagerInContext(kRenderSettings, m_SavedRenderSettings);
            Object::DestroyObject(m_RenderSettings);
            SceneLights::SetLightConversion(m_SavedConversion);
        }
        Light& AddLight(const LightDataGI& record)
        {
            GameObject& go = CreateGameObject("Lamp", "Transform", "Light", nullptr);
            m_Objects.push_back(&go);
            Light& light = *go.QueryComponent<Light>();
            // The record must be in place before the change is announced, because the conversion
            // reads it from the map.
            RecordConversion::records[light.GetInstanceID()] = record;
            light.LightChanged();
            return light;
        }
        HLRTManager& Kit() { return *m_Manager->PeekUpdateManager(); }
        // The tests compare this count before and after a pass to tell whether the pass sent
        // anything.
        uint64_t Commands() { return Kit().GetCommandCount(); }

        // Declared first, so it is destroyed last, after everything else in the fixture.
        GITests::KitAllocatorScope m_Kit;
        GITests::LightmapSettingsScope m_Lightmaps;
        SceneLights::LightConversion m_SavedConversion = nullptr;
        RenderSettings* m_SavedRenderSettings = nullptr;
        RenderSettings* m_RenderSettings = nullptr;
        EnlightenRuntimeManager* m_Manager = nullptr;
        std::vector<GameObject*> m_Objects;
    };
}

TEST_F(GIRuntimePassesTest, LightsAreSentOnceAndOnlyChangedLightsAgain)
{
    Light& spot = AddLight(Record(LightDataGI::kSpot, 0.5f));
    AddLight(Record(LightDataGI::kDirectional, 0.25f));
    // Black, but with an intensity of 2: this light is still sent. What counts as no bounce is the
    // zero intensity of the next one.
    AddLight(Record(LightDataGI::kPoint, 0.0f));
    LightDataGI dark = Record(LightDataGI::kPoint, 1.0f);
    dark.indirectColor[3] = 0.0f;
    AddLight(dark);
    AddLight(Record(LightDataGI::kRectangle, 1.0f));
    AddLight(Record(LightDataGI::kDisc, 1.0f));

    m_Manager->UpdateLights();
    ASSERT_EQ(3u, Kit().GetLights().size()) << "no bounce, rectangle and disc lights stay out";
    EXPECT_EQ(3u, m_Manager->GetCurrentLights().size());
    // Keyed by kind, which works because the three lights that arrive are of three different
    // kinds.
    std::map<int32_t, Enlighten::LightRecord> byKind;
    for (const auto& entry : Kit().GetLights())
        byKind[entry.second.kind] = entry.second;
    EXPECT_FLOAT_EQ(1.0f, byKind[Enlighten::kSpotlight].color[0]) << "indirect colour x indirect intensity";
    EXPECT_FLOAT_EQ(1.0f, byKind[Enlighten::kSpotlight].direction[2]) << "the forward axis";
    EXPECT_TRUE(byKind[Enlighten::kSpotlight].hasFalloff);
    EXPECT_FALSE(byKind[Enlighten::kDirectionalLight].hasFalloff);

    // Taken after the first pass, so both comparisons below count from a settled state.
    const uint64_t sent = Commands();
    m_Manager->UpdateLights();
    EXPECT_EQ(sent, Commands()) << "an unchanged set sends nothing, rectangle lights included";

    LightDataGI brighter = Record(LightDataGI::kSpot, 0.75f);
    RecordConversion::records[spot.GetInstanceID()] = brighter;
    spot.LightChanged();
    m_Manager->UpdateLights();
    // A changed light is not updated in place: the old one is removed and the new one added, two
    // commands, and the set stays at three. The two unchanged lights cost nothing.
    EXPECT_EQ(sent + 2, Commands()) << "one removal and one addition";
    EXPECT_EQ(3u, Kit().GetLights().size());

    // No record changes and LightChanged is not called by the test: disabling the light is enough
    // for the next pass to take it out.
    spot.SetEnabled(false);
    m_Manager->UpdateLights();
    EXPECT_EQ(2u, Kit().GetLights().size());
    EXPECT_EQ(2u, m_Manager->GetCurrentLights().size());
}

TEST_F(GIRuntimePassesTest, FalloffTablesAreSharedByModelAndRangeAndPruned)
{
    // Models 3 and 4 get the same table at ranges 5 and 6, so the range does not matter to them,
    // and the shared table is not part of the count.
    LudexInputLightFalloffTable* legacy = m_Manager->GetFalloffTable(3, 5.0f);
    EXPECT_EQ(legacy, m_Manager->GetFalloffTable(4, 6.0f)) << "legacy lights share the default table";
    EXPECT_EQ(0u, m_Manager->GetFalloffTableCount());
    EXPECT_EQ(m_Manager->GetFalloffTable(0, 5.0f), m_Manager->GetFalloffTable(0, 5.0f));
    // For model 0 the range is part of the key: 5 and 6 make two tables, and repeated requests
    // return the one already there.
    EXPECT_NE(m_Manager->GetFalloffTable(0, 5.0f), m_Manager->GetFalloffTable(0, 6.0f));
    EXPECT_EQ(2u, m_Manager->GetFalloffTableCount());

    const float* d = Enlighten::kFalloffSampleDistances;
    // Samples are placed at fractions of the range, so d[4] x r is the distance of sample 4 and t4
    // its square, which is what the inverse square formulas take.
    const float r = 5.0f, t4 = (d[4] * r) * (d[4] * r);
    const struct
    {
        int32_t model;
        // Models 0 and 1 work on the squared distance itself. Model 3 works on the squared
        // fraction of the range, so r cancels out. Model 7 stands for a value without a case of
        // its own and gives a constant 1.
        float sample4;
    } cases[] = {
        {0, LightFalloff::InverseSquaredWindowed(t4, 1.0f / (r * r))},
        {1, 1.0f / t4},
        {2, 3.0f / 13.0f * r},
        {3, LightUtil::CalculateLegacyLightAttenuation(d[4] * d[4])},
        {7, 1.0f},
    };
    for (const auto& c : cases)
    {
        const float* values = m_Manager->GetFalloffTable(c.model, r)->GetValues();
        EXPECT_FLOAT_EQ(c.sample4, values[4]) << "model " << c.model;
        // The first sample is 0 for the real models, even where the formula would grow without
        // bound near the light; only the constant table starts at 1.
        EXPECT_EQ(c.model == 7 ? 1.0f : 0.0f, values[0]) << "model " << c.model;
        EXPECT_EQ(1.0f, values[15]) << "model " << c.model << ": the kit's default last sample";
    }
    // The argument is the squared fraction of the range, so 1.5 lies beyond the range and gives no
    // light.
    EXPECT_EQ(0.0f, LightUtil::CalculateLegacyLightAttenuation(1.5f));
    // 0.64 is 80 percent of the range squared, and 1 / (1 + 25 x 0.64) = 1 / 17. The fade towards
    // the end of the range has not begun there.
    EXPECT_FLOAT_EQ(1.0f / 17.0f, LightUtil::CalculateLegacyLightAttenuation(0.64f)) << "still below 0.64000005";

    // One light keeps at most two tables: the pass drops those no light uses.
    AddLight(Record(LightDataGI::kPoint, 1.0f, 0, 5.0f));
    m_Manager->UpdateLights();
    // The count is read before the next line, because GetFalloffTable makes a table when it finds
    // none.
    EXPECT_EQ(1u, m_Manager->GetFalloffTableCount());
    EXPECT_EQ(m_Manager->GetFalloffTable(0, 5.0f)->GetValues()[4], Kit().GetLights().begin()->second.falloff[4]);
}

TEST_F(GIRuntimePassesTest, ExtraLightsAreConvertedFromTheComponents)
{
    GameObject& go = CreateGameObject("Extra", "Transform", "Light", nullptr);
    m_Objects.push_back(&go);
    Light& light = *go.QueryComponent<Light>();
    // These values are set on the component itself and no record is stored, so a correct result
    // cannot have come through the test's conversion.
    SharedLightData& data = light.GetWritableData();
    data.m_Type = kLightSpot;
    data.m_SpotAngle = 90.0f;
    data.m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    data.m_Intensity = 2.0f;
    data.m_BounceIntensity = 0.5f;
    GameObject& other = CreateGameObject("Dark", "Transform", "Light", nullptr);
    m_Objects.push_back(&other);
    Light& dark = *other.QueryComponent<Light>();
    dark.GetWritableData().m_BounceIntensity = 0.0f;

    // Three entries go in: one light twice and one with a bounce intensity of 0, so one is left.
    m_Manager->SetExtraLights(dynamic_array<Light*>({&light, &light, &dark}, kMemTempAlloc));
    ASSERT_EQ(1u, m_Manager->GetExtraLights().size()) << "once each, and none without bounce";
    const GILightRecord& record = m_Manager->GetExtraLights().GetElements()[0].light;
    EXPECT_EQ(0, record.kind);
    // The component holds 90 degrees, the record the full cone in radians.
    EXPECT_FLOAT_EQ(float(M_PI / 2), record.coneAngle);
    // The inner cone scales the tangent of the half angle: tan(45 degrees) is 1, times 0.71875,
    // and back through the arctangent.
    EXPECT_FLOAT_EQ(2.0f * std::atan(0.71875f), record.innerConeAngle);
    // 0.5 x 2 x 0.5 = 0.5, and the conversion to linear comes after the product, not before it.
    EXPECT_FLOAT_EQ(GammaToLinear(0.5f), record.color[0]) << "gamma intensity: colour x intensity x bounce, linearised";
    EXPECT_FLOAT_EQ(1.0f, record.color[3]);
    EXPECT_EQ(3, record.falloffModel);

    m_Manager->UpdateLights();
    // Treated as scene lights, the two components would have records of zero intensity and stay
    // out, so the one light here is the extra one.
    EXPECT_EQ(1u, Kit().GetLights().size());
    // An empty list replaces the old one instead of adding to it; the kit loses the light at the
    // next pass.
    m_Manager->SetExtraLights(dynamic_array<Light*>(kMemTempAlloc));
    m_Manager->UpdateLights();
    EXPECT_TRUE(Kit().GetLights().empty());
}

TEST_F(GIRuntimePassesTest, EnvironmentHashGatesTheEnvironmentPass)
{
    m_Manager->UpdateEnvironment();
    ASSERT_EQ(1u, Kit().GetEnvironments().size());
    // Component 1 is the green of the first texel: 0.25 in gamma space, made linear.
    EXPECT_FLOAT_EQ(GammaToLinear(0.25f), Kit().GetEnvironments().begin()->second[1]) << "the flat sky colour";
    const Hash128 first = m_Manager->GetEnvironmentHash();
    EXPECT_EQ(EnvironmentHash::Compute(), first);

    // The cases build on each other, since each changes the same settings and nothing is put back.
    // The equator colour, for instance, counts the second time only because the trilight mode was
    // switched on before it, so the order has to be kept.
    const struct
    {
        const char* name;
        void (*change)(RenderSettings&, GISettings&);
        bool renders;
    } cases[] = {
        {"nothing changed", [](RenderSettings&, GISettings&) {}, false},
        {"intensity outside the skybox mode", [](RenderSettings& s, GISettings&) { s.m_AmbientIntensity = 3; }, false},
        {"equator colour outside the trilight mode",
            [](RenderSettings& s, GISettings&) { s.m_AmbientEquatorColor = ColorRGBAf(1, 0, 0, 1); }, false},
        {"sky colour", [](RenderSettings& s, GISettings&) { s.m_AmbientSkyColor = ColorRGBAf(0, 1, 0, 1); }, true},
        {"trilight mode", [](RenderSettings& s, GISettings&) { s.m_AmbientMode = 1; }, true},
        {"equator colour in the trilight mode",
            [](RenderSettings& s, GISettings&) { s.m_AmbientEquatorColor = ColorRGBAf(0, 0, 1, 1); }, true},
        {"skybox mode without a material", [](RenderSettings& s, GISettings&) { s.m_AmbientMode = 0; }, true},
        {"environment lit by the bake", [](RenderSettings&, GISettings& gi) { gi.m_EnvironmentLightingMode = 1; },
            true},
        {"baked lightmaps off", [](RenderSettings&, GISettings& gi) { gi.m_EnableBakedLightmaps = false; }, true},
    };
    for (const auto& c : cases)
    {
        // Read again for each case, as the hash left by the case before is the one this pass
        // compares with.
        const Hash128 before = m_Manager->GetEnvironmentHash();
        const uint64_t commands = Commands();
        c.change(*m_RenderSettings, m_Lightmaps.settings->GetWritableGISettingsRecord());
        m_Manager->UpdateEnvironment();
        // Commands and hash must move together: a pass that sends without a new hash, or stores a
        // new hash without sending, fails one of the two checks.
        EXPECT_EQ(c.renders, commands != Commands()) << c.name;
        EXPECT_EQ(c.renders, before != m_Manager->GetEnvironmentHash()) << c.name;
    }
    // Both settings are needed for the bake to light the environment. The last case switched baked
    // lightmaps off, so they are switched on again here.
    m_Lightmaps.settings->GetWritableGISettingsRecord().m_EnvironmentLightingMode = 1;
    m_Lightmaps.settings->GetWritableGISettingsRecord().m_EnableBakedLightmaps = true;
    m_Manager->UpdateEnvironment();
    EXPECT_EQ(Hash128(), m_Manager->GetEnvironmentHash());
    EXPECT_TRUE(Kit().GetEnvironments().empty()) << "an environment lit by the bake leaves the kit";

    // No setting changes between the two passes, so the commands that follow can only come from
    // the invalidation.
    m_Manager->InvalidateEnvironment();
    const uint64_t commands = Commands();
    m_Manager->UpdateEnvironment();
    EXPECT_NE(commands, Commands()) << "an invalidated hash is sent again";
}

TEST_F(GIRuntimePassesTest, SuppliedEnvironmentNeedsTheExactCubeAndStaysUntilTheAmbientChanges)
{
    ASSERT_EQ(8, m_Manager->GetEnvironmentResolution());
    // Resolution 8 needs 8 x 8 texels x 6 faces x 4 floats = 1536. One float less, one more, and
    // 24 (a single texel per face) are refused.
    for (size_t count : {1535u, 1537u, 24u})
        EXPECT_FALSE(m_Manager->SetEnvironment(dynamic_array<float>(count, 0.5f, kMemTempAlloc))) << count;
    EXPECT_EQ(Hash128(), m_Manager->GetEnvironmentHash()) << "nothing changed";
    EXPECT_TRUE(Kit().GetEnvironments().empty());

    ASSERT_TRUE(m_Manager->SetEnvironment(dynamic_array<float>(1536, 0.75f, kMemTempAlloc)));
    // An accepted environment is in the kit at once, before any UpdateEnvironment.
    ASSERT_EQ(1u, Kit().GetEnvironments().size());
    EXPECT_EQ(0.75f, Kit().GetEnvironments().begin()->second[0]);
    // The hash was empty before the call, so SetEnvironment must have recorded the present
    // ambient; otherwise this pass would see a change and render over the supplied values.
    m_Manager->UpdateEnvironment();
    EXPECT_EQ(0.75f, Kit().GetEnvironments().begin()->second[0]) << "not rendered over from the ambient";

    m_RenderSettings->m_AmbientSkyColor = ColorRGBAf(1, 1, 1, 1);
    m_Manager->UpdateEnvironment();
    EXPECT_EQ(1.0f, Kit().GetEnvironments().begin()->second[0]) << "the ambient changed";

    // An empty array is accepted, unlike one of the wrong size, and takes the hash back to its
    // initial value.
    EXPECT_TRUE(m_Manager->SetEnvironment(dynamic_array<float>(kMemTempAlloc)));
    EXPECT_EQ(Hash128(), m_Manager->GetEnvironmentHash());
}

TEST(EnvironmentHash, FlatBlackSkyHashesOnlyTheModeAndMaterialsHashTheirContent)
{
    ObjectModelTests::EnsureObjectModelStarted();
    RenderSettings* saved = GetRenderSettingsPtr();
    RenderSettings* settings = ObjectModelTests::NewTestObject<RenderSettings>();
    SetManagerInContext(kRenderSettings, settings);
    // Colour channels of zero with a visible alpha: together with the change to 1 below this shows
    // that alpha is not hashed.
    settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 0.5f);
    settings->m_AmbientMode = 2;
    const Hash128 black = EnvironmentHash::Compute();
    Hash128 expected;
    // The mode goes into the hash as a float, so its bytes are those of 2.0f and not of the
    // integer 2.
    const float mode = 2.0f;
    SpookyHash::Hash128(&mode, 4, &expected.u64[0], &expected.u64[1]);
    // The two halves are seed and result at once, so this call continues from the first one. The
    // version therefore has to come after the mode to give the same value.
    SpookyHash::Hash128(&EnvironmentHash::kVersion, 4, &expected.u64[0], &expected.u64[1]);
    EXPECT_EQ(expected, black);
    settings->m_AmbientSkyColor.a = 1.0f;
    EXPECT_EQ(black, EnvironmentHash::Compute()) << "alpha alone does not count";
    settings->m_AmbientMode = 3;
    EXPECT_NE(black, EnvironmentHash::Compute());
    SetManagerInContext(kRenderSettings, saved);
    Object::DestroyObject(settings);

    EXPECT_EQ(Hash128(), EnvironmentHash::ComputeMaterial(nullptr));
    Material* material = ObjectModelTests::NewTestObject<Material>();
    FastPropertyName tint, exposure, tex;
    tint.Init("_Tint");
    exposure.Init("_Exposure");
    tex.Init("_Tex");
    // A reference to the material's own sheet, so the entries below land in the material that is
    // hashed.
    LudexPropertySheet& sheet = material->GetSavedProperties();
    sheet.m_Colors[tint.index] = ColorRGBAf(1, 0, 0, 1);
    sheet.m_Floats[exposure.index] = 1.0f;
    LudexTexEnv missing;
    // An instance ID that should belong to no object. The entry's scale must count even when its
    // texture cannot be found.
    missing.m_Texture = 123456789;
    sheet.m_TexEnvs[tex.index] = missing;
    const Hash128 base = EnvironmentHash::ComputeMaterial(material);
    const struct
    {
        const char* name;
        void (*change)(Material&, int32_t);
        int32_t id;
    } changes[] = {
        {"colour", [](Material& m, int32_t id) { m.GetSavedProperties().m_Colors[id].g = 0.5f; }, tint.index},
        {"float", [](Material& m, int32_t id) { m.GetSavedProperties().m_Floats[id] = 2.0f; }, exposure.index},
        {"missing texture's scale",
            [](Material& m, int32_t id) { m.GetSavedProperties().m_TexEnvs[id].m_Scale.x = 2.0f; }, tex.index},
        {"lightmap flags", [](Material& m, int32_t) { m.m_LightmapFlags ^= 1u; }, 0},
    };
    for (const auto& c : changes)
    {
        // A new copy for each case, so the changes do not add up and each one alone has to alter
        // the hash.
        Material* copy = ObjectModelTests::NewTestObject<Material>();
        copy->GetSavedProperties() = sheet;
        // The flags are not part of the property sheet and have to be copied separately, or the
        // copy might not match.
        copy->m_LightmapFlags = material->m_LightmapFlags;
        // Two different objects with equal content hash alike, so identity does not count. It also
        // proves that the difference found below comes from the change.
        EXPECT_EQ(base, EnvironmentHash::ComputeMaterial(copy)) << c.name;
        c.change(*copy, c.id);
        EXPECT_NE(base, EnvironmentHash::ComputeMaterial(copy)) << c.name;
        Object::DestroyObject(copy);
    }

    Object::DestroyObject(material);
}

TEST(EnvironmentHash, SkyboxModeHashesTheMaterialTheIntensityAndTheQuantisedSun)
{
    ObjectModelTests::EnsureObjectModelStarted();
    RenderSettings* saved = GetRenderSettingsPtr();
    RenderSettings* settings = ObjectModelTests::NewTestObject<RenderSettings>();
    SetManagerInContext(kRenderSettings, settings);
    Material* sky = ObjectModelTests::NewTestObject<Material>();
    FastPropertyName exposure;
    exposure.Init("_Exposure");
    sky->GetSavedProperties().m_Floats[exposure.index] = 1.0f;
    settings->SetSkyboxMaterial(sky);
    settings->m_AmbientMode = 0;
    settings->m_AmbientIntensity = 1.0f;
    GameObject& go = CreateGameObject("Sun", "Transform", "Light", nullptr);
    Light& sun = *go.QueryComponent<Light>();
    sun.GetWritableData().m_Type = kLightDirectional;
    // The settings hold the sun by instance ID, not by pointer.
    settings->m_Sun = sun.GetInstanceID();

    const Hash128 base = EnvironmentHash::Compute();
    EXPECT_NE(base, EnvironmentHash::ComputeSkyboxMaterial(nullptr));
    settings->m_AmbientIntensity = 2.0f;
    const Hash128 brighter = EnvironmentHash::Compute();
    EXPECT_NE(base, brighter) << "the intensity counts in the skybox mode";
    sky->GetSavedProperties().m_Floats[exposure.index] = 2.0f;
    // Compared with the hash after the intensity change, not with base, so that only the exposure
    // differs.
    EXPECT_NE(brighter, EnvironmentHash::Compute()) << "a material value counts";

    // Directions that quantise alike (steps of 1/1000) hash alike.
    Transform& transform = *go.QueryTransform();
    // Hashes the material with the sun but without the ambient intensity. It is taken anew because
    // the exposure has changed since base.
    const Hash128 ahead = EnvironmentHash::ComputeSkyboxMaterial(sky);
    // A turn of 0.0001 radians moves the direction sideways by about 0.0001, a tenth of a step,
    // and it quantises as before. The turn of 0.5 below moves it by about 0.479, hundreds of
    // steps.
    transform.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.0001f));
    EXPECT_EQ(ahead, EnvironmentHash::ComputeSkyboxMaterial(sky));
    transform.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.5f));
    EXPECT_NE(ahead, EnvironmentHash::ComputeSkyboxMaterial(sky));

    DestroyObjectHighLevel(&go);
    Object::DestroyObject(sky);
    SetManagerInContext(kRenderSettings, saved);
    Object::DestroyObject(settings);
}
