// Colour and float tweens and their runner over the real engine: values handed to the callbacks,
// the coroutine stepped once per frame on the scaled or unscaled clock, and the runner's stops.
// Threaded: a coroutine that outlives its first step has a finaliser, which starts the runtime's
// finaliser thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

namespace UiEventTests
{
    std::vector<float>& TweenValues()
    {
        static std::vector<float> values;
        return values;
    }

    // Receives float tween values; the second handler records them negated.
    struct TweenListener : System::Object
    {
        void Record(float value) { TweenValues().push_back(value); }
        void RecordNegated(float value) { TweenValues().push_back(-value); }
    };

    // A script behaviour that owns tween coroutines.
    struct TweenOwner : LudexEngine::MonoBehaviour
    {
    };

    // The plainest concrete graphic.
    struct TweenGraphic : LudexEngine::UI::Graphic
    {
        void _ctor() { Graphic::_ctor(); }
    };
}

OSTREL_CLASS(UiEventTests::TweenListener, System::Object)
{
    OSTREL_METHODS(Record, RecordNegated)
}

OSTREL_CLASS(UiEventTests::TweenOwner, LudexEngine::MonoBehaviour)
{}

OSTREL_CLASS(UiEventTests::TweenGraphic, LudexEngine::UI::Graphic)
{
    OSTREL_CTOR()
}

using namespace UiEventTests;
using LudexEngine::Color;
using LudexEngine::UI::ColorTween;
using LudexEngine::UI::ColorTweenMode;
using LudexEngine::UI::FloatTween;
using LudexEngine::UI::FloatTweenCallback;
using LudexEngine::UI::TweenRunner;

namespace
{
    class UiTweenTest : public UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            if (IsSkipped())
                return;
            TweenValues().clear();
            m_Frames.Start();
        }
        void TearDown() override
        {
            m_Frames.Stop(false);
            UiEventTest::TearDown();
        }

        void Frame() { m_Frames.Frame(); }
        TweenOwner* Owner(GameObject* go) { return AddTest<TweenOwner>(go, "TweenOwner"); }
        static FloatTween Tween(float start, float target, float duration, bool ignoreTimeScale)
        {
            FloatTween tween{};
            tween.m_StartValue = start;
            tween.m_TargetValue = target;
            tween.m_Duration = duration;
            tween.m_IgnoreTimeScale = ignoreTimeScale;
            tween.AddOnChangedCallback(
                ostrel::NewDelegate<FloatTweenCallback, &TweenListener::Record>(ostrel::New<TweenListener>()));
            return tween;
        }
        static TweenRunner<FloatTween>* Runner(LudexEngine::MonoBehaviour* owner)
        {
            auto* runner = ostrel::New<TweenRunner<FloatTween>>();
            runner->Init(owner);
            return runner;
        }
        static std::vector<float> Take()
        {
            std::vector<float> values = TweenValues();
            TweenValues().clear();
            return values;
        }

        ScriptFrames m_Frames;
    };
}

TEST_F(UiTweenTest, AFloatTweenHandsEverySubscriberTheClampedInterpolation)
{
    FloatTween tween = Tween(2.0f, 10.0f, 1.0f, false);
    auto* listener = ostrel::New<TweenListener>();
    tween.AddOnChangedCallback(ostrel::NewDelegate<FloatTweenCallback, &TweenListener::RecordNegated>(listener));
    const struct
    {
        float t, value;
    } kRows[] = {{-1.0f, 2.0f}, {0.0f, 2.0f}, {0.25f, 4.0f}, {0.5f, 6.0f}, {1.0f, 10.0f}, {3.0f, 10.0f}};
    for (const auto& row : kRows)
    {
        tween.TweenValue(row.t);
        EXPECT_EQ((std::vector<float>{row.value, -row.value}), Take()) << row.t;
    }

    // Without a callback nothing is applied, and its coroutine ends at its first step.
    FloatTween silent{};
    silent.m_TargetValue = 5.0f;
    silent.m_Duration = 1.0f;
    EXPECT_FALSE(silent.ValidTarget());
    silent.TweenValue(1.0f);
    auto* routine = reinterpret_cast<System::Collections::IEnumerator*>(TweenRunner<FloatTween>::Start(silent).Get());
    EXPECT_FALSE(routine->MoveNext());
    EXPECT_TRUE(Take().empty());
}

