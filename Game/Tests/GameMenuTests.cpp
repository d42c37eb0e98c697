// The menus in the test process: the home screen's first-launch coins and its one interstitial, the
// screen and popup navigator, the shop items and their popup, the featured promotion popup and its
// pulse on the clock, the canvas render mode and aspect match, the UI event binding and the small
// menu behaviours.
#include <functional>
#include <string>
#include <vector>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/Effects.h"
#include "Game/Scripts/HomeAndMenus.h"
#include "Game/Scripts/Kits/AnalyticsKit.h"
#include "Game/Scripts/Kits/TweenKit.h"
#include "Game/Scripts/MenuBehaviours.h"
#include "Game/Scripts/MenuScreens.h"
#include "Game/Scripts/Messenger.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/Promotion.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/Shop.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/StageBehaviours.h"
#include "Game/Scripts/UiUtilities.h"
#include "Game/Tests/GameTestSupport.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Managed/LudexEngine.UIModule/UIModule.h"
#include "Modules/UI/Canvas.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"

// A screen view that records its notifications.
namespace GameMenuTestViews
{
    struct RecordingView : Game::UiListItem
    {
        static inline std::string s_Events;

        void Note(const char* what)
        {
            s_Events += std::string(s_Events.empty() ? "" : " ") + what + std::to_string(screenId);
        }
        void OnShownImpl() { Note("shown"); }
        void OnHiddenImpl() { Note("hidden"); }
        void OnRevealedImpl() { Note("revealed"); }
        void OnCoveredImpl() { Note("covered"); }
    };

    // Counts the calls of its handlers.
    struct Calls : System::Object
    {
        int32_t first;
        int32_t second;
        float value;
        ostrel::Ref<LudexEngine::GameObject> sender;
        ostrel::Ref<System::Object> parameter;

        void First() { ++first; }
        void Second() { ++second; }
        void Moved(float v) { value = v; }
        void Relayed(LudexEngine::GameObject* go, System::Object* p)
        {
            sender = go;
            parameter = p;
        }
    };
}

OSTREL_NAMESPACE(GameMenuTestViews, "GameMenuTests.dll")

// clang-format off
OSTREL_CLASS(GameMenuTestViews::RecordingView, Game::UiListItem)
{
    OSTREL_OVERRIDE(OnShown)
    OSTREL_OVERRIDE(OnHidden)
    OSTREL_OVERRIDE(OnRevealed)
    OSTREL_OVERRIDE(OnCovered)
}

OSTREL_CLASS(GameMenuTestViews::Calls, System::Object)
{
    OSTREL_FIELDS(first, second, value, sender, parameter)
    OSTREL_METHODS(First, Second, Moved, Relayed)
}
// clang-format on

using namespace Game;
using namespace GameTests;
using GameMenuTestViews::Calls;
using GameMenuTestViews::RecordingView;
using UiText = LudexEngine::UI::Text;

namespace
{
    class MenuFixedScreen : public ScreenManager
    {
    public:
        int32_t GetWidth() override { return width; }
        int32_t GetHeight() override { return height; }
        int32_t width = 0;
        int32_t height = 0;
    };

    class GameMenuTest : public GameSceneTest
    {
    protected:
        void SetUp() override
        {
            GameScriptTest::SetUp();
            m_Manager = LoadAssemblies({"LudexEngine.dll", "LudexEngine.CoreModule.dll", "LudexEngine.UI.dll",
                "LudexEngine.UIModule.dll", "LudexEngine.AnimationModule.dll", "LudexEngine.ParticleSystemModule.dll",
                "LudexEngine.Physics2DModule.dll", "Game.dll", "GameMenuTests.dll"});
            m_Time = AddTimeManagerIfMissing();
            CoinWallet::Coins = 0;
            RecordingView::s_Events.clear();
            UiListItemFactory::get_Instance()->items->Clear();
        }

        void TearDown() override
        {
            if (m_Clocked)
                EndClock();
            if (TweenRunner::Instance)
                LudexEngine::Object::DestroyImmediate(Ref<TweenRunner>(TweenRunner::Instance)->get_gameObject());
            DestroyObjects(m_Objects);
            // Scripts made at run time for classes that scripts added go with the manager.
            const dynamic_array<int32_t> scripts(m_Manager->GetScripts());
            for (int32_t id : scripts)
                if (Object* script = Object::FindInstanceIDInMemory(id, false))
                    DestroyObjectHighLevel(script);
            UiListItemFactory::get_Instance()->items->Clear();
            RemoveTimeManager(m_Time);
            Object::DestroyObject(m_Manager);
            HomeScreen::Instance = nullptr;
            UiListController::Instance = nullptr;
            CoinShopPopup::Instance = nullptr;
            AdsManager::Instance = nullptr;
            AdsKit::AdsControl::Reset();
            AppBootstrap::Instance = nullptr;
            PromoFeed::Instance = nullptr;
            GameData::Instance = nullptr;
            CanvasAspectScaler::Instance = nullptr;
            AnalyticsApp::ResetKit();
            GameState::StageIndex = 0;
            LudexEngine::Time::set_timeScale(1);
            GameScriptTest::TearDown();
        }

        // Puts the time manager on the test's clock, one frame in: the next frame is 0.02 s long.
        void StartClock()
        {
            BeginClock();
            m_Clocked = true;
            GetTimeManager().ResetTime(true);
            GetTimeManager().Update();
        }
        // Frames of 0.02 s on the test's clock.
        void Frames(int count, const std::function<void()>& each)
        {
            TimeManager& time = GetTimeManager();
            for (int i = 0; i < count; ++i)
            {
                AdvanceClock(20000000);
                time.Update();
                each();
            }
        }

