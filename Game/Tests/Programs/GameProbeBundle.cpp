// ludex-game-probe-bundle DIR [attempt]: the game's bundle with one more object in the first scene,
// "Probe", running the test player's GameProbes.GameProbe over the game's assembly. With "attempt" the
// first scene holds one level of the game instead: the managers of an attempt, a ground with its
// trigger area, a level start, the figure prefab (a torso and five hinged limbs) in the shared assets,
// two effect prefabs and their pools, and the probe GameProbes.AttemptProbe that drives and reports it.
#include <cstdio>
#include <cstring>
#include <string>

#include "Managed/Game/GameClasses.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/Physics2D/BoxCollider2D.h"
#include "Modules/Physics2D/CircleCollider2D.h"
#include "Modules/Physics2D/HingeJoint2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/GameManager.h"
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
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuilder/GameBundle.h"

namespace
{
    using ostrel::Ref;

    MonoScript& AddScript(PlayerDataBuilder& b, int64_t localID, const char* className, const char* namespaze,
        const char* assembly)
    {
        MonoScript& script = b.Make<MonoScript>("globalgamemanagers.assets", localID);
        script.Init(core::string(), core::string(className), core::string(namespaze), core::string(assembly));
        return script;
    }

    void AddAssemblies(MonoManager& scripts, bool load)
    {
        dynamic_array<core::string> names = scripts.GetAssemblyNames();
        dynamic_array<int32_t> types = scripts.GetAssemblyTypes();
        for (const char* assembly : {"Game.dll", "GameProbes.dll"})
        {
            names.push_back(core::string(assembly));
            types.push_back(0);
        }
        scripts.SetAssemblyList(names, types);
        if (!load)
            return;
        // With the assemblies loaded the script components have their managed instances, so the
        // files store their fields. The manager is in place first: the serializer finds the
        // engine's value types (Vector3, Color, ...) through it when the assemblies load.
        SetManagerInContext(kMonoManager, &scripts);
        scripts.AwakeFromLoad(0);
    }

    void AddProbe(PlayerDataBuilder& b, MonoManager& scripts)
    {
        AddAssemblies(scripts, false);
        MonoScript& probe = AddScript(b, 1010, "GameProbe", "GameProbes", "GameProbes.dll");
        GameObject& holder = b.Node("level0", 1010, "Probe", nullptr, "MonoBehaviour");
        static_cast<MonoBehaviour*>(holder.GetComponentAtIndex(1))->SetScript(&probe);
    }

    // ---- the attempt's level ----------------------------------------------------------------

    // Places objects of one file at increasing local IDs and attaches the game's scripts.
    class AttemptScene
    {
    public:
        AttemptScene(PlayerDataBuilder& b) : m_B(b) {}

        GameObject& Node(const char* file, const char* name, GameObject* parent, float x, float y, int layer = 0)
        {
            GameObject& go = m_B.Node(file, Next(file, 3), name, parent);
            go.QueryTransform()->SetLocalPosition(Vector3f(x, y, 0));
            go.SetLayer(uint32_t(layer));
            return go;
        }

        template<class T>
        T& Add(GameObject& go, const char* file, const char* className)
        {
            Component* component = AddComponentByName(go, className);
            m_B.writer.Place(*component, file, Next(file, 1));
            return *static_cast<T*>(component);
        }

        // The script asset of the game's class, made once.
        MonoScript& ScriptAsset(const char* className, int32_t executionOrder = 0)
        {
            MonoScript*& script = ScriptOf(className);
            if (script == nullptr)
            {
                script = &AddScript(m_B, m_NextScript++, className, "Game", "Game.dll");
                script->SetExecutionOrder(executionOrder);
                script->Rebuild();
            }
            return *script;
        }

        // One more script component of the game's class; its managed instance.
        template<class T>
        T* Script(GameObject& go, const char* file, const char* className, int32_t executionOrder = 0)
        {
            auto* behaviour = static_cast<MonoBehaviour*>(AddComponent(go, TypeOf<MonoBehaviour>()));
            behaviour->SetScript(&ScriptAsset(className, executionOrder));
            m_B.writer.Place(*behaviour, file, Next(file, 1));
            return reinterpret_cast<T*>(behaviour->GetInstance());
        }

