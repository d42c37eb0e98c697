// ludex-game-probe-bundle DIR [attempt|vehicle]: the game's bundle with one more object in the first
// scene, "Probe", running the test player's GameProbes.GameProbe over the game's assembly. With
// "attempt" the scene also holds one attempt of the game (launch controller, session, score board,
// slow motion, impact effects and sounds, a level start and the figure it spawns), whose script
// fields are set here and stored by the engine's serializer, and the probe plays it. With "vehicle"
// the controller launches a cart with two motored wheels and the figure seated on it instead.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Game/Tests/Programs/GameProbeScript.h"
#include "Managed/Game/GameClasses.h"
#include "Managed/Game/SmallBehaviours.h"
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/HingeJoint2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/WheelJoint2D.h"
#include "Modules/UI/Canvas.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/GameBundle.h"

namespace
{
    using ostrel::Ref;

    bool g_Attempt = false;
    bool g_Vehicle = false;

    MonoScript& AddScript(PlayerDataBuilder& b, int64_t localID, const char* className, const char* namespaze,
        const char* assembly, int32_t executionOrder = 0)
    {
        MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", localID);
        script.Init(core::string(), core::string(className), core::string(namespaze), core::string(assembly));
        script.SetExecutionOrder(executionOrder);
        return script;
    }

    template<typename T>
    T* Wrapper(Object* object)
    {
        return reinterpret_cast<T*>(Scripting::GetManagedWrapper(object));
    }

    // Places the components added after a node was made (the node's own are placed by Node).
    class SceneWriter
    {
    public:
        explicit SceneWriter(PlayerDataBuilder& builder) : b(builder) {}

        GameObject& Node(const char* name, GameObject* parent, float x, float y)
        {
            GameObject& go = b.Node("level0", m_Next, name, parent);
            m_Next += 10;
            go.QueryTransform()->SetLocalPosition(Vector3f(x, y, 0));
            return go;
        }

        template<typename T>
        T& Add(GameObject& go)
        {
            Component* component = AddComponent(go, TypeOf<T>());
            b.writer.Place(*component, "level0", m_Next++);
            return *static_cast<T*>(component);
        }

        Component& AddByName(GameObject& go, const char* name)
        {
            Component* component = AddComponentByName(go, name);
            b.writer.Place(*component, "level0", m_Next++);
            return *component;
        }

        // A script component of the game's class; its managed instance for setting fields.
        template<typename T>
        T* Script(GameObject& go, const char* className, int32_t executionOrder = 0)
        {
            MonoScript* script = GameScript(className, executionOrder);
            auto& behaviour = Add<::MonoBehaviour>(go);
            behaviour.SetScript(script);
            m_Behaviours.push_back(&behaviour);
            return reinterpret_cast<T*>(behaviour.GetInstance());
        }

        // Setting a script runs its Awake here, before the writer has set its fields; one that
        // raised was switched off, and would be stored so.
        void EnableScripts()
        {
            for (::MonoBehaviour* behaviour : m_Behaviours)
                behaviour->SetEnabled(true);
        }

        MonoScript* GameScript(const char* className, int32_t executionOrder = 0)
        {
            for (const auto& [name, script] : m_GameScripts)
                if (name == className)
                    return script;
            MonoScript* script = &AddScript(b, m_NextScript++, className, "Game", "Game.dll", executionOrder);
            script->Rebuild();
            m_GameScripts.emplace_back(className, script);
            return script;
        }

        // The power meter: a horizontally filled UI image on an overlay canvas.
        GameObject& MeterImage()
        {
            GameObject& canvas = CreateGameObject("Hud", "RectTransform", "Canvas", nullptr);
            canvas.QueryComponent<UI::Canvas>()->SetRenderMode(UI::kRenderModeScreenSpaceOverlay);
            PlaceAll(canvas);
            GameObject& meter = CreateGameObject("Meter", "RectTransform", "CanvasRenderer", nullptr);
            meter.QueryTransform()->SetParent(canvas.QueryTransform(), false);
            meter.QueryComponent<UI::RectTransform>()->SetSizeDelta(Vector2f(200, 20));
            PlaceAll(meter);
            MonoScript& script = AddScript(b, m_NextScript++, "Image", "LudexEngine.UI", "LudexEngine.UI.dll");
            script.Rebuild();
            auto& behaviour = Add<::MonoBehaviour>(meter);
            behaviour.SetScript(&script);
            auto* image = reinterpret_cast<LudexEngine::UI::Image*>(behaviour.GetInstance());
            image->SetImageType(LudexEngine::UI::ImageType::Filled);
            image->SetFillMethod(LudexEngine::UI::FillMethod::Horizontal);
            image->SetFillAmount(0);
            return meter;
        }

