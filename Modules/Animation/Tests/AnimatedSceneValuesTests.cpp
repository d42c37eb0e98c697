// A clip built from curves at run time, bound to a small scene and written back frame by frame:
// a transform, a UI panel's anchored position, a sprite renderer's colour, material properties,
// material slots, sorting order and shadow flag, line and trail widths, and a script's fields,
// with the change notifications of the write-back; the module's start-up and the script tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationModuleRegistration.h"
#include "Modules/Animation/AnimatorCurveBindings.h"
#include "Modules/Animation/AnimatorSkinMatrices.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/Public/AnimationModule.h"
#include "Modules/Animation/RendererMaterialAnimationBinding.h"
#include "Modules/Animation/SpriteRendererAnimationBinding.h"
#include "Modules/Animation/Tests/KinetraTestSupport.h"
#include "Modules/Animation/kinetra/ClipSampling.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/LineParameters.h"
#include "Runtime/Graphics/LineParametersAnimationBinding.h"
#include "Runtime/Graphics/LineRenderer.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererAnimationBinding.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/TrailRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoBehaviourAnimationBinding.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CRC32.h"

namespace AnimatedScripts
{
    // Fields a clip animates; counts the animation system's change notifications.
    struct Gauge : LudexEngine::MonoBehaviour
    {
        // These three fields cover the plain value kinds a script curve can bind to: float, int
        // and bool. The attribute string in a binding has to match the field name exactly, so
        // renaming one also means changing the strings in the tests below.
        float level;
        int32_t steps;
        bool lit;
        // Declared as the base class Object, so an object-reference curve must refuse it. The next
        // field names a concrete native class and must bind.
        ostrel::Ref<LudexEngine::Object> anything;
        ostrel::Ref<LudexEngine::GameObject> target;
        // Static, so Gauge and DerivedGauge instances add to the same counter. SetUp sets it to
        // zero, and the frame loop compares it before and after a write rather than against an
        // absolute count.
        static inline int s_Applied = 0;
        // Found as a script method through the method list below. The write-back calls it after it
        // has changed a field of the script.
        void OnDidApplyAnimationProperties() { ++s_Applied; }
    };
    // Adds no members on purpose. It shows that inherited fields bind, and it gives a second
    // script class that is a Gauge without being the same class.
    struct DerivedGauge : Gauge
    {
    };
}

// The assembly name here must equal kScriptTestAssembly, because ScriptFor looks the classes up
// under that name.
OSTREL_NAMESPACE(AnimatedScripts, "AnimationScriptTests.dll")

// clang-format off
OSTREL_CLASS(AnimatedScripts::Gauge, LudexEngine::MonoBehaviour)
{
    // The static counter is left out of this list, as it belongs to the test and is no instance
    // field that a curve could target.
    OSTREL_FIELDS(level, steps, lit, anything, target)
    OSTREL_METHODS(OnDidApplyAnimationProperties)
}
// No field list is repeated here, so "level", "steps" and "lit" can be found for this class only
// by way of its base.
OSTREL_CLASS(AnimatedScripts::DerivedGauge, AnimatedScripts::Gauge)
{
}
// clang-format on

namespace
{
    // Passed both to the manager made in SetUp and to the class lookup in ScriptFor, so the two
    // cannot drift apart.
    const char* const kScriptTestAssembly = "AnimationScriptTests.dll";

    // Builds a straight line from one value to the other over the time 0 to 1. From 2 to 4, for
    // example, it reads 2.5 at time 0.25 and 3 at 0.5, which lets the tests state expected values
    // as simple formulas.
    AnimationCurve LinearFloatCurve(float from, float to)
    {
        AnimationCurve curve;
        Keyframe a(0.0f, from), b(1.0f, to);
        // A cubic segment is straight when both of its inner tangents equal the slope between the
        // keys. The keys are one second apart, so that slope is just the difference. With other
        // tangents the curve would ease in and out and the values between the keys would no longer
        // match the formulas.
        a.outSlope = b.inSlope = to - from;
        curve.AddKey(a);
        curve.AddKey(b);
        return curve;
    }

    // Gives each test a freshly started animation module, its own script manager, and a list of
    // created objects that TearDown destroys. A test that makes an object without a helper has to
    // add its instance ID to the list itself.
    class AnimatedSceneValuesTest : public ::testing::Test
    {
    protected:
        // Runs once for the whole suite, before the first SetUp, since making a script manager and
        // looking up script classes need a running managed runtime.
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            // Earlier suites may have replaced the cache: start the module afresh.
            AnimationModule::Cleanup();
            // Initialize leaves an already started module as it is, so without the Cleanup before
            // it a cache from another suite, with its registrations, would stay in place.
            AnimationModule::Initialize();
            // Has to follow the module start, because the cache that receives the registration
            // below exists only after it.
            RectTransformAnimationBinding::Initialize();
            // Get may return null, in which case nothing is registered. The panel test would then
            // fail on the customType it expects for the anchored position.
            if (RectTransformPropertyBinding* rect = RectTransformAnimationBinding::Get())
                GetGenericAnimationBindingCache()->RegisterIAnimationBinding(TypeOf<UI::RectTransform>(),
                    RectTransformAnimationBinding::kBindingType, rect);
            kinetra::InitializeMuscleCurveNames();
            // Made before any test asks for a script class, and kept in m_Mono because TearDown
            // destroys it by hand, apart from the object list.
            m_Mono = Physics2DTests::NewModuleMonoManager(kScriptTestAssembly);
            // The counter is static and would otherwise carry its total over from the previous
            // test.
            AnimatedScripts::Gauge::s_Applied = 0;
        }
        void TearDown() override
        {
            // Goes backwards so that children, made after their parents, are destroyed first. Each
            // object is looked up by ID instead of through a stored pointer, so one that has
            // already gone along with another object is found as null and skipped.
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                if (Object* object = Object::FindInstanceIDInMemory(*it, false))
                    DestroyObjectHighLevel(object);
            // Comes after the loop so that the behaviours and scripts of the test are gone before
            // their manager is.
            Object::DestroyObject(m_Mono);
            kinetra::CleanupMuscleCurveNames();
        }

