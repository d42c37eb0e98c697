// The first scene's loading view, the home menu, the stage page of the home menu and the navigator
// of the menu screens and popups.
#include <string>

#include "Game/Scripts/Ads.h"
#include "Game/Scripts/AppBootstrap.h"
#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/HomeAndMenus.h"
#include "Game/Scripts/MenuScreens.h"
#include "Game/Scripts/Persistence.h"
#include "Game/Scripts/Results.h"
#include "Game/Scripts/Shop.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Game/Scripts/UiUtilities.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"

namespace Game
{
    using Text::Str;
    namespace M = GameLiterals::Menus;

    // ---- loading screen ---------------------------------------------------------------------

    void LoadingScreen::Awake()
    {
        // The time scale is global and outlives a scene. Left at 0 by a pause, it would stall the
        // scaled waits and the minimum time of the loading routine.
        LudexEngine::Time::set_timeScale(1);
        // A bootstrap that is still alive is kept, so passing through this scene again does not
        // make a second one.
        if (!AppBootstrap::Instance)
        {
            auto* prefab = LudexEngine::Resources::Load(Str(GameLiterals::Resources::kBootstrapPrefab));
            LudexEngine::Object* copy = LudexEngine::Object::Instantiate(prefab);
            Ref<LudexEngine::Object>(copy)->set_name(Str(M::kBootstrapCopyName));
        }
        Instance = this;
    }

