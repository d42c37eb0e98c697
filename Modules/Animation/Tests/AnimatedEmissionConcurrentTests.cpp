// An animated "_EmissionColor" reaches the real-time GI runtime: the renderer's system takes the new
// emission colour (the GI kit runs its own thread).
#include <gtest/gtest.h>

#include "Modules/Animation/AnimationModuleRegistration.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/FastAlbedoUpdates.h"
#include "Runtime/GI/RadiosityData.h"
#include "Runtime/GI/Tests/GIRuntimeTestScopes.h"
#include "Runtime/GI/Tests/GITestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Lightmap settings of the test's own in the manager context, real-time GI supported.
    struct OwnLightmapSettings
    {
        // Saves a copy of the whole manager context before replacing the lightmap settings, so the
        // destructor can put back what was there.
        OwnLightmapSettings()
        {
            saved = GetManagerContextRecord();
            settings = Physics2DTests::Produce<LightmapSettings>();
            SetManagerInContext(kLightmapSettings, settings);
            // The stub answers that real-time GI is supported for whichever bake type is asked
            // about; the previous query is kept for the destructor.
            bakeTypeQuery = SetLightmapBakeTypeQuery([](int32_t, bool* realtime, ScriptingExceptionPtr*) {
                *realtime = true;
            });
        }
        ~OwnLightmapSettings()
        {
            SetLightmapBakeTypeQuery(bakeTypeQuery);
            // The old context returns before the settings are destroyed, so the context never
            // points at a destroyed object.
            GetManagerContextRecord() = saved;
            Object::DestroyObject(settings);
        }
        ManagerContext saved;
        LightmapSettings* settings = nullptr;
        LightmapBakeTypeQuery bakeTypeQuery = nullptr;
    };

    // Sets up two GI systems with their radiosity data and an installed runtime manager for each
    // test. Renderers made by a test are registered in the scene mapping and destroyed in
    // TearDown.
    class AnimatedEmissionConcurrent : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            // Starting from a clean-up gives each test freshly initialised animation bindings,
            // whatever an earlier test left.
            AnimationModule::Cleanup();
            AnimationModule::Initialize();
            // Each id makes one system: Hash128(id, 1) names the system and Hash128(id, 2) its
            // radiosity data, so the mapping and the data record must use the same pair.
            for (uint64_t id : {1, 2})
            {
                GITests::AddSystemWithAtlas(Mapping(), Radiosity(id), Hash128(id, 1));
                m_Manager->GetDataStore().AddPendingRadiosityData(1,
                    GITests::MakeSystemRecord(Hash128(id, 1), Radiosity(id), 4, 4, 4));
            }
            // The radiosity data was queued above under the same number 1 that is passed here, so
            // queuing has to come first.
            m_Manager->OnSceneLoaded(1, nullptr, Mapping());
            SetIEnlighten(m_Manager);
        }
        void TearDown() override
        {
            // The global pointer is cleared before the renderers go, so nothing that happens
            // during their destruction reaches the manager, which is deleted last.
            SetIEnlighten(nullptr);
            for (GameObject* object : m_Objects)
                DestroyObjectHighLevel(object);
            // The records still refer to the destroyed renderers; the lookup is rebuilt from the
            // emptied list to match it.
            Mapping().GetRenderers().clear();
            Mapping().RebuildRendererLookup();
            delete m_Manager;
        }
        EnlightenSceneMapping& Mapping() { return m_Lightmaps.settings->GetEnlightenSceneMapping(); }
        static Hash128 Radiosity(uint64_t id) { return Hash128(id, 2); }
        // Points into the emissive buffer of the second system, the one MakeRenderer uses, so a
        // test reads the current colour on each call. Null when the data or its emissive buffer is
        // missing.
        const float* Emission()
        {
            RadiosityData* data = nullptr;
            m_Manager->FindRadiosityData(Radiosity(2), data);
            return data != nullptr && data->GetEmissiveBuffer() != nullptr
                ? data->GetEmissiveBuffer()->colour
                : nullptr;
        }
        // A mesh renderer in the second GI system, with a real-time lightmap when `lightmapped`.
        MeshRenderer& MakeRenderer(bool lightmapped)
        {
            GameObject& go = CreateGameObject("lit", "Transform", "MeshRenderer", nullptr);
            m_Objects.push_back(&go);
            auto& renderer = *static_cast<MeshRenderer*>(go.QueryComponentByType(TypeOf<MeshRenderer>()));
            // Index word 0 gives the renderer a real-time lightmap; all bits set means it has
            // none.
            renderer.SetLightmapIndexWord(lightmapped ? 0u : 0xFFFFFFFFu);
            EnlightenRendererInformation record;
            record.renderer = PPtr<Object>(&renderer);
            // System IDs count from 0, so 1 is the system made with id 2 in SetUp, whose data
            // Emission reads.
            record.systemId = 1;
            record.instanceHash = Hash128(5, 5);
            Mapping().GetRenderers().push_back(record);
            // The lookup does not follow the list by itself, so it is rebuilt after each added
            // record.
            Mapping().RebuildRendererLookup();
            return renderer;
        }
        // Binds one float attribute as a clip would and writes a single value. The path is empty
        // and the renderer's own transform is the root, so the curve targets that game object.
        void Animate(MeshRenderer& renderer, const char* attribute, float value)
        {
            GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
            GenericBinding binding;
            cache.CreateGenericBinding("", TypeOf<MeshRenderer>(), 0, attribute, false, binding);
            BoundCurve curve;
            // A failed ASSERT returns from this helper only: the value is not written, but the
            // calling test goes on.
            ASSERT_EQ(TypeOf<float>(),
                cache.BindGeneric(binding, *renderer.GetGameObject().QueryComponent<Transform>(), curve))
                << attribute;
            SetBoundCurveFloatValue(curve, value);
        }

        // Members are destroyed in reverse order, so the kit's allocator scope outlives the
        // lightmap settings. The manager is a raw pointer and is deleted in TearDown while both
        // still exist.
        GITests::KitAllocatorScope m_Kit;
        OwnLightmapSettings m_Lightmaps;
        EnlightenRuntimeManager* m_Manager = new EnlightenRuntimeManager();
        std::vector<GameObject*> m_Objects;
    };
}

