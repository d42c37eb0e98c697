// The attempt's rules in the test process: the power meter's swing and the launch power, the limb
// damage table, slow motion's time scale and fixed step, the flip latch, the vehicle keys and the
// impact sounds.
#include <string>
#include <vector>

#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/Results.h"
#include "Game/Tests/GameTestSupport.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"

using namespace Game;
using namespace GameTests;

namespace
{
    class GameAttemptTest : public GameScriptTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            m_Manager = LoadAssemblies({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.AudioModule.dll",
                "LudexEngine.UI.dll", "Game.dll"});
            GameState::Launched = false;
            GameState::Paused = false;
        }

        void TearDown() override
        {
            DestroyObjects(m_Objects);
            Object::DestroyObject(m_Manager);
            GameState::Launched = false;
            GameState::Paused = false;
            GameScriptTest::TearDown();
        }

        GameObject* NewObject(const char* name)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            return &go;
        }

        template<typename T>
        T* AddScript(GameObject* go, const char* name, const char* assembly = "Game.dll", const char* space = "Game")
        {
            MonoScript* script = CreateMonoScriptForClass(Scripting::FindClass(assembly, space, name));
            m_Objects.push_back(script->GetInstanceID());
            auto* behaviour = static_cast<::MonoBehaviour*>(AddComponent(*go, TypeOf<::MonoBehaviour>()));
            behaviour->SetScript(script);
            return reinterpret_cast<T*>(behaviour->GetInstance());
        }

        template<typename T>
        static T* Managed(Object* object)
        {
            return reinterpret_cast<T*>(Scripting::GetManagedWrapper(object));
        }

        MonoManager* m_Manager = nullptr;
        std::vector<int32_t> m_Objects;
    };
}

TEST_F(GameAttemptTest, MeterSwingsPastBothEndsAndTheBarShowsItClamped)
{
    LaunchController* controller = AddScript<LaunchController>(NewObject("Controller"), "LaunchController");
    GameObject& meter = CreateGameObject("Meter", "RectTransform", "CanvasRenderer", nullptr);
    m_Objects.push_back(meter.GetInstanceID());
    controller->meterImage = AddScript<LudexEngine::UI::Image>(&meter, "Image", "LudexEngine.UI.dll", "LudexEngine.UI");
    controller->meterPeriod = 1.0f;
    controller->rising = true;
    controller->meterRunning = true;

    // Steps of 1/16 s (exact in binary): up to 1.1875 (past 1.15), then from 1 down past -0.15, then
    // from 0 up again.
    std::vector<float> fills, shown;
    for (int i = 0; i < 48; ++i)
    {
        controller->AdvanceMeter(0.0625f);
        fills.push_back(controller->meterFill);
        shown.push_back(controller->meterImage->GetFillAmount());
    }
    EXPECT_EQ(1.125f, fills[17]);
    EXPECT_EQ(1.1875f, fills[18]);
    EXPECT_EQ(0.9375f, fills[19]);  // the jump back to 1, one step of the fall done
    EXPECT_EQ(-0.1875f, fills[37]);
    EXPECT_EQ(0.0625f, fills[38]);  // the jump to 0
    for (size_t i = 0; i < fills.size(); ++i)
    {
        EXPECT_GE(shown[i], 0.0f) << i;
        EXPECT_LE(shown[i], 1.0f) << i;
    }
    // The bar rests full from 1 to 1.15 and empty from 0 to -0.15.
    EXPECT_EQ(1.0f, shown[15]);
    EXPECT_EQ(1.0f, shown[18]);
    EXPECT_EQ(0.0f, shown[35]);
    EXPECT_EQ(0.0f, shown[37]);
}

// A launch takes the power the bar shows (clamped to 0..1), marks the attempt launched, swaps the panels
// and logs the power in the default float text before it hands it on (here to no figure).
TEST_F(GameAttemptTest, ALaunchTakesThePowerTheBarShowsAndLogsIt)
{
    LaunchController* controller = AddScript<LaunchController>(NewObject("Controller"), "LaunchController");
    GameObject& meter = CreateGameObject("Meter", "RectTransform", "CanvasRenderer", nullptr);
    m_Objects.push_back(meter.GetInstanceID());
    controller->meterImage = AddScript<LudexEngine::UI::Image>(&meter, "Image", "LudexEngine.UI.dll", "LudexEngine.UI");
    GameObject* preLaunch = NewObject("PreLaunch");
    GameObject* flight = NewObject("Flight");
    controller->preLaunchPanel = Managed<LudexEngine::GameObject>(preLaunch);
    controller->flightPanel = Managed<LudexEngine::GameObject>(flight);
    const struct
    {
        float fill;
        const char* logged;
    } cases[] = {{1.15f, "Launch with power 1"}, {0.3f, "Launch with power 0.3"}, {-0.15f, "Launch with power 0"}};
    for (const auto& c : cases)
    {
        GameState::Launched = false;
        flight->SetActive(false);
        controller->meterRunning = true;
        controller->meterImage->SetFillAmount(c.fill);
        LogCapture log;
        EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([controller] {
            controller->Launch();
        }));
        EXPECT_TRUE(log.Contains(c.logged)) << c.fill;
        EXPECT_FALSE(controller->meterRunning);
        EXPECT_TRUE(GameState::Launched);
        EXPECT_FALSE(preLaunch->IsActive());
        EXPECT_TRUE(flight->IsActive());
    }
}