        // A UI text under the holder (kept inactive, so the bundle tool makes no text generators).
        LudexEngine::UI::Text* UiText(GameObject& holder, const char* name, const char* text)
        {
            GameObject& go = CreateGameObject(name, "RectTransform", "CanvasRenderer", nullptr);
            go.QueryTransform()->SetParent(holder.QueryTransform(), false);
            PlaceAll(go);
            auto& behaviour = Add<::MonoBehaviour>(go);
            behaviour.SetScript(UiScript("Text"));
            auto* shown = reinterpret_cast<LudexEngine::UI::Text*>(behaviour.GetInstance());
            shown->SetText(ostrel::NewString(text));
            return shown;
        }

        LudexEngine::UI::Button* UiButton(GameObject& holder, const char* name)
        {
            GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
            go.QueryTransform()->SetParent(holder.QueryTransform(), false);
            PlaceAll(go);
            auto& behaviour = Add<::MonoBehaviour>(go);
            behaviour.SetScript(UiScript("Button"));
            return reinterpret_cast<LudexEngine::UI::Button*>(behaviour.GetInstance());
        }

        MonoScript* UiScript(const char* className)
        {
            for (const auto& [name, script] : m_UiScripts)
                if (name == className)
                    return script;
            MonoScript* script = &AddScript(b, m_NextScript++, className, "LudexEngine.UI", "LudexEngine.UI.dll");
            script->Rebuild();
            m_UiScripts.emplace_back(className, script);
            return script;
        }

        PlayerDataBuilder& b;

    private:
        void PlaceAll(GameObject& go)
        {
            b.writer.Place(go, "level0", m_Next++);
            for (int i = 0; i < go.GetComponentCount(); ++i)
                b.writer.Place(*go.GetComponentAtIndex(i), "level0", m_Next++);
        }

        int64_t m_Next = 2000;
        int64_t m_NextScript = 1100;
        std::vector<std::pair<std::string, MonoScript*>> m_GameScripts;
        std::vector<std::pair<std::string, MonoScript*>> m_UiScripts;
        std::vector<::MonoBehaviour*> m_Behaviours;
    };

    BoxCollider2D& Box(SceneWriter& w, GameObject& go, float width, float height)
    {
        BoxCollider2D& box = w.Add<BoxCollider2D>(go);
        box.SetSize(Vector2f(width, height));
        return box;
    }

    SpriteRenderer& Renderer(SceneWriter& w, GameObject& go, ColorRGBAf color)
    {
        SpriteRenderer& renderer = w.Add<SpriteRenderer>(go);
        renderer.SetColor(color);
        return renderer;
    }