TEST_F(AnimatedEmissionConcurrent, TheBlueComponentSendsTheWholeEmissionColourToTheGIRuntime)
{
    MeshRenderer& renderer = MakeRenderer(true);
    // Also guards the reads below, which index the returned pointer without a check.
    ASSERT_NE(nullptr, Emission());
    // Red and green only change the renderer's sheet; blue, the last colour component, sends the colour.
    Animate(renderer, "material._EmissionColor.r", 1.0f);
    Animate(renderer, "material._EmissionColor.g", 0.5f);
    EXPECT_TRUE(m_Manager->GetApplyQueue().empty());
    Animate(renderer, "material._EmissionColor.b", 2.0f);
    // One entry, although three components were animated: the colour is sent once, on blue.
    ASSERT_EQ(1u, m_Manager->GetApplyQueue().size());
    EXPECT_NEAR(1.0f, Emission()[0], 1e-4f);
    // Colours arrive in linear space: 0.5 becomes ((0.5 + 0.055) / 1.055)^2.4 = 0.214 on the sRGB
    // curve. A plain power of 2.2 would give 0.218 and miss the tolerance.
    EXPECT_NEAR(0.214f, Emission()[1], 1e-3f);
    // Above 1 the conversion is a plain power: 2^2.2 is about 4.59, where the sRGB formula would
    // give about 4.95.
    EXPECT_NEAR(4.59f, Emission()[2], 1e-2f);

    // Other properties, and renderers without a real-time lightmap, tell the runtime nothing.
    m_Manager->GetApplyQueue().clear();
    Animate(renderer, "material._Color.b", 3.0f);
    // This renderer belongs to the same system as the first, so a wrongly sent 8.0 would show in
    // the buffer checked below.
    MeshRenderer& unlit = MakeRenderer(false);
    Animate(unlit, "material._EmissionColor.b", 8.0f);
    EXPECT_TRUE(m_Manager->GetApplyQueue().empty());
    EXPECT_NEAR(4.59f, Emission()[2], 1e-2f);
}
