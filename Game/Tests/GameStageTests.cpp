// Stage behaviours in the test process: the shared music and effects player, the camera zoom onto
// a stage's zoom point and back, the screen anchor's limits, the effect pool, the slow-motion ramp,
// an explosion's growing circle, a vehicle part falling off, destroying a vehicle and the random spawner.
#include <string>
#include <vector>

#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/GameAudio.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/StageBehaviours.h"
#include "Game/Tests/GameTestSupport.h"
#include "Managed/LudexEngine.CoreModule/PlayerPrefs.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

using namespace Game;
using namespace GameTests;
using ClipObject = LudexEngine::AudioModule::AudioClip;

namespace
{
    // A screen of any size the test writes into the two fields, so one installed object can go
    // through a list of resolutions by plain assignment. The test that uses it keeps it on its own
    // stack and installs its address, so the former manager has to be put back before that test
    // returns.
    class StageFixedScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return width; }
        int32_t GetHeight() override { return height; }
        int32_t width = 0;
        int32_t height = 0;
    };

    // Fixture for the tests below. Native objects are made and destroyed through instance ids in
    // m_Objects, while the scripts under test are driven by calling their Start, Awake and Update
    // directly, so each test decides how many frames pass and in what order.
    class GameStageTest : public GameSceneTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            // The audio, 2D physics and UI assemblies are in the list because the tests use clips,
            // colliders and buttons next to the game's own scripts. They are loaded before
            // anything else in the fixture, since scripts can only be attached once their classes
            // can be found.
            m_Manager = LoadAssemblies({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.AudioModule.dll",
                "LudexEngine.Physics2DModule.dll", "LudexEngine.UI.dll", "Game.dll"});
            m_Audio = CreateAudioManagerIfMissing();
            // A failed ASSERT returns from SetUp at once. GoogleTest then skips the test body but
            // still runs TearDown, which in that case sees m_Time as null.
            ASSERT_NE(nullptr, m_Audio);
            ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));
            m_Time = AddTimeManagerIfMissing();
        }

        void TearDown() override
        {
            // The scene objects go first, while the time manager and the script manager they were
            // made under still exist. The managers follow in the reverse of the order SetUp made
            // them.
            DestroyObjects(m_Objects);
            RemoveTimeManager(m_Time);
            Object::DestroyObject(m_Manager);
            // These are statics, so they outlive the fixture. Left alone, the two Instance
            // pointers would still name scripts whose objects were destroyed above, and a later
            // test would start on this one's stage or paused.
            GameSession::Instance = nullptr;
            LaunchController::Instance = nullptr;
            GameState::StageIndex = 0;
            GameState::Paused = false;
            GameScriptTest::TearDown();
        }

        // Goes from a native object to its managed wrapper. The cast is unchecked, so T has to be
        // the managed class that matches the native one: a native Transform is asked for as
        // LudexEngine::Transform, a native GameObject as LudexEngine::GameObject.
        template<typename T>
        static T* Managed(Object* object)
        {
            return reinterpret_cast<T*>(Scripting::GetManagedWrapper(object));
        }

        // Makes a tenth of a second of mono sound: 4410 samples at 44100 Hz. The samples form a
        // square wave of ten at 0.5 and ten at -0.5, which repeats every 20 samples, or 2205 times
        // a second. The clip's id is recorded so that TearDown destroys it.
        ClipObject* MakeClip(const char* name)
        {
            ClipObject* clip = ClipObject::Create(Str(name), 4410, 1, 44100, false);
            ostrel::Array<float>* samples = ostrel::Array<float>::New(4410);
            for (int64_t i = 0; i < samples->Length(); ++i)
                (*samples)[i] = (i % 20) < 10 ? 0.5f : -0.5f;
            clip->SetData(samples, 0);
            m_Objects.push_back(clip->GetInstanceID());
            return clip;
        }

        // A player with its two sources as children and the clips in its table, started.
        GameAudio* MakeGameAudio(const std::vector<const char*>& clipNames)
        {
            GameObject* root = NewObject("Audio");
            // The children are named by the path constants of the player itself. The comparison in
            // the loop body is between pointers, not texts; it works because path is a copy of one
            // of the two constants.
            for (const char* path : {GameLiterals::Audio::kMusicSourcePath, GameLiterals::Audio::kEffectsSourcePath})
            {
                auto* source = static_cast<AudioSource*>(AddComponentByName(*NewObject(path, root), "AudioSource"));
                // A source that started by itself would look like a played request to the tests,
                // which judge by IsPlaying.
                source->SetPlayOnAwake(false);
                (path == GameLiterals::Audio::kMusicSourcePath ? m_Music : m_Effects) = source;
            }
            GameAudio* audio = AddScript<GameAudio>(root, "GameAudio");
            // Names and clips are added in step, so a name and its clip share a position. That
            // position is also the index the tests hand to PlayEffect and PlayMusic: with
            // {"Impact", "Coin", "Launch"}, 0 is "Impact".
            for (const char* name : clipNames)
            {
                audio->clipNames->Add(Str(name));
                audio->clipsByName->Add(MakeClip(name));
            }
            // The table has just been filled by hand, so nothing is pending any more when Start
            // runs.
            audio->clipsPending = false;
            // Raised gives "(none)" when the call throws nothing, and otherwise the managed
            // exception as "Type: message". EXPECT is used because ASSERT can only stand in a
            // function that returns void.
            EXPECT_EQ("(none)", Raised([audio] { audio->Start(); }));
            return audio;
        }

        // Whether the effects source plays; stops it for the next request.
        bool EffectPlayed()
        {
            // The state has to be read before the stop. Each call uses up the playback it reports:
            // without the stop, a clip still sounding from an earlier request would hide that the
            // next one was dropped.
            const bool playing = m_Effects->IsPlaying();
            m_Effects->Stop(true);
            return playing;
        }

        // Returns the native object and hands the managed button out through the reference. The
        // camera test needs both, the object to check whether it is active and the button to click
        // it.
        GameObject* ButtonObject(const char* name, LudexEngine::UI::Button*& button)
        {
            GameObject* go = NewObject(name);
            button = AddScript<LudexEngine::UI::Button>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "Button");
            return go;
        }

        MonoManager* m_Manager = nullptr;
        AudioManager* m_Audio = nullptr;
        TimeManager* m_Time = nullptr;
        // Both sources stay null until MakeGameAudio sets them, so EffectPlayed can only be used
        // after it. They belong to the child objects made there and are not destroyed through
        // these pointers.
        AudioSource* m_Music = nullptr;
        AudioSource* m_Effects = nullptr;
    };
}