        MonoManager* m_Manager = nullptr;
        TimeManager* m_Time = nullptr;
        bool m_Clocked = false;
    };

    // ---- home screen ------------------------------------------------------------------------

    class GameHomeTest : public GameMenuTest
    {
    protected:
        HomeScreen* MakeHome()
        {
            GameObject* go = NewObject("Home");
            go->SetActive(false);
            HomeScreen* home = AddScript<HomeScreen>(go, "HomeScreen");
            m_MenuRoot = NewObject("MenuRoot");
            m_MenuRoot->SetActive(false);
            home->menuRoot = Managed(m_MenuRoot);
            return home;
        }
        GameObject* m_MenuRoot = nullptr;
    };
}

// The first start pays 2000 coins and stores its flag; the next run loads the stored balance, and
// only a store without the flag pays again.
TEST_F(GameHomeTest, TheFirstLaunchCoinsArePaidOnceAcrossRuns)
{
    CoinWallet::Loaded = false;  // a new process
    MakeHome()->Start();
    EXPECT_EQ(2000, CoinWallet::Coins);
    EXPECT_EQ(2000, LudexEngine::PlayerPrefs::GetInt(Str(GameLiterals::Prefs::kCoins), 0));
    EXPECT_TRUE(HomeScreen::Instance->firstLaunch);
    EXPECT_TRUE(m_MenuRoot->IsSelfActive());
    EXPECT_FALSE(HomeScreen::PanelOpen);

    CoinWallet::Coins -= 300;
    CoinWallet::Save();
    LudexEngine::PlayerPrefs::Save();
    ReloadPreferences();
    CoinWallet::Coins = 0;
    MakeHome()->Start();
    EXPECT_EQ(1700, CoinWallet::Coins);
    EXPECT_FALSE(HomeScreen::Instance->firstLaunch);

    LudexEngine::PlayerPrefs::DeleteKey(Str(GameLiterals::Prefs::kFirstLaunchDone));
    MakeHome()->Start();
    EXPECT_EQ(2000, CoinWallet::Coins);
}

// Home from the results (or the pause screen) arrives with the game's time stopped; the home
// screen runs it again, or its play overlay would never load the stage.
TEST_F(GameHomeTest, TheHomeScreenStartsWithTimeRunning)
{
    LudexEngine::Time::set_timeScale(0);
    GameState::Paused = true;
    MakeHome()->Start();
    EXPECT_EQ(1.0f, LudexEngine::Time::get_timeScale());
    EXPECT_FALSE(GameState::Paused);
}

// Play shows an interstitial at most once a run; without a ready one it asks for the promotion.
TEST_F(GameHomeTest, PlayShowsOneInterstitialPerRunOrElseThePromotion)
{
    HomeScreen* home = MakeHome();
    home->Start();
    AdsManager* ads = AddScript<AdsManager>(NewObject("Ads"), "AdsManager");
    AdsManager::Instance = ads;
    AppBootstrap::Instance = ostrel::New<AppBootstrap>();
    AppBootstrap::Instance->oneTimeInterstitial = true;
    AdsKit::AdsControl::SetInterstitialLoaded(true);
    home->Play();
    home->Play();
    EXPECT_EQ(1, AdsKit::AdsControl::InterstitialsShown);
    EXPECT_FALSE(AppBootstrap::Instance->oneTimeInterstitial);

    // A run whose flag is set again but has no interstitial ready shows the popup, forced.
    GameObject* menuObject = NewObject("Menu");
    menuObject->SetActive(false);
    home->menuButtons = AddScript<MenuButtons>(menuObject, "MenuButtons");
    GameObject* panel = NewObject("PromoPopup");
    panel->SetActive(false);
    home->menuButtons->popupPanel = Managed(panel);
    home->menuButtons->pulseObject = Managed(NewObject("Pulse"));
    home->menuButtons->picture = AddUi<LudexEngine::UI::RawImage>(NewObject("Picture"), "RawImage");
    PromoFeed::Instance = AddScript<PromoFeed>(menuObject, "PromoFeed");
    PromoFeed::Instance->feedNumber = 5;
    PromoFeed::Instance->featuredItems = ostrel::New<System::Collections::Generic::List<FeaturedPromoItem*>>();
    PromoFeed::Instance->featuredItems->Add(ostrel::New<FeaturedPromoItem>());
    home->CheckPromo();  // unforced and not due
    EXPECT_FALSE(panel->IsSelfActive());
    AppBootstrap::Instance->oneTimeInterstitial = true;
    AdsKit::AdsControl::SetInterstitialLoaded(false);
    home->Play();
    EXPECT_TRUE(panel->IsSelfActive());
    EXPECT_EQ(1, AdsKit::AdsControl::InterstitialsShown);

    // The resume button hides the pause panel and restarts time.
    GameObject* pause = NewObject("Pause");
    home->pausePanel = Managed(pause);
    LudexEngine::Time::set_timeScale(0);
    home->Resume();
    EXPECT_FALSE(pause->IsSelfActive());
    EXPECT_EQ(1.0f, LudexEngine::Time::get_timeScale());
}