        // Makes an object with the given transform class and at most one further component,
        // records it for TearDown, and attaches it to the parent if there is one. Pass
        // "RectTransform" to get a UI panel; the result is still queried as a Transform.
        GameObject& NewObject(const char* name, const char* transformClass, Transform* parent,
            const char* component = nullptr)
        {
            // The component names form a list ended by a null pointer. Without a component, the
            // null default ends the list right after the transform class.
            GameObject& go = CreateGameObject(name, transformClass, component, nullptr);
            m_Objects.push_back(go.GetInstanceID());
            if (parent != nullptr)
                go.QueryComponent<Transform>()->SetParent(parent, false);
            return go;
        }
        // Makes a script asset for one of the classes above. The instance ID of the returned
        // script is what a binding stores, so a test keeps the pointer and uses it for both the
        // behaviour and the binding.
        MonoScript* ScriptFor(const char* className)
        {
            MonoScript* script = CreateMonoScriptForClass(
                Scripting::FindClassInAssembly(kScriptTestAssembly, "AnimatedScripts", className));
            m_Objects.push_back(script->GetInstanceID());
            return script;
        }
        // Adds the native behaviour first and then gives it its script. Managed may be called on
        // the behaviour only after this, as it reads the script instance.
        MonoBehaviour& AddScript(GameObject& go, MonoScript* script)
        {
            auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            behaviour->SetScript(script);
            return *behaviour;
        }
        // The cast is unchecked. It holds for behaviours running Gauge or DerivedGauge, the latter
        // having the same fields, and for no other script class.
        static AnimatedScripts::Gauge& Managed(MonoBehaviour& behaviour)
        {
            return *reinterpret_cast<AnimatedScripts::Gauge*>(behaviour.GetInstance());
        }
        // Makes the binding a clip would hold for a script field. The path is empty because the
        // tests hand the target transform to the bind call directly. Set objectReference for
        // fields to be bound with BindPPtrGeneric, and leave it off for number and bool fields.
        GenericBinding ScriptBinding(MonoScript* script, const char* attribute, bool objectReference = false)
        {
            GenericBinding binding;
            GetGenericAnimationBindingCache()->CreateGenericBinding("", TypeOf<MonoBehaviour>(),
                script->GetInstanceID(), attribute, objectReference, binding);
            return binding;
        }

        // Created in SetUp and destroyed in TearDown for every test.
        MonoManager* m_Mono = nullptr;
        // Instance IDs in order of creation, which TearDown relies on when it walks the list
        // backwards.
        std::vector<int32_t> m_Objects;
    };
}

// Walks the module through start, repeated start, clean-up, repeated clean-up and restart,
// checking what is installed after each step.
TEST_F(AnimatedSceneValuesTest, ModuleStartUpInstallsTheCacheAndTheInterfaceOnce)
{
    ASSERT_TRUE(AnimationModule::IsInitialized());
    IAnimation* animation = &GetAnimationModule();
    GenericAnimationBindingCache* cache = GetGenericAnimationBindingCache();
    ASSERT_TRUE(animation->IsRegistered());
    ASSERT_NE(nullptr, cache);
    // A second start must be harmless: the same interface object and the same cache remain, so
    // pointers taken earlier stay valid and registrations are kept.
    AnimationModule::Initialize();
    EXPECT_EQ(animation, &GetAnimationModule());
    EXPECT_EQ(cache, GetGenericAnimationBindingCache());

    // Registrations through the interface reach the cache.
    GenericBinding sprite;
    // Neither the fixture nor this test registers a provider for sprites. The custom type found
    // here can therefore come only from the module's own start-up.
    cache->CreateGenericBinding("", TypeOf<SpriteRenderer>(), 0, "m_Sprite", true, sprite);
    EXPECT_EQ(SpriteRendererAnimationBinding::kBindingType, sprite.customType);

    // Start-up also installs the skin matrix function as a hook. The clean-up below has to take it
    // out again and the restart has to put it back.
    EXPECT_EQ(&CalculateAnimatorSkinMatrices, GetAnimatorSkinMatricesHook());

    // After this the interface can still be asked for and reports that it is not registered,
    // whereas the cache getter returns null. The local cache pointer must not be used from here
    // on.
    AnimationModule::Cleanup();
    EXPECT_FALSE(GetAnimationModule().IsRegistered());
    EXPECT_EQ(nullptr, GetGenericAnimationBindingCache());
    EXPECT_EQ(nullptr, GetAnimatorSkinMatricesHook());
    AnimationModule::Cleanup();
    EXPECT_FALSE(GetAnimationModule().IsRegistered()) << "a clean-up without start-up does nothing";
    // Starting again after a clean-up must work fully, and SetUp depends on it for every test.
    AnimationModule::Initialize();
    EXPECT_TRUE(GetAnimationModule().IsRegistered());
    EXPECT_EQ(&CalculateAnimatorSkinMatrices, GetAnimatorSkinMatricesHook());
}

