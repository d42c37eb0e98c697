// A legacy animation component on a small hierarchy (root, arm, arm/hand), driven frame by frame
// through the animation manager at times a test chooses, and clips built from keys.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "Modules/Animation/Animation.h"
#include "Modules/Animation/AnimationClip/AnimationClip.h"
#include "Modules/Animation/AnimationModuleRegistration.h"
#include "Modules/Animation/AnimationState.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Transform/Transform.h"

namespace legacy_animation_test
{
    // Keys (time, value) of one channel.
    typedef std::initializer_list<std::pair<float, float>> Keys;

    class LegacyAnimationFixture : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { Physics2DTests::EnsureEngineStarted(); }
        void SetUp() override
        {
            AnimationModule::Cleanup();
            AnimationModule::Initialize();
            AnimationClip::SetLegacyClipHook(&AnimationState::OnClipModified);
            previousTime = GetManagerFromContext(kTimeManager);
            time = Physics2DTests::Produce<TimeManager>();
            time->Reset();
            time->SetFrameTime(0.0);
            SetManagerInContext(kTimeManager, time);
            root = &CreateGameObject("root", "Transform", "Animation", nullptr);
            arm = &Child("arm", *root);
            hand = &Child("hand", *arm);
            animation = root->QueryComponent<Animation>();
        }
        void TearDown() override
        {
            AnimationState::SetEventFirer(nullptr);
            DestroyObjectHighLevel(root);
            for (AnimationClip* clip : clips)
                DestroyObjectHighLevel(clip);
            SetManagerInContext(kTimeManager, previousTime);
            Object::DestroyObject(time);
            // A new clock asks the director to zero its next delta: that is taken here, not in the
            // first frame of a later suite.
            GetDirectorManager().SampleTime();
        }
        GameObject& Child(const char* name, GameObject& parent, const char* component = nullptr)
        {
            GameObject& object = CreateGameObject(name, "Transform", component, nullptr);
            object.QueryComponent<Transform>()->SetParent(parent.QueryComponent<Transform>());
            return object;
        }
        static Transform& T(GameObject& object) { return *object.QueryComponent<Transform>(); }

        // A legacy clip moving `path` along x through linear keys.
        AnimationClip& Clip(const char* name, int32_t wrapMode, Keys keys, const char* path = "arm")
        {
            AnimationClip& clip = NewClip(name, wrapMode);
            AnimationCurveTpl<Vector3f> curve(kMemAnimation);
            for (const auto& key : keys)
                curve.AddKey(KeyframeTpl<Vector3f>(key.first, Vector3f(key.second, 0.0f, 0.0f)));
            curve.SetAllLinearTangents();
            clip.AddPositionCurve(curve, path);
            clip.AwakeFromLoad(0);
            return clip;
        }
        AnimationClip& NewClip(const char* name, int32_t wrapMode)
        {
            AnimationClip& clip = *Physics2DTests::Produce<AnimationClip>();
            clips.push_back(&clip);
            clip.SetName(name);
            clip.SetLegacy(true);
            clip.SetWrapMode(wrapMode);
            return clip;
        }
        void Use(std::initializer_list<AnimationClip*> list)
        {
            Animation::Clips references;
            for (AnimationClip* clip : list)
                references.push_back(PPtr<AnimationClip>(clip));
            animation->SetClips(references);
        }
        // One frame at engine time t.
        void Frame(double t)
        {
            time->SetFrameTime(t);
            GetAnimationManagerPtr()->Update();
        }
        float ArmX() { return T(*arm).GetLocalPosition().x; }

        TimeManager* time = nullptr;
        // The suites before may leave their own clock in place.
        Object* previousTime = nullptr;
        GameObject* root = nullptr;
        GameObject* arm = nullptr;
        GameObject* hand = nullptr;
        Animation* animation = nullptr;
        std::vector<AnimationClip*> clips;
    };
}
