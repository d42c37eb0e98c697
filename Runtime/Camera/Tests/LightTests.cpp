// The light component, its shared record and the light manager: the stored form and old data, the
// setters' rules, copy on write, the consistency rules and the manager's list and listeners.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightUtil.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Tests/LightTestSupport.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Switches the active colour space for one scope. The old value is captured in the initialiser
    // list, before the body sets the new one, and the destructor puts it back, so an early return
    // from a failed ASSERT cannot leak the setting into later tests.
    struct ColorSpaceScope
    {
        explicit ColorSpaceScope(ColorSpace space) : saved(GetActiveColorSpace()) { SetActiveColorSpace(space); }
        ~ColorSpaceScope() { SetActiveColorSpace(saved); }
        ColorSpace saved;
    };

    // Owns everything its tests create. Lights made with a game object go into `objects` and
    // objects without one go into `loose`; both are destroyed in TearDown, so a test must not
    // destroy them itself.
    struct LightFixture : ::testing::Test
    {
        void SetUp() override { ObjectModelTests::EnsureObjectModelStarted(); }
        void TearDown() override
        {
            // Game objects go first, so their lights are gone before the textures in `loose` that
            // those lights may use as cookies.
            for (GameObject* go : objects)
                DestroyObjectHighLevel(go);
            for (Object* o : loose)
                Object::DestroyObject(o);
        }
        // Makes a game object with a transform and a light, which puts the light in the manager's
        // list. The reference stays valid until TearDown destroys the game object.
        Light& MakeLight(const char* name = "Lamp")
        {
            GameObject& go = CreateGameObject(name, "Transform", "Light", nullptr);
            objects.push_back(&go);
            return *go.QueryComponent<Light>();
        }
        // A light without a game object, for tests that only need its stored data or its record.
        // Nothing here awakes it, so its record can still have instance ID 0.
        Light& LooseLight()
        {
            Light* light = ObjectModelTests::NewTestObject<Light>();
            loose.push_back(light);
            return *light;
        }
        Texture2D& MakeTexture(int width, int height)
        {
            Texture2D* t = ObjectModelTests::NewTestObject<Texture2D>();
            // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be
            // used in a function that returns a reference.
            EXPECT_TRUE(t->InitTexture(width, height, kTexFormatRGBA32, 0));
            loose.push_back(t);
            return *t;
        }
        std::vector<GameObject*> objects;
        std::vector<Object*> loose;
    };

    // Turns each callback into a sign and the light's name, so one vector comparison checks the
    // kind, the light and the order of events: "+A" then "-A" means A was added, then removed.
    struct RecordingListener : LightManager::LightListener
    {
        void OnLightAdded(Light& light) override { events.push_back("+" + std::string(light.GetName())); }
        void OnLightRemoved(Light& light) override { events.push_back("-" + std::string(light.GetName())); }
        void OnLightChanged(Light& light) override { events.push_back("~" + std::string(light.GetName())); }
        std::vector<std::string> events;
    };

    // Counts list entries by component, so a light registered twice shows up as 2, which a plain
    // registered-or-not query would hide.
    size_t CountEntries(const Light& light)
    {
        size_t n = 0;
        for (const LightManager::Entry& e : GetLightManager().GetLights())
            n += e.component == &light ? 1 : 0;
        return n;
    }
}

TEST_F(LightFixture, StoredLightReadsBackThroughTheSerializedFileWriter)
{
    Light& source = LooseLight();
    SharedLightData& d = source.GetWritableData();
    d.m_Type = kLightSpot;
    d.m_Color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    d.m_Intensity = 3.0f;
    d.m_Range = 7.0f;
    d.m_SpotAngle = 50.0f;
    // Kept below the spot angle of 50, because CheckConsistency limits the inner angle to the spot
    // angle and would change a larger value.
    d.m_InnerSpotAngle = 12.0f;
    d.m_Shadows.m_Type = 2;
    d.m_Shadows.m_NormalBias = 1.5f;
    d.m_Shadows.m_CullingMatrixOverride.Get(0, 3) = 4.0f;
    d.m_BakingOutput.lightmapBakeType = 1;
    d.m_BakingOutput.isBaked = true;
    d.m_RenderMode = 1;
    d.m_CullingMask = 0x00FF00FFu;
    d.m_RenderingLayerMask = 6;
    d.m_Lightmapping = 1;
    d.m_AreaSize = Vector2f(2.0f, 3.0f);
    d.m_BounceIntensity = 0.5f;
    d.m_UseColorTemperature = true;
    d.m_ColorTemperature = 4000.0f;
    d.m_BoundingSphereOverride = Vector4f(1, 2, 3, 4);
    d.m_UseBoundingSphereOverride = true;

    Light& target = LooseLight();
    LightTests::CopyThroughSerializedFile(source, target);
    // Fetched after the read, since reading may replace the target's record and would leave an
    // earlier pointer stale.
    const SharedLightData& r = *target.GetSharedData();
    EXPECT_EQ(108, target.GetType()->GetPersistentTypeID());
    EXPECT_EQ(kLightSpot, r.m_Type);
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), r.m_Color);
    EXPECT_FLOAT_EQ(3.0f, r.m_Intensity);
    EXPECT_FLOAT_EQ(7.0f, r.m_Range);
    EXPECT_FLOAT_EQ(50.0f, r.m_SpotAngle);
    EXPECT_FLOAT_EQ(12.0f, r.m_InnerSpotAngle);
    EXPECT_EQ(2, r.m_Shadows.m_Type);
    EXPECT_FLOAT_EQ(1.5f, r.m_Shadows.m_NormalBias);
    EXPECT_FLOAT_EQ(4.0f, r.m_Shadows.m_CullingMatrixOverride.Get(0, 3));
    EXPECT_EQ(1, r.m_BakingOutput.lightmapBakeType);
    EXPECT_TRUE(r.m_BakingOutput.isBaked);
    EXPECT_EQ(1, r.m_RenderMode);
    EXPECT_EQ(0x00FF00FFu, r.m_CullingMask);
    EXPECT_EQ(6u, r.m_RenderingLayerMask);
    EXPECT_EQ(1, r.m_Lightmapping);
    EXPECT_EQ(Vector2f(2.0f, 3.0f), r.m_AreaSize);
    EXPECT_FLOAT_EQ(0.5f, r.m_BounceIntensity);
    EXPECT_TRUE(r.m_UseColorTemperature);
    EXPECT_FLOAT_EQ(4000.0f, r.m_ColorTemperature);
    EXPECT_EQ(Vector4f(1, 2, 3, 4), r.m_BoundingSphereOverride);
    EXPECT_TRUE(r.m_UseBoundingSphereOverride);
}

