// The game's small self-contained behaviours: the stage loading overlay, the quit and link button,
// the frame-rate target and display, the resources catalog, the date provider, the tuning holder,
// the results blinker and a few holders.
#pragma once

#include "Game/Scripts/GameCommon.h"
#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.UI/UiRawImage.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace Game
{
    struct PromoItem;
    struct UnlockableItem;

    struct LoadingOverlay : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::Behaviour> animator;
        Ref<LudexEngine::GameObject> promotionObject;
        Ref<LudexEngine::UI::RawImage> promotionImage;
        // The dots last shown, and the label that shows them when the overlay has one.
        Ref<System::String> dotsText;
        Ref<LudexEngine::UI::Text> dotsLabel;
        Ref<PromoItem> promotionItem;
        int32_t dotCount;
        Ref<LudexEngine::AsyncOperation> loadOperation;
        float startTime;
        float minimumTime;

        void _ctor();
        void Start();
        void PickPromotion();
        // Tap on the promotion image: the web page view when it may show, else the store.
        void OpenPromotion();
        void HideBanner();
        void Begin(System::String* sceneName);
        void Dots();
        void Show();
        void StopAnimator();
        ostrel::Coroutine LoadRoutine(System::String* sceneName);
    };

    struct QuitButton : LudexEngine::MonoBehaviour
    {
        Ref<System::String> address;

        void Quit() { LudexEngine::Application::Quit(); }
        void OpenPage() { LudexEngine::Application::OpenURL(address); }
    };

    struct FpsCounter : LudexEngine::MonoBehaviour
    {
        float interval;
        bool shown;
        float lastTime;
        int32_t frameCount;
        float framesPerSecond;

        void _ctor() { interval = 0.1f; }
        void Start();
        void Update();
        // While shown: the frames per second in a label at the top left.
        void OnGUI();
    };

    struct SpriteCatalog : System::Object
    {
        Ref<System::String> basePath;
        Ref<LudexEngine::Object> cachedAsset;
        Ref<ostrel::Array<Ref<LudexEngine::Object>>> cachedList;

        static inline Ref<SpriteCatalog> s_Instance;

        void _ctor() { basePath = Text::Str(""); }
        static SpriteCatalog* get_Instance();

        System::Collections::Generic::List<LudexEngine::Object*>* LoadAllAsList();
        System::Collections::Generic::List<LudexEngine::Object*>* LoadAllSortedByName();
        LudexEngine::Object* LoadByName(System::String* name);
        LudexEngine::Object* LoadFixed();
        // Accessors of the same shape the game itself does not call: another fixed path, a name after a fixed
        // prefix, a number after a fixed prefix when it is positive (the bare prefix otherwise), the fixed
        // asset and the folder's assets each loaded once and kept, and the sprite of a prefab's renderer.
        LudexEngine::Object* LoadDefault();
        LudexEngine::Object* LoadPrefixed(System::String* name);
        LudexEngine::Object* LoadNumbered(int32_t number);
        LudexEngine::Object* LoadCached();
        ostrel::Array<Ref<LudexEngine::Object>>* LoadAllCached();
        LudexEngine::Sprite* LoadPrefabSprite(System::String* name);
        // The culture-aware order of two names (below 0, 0, above 0): letters alphabetically before case,
        // digits before letters, punctuation and symbols before digits; then lowercase before uppercase.
        static int32_t CompareNames(System::String* a, System::String* b);
    };

    struct PersistentObject : LudexEngine::MonoBehaviour
    {
        Ref<System::String> secondDate;  // time of day
        Ref<System::String> firstDate;   // date

        static inline Ref<PersistentObject> Instance;

        void Awake();
        void StartRefresh();
        ostrel::Coroutine RefreshDates();
        // The date's parts joined as one number (20261217 for "2026-12-17"); fewer than three parts
        // raise IndexOutOfRangeException, parts that are not a number FormatException.
        int32_t DateNumber();
        static int32_t DateNumberOf(System::String* date);
    };

    struct GameTuning : LudexEngine::MonoBehaviour
    {
        float valueA;
        float valueB;
        float valueC;

        void _ctor()
        {
            valueA = 0.5f;
            valueB = 3.0f;
            valueC = 2.0f;
        }
    };

    struct BlinkingRenderer : LudexEngine::MonoBehaviour
    {
        float elapsed;
        bool counting;
        Ref<LudexEngine::Renderer> blinkRenderer;

        // Counts, enables the renderer and plays the second interface sound of the scene's
        // SoundToggle (none without one).
        void Show();
        void Update();
        void Hide();
    };

    struct PairHolder : LudexEngine::MonoBehaviour
    {
        Ref<ostrel::Array<Ref<System::Object>>> entries;

        void _ctor() { entries = ostrel::Array<Ref<System::Object>>::New(2); }
    };

    struct UnlockableItemList : LudexEngine::MonoBehaviour
    {
        Ref<System::Collections::Generic::List<UnlockableItem*>> items;

        void RefreshAll();
    };

    // Types the game declares without members.
    struct UnusedTypeA : System::Object
    {
    };
    struct UnusedTypeB : System::Object
    {
    };
    struct UnusedTypeC : System::Object
    {
    };
    struct UnusedBehaviour : LudexEngine::MonoBehaviour
    {
    };
}
