// The stack of menu screens: its entries, the screens' base view, their models and factory, the stack's
// holder.
#pragma once

#include "Game/Scripts/GameTypes.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace Game
{
    // An open screen of a CanvasSetup stack.
    struct UiListEntry : System::Object
    {
        int32_t screenId;
        Ref<UiListItem> view;
    };

    // The base of every menu screen's view, with its notifications (empty here).
    struct UiListItem : LudexEngine::MonoBehaviour
    {
        int32_t screenId;
        Ref<UiListOrdering> holder;

        int32_t get_ScreenId() { return screenId; }
        void Init(int32_t id, UiListOrdering* ordering);
        OSTREL_DISPATCH(OnShown) void OnShownImpl() {}
        OSTREL_DISPATCH(OnHidden) void OnHiddenImpl() {}
        OSTREL_DISPATCH(OnRevealed) void OnRevealedImpl() {}
        OSTREL_DISPATCH(OnCovered) void OnCoveredImpl() {}
    };

    struct UiListItemModel : System::Object
    {
        static inline Ref<System::String> ResourcePrefix;
        static inline ListOf<System::String> PrefabNames;

        static void _cctor();
        // The prefix and the screen's prefab name; an id without a screen raises KeyNotFoundException.
        static System::String* ResourcePath(int32_t id);
    };

    // Creates each screen once (its prefab and a holder around it) and hands it out afterwards.
    struct UiListItemFactory : System::Object
    {
        ListOf<UiListItem> items;
        static inline Ref<UiListItemFactory> s_Instance;

        void _ctor() { items = ostrel::New<System::Collections::Generic::List<UiListItem*>>(); }
        static UiListItemFactory* get_Instance();
        UiListItem* GetScreen(int32_t id);
    };

    // The holder of one screen: places it on a layer and shows or hides it.
    struct UiListOrdering : LudexEngine::MonoBehaviour
    {
        Ref<UiListItem> view;
        Ref<LudexEngine::Transform> target;

        void Awake() { target = get_transform(); }
        // Last child of the parent; with animate also shown, with the view's shown notification.
        void AttachTo(LudexEngine::Transform* parent, bool animate);
        // Second child; with animate also hidden, with the view's hidden notification.
        void Detach(bool animate);
        void Show() { target->get_gameObject()->SetActive(true); }
        void Hide() { target->get_gameObject()->SetActive(false); }
    };
}