TEST_F(GameStageTest, AnEffectPlaysOncePerRepeatWindowAndNotAtAllWhileSwitchedOff)
{
    GameAudio* audio = MakeGameAudio({"Impact", "Coin", "Launch"});
    EXPECT_EQ(1.0f, m_Effects->GetVolume());
    EXPECT_EQ(1.0f, m_Music->GetVolume());

    // Index 0 and the name "Impact" lead to the same clip, so the request by name that follows
    // counts as a repeat of this one.
    audio->PlayEffect(0);  // "Impact"
    EXPECT_TRUE(EffectPlayed());
    audio->PlayEffectNamed(Str("Impact"));
    EXPECT_FALSE(EffectPlayed());  // within the window
    // Another effect gets through inside the window, because only the last one is held back.
    // "Coin" now takes the place of "Impact" as the remembered effect, which the check after the
    // "Launch" clip relies on.
    audio->PlayEffectNamed(Str("Coin"));
    EXPECT_TRUE(EffectPlayed());

    // A given clip is checked against the last effect but not remembered.
    audio->PlayEffectClip(audio->ClipNamed(Str("Launch")));
    EXPECT_TRUE(EffectPlayed());
    audio->PlayEffectNamed(Str("Coin"));
    EXPECT_FALSE(EffectPlayed());

    // The window ends on the frame the timer reaches half a second (frames of 0.02 s here).
    TimeManager& time = GetTimeManager();
    // Resetting the clock and updating once gives a known frame length. It is asserted, not just
    // expected, because the timer sums below mean nothing with another delta.
    time.ResetTime(true);
    time.Update();
    ASSERT_EQ(0.02f, time.GetDeltaTime());
    // The first update brings the timer to 0.47 + 0.02 = 0.49, still inside the window, so "Coin"
    // is dropped. The second brings it to 0.51, past the half second, so the timer goes back to 0
    // and "Coin" plays again.
    audio->repeatTimer = 0.47f;
    audio->Update();
    audio->PlayEffectNamed(Str("Coin"));
    EXPECT_FALSE(EffectPlayed());
    audio->Update();
    EXPECT_EQ(0.0f, audio->repeatTimer);
    audio->PlayEffectNamed(Str("Coin"));
    EXPECT_TRUE(EffectPlayed());

    // A request that is dropped is not remembered either.
    PlayerData::get_Instance()->SetEffectsOn(false);
    // The preference alone does not reach the source; RefreshEffects applies it and returns the
    // volume it set.
    EXPECT_EQ(0.0f, audio->RefreshEffects());
    EXPECT_EQ(0.0f, m_Effects->GetVolume());
    // Starting from 0.5, the single update below is sure to end the window. "Impact" is therefore
    // silent because effects are off and not because it repeats, and lastEffect is null afterwards
    // although "Coin" had been remembered before.
    audio->repeatTimer = 0.5f;
    audio->Update();
    audio->PlayEffectNamed(Str("Impact"));
    EXPECT_FALSE(EffectPlayed());
    EXPECT_EQ(nullptr, audio->lastEffect.Get());

    // An unknown name, an index past the three clips and a negative index all end in the same
    // exception. Effects are still switched off here, so the lookup raises even when the sound
    // would not be heard. The unary plus turns each lambda into a function pointer, which gives
    // the braced list a single element type.
    for (auto request : {+[](GameAudio* a) { a->PlayEffectNamed(ostrel::NewString("Whoosh")); },
             +[](GameAudio* a) { a->PlayEffect(7); }, +[](GameAudio* a) { a->PlayMusic(-1, true); }})
        EXPECT_EQ("KeyNotFoundException: The given key was not present in the dictionary.", Raised([&] {
            request(audio);
        }));
}