namespace
{
    // The navigator over three layers, with recording screens 1 to 3 in the factory's cache.
    class GameScreenStackTest : public GameMenuTest
    {
    protected:
        void SetUp() override
        {
            GameMenuTest::SetUp();
            for (const char* name : {GameLiterals::Menus::kBackgroundLayer, GameLiterals::Menus::kActiveLayer,
                     GameLiterals::Menus::kPopupLayer})
            {
                GameObject* layer = NewObject(name);
                m_Layers.push_back(layer);
                AddScript<CanvasSetup>(layer, "CanvasSetup");
            }
            for (int32_t id : {1, 2, 3, 6})
            {
                const std::string name = GameLiterals::Screens::kNames[id];
                GameObject* holder = NewObject((name + "Holder").c_str());
                GameObject* view = NewObject(name.c_str(), holder);
                UiListOrdering* ordering = AddScript<UiListOrdering>(holder, "UiListOrdering");
                auto* item = AddScript<RecordingView>(view, "GameMenuTests.dll", "GameMenuTestViews", "RecordingView");
                ordering->view = item;
                item->Init(id, ordering);
                UiListItemFactory::get_Instance()->items->Add(item);
            }
            nav = AddScript<UiListController>(NewObject("Navigator"), "UiListController");
        }

        // "ids" of the stack, then each layer's children by name ("-" marks hidden ones).
        std::string State()
        {
            std::string state;
            for (int32_t i = 0; i < nav->screenStack->get_Count(); ++i)
                state += std::to_string(nav->screenStack->get_Item(i));
            for (GameObject* layer : m_Layers)
            {
                state += " |";
                const Transform* transform = layer->QueryComponent<Transform>();
                for (int i = 0; i < transform->GetChildrenCount(); ++i)
                {
                    const GameObject& child = transform->GetChild(i).GetGameObject();
                    state += std::string(" ") + (child.IsSelfActive() ? "" : "-") + child.GetName();
                }
            }
            return state;
        }

        std::vector<GameObject*> m_Layers;
        UiListController* nav = nullptr;
    };
}

// Opening a screen already on the stack goes back to it; Back reveals the one below, which moves
// from the background layer to the active one.
TEST_F(GameScreenStackTest, ScreensOpenStackAndGoBack)
{
    EXPECT_EQ(0, nav->TopScreen());
    nav->OpenScreen(1);
    nav->OpenScreen(2);
    EXPECT_EQ("12 | HomeHolder | StagesHolder |", State());
    EXPECT_EQ("shown1 covered1 shown2", RecordingView::s_Events);
    RecordingView::s_Events.clear();

    nav->OpenScreen(1);
    EXPECT_EQ("1 | | -StagesHolder HomeHolder |", State());
    EXPECT_EQ("hidden2 revealed1", RecordingView::s_Events);
    EXPECT_EQ(1, nav->TopScreen());

    // BackTo a screen not on the stack opens it; ReplaceTop swaps the top.
    nav->BackTo(3);
    EXPECT_EQ(3, nav->TopScreen());
    nav->ReplaceTop(2);
    EXPECT_EQ("12 | HomeHolder | -ShopHolder StagesHolder |", State());

    nav->Back();
    nav->Back();
    EXPECT_EQ(0, nav->TopScreen());
    EXPECT_EQ("InvalidOperationException: Stack empty.", Raised([this] { nav->Back(); }));
    EXPECT_EQ("InvalidOperationException: Stack empty.", Raised([this] { nav->ClosePopup(); }));
}

// Popups stack on their own layer; closing everything empties both stacks but leaves a popup shown.
TEST_F(GameScreenStackTest, PopupsStackAndCloseAllLeavesTheirLayerAsItIs)
{
    nav->OpenPopup(6);
    nav->OpenPopup(3);
    EXPECT_EQ(3, nav->TopPopup());
    nav->OpenPopup(6);  // back to it
    EXPECT_EQ(6, nav->TopPopup());
    EXPECT_EQ(" | | | CoinShopHolder -ShopHolder", State());

    nav->OpenScreen(1);
    nav->CloseAll();
    EXPECT_EQ(0, nav->TopScreen());
    EXPECT_EQ(0, nav->TopPopup());
    EXPECT_EQ(" | | -HomeHolder | CoinShopHolder -ShopHolder", State());
}

// Screen 0 puts the menu canvas in overlay mode, any other screen in camera mode; without the
// canvas object nothing happens.
TEST_F(GameScreenStackTest, OpeningAScreenSetsTheCanvasRenderMode)
{
    Ref<CanvasSetup> layer = Managed(m_Layers[1])->GetComponent<CanvasSetup>();
    layer->Open(1, true);  // no canvas object yet
    GameObject* canvasObject = NewObject(GameLiterals::kCanvasObjectName);
    auto* canvas = static_cast<UI::Canvas*>(AddComponentByName(*canvasObject, "Canvas"));
    canvas->SetRenderMode(UI::kRenderModeWorldSpace);
    layer->Open(2, true);
    EXPECT_EQ(UI::kRenderModeScreenSpaceCamera, canvas->GetRawRenderMode());
    CanvasSetup::SetRenderMode(false);
    EXPECT_EQ(UI::kRenderModeScreenSpaceOverlay, canvas->GetRawRenderMode());
    layer->CloseTop(true);
    layer->Open(3, true);
    EXPECT_EQ(UI::kRenderModeScreenSpaceCamera, canvas->GetRawRenderMode());
}