        MonoScript& ProbeScript(const char* className)
        {
            MonoScript& script = AddScript(m_B, m_NextScript++, className, "GameProbes", "GameProbes.dll");
            script.Rebuild();
            return script;
        }

        int64_t Next(const char* file, int64_t count)
        {
            int64_t& next = std::strcmp(file, "level0") == 0 ? m_NextScene : m_NextShared;
            const int64_t id = next;
            next += count;
            return id;
        }

    private:
        MonoScript*& ScriptOf(const char* className)
        {
            for (auto& entry : m_Scripts)
                if (entry.first == className)
                    return entry.second;
            m_Scripts.emplace_back(className, nullptr);
            return m_Scripts.back().second;
        }

        PlayerDataBuilder& m_B;
        int64_t m_NextScene = 2000;
        int64_t m_NextShared = 2000;
        int64_t m_NextScript = 2000;
        std::vector<std::pair<std::string, MonoScript*>> m_Scripts;
    };

    template<typename T>
    T* Wrapper(Object& object)
    {
        return reinterpret_cast<T*>(Scripting::GetManagedWrapper(&object));
    }

    ostrel::Array<float>* Pair(float lower, float upper)
    {
        ostrel::Array<float>* pair = ostrel::Array<float>::New(2);
        (*pair)[0] = lower;
        (*pair)[1] = upper;
        return pair;
    }

    constexpr const char* kShared = "sharedassets0.assets";
    constexpr const char* kScene = "level0";

    struct LimbSetup
    {
        const char* name;
        float x, y;           // centre, relative to the torso
        float width, height;  // a box; width 0 makes a circle of radius height
        float anchorY;        // hinge on the limb, relative to its centre
        float maximumForce;
    };

    // The figure prefab: a torso with the body script and five limbs hinged to it.
    GameObject& MakeFigure(AttemptScene& scene, Game::SkinPalette* palette)
    {
        const int rider = GameLiterals::Layers::kRagdollIndex;
        GameObject& root = scene.Node(kShared, "Figure", nullptr, 0, 0, rider);
        auto& torso = scene.Add<Rigidbody2D>(root, kShared, "Rigidbody2D");
        scene.Add<BoxCollider2D>(root, kShared, "BoxCollider2D").SetSize(Vector2f(0.4f, 0.9f));
        GameObject& seat = scene.Node(kShared, "Seat", &root, 0, 0, rider);
        auto* body = scene.Script<Game::RagdollBody>(root, kShared, "RagdollBody");
        body->mainBody = Wrapper<LudexEngine::Physics2DModule::Rigidbody2D>(torso);
        body->seatPoint = Wrapper<LudexEngine::Transform>(*seat.QueryTransform());

        const LimbSetup limbs[] = {
            {"Head", 0, 0.65f, 0, 0.2f, -0.2f, 40},
            {"ArmFront", 0.28f, 0.1f, 0.12f, 0.5f, 0.22f, 40},
            {"ArmBack", -0.28f, 0.1f, 0.12f, 0.5f, 0.22f, 40},
            {"LegFront", 0.1f, -0.75f, 0.15f, 0.6f, 0.28f, 60},
            {"LegBack", -0.1f, -0.75f, 0.15f, 0.6f, 0.28f, 60},
        };
        body->limbBodies = ostrel::Array<Ref<LudexEngine::Physics2DModule::Rigidbody2D>>::New(5);
        int index = 0;
        for (const LimbSetup& setup : limbs)
        {
            GameObject& limb = scene.Node(kShared, setup.name, &root, setup.x, setup.y, rider);
            auto& rigidbody = scene.Add<Rigidbody2D>(limb, kShared, "Rigidbody2D");
            if (setup.width == 0)
                scene.Add<CircleCollider2D>(limb, kShared, "CircleCollider2D").SetRadius(setup.height);
            else
                scene.Add<BoxCollider2D>(limb, kShared, "BoxCollider2D").SetSize(Vector2f(setup.width, setup.height));
            auto& hinge = scene.Add<HingeJoint2D>(limb, kShared, "HingeJoint2D");
            hinge.SetConnectedBody(torso.GetInstanceID());
            hinge.SetAnchor(Vector2f(0, setup.anchorY));
            JointAngleLimits2D range;
            range.m_LowerAngle = -30;
            range.m_UpperAngle = 30;
            hinge.SetLimits(range);
            auto& own = scene.Add<SpriteRenderer>(limb, kShared, "SpriteRenderer");
            GameObject& overlay = scene.Node(kShared, "Overlay", &limb, 0, 0, rider);
            auto& overlayRenderer = scene.Add<SpriteRenderer>(overlay, kShared, "SpriteRenderer");
            overlayRenderer.SetColor(ColorRGBAf(1, 0, 0, 1));
            GameObject& severe = scene.Node(kShared, "Severe", &limb, 0, 0, rider);
            auto& severeRenderer = scene.Add<SpriteRenderer>(severe, kShared, "SpriteRenderer");
            if (std::strcmp(setup.name, GameLiterals::Attempt::kSecondTintLimb) == 0)
            {
                GameObject& face = scene.Node(kShared, GameLiterals::Attempt::kSecondTintPath, &limb, 0, 0, rider);
                scene.Add<SpriteRenderer>(face, kShared, "SpriteRenderer");
            }
            auto* script = scene.Script<Game::RagdollLimb>(limb, kShared, "RagdollLimb");
            script->skinPalette = palette;
            script->spriteRenderer = Wrapper<LudexEngine::Component>(own);
            script->overlayRenderer = Wrapper<LudexEngine::Component>(overlayRenderer);
            script->severeRenderer = Wrapper<LudexEngine::Component>(severeRenderer);
            script->maximumForce = setup.maximumForce;
            script->secondColor = index % 2 == 1;
            script->freeLimits = Pair(-90, 90);
            script->flightLimits = Pair(-45, 45);
            (*body->limbBodies)[index++] = Wrapper<LudexEngine::Physics2DModule::Rigidbody2D>(rigidbody);
        }
        return root;
    }

