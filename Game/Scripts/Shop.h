// Shop items, the coin shop popups, the menu panels and buttons, and the UI event relay with its bindings.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Game/Scripts/Kits/TweenKit.h"
#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiRawImage.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace Game
{
    struct UnlockableItem : LudexEngine::MonoBehaviour
    {
        Ref<System::String> itemKey;
        int32_t price;
        Ref<LudexEngine::GameObject> lockedLook;
        Ref<LudexEngine::UI::Text> priceText;
        Ref<LudexEngine::UI::Text> nameText;
        bool unlocked;
        Ref<LudexEngine::UI::Image> image;
        int32_t stageIndex;
        Ref<LudexEngine::GameObject> unlockedLook;

        void Refresh();
        void Buy();
        bool CanBuy();
        void Select();
        void SetSprite(LudexEngine::Sprite* sprite);
    };

    struct CoinShopPopup : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> popupRoot;
        Ref<LudexEngine::AnimationModule::Animator> animator;
        Ref<LudexEngine::UI::Text> coinsText;
        Ref<LudexEngine::GameObject> contentPanel;
        // One reference shared by the whole program. It is null until something assigns it, so
        // code that can run before the popup exists has to test it first.
        static inline Ref<CoinShopPopup> Instance;
        // What the content panel was handed last: the item, its price and the coins it misses.
        Ref<System::String> shownKey;
        // Show receives the same three values in the same order. The shortfall is handed in rather
        // than the coin balance: for a price of 500 with 380 coins held, missing would be 120.
        int32_t shownPrice;
        int32_t shownMissing;

        void Awake();
        void OnDestroy();
        void RefreshCoins();
        void Show(System::String* itemKey, int32_t itemPrice, int32_t missing);
        void Hide();
        void ResetTriggers();
    };

    // Has the same members as CoinShopPopup but is an unrelated type with its own Instance, so the
    // two popups can exist side by side without replacing each other. A change to one does not
    // reach the other.
    struct SkinCoinShopPopup : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> popupRoot;
        Ref<LudexEngine::AnimationModule::Animator> animator;
        Ref<LudexEngine::UI::Text> coinsText;
        Ref<LudexEngine::GameObject> contentPanel;
        static inline Ref<SkinCoinShopPopup> Instance;
        // What the content panel was handed last: the item, its price and the coins it misses.
        Ref<System::String> shownKey;
        int32_t shownPrice;
        int32_t shownMissing;

        void Awake();
        void OnDestroy();
        void RefreshCoins();
        void Show(System::String* itemKey, int32_t itemPrice, int32_t missing);
        void Hide();
        void ResetTriggers();
    };

    // The numbered fields are uneven: three animators, but two panel objects and two coin labels.
    // Code that treats the three panels alike has to allow for that.
    struct MenuPanels : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> panel1;
        Ref<LudexEngine::GameObject> panel2;
        Ref<LudexEngine::AnimationModule::Animator> animator1;
        Ref<LudexEngine::AnimationModule::Animator> animator2;
        Ref<LudexEngine::AnimationModule::Animator> animator3;
        Ref<LudexEngine::UI::Text> coinsText1;
        Ref<LudexEngine::UI::Text> coinsText2;
        static inline Ref<MenuPanels> Instance;

        void Awake();
        void OnDestroy();
        // Shows the third panel.
        void Start() { ShowPanel3(); }
        void RefreshCoins();
        void ShowPanel1();
        void ShowPanel2();
        void ShowPanel3();
        void HidePanel1();
        void HidePanel2();
        void HidePanel3();
        void ResetPanel1();
        void ResetPanel2();
        void ResetPanel3();
    };

    struct MenuButtons : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::GameObject> popupPanel;
        Ref<LudexEngine::GameObject> pulseObject;
        Ref<LudexEngine::UI::RawImage> picture;
        Ref<LudexEngine::UI::Button> closeButton;
        Ref<LudexEngine::UI::Button> spareButton;
        Ref<LudexEngine::UI::Button> openButton;
        Ref<LudexEngine::UI::Button> pictureButton;
        Ref<FeaturedPromoItem> shownItem;
        // The running pulse.
        Ref<Tween> pulseTween;

        void Awake();
        void CheckPromo(bool force);
        void ShowPromo();
        void HidePanel();
        void OpenPromoTarget();
        void Update();
        void OnDisable();
    };

    // Handlers of the relay's events: (the relay's game object, its parameter object).
    struct UiEventHandlerA : System::MulticastDelegate
    {
        // Both arguments pass through unchanged. The call is made on the delegate itself, so the
        // caller needs a handler that is set.
        void Invoke(LudexEngine::GameObject* go, System::Object* parameter)
        {
            ostrel::InvokeDelegate<void>(this, go, parameter);
        }
        OSTREL_DELEGATE_ASYNC
    };

    // The signature matches UiEventHandlerA, yet the handler types are separate classes. A
    // delegate made for one slot can't be stored in another, and a change to the arguments has to
    // be made in all five types.
    struct UiEventHandlerB : System::MulticastDelegate
    {
        void Invoke(LudexEngine::GameObject* go, System::Object* parameter)
        {
            ostrel::InvokeDelegate<void>(this, go, parameter);
        }
        OSTREL_DELEGATE_ASYNC
    };

    struct UiEventHandlerC : System::MulticastDelegate
    {
        void Invoke(LudexEngine::GameObject* go, System::Object* parameter)
        {
            ostrel::InvokeDelegate<void>(this, go, parameter);
        }
        OSTREL_DELEGATE_ASYNC
    };

    struct UiEventHandlerD : System::MulticastDelegate
    {
        void Invoke(LudexEngine::GameObject* go, System::Object* parameter)
        {
            ostrel::InvokeDelegate<void>(this, go, parameter);
        }
        OSTREL_DELEGATE_ASYNC
    };

    struct UiEventHandlerE : System::MulticastDelegate
    {
        void Invoke(LudexEngine::GameObject* go, System::Object* parameter)
        {
            ostrel::InvokeDelegate<void>(this, go, parameter);
        }
        OSTREL_DELEGATE_ASYNC
    };

    // Turns the pointer callbacks into five replaceable delegate slots. The callbacks drop their
    // PointerEventData and the Raise methods take no arguments, so a handler can't read the
    // pointer's position or button from what it is given.
    struct UiEventRelay : LudexEngine::MonoBehaviour
    {
        Ref<System::Object> parameter;
        Ref<UiEventHandlerA> handlerA;
        Ref<UiEventHandlerB> handlerB;
        Ref<UiEventHandlerC> handlerC;
        Ref<UiEventHandlerD> handlerD;
        Ref<UiEventHandlerE> handlerE;

        // The relay of the object, added when it has none.
        static UiEventRelay* Get(LudexEngine::GameObject* go);
        // Pointer click, down, up, enter and exit, in that order.
        void RaiseFirst();
        // The numbers stand for slots, not for order in time: a press comes before the click it
        // leads to, though the click goes through RaiseFirst.
        void RaiseSecond();
        void RaiseThird();
        void RaiseFourth();
        void RaiseFifth();
        void OnPointerClick(LudexEngine::EventSystems::PointerEventData*) { RaiseFirst(); }
        void OnPointerDown(LudexEngine::EventSystems::PointerEventData*) { RaiseSecond(); }
        void OnPointerUp(LudexEngine::EventSystems::PointerEventData*) { RaiseThird(); }
        void OnPointerEnter(LudexEngine::EventSystems::PointerEventData*) { RaiseFourth(); }
        void OnPointerExit(LudexEngine::EventSystems::PointerEventData*) { RaiseFifth(); }

        static LudexEngine::EventSystems::EventTrigger* GetTrigger(LudexEngine::GameObject* go);
        // The helpers are static and take their target as an argument, so binding a callback to a
        // control needs no relay instance.
        static void AddClick(LudexEngine::UI::Button* button, Callback* callback);
        static void AddValueListener(LudexEngine::UI::Slider* control, FloatCallback* callback);
        // The callback takes no arguments, so one function can serve several kinds but is not told
        // which one fired.
        static void AddTrigger(LudexEngine::EventSystems::EventTriggerKind kind, LudexEngine::GameObject* go,
            Callback* callback);
    };

    // The closures the binding operations leave on their listeners.
    struct UiClickBinding : System::Object
    {
        // The reference keeps the callback alive as long as the binding exists. Run calls it
        // without a test, so it has to be set before the listener can fire.
        Ref<Callback> callback;
        void Run() { callback->Invoke(); }
    };

    struct UiValueBinding : System::Object
    {
        // Passes the new value on unchanged; the callbacks of the other two bindings take nothing.
        Ref<FloatCallback> callback;
        void Run(float value) { callback->Invoke(value); }
    };

    // Adapts a listener that receives event data to a callback that takes none.
    struct UiTriggerBinding : System::Object
    {
        Ref<Callback> callback;
        void Run(LudexEngine::EventSystems::BaseEventData*) { callback->Invoke(); }
    };
}