namespace
{
    // Stage items of the home menu with their looks and texts, the coin shop popup and a muted
    // sound toggle.
    class GameShopTest : public GameMenuTest
    {
    protected:
        UnlockableItem* MakeItem(const char* key, int32_t price)
        {
            GameObject* go = NewObject(key);
            go->SetActive(false);
            UnlockableItem* item = AddScript<UnlockableItem>(go, "UnlockableItem");
            item->itemKey = Str(key);
            item->price = price;
            item->lockedLook = Managed(NewObject("Locked"));
            item->unlockedLook = Managed(NewObject("Unlocked"));
            item->priceText = NewText("Price");
            item->nameText = NewText("Name");
            return item;
        }
        void MakeShop()
        {
            GameObject* popupObject = NewObject("CoinShop");
            popup = AddScript<CoinShopPopup>(popupObject, "CoinShopPopup");
            m_PopupRoot = NewObject("CoinShopRoot");
            m_PopupRoot->SetActive(false);
            popup->popupRoot = Managed(m_PopupRoot);
            popup->animator = NewAnimator(popupObject);
            SoundToggle* sounds = AddScript<SoundToggle>(NewObject("Sounds"), "SoundToggle");
            sounds->soundMuted = true;
            GameData::Instance = nullptr;
            GameData::Instance = AddScript<GameData>(NewObject("Data"), "GameData");
        }
        CoinShopPopup* popup = nullptr;
        GameObject* m_PopupRoot = nullptr;
    };
}

// Short of coins the popup opens with the missing amount and nothing is stored; with enough the
// flag is stored, the coins drop and are saved and counter B counts the purchase.
TEST_F(GameShopTest, BuyingShortOfCoinsOpensThePopupWithTheMissingAmount)
{
    MakeShop();
    UnlockableItem* item = MakeItem("stage7", 200);
    item->Refresh();
    EXPECT_FALSE(item->unlocked);
    EXPECT_EQ("200", Shown(item->priceText));
    EXPECT_TRUE(item->lockedLook->get_activeSelf());

    CoinWallet::Coins = 150;
    EXPECT_FALSE(item->CanBuy());
    item->Buy();
    EXPECT_TRUE(m_PopupRoot->IsSelfActive());
    EXPECT_EQ("stage7", Utf8(popup->shownKey));
    EXPECT_EQ(200, popup->shownPrice);
    EXPECT_EQ(50, popup->shownMissing);
    EXPECT_EQ(150, CoinWallet::Coins);
    EXPECT_EQ(0, LudexEngine::PlayerPrefs::GetInt(Str("stage7_unlocked"), 0));
    EXPECT_FALSE(item->unlocked);

    CoinWallet::Coins = 260;
    const int32_t before = GameData::Instance->CounterB;
    item->Buy();
    EXPECT_TRUE(item->unlocked);
    EXPECT_EQ(60, CoinWallet::Coins);
    EXPECT_EQ(1, LudexEngine::PlayerPrefs::GetInt(Str("stage7_unlocked"), 0));
    EXPECT_EQ(before + 1, GameData::Instance->CounterB);
    EXPECT_FALSE(item->lockedLook->get_activeSelf());
    EXPECT_TRUE(item->unlockedLook->get_activeSelf());
    ReloadPreferences();
    CoinWallet::Load();
    EXPECT_EQ(60, CoinWallet::Coins);

    // Bought items are not bought again.
    item->Buy();
    EXPECT_EQ(60, CoinWallet::Coins);
}

// The global flag unlocks every item without an item flag; choosing a locked one does nothing.
TEST_F(GameShopTest, TheUnlockAllFlagShowsEveryItemUnlocked)
{
    UnlockableItem* first = MakeItem("stage8", 500);
    UnlockableItem* second = MakeItem("stage9", 900);
    UnlockableItemList* list = AddScript<UnlockableItemList>(NewObject("List"), "UnlockableItemList");
    list->items = ostrel::New<System::Collections::Generic::List<UnlockableItem*>>();
    list->items->Add(first);
    list->items->Add(second);
    list->RefreshAll();
    EXPECT_FALSE(first->unlocked || second->unlocked);
    first->stageIndex = 4;
    first->Select();
    EXPECT_EQ(0, GameState::StageIndex);

    LudexEngine::PlayerPrefs::SetInt(Str(GameLiterals::Prefs::kUnlockAll), 1);
    list->RefreshAll();
    EXPECT_TRUE(first->unlocked && second->unlocked);
    EXPECT_FALSE(second->lockedLook->get_activeSelf());
    EXPECT_TRUE(second->unlockedLook->get_activeSelf());
    EXPECT_TRUE(first->CanBuy() == false);
}

namespace
{
    // The featured promotion popup found by its child names under the menu object.
    class GamePromoPopupTest : public GameMenuTest
    {
    protected:
        void MakeMenu(int32_t showEvery)
        {
            GameObject* root = NewObject("Menu");
            root->SetActive(false);
            m_Panel = NewObject(GameLiterals::Menus::kPromoPanel, root);
            m_Pulse = NewObject(GameLiterals::Menus::kPulseObject, m_Panel);
            GameObject* picture = NewObject(GameLiterals::Menus::kPicture, m_Panel);
            AddUi<LudexEngine::UI::RawImage>(picture, "RawImage");
            m_PictureButton = AddUi<LudexEngine::UI::Button>(picture, "Button");
            for (const char* name : {GameLiterals::Menus::kCloseButton, GameLiterals::Menus::kSpareButton,
                     GameLiterals::Menus::kOpenButton})
                AddUi<LudexEngine::UI::Button>(NewObject(name, m_Panel), "Button");
            menu = AddScript<MenuButtons>(root, "MenuButtons");
            root->SetActive(true);

            PromoFeed::Instance = AddScript<PromoFeed>(NewObject("Feed"), "PromoFeed");
            PromoFeed::Instance->feedNumber = showEvery;
            PromoFeed::Instance->featuredItems = ostrel::New<System::Collections::Generic::List<FeaturedPromoItem*>>();
            for (int i = 0; i < 3; ++i)
                PromoFeed::Instance->featuredItems->Add(ostrel::New<FeaturedPromoItem>());
            AppBootstrap::Instance = ostrel::New<AppBootstrap>();
        }
        float PulseScale() { return m_Pulse->QueryComponent<Transform>()->GetLocalScale().x; }

