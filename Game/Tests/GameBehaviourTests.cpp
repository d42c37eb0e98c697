// Game behaviours on engine objects in the test process: the results blinker's renderer and
// sound, the interface sound of the sound toggle, sprites made from textures and the
// single live instances.
#include <string>
#include <vector>

#include "Game/Scripts/Effects.h"
#include "Game/Scripts/MenuScreens.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/StageBehaviours.h"
#include "Game/Scripts/UiUtilities.h"
#include "Game/Tests/GameTestSupport.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/RecordingGfxDevice.h"

using namespace Game;
using namespace GameTests;

namespace
{
    // Engine objects with the game's scripts attached, destroyed after each test.
    class GameBehaviourTest : public GameScriptTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            // The assemblies must be loaded before a test runs, because AddScript looks its
            // classes up by name in Game.dll and the sound tests wrap types of the audio module.
            m_Manager = LoadAssemblies(
                {"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.AudioModule.dll", "Game.dll"});
            m_Audio = CreateAudioManagerIfMissing();
            // A fatal failure here skips the test body, but TearDown still runs.
            ASSERT_NE(nullptr, m_Audio);
            ASSERT_TRUE(m_Audio->StartAudio(AudioOutputSettings()));
        }

        void TearDown() override
        {
            // Game objects and scripts go before the manager that holds their assemblies, the
            // reverse of SetUp. The list holds instance IDs because some tests destroy their
            // objects themselves and a stored pointer would then dangle.
            DestroyObjects(m_Objects);
            Object::DestroyObject(m_Manager);
            GameScriptTest::TearDown();
        }

        // Creates an active object with a Transform and notes its ID, so a test never has to
        // destroy it itself.
        GameObject* NewObject(const char* name)
        {
            GameObject& go = CreateGameObject(name, "Transform", nullptr);
            m_Objects.push_back(go.GetInstanceID());
            return &go;
        }

        // Attaches a script the way the engine does: a MonoScript for the managed class, a bare
        // MonoBehaviour, then SetScript, which creates the managed instance and wakes it at once
        // on an active object. T must be the class called name, since the cast at the end checks
        // nothing.
        template<typename T>
        T* AddScript(GameObject* go, const char* name)
        {
            MonoScript* script = CreateMonoScriptForClass(Scripting::FindClass("Game.dll", "Game", name));
            // Each call makes its own MonoScript, even for a class used before, so each one is
            // noted for TearDown.
            m_Objects.push_back(script->GetInstanceID());
            auto* behaviour = static_cast<::MonoBehaviour*>(AddComponent(*go, TypeOf<::MonoBehaviour>()));
            // Read before SetScript, because the behaviour may be gone afterwards. The old pointer
            // is then only compared with what the ID finds and not followed.
            const int32_t id = behaviour->GetInstanceID();
            behaviour->SetScript(script);
            // A script whose Awake destroys its object leaves nothing to answer.
            if (Object::FindInstanceIDInMemory(id, false) != behaviour)
                return nullptr;
            return reinterpret_cast<T*>(behaviour->GetInstance());
        }

        // The managed side of an engine object, for setting script fields and comparing results.
        // The cast is unchecked, so T has to fit the object's real type.
        template<typename T>
        static T* Managed(Object* object)
        {
            return reinterpret_cast<T*>(Scripting::GetManagedWrapper(object));
        }

        // A sound toggle with eight audio sources and a short clip for each interface sound.
        SoundToggle* MakeSoundToggle(std::vector<AudioSource*>& sources)
        {
            GameObject* go = NewObject("Sounds");
            SoundToggle* toggle = AddScript<SoundToggle>(go, "SoundToggle");
            toggle->audioSources = ostrel::Array<Ref<LudexEngine::AudioModule::AudioSource>>::New(8);
            for (int i = 0; i < 8; ++i)
            {
                auto* source = static_cast<AudioSource*>(AddComponentByName(*go, "AudioSource"));
                // Kept in the same order as audioSources, so digit i of Playing stands for
                // audioSources[i].
                sources.push_back(source);
                (*toggle->audioSources)[i] = Managed<LudexEngine::AudioModule::AudioSource>(source);
            }
            using LudexEngine::AudioModule::AudioClip;
            // 4410 samples of one channel at 44100 Hz last 0.1 s.
            AudioClip* clip = AudioClip::Create(Str("Chime"), 4410, 1, 44100, false);
            ostrel::Array<float>* samples = ostrel::Array<float>::New(4410);
            // A square wave: ten samples at 0.5 and ten at -0.5 make a period of 20 samples, which
            // is 2205 Hz at this rate.
            for (int64_t i = 0; i < samples->Length(); ++i)
                (*samples)[i] = (i % 20) < 10 ? 0.5f : -0.5f;
            clip->SetData(samples, 0);
            m_Objects.push_back(clip->GetInstanceID());
            // Only clip2 is set here, and the tests that listen expect the source at index 2 to
            // play it.
            toggle->clip2 = clip;
            return toggle;
        }

        // A screen of the factory's cache: a holder with its view as child, outside any layer.
        GameObject* MakeCachedScreen(int32_t id)
        {
            // The id indexes the name table directly, so it must be a valid screen id. Id 1 gives
            // "Home" for the view and "HomeHolder" for its holder.
            const std::string name = GameLiterals::Screens::kNames[id];
            GameObject* holder = NewObject((name + "Holder").c_str());
            GameObject* view = NewObject(name.c_str());
            // With false the view keeps its local placement instead of its place in the world.
            view->QueryComponent<Transform>()->SetParent(holder->QueryComponent<Transform>(), false);
            UiListOrdering* ordering = AddScript<UiListOrdering>(holder, "UiListOrdering");
            UiListItem* item = AddScript<UiListItem>(view, "UiListItem");
            ordering->view = item;
            item->Init(id, ordering);
            // Put straight into the factory's list, so GetScreen finds the view there and loads no
            // prefab. The factory is shared by the whole process, which is why the tests clear
            // this list before they use it.
            UiListItemFactory::get_Instance()->items->Add(item);
            // The holder is what a layer takes as its child, so its name is the one Children
            // reports.
            return holder;
        }

        // The layer's children by name, "-" marking the inactive ones.
        static std::string Children(GameObject* layer)
        {
            std::string children;
            // Children are read in sibling order, so the text shows placement as well as
            // visibility: "HomeHolder -ShopHolder StagesHolder" has a hidden Shop between two
            // shown screens.
            const Transform* transform = layer->QueryComponent<Transform>();
            for (int i = 0; i < transform->GetChildrenCount(); ++i)
            {
                // The child's own active flag is read, so an inactive parent would not mark it.
                const GameObject& child = transform->GetChild(i).GetGameObject();
                children += std::string(children.empty() ? "" : " ") + (child.IsSelfActive() ? "" : "-") +
                    child.GetName();
            }
            return children;
        }

        // The ids of the open screens from bottom to top, so "12" has screen 2 on top. There is no
        // separator, which stays readable only with ids of one digit.
        static std::string Stack(CanvasSetup* layer)
        {
            std::string ids;
            for (int32_t i = 0; i < layer->Screens()->get_Count(); ++i)
                ids += std::to_string(Ref<UiListEntry>(layer->Screens()->get_Item(i))->screenId);
            return ids;
        }

        // One digit for each source in index order, 1 while it plays: "00100000" means that only
        // the source at index 2 is playing.
        static std::string Playing(const std::vector<AudioSource*>& sources)
        {
            std::string playing;
            for (size_t i = 0; i < sources.size(); ++i)
                playing += sources[i]->IsPlaying() ? "1" : "0";
            return playing;
        }

        MonoManager* m_Manager = nullptr;
        AudioManager* m_Audio = nullptr;
        // Instance IDs of what the helpers made, destroyed together in TearDown.
        std::vector<int32_t> m_Objects;
    };
}

