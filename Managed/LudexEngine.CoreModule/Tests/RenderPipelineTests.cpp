// The scriptable rendering hooks: pipelines made once per asset and disposed when the asset changes,
// the supported-feature queries on the default and a narrowed record, reflection systems replaced
// and disposed once, and the value records' equality.
#include <cmath>
#include <cstring>

#include "Managed/LudexEngine.CoreModule/RenderPipeline.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using namespace LudexEngine;
using namespace LudexEngine::Rendering;
using LudexEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem;
using LudexEngine::Experimental::Rendering::ScriptableRuntimeReflectionSystemSettings;

namespace RenderPipelineTests
{
    struct CountingPipeline : RenderPipeline
    {
        // No constructor sets the counters; the tests rely on a new object starting at zero.
        int32_t renders;
        int32_t disposals;
        void RenderImpl(ScriptableRenderContext, ostrel::Array<ostrel::Ref<Camera>>*) { ++renders; }
        // A count, where a flag would hide a second disposal.
        void DisposeImpl(bool) { ++disposals; }
    };
    struct CountingAsset : RenderPipelineAsset
    {
        int32_t created;
        // Keeps the newest pipeline reachable after the manager has dropped it, so its counters
        // can still be read.
        ostrel::Ref<CountingPipeline> last;
        RenderPipeline* CreatePipelineImpl()
        {
            ++created;
            last = ostrel::New<CountingPipeline>();
            return last;
        }
    };
    // Supplies its own 2D material.
    struct SpriteAsset : CountingAsset
    {
        ostrel::Ref<Material> sprites;
        // Only this default is overridden; the other getters keep the base asset's answers.
        Material* get_default2DMaterialImpl() { return sprites; }
    };
    struct CountingSystem : System::Object
    {
        int32_t disposals;
        bool TickRealtimeProbes() { return true; }
        void Dispose() { ++disposals; }
    };
}

namespace
{
    using RenderPipelineTests::CountingAsset;
    using RenderPipelineTests::CountingSystem;
    using RenderPipelineTests::SpriteAsset;

    class RenderPipelineTest : public CoreModuleTest
    {
    protected:
        void TearDown() override
        {
            // The manager's state is static. The pipeline is cleaned up first and the asset
            // forgotten next, so that the following test starts with neither.
            RenderPipelineManager::CleanupRenderPipeline();
            RenderPipelineManager::s_CurrentPipelineAsset = nullptr;
            // A test may have installed a narrowed record, so a default one is put back.
            SupportedRenderingFeatures::set_active(ostrel::New<SupportedRenderingFeatures>());
            CoreModuleTest::TearDown();
        }
        static void Loop(RenderPipelineAsset* asset)
        {
            // There are no cameras, and CountingPipeline ignores the context, so its RenderImpl
            // does not read through this pointer.
            RenderPipelineManager::DoRenderLoop_Internal(asset, ostrel::Array<ostrel::Ref<Camera>>::New(0),
                System::IntPtr{reinterpret_cast<void*>(0x1000)});
        }
        static bool ByRef(void (*query)(int32_t, System::IntPtr), int32_t value)
        {
            // 2 is neither false nor true, so a query that writes nothing cannot pass for a yes.
            uint8_t answer = 2;
            query(value, System::IntPtr{&answer});
            return answer == 1;
        }
    };
}