// Script fields are found by the class of the binding's script. The test covers which fields bind,
// how values are converted on writing, object references, the cases that stay unbound, and the
// rebuilding of the tables.
TEST_F(AnimatedSceneValuesTest, ScriptFieldsBindThroughTheirScriptClassTable)
{
    GameObject& go = NewObject("gauge", "Transform", nullptr);
    MonoScript* derivedScript = ScriptFor("DerivedGauge");
    MonoScript* baseScript = ScriptFor("Gauge");
    // The object runs only the derived script, so the base script's bindings below succeed only if
    // the lookup accepts subclasses.
    MonoBehaviour& behaviour = AddScript(go, derivedScript);
    AnimatedScripts::Gauge& gauge = Managed(behaviour);
    Transform& transform = *go.QueryComponent<Transform>();
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();

    struct Case
    {
        const char* attribute;
        int32_t bindType;
        const ClassDescriptor* valueType;
    };
    // Expected results for each attribute. "m_Enabled" stays unbound because no provider for it is
    // registered in this test; the next test registers one and the same attribute then binds.
    const Case cases[] = {
        {"level", kBindFloat, TypeOf<float>()},
        {"steps", kBindInt, TypeOf<int>()},
        {"lit", kBindBool, TypeOf<bool>()},
        {"m_Enabled", kUnbound, nullptr},  // a native field of the behaviour, not a script field
        {"missing", kUnbound, nullptr},
    };
    // A binding made for the base script finds the derived behaviour too.
    for (MonoScript* script : {derivedScript, baseScript})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.attribute);
            BoundCurve curve;
            // BindGeneric returns the type of the bound value, or null when nothing matched. The
            // curve must agree with it by holding either a real bind type or kUnbound.
            EXPECT_EQ(c.valueType, cache.BindGeneric(ScriptBinding(script, c.attribute), transform, curve));
            EXPECT_EQ(c.bindType, curve.bindType);
            if (c.bindType != kUnbound)
            {
                // The target is the native behaviour, not its managed instance, although the value
                // itself lives in the latter.
                EXPECT_EQ(&behaviour, curve.targetObject);
            }
        }
    }

    BoundCurve level, steps, lit;
    cache.BindGeneric(ScriptBinding(derivedScript, "level"), transform, level);
    cache.BindGeneric(ScriptBinding(derivedScript, "steps"), transform, steps);
    cache.BindGeneric(ScriptBinding(derivedScript, "lit"), transform, lit);
    // The setter reports whether the stored value changed. The first write of 0.75 returns true
    // and the repeated one false, which is what lets a write-back skip needless notifications.
    EXPECT_TRUE(SetBoundCurveFloatValue(level, 0.75f));
    EXPECT_FALSE(SetBoundCurveFloatValue(level, 0.75f));
    // An int field takes the rounded value: 2.5 is stored as 3, where cutting off the fraction or
    // rounding to even would give 2.
    EXPECT_TRUE(SetBoundCurveFloatValue(steps, 2.5f));
    EXPECT_TRUE(SetBoundCurveFloatValue(lit, 1.0f));
    EXPECT_EQ(0.75f, gauge.level);
    EXPECT_EQ(3, gauge.steps);
    EXPECT_TRUE(gauge.lit);
    EXPECT_EQ(0.75f, GetBoundCurveFloatValue(level));

    // Object references: a field of a native class binds; one of type Object does not.
    BoundCurve target, anything;
    // For references the returned type is the native class the field is declared with, here
    // GameObject.
    EXPECT_EQ(TypeOf<GameObject>(),
        cache.BindPPtrGeneric(ScriptBinding(derivedScript, "target", true), transform, target));
    EXPECT_EQ(kBindScriptObjectReference, target.bindType);
    EXPECT_EQ(nullptr, cache.BindPPtrGeneric(ScriptBinding(derivedScript, "anything", true), transform, anything));
    // A reference that was never set reads as instance ID 0, the same value that clears it further
    // down.
    EXPECT_EQ(0, GetBoundCurveObjectReference(target));
    GameObject& other = NewObject("other", "Transform", nullptr);
    // As with floats, the first write reports a change and the same ID again does not.
    EXPECT_TRUE(SetBoundCurveObjectReference(target, other.GetInstanceID()));
    EXPECT_FALSE(SetBoundCurveObjectReference(target, other.GetInstanceID()));
    EXPECT_EQ(other.GetInstanceID(), GetBoundCurveObjectReference(target));
    // The curve deals in instance IDs, but the field must end up holding the managed wrapper of
    // that object, since script code reads it as a managed reference.
    EXPECT_EQ(Scripting::GetManagedWrapper(&other), reinterpret_cast<ScriptingObjectPtr>(gauge.target.Get()));
    EXPECT_TRUE(SetBoundCurveObjectReference(target, 0));
    EXPECT_EQ(nullptr, gauge.target.Get());

    // No script, or no behaviour of the script's class on the object: unbound.
    GameObject& plain = NewObject("plain", "Transform", nullptr);
    // Shared by the two failing binds below, both of which are judged by the null they return.
    BoundCurve unbound;
    EXPECT_EQ(nullptr,
        cache.BindGeneric(ScriptBinding(derivedScript, "level"), *plain.QueryComponent<Transform>(), unbound));
    GenericBinding noScript = ScriptBinding(derivedScript, "level");
    // The object does have a matching behaviour, so the missing script ID alone must be enough to
    // prevent the binding.
    noScript.script = 0;
    EXPECT_EQ(nullptr, cache.BindGeneric(noScript, transform, unbound));

    // Tables of script classes are rebuilt after the managed classes were discarded.
    cache.ClearScriptBindingTables();
    BoundCurve again;
    EXPECT_EQ(TypeOf<float>(), cache.BindGeneric(ScriptBinding(derivedScript, "level"), transform, again));
    // The behaviour and its instance are unchanged, so the rebuilt table must lead to the very
    // same field address as before.
    EXPECT_EQ(level.targetPtr, again.targetPtr);
}

// Once a provider is registered for behaviours, native properties such as the enabled flag bind
// too, and they must reach the behaviour that runs the binding's script.
TEST_F(AnimatedSceneValuesTest, ACustomScriptCurveBindsTheBehaviourOfItsOwnScript)
{
    MonoBehaviourPropertyBinding::Create();
    ASSERT_NE(nullptr, MonoBehaviourPropertyBinding::Get());
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
    // Must come before ScriptBinding is called: the custom type is chosen when the binding is
    // created, so a provider registered later would not be picked up by it.
    cache.RegisterIAnimationBinding(TypeOf<MonoBehaviour>(), MonoBehaviourPropertyBinding::kBindingType,
        MonoBehaviourPropertyBinding::Get());
    GameObject& go = NewObject("gauges", "Transform", nullptr);
    MonoScript* baseScript = ScriptFor("Gauge");
    MonoScript* derivedScript = ScriptFor("DerivedGauge");
    // The base script is added first on purpose. A lookup that simply took the first behaviour on
    // the object would hit this one and disable the wrong script.
    MonoBehaviour& first = AddScript(go, baseScript);
    MonoBehaviour& second = AddScript(go, derivedScript);
    Transform& transform = *go.QueryComponent<Transform>();

    const GenericBinding binding = ScriptBinding(derivedScript, "m_Enabled");
    ASSERT_EQ(MonoBehaviourPropertyBinding::kBindingType, binding.customType);
    BoundCurve curve;
    EXPECT_EQ(TypeOf<bool>(), cache.BindGeneric(binding, transform, curve));
    EXPECT_EQ(&second, curve.targetObject);
    // Zero means false for a bool property. The checks that follow make sure the other behaviour
    // stays enabled.
    SetBoundCurveFloatValue(curve, 0.0f);
    EXPECT_FALSE(second.GetEnabled());
    EXPECT_TRUE(first.GetEnabled());

    // A script that no behaviour of the object runs binds nothing.
    GameObject& plain = NewObject("plain", "Transform", nullptr);
    // This object has a behaviour, but of the base class. A Gauge is not a DerivedGauge, so the
    // match works from base script to derived behaviour and not the other way round.
    AddScript(plain, baseScript);
    BoundCurve none;
    EXPECT_EQ(nullptr, cache.BindGeneric(binding, *plain.QueryComponent<Transform>(), none));
}

