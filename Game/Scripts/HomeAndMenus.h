// The loading and home screens, the stage page and the menu screens' controller.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace Game
{
    struct LoadingScreen : LudexEngine::MonoBehaviour
    {
        // A UI component on the canvas: its rectangle gives the canvas size.
        Ref<LudexEngine::Component> referenceRectangle;
        Ref<LudexEngine::UI::Text> dotsLabel;
        float minimumTime;
        Ref<LudexEngine::AsyncOperation> loadOperation;
        float startTime;
        int32_t dotCount;

        static inline Ref<LoadingScreen> Instance;

        void _ctor()
        {
            minimumTime = 5.0f;
            dotCount = 1;
        }
        void Awake();
        void OnDestroy();
        // Starts loading the menu scene and hands the canvas size to the bootstrap.
        void StartLoading();
        void AllowActivation();
        void UpdateDots();
        // Starts the load and returns the routine that holds its activation (ActivateWhenReady).
        ostrel::Coroutine LoadRoutine(System::String* sceneName);
        // Dots every half second until the load is ready and the minimum time has passed since the
        // start, then the app-open ads manager, then the activation.
        ostrel::Coroutine ActivateWhenReady();
    };

    struct PageLayout : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Transform> container;
        ArrayOf<UnlockableItem> stageButtons;
        Ref<LudexEngine::UI::Text> coinText;
        ArrayOf<LudexEngine::Sprite> sprites;
        ArrayOf<System::String> keys;
        Ref<ostrel::Array<int32_t>> prices;
        int32_t count;
        static inline Ref<PageLayout> Instance;

        void Start();
        void ShowCoins();
        ostrel::Coroutine Wait();
    };

    struct HomeScreen : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> pausePanel;
        bool firstLaunch;
        Ref<LudexEngine::GameObject> menuRoot;
        Ref<MenuButtons> menuButtons;
        Ref<LudexEngine::GameObject> secondaryPanel;
        Ref<LoadingOverlay> transitionPanel;
        static inline Ref<HomeScreen> Instance;
        static inline bool PanelOpen;

        void Start();
        void SetVisible(bool visible);
        void OpenPanel();
        void ClosePanel();
        void Resume();
        void Quit();
        ostrel::Coroutine RunAfter(Callback* action, float seconds);
        void DelayedTap();
        void Play();
        void CheckPromo();
        // The completion of the play button's interstitial: nothing to do.
        void InterstitialClosed() {}
    };

    struct UiListController : LudexEngine::MonoBehaviour
    {
        Ref<CanvasSetup> backgroundLayer;
        Ref<CanvasSetup> activeLayer;
        Ref<CanvasSetup> popupLayer;
        Ref<System::Collections::Generic::List<int32_t>> screenStack;
        Ref<System::Collections::Generic::List<int32_t>> popupStack;
        static inline Ref<UiListController> Instance;

        void Awake();
        void OnDestroy();
        void OpenScreen(int32_t id);
        void BackTo(int32_t id);
        // An empty stack raises InvalidOperationException.
        void Back();
        void ReplaceTop(int32_t id);
        int32_t TopScreen();
        void OpenPopup(int32_t id);
        void ClosePopupsTo(int32_t id);
        void ClosePopup();
        int32_t TopPopup();
        void CloseAll();
    };
}