TEST_F(RenderPipelineTest, APipelineIsMadeOncePerAssetAndDisposedWhenTheAssetChanges)
{
    auto* first = NewBound<CountingAsset>();
    auto* second = NewBound<CountingAsset>();
    Loop(first);
    // The asset has not changed, so the pipeline from the first call renders again and created
    // stays at 1.
    Loop(first);
    EXPECT_EQ(1, first->created);
    EXPECT_EQ(2, first->last->renders);
    EXPECT_EQ(first->last.Get(), RenderPipelineManager::get_currentPipeline());

    // The change of asset disposes the first pipeline, and the new one renders within the same
    // call.
    Loop(second);
    EXPECT_EQ(1, first->last->disposals);
    EXPECT_TRUE(first->last->get_disposed());
    EXPECT_EQ(1, second->created);
    EXPECT_EQ(1, second->last->renders);
    // The test still holds the disposed pipeline. Rendering with it must raise, and the message
    // must contain the pipeline's own text.
    const std::string disposed = Raised([&] {
        first->last->InternalRender(ScriptableRenderContext{}, ostrel::Array<ostrel::Ref<Camera>>::New(0));
    });
    EXPECT_EQ("ObjectDisposedException", disposed.substr(0, 23));
    EXPECT_NE(std::string::npos, disposed.find(ostrel::ToUTF8(first->last->ToString()))) << disposed;

    Loop(nullptr);
    EXPECT_TRUE(second->last->get_disposed()) << "no asset: the pipeline goes and nothing renders";
    // Still the single render from the earlier call, since the null asset rendered nothing.
    EXPECT_EQ(1, second->last->renders);
    EXPECT_EQ(nullptr, RenderPipelineManager::get_currentPipeline());

    // Only the native counterpart goes and the managed object remains, so this checks that the
    // manager looks beyond a null pointer. The count of 1 is from the start of the test.
    FakeEngine::DestroyNative(first);
    Loop(first);
    EXPECT_EQ(1, first->created) << "a destroyed asset makes no pipeline";
}

TEST_F(RenderPipelineTest, FeatureQueriesAnswerFromTheActiveRecord)
{
    // The bake types are single bits, and the default record accepts all three. 8 is the next bit
    // and is refused.
    for (int32_t bake : {1, 2, 4})
        EXPECT_TRUE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(bake)) << bake;
    EXPECT_FALSE(SupportedRenderingFeatures::IsLightmapBakeTypeSupported(8));
    // Mixed lighting modes are consecutive numbers and not bits, so 3 is the first one outside.
    for (int32_t mode : {0, 1, 2})
        EXPECT_TRUE(SupportedRenderingFeatures::IsMixedLightingModeSupported(mode)) << mode;
    EXPECT_FALSE(SupportedRenderingFeatures::IsMixedLightingModeSupported(3));
    // Starts outside the valid modes, which shows that the call really writes its answer.
    int32_t fallback = -1;
    SupportedRenderingFeatures::FallbackMixedLightingModeByRef(System::IntPtr{&fallback});
    EXPECT_EQ(2, fallback);
    EXPECT_TRUE(ByRef(&SupportedRenderingFeatures::IsLightmapsModeSupportedByRef, 0));
    EXPECT_TRUE(ByRef(&SupportedRenderingFeatures::IsLightmapsModeSupportedByRef, 1));
    EXPECT_FALSE(ByRef(&SupportedRenderingFeatures::IsLightmapsModeSupportedByRef, 2));

    SupportedRenderingFeatures* narrowed = ostrel::New<SupportedRenderingFeatures>();
    // 5 is 4 + 1, so the bit for 2 is missing.
    narrowed->m_LightmapBakeTypes = 5;
    SupportedRenderingFeatures::set_active(narrowed);
    // The bit for 1 is set, yet the answer is no, because type 1 also depends on type 2. Type 4
    // stands alone and is still supported.
    EXPECT_FALSE(ByRef(&SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef, 1)) << "mixed needs baked";
    EXPECT_TRUE(ByRef(&SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef, 4));
    // The record's mixed lighting modes were not touched. Losing the mixed bake type is enough to
    // refuse mode 0.
    EXPECT_FALSE(ByRef(&SupportedRenderingFeatures::IsMixedLightingModeSupportedByRef, 0));
    SupportedRenderingFeatures::FallbackMixedLightingModeByRef(System::IntPtr{&fallback});
    // The variable held 2 from the earlier call, so 0 was newly written.
    EXPECT_EQ(0, fallback);

    // 7 is 1 + 2 + 4, which brings back all three bake types, so only the default mode set next
    // differs from before.
    narrowed->m_LightmapBakeTypes = 7;
    // This field is numbered differently from the modes: its value 2 selects mode 1 in the check
    // below.
    narrowed->m_DefaultMixedLightingModes = 2;
    SupportedRenderingFeatures::FallbackMixedLightingModeByRef(System::IntPtr{&fallback});
    EXPECT_EQ(1, fallback) << "a supported default decides";
}