// Writes one light, then reads its bytes back with the root version of the type tree lowered. Each
// row names the values that the upgrade for that version must produce and, through NaN, those it
// must leave alone.
TEST_F(LightFixture, OldDataTakesTheValuesItsVersionImplied)
{
    struct Case
    {
        int16_t version;
        ColorSpace space;
        int32_t type;
        float intensity;
        float expectedIntensity;
        float expectedInner;       // NaN: as stored (12)
        float expectedCookieSize;  // NaN: as stored (5)
        float expectedTemperature;
    };
    // NaN marks "unchanged" and has to be tested with isnan, since it compares unequal even to
    // itself.
    const float kAsStored = std::nanf("");
    const float defaultInner = SharedLightData::DefaultInnerSpotAngle(40.0f);
    // The rows step down through the versions. Below 9 the inner angle is derived, below 8 the
    // temperature becomes 6570, and at 5 the intensity doubles. In linear space the doubled value
    // is also converted to gamma: 0.1 becomes 0.2, then 0.4845292. An intensity of 0.5 becomes 1,
    // which the conversion leaves at 1, so only the 0.1 rows tell the two spaces apart. At version
    // 2 the cookie size becomes 80, twice the spot angle of 40 set below.
    const Case cases[] = {
        {9, kColorSpaceLinear, kLightSpot, 0.5f, 0.5f, kAsStored, kAsStored, 3000.0f},
        {8, kColorSpaceGamma, kLightSpot, 0.5f, 0.5f, defaultInner, kAsStored, 3000.0f},
        {7, kColorSpaceGamma, kLightSpot, 0.5f, 0.5f, defaultInner, kAsStored, 6570.0f},
        {5, kColorSpaceLinear, kLightSpot, 0.5f, 1.0f, defaultInner, kAsStored, 6570.0f},
        {5, kColorSpaceLinear, kLightSpot, 0.1f, 0.4845292f, defaultInner, kAsStored, 6570.0f},
        {5, kColorSpaceGamma, kLightSpot, 0.1f, 0.2f, defaultInner, kAsStored, 6570.0f},
        {2, kColorSpaceGamma, kLightSpot, 0.5f, 1.0f, defaultInner, 80.0f, 6570.0f},
    };
    for (const Case& c : cases)
    {
        // Has to be active during the read below, because the intensity upgrade depends on the
        // current colour space.
        ColorSpaceScope space(c.space);
        Light& source = LooseLight();
        SharedLightData& d = source.GetWritableData();
        d.m_Type = c.type;
        d.m_Intensity = c.intensity;
        d.m_SpotAngle = 40.0f;
        d.m_InnerSpotAngle = 12.0f;
        d.m_CookieSize = 5.0f;
        d.m_ColorTemperature = 3000.0f;
        // Set to true so that the false expected for versions up to 7 can only come from the
        // upgrade clearing it.
        d.m_UseColorTemperature = true;
        Light& target = LooseLight();
        LightTests::CopyThroughOldTree(source, target, c.version);
        const SharedLightData& r = *target.GetSharedData();
        EXPECT_NEAR(c.expectedIntensity, r.m_Intensity, 1e-5f) << c.version;
        EXPECT_NEAR(std::isnan(c.expectedInner) ? 12.0f : c.expectedInner, r.m_InnerSpotAngle, 1e-4f) << c.version;
        EXPECT_FLOAT_EQ(std::isnan(c.expectedCookieSize) ? 5.0f : c.expectedCookieSize, r.m_CookieSize) << c.version;
        EXPECT_FLOAT_EQ(c.expectedTemperature, r.m_ColorTemperature) << c.version;
        EXPECT_EQ(c.version > 7, r.m_UseColorTemperature) << c.version;
    }
    // The table takes its expected inner angles from DefaultInnerSpotAngle itself, so an error in
    // that function would cancel out there. This fixed value for 30 degrees pins the function
    // down.
    EXPECT_NEAR(21.80208f, SharedLightData::DefaultInnerSpotAngle(30.0f), 1e-4f);
}

