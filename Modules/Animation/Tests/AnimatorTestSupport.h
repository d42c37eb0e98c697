// A UI panel animated by an Animator: clips on its anchored position and on a child's position, and
// a controller "Rest" -> "Slide" on the trigger "Open", "Slide" -> "Out" while the bool "Shown" is
// set; frames run through the director's two animation steps.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationModuleRegistration.h"
#include "Modules/Animation/Animator.h"
#include "Modules/Animation/AnimatorController/AnimatorController.h"
#include "Modules/Animation/GenericAnimationBindingCache.h"
#include "Modules/Animation/kinetra/MuscleCurveNames.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ControllerBuilder/ControllerBuilder.h"

namespace animator_test
{
    namespace cb = controller_builder;

    // The director reads its clock through this object. Scaled and unscaled time both return
    // delta, so changing an animator between those two modes does not change its step. The fixed
    // steps stay at 0.02 whatever frame length a test sets.
    struct FrameTimes : DirectorTimeSource
    {
        float delta = 0.1f;
        float GetDeltaTime() override { return delta; }
        float GetUnscaledDeltaTime() override { return delta; }
        float GetFixedDeltaTime() override { return 0.02f; }
        float GetFixedUnscaledDeltaTime() override { return 0.02f; }
    };

    // The slopes on the facing sides of the two keys both equal the rise, which makes the segment
    // between them straight. No division by the duration is needed because the keys are one second
    // apart: Line(0, 100) gives 10 at 0.1 s and 25 at 0.25 s.
    inline AnimationCurve Line(float from, float to)
    {
        AnimationCurve curve;
        Keyframe a(0.0f, from), b(1.0f, to);
        a.outSlope = b.inSlope = to - from;
        curve.AddKey(a);
        curve.AddKey(b);
        return curve;
    }

    inline AnimationCurveTpl<Vector3f> VectorLine(const Vector3f& from, const Vector3f& to)
    {
        AnimationCurveTpl<Vector3f> curve(kMemAnimation);
        KeyframeTpl<Vector3f> a(0.0f, from), b(1.0f, to);
        a.outSlope = b.inSlope = to - from;
        curve.AddKey(a);
        curve.AddKey(b);
        return curve;
    }

    // `clip` is an index, not a reference: it counts into the clip list that MakeController copies
    // from `clips`, so it equals the position of the MakeClip call that produced the clip.
    inline cb::State OneClipState(const char* name, uint32_t clip)
    {
        cb::State state;
        state.name = name;
        cb::BlendNode leaf;
        leaf.clipIndex = clip;
        state.motions = {{leaf}};
        return state;
    }