TEST_F(RenderPipelineTest, AReplacedReflectionSystemIsDisposedOnce)
{
    auto* wrapper =
        ScriptableRuntimeReflectionSystemSettings::get_Internal_ScriptableRuntimeReflectionSystemSettings_instance();
    // Starts as true, so the expected false must have been written by the call.
    bool ticked = true;
    wrapper->Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(&ticked);
    EXPECT_FALSE(ticked) << "no implementation";

    auto* first = ostrel::New<CountingSystem>();
    auto* second = ostrel::New<CountingSystem>();
    // The cast relies on the interface declared in CountingSystem's class registration, since the
    // C++ struct derives only from System::Object.
    auto set = [](CountingSystem* system) {
        ScriptableRuntimeReflectionSystemSettings::set_Internal_ScriptableRuntimeReflectionSystemSettings_system(
            reinterpret_cast<IScriptableRuntimeReflectionSystem*>(system));
    };
    set(first);
    set(first);
    // Setting the same system twice is not a replacement, so it must not be disposed while still
    // in use.
    EXPECT_EQ(0, first->disposals);
    wrapper->Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(&ticked);
    EXPECT_TRUE(ticked);
    set(second);
    EXPECT_EQ(1, first->disposals);
    set(nullptr);
    // Clearing the system disposes the outgoing one just as a replacement does.
    EXPECT_EQ(1, second->disposals);
}

TEST_F(RenderPipelineTest, AssetDefaultsAnswerNoneUnlessThePipelineSuppliesThem)
{
    // Called by name on the asset as the engine asks for a pipeline's defaults.
    auto get = [](RenderPipelineAsset* asset, const char* name) -> System::Object* {
        // The iteration keeps its position here, and null starts it at the first method.
        void* it = nullptr;
        ostrel::Method* method = nullptr;
        while (ostrel::Method* m = ostrel_api_class_next_method(ostrel::DeclaredClassOf<RenderPipelineAsset>(), &it))
            if (std::strcmp(m->name, name) == 0)
                method = m;
        // An ASSERT macro returns without a value and cannot be used in a lambda that returns an
        // object, so the null case is checked again by hand.
        EXPECT_NE(nullptr, method) << name;
        if (method == nullptr)
            return nullptr;
        OstrelException* exception = nullptr;
        // The method was found on the base asset class. The virtual lookup then picks the override
        // of the actual object, which is how SpriteAsset's material is reached.
        auto* result = reinterpret_cast<System::Object*>(
            ostrel_api_invoke(ostrel_api_object_virtual_method(asset, method), asset, nullptr, &exception));
        EXPECT_EQ(nullptr, exception) << name;
        return result;
    };
    auto* plain = NewBound<CountingAsset>();
    for (const char* name : {"get_defaultMaterial", "get_defaultParticleMaterial", "get_defaultLineMaterial",
             "get_defaultTerrainMaterial", "get_defaultUIMaterial", "get_defaultUIOverdrawMaterial",
             "get_defaultUIETC1SupportedMaterial", "get_default2DMaterial", "get_defaultShader",
             "get_defaultInteractiveShader", "get_defaultInteractiveTransparentShader",
             "get_defaultInteractiveMaskedShader", "get_terrainDetailLitShader", "get_terrainDetailGrassShader",
             "get_terrainDetailGrassBillboardShader", "get_defaultTreeShader", "get_defaultTreeBillboardShader"})
        EXPECT_EQ(nullptr, get(plain, name)) << name;
    // This default is an integer, so invoking it returns a boxed object even when the value is 0.
    System::Object* passIndex = get(plain, "get_terrainBrushPassIndex");
    ASSERT_NE(nullptr, passIndex);
    EXPECT_EQ(0, ostrel::Unbox<int32_t>(passIndex));

    auto* sprites = NewBound<SpriteAsset>();
    sprites->sprites = NewBound<Material>();
    // The override answers with the very object stored in the asset, while the UI material below
    // still gets the base answer.
    EXPECT_EQ(sprites->sprites.Get(), get(sprites, "get_default2DMaterial"));
    EXPECT_EQ(nullptr, get(sprites, "get_defaultUIMaterial"));
}

