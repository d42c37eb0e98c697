// The cross-promotion panels, buttons and list.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Game/Scripts/MenuScreens.h"
#include "Managed/LudexEngine.UI/UiImage.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace Game
{
    // The promotion panel's appear effect: grows its object back to full size.
    struct PromoAppearEffect : LudexEngine::MonoBehaviour
    {
        // Seconds the growth takes.
        float duration;
        float elapsed;
        bool playing;

        void _ctor() { duration = 0.25f; }
        void Play();
        void Update();
    };

    // Shows one promotion at a time and moves to the next after displayTime seconds.
    struct PromoPanel : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Image> ownImage;
        Ref<LudexEngine::UI::Image> childImage;
        Ref<LudexEngine::UI::Button> button;
        Ref<PromoAppearEffect> appearEffect;
        // Null while there is nothing to show: clicks then do nothing, and a changed list makes
        // the panel ask for an item.
        Ref<PromoItem> shownItem;
        float displayTime;
        // Read only while switchPending is true. Show sets both together, so the starting value is
        // replaced before it is ever compared.
        float nextSwitchTime;
        bool switchPending;

        void _ctor()
        {
            displayTime = 5.0f;
            nextSwitchTime = 2.0f;
        }
        void Awake();
        void OnEnable();
        void OnDisable();
        void Update();
        void ShowNext();
        void Show();
        void OnListChanged();
        void OnClick();
        void StartFrameAnimator();
        ostrel::Coroutine DelayedAction(Callback* action, float seconds);
    };

    struct PromoButton : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Button> button;

        void Awake();
        void OnClick();
    };

    // One row of PromoList, reused for different items as the list changes.
    struct PromoItemView : LudexEngine::MonoBehaviour
    {
        Ref<LudexEngine::UI::Image> image;
        Ref<LudexEngine::UI::Button> button;
        Ref<LudexEngine::UI::Text> caption;
        Ref<PromoItem> shownItem;

        void Awake();
        void SetItem(PromoItem* item);
        // Drops the item only; picture and caption remain, which is unseen because Populate hides
        // the row first.
        void Clear() { shownItem = nullptr; }
        void OnClick();
    };

    // The scrolling list; it fills itself again each time the list feed announces a change.
    struct PromoList : UiListItem
    {
        Ref<LudexEngine::GameObject> itemTemplate;
        Ref<LudexEngine::UI::Button> closeButton;
        Ref<LudexEngine::UI::Image> loadingImage;
        Ref<LudexEngine::UI::Image> sideImageA;
        Ref<LudexEngine::UI::Image> sideImageB;
        Ref<LudexEngine::Transform> content;
        // The pool of rows made so far. It only grows; row i shows the item at place i after
        // sorting, and surplus rows are hidden.
        ListOf<PromoItemView> views;
        static inline Ref<PromoList> Instance;

        void _ctor() { views = ostrel::New<System::Collections::Generic::List<PromoItemView*>>(); }
        void Awake();
        void OnEnable();
        void Populate();
        void SetImageSize(float width, float height);
        void OnClose();
        void Subscribe();
    };
}