TEST_F(LightFixture, OldRectangleLightsTakeTheirRangeFromTheIntensity)
{
    Light& source = LooseLight();
    SharedLightData& d = source.GetWritableData();
    d.m_Type = kLightRectangle;
    d.m_AreaSize = Vector2f(2.0f, 4.0f);
    // Neither case may end with 99, so a range that is read through unchanged fails both.
    d.m_Range = 99.0f;
    for (float intensity : {0.505f, 0.0f})
    {
        // Asks for the writable record again instead of keeping `d`, since a reference to it is
        // only good until the light copies its record. With intensity 0 the formula below would
        // take the root of -1, so that case must yield 0 and not NaN.
        source.GetWritableData().m_Intensity = intensity;
        Light& target = LooseLight();
        LightTests::CopyThroughOldTree(source, target, 8);
        // sqrt(0.505 / 0.005 - 1) * 4 * 0.5 = 20; no intensity gives no range.
        EXPECT_NEAR(intensity != 0.0f ? 20.0f : 0.0f, target.GetRange(), 1e-4f);
    }
}

TEST_F(LightFixture, OldFieldNamesAndTheLightmappedFlagConvert)
{
    Light& source = LooseLight();
    source.GetWritableData().m_Color = ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f);
    source.GetWritableData().m_BounceIntensity = 2.5f;
    Light& colorFilter = LooseLight();
    // Version 9 leaves the other values as stored, so the renamed field is the only thing the
    // reader has to convert. CopyThroughOldTree fails if the tree has no top-level field of the
    // old name.
    LightTests::CopyThroughOldTree(source, colorFilter, 9, "m_Color", "m_ColorFilter");
    EXPECT_EQ(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f), colorFilter.GetColor());
    Light& indirect = LooseLight();
    LightTests::CopyThroughOldTree(source, indirect, 9, "m_BounceIntensity", "m_IndirectIntensity");
    EXPECT_FLOAT_EQ(2.5f, indirect.GetBounceIntensity());

    // Before the baking output existed, the old flag (stored here in the place of "m_DrawHalo")
    // decides between baked and real-time.
    for (bool lightmapped : {true, false})
    {
        source.GetWritableData().m_DrawHalo = lightmapped;
        // Bake type 1 is neither of the expected results, 2 for a lightmapped light and 4 for one
        // that is not, so a value taken from the stored baking output would be noticed.
        source.GetWritableData().m_BakingOutput.lightmapBakeType = 1;
        Light& target = LooseLight();
        LightTests::CopyThroughOldTree(source, target, 6, "m_DrawHalo", "m_ActuallyLightmapped");
        const LightBakingOutput& b = target.GetSharedData()->m_BakingOutput;
        EXPECT_EQ(lightmapped ? 2 : 4, b.lightmapBakeType);
        EXPECT_EQ(2, b.mixedLightingMode);
        EXPECT_EQ(lightmapped, b.isBaked);
        EXPECT_EQ(-1, b.probeOcclusionLightIndex);
    }
}

TEST_F(LightFixture, SettersKeepTheirRanges)
{
    Light& light = MakeLight();
    // A negative intensity is stored as 0; there is no upper limit at the 2 tried next.
    light.SetIntensity(-2.0f);
    EXPECT_EQ(0.0f, light.GetIntensity());
    light.SetIntensity(2.0f);
    EXPECT_EQ(2.0f, light.GetIntensity());

    struct Case
    {
        float value;
        float stored;
        bool warns;
    };
    // Values inside 0..1 are stored silently, and values outside go to the nearer end with a
    // warning. NaN has no nearer end: it must become 1 and warn, which a clamp made only of plain
    // less-than and greater-than tests would miss.
    const Case cases[] = {{0.5f, 0.5f, false}, {1.5f, 1.0f, true}, {-1.0f, 0.0f, true}, {std::nanf(""), 1.0f, true}};
    for (const Case& c : cases)
    {
        // A new capture for each case, so the count covers this one call to the setter.
        LogCapture log;
        light.SetShadowStrength(c.value);
        EXPECT_EQ(c.stored, light.GetShadowStrength()) << c.value;
        // ASSERT, because the code below reads the first message and must not do so when there is
        // none.
        ASSERT_EQ(c.warns ? 1u : 0u, log.Count()) << c.value;
        if (c.warns)
        {
            EXPECT_NE(std::string::npos, log.Messages()[0].find("was clamped to 0..1 range.")) << log.Messages()[0];
        }
    }
}

