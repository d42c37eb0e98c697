// The menu screens' parts that the canvas layers use: the screen table, the factory that creates
// each screen once, the holder that places a screen on a layer, and the view's set-up.
#include "Game/Scripts/MenuScreens.h"
#include "Game/Scripts/SmallBehaviours.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace Game
{
    using Text::Str;

    // GetScreen calls this after giving the holder its view, so that view and holder know each
    // other before the screen is handed out.
    void UiListItem::Init(int32_t id, UiListOrdering* ordering)
    {
        screenId = id;
        holder = ordering;
    }

    void UiListItemModel::_cctor()
    {
        ResourcePrefix = Str(GameLiterals::Resources::kScreensFolder);
        PrefabNames = ostrel::New<System::Collections::Generic::List<System::String*>>();
        // The position in this list is the screen id, so the order of kNames must agree with the
        // ids used by callers.
        for (int i = 0; i < GameLiterals::Screens::kCount; ++i)
            PrefabNames->Add(Str(GameLiterals::Screens::kNames[i]));
    }

    System::String* UiListItemModel::ResourcePath(int32_t id)
    {
        // ResourcePrefix and PrefabNames are filled by the static constructor, which must have run
        // before they are read.
        ostrel::ClassInit<UiListItemModel>();
        // Ids 1 to 9 have prefabs.
        if (id < 1 || id >= PrefabNames->get_Count())
            Text::Raise<KeyNotFoundException>("The given key was not present in the dictionary.");
        return Text::Concat(ResourcePrefix, PrefabNames->get_Item(id));
    }

    UiListItemFactory* UiListItemFactory::get_Instance()
    {
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<UiListItemFactory>();
        return s_Instance;
    }

    // Returns the living cached view for the id, or builds one: the screen prefab and a holder are
    // instantiated, the view is put under the holder, and the two are linked and cached.
    UiListItem* UiListItemFactory::GetScreen(int32_t id)
    {
        using LudexEngine::GameObject;
        using LudexEngine::Object;
        // A cached view that still exists; a destroyed one is forgotten.
        for (int32_t i = items->get_Count() - 1; i >= 0; --i)
        {
            Ref<UiListItem> cached = items->get_Item(i);
            if (cached->screenId != id)
                continue;
            if (Object::op_Implicit(cached))
                return cached;
            // The walk runs backwards, so removing an entry only shifts those already visited:
            // taking out index 2 of four moves entry 3 down, and the next step looks at 1.
            items->RemoveAt(i);
        }
        SpriteCatalog* catalog = SpriteCatalog::get_Instance();
        System::String* path = UiListItemModel::ResourcePath(id);
        // The id needs no range check here, because ResourcePath has already raised for one
        // outside the list.
        System::String* name =
            Ref<System::Collections::Generic::List<System::String*>>(UiListItemModel::PrefabNames)->get_Item(id);
        Ref<GameObject> screen = Object::Instantiate<GameObject>(
            LudexEngine::CastChecked<GameObject>(catalog->LoadByName(path)));
        screen->set_name(name);
        Ref<UiListItem> view = screen->GetComponent<UiListItem>();
        Ref<GameObject> holderObject = Object::Instantiate<GameObject>(
            LudexEngine::CastChecked<GameObject>(catalog->LoadFixed()));
        holderObject->set_name(Text::Concat(name, Str(GameLiterals::Screens::kHolderSuffix)));
        // Passing false keeps the view's local position and scale, so the prefab's layout applies
        // relative to the holder.
        Ref<LudexEngine::Transform>(view->get_transform())->SetParent(holderObject->get_transform(), false);
        Ref<UiListOrdering> ordering = holderObject->GetComponent<UiListOrdering>();
        ordering->view = view;
        view->Init(id, ordering);
        items->Add(view);
        return view;
    }

    void UiListOrdering::AttachTo(LudexEngine::Transform* parent, bool animate)
    {
        Ref<LudexEngine::Transform> self = get_transform();
        Ref<LudexEngine::Transform> layer = parent;
        self->SetParent(layer, false);
        // The child count already includes this holder, so SetParent has to come first: with three
        // other children the count is 4 and the index 3.
        self->SetSiblingIndex(layer->get_childCount() - 1);
        if (animate)
        {
            get_gameObject()->SetActive(true);
            view->OnShown();
        }
    }

    void UiListOrdering::Detach(bool animate)
    {
        // The holder is not taken off its layer; it moves down to index 1, just above the first
        // child. Without animate it also stays active.
        Ref<LudexEngine::Transform>(get_transform())->SetSiblingIndex(1);
        if (animate)
        {
            get_gameObject()->SetActive(false);
            view->OnHidden();
        }
    }
}