    // An effect prefab: a particle system that plays once and its toggler.
    GameObject& MakeEffect(AttemptScene& scene, const char* name)
    {
        GameObject& effect = scene.Node(kShared, name, nullptr, 0, 0);
        ParticleSystemReadOnlyState& settings =
            scene.Add<ParticleSystem>(effect, kShared, "ParticleSystem").GetReadOnlyState();
        settings.looping = false;
        settings.lengthInSec = 0.3f;
        settings.playOnAwake = false;
        scene.Script<Game::ParticleToggler>(effect, kShared, "ParticleToggler");
        return effect;
    }

    void AddAttempt(PlayerDataBuilder& b, MonoManager& scripts)
    {
        AddAssemblies(scripts, true);
        dynamic_array<Object*> tagManagers(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<TagManager>(), tagManagers);
        TagManager& tags = *static_cast<TagManager*>(tagManagers.back());
        const uint16_t groundTag = TagManager::kFirstUserTag;
        tags.AddTag(groundTag, GameLiterals::Tags::kGround);
        tags.AddTag(groundTag + 1, GameLiterals::Tags::kHazard);
        tags.AddLayerName(GameLiterals::Layers::kRagdollIndex, GameLiterals::Layers::kRagdoll);
        tags.AddLayerName(GameLiterals::Layers::kVehicleIndex, GameLiterals::Layers::kVehicle);
        tags.AddLayerName(GameLiterals::Layers::kGroundIndex, GameLiterals::Layers::kGround);
        Object* previousTags = GetManagerContext()[kTagManager];
        SetManagerInContext(kTagManager, &tags);

        AttemptScene scene(b);
        // The skin colours, a data asset.
        auto& paletteObject = b.Make<MonoBehaviour>(kShared, scene.Next(kShared, 1));
        paletteObject.SetScript(&scene.ScriptAsset("SkinPalette"));
        auto* palette = reinterpret_cast<Game::SkinPalette*>(paletteObject.GetInstance());
        palette->colors = ostrel::Array<LudexEngine::Color>::New(2);
        (*palette->colors)[0] = LudexEngine::Color{0.9f, 0.75f, 0.6f, 1};
        (*palette->colors)[1] = LudexEngine::Color{0.8f, 0.6f, 0.45f, 1};
        GameObject& figure = MakeFigure(scene, palette);
        GameObject& dust = MakeEffect(scene, "Dust");
        GameObject& sparks = MakeEffect(scene, "Sparks");

        // The managers run their Start before the launch controller's.
        GameObject& managers = scene.Node(kScene, "Managers", nullptr, 0, 0);
        GameObject& prompt = scene.Node(kScene, "LaunchPrompt", nullptr, 0, 0);
        GameObject& flight = scene.Node(kScene, "FlightPanel", nullptr, 0, 0);
        GameObject& inFlight = scene.Node(kScene, "InFlightPanel", nullptr, 0, 0);
        GameObject& preLaunch = scene.Node(kScene, "PreLaunchPanel", nullptr, 0, 0);
        GameObject& hint = scene.Node(kScene, "Hint", nullptr, 0, 0);
        GameObject& meter = scene.Node(kScene, "Meter", nullptr, 0, 0);
        auto& meterImage = scene.Add<SpriteRenderer>(meter, kScene, "SpriteRenderer");
        GameObject& cameraObject = scene.Node(kScene, "Follow", nullptr, 0, 0);
        auto* follow = scene.Script<Game::CameraFollow>(cameraObject, kScene, "CameraFollow");

        auto* session = scene.Script<Game::GameSession>(managers, kScene, "GameSession", -100);
        auto* board = scene.Script<Game::ScoreBoard>(managers, kScene, "ScoreBoard", -100);
        (void)board;
        auto* slow = scene.Script<Game::SlowMotion>(managers, kScene, "SlowMotion", -100);
        slow->duration = 1.0f;
        slow->slowScale = 0.25f;
        slow->normalScale = 1.0f;
        auto* ads = scene.Script<Game::AdsManager>(managers, kScene, "AdsManager", -100);
        ads->interstitialReady = true;

        // The effect pools and the impact effects that use them.
        GameObject& pools = scene.Node(kScene, "Effects", nullptr, 0, 0);
        GameObject& firstPool = scene.Node(kScene, "DustPool", &pools, 0, 0);
        GameObject& secondPool = scene.Node(kScene, "SparksPool", &pools, 0, 0);
        auto* first = scene.Script<Game::SpawnedEffect>(firstPool, kScene, "SpawnedEffect", -100);
        first->prefab = Wrapper<LudexEngine::GameObject>(dust);
        first->poolSize = 3;
        auto* second = scene.Script<Game::SpawnedEffect>(secondPool, kScene, "SpawnedEffect", -100);
        second->prefab = Wrapper<LudexEngine::GameObject>(sparks);
        second->poolSize = 3;
        auto* impacts = scene.Script<Game::ImpactEffects>(pools, kScene, "ImpactEffects", -100);
        impacts->firstSpawner = first;
        impacts->secondSpawner = second;

        // Impact sounds on three sources, the bundle's clips in every set.
        GameObject& sounds = scene.Node(kScene, "ImpactSounds", nullptr, 0, 0);
        auto* impactSounds = scene.Script<Game::ImpactSounds>(sounds, kScene, "ImpactSounds", -100);
        impactSounds->audioSources = ostrel::Array<Ref<LudexEngine::AudioModule::AudioSource>>::New(3);
        for (int i = 0; i < 3; ++i)
        {
            auto& source = scene.Add<AudioSource>(sounds, kScene, "AudioSource");
            source.SetPlayOnAwake(false);
            (*impactSounds->audioSources)[i] = Wrapper<LudexEngine::AudioModule::AudioSource>(source);
        }
        dynamic_array<Object*> clips(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<AudioClip>(), clips, true);
        auto clipSet = [&](int count) {
            auto* set = ostrel::Array<Ref<LudexEngine::AudioModule::AudioClip>>::New(count);
            for (int i = 0; i < count; ++i)
                (*set)[i] = Wrapper<LudexEngine::AudioModule::AudioClip>(*clips[size_t(i) % clips.size()]);
            return set;
        };
        impactSounds->clipSet1 = clipSet(3);
        impactSounds->clipSet2 = clipSet(3);
        impactSounds->clipSet3 = clipSet(2);

        // The level: a floor, the trigger area over it and the spawn zone, and the level start.
        GameObject& ground = scene.Node(kScene, "Floor", nullptr, 0, -4.5f, GameLiterals::Layers::kGroundIndex);
        ground.SetTag(groundTag);
        scene.Add<BoxCollider2D>(ground, kScene, "BoxCollider2D").SetSize(Vector2f(200, 1));
        GameObject& area = scene.Node(kScene, "GroundArea", nullptr, 0, -3.5f, GameLiterals::Layers::kGroundIndex);
        area.SetTag(groundTag);
        auto& areaCollider = scene.Add<BoxCollider2D>(area, kScene, "BoxCollider2D");
        areaCollider.SetSize(Vector2f(200, 1.2f));
        areaCollider.SetIsTrigger(true);
        GameObject& spawn = scene.Node(kScene, "SpawnPoint", nullptr, -8, -2.95f);
        GameObject& startPoint = scene.Node(kScene, "StartPoint", nullptr, -8, -2.95f);
        GameObject& start = scene.Node(kScene, "LevelStart", nullptr, -7.95f, -3.05f);
        auto* levelStart = scene.Script<Game::LevelStart>(start, kScene, "LevelStart");
        levelStart->launchDirection = LudexEngine::Vector3{0.6f, 0.8f, 0};
        levelStart->startPoint = Wrapper<LudexEngine::Transform>(*startPoint.QueryTransform());
        levelStart->launchForce = 700;

        GameObject& controllerObject = scene.Node(kScene, "LaunchController", nullptr, 0, 0);
        auto* controller = scene.Script<Game::LaunchController>(controllerObject, kScene, "LaunchController");
        controller->meterImage = Wrapper<LudexEngine::Component>(meterImage);
        controller->meterPeriod = 1.0f;
        controller->preLaunchPanel = Wrapper<LudexEngine::GameObject>(preLaunch);
        controller->flightPanel = Wrapper<LudexEngine::GameObject>(flight);
        controller->hintObject = Wrapper<LudexEngine::GameObject>(hint);
        controller->spawnPoint = Wrapper<LudexEngine::Transform>(*spawn.QueryTransform());
        controller->cameraFollow = follow;
        controller->levels = ostrel::Array<Ref<Game::LevelEntry>>::New(1);
        Game::LevelEntry* entry = ostrel::New<Game::LevelEntry>();
        entry->start = levelStart;
        entry->prefab = Wrapper<LudexEngine::GameObject>(figure);
        (*controller->levels)[0] = entry;

        session->launchPrompt = Wrapper<LudexEngine::GameObject>(prompt);
        session->inFlightPanel = Wrapper<LudexEngine::GameObject>(inFlight);
        session->launchController = controller;

        MonoScript& probe = scene.ProbeScript("AttemptProbe");
        GameObject& holder = scene.Node(kScene, "Probe", nullptr, 0, 0);
        auto* probeBehaviour = static_cast<MonoBehaviour*>(AddComponent(holder, TypeOf<MonoBehaviour>()));
        probeBehaviour->SetScript(&probe);
        b.writer.Place(*probeBehaviour, kScene, scene.Next(kScene, 1));
        SetManagerInContext(kTagManager, previousTags);
    }
}

int main(int argc, char** argv)
{
    const bool attempt = argc == 3 && std::strcmp(argv[2], "attempt") == 0;
    if (argc != 2 && !attempt)
    {
        std::fputs("usage: ludex-game-probe-bundle DIR [attempt]\n", stderr);
        return 1;
    }
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    StartObjectModelForContent();
    if (attempt)
    {
        ScriptingRuntime::SetInternalCallRegistration(&RegisterAllInternalCalls);
        const char* runtimeArguments[] = {""};
        if (!ScriptingRuntime::Start("Data/Managed", "Data/Managed", 1, runtimeArguments))
        {
            std::fputs("ludex-game-probe-bundle: the managed runtime did not start\n", stderr);
            return 1;
        }
    }
    std::string error;
    if (!GameBundle::Write(argv[1], PlayerDataPacking::kLooseFiles, error,
            attempt ? GameBundle::Extras(&AddAttempt) : GameBundle::Extras(&AddProbe)))
    {
        std::fprintf(stderr, "ludex-game-probe-bundle: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