TEST_F(GameStageTest, MusicRestartsOnlyWhenItsClipIsNotAlreadyPlaying)
{
    // Set before the player is made, so its Start already finds music off and the source begins at
    // volume 0. After the preference changes, MusicSwitched carries it over to the running source.
    PlayerData::get_Instance()->SetMusicOn(false);
    GameAudio* audio = MakeGameAudio({"Theme", "Launch"});
    EXPECT_EQ(0.0f, m_Music->GetVolume());
    PlayerData::get_Instance()->SetMusicOn(true);
    audio->MusicSwitched();
    EXPECT_EQ(1.0f, m_Music->GetVolume());

    // StopMusic leaves the source muted, so PlayMusic has to lift the mute as well as start the
    // clip; otherwise the music would run unheard.
    audio->StopMusic();
    EXPECT_TRUE(m_Music->GetMute());
    audio->PlayMusic(0, true);
    EXPECT_FALSE(m_Music->GetMute());
    EXPECT_TRUE(m_Music->IsPlaying());
    EXPECT_TRUE(m_Music->GetLoop());
    EXPECT_EQ("Theme", std::string(m_Music->GetClip()->GetName()));

    // The same clip while it plays: untouched (the loop flag stays as it was).
    m_Music->SetLoop(false);
    // The loop flag works as a marker. A restart with true would switch it on again, so finding it
    // still false shows that the call left the source alone.
    audio->PlayMusic(0, true);
    EXPECT_FALSE(m_Music->GetLoop());
    // Another clip, or the same one on a stopped source, starts again.
    audio->PlayMusic(1, true);
    EXPECT_EQ("Launch", std::string(m_Music->GetClip()->GetName()));
    EXPECT_TRUE(m_Music->GetLoop());
    // The clip is the same as in the last request, so the only thing that can cause the restart is
    // that the source no longer plays.
    m_Music->Stop(true);
    m_Music->SetLoop(false);
    audio->PlayMusic(1, true);
    EXPECT_TRUE(m_Music->IsPlaying());
    EXPECT_TRUE(m_Music->GetLoop());

    audio->StopMusic();
    EXPECT_FALSE(m_Music->IsPlaying());
    EXPECT_FALSE(m_Music->GetLoop());
    EXPECT_TRUE(m_Music->GetMute());
}