// Follows the reference counts through a write. The light holds one reference and AddRef makes it
// two, so SetIntensity must copy the record, move the light to the copy and give up its share of
// the old one. That leaves a count of 1 on each record.
TEST_F(LightFixture, ASharedRecordIsCopiedBeforeAWrite)
{
    Light& light = MakeLight();
    light.SetColor(ColorRGBAf(1, 0, 0, 1));
    SharedLightData* held = light.GetSharedData();
    held->AddRef();  // a render job's reference
    // Written straight into the shared record, past GetWritableData, so that the override is
    // already set when the copy is made.
    held->m_UseBoundingSphereOverride = true;

    light.SetIntensity(4.0f);
    SharedLightData* now = light.GetSharedData();
    EXPECT_NE(held, now);
    // The old record still has the default intensity of 1: its other holder must not see the
    // write.
    EXPECT_FLOAT_EQ(1.0f, held->m_Intensity);
    EXPECT_FLOAT_EQ(4.0f, now->m_Intensity);
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), now->m_Color);
    // The copy is invisible to the light's settings: its bounding-sphere override stays on.
    EXPECT_TRUE(now->m_UseBoundingSphereOverride);
    EXPECT_EQ(1, now->refCount.load());
    EXPECT_EQ(1, held->refCount.load());
    // Culling reads the component's current record.
    bool listed = false;
    // An entry stores the record pointer beside the component, so the copy has to update the entry
    // too; otherwise the list would go on pointing at the old record.
    for (const LightManager::Entry& e : GetLightManager().GetLights())
        listed |= e.component == &light && e.light == now;
    EXPECT_TRUE(listed);
    // This is the last reference to the old record, so `held` must not be used after it.
    held->Release();

    // A private record is written in place.
    light.SetIntensity(5.0f);
    EXPECT_EQ(now, light.GetSharedData());
}

TEST_F(LightFixture, ConsistencyClampsAndDropsWrongCookies)
{
    struct Case
    {
        float spot, inner, range;
        float expectedSpot, expectedInner, expectedNearMin;
    };
    // The inner angle is limited by the spot angle after that has been clamped: 250 with a spot
    // angle of 200 ends at 179, not 200. The near plane starts at -1 and rises to a floor that
    // fits a hundredth of the range but at most 0.1: range 0 gives 0, 5 gives 0.05 and 100 gives
    // 0.1.
    const Case cases[] = {
        {0.0f, 0.5f, 0.0f, 1.0f, 0.5f, 0.0f},
        {200.0f, 250.0f, 100.0f, 179.0f, 179.0f, 0.1f},
        {40.0f, -3.0f, 5.0f, 40.0f, 0.0f, 0.05f},
    };
    for (const Case& c : cases)
    {
        // Create hands over a reference that the caller must Release. The checks in this loop are
        // EXPECTs, so a failure still reaches that call.
        SharedLightData* d = SharedLightData::Create(kMemRenderer);
        d->m_SpotAngle = c.spot;
        d->m_InnerSpotAngle = c.inner;
        d->m_Range = c.range;
        d->m_Shadows.m_NearPlane = -1.0f;
        d->CheckConsistency();
        EXPECT_FLOAT_EQ(c.expectedSpot, d->m_SpotAngle) << c.spot;
        EXPECT_FLOAT_EQ(c.expectedInner, d->m_InnerSpotAngle) << c.spot;
        EXPECT_FLOAT_EQ(c.expectedNearMin, d->m_Shadows.m_NearPlane) << c.spot;
        d->Release();
    }

    SharedLightData* d = SharedLightData::Create(kMemRenderer);
    d->m_Type = kLightDisc;
    // The allowed lightmapping values depend on the light type: a disc light turns 4 into 2, while
    // the point light further down turns 3 into 4.
    d->m_Lightmapping = 4;
    d->m_Intensity = -1.0f;
    d->m_Shadows.m_Strength = 3.0f;
    d->CheckConsistency();
    EXPECT_EQ(2, d->m_Lightmapping);
    EXPECT_EQ(0.0f, d->m_Intensity);
    EXPECT_EQ(1.0f, d->m_Shadows.m_Strength);
    // A type beyond the known ones falls back to the disc light instead of being kept.
    d->m_Type = 9;
    d->m_Lightmapping = 3;
    d->CheckConsistency();
    EXPECT_EQ(kLightDisc, d->m_Type);
    d->m_Type = kLightPoint;
    // Set again because the check just before ran for another type and may have changed it.
    d->m_Lightmapping = 3;
    d->CheckConsistency();
    EXPECT_EQ(4, d->m_Lightmapping);

    // A point light's 2D cookie goes silently; a spot light's cookie must be square.
    Texture2D& wide = MakeTexture(256, 128);
    Texture2D& square = MakeTexture(64, 64);
    struct CookieCase
    {
        int32_t type;
        Texture2D* cookie;
        bool kept;
        size_t messages;
    };
    // The non-square texture is dropped for a spot light but kept for a directional one, so the
    // square rule belongs to spot lights alone. The square texture on a point light shows that its
    // cookie goes because of the light type, not its shape.
    const CookieCase cookies[] = {{kLightPoint, &square, false, 0}, {kLightSpot, &wide, false, 1},
        {kLightSpot, &square, true, 0}, {kLightDirectional, &wide, true, 0}};
    for (const CookieCase& c : cookies)
    {
        LogCapture log;
        d->m_Type = c.type;
        // The cookie is held as an instance ID, with 0 for none. It is assigned in every round
        // because the previous check may have cleared it.
        d->m_Cookie = c.cookie->GetInstanceID();
        d->CheckConsistency();
        EXPECT_EQ(c.kept ? c.cookie->GetInstanceID() : 0, d->m_Cookie) << c.type;
        ASSERT_EQ(c.messages, log.Count()) << c.type;
        if (c.messages != 0)
        {
            EXPECT_EQ("Spotlight cookies must be square (width and height must be equal)", log.Messages()[0]);
        }
    }
    d->Release();
}

