// The animation tables of lights and cameras: which paths bind, what their values read, and that
// writes go through the components' setters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Tests/RegisteringFakeAnimation.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraAnimationBinding.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightAnimationBinding.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

namespace
{
    // Counts change notices and ignores lights that come and go. The manager is given its address,
    // so a test must remove it before it goes out of scope.
    struct ChangeCounter : LightManager::LightListener
    {
        void OnLightAdded(Light&) override {}
        void OnLightRemoved(Light&) override {}
        void OnLightChanged(Light&) override { ++changes; }
        int changes = 0;
    };

    // Replaces the global animation module with a fake that captures what is registered, and
    // undoes this after each test. A table registers with the module installed at that moment, so
    // clean-up and initialization have to happen on the right side of each swap.
    struct LightCameraAnimationBindingFixture : ::testing::Test
    {
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            installed = &GetAnimationModule();
            // Runs while the original module is still installed, so the tables are withdrawn from
            // it and each test can register the one it needs with the fake.
            CleanupLightAnimationBinding();
            CleanupCameraAnimationBinding();
            SetAnimationModule(&animation);
        }
        void TearDown() override
        {
            for (GameObject* go : made)
                DestroyObjectHighLevel(go);
            // Mirrors SetUp: withdraw from the fake, switch modules, then register again so that
            // later tests find both tables in the original module.
            CleanupLightAnimationBinding();
            CleanupCameraAnimationBinding();
            SetAnimationModule(installed);
            InitializeLightAnimationBinding();
            InitializeCameraAnimationBinding();
        }
        // The name serves as the component type and as the object's name. The object is remembered
        // for TearDown, so tests must not destroy it themselves.
        GameObject& Make(const char* component)
        {
            GameObject& go = CreateGameObject(component, "Transform", component, nullptr);
            made.push_back(&go);
            return go;
        }
        // Binds the path on the target; false when it does not bind.
        bool Bind(IAnimationBinding& binding, Object& target, const char* path, BoundCurve& curve,
            const ClassDescriptor** valueType = nullptr, bool objectReference = false)
        {
            GenericBinding generic;
            generic.isObjectReference = objectReference;
            // Binding takes two steps: the path is resolved without a target, then BindProperty
            // gives the index and value type for this target. Either step can refuse.
            if (!binding.ResolvePath(path, objectReference, generic))
                return false;
            curve = BoundCurve();
            // Reads and writes are later given the curve alone, so it has to carry the target and
            // the binding.
            curve.targetObject = &target;
            curve.customBinding = &binding;
            const ClassDescriptor* type = binding.BindProperty(target, generic, curve.propertyIndex);
            if (valueType != nullptr)
                *valueType = type;
            return type != nullptr;
        }

        IAnimation* installed = nullptr;
        RegisteringFakeAnimation animation;
        std::vector<GameObject*> made;
    };
}

TEST_F(LightCameraAnimationBindingFixture, LightPathsBindInTableOrderWithTheirValueTypes)
{
    InitializeLightAnimationBinding();
    ASSERT_NE(nullptr, animation.registered);
    EXPECT_EQ(TypeOf<Light>(), animation.registeredType);
    EXPECT_EQ(25, animation.registeredBindingType);
    Light& light = *Make("Light").QueryComponent<Light>();
    const char* const paths[] = {"m_Color.r", "m_Color.g", "m_Color.b", "m_Color.a", "m_CookieSize", "m_DrawHalo",
        "m_Intensity", "m_Range", "m_Shadows.m_Strength", "m_Shadows.m_Bias", "m_Shadows.m_NormalBias",
        "m_Shadows.m_NearPlane", "m_SpotAngle", "m_ColorTemperature"};
    // The position in the list is the expected property index, so reordering the paths breaks the
    // test. Index 5, the halo switch, is the one bool.
    for (int i = 0; i < 14; ++i)
    {
        BoundCurve curve;
        const ClassDescriptor* type = nullptr;
        ASSERT_TRUE(Bind(*animation.registered, light, paths[i], curve, &type)) << paths[i];
        EXPECT_EQ(i, curve.propertyIndex) << paths[i];
        EXPECT_EQ(i == 5 ? TypeOf<bool>() : TypeOf<float>(), type) << paths[i];
    }
    BoundCurve curve;
    // A colour binds by channel only; the bare name does not resolve to a value.
    EXPECT_FALSE(Bind(*animation.registered, light, "m_Color", curve));
    // The same path bound as a float above, so the object-reference flag alone makes it fail.
    EXPECT_FALSE(Bind(*animation.registered, light, "m_Intensity", curve, nullptr, true));
}