// The menus' sound switch: its two preferences mute the music-tagged sources and the others apart;
// the one-shots stay silent while sound is muted, but the effect sound can still be stopped.
TEST_F(GameStageTest, TheSoundToggleMutesMusicAndSoundSourcesApartByItsPreferences)
{
    // A tag table of the test's own, so that the music tag exists under a known number whatever
    // table the process has installed.
    auto* tags = static_cast<TagManager*>(
        Object::Produce(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    tags->Reset();
    // The tag that marks a music source has the same text as the music preference's key; one
    // literal serves both purposes.
    tags->AddTag(TagManager::kFirstUserTag, GameLiterals::Prefs::kMusicMuted);
    // The installed table is kept so it can be put back at the end. When there was none, null is
    // remembered and the slot is emptied again.
    Object* savedTags = HasManagerInContext(kTagManager) ? GetManagerFromContext(kTagManager) : nullptr;
    SetManagerInContext(kTagManager, tags);
    LudexEngine::PlayerPrefs::SetInt(Str(GameLiterals::Prefs::kMusicMuted), 1);
    LudexEngine::PlayerPrefs::SetInt(Str(GameLiterals::Prefs::kSoundMuted), 0);

    ClipObject* clip = MakeClip("Click");
    AudioSource* music = nullptr;
    // Eight sources, of which only number 3 carries the music tag. They are not handed to the
    // toggle: its Start fills audioSources itself, which is why the length is checked afterwards.
    for (int i = 0; i < 8; ++i)
    {
        GameObject* go = NewObject(("Source" + std::to_string(i)).c_str());
        auto* source = static_cast<AudioSource*>(AddComponentByName(*go, "AudioSource"));
        source->SetPlayOnAwake(false);
        source->SetClip(
            static_cast<::AudioClip*>(ScriptingObjectGetNativePtr(reinterpret_cast<ScriptingObjectPtr>(clip))));
        if (i == 3)
        {
            go->SetTag(uint16_t(TagManager::kFirstUserTag));
            music = source;
        }
    }
    GameObject* button = NewObject("SoundButton");
    ToggleSprite* sprite = AddScript<ToggleSprite>(button, "ToggleSprite");
    sprite->image = AddUi<LudexEngine::UI::Image>(button, "Image");
    sprite->sprites = ostrel::Array<Ref<LudexEngine::Sprite>>::New(2);
    SoundToggle* toggle = AddScript<SoundToggle>(NewObject("Toggle"), "SoundToggle");
    // Slot 0 stays null, so Start has to get by with a single toggle sprite without raising.
    toggle->toggleSprites = ostrel::Array<Ref<ToggleSprite>>::New(2);
    (*toggle->toggleSprites)[1] = sprite;
    // All seven slots share one clip, so the sounds cannot be told apart by what plays. The checks
    // go by the source that plays it instead.
    for (Ref<ClipObject>* one : {&toggle->clip1, &toggle->clip2, &toggle->clip3, &toggle->clip4, &toggle->clip5,
             &toggle->clip6, &toggle->clip7})
        *one = clip;
    EXPECT_EQ("(none)", Raised([&] { toggle->Start(); }));
    ASSERT_EQ(8, toggle->audioSources->Length());
    // Reads the toggle's own array, whose order need not be the order the sources were made in.
    // The music source is therefore recognised by its pointer and not by index 3.
    auto native = [&](int k) {
        return static_cast<AudioSource*>(
            ScriptingObjectGetNativePtr(reinterpret_cast<ScriptingObjectPtr>((*toggle->audioSources)[k].Get())));
    };
    // One character per source for the failure message: M or m for the music source, 1 or 0 for
    // the others, with M and 1 meaning muted. With the music source at index 3 and only music
    // muted, it reads "000M0000".
    auto muted = [&]() {
        std::string state;
        for (int k = 0; k < 8; ++k)
            state += native(k) == music ? (native(k)->GetMute() ? "M" : "m") : (native(k)->GetMute() ? "1" : "0");
        return state;
    };
    auto expectMuted = [&](bool musicMuted, bool soundMuted) {
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(native(k) == music ? musicMuted : soundMuted, native(k)->GetMute()) << k << " " << muted();
    };
    expectMuted(true, false);
    // Sound on: source 0 plays on, looping.
    EXPECT_TRUE(native(0)->IsPlaying());
    EXPECT_TRUE(native(0)->GetLoop());

    toggle->ToggleMusic();
    // The default of 7 is a value the switch does not write, so a missing key would show up as 7
    // and not pass for "off".
    EXPECT_EQ(0, LudexEngine::PlayerPrefs::GetInt(Str(GameLiterals::Prefs::kMusicMuted), 7));
    expectMuted(false, false);
    toggle->ToggleMusic();
    EXPECT_EQ(1, LudexEngine::PlayerPrefs::GetInt(Str(GameLiterals::Prefs::kMusicMuted), 7));
    expectMuted(true, false);

    toggle->ToggleSound();
    EXPECT_EQ(1, LudexEngine::PlayerPrefs::GetInt(Str(GameLiterals::Prefs::kSoundMuted), 7));
    expectMuted(true, true);
    // Source 0 carries the looping sound and is left running. The others are stopped first, so one
    // found playing below can only have been started by the calls in between.
    for (int k = 1; k < 8; ++k)
        native(k)->Stop(true);
    toggle->PlaySound1();
    toggle->PlaySound2();
    toggle->PlayPurchaseSound();
    toggle->PlayEffectSound();
    for (int k = 1; k < 8; ++k)
        EXPECT_FALSE(native(k)->IsPlaying()) << k;
    toggle->ToggleSound();
    toggle->PlayEffectSound();
    EXPECT_TRUE(native(7)->IsPlaying());
    toggle->ToggleSound();
    toggle->StopEffectSound();
    EXPECT_FALSE(native(7)->IsPlaying());

    // The former table goes back before this one is destroyed, so the context never points at a
    // destroyed manager.
    SetManagerInContext(kTagManager, savedTags);
    Object::DestroyObject(tags);
}

TEST_F(GameStageTest, TheCameraZoomsOntoTheStagePointAndBackThroughItsButtons)
{
    // The stage's zoom point, as its prefab: a focus child and the camera size.
    GameObject* prefab = NewObject("Point");
    GameObject* focus = NewObject("Focus", prefab);
    // The depth of 7 differs from the camera's -10, so the check on zoomPosition.z can tell which
    // of the two the zoom took.
    focus->QueryComponent<Transform>()->SetLocalPosition(Vector3f(4, 3, 7));
    ZoomPoint* point = AddScript<ZoomPoint>(prefab, "ZoomPoint");
    point->focus = Managed<LudexEngine::Transform>(focus->QueryComponent<Transform>());
    point->cameraSize = 2.5f;

    GameObject* cameraObject = NewObject("Camera");
    cameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -10));
    auto* camera = Managed<LudexEngine::Camera>(AddComponentByName(*cameraObject, "Camera"));
    camera->set_orthographic(true);
    camera->set_orthographicSize(6.0f);
    CameraFollow* follow = AddScript<CameraFollow>(cameraObject, "CameraFollow");
    CameraZoom* zoom = AddScript<CameraZoom>(cameraObject, "CameraZoom");
    zoom->zoomCamera = camera;
    zoom->follow = follow;
    LudexEngine::UI::Button* zoomButton = nullptr;
    LudexEngine::UI::Button* backButton = nullptr;
    GameObject* zoomObject = ButtonObject("Zoom", zoomButton);
    GameObject* backObject = ButtonObject("Back", backButton);
    zoom->zoomButton = zoomButton;
    zoom->backButton = backButton;

    GameSession* session = AddScript<GameSession>(NewObject("Session"), "GameSession");
    session->launchPrompt = Managed<LudexEngine::GameObject>(NewObject("Prompt"));
    // The zoom hides and shows the launch prompt and the pre-launch panel, which it reaches
    // through these two Instance pointers. Nothing passes the session or the launcher to it
    // directly.
    GameSession::Instance = session;
    LaunchController* launcher = AddScript<LaunchController>(NewObject("Launcher"), "LaunchController");
    GameObject* preLaunch = NewObject("PreLaunch");
    launcher->preLaunchPanel = Managed<LudexEngine::GameObject>(preLaunch);
    launcher->flightPanel = Managed<LudexEngine::GameObject>(NewObject("Flight"));
    LaunchController::Instance = launcher;

    zoom->Start();
    EXPECT_FALSE(backObject->IsSelfActive());

    // Out-of-range stages and prefabs without a zoom point raise; stage 1 aims at its focus.
    SpawnAtPosition* spawn = AddScript<SpawnAtPosition>(NewObject("Spawn"), "SpawnAtPosition");
    spawn->cameraZoom = zoom;
    spawn->zoomPointPrefabs = ostrel::Array<Ref<LudexEngine::GameObject>>::New(2);
    (*spawn->zoomPointPrefabs)[0] = Managed<LudexEngine::GameObject>(NewObject("Bare"));
    (*spawn->zoomPointPrefabs)[1] = Managed<LudexEngine::GameObject>(prefab);
    // The stage index is used directly as a slot number. Index 2 lies past the two slots, while
    // index 0 finds "Bare", which has no ZoomPoint to read the focus and size from.
    for (const auto& [stage, raised] : std::vector<std::pair<int32_t, std::string>>{
             {2, "IndexOutOfRangeException: Index was outside the bounds of the array."},
             {0, "NullReferenceException: Object reference not set to an instance of an object"}})
    {
        GameState::StageIndex = stage;
        EXPECT_EQ(raised, Raised([spawn] { spawn->Start(); })) << stage;
    }
    GameState::StageIndex = 1;
    spawn->Start();
    EXPECT_EQ(1, spawn->chosenIndex);
    EXPECT_EQ(4.0f, zoom->zoomPosition.x);
    EXPECT_EQ(3.0f, zoom->zoomPosition.y);
    EXPECT_EQ(-10.0f, zoom->zoomPosition.z);  // the camera keeps its depth
    EXPECT_EQ(2.5f, zoom->zoomSize);

    // The test adds no listener, so the click reaches the zoom only through what the script itself
    // attached to the button.
    zoomButton->get_onClick()->Invoke();
    EXPECT_TRUE(zoom->zoomingIn);
    EXPECT_FALSE(follow->get_enabled());
    EXPECT_FALSE(zoomObject->IsSelfActive());
    EXPECT_FALSE(preLaunch->IsSelfActive());
    EXPECT_FALSE(Ref<LudexEngine::GameObject>(session->launchPrompt)->get_activeSelf());

    // The lerp factor clamps to 1: one frame of 0.02 s at speed 100 arrives.
    TimeManager& time = GetTimeManager();
    time.ResetTime(true);
    time.Update();
    time.Update();
    ASSERT_EQ(0.02f, time.GetDeltaTime());
    // The factor is 0.02 x 100 = 2, clamped to 1, so size and position land on the target in this
    // one call. That is why the checks compare for equality and not within a tolerance.
    zoom->Update();
    EXPECT_FALSE(zoom->zoomingIn);
    EXPECT_TRUE(backObject->IsSelfActive());
    EXPECT_EQ(2.5f, camera->get_orthographicSize());
    EXPECT_EQ(4.0f, camera->get_transform()->get_position().x);

    // Nothing tells the zoom the old view again: size 6 and x = 0 have to come from what it kept
    // before zooming in.
    backButton->get_onClick()->Invoke();
    EXPECT_TRUE(zoom->zoomingOut);
    EXPECT_FALSE(backObject->IsSelfActive());
    zoom->Update();
    EXPECT_FALSE(zoom->zoomingOut);
    EXPECT_EQ(6.0f, camera->get_orthographicSize());
    EXPECT_EQ(0.0f, camera->get_transform()->get_position().x);
    EXPECT_TRUE(zoomObject->IsSelfActive());
    EXPECT_TRUE(preLaunch->IsSelfActive());
    EXPECT_TRUE(Ref<LudexEngine::GameObject>(session->launchPrompt)->get_activeSelf());
    EXPECT_FALSE(follow->get_enabled());  // until the next restart
}