    // A managed runtime over the engine's assemblies and the test's own.
    inline MonoManager* StartScriptAssemblies(const char* testAssembly)
    {
        auto* mono = Physics2DTests::Produce<MonoManager>();
        dynamic_array<core::string> names(kMemTempAlloc);
        dynamic_array<int32_t> types(kMemTempAlloc);
        for (const char* name :
            {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.AnimationModule.dll", testAssembly})
        {
            names.push_back(core::string(name));
            // The size is read after the push, so the first name alone gets 0 and the others get
            // 2. Both arrays grow together and must stay parallel.
            types.push_back(names.size() == 1 ? 0 : 2);
        }
        mono->SetAssemblyList(names, types);
        mono->AwakeFromLoad(0);
        return mono;
    }

    class AnimatorFixture : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }
        void SetUp() override
        {
            // TearDown leaves the module set up, so the old set-up is dropped here before the new
            // one is made. The RectTransform binding is registered after that, into the cache of
            // the new set-up.
            AnimationModule::Cleanup();
            AnimationModule::Initialize();
            RectTransformAnimationBinding::Initialize();
            if (RectTransformPropertyBinding* rect = RectTransformAnimationBinding::Get())
                GetGenericAnimationBindingCache()->RegisterIAnimationBinding(TypeOf<UI::RectTransform>(),
                    RectTransformAnimationBinding::kBindingType, rect);
            kinetra::InitializeMuscleCurveNames();
            GetDirectorManager().SetTimeSource(&times);
            // A time reset or an unpause in an earlier test zeroes the director's next delta: taken here, so
            // the test's first frame has its own.
            GetDirectorManager().SampleTime();

            // 0 "Rest": x at 0; 1 "Slide": x 0 -> 100 and the hand 0 -> 1; 2 "Out": x at -50.
            AnimationClip& rest = MakeClip();
            rest.AddFloatCurve(Line(0, 0), "", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
            // The order of the MakeClip calls matters: PanelSource names these clips by the
            // indices 0, 1 and 2. A test's further clips follow from index 3.
            AnimationClip& slide = MakeClip();
            slide.AddFloatCurve(Line(0, 100), "", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
            slide.AddPositionCurve(VectorLine(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), "Hand");
            AnimationClip& out = MakeClip();
            out.AddFloatCurve(Line(-50, -50), "", TypeOf<UI::RectTransform>(), "m_AnchoredPosition.x");
            // Compiled once all curves are in. A test that adds curves to one of these clips later
            // calls Compile() itself before building its controller.
            for (AnimationClip* clip : clips)
                clip->EnsureCompiled();
        }
        void TearDown() override
        {
            // Newest first, so panels go before the controllers and clips they play. The lookup by
            // instance ID passes over objects the test has already destroyed.
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                if (Object* object = Object::FindInstanceIDInMemory(*it, false))
                    DestroyObjectHighLevel(object);
            // Destroying graphs and playables is queued with the director, so the queue is emptied
            // while the time source is still set.
            GetDirectorManager().ProcessCommands();
            // `times` is a member of the fixture and ends with it, so the director must let go of
            // the pointer first.
            GetDirectorManager().SetTimeSource(nullptr);
            kinetra::CleanupMuscleCurveNames();
        }
        // Returns an empty clip; the caller adds curves and then compiles. The instance ID serves
        // TearDown, while the plain pointer gives the clip its index for controllers.
        AnimationClip& MakeClip()
        {
            AnimationClip* clip = Physics2DTests::Produce<AnimationClip>();
            objects.push_back(clip->GetInstanceID());
            clips.push_back(clip);
            return *clip;
        }

        // A one-state controller whose clip moves the root from 0 to `distance` along x over a second.
        AnimatorController& MakeRootWalkController(float distance)
        {
            AnimationClip& walk = MakeClip();
            AnimationCurveTpl<Vector3f> move(kMemAnimation);
            KeyframeTpl<Vector3f> k0(0.0f, Vector3f(0, 0, 0)), k1(1.0f, Vector3f(distance, 0, 0));
            // The keys are a second apart, so the slope equals the distance and the speed is
            // constant: a distance of 2 gives 0.2 per 0.1 s frame.
            k0.outSlope = k1.inSlope = Vector3f(distance, 0, 0);
            move.AddKey(k0);
            move.AddKey(k1);
            walk.AddPositionCurve(move, "");
            walk.EnsureCompiled();
            cb::ControllerSource source;
            cb::StateMachine machine;
            // The walk clip was appended last, so its index is the size less one: 3 for the first
            // such clip after the three from SetUp.
            machine.states = {OneClipState("Walk", uint32_t(clips.size() - 1))};
            source.stateMachines = {machine};
            source.layers = {cb::Layer{}};
            return MakeController(source);
        }

        // Builds the description only; MakeController turns it into a controller. Transition
        // destinations are positions in machine.states, so reordering that list redirects them.
        // "Speed" and "Count" take part in no transition and are there for the parameter setters
        // and getters.
        static cb::ControllerSource PanelSource()
        {
            cb::ControllerSource source;
            source.parameters = {{"Open", kinetra::kTriggerType}, {"Shown", kinetra::kBoolType},
                {"Speed", kinetra::kFloatType}, {"Count", kinetra::kIntType}};
            cb::StateMachine machine;
            cb::State rest = OneClipState("Rest", 0);
            cb::Transition open;
            open.destination = 1;
            cb::Condition trigger;
            trigger.parameter = "Open";
            open.conditions = {trigger};
            rest.transitions = {open};
            cb::State slide = OneClipState("Slide", 1);
            cb::Transition hide;
            hide.destination = 2;
            cb::Condition shown;
            shown.parameter = "Shown";
            hide.conditions = {shown};
            slide.transitions = {hide};
            machine.states = {rest, slide, OneClipState("Out", 2)};
            source.stateMachines = {machine};
            source.layers = {cb::Layer{}};
            return source;
        }

        // Clips, names and the built constant are all in place before AwakeFromLoad, after which
        // the controller's links to its clips can be counted. `clips` holds plain pointers, so
        // this may not be called once a test has destroyed one of them.
        AnimatorController& MakeController(const cb::ControllerSource& source)
        {
            auto* controller = Physics2DTests::Produce<AnimatorController>();
            objects.push_back(controller->GetInstanceID());
            controller->SetController(cb::BuildController(source, controller->GetControllerAllocator()),
                cb::MeasureController(source));
            // Every clip made so far goes in, used by a state or not, because the clip indices in
            // `source` count positions in the whole list.
            for (AnimationClip* clip : clips)
                controller->GetAnimationClips().push_back(PPtr<AnimationClip>(clip));
            for (const auto& name : cb::CollectNames(source))
                controller->GetTOS()[name.first] = core::string(name.second.c_str());
            controller->AwakeFromLoad(0);
            return *controller;
        }

        struct Panel
        {
            GameObject* object = nullptr;
            UI::RectTransform* rect = nullptr;
            Transform* hand = nullptr;
            Animator* animator = nullptr;
        };

        // A panel at x = 7 with a child "Hand", animated by the controller.
        Panel MakePanel(const char* name, RuntimeAnimatorController* controller)
        {
            Panel panel;
            panel.object = &CreateGameObject(name, "RectTransform", nullptr, nullptr);
            objects.push_back(panel.object->GetInstanceID());
            // The object was created with a RectTransform as its transform component, which is
            // what makes this cast valid.
            panel.rect = static_cast<UI::RectTransform*>(panel.object->QueryComponent<Transform>());
            // 7 differs from the 0 of "Rest" and the -50 of "Out", so a test can tell an untouched
            // or restored panel from an animated one. It is set before the controller, so that the
            // first bind finds it as the default.
            panel.rect->SetAnchoredPosition(Vector2f(7, 0));
            GameObject& hand = CreateGameObject("Hand", "Transform", nullptr, nullptr);
            panel.hand = hand.QueryComponent<Transform>();
            panel.hand->SetParent(panel.rect, false);
            panel.animator = static_cast<Animator*>(AddComponent(*panel.object, TypeOf<Animator>()));
            if (controller != nullptr)
                panel.animator->SetRuntimeAnimatorController(controller);
            return panel;
        }

        // One frame of the director's animation steps.
        void Frame(float dt = 0.1f)
        {
            // The delta must be set before SampleTime, which takes it for this frame. Phase 3 then
            // runs the state pass and phase 4 the pose pass; a pose written before its state was
            // advanced would lag a frame.
            times.delta = dt;
            DirectorManager& director = GetDirectorManager();
            director.SampleTime();
            director.RunPhase(3);
            director.RunPhase(4);
        }

        static float X(const Panel& panel) { return panel.rect->GetAnchoredPosition().x; }
        // The animator's ID methods take signed values while a controller playable takes unsigned
        // ones, so tests cast the result back when they talk to a playable directly. The bits stay
        // the same.
        static int32_t Hash(const char* name) { return int32_t(cb::NameID(name)); }

        FrameTimes times;
        // IDs rather than pointers, so that an entry may outlive its object.
        std::vector<int32_t> objects;
        std::vector<AnimationClip*> clips;
    };
}