TEST_F(GameBehaviourTest, InterfaceSoundPlaysOnItsSourceOnlyWhileSoundIsOn)
{
    std::vector<AudioSource*> sources;
    SoundToggle* toggle = MakeSoundToggle(sources);

    // The muted call comes first, while no source has played yet. After an audible call the clip
    // could still be running and the silence would prove nothing.
    toggle->soundMuted = true;
    toggle->PlaySound2();
    EXPECT_EQ("00000000", Playing(sources));

    toggle->soundMuted = false;
    toggle->PlaySound2();
    EXPECT_EQ("00100000", Playing(sources));
}

TEST_F(GameBehaviourTest, BlinkerShowsItsRendererWithTheSceneSoundAndHidesIt)
{
    GameObject* go = NewObject("Blinker");
    auto* renderer = static_cast<Renderer*>(AddComponentByName(*go, "SpriteRenderer"));
    // Disabled beforehand, so the enabled state seen after Show can only come from Show.
    renderer->SetEnabled(false);
    BlinkingRenderer* blinker = AddScript<BlinkingRenderer>(go, "BlinkingRenderer");
    blinker->blinkRenderer = Managed<LudexEngine::Renderer>(renderer);

    // Without a sound toggle in the scene it shows silently.
    blinker->Show();
    EXPECT_TRUE(blinker->counting);
    EXPECT_TRUE(renderer->GetEnabled());
    // Given a value other than 0, so the check after Hide proves a reset and not just an untouched
    // field.
    blinker->elapsed = 2.0f;
    blinker->Hide();
    EXPECT_FALSE(blinker->counting);
    EXPECT_EQ(0.0f, blinker->elapsed);
    EXPECT_FALSE(renderer->GetEnabled());

    std::vector<AudioSource*> sources;
    // The toggle is created after the blinker has woken and shown once, so Show has to find it at
    // the time of the call.
    MakeSoundToggle(sources);
    blinker->Show();
    EXPECT_TRUE(renderer->GetEnabled());
    EXPECT_EQ("00100000", Playing(sources));
}