    void LoadingScreen::OnDestroy()
    {
        // Cleared only while it still points here: if a newer loading screen has already
        // registered itself in Awake, its registration must survive the end of this one.
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    void LoadingScreen::StartLoading()
    {
        // LoadRoutine is an ordinary function that runs in full before StartCoroutine gets its
        // result, so loadOperation and startTime are already set when the routine takes its first
        // step.
        StartCoroutine(LoadRoutine(Str(GameLiterals::Scenes::kMenu)));
        const LudexEngine::Rect size =
            Ref<LudexEngine::RectTransform>(
                LudexEngine::CastChecked<LudexEngine::RectTransform>(referenceRectangle->get_transform()))
                ->get_rect();
        Ref<AppBootstrap> bootstrap = AppBootstrap::Instance;
        bootstrap->referenceWidth = size.width;
        bootstrap->referenceHeight = size.height;
    }

    void LoadingScreen::AllowActivation()
    {
        // Needs loadOperation, so it must not be called before StartLoading.
        loadOperation->set_allowSceneActivation(true);
    }

    void LoadingScreen::UpdateDots()
    {
        // The text is rebuilt from empty with dotCount copies of the dot. The count moves on after
        // it is shown, so it holds the next length: 1, 2, 3, then 1 again.
        System::String* text = Str("");
        for (int32_t i = 0; i < dotCount; ++i)
            text = Text::Concat(text, Str(GameLiterals::kLoadingDot));
        dotsLabel->SetText(text);
        dotCount = dotCount >= 3 ? 1 : dotCount + 1;
    }

    ostrel::Coroutine LoadingScreen::LoadRoutine(System::String* sceneName)
    {
        startTime = LudexEngine::Time::get_time();
        loadOperation = LudexEngine::SceneManagement::SceneManager::LoadSceneAsync(sceneName);
        return ActivateWhenReady();
    }

    ostrel::Coroutine LoadingScreen::ActivateWhenReady()
    {
        using LudexEngine::Time;
        UpdateDots();
        // While activation is held back, the engine stops the progress at 0.9 and never reports
        // the load as done. That is why the loop below tests for 0.9 and not for completion.
        loadOperation->set_allowSceneActivation(false);
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(M::kDotSeconds);
        // Both conditions must hold: with a minimum of 5 seconds, a load that is ready after 2
        // still waits for the other 3. They are tested once per dot step, so the exit can come up
        // to one step late.
        while (!(loadOperation->get_progress() >= 0.9f && Time::get_time() - startTime >= minimumTime))
        {
            UpdateDots();
            co_yield ostrel::New<LudexEngine::WaitForSeconds>(M::kDotSeconds);
        }
        co_yield ostrel::New<LudexEngine::WaitForEndOfFrame>();
        UpdateDots();
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(M::kLastDotSeconds);
        Ref<LudexEngine::GameObject> adsObject = Ref<AdsManager>(AdsManager::Instance)->get_gameObject();
        // The component is added only if it is missing, so a later pass through the loading screen
        // does not add it twice.
        if (!LudexEngine::Object::op_Implicit(adsObject->GetComponent<AppOpenAdManager>()))
            adsObject->AddComponent<AppOpenAdManager>();
        // Comes last because the scene change it permits can destroy this object and end the
        // routine with it.
        AllowActivation();
    }

    // ---- home screen --------------------------------------------------------------------------

    void HomeScreen::Start()
    {
        // PanelOpen is static and keeps its value across scene loads, so a new home screen has to
        // reset it.
        PanelOpen = false;
        Instance = this;
        // Home from the results or the pause screen comes with time stopped; the menu's overlay waits on it.
        GameState::Paused = false;
        LudexEngine::Time::set_timeScale(1);
        // A preference that was never written reads as 0, which marks the first launch.
        firstLaunch = LudexEngine::PlayerPrefs::GetInt(Str(GameLiterals::Prefs::kFirstLaunchDone), 0) == 0;
        if (!firstLaunch)
        {
            CoinWallet::Load();
        }
        else
        {
            // The flag is written at once, so the starting coins are granted a single time. Load
            // is not called on this path, so the wallet is filled and marked as loaded by hand
            // before it is saved.
            LudexEngine::PlayerPrefs::SetInt(Str(GameLiterals::Prefs::kFirstLaunchDone), 1);
            CoinWallet::Coins = GameLiterals::kFirstLaunchCoins;
            CoinWallet::Loaded = true;
            CoinWallet::Save();
        }
        SetVisible(true);
    }

    void HomeScreen::SetVisible(bool visible)
    {
        menuRoot->SetActive(visible);
    }

    void HomeScreen::OpenPanel()
    {
        PanelOpen = true;
        secondaryPanel->SetActive(true);
    }

    void HomeScreen::ClosePanel()
    {
        secondaryPanel->SetActive(false);
    }

    void HomeScreen::Resume()
    {
        pausePanel->SetActive(false);
        LudexEngine::Time::set_timeScale(1);
        SetVisible(true);
    }

    void HomeScreen::Quit()
    {
        LudexEngine::Application::Quit();
    }

    // The wait uses scaled time, so it stands still while the time scale is 0. It belongs to this
    // object and ends without invoking the action if the object is destroyed first.
    ostrel::Coroutine HomeScreen::RunAfter(Callback* action, float seconds)
    {
        co_yield ostrel::New<LudexEngine::WaitForSeconds>(seconds);
        action->Invoke();
    }

    void HomeScreen::DelayedTap()
    {
        StartCoroutine(RunAfter(ostrel::NewDelegate<Callback, &HomeScreen::Play>(this), M::kDelayedTapSeconds));
    }

    void HomeScreen::Play()
    {
        Ref<AppBootstrap> bootstrap = AppBootstrap::Instance;
        if (!bootstrap->oneTimeInterstitial)
            return;
        // The one chance is spent before the ads manager is looked at, so it is gone even when
        // there is no manager or no ad is ready. Further calls return at the check above while the
        // flag stays false.
        bootstrap->oneTimeInterstitial = false;
        if (!AdsManager::Instance)
            return;
        // The promotion is the fallback: it is not checked when an interstitial is shown.
        if (AdsManager::IsInterstitialReady())
            AdsManager::ShowInterstitial(ostrel::NewDelegate<Callback, &HomeScreen::InterstitialClosed>(this));
        else if (menuButtons)
            menuButtons->CheckPromo(true);
    }

    void HomeScreen::CheckPromo()
    {
        if (menuButtons)
            menuButtons->CheckPromo(false);
    }

    void HudPanel::OpenHome()
    {
        animator->set_enabled(false);
        Ref<HomeScreen>(HomeScreen::Instance)->SetVisible(true);
    }

    // ---- stage page ---------------------------------------------------------------------------

    void PageLayout::Start()
    {
        // The fixed stages are marked as unlocked on every start, ahead of the loop below, so the
        // flags are in place by the time the items refresh.
        for (const char* key : GameLiterals::VehicleSelect::kFixedStageUnlocks)
            LudexEngine::PlayerPrefs::SetInt(Text::Concat(Str(key), Str(GameLiterals::Prefs::kUnlockSuffix)), 1);
        Instance = this;
        count = container->get_childCount();
        // Children, sprites, keys and prices are matched by position: child 2 takes element 2 of
        // each array. The arrays need at least as many elements as the container has children, and
        // each child needs an UnlockableItem.
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<UnlockableItem> item =
                Ref<LudexEngine::Transform>(container->GetChild(i))->GetComponent<UnlockableItem>();
            item->SetSprite((*sprites)[i]);
            item->itemKey = (*keys)[i];
            item->price = (*prices)[i];
            item->stageIndex = i;
            // Refresh follows the assignments so that it works from the new values.
            item->Refresh();
        }
    }

    // Shows the balance at the moment of the call; the label does not follow later changes by
    // itself.
    void PageLayout::ShowCoins()
    {
        coinText->SetText(Str(std::to_string(CoinWallet::Coins)));
    }

    ostrel::Coroutine PageLayout::Wait()
    {
        // Real time, so the wait also ends while the game is paused with a time scale of 0.
        co_yield ostrel::New<LudexEngine::WaitForSecondsRealtime>(1.0f);
    }

    // ---- menu screens and popups --------------------------------------------------------------

    namespace
    {
        using IdStack = System::Collections::Generic::List<int32_t>;