TEST_F(GameStageTest, TheScreenAnchorTakesTheWiderLimitsOnlyOnFourByThreeScreens)
{
    StageFixedScreen screen;
    ScreenManager* saved = InstalledScreenManager();
    SetScreenManager(&screen);
    GameObject* target = NewObject("Panel");
    target->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0, 5, 1));
    ScreenAnchor* anchor = AddScript<ScreenAnchor>(NewObject("Anchor"), "ScreenAnchor");
    anchor->target = Managed<LudexEngine::Transform>(target->QueryComponent<Transform>());
    // 4:3 is 1.3333 and the match has a small tolerance. 1334x1000 gives 1.334 and still counts as
    // 4:3, 1336x1000 gives 1.336 and does not, so the last two rows enclose the boundary. The 2.17
    // and 1.78 screens are well outside it.
    const struct
    {
        int32_t width, height;
        float lower, upper;
    } cases[] = {{2048, 1536, -1850, 250}, {1024, 768, -1850, 250}, {2436, 1125, -1700, 100}, {1920, 1080, -1700, 100},
        {1334, 1000, -1850, 250}, {1336, 1000, -1700, 100}};
    for (const auto& c : cases)
    {
        screen.width = c.width;
        screen.height = c.height;
        // Start picks the limits from the current screen size and moves the target's x to the
        // upper one. It runs again for each row on the same anchor, so every row overwrites the
        // result of the row before; y and z keep their 5 and 1.
        anchor->Start();
        EXPECT_EQ(c.lower, anchor->lowerLimit) << c.width << "x" << c.height;
        EXPECT_EQ(c.upper, anchor->upperLimit) << c.width << "x" << c.height;
        const Vector3f local = target->QueryComponent<Transform>()->GetLocalPosition();
        EXPECT_EQ(Vector3f(c.upper, 5, 1), local);
    }
    // Each frame clamps the target between the limits.
    target->QueryComponent<Transform>()->SetLocalPosition(Vector3f(-5000, 5, 1));
    // The limits in force are those of the last row, -1700 to 100, so -5000 is brought up to
    // -1700.
    anchor->Update();
    EXPECT_EQ(-1700.0f, target->QueryComponent<Transform>()->GetLocalPosition().x);
    SetScreenManager(saved);
}