TEST_F(GameBehaviourTest, TexturesBecomeSpritesOverTheirWholeRectangle)
{
    // Creating textures needs a graphics device, so this one must outlive the sprite and both
    // textures.
    ScopedRecordingGfxDevice device;
    // The capabilities are global to the process: a copy is kept and written back at the end, so
    // the changes below do not reach other tests.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxTextureSize = 4096;
    // RGBA32 maps to different graphics formats in linear and sRGB form. Both are marked as usable
    // for sampling, whichever one the textures ask for. The bit is added and the other usages
    // stay.
    for (bool sRGB : {false, true})
        GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(kTexFormatRGBA32, sRGB)] |= 1u << kUsageSample;
    // Width and height differ, so a sprite that swapped them would fail the checks on its
    // rectangle.
    auto* texture = ostrel::New<LudexEngine::Texture2D>(64, 32);
    LudexEngine::Sprite* sprite = GameUtils::TextureToSprite(texture);
    ASSERT_NE(nullptr, sprite);
    const LudexEngine::Rect rect = sprite->get_rect();
    EXPECT_EQ(0.0f, rect.x);
    EXPECT_EQ(0.0f, rect.y);
    EXPECT_EQ(64.0f, rect.width);
    EXPECT_EQ(32.0f, rect.height);
    // Pivot (0, 0) is the lower left corner, not the centre.
    EXPECT_EQ(0.0f, sprite->get_pivot().x);
    EXPECT_EQ(0.0f, sprite->get_pivot().y);
    // At 100 pixels per unit the 64 x 32 texture makes a sprite of 0.64 x 0.32 units.
    EXPECT_EQ(100.0f, sprite->get_pixelsPerUnit());
    EXPECT_EQ(texture, sprite->get_texture());

    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object", Raised([] {
        GameUtils::TextureToSprite(nullptr);
    }));
    // A cubemap is a texture but not a Texture2D, so it gets past the null case and fails at the
    // cast.
    auto* target = ostrel::New<LudexEngine::Cubemap>(16, LudexEngine::TextureFormat::RGBA32, false);
    EXPECT_EQ("InvalidCastException: Specified cast is not valid.", Raised([target] {
        GameUtils::TextureToSprite(target);
    }));

    // Gone before the device is.
    for (LudexEngine::Object* object : {static_cast<LudexEngine::Object*>(sprite),
             static_cast<LudexEngine::Object*>(texture), static_cast<LudexEngine::Object*>(target)})
        LudexEngine::Object::DestroyImmediate(object);
    GetGraphicsCaps() = savedCaps;
}