TEST_F(LightCameraAnimationBindingFixture, LightWritesGoThroughTheLightsSetters)
{
    InitializeLightAnimationBinding();
    IAnimationBinding& binding = *animation.registered;
    Light& light = *Make("Light").QueryComponent<Light>();
    light.SetColor(ColorRGBAf(0.25f, 0.75f, 1.0f, 1.0f));
    ChangeCounter counter;
    GetLightManager().AddListener(&counter);
    // A render job holds the record: writes copy it.
    SharedLightData* held = light.GetSharedData();
    // The extra reference makes the record shared, so the first write has to give the light a copy
    // of its own.
    held->AddRef();

    BoundCurve green;
    ASSERT_TRUE(Bind(binding, light, "m_Color.g", green));
    binding.WriteFloat(green, 0.5f);
    EXPECT_EQ(ColorRGBAf(0.25f, 0.5f, 1.0f, 1.0f), light.GetColor());
    EXPECT_EQ(0.5f, binding.ReadFloat(green));
    EXPECT_GE(counter.changes, 1);
    // The light has moved to another record with green 0.5, while the held one keeps 0.75.
    EXPECT_NE(held, light.GetSharedData());
    EXPECT_EQ(0.75f, held->m_Color.g);
    // Gives back the reference taken above; the record may be freed here, so it is not used again.
    held->Release();

    // Written values go through the range rule and the consistency check; the spot angle's
    // derived cotangent follows.
    struct Write
    {
        const char* path;
        float value;
        float stored;
    };
    // Negative range and cookie size are stored as 0 and a spot angle of 500 as 179, while 2.5 and
    // 0.5 are in range and stay as written.
    for (const Write& w :
        {Write{"m_Range", -2.0f, 0.0f}, Write{"m_CookieSize", -1.0f, 0.0f}, Write{"m_SpotAngle", 500.0f, 179.0f},
            Write{"m_Intensity", 2.5f, 2.5f}, Write{"m_Shadows.m_Bias", 0.5f, 0.5f}})
    {
        BoundCurve curve;
        ASSERT_TRUE(Bind(binding, light, w.path, curve)) << w.path;
        binding.WriteFloat(curve, w.value);
        EXPECT_EQ(w.stored, binding.ReadFloat(curve)) << w.path;
    }
    // Relies on the 179 degrees stored in the loop: half of that is 89.5 degrees, with a cotangent
    // of about 0.0087.
    EXPECT_NEAR(1.0f / std::tan(179.0f * 0.5f * 3.14159265f / 180.0f), light.GetSharedData()->spotCotangent, 1e-4f);

    BoundCurve halo;
    ASSERT_TRUE(Bind(binding, light, "m_DrawHalo", halo));
    // A bool is animated as a float. 0.002 turns it on and 0.0005 turns it off although it is not
    // zero, so the threshold lies between them. The halo handle appears and vanishes with the
    // value.
    binding.WriteFloat(halo, 0.002f);
    EXPECT_EQ(1.0f, binding.ReadFloat(halo));
    EXPECT_NE(0, light.GetHaloHandle());
    binding.WriteFloat(halo, 0.0005f);
    EXPECT_EQ(0.0f, binding.ReadFloat(halo));
    EXPECT_EQ(0, light.GetHaloHandle());

    // The colour temperature is animated as the kelvin value it stores.
    BoundCurve temperature;
    ASSERT_TRUE(Bind(binding, light, "m_ColorTemperature", temperature));
    binding.WriteFloat(temperature, 4500.0f);
    EXPECT_EQ(4500.0f, light.GetSharedData()->m_ColorTemperature);
    EXPECT_EQ(4500.0f, binding.ReadFloat(temperature));
    // The counter is a local, so the manager must let go of it before the test returns.
    GetLightManager().RemoveListener(&counter);
}

TEST_F(LightCameraAnimationBindingFixture, PhysicalCamerasTakeTheirFieldOfViewFromTheLens)
{
    InitializeCameraAnimationBinding();
    ASSERT_NE(nullptr, animation.registered);
    EXPECT_EQ(TypeOf<Camera>(), animation.registeredType);
    EXPECT_EQ(37, animation.registeredBindingType);
    IAnimationBinding& binding = *animation.registered;
    Camera& camera = *Make("Camera").QueryComponent<Camera>();
    BoundCurve fov;
    BoundCurve focal;
    ASSERT_TRUE(Bind(binding, camera, "field of view", fov));
    ASSERT_TRUE(Bind(binding, camera, "m_FocalLength", focal));
    EXPECT_EQ(1, focal.propertyIndex);

    binding.WriteFloat(fov, 45.0f);
    EXPECT_FLOAT_EQ(45.0f, camera.GetFieldOfView());
    camera.SetProjectionMatrixMode(kProjectionMatrixPhysical);
    // Taken after the switch to the physical mode, so it is the angle given by the lens and the
    // baseline for the checks below.
    const float lensFov = binding.ReadFloat(fov);
    binding.WriteFloat(fov, 10.0f);
    // The write of 10 has no effect, because in this mode the angle follows the lens.
    EXPECT_FLOAT_EQ(lensFov, binding.ReadFloat(fov));
    // Doubling the focal length narrows the view, so the angle read next must fall below the
    // baseline.
    binding.WriteFloat(focal, 2.0f * camera.GetFocalLength());
    EXPECT_LT(binding.ReadFloat(fov), lensFov);
    EXPECT_FLOAT_EQ(binding.ReadFloat(fov), camera.GetFieldOfView());
}