TEST_F(GameStageTest, AnEffectPoolReusesOnlyCopiesThatTurnedThemselvesOff)
{
    GameObject* prefab = NewObject("Spark");
    GameObject* poolObject = NewObject("Sparks");
    poolObject->QueryComponent<Transform>()->SetPosition(Vector3f(50, 0, 0));
    SpawnedEffect* pool = AddScript<SpawnedEffect>(poolObject, "SpawnedEffect");
    pool->prefab = Managed<LudexEngine::GameObject>(prefab);
    pool->poolSize = 2;
    // Awake makes poolSize copies of the prefab, so both fields have to be set before it.
    pool->Awake();
    ASSERT_EQ(2, pool->pool->get_Count());
    auto copy = [pool](int32_t i) {
        return static_cast<GameObject*>(Ref<LudexEngine::GameObject>(pool->pool->get_Item(i))->m_CachedPtr.value);
    };
    for (int32_t i = 0; i < 2; ++i)
    {
        // The pool makes these copies, not NewObject, so their ids are recorded here. Once spawned
        // they have no parent, and destroying the pool's object would not take them along.
        m_Objects.push_back(copy(i)->GetInstanceID());
        EXPECT_EQ("Spark" + std::to_string(i), std::string(copy(i)->GetName()));
        EXPECT_FALSE(copy(i)->IsSelfActive());
        EXPECT_EQ(poolObject->QueryComponent<Transform>(), copy(i)->QueryComponent<Transform>()->GetParent());
    }

    auto where = [&](int32_t i) { return copy(i)->QueryComponent<Transform>()->GetPosition(); };
    // Positions are in world space. The pool stands at x = 50, yet copy 0 ends at (1, 2, 0) and
    // not at (51, 2, 0), as it is detached from the pool when spawned.
    pool->SpawnAt(1, 2, 0);
    pool->SpawnAt(3, 4, 0);
    pool->SpawnAt(5, 6, 0);  // every copy plays: dropped
    EXPECT_EQ(Vector3f(1, 2, 0), where(0));
    EXPECT_EQ(Vector3f(3, 4, 0), where(1));
    for (int32_t i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(copy(i)->IsSelfActive());
        EXPECT_EQ(nullptr, copy(i)->QueryComponent<Transform>()->GetParent());
    }

    // A copy that switched itself off when its particles stopped serves the next request.
    Ref<LudexEngine::GameObject>(pool->pool->get_Item(1))->SetActive(false);
    // Copy 1 is chosen because it is inactive, not because it is next in turn; copy 0 still plays
    // and keeps its place.
    pool->SpawnAt(7, 8, 0);
    EXPECT_EQ(Vector3f(1, 2, 0), where(0));
    EXPECT_EQ(Vector3f(7, 8, 0), where(1));
    EXPECT_TRUE(copy(1)->IsSelfActive());
}

TEST_F(GameStageTest, TheRampSlowsTimeOnceTriggeredFreezesHarderAndLeavesAPausedGameAlone)
{
    TimeManager& time = GetTimeManager();
    // The time manager may have existed before this test, so its scale and fixed step are restored
    // at the end.
    const float scale = time.GetTimeScale(), fixed = time.GetFixedDeltaTime();
    SlowMotionRamp* ramp = AddScript<SlowMotionRamp>(NewObject("Ramp"), "SlowMotionRamp");
    const struct
    {
        bool paused, freeze, trigger;
        float scale;
        bool stepFollowsFrame;
    } cases[] = {
        {false, false, false, 1.0f, false},  // the fixed step is left alone
        {false, false, true, 0.001f, true},  // the fixed step is the frame's scaled delta x 0.02
        {false, true, true, 0.002f, true},   // the freeze wins
        {true, true, true, 0.5f, false},     // paused: nothing is touched
    };
    for (const auto& c : cases)
    {
        // Scale 0.5 and step 0.03 are the values an untouched manager shows. The paused row
        // expects exactly these, while the idle row expects the scale to return to 1 and only the
        // step to stay.
        time.SetTimeScale(0.5f);
        time.SetFixedDeltaTime(0.03f);
        time.ResetTime(true);
        time.Update();
        // Read before the ramp runs, because the expected step is built from the frame's delta as
        // it was under scale 0.5. A delta of 0.01, for example, would give a step of 0.0002.
        const float delta = time.GetDeltaTime();
        GameState::Paused = c.paused;
        ramp->freeze = c.freeze;
        ramp->trigger = c.trigger;
        ramp->Update();
        EXPECT_EQ(c.scale, time.GetTimeScale()) << c.paused << c.freeze << c.trigger;
        EXPECT_FLOAT_EQ(c.stepFollowsFrame ? delta * 0.02f : 0.03f, time.GetFixedDeltaTime())
            << c.paused << c.freeze << c.trigger;
    }
    time.SetTimeScale(scale);
    time.SetFixedDeltaTime(fixed);
}

TEST_F(GameStageTest, AnExplosionsCircleGrowsByATenthPerUpdateUpToItsMaximum)
{
    // From 0.5 the radius goes through 0.6, 0.7, 0.8 and 0.9 to 1.0, which makes five growing
    // updates. With a maximum of 0.2 the circle is already too large: it stops at the first update
    // and keeps 0.5, without shrinking.
    for (const auto& [maximum, updates] : std::vector<std::pair<float, int>>{{1.0f, 5}, {0.2f, 0}})
    {
        GameObject* go = NewObject("Blast");
        auto* circle = Managed<LudexEngine::Physics2DModule::CircleCollider2D>(
            AddComponentByName(*go, "CircleCollider2D"));
        circle->set_radius(0.5f);
        circle->set_enabled(true);
        ExplosionEffect* blast = AddScript<ExplosionEffect>(go, "ExplosionEffect");
        blast->circle = circle;
        blast->maximumRadius = maximum;
        blast->growing = true;
        int grown = 0;
        // The update that ends the growth is not counted, since the flag is already down when it
        // is tested. The limit of 100 keeps the test from hanging if the growth never ends.
        while (blast->growing && grown < 100)
        {
            blast->Update();
            if (blast->growing)
                ++grown;
        }
        EXPECT_EQ(updates, grown) << maximum;
        EXPECT_FALSE(circle->get_enabled()) << maximum;
        EXPECT_NEAR(maximum > 0.5f ? maximum : 0.5f, circle->get_radius(), 1e-5f) << maximum;
        // Not growing, a collider switched on again goes off on the next update.
        circle->set_enabled(true);
        blast->Update();
        EXPECT_FALSE(circle->get_enabled()) << maximum;
    }
}