    // The figure the level spawns: a body with four limbs on limited hinges, kinematic (the
    // controller's copy is released at launch), kept far from the stage.
    Game::RagdollBody* AddFigure(SceneWriter& w, GameObject*& figureOut, Transform& seat, Game::SkinPalette* palette)
    {
        GameObject& figure = w.Node("Figure", nullptr, -100, 0);
        figure.SetLayer(GameLiterals::Layers::kRagdollIndex);
        Rigidbody2D& main = w.Add<Rigidbody2D>(figure);
        main.SetBodyType(kRigidbodyType2DKinematic);
        Box(w, figure, 0.4f, 0.8f);
        struct LimbShape
        {
            const char* name;
            float x, y, width, height, anchorX, anchorY;
        };
        static const LimbShape kLimbs[] = {
            {"Head", 0, 0.65f, 0.3f, 0.3f, 0, -0.2f},
            {"ArmFront", 0.3f, 0.2f, 0.4f, 0.12f, -0.2f, 0},
            {"ArmBack", -0.3f, 0.2f, 0.4f, 0.12f, 0.2f, 0},
            {"Legs", 0, -0.7f, 0.2f, 0.6f, 0, 0.3f},
        };
        auto* body = w.Script<Game::RagdollBody>(figure, "RagdollBody");
        body->mainBody = Wrapper<Game::P2D::Rigidbody2D>(&main);
        body->seatPoint = Wrapper<LudexEngine::Transform>(&seat);
        body->limbBodies = ostrel::Array<Ref<Game::P2D::Rigidbody2D>>::New(4);
        int i = 0;
        for (const LimbShape& shape : kLimbs)
        {
            GameObject& limb = w.Node(shape.name, &figure, shape.x, shape.y);
            limb.SetLayer(GameLiterals::Layers::kRagdollIndex);
            Rigidbody2D& rb = w.Add<Rigidbody2D>(limb);
            rb.SetBodyType(kRigidbodyType2DKinematic);
            Box(w, limb, shape.width, shape.height);
            HingeJoint2D& hinge = w.Add<HingeJoint2D>(limb);
            hinge.SetAnchor(Vector2f(shape.anchorX, shape.anchorY));
            hinge.SetConnectedBody(main.GetInstanceID());
            Renderer(w, limb, ColorRGBAf(1, 1, 1, 1));
            GameObject& overlay = w.Node("Overlay", &limb, 0, 0);
            SpriteRenderer& overlayRenderer = Renderer(w, overlay, ColorRGBAf(1, 0, 0, 0));
            GameObject& severe = w.Node("Severe", &limb, 0, 0);
            SpriteRenderer& severeRenderer = Renderer(w, severe, ColorRGBAf(1, 1, 0, 1));
            if (std::strcmp(shape.name, GameLiterals::Attempt::kSecondTintLimb) == 0)
                Renderer(w, w.Node(GameLiterals::Attempt::kSecondTintPath, &limb, 0, 0), ColorRGBAf(1, 1, 1, 1));
            auto* script = w.Script<Game::RagdollLimb>(limb, "RagdollLimb");
            script->skinPalette = palette;
            script->maximumForce = 60;
            script->overlayRenderer = Wrapper<LudexEngine::Component>(&overlayRenderer);
            script->severeRenderer = Wrapper<LudexEngine::Component>(&severeRenderer);
            (*script->freeLimits)[0] = -90;
            (*script->freeLimits)[1] = 90;
            (*script->flightLimits)[0] = -20;
            (*script->flightLimits)[1] = 20;
            (*body->limbBodies)[i++] = Wrapper<Game::P2D::Rigidbody2D>(&rb);
        }
        figureOut = &figure;
        return body;
    }