// The catalog's other accessors load from their paths: a fixed one, a name or a positive number after a
// prefix (the bare prefix for 0), the fixed asset and the folder's list loaded once and kept, and the sprite of
// a prefab's renderer.
TEST_F(GameBehaviourTest, TheCatalogsOtherAccessorsLoadFromTheirPaths)
{
    // A resource manager of the test's own, so the container holds only the paths put in below.
    auto* resources = static_cast<ResourceManager*>(
        Object::Produce(TypeOf<ResourceManager>(), TypeOf<ResourceManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // There may be no manager in the context. Null is then remembered and put back at the end.
    Object* savedResources = HasManagerInContext(kResourceManager) ? GetManagerFromContext(kResourceManager) : nullptr;
    SetManagerInContext(kResourceManager, resources);
    ScopedRecordingGfxDevice device;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().maxTextureSize = 4096;
    for (bool sRGB : {false, true})
        GetGraphicsCaps().formatUsage[GetTextureGraphicsFormat(kTexFormatRGBA32, sRGB)] |= 1u << kUsageSample;
    // Stores an object under a resource path and returns its managed wrapper. A plain game object
    // is enough, because the checks only compare which object comes back. Paths are stored in
    // lower case: the lookup of "Flag" below has to reach "sprites/flag".
    auto put = [&](const char* path) {
        GameObject* asset = NewObject(path);
        resources->m_Container.insert({core::string(path), PPtr<Object>(asset)});
        return Managed<LudexEngine::Object>(asset);
    };
    LudexEngine::Object* fixed = put("sprites/default");
    LudexEngine::Object* named = put("sprites/flag");
    LudexEngine::Object* bare = put("sprites/item");
    LudexEngine::Object* third = put("sprites/item3");
    // Stored without the helper, since the native object is needed to add a renderer to it.
    GameObject* prefab = NewObject("prefabs/badge");
    resources->m_Container.insert({core::string("prefabs/badge"), PPtr<Object>(prefab)});
    auto* renderer = Managed<LudexEngine::SpriteRenderer>(AddComponentByName(*prefab, "SpriteRenderer"));
    LudexEngine::Sprite* sprite = GameUtils::TextureToSprite(ostrel::New<LudexEngine::Texture2D>(8, 8));
    renderer->set_sprite(sprite);

    SpriteCatalog* catalog = ostrel::New<SpriteCatalog>();
    EXPECT_EQ(fixed, catalog->LoadDefault());
    EXPECT_EQ(named, catalog->LoadPrefixed(Str("Flag")));
    // 3 leads to "sprites/item3", while 0 and -2 both fall back to the bare "sprites/item". 4
    // would be "sprites/item4", which is not in the container, so the answer is null and not the
    // bare item.
    EXPECT_EQ(third, catalog->LoadNumbered(3));
    EXPECT_EQ(bare, catalog->LoadNumbered(0));
    EXPECT_EQ(bare, catalog->LoadNumbered(-2));
    EXPECT_EQ(nullptr, catalog->LoadNumbered(4));
    EXPECT_EQ(sprite, catalog->LoadPrefabSprite(Str("Badge")));

    EXPECT_EQ(fixed, catalog->LoadCached());
    ostrel::Array<Ref<LudexEngine::Object>>* all = catalog->LoadAllCached();
    // The four are default, flag, item and item3. The badge lies under "prefabs/" and does not
    // count.
    EXPECT_EQ(4, all->Length());
    // With its entry gone a new load of the default could not find it, so getting the same object
    // again proves that it was kept.
    resources->m_Container.erase(core::string("sprites/default"));
    EXPECT_EQ(fixed, catalog->LoadCached());  // kept, not loaded again
    // The very same array is expected. A list loaded now would have only three entries.
    EXPECT_EQ(all, catalog->LoadAllCached());

    // Both pointers are collected before the loop starts, so the texture is not asked of a sprite
    // that is already destroyed.
    for (LudexEngine::Object* object :
        {static_cast<LudexEngine::Object*>(sprite), static_cast<LudexEngine::Object*>(sprite->get_texture())})
        LudexEngine::Object::DestroyImmediate(object);
    GetGraphicsCaps() = savedCaps;
    // The earlier manager goes back into the context before this one is destroyed, so the context
    // never points at a dead object.
    SetManagerInContext(kResourceManager, savedResources);
    Object::DestroyObject(resources);
}

TEST_F(GameBehaviourTest, LayersStackTheirScreensAndPlaceThemOnTop)
{
    // The factory outlives a single test, so screens left in its list by another test are dropped
    // first.
    UiListItemFactory::get_Instance()->items->Clear();
    GameObject* layerObject = NewObject("Layer");
    CanvasSetup* layer = AddScript<CanvasSetup>(layerObject, "CanvasSetup");
    layer->Awake();
    for (int32_t id : {1, 2, 3})
        MakeCachedScreen(id);

    // Closing with nothing open must leave the stack empty and raise nothing.
    layer->CloseTop(true);  // an empty stack
    EXPECT_EQ("", Stack(layer));

    layer->Open(1, true);
    layer->Open(2, true);
    EXPECT_EQ("12", Stack(layer));
    EXPECT_EQ("HomeHolder StagesHolder", Children(layerObject));

    // Closing without animation moves the screen back but leaves it shown; with it, hides it.
    layer->CloseTop(false);
    EXPECT_EQ("1", Stack(layer));
    EXPECT_EQ("HomeHolder StagesHolder", Children(layerObject));
    layer->Open(3, true);
    EXPECT_EQ("HomeHolder StagesHolder ShopHolder", Children(layerObject));
    layer->CloseTop(true);
    // Shop leaves the last place and lands hidden between Home and Stages. Stages is still shown,
    // from the earlier close without animation.
    EXPECT_EQ("HomeHolder -ShopHolder StagesHolder", Children(layerObject));

    // Reopening a closed screen reuses its holder and puts it last again.
    layer->Replace(3);
    EXPECT_EQ("3", Stack(layer));
    // Replace hides Home, which was on the stack. Stages left the stack earlier without being
    // hidden, so Replace does not touch it and it stays visible behind Shop.
    EXPECT_EQ("-HomeHolder StagesHolder ShopHolder", Children(layerObject));

    // Opening 2 brings Stages back onto the stack above 3, so the CloseAll that follows hides it
    // too.
    layer->Open(2, false);
    layer->CloseAll();
    EXPECT_EQ("", Stack(layer));
    EXPECT_EQ("-HomeHolder -ShopHolder -StagesHolder", Children(layerObject));
}

TEST_F(GameBehaviourTest, ScreensComeFromTheirTableAndADestroyedOneIsCreatedAgain)
{
    // The table covers the ids 1 to 9: these are its two ends, and the loop tries the values just
    // outside them and a negative one.
    EXPECT_EQ("Screens/Home", Utf8(UiListItemModel::ResourcePath(1)));
    EXPECT_EQ("Screens/Promotions", Utf8(UiListItemModel::ResourcePath(9)));
    for (int32_t id : {0, 10, -1})
        EXPECT_EQ("KeyNotFoundException: The given key was not present in the dictionary.", Raised([id] {
            UiListItemModel::ResourcePath(id);
        }));

    UiListItemFactory* factory = UiListItemFactory::get_Instance();
    factory->items->Clear();
    GameObject* holder = MakeCachedScreen(4);
    UiListItem* view = factory->GetScreen(4);
    EXPECT_EQ(4, view->get_ScreenId());
    // Still one entry: the cached view was returned and no second one added.
    EXPECT_EQ(1, factory->items->get_Count());

    // Gone with its scene: the factory forgets it and loads the prefab again (none in this
    // process's resources, so the copy cannot be made).
    DestroyObjectHighLevel(holder);
    EXPECT_EQ("ArgumentException: The Object you want to instantiate is null.", Raised([factory] {
        factory->GetScreen(4);
    }));
    // The dead entry is dropped before the load is tried, so a failed load leaves an empty list
    // and not a destroyed view in it.
    EXPECT_EQ(0, factory->items->get_Count());
}

TEST_F(GameBehaviourTest, ASingleInstanceGivesWayOnlyOnceItsObjectIsDestroyed)
{
    using LudexEngine::Object;
    // Instance is static and may still hold an object from another test, which would decide who is
    // first here.
    GameData::Instance = nullptr;
    // Adding the script to an active object wakes it.
    GameObject* firstObject = NewObject("Data");
    GameData* first = AddScript<GameData>(firstObject, "GameData");
    // A value of its own to recognise the first instance by after the second has come and gone.
    first->Gifts = 7;
    ASSERT_EQ(first, GameData::Instance.Get());

    // A reloaded scene's copy goes at once; the first keeps its values.
    GameData* second = AddScript<GameData>(NewObject("Data"), "GameData");
    // The engine's conversion to bool is false both for null and for a destroyed object. AddScript
    // answers null here when Awake has destroyed the copy.
    EXPECT_FALSE(Object::op_Implicit(second));
    EXPECT_TRUE(Object::op_Implicit(first));
    EXPECT_EQ(first, GameData::Instance.Get());
    EXPECT_EQ(7, first->Gifts);

    // Once the live one is gone, the next one takes its place instead of destroying itself.
    DestroyObjectHighLevel(firstObject);
    // The test does not clear Instance after destroying the first, so the third has to notice by
    // itself that the old holder is gone.
    GameData* third = AddScript<GameData>(NewObject("Data"), "GameData");
    EXPECT_TRUE(Object::op_Implicit(third));
    EXPECT_EQ(third, GameData::Instance.Get());
    // Cleared because TearDown destroys the object and the static would go on referring to it.
    GameData::Instance = nullptr;

    // The number panel keeps the first while it lives, and takes the next once it is gone.
    EffectActivator::Instance = nullptr;
    GameObject* panelObject = NewObject("Number");
    EffectActivator* panel = AddScript<EffectActivator>(panelObject, "EffectActivator");
    // The result is ignored: what becomes of the second panel is not checked, only that Instance
    // stays with the first.
    AddScript<EffectActivator>(NewObject("Number"), "EffectActivator");
    EXPECT_EQ(panel, EffectActivator::Instance.Get());
    DestroyObjectHighLevel(panelObject);
    EffectActivator* next = AddScript<EffectActivator>(NewObject("Number"), "EffectActivator");
    EXPECT_EQ(next, EffectActivator::Instance.Get());
    EffectActivator::Instance = nullptr;

    // The persistent object the same way.
    PersistentObject::Instance = nullptr;
    GameObject* keptObject = NewObject("Kept");
    PersistentObject* kept = AddScript<PersistentObject>(keptObject, "PersistentObject");
    ASSERT_EQ(kept, PersistentObject::Instance.Get());
    DestroyObjectHighLevel(keptObject);
    PersistentObject* after = AddScript<PersistentObject>(NewObject("Kept"), "PersistentObject");
    EXPECT_EQ(after, PersistentObject::Instance.Get());
    // Being the instance is not enough: the new object must also have survived its own Awake.
    EXPECT_TRUE(Object::op_Implicit(after));
    PersistentObject::Instance = nullptr;
}