        bool Holds(IdStack* stack, int32_t id)
        {
            for (int32_t i = 0; i < stack->get_Count(); ++i)
                if (stack->get_Item(i) == id)
                    return true;
            return false;
        }
        // The end of the list is the top of the stack. An empty stack gives 0, so 0 cannot serve
        // as an id that callers need to tell from "nothing open".
        int32_t Top(IdStack* stack)
        {
            const int32_t count = stack->get_Count();
            return count == 0 ? 0 : stack->get_Item(count - 1);
        }
        int32_t Pop(IdStack* stack)
        {
            const int32_t count = stack->get_Count();
            if (count == 0)
                ostrel::ThrowNew("System", "InvalidOperationException", "Stack empty.");
            const int32_t id = stack->get_Item(count - 1);
            stack->RemoveAt(count - 1);
            return id;
        }
        // The result of the search is used unchecked, so the scene must hold an object with
        // exactly this name when Awake runs.
        CanvasSetup* LayerNamed(const char* name)
        {
            Ref<LudexEngine::GameObject> layer = LudexEngine::GameObject::Find(Str(name));
            return layer->GetComponent<CanvasSetup>();
        }
    }

    void UiListController::Awake()
    {
        Instance = this;
        backgroundLayer = LayerNamed(M::kBackgroundLayer);
        activeLayer = LayerNamed(M::kActiveLayer);
        popupLayer = LayerNamed(M::kPopupLayer);
        screenStack = ostrel::New<IdStack>();
        popupStack = ostrel::New<IdStack>();
    }

    void UiListController::OnDestroy()
    {
        if (Instance.Get() == this)
            Instance = nullptr;
    }

    // The top of screenStack is shown on the active layer and the screens beneath it on the
    // background layer. With 1 and 2 open, opening 3 moves 2 to the background, tells it that it
    // is covered and leaves the stack at 1, 2, 3. An id already on the stack is returned to
    // instead, so this method never adds a duplicate.
    void UiListController::OpenScreen(int32_t id)
    {
        if (Holds(screenStack, id))
        {
            BackTo(id);
            return;
        }
        if (screenStack->get_Count() > 0)
        {
            const int32_t covered = Top(screenStack);
            // Moves between the layers pass false; true is kept for a screen that is really opened
            // or closed, here and in Back.
            activeLayer->CloseTop(false);
            backgroundLayer->Open(covered, false);
            Ref<UiListItem>(UiListItemFactory::get_Instance()->GetScreen(covered))->OnCovered();
        }
        activeLayer->Open(id, true);
        screenStack->Add(id);
    }

    // OpenScreen and BackTo call each other, but on opposite answers from Holds, so the calls
    // cannot go round in circles.
    void UiListController::BackTo(int32_t id)
    {
        if (!Holds(screenStack, id))
        {
            OpenScreen(id);
            return;
        }
        // From 1, 2, 3 back to 1 takes two steps, and screen 2 is revealed briefly before it is
        // closed in turn. The loop ends because Holds has found the id on the stack.
        while (Top(screenStack) != id)
            Back();
    }

    void UiListController::Back()
    {
        // Pop comes first, so an empty stack raises before any layer is changed.
        Pop(screenStack);
        activeLayer->CloseTop(true);
        // The last screen had nothing beneath it, so there is nothing to take from the background
        // layer.
        if (screenStack->get_Count() == 0)
            return;
        const int32_t revealed = Top(screenStack);
        backgroundLayer->CloseTop(false);
        activeLayer->Open(revealed, false);
        Ref<UiListItem>(UiListItemFactory::get_Instance()->GetScreen(revealed))->OnRevealed();
    }

    // Only the top changes: the screens beneath stay where they are and get no OnCovered or
    // OnRevealed call.
    void UiListController::ReplaceTop(int32_t id)
    {
        activeLayer->Replace(id);
        Pop(screenStack);
        screenStack->Add(id);
    }

    int32_t UiListController::TopScreen()
    {
        return Top(screenStack);
    }

    // Popups share one layer, and a new one leaves those beneath it open. Asking for one that is
    // already open closes the popups above it instead of opening it twice.
    void UiListController::OpenPopup(int32_t id)
    {
        if (Holds(popupStack, id))
        {
            ClosePopupsTo(id);
            return;
        }
        popupLayer->Open(id, true);
        popupStack->Add(id);
    }

    void UiListController::ClosePopupsTo(int32_t id)
    {
        if (!Holds(popupStack, id))
        {
            OpenPopup(id);
            return;
        }
        while (Top(popupStack) != id)
            ClosePopup();
    }

    void UiListController::ClosePopup()
    {
        // Raises on an empty stack before the layer is touched.
        Pop(popupStack);
        popupLayer->CloseTop(true);
    }

    int32_t UiListController::TopPopup()
    {
        return Top(popupStack);
    }

    void UiListController::CloseAll()
    {
        screenStack->Clear();
        activeLayer->CloseAll();
        backgroundLayer->CloseAll();
        popupStack->Clear();
    }
}