TEST_F(GameStageTest, AVehiclePartFallsOffOnceItsWatchedHolderIsGoneAndCountsWhenScored)
{
    GameObject* cart = NewObject("Cart");
    cart->QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));
    LaunchVehicle* vehicle = AddScript<LaunchVehicle>(cart, "LaunchVehicle");
    vehicle->parts = ostrel::Array<Ref<ParentHelper>>::New(2);
    std::vector<GameObject*> parts;
    std::vector<Object*> holders;
    for (int i = 0; i < 2; ++i)
    {
        GameObject* part = NewObject(i == 0 ? "Door" : "Wheel", cart);
        // An offset of (1, 2, 0) under a cart at x = 10 puts the part at (11, 2, 0) in the world.
        // The door must still be there after it is detached.
        part->QueryComponent<Transform>()->SetLocalPosition(Vector3f(1, 2, 0));
        ParentHelper* helper = AddScript<ParentHelper>(part, "ParentHelper");
        GameObject* first = NewObject("First");
        // The wheel is held on by a joint: the holder is the joint component, not its object.
        Object* second = i == 0
            ? static_cast<Object*>(NewObject("Second"))
            : AddComponentByName(*NewObject("Axle"), "FixedJoint2D");
        ASSERT_NE(nullptr, second);
        helper->firstHolder = Managed<LudexEngine::GameObject>(first);
        helper->secondHolder = Managed<LudexEngine::Object>(second);
        helper->watchFirst = i == 0;
        helper->Reset();
        (*vehicle->parts)[i] = helper;
        parts.push_back(part);
        // The list ends up as 0 and 1 for the door's first and second holder, 2 and 3 for the
        // wheel's. The watched ones are therefore 0 and 3, and entry 3 is the joint component.
        holders.push_back(first);
        holders.push_back(second);
    }
    auto helper = [&](int i) { return Ref<ParentHelper>((*vehicle->parts)[i]); };

    // The door watches its first holder, the wheel its second: losing the door's second holder and
    // the wheel's first changes nothing.
    DestroyObjectHighLevel(holders[1]);
    DestroyObjectHighLevel(holders[2]);
    for (int i = 0; i < 2; ++i)
        helper(i)->Update();
    EXPECT_FALSE(helper(0)->IsDetached());
    EXPECT_FALSE(helper(1)->IsDetached());

    DestroyObjectHighLevel(holders[0]);
    helper(0)->Update();
    EXPECT_TRUE(helper(0)->IsDetached());
    EXPECT_EQ(nullptr, parts[0]->QueryComponent<Transform>()->GetParent());
    EXPECT_EQ(Vector3f(11, 2, 0), parts[0]->QueryComponent<Transform>()->GetPosition());
    EXPECT_EQ(cart->QueryComponent<Transform>(), parts[1]->QueryComponent<Transform>()->GetParent());
    // Only the door has come off so far, which gives a count of 1.
    EXPECT_EQ(1.0f, vehicle->CountScoredParts());

    // The wheel's joint goes (as a broken joint does) while the axle's object stays: the wheel falls off.
    GameObject* axle = static_cast<Component*>(holders[3])->GetGameObjectPtr();
    DestroyObjectHighLevel(holders[3]);
    helper(1)->Update();
    EXPECT_TRUE(helper(1)->IsDetached());
    EXPECT_TRUE(axle->IsActive());
    EXPECT_EQ(nullptr, parts[1]->QueryComponent<Transform>()->GetParent());
}

// Restarting destroys the vehicle even with an empty part slot, a part already gone and no rider seated.
TEST_F(GameStageTest, DestroyingAVehicleSkipsMissingPartsAndRider)
{
    // Destroying through the managed API is deferred to the delayed calls. With a manager of its
    // own, the test decides when they run: the objects go at the update after DestroyVehicle, not
    // inside it.
    auto* calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
        TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object* savedCalls = HasManagerInContext(kDelayedCallManager)
        ? GetManagerFromContext(kDelayedCallManager)
        : nullptr;
    SetManagerInContext(kDelayedCallManager, calls);

    GameObject* cart = NewObject("Cart");
    LaunchVehicle* vehicle = AddScript<LaunchVehicle>(cart, "LaunchVehicle");
    // The three slots are three different cases: 0 is never filled, 1 holds a helper whose object
    // is destroyed below, and 2 holds a living part.
    vehicle->parts = ostrel::Array<Ref<ParentHelper>>::New(3);
    GameObject* gone = NewObject("Gone");
    (*vehicle->parts)[1] = AddScript<ParentHelper>(gone, "ParentHelper");
    (*vehicle->parts)[2] = AddScript<ParentHelper>(NewObject("Door"), "ParentHelper");
    DestroyObjectHighLevel(gone);

    // Both references are taken beforehand, because the helper and the vehicle cannot be asked for
    // their objects afterwards. A Ref tests false once its native object is gone, even though the
    // reference itself is not null.
    Ref<LudexEngine::GameObject> door = Ref<ParentHelper>((*vehicle->parts)[2])->get_gameObject();
    Ref<LudexEngine::GameObject> own = vehicle->get_gameObject();
    EXPECT_EQ("(none)", Raised([&] { vehicle->DestroyVehicle(); }));
    calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    EXPECT_FALSE(door);
    EXPECT_FALSE(own);

    SetManagerInContext(kDelayedCallManager, savedCalls);
    Object::DestroyObject(calls);
}