TEST_F(RenderPipelineTest, TheDirtyReflectionSystemMemberReachesTheEngine)
{
    // Static so that the lambda can use it without a capture; only a captureless lambda converts
    // to a plain function pointer. It is reset below because it keeps its value if the test is
    // repeated.
    static int32_t s_DirtyCalls;
    s_DirtyCalls = 0;
    void (*fake)() = [] { ++s_DirtyCalls; };
    // Registered before the member is invoked, so that the call ends in the counter.
    ostrel_api_add_internal_call(
        "LudexEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings::"
        "ScriptingDirtyReflectionSystemInstance",
        reinterpret_cast<const void*>(fake));
    ostrel::Class* klass = ostrel::DeclaredClassOf<ScriptableRuntimeReflectionSystemSettings>();
    void* it = nullptr;
    ostrel::Method* method = nullptr;
    while (ostrel::Method* m = ostrel_api_class_next_method(klass, &it))
        if (std::strcmp(m->name, "ScriptingDirtyReflectionSystemInstance") == 0)
            method = m;
    ASSERT_NE(nullptr, method);
    OstrelException* exception = nullptr;
    // The member is static and takes no arguments, so both the object and the argument list are
    // null.
    ostrel_api_invoke(method, nullptr, nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(1, s_DirtyCalls);
}

TEST_F(RenderPipelineTest, ValueRecordsCompareAsTheirFields)
{
    // NaN does not equal itself under ==, so a plain comparison of this field would make a record
    // differ from its own copy.
    LODParameters a{0, Vector3{1, 2, 3}, NAN, 5.0f, 720};
    LODParameters b = a;
    EXPECT_TRUE(a.Equals(b)) << "NaN fields of view are equal";
    // Records that compare equal must also share a hash, including when a field is NaN.
    EXPECT_EQ(a.GetHashCodeImpl(), b.GetHashCodeImpl());
    // A difference of one pixel, 721 against 720, in a single field is enough to make them
    // unequal.
    b.m_CameraPixelHeight = 721;
    EXPECT_FALSE(a.Equals(b));
    EXPECT_FALSE(a.EqualsImpl(ostrel::Box(ScriptableRenderContext{}))) << "only a boxed LOD record";
    EXPECT_TRUE(a.EqualsImpl(ostrel::Box(a)));

    const ScriptableRenderContext c{System::IntPtr{reinterpret_cast<void*>(0x10)}};
    EXPECT_TRUE(c.EqualsImpl(ostrel::Box(c)));
    // The same type with a null pointer, so here the field decides and not the type.
    EXPECT_FALSE(c.EqualsImpl(ostrel::Box(ScriptableRenderContext{})));
}

// clang-format off
OSTREL_NAMESPACE(RenderPipelineTests, "CoreModuleTests.dll")

OSTREL_CLASS(RenderPipelineTests::CountingPipeline, LudexEngine::Rendering::RenderPipeline)
{
    // Overrides are listed by the base method's name; the C++ methods behind them carry the Impl
    // suffix.
    OSTREL_FIELDS(renders, disposals)
    OSTREL_OVERRIDES(Render, Dispose)
}
OSTREL_CLASS(RenderPipelineTests::CountingAsset, LudexEngine::Rendering::RenderPipelineAsset)
{
    OSTREL_FIELDS(created, last)
    OSTREL_OVERRIDE(CreatePipeline)
}
// The registered base is CountingAsset, as in C++, so the CreatePipeline override is inherited.
OSTREL_CLASS(RenderPipelineTests::SpriteAsset, RenderPipelineTests::CountingAsset)
{
    OSTREL_FIELDS(sprites)
    OSTREL_OVERRIDE(get_default2DMaterial)
}
OSTREL_CLASS(RenderPipelineTests::CountingSystem, System::Object)
{
    // Both interfaces have to be listed: one is the type the settings accept, the other is the
    // disposal contract.
    OSTREL_IMPLEMENTS(LudexEngine::Experimental::Rendering::IScriptableRuntimeReflectionSystem)
    OSTREL_IMPLEMENTS(System::IDisposable)
    OSTREL_FIELDS(disposals)
    OSTREL_METHODS(TickRealtimeProbes, Dispose)
}