TEST_F(LightFixture, ALoadedSpotLightsCookieErrorNamesTheLight)
{
    // Loading checks a light before its first awake, so its record has not met the light yet.
    Light& light = LooseLight();
    Texture2D& wide = MakeTexture(256, 128);
    light.GetWritableData().m_Type = kLightSpot;
    light.GetWritableData().m_Cookie = wide.GetInstanceID();
    // Guards the premise: the record has no light ID yet, so the ID in the log entry can only come
    // from the light that runs the check.
    ASSERT_EQ(0, light.GetSharedData()->instanceID);
    LogCapture log;
    light.CheckConsistency();
    EXPECT_EQ(0, light.GetSharedData()->m_Cookie);
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(light.GetInstanceID(), log.Entries()[0].instanceID);
}

TEST_F(LightFixture, OldBakeMasksKeepTheStoredMixedLightingMode)
{
    // A baking output of version 1 stored its bake state as a mask (held here in the place of
    // "occlusionMaskChannel"); a mask without a mixed bit leaves the mixed lighting mode as read.
    struct Case
    {
        int32_t mask;
        int32_t bakeType, mixedMode;
        bool baked;
    };
    // Mask 1 gives bake type 4 and mask 2 gives type 2, both baked, while 0 gives type 4 but not
    // baked. Bit 17 beside bit 0 turns the type into 1 and leaves the mode alone. Masks 4 and 8
    // also give type 1 and set the mode to 1 and 2.
    const Case cases[] = {{1, 4, 0, true}, {2, 2, 0, true}, {0, 4, 0, false}, {1 | (1 << 17), 1, 0, true},
        {4, 1, 1, true}, {8, 1, 2, true}};
    for (const Case& c : cases)
    {
        Light& source = LooseLight();
        LightBakingOutput& out = source.GetWritableData().m_BakingOutput;
        out.occlusionMaskChannel = c.mask;
        // 0 differs from the modes that masks 4 and 8 select, so a mode left as read can be told
        // from one the mask has set.
        out.mixedLightingMode = 0;
        out.probeOcclusionLightIndex = 3;
        Light& target = LooseLight();
        // CopyThroughOldTree can change only the root version and top-level names, whereas this
        // needs the version of a nested type and a field inside it.
        LightTests::CopyThroughEditedTree(source, target, [](TypeTree& tree) {
            bool inBaking = false;
            for (TypeTreeNode& node : tree.data->nodes)
            {
                const std::string name = tree.GetString(node.nameStrOffset);
                if (node.level == 1)
                {
                    // A node's children follow it in the list, so each level 1 node switches the
                    // flag on or off. Without this, a level 2 field of the same name under another
                    // parent would be renamed too.
                    inBaking = name == "m_BakingOutput";
                    if (inBaking)
                        node.version = 1;
                }
                else if (inBaking && node.level == 2 && name == "occlusionMaskChannel")
                    node.nameStrOffset = tree.StoreString("lightmapBakeMask");
            }
        });
        const LightBakingOutput& b = target.GetSharedData()->m_BakingOutput;
        EXPECT_EQ(c.bakeType, b.lightmapBakeType) << c.mask;
        EXPECT_EQ(c.mixedMode, b.mixedLightingMode) << c.mask;
        EXPECT_EQ(c.baked, b.isBaked) << c.mask;
        // The stored index 3 and the mask value held in the channel field must not survive as
        // indices; both end as -1.
        EXPECT_EQ(-1, b.probeOcclusionLightIndex) << c.mask;
        EXPECT_EQ(-1, b.occlusionMaskChannel) << c.mask;
    }
}