    template<typename T>
    std::vector<T*> Find()
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<T>(), found);
        std::vector<T*> out;
        for (Object* o : found)
            out.push_back(static_cast<T*>(o));
        return out;
    }

    // The cart the vehicle mode launches: a kinematic chassis on the vehicle layer with two wheels
    // on motor-driven wheel joints, the figure's seat and the line through it that finds the seated
    // rider, kept far from the stage like the figure.
    Game::LaunchVehicle* AddCart(SceneWriter& w, GameObject*& cartOut, GameObject& figure)
    {
        GameObject& cart = w.Node("Cart", nullptr, -300, 0);
        cart.SetLayer(GameLiterals::Layers::kVehicleIndex);
        Rigidbody2D& chassis = w.Add<Rigidbody2D>(cart);
        chassis.SetBodyType(kRigidbodyType2DKinematic);
        Box(w, cart, 2.0f, 0.4f);
        auto* vehicle = w.Script<Game::LaunchVehicle>(cart, "LaunchVehicle");
        auto* riders = w.Script<Game::RiderSpawner>(cart, "RiderSpawner");
        vehicle->chassis = Wrapper<Game::P2D::Rigidbody2D>(&chassis);
        vehicle->motorSpeed = -600;
        vehicle->wheelJoints = ostrel::Array<Ref<Game::P2D::WheelJoint2D>>::New(2);
        int i = 0;
        for (float x : {-0.7f, 0.7f})
        {
            GameObject& wheel = w.Node(i == 0 ? "WheelBack" : "WheelFront", &cart, x, -0.4f);
            wheel.SetLayer(GameLiterals::Layers::kVehicleIndex);
            Rigidbody2D& body = w.Add<Rigidbody2D>(wheel);
            w.Add<CircleCollider2D>(wheel).SetRadius(0.3f);
            WheelJoint2D& joint = w.Add<WheelJoint2D>(cart);
            joint.SetAnchor(Vector2f(x, -0.4f));
            joint.SetConnectedBody(body.GetInstanceID());
            (*vehicle->wheelJoints)[i++] = Wrapper<Game::P2D::WheelJoint2D>(&joint);
        }
        GameObject& seat = w.Node("Seat", &cart, 0, 1.2f);
        vehicle->seatProbeA = Wrapper<LudexEngine::Transform>(w.Node("SeatLineTop", &cart, 0, 1.6f).QueryTransform());
        vehicle->seatProbeB = Wrapper<LudexEngine::Transform>(
            w.Node("SeatLineBottom", &cart, 0, 0.8f).QueryTransform());
        (*vehicle->pushPoints)[0] = Wrapper<LudexEngine::Transform>(seat.QueryTransform());
        (*vehicle->pushPoints)[1] = Wrapper<LudexEngine::Transform>(w.Node("PushTo", &cart, 1, 2).QueryTransform());
        vehicle->parts = ostrel::Array<Ref<Game::ParentHelper>>::New(0);
        riders->prefabs = ostrel::Array<Ref<LudexEngine::GameObject>>::New(1);
        (*riders->prefabs)[0] = Wrapper<LudexEngine::GameObject>(&figure);
        riders->points = ostrel::Array<Ref<LudexEngine::Transform>>::New(1);
        (*riders->points)[0] = Wrapper<LudexEngine::Transform>(seat.QueryTransform());
        vehicle->riderSpawner = riders;
        cartOut = &cart;
        return vehicle;
    }

    void AddAttempt(SceneWriter& w, GameProbes::GameProbe& probe)
    {
        PlayerDataBuilder& b = w.b;
        // The game's tags, so that scripts can compare them.
        for (TagManager* tags : Find<TagManager>())
        {
            uint32_t id = TagManager::kFirstUserTag;
            for (const char* tag : {GameLiterals::Tags::kGround, GameLiterals::Tags::kHazard,
                     GameLiterals::Tags::kVehicle, GameLiterals::Tags::kProp})
                tags->AddTag(id++, core::string(tag));
            tags->AddLayerName(GameLiterals::Layers::kRagdollIndex, core::string(GameLiterals::Layers::kRagdoll));
            tags->AddLayerName(GameLiterals::Layers::kGroundIndex, core::string(GameLiterals::Layers::kGround));
            tags->AddLayerName(GameLiterals::Layers::kVehicleIndex, core::string(GameLiterals::Layers::kVehicle));
        }
        const uint16_t groundTag = uint16_t(TagManager::kFirstUserTag);

        // The skin palette, a script asset of the shared assets.
        auto& paletteHost = b.Make<::MonoBehaviour>("sharedassets0.assets", 1000);
        paletteHost.SetName("Palette");
        paletteHost.SetScript(w.GameScript("SkinPalette"));
        auto* palette = reinterpret_cast<Game::SkinPalette*>(paletteHost.GetInstance());
        palette->colors = ostrel::Array<LudexEngine::Color>::New(2);
        (*palette->colors)[0] = LudexEngine::Color{0.9f, 0.7f, 0.5f, 1};
        (*palette->colors)[1] = LudexEngine::Color{0.5f, 0.3f, 0.2f, 1};

        // The floor and the zone above it that counts as the ground.
        GameObject& floor = w.Node("Floor", nullptr, 0, -4.5f);
        floor.SetTag(groundTag);
        floor.SetLayer(GameLiterals::Layers::kGroundIndex);
        Box(w, floor, 400, 1);
        GameObject& zone = w.Node("GroundZone", nullptr, 0, -3.5f);
        zone.SetTag(groundTag);
        Box(w, zone, 400, 1.5f).SetIsTrigger(true);

        // The launch controller comes first in the file, the managers after it: their execution order
        // (-100) has them start first all the same, so the controller's start finds the session.
        GameObject& controllerObject = w.Node("LaunchController", nullptr, 0, 0);
        auto* controller = w.Script<Game::LaunchController>(controllerObject, "LaunchController");

        GameObject& sessionObject = w.Node("Session", nullptr, 0, 0);
        auto* session = w.Script<Game::GameSession>(sessionObject, "GameSession", -100);
        auto* board = w.Script<Game::ScoreBoard>(w.Node("Board", nullptr, 0, 0), "ScoreBoard", -100);
        auto* slow = w.Script<Game::SlowMotion>(w.Node("SlowMotion", nullptr, 0, 0), "SlowMotion", -100);
        slow->duration = 1.0f;
        slow->slowScale = 0.25f;
        slow->normalScale = 1.0f;
        auto* ads = w.Script<Game::AdsManager>(w.Node("Ads", nullptr, 0, 0), "AdsManager", -100);
        ads->interstitialReady = true;

        // Impact effects from two pools of sparks, and the impact sounds on three sources.
        GameObject& impacts = w.Node("Impacts", nullptr, 0, 0);
        auto* effects = w.Script<Game::ImpactEffects>(impacts, "ImpactEffects", -100);
        GameObject& spark = w.Node("Spark", nullptr, -200, 0);
        for (int i = 0; i < 2; ++i)
        {
            auto* pool = w.Script<Game::SpawnedEffect>(w.Node(i == 0 ? "SparksA" : "SparksB", nullptr, 0, 0),
                "SpawnedEffect", -100);
            pool->prefab = Wrapper<LudexEngine::GameObject>(&spark);
            pool->poolSize = 4;
            (i == 0 ? effects->firstSpawner : effects->secondSpawner) = pool;
        }
        auto* sounds = w.Script<Game::ImpactSounds>(impacts, "ImpactSounds", -100);
        sounds->audioSources = ostrel::Array<Ref<LudexEngine::AudioModule::AudioSource>>::New(3);
        for (int i = 0; i < 3; ++i)
        {
            auto& source = static_cast<AudioSource&>(w.AddByName(impacts, "AudioSource"));
            source.SetPlayOnAwake(false);
            (*sounds->audioSources)[i] = Wrapper<LudexEngine::AudioModule::AudioSource>(&source);
        }
        std::vector<AudioClip*> clips = Find<AudioClip>();
        auto clipSet = [&](int count) {
            auto* set = ostrel::Array<Ref<LudexEngine::AudioModule::AudioClip>>::New(count);
            for (int i = 0; i < count && !clips.empty(); ++i)
                (*set)[i] = Wrapper<LudexEngine::AudioModule::AudioClip>(clips[size_t(i) % clips.size()]);
            return set;
        };
        sounds->clipSet1 = clipSet(3);
        sounds->clipSet2 = clipSet(3);
        sounds->clipSet3 = clipSet(2);

        // The level's start point, the seat the figure waits on, and the figure.
        // Low enough that the figure starts inside the ground zone, high enough that its legs clear the floor.
        GameObject& start = w.Node("LevelStart", nullptr, -6, -2.9f);
        auto* levelStart = w.Script<Game::LevelStart>(start, "LevelStart");
        levelStart->startPoint = Wrapper<LudexEngine::Transform>(start.QueryTransform());
        levelStart->launchDirection = LudexEngine::Vector3{0.8f, 0.6f, 0};
        levelStart->launchForce = 4000;
        GameObject& seat = w.Node("Seat", nullptr, -6, -2.9f);
        GameObject* figure = nullptr;
        Game::RagdollBody* figureBody = AddFigure(w, figure, *seat.QueryTransform(), palette);
        if (g_Vehicle)
        {
            figureBody->inVehicle = true;
            GameObject* cart = nullptr;
            Game::LaunchVehicle* vehicle = AddCart(w, cart, *figure);
            (void)vehicle;
            GameObject& cartStart = w.Node("CartStart", nullptr, -6, -3.2f);
            GameObject& selectorObject = w.Node("VehicleSelect", nullptr, 0, 0);
            auto* carts = w.Script<Game::RiderSpawner>(selectorObject, "RiderSpawner");
            carts->prefabs = ostrel::Array<Ref<LudexEngine::GameObject>>::New(1);
            (*carts->prefabs)[0] = Wrapper<LudexEngine::GameObject>(cart);
            carts->points = ostrel::Array<Ref<LudexEngine::Transform>>::New(1);
            (*carts->points)[0] = Wrapper<LudexEngine::Transform>(cartStart.QueryTransform());
            auto* selector = w.Script<Game::LevelObjectSelector>(selectorObject, "LevelObjectSelector");
            selector->spawner = carts;
            controller->vehicleMode = true;
            controller->vehicleSelector = selector;
        }

        // The panels the controller and session switch, the meter and the camera's follower.
        GameObject& prompt = w.Node("LaunchPrompt", nullptr, 0, 0);
        GameObject& preLaunch = w.Node("PreLaunchPanel", nullptr, 0, 0);
        GameObject& flight = w.Node("FlightPanel", nullptr, 0, 0);
        GameObject& inFlight = w.Node("InFlightPanel", nullptr, 0, 0);
        GameObject& hint = w.Node("Hint", nullptr, 0, 0);
        GameObject& meter = w.MeterImage();
        auto* follow = w.Script<Game::CameraFollow>(w.Node("CameraRig", nullptr, 0, 0), "CameraFollow");

        controller->meterImage = reinterpret_cast<LudexEngine::UI::Image*>(
            static_cast<::MonoBehaviour*>(meter.GetComponentAtIndex(2))->GetInstance());
        controller->meterPeriod = 1.0f;
        controller->meterRunning = false;
        controller->preLaunchPanel = Wrapper<LudexEngine::GameObject>(&preLaunch);
        controller->flightPanel = Wrapper<LudexEngine::GameObject>(&flight);
        controller->hintObject = Wrapper<LudexEngine::GameObject>(&hint);
        controller->spawnPoint = Wrapper<LudexEngine::Transform>(seat.QueryTransform());
        controller->cameraFollow = follow;
        controller->levels = ostrel::Array<Ref<Game::LevelEntry>>::New(1);
        Ref<Game::LevelEntry> entry = ostrel::New<Game::LevelEntry>();
        entry->start = levelStart;
        entry->prefab = Wrapper<LudexEngine::GameObject>(figure);
        (*controller->levels)[0] = entry;

        session->launchPrompt = Wrapper<LudexEngine::GameObject>(&prompt);
        session->inFlightPanel = Wrapper<LudexEngine::GameObject>(&inFlight);
        session->launchController = controller;

        // The results, the challenge, the vehicle select (no items) and the HUD texts.
        GameObject& texts = w.Node("Texts", nullptr, 0, 0);
        texts.SetActive(false);
        session->countdownText = w.UiText(texts, "Countdown", "");
        session->coinText = w.UiText(texts, "Coins", "0");
        session->badgeText = w.UiText(texts, "BadgeCount", "");
        session->badge = Wrapper<LudexEngine::GameObject>(&w.Node("Badge", nullptr, 0, 0));
        GameObject& panels = w.Node("Panels", nullptr, 0, 0);
        auto animatorOf = [&](GameObject& go) {
            return Wrapper<LudexEngine::AnimationModule::Animator>(&w.AddByName(go, "Animator"));
        };
        GameObject& resultsObject = w.Node("Results", &panels, 0, 0);
        auto* results = w.Script<Game::ResultsPanel>(resultsObject, "ResultsPanel", -100);
        results->animator = animatorOf(resultsObject);
        results->resultTexts = ostrel::Array<Ref<LudexEngine::UI::Text>>::New(6);
        for (int i = 0; i < 6; ++i)
            (*results->resultTexts)[i] = w.UiText(texts, "ResultLine", "0");
        results->watchButton = w.UiButton(texts, "Watch");
        results->bonusObject = Wrapper<LudexEngine::GameObject>(&w.Node("Bonus", &panels, 0, 0));
        results->bonusText = w.UiText(texts, "BonusText", "");
        results->doubledText = w.UiText(texts, "DoubledText", "");
        session->resultsPanel = results;
        board->resultsPanel = results;
        board->scoreText = w.UiText(texts, "Score", "0");
        board->bestText = w.UiText(texts, "Best", "");
        Ref<Game::ScoreLine>* scoreLines[6] = {&board->coinLine, &board->damageLine, &board->airTimeLine,
            &board->flipsLine, &board->severeHitsLine, &board->partsLine};
        for (int i = 0; i < 6; ++i)
        {
            *scoreLines[i] = ostrel::New<Game::ScoreLine>();
            (*scoreLines[i])->lineIndex = i;
            (*scoreLines[i])->pointsPerUnit = 100;
        }
        GameObject& challengeObject = w.Node("Challenge", &panels, 0, 0);
        auto* challengePanel = w.Script<Game::ChallengePanel>(challengeObject, "ChallengePanel", -100);
        challengePanel->animator = animatorOf(challengeObject);
        challengePanel->rewardText = w.UiText(texts, "ChallengeReward", "");
        challengePanel->descriptionText = w.UiText(texts, "ChallengeText", "");
        challengePanel->progressText = w.UiText(texts, "ChallengeProgress", "");
        auto* challenge = w.Script<Game::RewardCalculator>(challengeObject, "RewardCalculator", -100);
        challenge->panel = challengePanel;
        session->challenge = challenge;
        GameObject& selectObject = w.Node("Select", &panels, 0, 0);
        auto* select = w.Script<Game::LevelSelect>(selectObject, "LevelSelect", -100);
        select->root = Wrapper<LudexEngine::GameObject>(&selectObject);
        select->container = Wrapper<LudexEngine::Transform>(w.Node("Items", &selectObject, 0, 0).QueryTransform());
        select->records = ostrel::Array<Ref<Game::SkinItemRecord>>::New(0);
        select->animator = animatorOf(selectObject);
        session->vehicleSelect = select;
        GameObject& blinkObject = w.Node("Blink", nullptr, 0, 0);
        auto* blink = w.Script<Game::BlinkingRenderer>(blinkObject, "BlinkingRenderer", -100);
        blink->blinkRenderer = Wrapper<LudexEngine::Renderer>(&Renderer(w, blinkObject, ColorRGBAf(1, 1, 1, 1)));
        session->blinkingRenderer = blink;

        w.EnableScripts();
        probe.attempt = true;
        probe.controller = controller;
        probe.session = session;
        probe.board = board;
        probe.slowMotion = slow;
        probe.ads = ads;
    }

    void AddProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        dynamic_array<core::string> names = scripts.GetAssemblyNames();
        dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
        for (const char* assembly : {"Game.dll", "GameProbes.dll"})
        {
            names.push_back(core::string(assembly));
            types.push_back(0);
        }
        scripts.SetAssemblyList(names, types);
        MonoScript& probeScript = AddScript(b, 1010, "GameProbe", "GameProbes", "GameProbes.dll", 100);
        GameObject& holder = b.Node("level0", 1010, "Probe", nullptr, "MonoBehaviour");
        auto* probeBehaviour = static_cast<::MonoBehaviour*>(holder.GetComponentAtIndex(1));
        if (!g_Attempt)
        {
            probeBehaviour->SetScript(&probeScript);
            return;
        }
        // The scripts' classes are looked up in the assemblies just listed.
        scripts.AwakeFromLoad(0);
        probeScript.Rebuild();
        probeBehaviour->SetScript(&probeScript);
        auto* probe = reinterpret_cast<GameProbes::GameProbe*>(probeBehaviour->GetInstance());
        if (probe == nullptr)
        {
            std::fputs("ludex-game-probe-bundle: the probe's class is not found\n", stderr);
            return;
        }
        SceneWriter writer(b);
        AddAttempt(writer, *probe);
    }
}

int main(int argc, char** argv)
{
    if (argc != 2 && !(argc == 3 && (std::strcmp(argv[2], "attempt") == 0 || std::strcmp(argv[2], "vehicle") == 0)))
    {
        std::fputs("usage: ludex-game-probe-bundle DIR [attempt|vehicle]\n", stderr);
        return 1;
    }
    g_Attempt = argc == 3;
    g_Vehicle = g_Attempt && std::strcmp(argv[2], "vehicle") == 0;
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    if (g_Attempt)
    {
        ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
        const char* arguments[] = {""};
        if (!ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, arguments))
        {
            std::fputs("ludex-game-probe-bundle: the managed runtime did not start\n", stderr);
            return 1;
        }
    }
    std::string error;
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error, &AddProbe))
    {
        std::fprintf(stderr, "ludex-game-probe-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