// A layer table without the rider's and the vehicle's layers (a damaged bundle): the vehicle starts with a
// warning for each and ignores no layer pair, and its seat probe's mask leaves the missing layer out (a shift
// by -1 would name layer 31).
TEST_F(GameStageTest, AVehicleWhoseLayersAreMissingStartsWithWarningsAndItsProbeMasksNothing)
{
    auto* tags = static_cast<TagManager*>(
        Object::Produce(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    tags->Reset();
    Object* savedTags = HasManagerInContext(kTagManager) ? GetManagerFromContext(kTagManager) : nullptr;
    SetManagerInContext(kTagManager, tags);

    GameObject* cart = NewObject("Cart");
    LaunchVehicle* vehicle = AddScript<LaunchVehicle>(cart, "LaunchVehicle");
    RiderSpawner* spawner = AddScript<RiderSpawner>(NewObject("Spawner"), "RiderSpawner");
    // The three slots stay empty, yet riderCount becomes 3: it follows the number of spawn points
    // and not what they hold.
    spawner->points = ostrel::Array<Ref<LudexEngine::Transform>>::New(3);
    vehicle->riderSpawner = spawner;
    // The capture begins right before Start, so the count of two warnings covers the vehicle's
    // start and nothing from the setup.
    LogCapture log;
    EXPECT_EQ("(none)", Raised([&] { vehicle->Start(); }));
    EXPECT_EQ(-1, vehicle->riderLayer);
    EXPECT_EQ(-1, vehicle->vehicleLayer);
    EXPECT_EQ(3, vehicle->riderCount);
    EXPECT_TRUE(vehicle->collisionFlag);
    EXPECT_EQ(2u, log.CountOfType(LogType_Warning));
    for (const char* layer : {"Ragdoll", "Vehicle"})
        EXPECT_TRUE(log.Contains(std::string("The layer table has no layer named '") + layer +
            "': the game leaves it out of its layer masks."))
            << layer;

    // The probe crosses a collider on layer 31 and finds nothing: the rider counts as gone.
    GameObject* across = NewObject("Across");
    // In C# a shift of a 32-bit value uses only the low five bits of the count, and -1 leaves 31.
    // A collider on that layer is thus what a mask built from a missing layer would hit.
    across->SetLayer(31);
    AddComponentByName(*across, "BoxCollider2D");
    // The probes stand on either side of the collider at the origin, so the line between them
    // crosses it. Only the mask can keep it from being found.
    for (auto [name, x] : {std::pair<const char*, float>{"ProbeA", -1.0f}, {"ProbeB", 1.0f}})
    {
        GameObject* probe = NewObject(name);
        probe->QueryComponent<Transform>()->SetPosition(Vector3f(x, 0, 0));
        (x < 0 ? vehicle->seatProbeA : vehicle->seatProbeB) = Managed<LudexEngine::Transform>(
            probe->QueryComponent<Transform>());
    }
    vehicle->chassis = Managed<P2D::Rigidbody2D>(AddComponentByName(*cart, "Rigidbody2D"));
    vehicle->armed = false;
    EXPECT_EQ("(none)", Raised([&] { vehicle->Update(); }));
    EXPECT_TRUE(vehicle->riderLeftSeat);

    SetManagerInContext(kTagManager, savedTags);
    Object::DestroyObject(tags);
}

TEST_F(GameStageTest, TheRandomSpawnerPlacesOneObjectPerQuarterSecondUpToAHundred)
{
    TimeManager& time = GetTimeManager();
    time.ResetTime(true);
    time.Update();
    ASSERT_EQ(0.02f, time.GetDeltaTime());
    GameObject* origin = NewObject("Spawner");
    origin->QueryComponent<Transform>()->SetPosition(Vector3f(40, 7, 3));
    RandomSpawner* spawner = AddScript<RandomSpawner>(origin, "RandomSpawner");
    spawner->prefab = Managed<LudexEngine::GameObject>(NewObject("Crate"));
    spawner->Start();

    // The timer does not even run before the launch, so waiting on the start screen does not bring
    // the first object closer.
    spawner->Update();  // nothing before the launch
    EXPECT_EQ(0.0f, spawner->timer);
    GameState::Launched = true;
    // Twelve frames make 0.24 s, just short of the quarter second; the thirteenth makes 0.26 s and
    // places the first object.
    for (int frame = 1; frame <= 12; ++frame)
        spawner->Update();
    EXPECT_EQ(0, spawner->count);
    spawner->Update();  // 13 frames of 0.02 s pass the quarter second
    EXPECT_EQ(1, spawner->count);
    // Time enough for 120 more objects on top of the first, so the count stops at 100 because of
    // the limit and not for want of frames.
    for (int frame = 0; frame < 13 * 120; ++frame)
        spawner->Update();
    EXPECT_EQ(100, spawner->count);
    for (int64_t i = 0; i < spawner->spawned->Length(); ++i)
    {
        Ref<LudexEngine::GameObject> made = (*spawner->spawned)[i];
        const LudexEngine::Vector3 at = made->get_transform()->get_position();
        // x comes from the spawner. Its y of 7 and z of 3 are not used: y is a random whole number
        // from -50 to 29, and z is 0.
        EXPECT_EQ(40.0f, at.x);
        EXPECT_TRUE(at.y >= -50 && at.y < 30 && at.y == float(int(at.y))) << at.y;
        EXPECT_EQ(0.0f, at.z);
    }
    // TearDown does not reset this flag, so the test has to do it, or later tests would begin as
    // if already launched.
    GameState::Launched = false;

    // Clearing destroys what it placed, on the next frame.
    auto* calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
        TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object* savedCalls = HasManagerInContext(kDelayedCallManager)
        ? GetManagerFromContext(kDelayedCallManager)
        : nullptr;
    SetManagerInContext(kDelayedCallManager, calls);
    // Count and timer go back to 0 at once, while the objects themselves last until the delayed
    // calls run below.
    spawner->Clear();
    EXPECT_EQ(0, spawner->count);
    EXPECT_EQ(0.0f, spawner->timer);
    calls->Update(DelayedCallManager::kRunDynamicFrameRate);
    for (int64_t i = 0; i < spawner->spawned->Length(); ++i)
        EXPECT_FALSE(Ref<LudexEngine::GameObject>((*spawner->spawned)[i])) << i;
    SetManagerInContext(kDelayedCallManager, savedCalls);
    Object::DestroyObject(calls);
}