TEST_F(LightFixture, FinalColorFollowsTheLinearIntensityRule)
{
    SharedLightData* d = SharedLightData::Create(kMemRenderer);
    d->m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    d->m_Intensity = 2.0f;
    d->ComputeFinalColor(false);
    // Without linear intensity the colour times intensity is converted: 0.5 * 2 = 1 maps to 1.
    EXPECT_FLOAT_EQ(1.0f, d->finalColor.r);
    EXPECT_FLOAT_EQ(2.0f, d->finalColor.a);
    d->ComputeFinalColor(true);
    // Here the colour is converted first and then scaled: 0.5 in gamma is 0.2140411 in linear,
    // times 2 is 0.4280822. The other order gave 1 above.
    EXPECT_NEAR(2.0f * 0.2140411f, d->finalColor.r, 1e-5f);

    d->m_UseColorTemperature = true;
    d->m_ColorTemperature = 3000.0f;
    d->ComputeFinalColor(true);
    const ColorRGBAf warm = d->finalColor;
    d->m_ColorTemperature = 9000.0f;
    d->ComputeFinalColor(true);
    // Colour temperature only counts under the linear rule: blue differs between 3000 and 9000
    // here, while below the same two temperatures must give identical colours.
    EXPECT_NE(warm.b, d->finalColor.b);
    d->ComputeFinalColor(false);
    const ColorRGBAf plain = d->finalColor;
    d->m_ColorTemperature = 3000.0f;
    d->ComputeFinalColor(false);
    EXPECT_EQ(plain, d->finalColor);
    d->Release();
}

TEST_F(LightFixture, ChangingTheLinearIntensityRuleReevaluatesEveryLightWithTheNewRule)
{
    GraphicsSettings* ownSettings = nullptr;
    // Reuses the active settings if there are any; otherwise it installs its own, which the end of
    // the test has to remove again.
    if (GetGraphicsSettingsPtr() == nullptr)
    {
        ownSettings = ObjectModelTests::NewTestObject<GraphicsSettings>();
        SetManagerInContext(kGraphicsSettings, ownSettings);
    }
    GraphicsSettings& settings = *GetGraphicsSettingsPtr();
    const bool savedLinear = settings.GetLightsUseLinearIntensity();
    settings.SetLightsUseLinearIntensity(false);
    Light& enabled = MakeLight("Enabled");
    Light& disabled = MakeLight("Disabled");
    for (Light* light : {&enabled, &disabled})
    {
        light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        light->SetIntensity(2.0f);
        EXPECT_FLOAT_EQ(1.0f, light->GetSharedData()->finalColor.r);
    }
    // A disabled light leaves the manager's list, so an update that walked only that list would
    // miss it.
    disabled.SetEnabled(false);

    // The rule given wins over the active settings' (a settings object being read holds the new one).
    GraphicsSettings::UpdateAllLights(true);
    for (Light* light : {&enabled, &disabled})
        EXPECT_NEAR(2.0f * 0.2140411f, light->GetSharedData()->finalColor.r, 1e-5f) << light->GetName();

    // The saved rule goes back first, then the context lets go of the temporary settings before
    // they are destroyed, so that it never points at a dead object.
    settings.SetLightsUseLinearIntensity(savedLinear);
    if (ownSettings != nullptr)
    {
        SetManagerInContext(kGraphicsSettings, nullptr);
        Object::DestroyObject(ownSettings);
    }
}

// Traces the list order. Creating A, B, C gives C, B, A, and adding A again moves it to the front:
// A, C, B. Disabling and enabling B then gives B, A, C. The exact event lists need a manager
// without lights from other tests.
TEST_F(LightFixture, ManagerListsEachLightOnceNewestFirstAndTellsListeners)
{
    Light& a = MakeLight("A");
    Light& b = MakeLight("B");
    Light& c = MakeLight("C");
    EXPECT_EQ(&c, GetLightManager().GetLights()[0].component);
    GetLightManager().AddLight(a);
    EXPECT_EQ(&a, GetLightManager().GetLights()[0].component);
    EXPECT_EQ(1u, CountEntries(a));

    RecordingListener listener;
    GetLightManager().AddListener(&listener);
    // The second registration must have no effect: a new listener is told of every listed light
    // once, and a repeat would double those events.
    GetLightManager().AddListener(&listener);
    EXPECT_EQ((std::vector<std::string>{"+A", "+C", "+B"}), listener.events);
    listener.events.clear();

    b.SetColor(ColorRGBAf(0, 1, 0, 1));
    b.SetEnabled(false);
    EXPECT_EQ(0u, CountEntries(b));
    // A light that is not registered never counts as unchanged, so a caller cannot take its
    // record's transform as current.
    EXPECT_FALSE(GetLightManager().IsTransformUnchanged(b));
    b.SetEnabled(true);
    EXPECT_EQ(&b, GetLightManager().GetLights()[0].component);
    EXPECT_EQ((std::vector<std::string>{"~B", "-B", "+B"}), listener.events);
    listener.events.clear();

    // A removed listener gets a removal for each light still listed, so it can undo what it did on
    // adding. The lights themselves stay registered.
    GetLightManager().RemoveListener(&listener);
    EXPECT_EQ((std::vector<std::string>{"-B", "-A", "-C"}), listener.events);
}