TEST_F(GameAttemptTest, FlipsCountAbove358DegreesOnceUntilTheFigureTurnsAway)
{
    RagdollBody* body = AddScript<RagdollBody>(NewObject("Figure"), "RagdollBody");
    const struct
    {
        std::vector<float> angles;
        float flips;
    } cases[] = {
        {{358.0f, 10, 359}, 1},               // 358 itself is no flip
        {{359, 359.5f, 1, 20, 355, 359}, 1},  // near the top it counts once, 1..50 and 300..358 keep the latch
        {{359, 50, 359}, 1},
        {{359, 51, 359}, 2},
        {{359, 299.9f, 359}, 2},
        {{359, 300, 359}, 1},
        {{359, 180, 359.9f, 90, 358.5f}, 3},
    };
    for (const auto& c : cases)
    {
        body->flips = 0;
        body->flipLatch = false;
        for (float angle : c.angles)
            body->TrackFlip(angle);
        EXPECT_EQ(c.flips, body->flips) << c.angles.size() << " samples ending " << c.angles.back();
    }
}

TEST_F(GameAttemptTest, LimbDamageLevelsAndPoints)
{
    const struct
    {
        float force, maximum;
        int32_t level, points;
    } cases[] = {
        {300, 300, 255, 60},                            // at the maximum: full level, a fifth of the force
        {299.9f, 300, 254, 29},                         // just below: 254 and a tenth (above 200)
        {150, 300, 127, -1},                            // below 200: no points
        {257.7f, 300, 219, 25},                         // not yet severe
        {258.9f, 300, 220, 25},                         // severe
        {0, 300, 0, -1}, {5e12f, 300, 255, INT32_MAX},  // a torn joint saturates instead of overflowing
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.level, RagdollLimb::DamageLevelFor(c.force, c.maximum)) << c.force;
        EXPECT_EQ(c.points, RagdollLimb::DamagePointsFor(c.force, c.maximum)) << c.force;
    }
}

// A limb's skin comes from its palette, and its flash colour from its overlay's colour turned into bytes the
// engine's way (each channel truncated), with alpha 0 so the overlay rests invisible.
TEST_F(GameAttemptTest, ALimbTakesItsFlashColourFromItsOverlayAsBytes)
{
    GameObject* limbObject = NewObject("Limb");
    auto* limb = AddScript<RagdollLimb>(limbObject, "RagdollLimb");
    auto* skin = Managed<LudexEngine::SpriteRenderer>(AddComponentByName(*limbObject, "SpriteRenderer"));
    auto* overlay = Managed<LudexEngine::SpriteRenderer>(AddComponentByName(*NewObject("Overlay"), "SpriteRenderer"));
    overlay->set_color(LudexEngine::Color{0.5f, 0.999f, 0.2f, 0.7f});
    limb->overlayRenderer = overlay;
    limb->severeRenderer = Managed<LudexEngine::Renderer>(AddComponentByName(*NewObject("Severe"), "SpriteRenderer"));
    auto* palette = LudexEngine::ScriptableObject::CreateInstanceFromType<SkinPalette>();
    m_Objects.push_back(palette->GetInstanceID());
    palette->colors = ostrel::Array<LudexEngine::Color>::New(2);
    (*palette->colors)[1] = LudexEngine::Color{0.25f, 0.5f, 0.75f, 1};
    limb->skinPalette = palette;
    limb->secondColor = true;

    limb->ApplySkin();
    EXPECT_EQ(0.5f, skin->get_color().g);
    EXPECT_EQ(127, limb->flashColor.r);
    EXPECT_EQ(254, limb->flashColor.g);
    EXPECT_EQ(51, limb->flashColor.b);
    EXPECT_EQ(0, limb->flashColor.a);
    EXPECT_EQ(0.0f, overlay->get_color().a);
}

// A limb whose skin palette is missing still learns that no session runs before the skin step fails,
// so a later hit skips the score board instead of failing on it with the hit latch left set.
TEST_F(GameAttemptTest, ALimbWithoutItsPaletteStillKnowsThereIsNoSession)
{
    ASSERT_EQ(nullptr, GameSession::Instance.Get());
    auto* limb = AddScript<RagdollLimb>(NewObject("Limb"), "RagdollLimb");
    limb->noGameManager = false;
    EXPECT_THROW(limb->ApplySkin(), ostrel::ManagedException);
    EXPECT_TRUE(limb->noGameManager);
}