// Takes the whole route of an animated value: curves are compiled into a clip, its bindings are
// resolved against a hierarchy, the clip is sampled, and the samples are written to the scene.
TEST_F(AnimatedSceneValuesTest, ClipBuiltFromCurvesMovesAPanelFrameByFrame)
{
    // root (script) ─ panel (RectTransform), badge (SpriteRenderer), mover.
    GameObject& rootObject = NewObject("root", "Transform", nullptr);
    Transform& root = *rootObject.QueryComponent<Transform>();
    MonoScript* script = ScriptFor("Gauge");
    MonoBehaviour& behaviour = AddScript(rootObject, script);
    GameObject& panelObject = NewObject("panel", "RectTransform", &root);
    auto& panel = *static_cast<UI::RectTransform*>(panelObject.QueryComponent<Transform>());
    GameObject& badgeObject = NewObject("badge", "Transform", &root, "SpriteRenderer");
    SpriteRenderer& badge = *static_cast<SpriteRenderer*>(badgeObject.QueryComponentByType(TypeOf<SpriteRenderer>()));
    Transform& mover = *NewObject("mover", "Transform", &root).QueryComponent<Transform>();

    AnimationClip& clip = *Physics2DTests::Produce<AnimationClip>();
    m_Objects.push_back(clip.GetInstanceID());
    AnimationCurveTpl<Vector3f> move(kMemAnimation);
    KeyframeTpl<Vector3f> start(0.0f, Vector3f(0, 0, 0)), end(1.0f, Vector3f(1, 2, 0));
    // Tangents for a straight line, as in LinearFloatCurve: over one second x runs as t and y as
    // 2t.
    start.outSlope = end.inSlope = Vector3f(1, 2, 0);
    move.AddKey(start);
    move.AddKey(end);
    clip.AddPositionCurve(move, "mover");
    clip.AddFloatCurve(LinearFloatCurve(0.0f, 100.0f), "panel", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
    clip.AddFloatCurve(LinearFloatCurve(1.0f, 0.0f), "badge", TypeOf<SpriteRenderer>(), "m_Color.a");
    // An empty path means the root object itself. The script is given as well, because the type
    // MonoBehaviour alone does not say which class has the field "level".
    clip.AddFloatCurve(LinearFloatCurve(2.0f, 4.0f), "", TypeOf<MonoBehaviour>(), "level",
        PPtr<MonoScript>::FromInstanceID(script->GetInstanceID()));
    // Turns the added curves into the sampled form and the binding list; both are read right after
    // this.
    clip.EnsureCompiled();
    ASSERT_TRUE(clip.HasMuscleClip());
    const dynamic_array<GenericBinding>& generic = clip.GetBindingConstant().genericBindings;
    // Four bindings carry six values: the position is one binding with three components, and the
    // three float curves have one value each.
    ASSERT_EQ(4u, generic.size());

    // The clip's bindings as an animator reads them: one position value, then the float values.
    kinetra_test::RecordingAllocator heap;
    std::vector<animator::TransformBinding> transformBindings;
    std::vector<GenericBinding> floatBindings;
    const int32_t transformID = TypeOf<Transform>()->GetPersistentTypeID();
    for (const GenericBinding& binding : generic)
    {
        // Splits transform bindings from the rest and keeps the order within each group. The frame
        // loop relies on this order when it matches sampled floats to floatBindings by index.
        if (binding.typeID == transformID)
            transformBindings.push_back(animator::TransformBinding{binding.path, binding.attribute});
        else
            floatBindings.push_back(binding);
    }
    ASSERT_EQ(1u, transformBindings.size());
    ASSERT_EQ(3u, floatBindings.size());
    EXPECT_EQ(RectTransformAnimationBinding::kBindingType, floatBindings[0].customType);
    // The sprite renderer's colour binds through its stored fields, not the sprite provider.
    EXPECT_EQ(0, floatBindings[1].customType);
    EXPECT_EQ(0, floatBindings[2].customType);

    kinetra::clip::AnimationSetBindings* animationSet = kinetra::clip::CreateAnimationSetBindings(0, heap);
    // Describes the four animated values: entry 0 is the position and entries 1 to 3 are floats.
    // The first number of an entry runs over the whole set, while the last counts within its type,
    // so entry 2 is {2, float, 1}.
    animationSet->constant = kinetra::CreateValueArrayConstant(kinetra::kLastType, 4, heap);
    animationSet->constant->m_ValueArray[0] = kinetra::ValueConstant{0, kinetra::kPositionType, 0};
    for (uint32_t i = 0; i < 3; ++i)
        animationSet->constant->m_ValueArray[i + 1] = kinetra::ValueConstant{i + 1, kinetra::kFloatType, i};
    // An avatar constant made from null parts is enough here, since the clip moves plain
    // transforms that are found by path.
    kinetra::animation::AvatarConstant* avatar = kinetra::animation::CreateAvatarConstant(nullptr, nullptr, nullptr,
        nullptr, nullptr, -1, kinetra::IdentityXform(), heap);
    animator::ClipBindingSet set;
    // The set holds bare pointers into the two vectors, so neither may grow or go away before the
    // bindings have been created from it.
    set.floatBindingCount = uint32_t(floatBindings.size());
    set.floatBindings = floatBindings.data();
    set.transformBindingCount = 1;
    // Equal to the number of transform bindings, so the moving position at index 0 lies before the
    // constant ones and there are none of those.
    set.firstConstantTransformBinding = 1;
    set.transformBindings = transformBindings.data();
    set.animationSet = animationSet;
    animator::AnimatorBindings* bindings = animator::CreateAnimatorBindings(set, root, *avatar, false, heap);
    ASSERT_NE(nullptr, bindings);
    // Checked before any sampling, so that a path or attribute that failed to resolve shows up
    // here by its index and not as a wrong value later.
    for (uint32_t i = 0; i < bindings->floatCurveCount; ++i)
        EXPECT_NE(kUnbound, bindings->floatCurves[i].bindType) << i;
    EXPECT_EQ(&mover, bindings->transformCurves[0].targetObject);

    const kinetra::clip::ClipMuscleConstant& muscle = *clip.GetMuscleClip();
    // Sampling has its own allocator, separate from the one for the bindings. The memory and
    // output made from it have to be given back to it.
    kinetra::memory::HeapAllocator sampling(kMemAnimation);
    kinetra::clip::ClipMemory* memory = kinetra::clip::CreateClipMemory(*muscle.m_Clip, sampling);
    kinetra::clip::ClipOutput* output = kinetra::clip::CreateClipOutput(*muscle.m_Clip, sampling);
    // Refers to storage inside the bindings and serves as the buffer for every frame, so it must
    // not be used after they are destroyed.
    kinetra::ValueArray& values = *bindings->defaultValues->values;
    for (int frame = 0; frame <= 4; ++frame)
    {
        SCOPED_TRACE(frame);
        const float t = 0.25f * float(frame);
        kinetra::clip::SampleClipCurves(*muscle.m_Clip, t, *memory, *output);
        // The sampled output is a flat row of floats: 0 to 2 are the position and 3 to 5 the float
        // curves in binding order. They are copied into the typed arrays that the write functions
        // read.
        values.m_PositionValues[0] = kinetra::Float3(output->values[0], output->values[1], output->values[2]);
        for (uint32_t i = 0; i < 3; ++i)
            values.m_FloatValues[i] = output->values[3 + i];
        // Taken anew in each frame because the level changes in every one of them: 2, 2.5, 3, 3.5
        // and 4.
        const int appliedBefore = AnimatedScripts::Gauge::s_Applied;
        // Floats and transforms are written by separate calls, and both are needed for the checks
        // below.
        animator::WriteFloatValues(*bindings, values);
        animator::WriteTransformValues(*bindings, values, nullptr, 0);

        // At frame 1, for example, t is 0.25: the panel is at x = 25, the badge's alpha is 0.75,
        // the level is 2.5 and the mover stands at (0.25, 0.5).
        EXPECT_NEAR(100.0f * t, panel.GetAnchoredPosition().x, 1e-3f);
        EXPECT_NEAR(1.0f - t, badge.GetColor().a, 1e-5f);
        EXPECT_NEAR(2.0f + 2.0f * t, Managed(behaviour).level, 1e-5f);
        EXPECT_NEAR(t, mover.GetLocalPosition().x, 1e-5f);
        EXPECT_NEAR(2.0f * t, mover.GetLocalPosition().y, 1e-5f);
        // The script hears of its changed field once per write.
        EXPECT_EQ(appliedBefore + 1, AnimatedScripts::Gauge::s_Applied);
    }
    // The same values again change nothing and notify nobody.
    const int applied = AnimatedScripts::Gauge::s_Applied;
    // The buffer still holds the values of the last frame, at t = 1, so each of them equals what
    // the scene already has.
    animator::WriteFloatValues(*bindings, values);
    EXPECT_EQ(applied, AnimatedScripts::Gauge::s_Applied);

    // Released in reverse order of creation, each with the allocator that made it.
    kinetra::clip::DestroyClipOutput(output, sampling);
    kinetra::clip::DestroyClipMemory(memory, sampling);
    animator::DestroyAnimatorBindings(bindings, heap);
    kinetra::animation::DestroyAvatarConstant(avatar, heap);
    kinetra::clip::DestroyAnimationSetBindings(animationSet, heap);
}

// A sprite is swapped by an object-reference curve that goes through a provider instead of writing
// the stored field, so that the renderer's own handling of a new sprite takes place.
TEST_F(AnimatedSceneValuesTest, SpriteCurvesSwapTheRenderersSpriteThroughItsSetter)
{
    GameObject& badgeObject = NewObject("badge", "Transform", nullptr, "SpriteRenderer");
    SpriteRenderer& badge = *static_cast<SpriteRenderer*>(badgeObject.QueryComponentByType(TypeOf<SpriteRenderer>()));
    Transform& transform = *badgeObject.QueryComponent<Transform>();
    Sprite* wide = Physics2DTests::Produce<Sprite>();
    // 200 by 100 pixels at 100 pixels per unit gives 2 by 1 units. The second sprite is far
    // smaller, so a size taken over from it would be noticed.
    wide->Initialize(Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100.0f);
    Sprite* small = Physics2DTests::Produce<Sprite>();
    small->Initialize(Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 100.0f);
    m_Objects.push_back(wide->GetInstanceID());
    m_Objects.push_back(small->GetInstanceID());
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();

    // Only the object-reference curve of "m_Sprite" belongs to the sprite renderer's provider.
    struct Case
    {
        const char* attribute;
        bool objectReference;
        uint8_t customType;
    };
    // A custom type of 0 means that no provider claimed the attribute. "m_Sprites" checks that the
    // whole name is compared and not just its beginning.
    for (const Case& c :
        {Case{"m_Sprite", true, SpriteRendererAnimationBinding::kBindingType}, Case{"m_Sprite", false, 0},
            Case{"m_Color.r", true, 0}, Case{"m_Color.r", false, 0}, Case{"m_Sprites", true, 0}})
    {
        GenericBinding binding;
        cache.CreateGenericBinding("", TypeOf<SpriteRenderer>(), 0, c.attribute, c.objectReference, binding);
        EXPECT_EQ(c.customType, binding.customType) << c.attribute << " " << c.objectReference;
    }

    GenericBinding spriteBinding;
    cache.CreateGenericBinding("", TypeOf<SpriteRenderer>(), 0, "m_Sprite", true, spriteBinding);
    BoundCurve curve;
    // Binding reports the type Sprite. The curve must be bound here, since all later steps read
    // and write through it.
    ASSERT_EQ(TypeOf<Sprite>(), cache.BindPPtrGeneric(spriteBinding, transform, curve));
    EXPECT_EQ(0, GetBoundCurveObjectReference(curve));

    // Writes go through the setter: the first sprite sets the drawing size, later ones keep it.
    SetBoundCurveObjectReference(curve, wide->GetInstanceID());
    EXPECT_EQ(wide, badge.GetSprite());
    EXPECT_EQ(Vector2f(2, 1), badge.GetSize());
    EXPECT_EQ(wide->GetInstanceID(), GetBoundCurveObjectReference(curve));
    // The small sprite measures 0.16 units each way, yet the size stays at 2 by 1.
    SetBoundCurveObjectReference(curve, small->GetInstanceID());
    EXPECT_EQ(small, badge.GetSprite());
    EXPECT_EQ(Vector2f(2, 1), badge.GetSize());
    // Keys naming something other than a sprite (a damaged clip) leave the renderer alone.
    for (int32_t other : {badgeObject.GetInstanceID(), 987654321})
    {
        // One ID belongs to a live object of the wrong type, the other to nothing this test has
        // made. Both must be ignored, unlike 0 further down, which clears the sprite.
        SetBoundCurveObjectReference(curve, other);
        EXPECT_EQ(small, badge.GetSprite()) << other;
    }

    // Float access of the sprite curve reads 0 and writes nothing, not even a colour channel.
    const ColorRGBAf colour = badge.GetColor();
    EXPECT_EQ(0.0f, GetBoundCurveFloatValue(curve));
    // The curve is bound to a reference, so a float has no meaning for it. Both the sprite and the
    // colour are compared, to show that the write did not land in a neighbouring property.
    SetBoundCurveFloatValue(curve, 0.25f);
    EXPECT_EQ(small, badge.GetSprite());
    EXPECT_EQ(colour, badge.GetColor());

    SetBoundCurveObjectReference(curve, 0);
    EXPECT_EQ(nullptr, badge.GetSprite());
    EXPECT_EQ(0, GetBoundCurveObjectReference(curve));
}

// Attributes starting with "material." address shader properties. The test checks how such names
// are parsed, then that writes go to the renderer's own sheet.
TEST_F(AnimatedSceneValuesTest, MaterialCurvesWriteTheRenderersOwnPropertySheet)
{
    namespace material = RendererMaterialAnimationBinding;
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
    struct Case
    {
        const char* attribute;
        bool objectReference;
        bool binds;
        int component;
        uint32_t kind;
    };
    // The last letter selects the component: "a" and "w" both give 3, one as a colour and the
    // other as a vector, while a name without a suffix is a plain float. Refused are an unknown
    // letter, two letters, an empty property name, a reference curve and a wrong prefix.
    for (const Case& c : {Case{"material._Color.a", false, true, 3, material::kColorComponent},
             Case{"material._MainTex_ST.w", false, true, 3, material::kVectorComponent},
             Case{"material._Glossiness", false, true, 0, material::kFloat},
             Case{"material._Color.q", false, false, 0, 0}, Case{"material._Color.rg", false, false, 0, 0},
             Case{"material.", false, false, 0, 0}, Case{"material..r", false, false, 0, 0},
             Case{"material._Color.r", true, false, 0, 0}, Case{"materials._Color", false, false, 0, 0}})
    {
        GenericBinding binding;
        cache.CreateGenericBinding("", TypeOf<SpriteRenderer>(), 0, c.attribute, c.objectReference, binding);
        EXPECT_EQ(c.binds ? material::kBindingType : 0, binding.customType) << c.attribute;
        // Component and kind are packed into the attribute only for this binding type, so they are
        // not decoded for any other. The check above has already reported a mismatch.
        if (!c.binds || binding.customType != material::kBindingType)
            continue;
        EXPECT_EQ(c.component, material::ComponentOf(binding.attribute)) << c.attribute;
        EXPECT_EQ(c.kind, material::KindOf(binding.attribute)) << c.attribute;
    }

    GameObject& go = NewObject("tinted", "Transform", nullptr, "SpriteRenderer");
    Renderer& renderer = *static_cast<Renderer*>(go.QueryComponentByType(TypeOf<SpriteRenderer>()));
    Transform& transform = *go.QueryComponent<Transform>();
    // Creates and resolves a float binding in one step and returns null if either the name or the
    // target does not fit.
    const auto bind = [&](const char* attribute, BoundCurve& curve) {
        GenericBinding binding;
        cache.CreateGenericBinding("", TypeOf<SpriteRenderer>(), 0, attribute, false, binding);
        return cache.BindGeneric(binding, transform, curve);
    };
    BoundCurve green, glossiness;
    ASSERT_EQ(TypeOf<float>(), bind("material._Color.g", green));
    ASSERT_EQ(TypeOf<float>(), bind("material._Glossiness", glossiness));
    // Nothing set and no material has the property: reads 0 and creates no sheet.
    EXPECT_EQ(0.0f, GetBoundCurveFloatValue(green));
    EXPECT_EQ(nullptr, renderer.GetCustomProperties());

    // The first write creates the sheet and the second adds to it, so both properties must be
    // readable afterwards.
    SetBoundCurveFloatValue(glossiness, 0.25f);
    SetBoundCurveFloatValue(green, 0.5f);
    ASSERT_NE(nullptr, renderer.GetCustomProperties());
    const ShaderPropertySheet& sheet = renderer.GetCustomProperties()->sheet;
    // Find returns an index, and a negative one when the property is absent, so the index is
    // checked before it is used.
    const int color = sheet.Find(kShaderPropVector, PropertyIdFromName("_Color"));
    ASSERT_GE(color, 0);
    // A curve for one channel has to store the whole vector. No material supplies the other
    // channels here, so they are filled with 0.
    EXPECT_EQ(Vector4f(0, 0.5f, 0, 0), sheet.GetVectorAt(color)) << "gamma space: stored as given";
    EXPECT_EQ(0.5f, GetBoundCurveFloatValue(green));
    EXPECT_EQ(0.25f, GetBoundCurveFloatValue(glossiness));
    EXPECT_NE(0u, sheet.GetHash());
}

// Reading falls back to the material when the renderer has no value of its own, and that must work
// for a material that was never loaded from a file.
TEST_F(AnimatedSceneValuesTest, MaterialCurvesReadAMaterialMadeAtRunTime)
{
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
    GameObject& go = NewObject("tinted", "Transform", nullptr, "SpriteRenderer");
    Renderer& renderer = *static_cast<Renderer*>(go.QueryComponentByType(TypeOf<SpriteRenderer>()));
    Material* made = Physics2DTests::Produce<Material>();
    m_Objects.push_back(made->GetInstanceID());
    // Objects made at run time have negative instance IDs, so a lookup that took only positive IDs
    // for valid would miss this material.
    ASSERT_LT(made->GetInstanceID(), 0);
    // All four channels differ, so reading the wrong component cannot give the expected 0.75 by
    // accident.
    made->SetColor(PropertyIdFromName("_Color"), ColorRGBAf(0.1f, 0.75f, 0.2f, 1.0f));
    made->SetFloat(PropertyIdFromName("_Glossiness"), 0.4f);
    // The count comes first, because a slot has to exist before a material can be put into it.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(made->GetInstanceID(), 0);
    const auto bind = [&](const char* attribute, BoundCurve& curve) {
        GenericBinding binding;
        cache.CreateGenericBinding("", TypeOf<SpriteRenderer>(), 0, attribute, false, binding);
        return cache.BindGeneric(binding, *go.QueryComponent<Transform>(), curve);
    };
    BoundCurve green, glossiness;
    ASSERT_EQ(TypeOf<float>(), bind("material._Color.g", green));
    ASSERT_EQ(TypeOf<float>(), bind("material._Glossiness", glossiness));
    // No value of the renderer's own: the curves read the material's.
    EXPECT_EQ(0.75f, GetBoundCurveFloatValue(green));
    EXPECT_FLOAT_EQ(0.4f, GetBoundCurveFloatValue(glossiness));
    EXPECT_EQ(nullptr, renderer.GetCustomProperties());
}

// A masked sprite's own mask flag, not its material's, is what a material curve reads.
TEST_F(AnimatedSceneValuesTest, MaterialCurvesReadAMaskedSpritesOwnMaskFlag)
{
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
    GameObject& go = NewObject("masked", "Transform", nullptr, "SpriteRenderer");
    SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(go.QueryComponentByType(TypeOf<SpriteRenderer>()));
    Material* made = Physics2DTests::Produce<Material>();
    m_Objects.push_back(made->GetInstanceID());
    // Set to 0 so that it differs from the sprite's own flag once the mask is switched on; the
    // source of the value read is then plain.
    made->SetFloat(PropertyIdFromName("_MaskInteractionEnabled"), 0.0f);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(made->GetInstanceID(), 0);
    Sprite* sprite = Physics2DTests::Produce<Sprite>();
    sprite->Initialize(Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 100.0f);
    m_Objects.push_back(sprite->GetInstanceID());
    renderer.SetSprite(sprite);
    GenericBinding binding;
    cache.CreateGenericBinding("", TypeOf<SpriteRenderer>(), 0, "material._MaskInteractionEnabled", false, binding);
    BoundCurve curve;
    ASSERT_EQ(TypeOf<float>(), cache.BindGeneric(binding, *go.QueryComponent<Transform>(), curve));
    EXPECT_EQ(0.0f, GetBoundCurveFloatValue(curve));
    // Changes the renderer only, with the material still at 0. The curve bound before the change
    // must report 1, so the value is looked up at each read and not kept from binding time.
    renderer.SetMaskInteraction(1);
    EXPECT_EQ(1.0f, GetBoundCurveFloatValue(curve));
}

// Follows curves for renderer, line and trail fields from the clip to the components, here through
// single bound curves instead of a full set of animator bindings.
TEST_F(AnimatedSceneValuesTest, RendererFieldCurvesFollowASampledClip)
{
    // These providers must be in place before the clip is compiled and bound, as its bindings are
    // expected to carry their custom types.
    RendererAnimationBinding::Initialize();
    LineParametersAnimationBinding::Initialize();
    TrailRendererParametersAnimationBinding::Initialize();
    GameObject& root = NewObject("root", "Transform", nullptr);
    Transform& rootTransform = *root.QueryComponent<Transform>();
    GameObject& badgeObject = NewObject("badge", "Transform", &rootTransform, "SpriteRenderer");
    auto& badge = *static_cast<Renderer*>(badgeObject.QueryComponentByType(TypeOf<SpriteRenderer>()));
    GameObject& lineObject = NewObject("line", "Transform", &rootTransform, "LineRenderer");
    auto& line = *static_cast<LineRenderer*>(lineObject.QueryComponentByType(TypeOf<LineRenderer>()));
    GameObject& trailObject = NewObject("trail", "Transform", &rootTransform, "TrailRenderer");
    auto& trail = *static_cast<TrailRenderer*>(trailObject.QueryComponentByType(TypeOf<TrailRenderer>()));
    badge.SetReceiveShadows(true);

    AnimationClip& clip = *Physics2DTests::Produce<AnimationClip>();
    m_Objects.push_back(clip.GetInstanceID());
    // The value is 5t - 2.5, which begins and ends on a half so that both ends test the rounding.
    clip.AddFloatCurve(LinearFloatCurve(-2.5f, 2.5f), "badge", TypeOf<SpriteRenderer>(), "m_SortingOrder");
    clip.AddFloatCurve(LinearFloatCurve(1.0f, 0.0f), "badge", TypeOf<SpriteRenderer>(), "m_ReceiveShadows");
    clip.AddFloatCurve(LinearFloatCurve(1.0f, 3.0f), "line", TypeOf<LineRenderer>(), "m_Parameters.widthMultiplier");
    clip.AddFloatCurve(LinearFloatCurve(0.5f, 1.5f), "trail", TypeOf<TrailRenderer>(), "m_Parameters.widthMultiplier");
    clip.EnsureCompiled();
    ASSERT_TRUE(clip.HasMuscleClip());
    const dynamic_array<GenericBinding>& generic = clip.GetBindingConstant().genericBindings;
    ASSERT_EQ(4u, generic.size());
    // Listed in the order in which the curves were added; targets, curves and the sampled values
    // use the same index.
    const uint8_t expectedTypes[] = {RendererAnimationBinding::kPropertyBindingType,
        RendererAnimationBinding::kPropertyBindingType, LineParametersAnimationBinding::kBindingType,
        TrailRendererParametersAnimationBinding::kBindingType};
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
    // The bind call takes the target's own transform, so the clip's paths are resolved by hand
    // here. The badge appears twice because two curves animate it.
    Transform* targets[] = {badgeObject.QueryComponent<Transform>(), badgeObject.QueryComponent<Transform>(),
        lineObject.QueryComponent<Transform>(), trailObject.QueryComponent<Transform>()};
    BoundCurve curves[4];
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectedTypes[i], generic[i].customType) << i;
        // Stops the test on failure, since the loop below would otherwise write through an unbound
        // curve.
        ASSERT_NE(nullptr, cache.BindGeneric(generic[i], *targets[i], curves[i])) << i;
    }
    // The sorting order is stepped, the rest interpolated.
    EXPECT_EQ(1, generic[0].customFlags);
    EXPECT_EQ(0, generic[2].customFlags);

    // A geometry job still holds the line's parameters: the first animated write copies them.
    LineParameters* held = line.GetSharedParameters();
    // The extra reference makes the parameters shared. A write may then not change them in place,
    // and the renderer has to move to a copy of its own.
    LineBuilder::RetainParameters(held);

    const kinetra::clip::ClipMuscleConstant& muscle = *clip.GetMuscleClip();
    kinetra::memory::HeapAllocator sampling(kMemAnimation);
    kinetra::clip::ClipMemory* memory = kinetra::clip::CreateClipMemory(*muscle.m_Clip, sampling);
    kinetra::clip::ClipOutput* output = kinetra::clip::CreateClipOutput(*muscle.m_Clip, sampling);
    // Time, then the expected order (rounded half up), shadows, line and trail widths.
    struct Frame
    {
        float time;
        int16_t order;
        bool receiveShadows;
        float lineWidth, trailWidth;
    };
    // The order is 5t - 2.5 rounded: -2.5 gives -2, 0 stays 0, 2 stays 2, and 2.5 gives 3. The
    // shadow curve is 1 - t, still 0.1 at time 0.9 and so still true, and false only at the end.
    // The widths at 0.9 are 1 + 1.8 = 2.8 and 0.5 + 0.9 = 1.4.
    for (const Frame& f : {Frame{0.0f, -2, true, 1.0f, 0.5f}, Frame{0.5f, 0, true, 2.0f, 1.0f},
             Frame{0.9f, 2, true, 2.8f, 1.4f}, Frame{1.0f, 3, false, 3.0f, 1.5f}})
    {
        SCOPED_TRACE(f.time);
        kinetra::clip::SampleClipCurves(*muscle.m_Clip, f.time, *memory, *output);
        for (uint32_t i = 0; i < 4; ++i)
            SetBoundCurveFloatValue(curves[i], output->values[i]);
        EXPECT_EQ(f.order, badge.GetSortingOrder());
        EXPECT_EQ(f.receiveShadows, badge.GetReceiveShadows());
        EXPECT_NEAR(f.lineWidth, line.GetParameters().widthMultiplier, 1e-5f);
        EXPECT_NEAR(f.trailWidth, trail.GetParameters().widthMultiplier, 1e-5f);
        // No tolerance is allowed, because reading gives back the stored whole number and not the
        // sampled value.
        EXPECT_NEAR(float(f.order), GetBoundCurveFloatValue(curves[0]), 0.0f);
        EXPECT_NEAR(f.lineWidth, GetBoundCurveFloatValue(curves[2]), 1e-5f);
    }
    EXPECT_NE(held, line.GetSharedParameters());
    // The old block keeps its width of 1, while the renderer's copy has reached 3. Written in
    // place, it would show 3 as well.
    EXPECT_EQ(1.0f, held->widthMultiplier);
    // Gives back the reference taken above, and only after the last read through the pointer.
    LineBuilder::ReleaseParameters(held);
    kinetra::clip::DestroyClipOutput(output, sampling);
    kinetra::clip::DestroyClipMemory(memory, sampling);
}