TEST_F(LightFixture, AMovedTransformReachesTheRecordBeforeCullingReadsIt)
{
    Light& light = MakeLight();
    Transform* transform = light.GetGameObject().QueryTransform();
    // Clears the change left over from creating the object; without it the light would count as
    // moved before the test moves it.
    GetLightManager().UpdateChangedTransforms();
    EXPECT_TRUE(GetLightManager().IsTransformUnchanged(light));

    transform->SetLocalPosition(Vector3f(1, 2, 3));
    EXPECT_FALSE(GetLightManager().IsTransformUnchanged(light));
    // Moving the transform only marks the light as changed. The record keeps the old position
    // until an update copies it over.
    EXPECT_EQ(Vector3f(0, 0, 0), light.GetSharedData()->GetPosition());
    light.UpdateTransformIfChanged();
    EXPECT_EQ(Vector3f(1, 2, 3), light.GetSharedData()->GetPosition());
    EXPECT_FLOAT_EQ(1.0f, light.GetSharedData()->shaderLightData[0]);
    EXPECT_TRUE(GetLightManager().IsTransformUnchanged(light));

    // The frame's scene update brings moved lights up to date as well.
    transform->SetLocalPosition(Vector3f(4, 5, 6));
    UpdateSceneForRendering();
    EXPECT_EQ(Vector3f(4, 5, 6), light.GetSharedData()->GetPosition());
}

TEST_F(LightFixture, ShutdownDropsTheTransformSystemAndListenersAndStartupRegistersItAgain)
{
    LightManager& manager = GetLightManager();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    manager.Startup();
    const int32_t first = manager.GetTransformSystem();
    ASSERT_GE(first, 0);
    EXPECT_STREQ("LightManager::kSystemTRS", dispatch.GetSystemName(first));
    // The system's index is its bit position in the dispatch's 64-bit masks.
    const uint64_t bit = uint64_t(1) << first;
    for (int interest : {kInterestTranslation, kInterestRotation, kInterestScale})
        EXPECT_NE(0u, dispatch.GetChangeMaskForInterests(1u << interest) & bit) << interest;

    RecordingListener listener;
    manager.AddListener(&listener);
    // `listener` is never removed by hand, so Shutdown has to drop it; a manager that kept it
    // would call a local object after the test ends.
    manager.Shutdown();
    EXPECT_EQ(-1, manager.GetTransformSystem());
    EXPECT_EQ(0u, dispatch.GetRegisteredSystems() & bit);

    // A later start-up watches moved lights through a system of its own; the released listener
    // hears nothing.
    manager.Startup();
    // Not compared with `first`, since nothing requires the new index to be the same or different.
    const int32_t second = manager.GetTransformSystem();
    ASSERT_GE(second, 0);
    EXPECT_NE(0u, dispatch.GetRegisteredSystems() & (uint64_t(1) << second));
    Light& light = MakeLight("Moved");
    EXPECT_TRUE(listener.events.empty());
    manager.UpdateChangedTransforms();
    EXPECT_TRUE(manager.IsTransformUnchanged(light));
    light.GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(1, 0, 0));
    EXPECT_FALSE(manager.IsTransformUnchanged(light));
}

TEST_F(LightFixture, ReferenceRemappingVisitsTheGameObjectCookieAndFlare)
{
    // Records each ID it is asked about and swaps `from` for `to`. With both left at 0 it returns
    // every ID unchanged, which is what the collecting pass needs.
    struct Remap : GenerateIDFunctor
    {
        int32_t GenerateInstanceID(int32_t id, uint32_t) override
        {
            seen.push_back(id);
            return id == from ? to : id;
        }
        std::vector<int32_t> seen;
        int32_t from = 0, to = 0;
    };
    Light& light = MakeLight();
    Texture2D& cookie = MakeTexture(32, 32);
    Texture2D& other = MakeTexture(32, 32);
    light.GetWritableData().m_Cookie = cookie.GetInstanceID();
    SharedLightData* held = light.GetSharedData();
    // With a second holder, a write during the collecting pass would have to copy the record, so
    // the pointer comparison below would reveal it.
    held->AddRef();

    // Collecting references reads every one and writes nothing back.
    Remap collect;
    PPtrRemapTransfer visit(0, &collect, false);
    light.VirtualTransfer(visit);
    EXPECT_NE(collect.seen.end(), std::find(collect.seen.begin(), collect.seen.end(), light.GetGameObjectInstanceID()));
    EXPECT_NE(collect.seen.end(), std::find(collect.seen.begin(), collect.seen.end(), cookie.GetInstanceID()));
    EXPECT_EQ(held, light.GetSharedData());

    // A remapped cookie is written into a private copy; the held record keeps the old one.
    Remap swap;
    swap.from = cookie.GetInstanceID();
    swap.to = other.GetInstanceID();
    PPtrRemapTransfer write(0, &swap, true);
    light.VirtualTransfer(write);
    EXPECT_EQ(other.GetInstanceID(), light.GetSharedData()->m_Cookie);
    EXPECT_EQ(cookie.GetInstanceID(), held->m_Cookie);
    // The game object's ID is not `from`, so the writing pass must leave that reference as it was.
    EXPECT_EQ(&light.GetGameObject(), light.GetGameObjectPtr());
    held->Release();
}