TEST_F(GameAttemptTest, SlowMotionSetsTheScaleAndItsFixedStepUnlessPaused)
{
    // A clock of the test's own while the process has none.
    TimeManager* own = nullptr;
    if (!GetTimeSource().IsRegistered())
    {
        own = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        own->Reset();
        own->AwakeFromLoad(0);
        SetManagerInContext(kTimeManager, own);
    }
    TimeManager& time = GetTimeManager();
    const float scale = time.GetTimeScale(), fixed = time.GetFixedDeltaTime();
    SlowMotion* slow = AddScript<SlowMotion>(NewObject("Slow"), "SlowMotion");
    slow->slowScale = 0.25f;
    slow->normalScale = 1.0f;
    slow->duration = 1.0f;

    slow->Trigger();
    slow->Trigger();
    EXPECT_TRUE(slow->active);
    EXPECT_EQ(2, slow->triggerCount);
    EXPECT_EQ(1, slow->startCount);  // the hold runs again for the second trigger
    slow->Update();
    EXPECT_EQ(0.25f, time.GetTimeScale());
    EXPECT_EQ(0.25f * 0.02f, time.GetFixedDeltaTime());

    GameState::Paused = true;
    time.SetTimeScale(0.0f);
    slow->Update();
    EXPECT_EQ(0.0f, time.GetTimeScale());

    GameState::Paused = false;
    slow->active = false;
    slow->Update();
    EXPECT_EQ(1.0f, time.GetTimeScale());
    EXPECT_EQ(0.02f, time.GetFixedDeltaTime());
    time.SetTimeScale(scale);
    time.SetFixedDeltaTime(fixed);
    if (own != nullptr)
    {
        SetManagerInContext(kTimeManager, nullptr);
        Object::DestroyObject(own);
    }
}

TEST_F(GameAttemptTest, VehicleKeysSelectTheirIndexAndOtherTextsTheFirst)
{
    const struct
    {
        const char* key;
        int32_t index;
    } cases[] = {{"cart", 1}, {"rocket", 4}, {"plane", 10}, {"Cart", 0}, {"", 0}, {"carts", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, LevelObjectSelector::KeyToIndex(Str(c.key))) << c.key;
}

TEST_F(GameAttemptTest, ImpactSoundsSkipABusySourceAndStaySilentWhileMuted)
{
    AudioManager* audio = CreateAudioManagerIfMissing();
    ASSERT_NE(nullptr, audio);
    ASSERT_TRUE(audio->StartAudio(AudioOutputSettings()));
    GameObject* go = NewObject("Impacts");
    ImpactSounds* sounds = AddScript<ImpactSounds>(go, "ImpactSounds");
    using LudexEngine::AudioModule::AudioClip;
    sounds->audioSources = ostrel::Array<Ref<LudexEngine::AudioModule::AudioSource>>::New(3);
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 3; ++i)
    {
        auto* source = static_cast<AudioSource*>(AddComponentByName(*go, "AudioSource"));
        sources.push_back(source);
        (*sounds->audioSources)[i] = Managed<LudexEngine::AudioModule::AudioSource>(source);
    }
    AudioClip* clip = AudioClip::Create(Str("Thud"), 44100, 1, 44100, false);
    ostrel::Array<float>* samples = ostrel::Array<float>::New(44100);
    for (int64_t i = 0; i < samples->Length(); ++i)
        (*samples)[i] = (i % 20) < 10 ? 0.5f : -0.5f;
    clip->SetData(samples, 0);
    m_Objects.push_back(clip->GetInstanceID());
    auto set = [&](int count) {
        auto* clips = ostrel::Array<Ref<AudioClip>>::New(count);
        for (int i = 0; i < count; ++i)
            (*clips)[i] = clip;
        return clips;
    };
    sounds->clipSet1 = set(3);
    sounds->clipSet2 = set(3);
    sounds->clipSet3 = set(2);
    auto playing = [&]() {
        std::string state;
        for (AudioSource* source : sources)
            state += source->IsPlaying() ? "1" : "0";
        return state;
    };

    sounds->soundMuted = true;
    sounds->PlayLimbImpact();
    sounds->PlaySevereImpact();
    sounds->PlayDetachSound();
    EXPECT_EQ("000", playing());
    // Muted, the impact kinds read no source: a source array too short for them raises nothing.
    Ref<ostrel::Array<Ref<LudexEngine::AudioModule::AudioSource>>> full = sounds->audioSources;
    sounds->audioSources = ostrel::Array<Ref<LudexEngine::AudioModule::AudioSource>>::New(0);
    EXPECT_EQ("(none)", Raised([&] {
        sounds->PlayLimbImpact();
        sounds->PlaySevereImpact();
        sounds->PlayDetachSound();
    }));
    sounds->audioSources = full;

    sounds->soundMuted = false;
    sounds->PlayLimbImpact();
    EXPECT_EQ("100", playing());
    // Source 0 still plays: a second limb impact is dropped, the other kinds use their own sources.
    sounds->PlayLimbImpact();
    sounds->PlayDetachSound();
    EXPECT_EQ("101", playing());
    sounds->PlaySevereImpact();
    EXPECT_EQ("111", playing());
}