TEST_F(UiTweenTest, TheRunnerStepsOncePerFrameOnTheChosenClockAndEndsOnTheTarget)
{
    TweenRunner<FloatTween>* runner = Runner(Owner(NewObject("Owner")));
    SetDeltaTimes(0.1f, 0.25f);

    // Unscaled: a quarter of the way each frame, the first step at the start, then the target once more.
    runner->StartTween(Tween(0.0f, 8.0f, 1.0f, true));
    EXPECT_EQ((std::vector<float>{2.0f}), Take());
    for (float expected : {4.0f, 6.0f, 8.0f, 8.0f})
    {
        Frame();
        EXPECT_EQ((std::vector<float>{expected}), Take());
    }
    Frame();
    EXPECT_TRUE(Take().empty());

    // Scaled: the game clock's delta time; a zero duration lands on the target at the first step.
    runner->StartTween(Tween(0.0f, 10.0f, 0.5f, false));
    EXPECT_EQ((std::vector<float>{2.0f}), Take());
    runner->StartTween(Tween(3.0f, 7.0f, 0.0f, false));
    EXPECT_EQ((std::vector<float>{7.0f}), Take());
    Frame();
    EXPECT_TRUE(Take().empty()) << "the replaced tween went on";
}

TEST_F(UiTweenTest, StartingATweenStopsTheOneRunningAndAnInactiveOwnerTakesTheTargetAtOnce)
{
    GameObject* ownerObject = NewObject("Owner");
    TweenRunner<FloatTween>* runner = Runner(Owner(ownerObject));
    SetDeltaTimes(0.5f, 0.5f);
    runner->StartTween(Tween(0.0f, 4.0f, 2.0f, false));
    runner->StartTween(Tween(100.0f, 200.0f, 2.0f, false));
    Frame();
    Frame();
    EXPECT_EQ((std::vector<float>{1.0f, 125.0f, 150.0f, 175.0f}), Take());
    runner->StopTween();
    Frame();
    EXPECT_TRUE(Take().empty());

    ownerObject->Deactivate(0);
    runner->StartTween(Tween(0.0f, 9.0f, 5.0f, false));
    EXPECT_EQ((std::vector<float>{9.0f}), Take());

    // No owner, or one that was destroyed: a warning, and nothing moves.
    for (TweenRunner<FloatTween>* orphan : {ostrel::New<TweenRunner<FloatTween>>(), runner})
    {
        if (orphan == runner)
            DestroyObjectHighLevel(ownerObject);
        m_Log.Clear();
        orphan->StartTween(Tween(0.0f, 1.0f, 0.0f, false));
        EXPECT_TRUE(Take().empty());
        ASSERT_EQ(1u, m_Log.Count());
        EXPECT_EQ("The tween has no owner to run on.", m_Log.Messages()[0]);
    }
}

TEST_F(UiTweenTest, AColourCrossFadeMovesOnlyTheRendererAlphaFrameByFrame)
{
    GameObject& go = CreateGameObject("Image", "RectTransform", nullptr);
    m_Objects.push_back(go.GetInstanceID());
    AddComponent(go, TypeOf<UI::CanvasRenderer>());
    auto* graphic = AddTest<TweenGraphic>(&go, "TweenGraphic");
    UI::CanvasRenderer& renderer = *go.QueryComponent<UI::CanvasRenderer>();
    renderer.SetColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f));
    SetDeltaTimes(0.25f, 1.0f);
    auto expectColor = [&](ColorRGBAf expected) {
        const ColorRGBAf actual = renderer.GetColor();
        EXPECT_NEAR(expected.r, actual.r, 1e-6f);
        EXPECT_NEAR(expected.g, actual.g, 1e-6f);
        EXPECT_NEAR(expected.b, actual.b, 1e-6f);
        EXPECT_NEAR(expected.a, actual.a, 1e-6f);
    };

    graphic->CrossFadeAlpha(0.0f, 1.0f, false);
    expectColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.75f));
    Frame();
    expectColor(ColorRGBAf(0.2f, 0.4f, 0.6f, 0.5f));
    // A new fade starts from the renderer's colour and replaces the running one.
    graphic->CrossFadeColorRGB(Color{1.0f, 0.4f, 0.6f, 0.0f}, 0.5f, false, false, true);
    expectColor(ColorRGBAf(0.6f, 0.4f, 0.6f, 0.5f));
    Frame();
    Frame();
    expectColor(ColorRGBAf(1.0f, 0.4f, 0.6f, 0.5f));
    EXPECT_EQ(1.0f, graphic->GetColor().r);
}