TEST_F(LightFixture, AClonedLightBelongsToTheCloneAndKeepsItsCookie)
{
    Light& light = MakeLight("Original");
    Texture2D& cookie = MakeTexture(32, 32);
    light.GetWritableData().m_Type = kLightSpot;
    light.GetWritableData().m_Cookie = cookie.GetInstanceID();
    light.SetIntensity(3.0f);
    GameObject* clone = dynamic_ludex_cast<GameObject>(CloneObject(light.GetGameObject()));
    ASSERT_NE(nullptr, clone);
    // Handed to the fixture before the next ASSERT, so the clone is destroyed even if that one
    // fails.
    objects.push_back(clone);
    Light* copy = clone->QueryComponent<Light>();
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(clone, copy->GetGameObjectPtr());
    // The clone has a record of its own, so later writes to one light cannot show in the other.
    // The cookie lies outside the cloned object, so its ID stays the same.
    EXPECT_NE(light.GetSharedData(), copy->GetSharedData());
    EXPECT_FLOAT_EQ(3.0f, copy->GetIntensity());
    EXPECT_EQ(cookie.GetInstanceID(), copy->GetSharedData()->m_Cookie);
    EXPECT_TRUE(GetLightManager().IsRegistered(*copy));
}

TEST(LightManagerHashes, SortedPairsFindTheirIndices)
{
    dynamic_array<HashIndexPair> source(kMemTempAlloc), sorted(kMemTempAlloc);
    source.push_back(HashIndexPair{Hash128(5, 1), 10});
    source.push_back(HashIndexPair{Hash128(2, 9), 11});
    source.push_back(HashIndexPair{Hash128(5, 0), 12});
    CopyAndSortByHash(source, sorted);
    ASSERT_EQ(3u, sorted.size());
    // The order goes by the first half of the hash and then by the second: (2, 9), (5, 0), (5, 1),
    // which carry the indices 11, 12, 10.
    EXPECT_EQ(11, sorted[0].index);
    EXPECT_EQ(12, sorted[1].index);
    EXPECT_EQ(10, sorted[2].index);
    // The lookup returns the index stored in the pair, not its place in the array, and needs the
    // sorted array. (2, 8) shares its first half with an entry and must still give -1, as must an
    // empty array.
    EXPECT_EQ(12, FindIndexByHash(sorted, Hash128(5, 0)));
    EXPECT_EQ(11, FindIndexByHash(sorted, Hash128(2, 9)));
    EXPECT_EQ(-1, FindIndexByHash(sorted, Hash128(2, 8)));
    EXPECT_EQ(-1, FindIndexByHash(dynamic_array<HashIndexPair>(kMemTempAlloc), Hash128(1, 1)));
}

// The light's record keeps its cookie's sampling data, which the light set-up binds without the
// texture: its ID, dimension, size and texel size; a light without a cookie keeps none.
TEST_F(LightFixture, TheCookieBindingCarriesTheCookiesSamplingDataToTheLightSetUp)
{
    // Installed before the texture is made, so the cookie's texture ID comes from this device.
    ScopedRecordingGfxDevice device;
    Light& light = MakeLight();
    Texture2D& cookie = MakeTexture(8, 4);
    ASSERT_NE(0u, cookie.GetTextureID());
    light.GetWritableData().m_Type = kLightDirectional;
    light.GetWritableData().m_Cookie = cookie.GetInstanceID();
    // Precalc copies the cookie's data into the record. Assigning m_Cookie alone does not refresh
    // the binding, so it is called again after the cookie is cleared.
    light.Precalc();
    const TextureBindingDesc& binding = light.GetSharedData()->cookieBinding.texture;
    EXPECT_EQ(cookie.GetTextureID(), binding.textureID);
    EXPECT_EQ(kTexDim2D, binding.dimension);
    EXPECT_EQ(8.0f, binding.width);
    EXPECT_EQ(4.0f, binding.height);
    EXPECT_EQ(Vector2f(0.125f, 0.25f), binding.texelSize);

    const int32_t name = PropertyIdFromName("_LightTexture0");
    ShaderPropertySheet sheet(kMemTempAlloc);
    LightUtil::SetMainLightTexture(*light.GetSharedData(), 0, sheet);
    const int texture = sheet.Find(kShaderPropTexture, name);
    ASSERT_GE(texture, 0);
    EXPECT_EQ(cookie.GetTextureID(), sheet.GetTexture(texture).textureId);
    const int texelSize = sheet.Find(kShaderPropVector, PropertyIdFromName("_LightTexture0_TexelSize"));
    ASSERT_GE(texelSize, 0);
    // The vector holds 1/width, 1/height, width and height: for 8 by 4 that is 0.125, 0.25, 8, 4.
    EXPECT_EQ(Vector4f(0.125f, 0.25f, 8.0f, 4.0f), sheet.GetVectorAt(texelSize));

    light.GetWritableData().m_Type = kLightPoint;
    light.GetWritableData().m_Cookie = 0;
    light.Precalc();
    EXPECT_EQ(0u, light.GetSharedData()->cookieBinding.texture.textureID);
    // Without a cookie the sheet keeps what it had for a light type that samples nothing.
    LightUtil::SetMainLightTexture(*light.GetSharedData(), 0, sheet);
    EXPECT_EQ(cookie.GetTextureID(), sheet.GetTexture(sheet.Find(kShaderPropTexture, name)).textureId);
}