// Covers the limits of the renderer's provider: malformed slot paths, extreme values for order and
// shadow flag, and slots beyond the material count.
TEST_F(AnimatedSceneValuesTest, RendererValueEdgesAndMaterialSlots)
{
    RendererAnimationBinding::Initialize();
    GenericAnimationBindingCache& cache = *GetGenericAnimationBindingCache();
    GameObject& go = NewObject("badge", "Transform", nullptr, "SpriteRenderer");
    auto& renderer = *static_cast<Renderer*>(go.QueryComponentByType(TypeOf<SpriteRenderer>()));
    Transform& transform = *go.QueryComponent<Transform>();
    // Returns null when no provider claims the attribute, so that a fallback to the stored fields
    // cannot pass for success. The cast is needed because all returns of a lambda must have the
    // same type.
    const auto bind = [&](const char* attribute, bool objectReference, BoundCurve& curve) {
        GenericBinding binding;
        cache.CreateGenericBinding("", TypeOf<SpriteRenderer>(), 0, attribute, objectReference, binding);
        if (binding.customType == 0)
            return static_cast<const ClassDescriptor*>(nullptr);
        return objectReference
            ? cache.BindPPtrGeneric(binding, transform, curve)
            : cache.BindGeneric(binding, transform, curve);
    };

    // Which paths bind, and as what.
    struct PathCase
    {
        const char* attribute;
        bool objectReference;
        const ClassDescriptor* type;
    };
    // Overwritten by each case in turn; what counts there is the returned type.
    BoundCurve scratch;
    // Slot 12 binds although the renderer has no such slot, because the count matters only when
    // writing. 4294967296 is 2 to the power of 32 and would turn into slot 0 if cut down to 32
    // bits, so it must be refused like the negative indices.
    for (const PathCase& c : {PathCase{"m_Materials.Array.data[0]", true, TypeOf<Material>()},
             PathCase{"m_Materials.Array.data[12]", true, TypeOf<Material>()},
             PathCase{"m_Materials.Array.data[-1]", true, nullptr},
             PathCase{"m_Materials.Array.data[-2]", true, nullptr},
             PathCase{"m_Materials.Array.data[4294967296]", true, nullptr},
             PathCase{"m_Materials.Array.data[0]", false, nullptr}, PathCase{"m_Materials.Array.data[0", true, nullptr},
             PathCase{"m_Material.Array.data[0]", true, nullptr}, PathCase{"m_SortingOrder", false, TypeOf<int>()},
             PathCase{"m_SortingOrder", true, nullptr}, PathCase{"m_ReceiveShadows", false, TypeOf<bool>()}})
        EXPECT_EQ(c.type, bind(c.attribute, c.objectReference, scratch)) << c.attribute << " " << c.objectReference;

    // Rounding of the order (half up) and the dead band of the shadow flag.
    BoundCurve order, shadows;
    // Both curves get the same number in each case below, which tests the two conversions side by
    // side.
    ASSERT_NE(nullptr, bind("m_SortingOrder", false, order));
    ASSERT_NE(nullptr, bind("m_ReceiveShadows", false, shadows));
    struct ValueCase
    {
        float value;
        int16_t order;
        bool receive;
    };
    // Rounding half up takes 2.5 to 3 and -2.5 to -2. For the flag, 0.0005 is close enough to zero
    // to be false while -0.0011 is true, so the sign plays no part. 40000 does not fit 16 bits and
    // wraps to 40000 - 65536 = -25536.
    for (const ValueCase& c : {ValueCase{2.5f, 3, true}, ValueCase{-2.5f, -2, true}, ValueCase{0.0005f, 0, false},
             ValueCase{-0.0011f, -0, true}, ValueCase{40000.0f, int16_t(40000), true}})
    {
        SetBoundCurveFloatValue(order, c.value);
        SetBoundCurveFloatValue(shadows, c.value);
        EXPECT_EQ(c.order, renderer.GetSortingOrder()) << c.value;
        EXPECT_EQ(c.receive, renderer.GetReceiveShadows()) << c.value;
        // The flag reads back as exactly 1 or 0, whatever number was written.
        EXPECT_EQ(c.receive ? 1.0f : 0.0f, GetBoundCurveFloatValue(shadows)) << c.value;
    }

    // Material slots: within the count a slot is written and read; past it nothing happens.
    Material* red = Physics2DTests::Produce<Material>();
    Material* blue = Physics2DTests::Produce<Material>();
    m_Objects.push_back(red->GetInstanceID());
    m_Objects.push_back(blue->GetInstanceID());
    // Gives the renderer slots 0 and 1. Slot 1 is left empty, to be filled by the curve.
    renderer.SetMaterialCount(2);
    renderer.SetMaterial(red->GetInstanceID(), 0);
    // The first of these addresses the last existing slot and the other the one just past it. Both
    // must bind.
    BoundCurve second, third;
    ASSERT_NE(nullptr, bind("m_Materials.Array.data[1]", true, second));
    ASSERT_NE(nullptr, bind("m_Materials.Array.data[2]", true, third));
    SetBoundCurveObjectReference(second, blue->GetInstanceID());
    // Must be ignored: the material count stays at 2 instead of growing, and neither existing slot
    // is touched.
    SetBoundCurveObjectReference(third, blue->GetInstanceID());
    EXPECT_EQ(2, renderer.GetMaterialCount());
    EXPECT_EQ(red->GetInstanceID(), renderer.GetMaterial(0));
    EXPECT_EQ(blue->GetInstanceID(), renderer.GetMaterial(1));
    EXPECT_EQ(blue->GetInstanceID(), GetBoundCurveObjectReference(second));
    // A slot past the count reads as no material, just as an empty reference does.
    EXPECT_EQ(0, GetBoundCurveObjectReference(third));
    // Reading a material slot as a float gives 0, as it does for the sprite curve.
    EXPECT_EQ(0.0f, GetBoundCurveFloatValue(second));
}