        MenuButtons* menu = nullptr;
        GameObject* m_Panel = nullptr;
        GameObject* m_Pulse = nullptr;
        LudexEngine::UI::Button* m_PictureButton = nullptr;
    };
}

// Unforced, the popup waits for the bootstrap's counter to reach the feed's number (then resets
// it); forced it shows at once. Its close button hides it.
TEST_F(GamePromoPopupTest, ThePopupShowsWhenForcedOrDue)
{
    MakeMenu(2);
    ASSERT_EQ(Managed(m_Panel), menu->popupPanel.Get());
    AppBootstrap::Instance->promotionCounter = 1;
    menu->CheckPromo(false);
    EXPECT_FALSE(m_Panel->IsSelfActive());

    // The Space key forces it.
    auto* input = static_cast<InputManager*>(
        Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object* savedInput = HasManagerInContext(kInputManager) ? GetManagerFromContext(kInputManager) : nullptr;
    SetManagerInContext(kInputManager, input);
    menu->Update();
    EXPECT_FALSE(m_Panel->IsSelfActive());
    input->SetKeyState(GameLiterals::Menus::kSpaceKey, true);
    menu->Update();
    SetManagerInContext(kInputManager, savedInput);
    Object::DestroyObject(input);
    EXPECT_TRUE(m_Panel->IsSelfActive());
    EXPECT_NE(nullptr, menu->shownItem.Get());
    EXPECT_EQ(1, AppBootstrap::Instance->promotionCounter);

    Ref<LudexEngine::UI::Button>(menu->closeButton)->get_onClick()->Invoke();
    EXPECT_FALSE(m_Panel->IsSelfActive());
    AppBootstrap::Instance->promotionCounter = 2;
    menu->CheckPromo(false);
    EXPECT_TRUE(m_Panel->IsSelfActive());
    EXPECT_EQ(0, AppBootstrap::Instance->promotionCounter);

    // Without featured items nothing changes.
    PromoFeed::Instance->featuredItems->Clear();
    menu->CheckPromo(true);
    EXPECT_TRUE(m_Panel->IsSelfActive());
}

// The pulse scales its object to 0.97 over half a second and back, for as long as it runs; a new
// popup restarts it from 1, and disabling the menu kills it.
TEST_F(GamePromoPopupTest, ThePulseTweenRunsOnTheClock)
{
    MakeMenu(1);
    StartClock();
    menu->ShowPromo();
    EXPECT_EQ(1, TweenKit::ActiveCount());
    Ref<TweenRunner> runner = TweenRunner::Instance;
    std::vector<float> scales;
    Frames(50, [&] {
        runner->Update();
        scales.push_back(PulseScale());
    });
    ASSERT_EQ(0.02f, LudexEngine::Time::get_deltaTime());
    EXPECT_NEAR(1.0f - 0.03f * 0.02f / 0.5f, scales[0], 1e-5f);
    EXPECT_NEAR(0.97f, scales[24], 1e-5f);    // 0.5 s
    EXPECT_NEAR(0.9856f, scales[37], 1e-5f);  // 0.76 s, on the way back
    EXPECT_NEAR(1.0f, scales[49], 1e-5f);     // 1.0 s: back
    for (float scale : scales)
        EXPECT_TRUE(scale >= 0.97f - 1e-5f && scale <= 1.0f + 1e-5f) << scale;

    menu->ShowPromo();  // the old pulse is killed, the new one starts at 1
    EXPECT_EQ(1.0f, PulseScale());
    EXPECT_EQ(1, TweenKit::ActiveCount());
    menu->OnDisable();
    EXPECT_EQ(0, TweenKit::ActiveCount());
    const float frozen = PulseScale();
    Frames(5, [&] { runner->Update(); });
    EXPECT_EQ(frozen, PulseScale());
}

// A one-shot tween ends at its value; a tween whose target is gone ends without touching it.
TEST_F(GameMenuTest, TweensEndAtTheirValueOrWithTheirTarget)
{
    StartClock();
    GameObject* box = NewObject("Box");
    Ref<Tween> once = TweenKit::ScaleTo(Managed(box)->get_transform(), 2.0f, 0.1f)->Play();
    GameObject* gone = NewObject("Gone");
    Ref<Tween> orphan = TweenKit::ScaleTo(Managed(gone)->get_transform(), 3.0f, 1.0f)->Play();
    DestroyObjectHighLevel(gone);
    Ref<TweenRunner> runner = TweenRunner::Instance;
    Frames(6, [&] { runner->Update(); });
    EXPECT_EQ(2.0f, box->QueryComponent<Transform>()->GetLocalScale().x);
    EXPECT_FALSE(once->IsActive());
    EXPECT_FALSE(orphan->IsActive());
    EXPECT_EQ(0, TweenKit::ActiveCount());
}

// The scaler matches height on screens wider than 16:9 and width otherwise.
TEST_F(GameMenuTest, TheCanvasScalerMatchFollowsTheScreenAspect)
{
    MenuFixedScreen screen;
    ScreenManager* saved = InstalledScreenManager();
    SetScreenManager(&screen);
    GameObject* go = NewObject("Canvas");
    AddComponentByName(*go, "Canvas");
    auto* scaler = AddUi<LudexEngine::UI::CanvasScaler>(go, "CanvasScaler");
    CanvasAspectScaler* aspect = AddScript<CanvasAspectScaler>(go, "CanvasAspectScaler");
    EXPECT_EQ(aspect, CanvasAspectScaler::Instance.Get());
    const struct
    {
        int32_t width;
        int32_t height;
        float match;
    } cases[] = {{2000, 1000, 1.0f}, {1024, 768, 0.0f}, {1920, 1080, 0.0f}, {1334, 750, 1.0f}, {750, 1334, 0.0f}};
    for (const auto& c : cases)
    {
        screen.width = c.width;
        screen.height = c.height;
        scaler->set_matchWidthOrHeight(0.5f);
        aspect->Start();
        EXPECT_EQ(c.match, scaler->get_matchWidthOrHeight()) << c.width << "x" << c.height;
    }
    SetScreenManager(saved);
}

// Two clicks listeners on one button both run; a trigger entry is appended to the object's
// existing trigger; the relay hands its object and parameter to its handlers.
TEST_F(GameMenuTest, EventBindingCallsEveryListener)
{
    using namespace LudexEngine::EventSystems;
    auto* calls = ostrel::New<Calls>();
    GameObject* buttonObject = NewObject("Button");
    auto* button = AddUi<LudexEngine::UI::Button>(buttonObject, "Button");
    UiEventRelay::AddClick(button, ostrel::NewDelegate<Callback, &Calls::First>(calls));
    UiEventRelay::AddClick(button, ostrel::NewDelegate<Callback, &Calls::Second>(calls));
    button->get_onClick()->Invoke();
    EXPECT_EQ(1, calls->first);
    EXPECT_EQ(1, calls->second);

    GameObject* target = NewObject("Target");
    EventTrigger* trigger = UiEventRelay::GetTrigger(Managed(target));
    trigger->get_triggers()->Add(ostrel::New<EventTriggerEntry>());
    EXPECT_EQ(trigger, UiEventRelay::GetTrigger(Managed(target)));
    UiEventRelay::AddTrigger(EventTriggerKind::PointerDown, Managed(target),
        ostrel::NewDelegate<Callback, &Calls::First>(calls));
    ASSERT_EQ(2, trigger->get_triggers()->get_Count());
    trigger->OnPointerDown(nullptr);
    EXPECT_EQ(2, calls->first);

    auto* slider = AddUi<LudexEngine::UI::Slider>(NewObject("Slider"), "Slider");
    UiEventRelay::AddValueListener(slider, ostrel::NewDelegate<FloatCallback, &Calls::Moved>(calls));
    slider->get_onValueChanged()->Invoke(0.25f);
    EXPECT_EQ(0.25f, calls->value);

    UiEventRelay* relay = UiEventRelay::Get(Managed(target));
    EXPECT_EQ(relay, UiEventRelay::Get(Managed(target)));
    relay->RaiseFirst();  // no handler: nothing
    relay->parameter = calls;
    relay->handlerA = ostrel::NewDelegate<UiEventHandlerA, &Calls::Relayed>(calls);
    relay->OnPointerClick(nullptr);
    EXPECT_EQ(Managed(target), calls->sender.Get());
    EXPECT_EQ(calls, calls->parameter.Get());

    // Null buttons and callbacks fail as null references, the callback's when the event fires.
    EXPECT_EQ("NullReferenceException", Raised([] { UiEventRelay::AddClick(nullptr, nullptr); }).substr(0, 22));
    auto* other = AddUi<LudexEngine::UI::Button>(NewObject("Other"), "Button");
    UiEventRelay::AddClick(other, nullptr);
    EXPECT_EQ("NullReferenceException", Raised([other] { other->get_onClick()->Invoke(); }).substr(0, 22));
}

// A missing name answers the last value found (0 before any); the first matching entry wins.
TEST_F(GameMenuTest, KeyedNumbersAnswerTheLastFoundForAMissingName)
{
    KeyedIntTable* table = AddScript<KeyedIntTable>(NewObject("Table"), "KeyedIntTable");
    table->entries = ostrel::Array<Ref<KeyedIntEntry>>::New(3);
    const std::pair<const char*, int32_t> rows[] = {{"a", 4}, {"b", 7}, {"a", 9}};
    for (int i = 0; i < 3; ++i)
    {
        Ref<KeyedIntEntry> entry = ostrel::New<KeyedIntEntry>();
        entry->name = Str(rows[i].first);
        entry->value = rows[i].second;
        (*table->entries)[i] = entry;
    }
    EXPECT_EQ(0, table->Lookup(Str("z")));
    EXPECT_EQ(4, table->Lookup(Str("a")));
    EXPECT_EQ(7, table->Lookup(Str("b")));
    EXPECT_EQ(7, table->Lookup(Str("A")));
}

// The analytics kit starts when its check reports 0; any other status is logged as an error.
TEST_F(GameMenuTest, AnalyticsStartsOnlyWhenItsDependenciesAreAvailable)
{
    GameObject* go = NewObject("Analytics");
    go->SetActive(false);
    AnalyticsStarter* starter = AddScript<AnalyticsStarter>(go, "AnalyticsStarter");
    AnalyticsApp::NextStatus = 2;
    {
        LogCapture log;
        starter->Start();
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ("Could not resolve all analytics dependencies: 2", log.Entries()[0].message);
        EXPECT_EQ(LogType_Error, log.Entries()[0].type);
    }
    EXPECT_FALSE(AnalyticsApp::IsStarted());
    AnalyticsApp::NextStatus = 0;
    starter->Start();
    EXPECT_TRUE(AnalyticsApp::IsStarted());
    EXPECT_EQ(2, AnalyticsApp::ChecksAsked);
}

// With three frames the image shows 0, 1, 2, 0, ... one every 0.1 s; stopping hides it and keeps
// the frame it reached. Availability events of the promotion start and stop it.
TEST_F(GameMenuTest, TheFrameAnimatorShowsOneFrameEveryTenthOfASecond)
{
    GameObject* go = NewObject("Frames");
    go->SetActive(false);
    auto* image = AddUi<LudexEngine::UI::Image>(go, "Image");
    SpriteFrameAnimator* animator = AddScript<SpriteFrameAnimator>(go, "SpriteFrameAnimator");
    go->SetActive(true);
    EXPECT_EQ(image, animator->image.Get());
    EXPECT_FALSE(image->get_enabled());
    animator->frames = ostrel::New<System::Collections::Generic::List<LudexEngine::Object*>>();
    for (int i = 0; i < 3; ++i)
    {
        GameObject* frame = NewObject("Frame");
        AddComponentByName(*frame, "SpriteRenderer");
        animator->frames->Add(Managed(frame));
    }

    StartClock();
    Messenger::Broadcast<bool>(Str(GameLiterals::Events::kPromoAvailabilityChanged), true);
    EXPECT_TRUE(animator->playing);
    EXPECT_TRUE(image->get_enabled());
    // A frame moves on once its 0.1 s are over: with frames of 0.02 s on the frame after.
    std::string shown;
    std::vector<float> times;
    Frames(40, [&] {
        const int32_t before = animator->frameIndex;
        animator->Update();
        if (animator->frameIndex != before)
        {
            shown += std::to_string(before);
            times.push_back(LudexEngine::Time::get_time());
        }
    });
    EXPECT_EQ("0120120", shown.substr(0, 7));
    for (size_t i = 1; i < times.size(); ++i)
        EXPECT_TRUE(times[i] - times[i - 1] > 0.1f - 1e-4f && times[i] - times[i - 1] < 0.12f + 1e-4f) << i;

    Messenger::Broadcast<bool>(Str(GameLiterals::Events::kPromoAvailabilityChanged), false);
    EXPECT_FALSE(image->get_enabled());
    const int32_t frozen = animator->frameIndex;
    Frames(10, [&] { animator->Update(); });
    EXPECT_EQ(frozen, animator->frameIndex);
    go->SetActive(false);  // no longer listening
    Messenger::Broadcast<bool>(Str(GameLiterals::Events::kPromoAvailabilityChanged), true);
    EXPECT_FALSE(animator->playing);
}

// The stage page gives each child item its sprite, key, price and index, with four stages always
// unlocked; the HUD's home button shows the home menu again.
TEST_F(GameMenuTest, TheStagePageSetsUpItsItems)
{
    GameObject* pageObject = NewObject("Page");
    pageObject->SetActive(false);
    PageLayout* page = AddScript<PageLayout>(pageObject, "PageLayout");
    GameObject* container = NewObject("Stages");
    page->container = Managed(container)->get_transform();
    const char* keys[] = {"stage1", "stage6"};
    page->keys = ostrel::Array<Ref<System::String>>::New(2);
    page->prices = ostrel::Array<int32_t>::New(2);
    page->sprites = ostrel::Array<Ref<LudexEngine::Sprite>>::New(2);
    std::vector<UnlockableItem*> items;
    for (int i = 0; i < 2; ++i)
    {
        (*page->keys)[i] = Str(keys[i]);
        (*page->prices)[i] = 100 * (i + 1);
        GameObject* itemObject = NewObject(keys[i], container);
        itemObject->SetActive(false);
        UnlockableItem* item = AddScript<UnlockableItem>(itemObject, "UnlockableItem");
        item->lockedLook = Managed(NewObject("Locked"));
        item->unlockedLook = Managed(NewObject("Unlocked"));
        item->priceText = NewText("Price");
        item->nameText = NewText("Name");
        GameObject* imageObject = NewObject("Image");
        imageObject->SetActive(false);
        item->image = AddUi<LudexEngine::UI::Image>(imageObject, "Image");
        items.push_back(item);
    }
    page->Start();
    EXPECT_EQ(page, PageLayout::Instance.Get());
    EXPECT_EQ(2, page->count);
    for (const char* key : {"stage0", "stage1", "stage2", "stage3"})
        EXPECT_EQ(1, LudexEngine::PlayerPrefs::GetInt(Str((std::string(key) + "_unlocked").c_str()), 0)) << key;
    EXPECT_TRUE(items[0]->unlocked);
    EXPECT_FALSE(items[1]->unlocked);
    EXPECT_EQ("stage6", Utf8(items[1]->itemKey));
    EXPECT_EQ(200, items[1]->price);
    EXPECT_EQ(1, items[1]->stageIndex);
    EXPECT_EQ("200", Shown(items[1]->priceText));
    page->coinText = NewText("Coins");
    CoinWallet::Coins = 345;
    page->ShowCoins();
    EXPECT_EQ("345", Shown(page->coinText));
    PageLayout::Instance = nullptr;

    GameObject* homeObject = NewObject("Home");
    homeObject->SetActive(false);
    HomeScreen::Instance = AddScript<HomeScreen>(homeObject, "HomeScreen");
    GameObject* menuRoot = NewObject("MenuRoot");
    menuRoot->SetActive(false);
    HomeScreen::Instance->menuRoot = Managed(menuRoot);
    GameObject* hudObject = NewObject("Hud");
    hudObject->SetActive(false);
    HudPanel* hud = AddScript<HudPanel>(hudObject, "HudPanel");
    hud->animator = NewAnimator(hudObject);
    hud->OpenHome();
    EXPECT_TRUE(menuRoot->IsSelfActive());
    EXPECT_FALSE(hud->animator->get_enabled());
}

// Hits from other layers play the particles and the sound once but show the panel every time; a
// hit from the rider's layer does nothing.
TEST_F(GameMenuTest, TheEffectPlaysOnceAndShowsThePanelOnEveryHit)
{
    auto* calls = static_cast<DelayedCallManager*>(Object::Produce(TypeOf<DelayedCallManager>(),
        TypeOf<DelayedCallManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    Object* savedCalls = HasManagerInContext(kDelayedCallManager)
        ? GetManagerFromContext(kDelayedCallManager)
        : nullptr;
    SetManagerInContext(kDelayedCallManager, calls);

    SoundToggle* sounds = AddScript<SoundToggle>(NewObject("Sounds"), "SoundToggle");
    sounds->soundMuted = true;
    GameObject* panelObject = NewObject("Panel");
    AnimatedPanel* panel = AddScript<AnimatedPanel>(panelObject, "AnimatedPanel");
    panel->animator = NewAnimator(panelObject);
    GameObject* effectObject = NewObject("Effect");
    EffectOnEvents* effect = AddScript<EffectOnEvents>(effectObject, "EffectOnEvents");
    effect->particles = reinterpret_cast<LudexEngine::ParticleSystemModule::ParticleSystem*>(
        Scripting::GetManagedWrapper(AddComponentByName(*effectObject, "ParticleSystem")));

    auto hitFrom = [&](int layer) {
        GameObject* other = NewObject("Other");
        other->SetLayer(layer);
        auto* collision = ostrel::New<LudexEngine::Physics2DModule::Collision2D>();
        collision->m_Rigidbody = AddComponentByName(*other, "Rigidbody2D")->GetInstanceID();
        panel->animator->set_enabled(false);
        effect->OnCollisionEnter2D(collision);
    };
    hitFrom(GameLiterals::Layers::kRagdollIndex);
    EXPECT_FALSE(effect->triggered);
    EXPECT_FALSE(panel->animator->get_enabled());

    HomeScreen::PanelOpen = false;
    hitFrom(GameLiterals::Layers::kPropsIndex);
    EXPECT_TRUE(effect->triggered);
    EXPECT_TRUE(effect->particles->get_isPlaying());
    EXPECT_TRUE(effect->IsInvoking(Str(GameLiterals::Menus::kStopSoundMethod)));
    EXPECT_TRUE(panel->animator->get_enabled());

    effect->CancelInvoke();
    effect->particles->Stop();
    hitFrom(GameLiterals::Layers::kGroundIndex);
    EXPECT_FALSE(effect->particles->get_isPlaying());
    EXPECT_FALSE(effect->IsInvoking(Str(GameLiterals::Menus::kStopSoundMethod)));
    EXPECT_TRUE(panel->animator->get_enabled());

    SetManagerInContext(kDelayedCallManager, savedCalls);
    Object::DestroyObject(calls);
}

// The stage overlay writes its dots into its label and shows the picked promotion's picture.
TEST_F(GameMenuTest, TheOverlayShowsItsDotsAndPromotion)
{
    GameObject* go = NewObject("Overlay");
    go->SetActive(false);
    LoadingOverlay* overlay = AddScript<LoadingOverlay>(go, "LoadingOverlay");
    overlay->dotsLabel = NewText("Dots");
    std::string dots;
    for (int i = 0; i < 4; ++i)
    {
        overlay->Dots();
        dots += Shown(overlay->dotsLabel) + " ";
    }
    EXPECT_EQ(". .. ... . ", dots);

    overlay->promotionObject = Managed(NewObject("Promotion"));
    overlay->promotionImage = AddUi<LudexEngine::UI::RawImage>(NewObject("Picture"), "RawImage");
    PromoFeed::Instance = AddScript<PromoFeed>(go, "PromoFeed");
    PromoFeed::Instance->listItems = ostrel::New<System::Collections::Generic::List<PromoItem*>>();
    Ref<PromoItem> item = ostrel::New<PromoItem>();
    item->image = LudexEngine::Texture2D::get_whiteTexture();
    PromoFeed::Instance->listItems->Add(item);
    overlay->PickPromotion();
    EXPECT_EQ(item.Get(), overlay->promotionItem.Get());
    EXPECT_EQ(item->image.Get(), overlay->promotionImage->GetTexture());
}
