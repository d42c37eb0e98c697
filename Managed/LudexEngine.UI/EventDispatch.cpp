/*
 * Finds the components on a game object that handle an event, and calls them. Small adapter
 * functions convert the event data and call one interface method each, and the getters hand out
 * pointers to them. ExecuteErased gathers the active handlers of one object and calls them in
 * turn, logging managed exceptions; ExecuteHierarchyErased repeats this up the parent chain until
 * an object has a handler. Scratch lists come from two static pools and go back at the end of each
 * scope, which lets dispatches nest. The macros at the end describe the handler interfaces to the
 * managed runtime.
 */
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.UI/EventSystems.h"

namespace LudexEngine::EventSystems
{
    namespace
    {
        // Pools of scratch lists; a handler may dispatch again, so each call takes its own.
        template<typename T>
        struct DispatchListPool
        {
            // Picks the pool by element type at compile time. Everything except Component* goes to
            // the chain pool, so a further element type needs its own field and branch.
            static Ref<List<List<T>*>>& Free()
            {
                if constexpr (std::is_same_v<T, Component*>)
                    return EventDispatch::s_FreeComponentLists;
                else
                    return EventDispatch::s_FreeChainLists;
            }
            // Hands out an empty list that no other call holds. Suppose an outer dispatch holds
            // list A and a nested one finds the pool empty: it gets a new list B. B is released
            // first, then A, so the pool is [B, A] and the next Get returns A.
            static List<T>* Get()
            {
                Ref<List<List<T>*>>& free = Free();
                if (free.Get() == nullptr)
                    free = ostrel::New<List<List<T>*>>();
                const int32_t count = free->get_Count();
                if (count == 0)
                    return ostrel::New<List<T>>();
                // Taken from the end, so removing it shifts no other entries. It must leave the
                // pool before use, or a nested dispatch would be given the same list.
                List<T>* list = free->get_Item(count - 1);
                free->RemoveAt(count - 1);
                return list;
            }
            static void Release(List<T>* list)
            {
                // Clearing here keeps the promise that Get returns empty lists, and stops the pool
                // from holding on to old components and transforms.
                list->Clear();
                // The pool needs no null test, because the Get that supplied this list has already
                // created it.
                Free()->Add(list);
            }
        };

        // Returns the list to its pool on every way out, exceptions included.
        template<typename T>
        struct PooledDispatchList
        {
            // Taken when the object is constructed. Use this as a plain local and do not copy it:
            // a copy would release the same list twice, and two later dispatches would then share
            // it.
            List<T>* list = DispatchListPool<T>::Get();
            ~PooledDispatchList() { DispatchListPool<T>::Release(list); }
        };

        // For BaseEventData the pointer is returned as it is, null included, since there is no
        // narrower type to prove. Other types go through ValidateEventData before the handler sees
        // them.
        template<typename D>
        D* DispatchData(BaseEventData* data)
        {
            if constexpr (std::is_same_v<D, BaseEventData>)
                return data;
            else
                return EventDispatch::ValidateEventData<D>(data);
        }

        // The adapters from here to FunctionCancelHandler share this shape. The data is converted
        // while the argument is evaluated, so if validation throws, the handler method is not
        // entered.
        void FunctionPointerEnterHandler(PointerEnterHandler* handler, BaseEventData* data)
        {
            handler->OnPointerEnter(DispatchData<PointerEventData>(data));
        }
        void FunctionPointerExitHandler(PointerExitHandler* handler, BaseEventData* data)
        {
            handler->OnPointerExit(DispatchData<PointerEventData>(data));
        }
        void FunctionPointerDownHandler(PointerDownHandler* handler, BaseEventData* data)
        {
            handler->OnPointerDown(DispatchData<PointerEventData>(data));
        }
        void FunctionPointerUpHandler(PointerUpHandler* handler, BaseEventData* data)
        {
            handler->OnPointerUp(DispatchData<PointerEventData>(data));
        }
        void FunctionPointerClickHandler(PointerClickHandler* handler, BaseEventData* data)
        {
            handler->OnPointerClick(DispatchData<PointerEventData>(data));
        }
        void FunctionInitializePotentialDragHandler(InitializePotentialDragHandler* handler, BaseEventData* data)
        {
            handler->OnInitializePotentialDrag(DispatchData<PointerEventData>(data));
        }
        void FunctionBeginDragHandler(BeginDragHandler* handler, BaseEventData* data)
        {
            handler->OnBeginDrag(DispatchData<PointerEventData>(data));
        }
        void FunctionDragHandler(DragHandler* handler, BaseEventData* data)
        {
            handler->OnDrag(DispatchData<PointerEventData>(data));
        }
        void FunctionEndDragHandler(EndDragHandler* handler, BaseEventData* data)
        {
            handler->OnEndDrag(DispatchData<PointerEventData>(data));
        }
        void FunctionDropHandler(DropHandler* handler, BaseEventData* data)
        {
            handler->OnDrop(DispatchData<PointerEventData>(data));
        }
        void FunctionScrollHandler(ScrollHandler* handler, BaseEventData* data)
        {
            handler->OnScroll(DispatchData<PointerEventData>(data));
        }
        // Takes plain BaseEventData, as do the select, deselect, submit and cancel adapters, so
        // these five accept event data of any kind.
        void FunctionUpdateSelectedHandler(UpdateSelectedHandler* handler, BaseEventData* data)
        {
            handler->OnUpdateSelected(DispatchData<BaseEventData>(data));
        }
        void FunctionSelectHandler(SelectHandler* handler, BaseEventData* data)
        {
            handler->OnSelect(DispatchData<BaseEventData>(data));
        }
        void FunctionDeselectHandler(DeselectHandler* handler, BaseEventData* data)
        {
            handler->OnDeselect(DispatchData<BaseEventData>(data));
        }
        // The one adapter that asks for AxisEventData.
        void FunctionMoveHandler(MoveHandler* handler, BaseEventData* data)
        {
            handler->OnMove(DispatchData<AxisEventData>(data));
        }
        void FunctionSubmitHandler(SubmitHandler* handler, BaseEventData* data)
        {
            handler->OnSubmit(DispatchData<BaseEventData>(data));
        }
        void FunctionCancelHandler(CancelHandler* handler, BaseEventData* data)
        {
            handler->OnCancel(DispatchData<BaseEventData>(data));
        }

        // Joins the names as "System.String", or gives just the class name, without a leading dot,
        // when the namespace is empty.
        std::string DispatchClassName(ostrel::Class* klass)
        {
            std::string name = ostrel_api_class_namespace(klass);
            if (!name.empty())
                name += '.';
            return name + ostrel_api_class_name(klass);
        }

        // Reports the failure and returns, so the dispatch loop can go on to the next handler.
        void LogDispatchFailure(const ostrel::ManagedException& failure)
        {
            Debug::LogException(static_cast<System::Exception*>(failure.Get()));
        }
    }

    // This getter and those after it return the address of a fixed function, so nothing is
    // allocated and repeated calls give the same pointer. The handler type in the return type ties
    // each function to its interface.
    EventDispatch::EventFunction<PointerEnterHandler> EventDispatch::get_pointerEnterHandler()
    {
        return &FunctionPointerEnterHandler;
    }
    EventDispatch::EventFunction<PointerExitHandler> EventDispatch::get_pointerExitHandler()
    {
        return &FunctionPointerExitHandler;
    }
    EventDispatch::EventFunction<PointerDownHandler> EventDispatch::get_pointerDownHandler()
    {
        return &FunctionPointerDownHandler;
    }
    EventDispatch::EventFunction<PointerUpHandler> EventDispatch::get_pointerUpHandler()
    {
        return &FunctionPointerUpHandler;
    }
    EventDispatch::EventFunction<PointerClickHandler> EventDispatch::get_pointerClickHandler()
    {
        return &FunctionPointerClickHandler;
    }
    EventDispatch::EventFunction<InitializePotentialDragHandler> EventDispatch::get_initializePotentialDragHandler()
    {
        return &FunctionInitializePotentialDragHandler;
    }
    EventDispatch::EventFunction<BeginDragHandler> EventDispatch::get_beginDragHandler()
    {
        return &FunctionBeginDragHandler;
    }
    EventDispatch::EventFunction<DragHandler> EventDispatch::get_dragHandler()
    {
        return &FunctionDragHandler;
    }
    EventDispatch::EventFunction<EndDragHandler> EventDispatch::get_endDragHandler()
    {
        return &FunctionEndDragHandler;
    }
    EventDispatch::EventFunction<DropHandler> EventDispatch::get_dropHandler()
    {
        return &FunctionDropHandler;
    }
    EventDispatch::EventFunction<ScrollHandler> EventDispatch::get_scrollHandler()
    {
        return &FunctionScrollHandler;
    }
    EventDispatch::EventFunction<UpdateSelectedHandler> EventDispatch::get_updateSelectedHandler()
    {
        return &FunctionUpdateSelectedHandler;
    }
    EventDispatch::EventFunction<SelectHandler> EventDispatch::get_selectHandler()
    {
        return &FunctionSelectHandler;
    }
    EventDispatch::EventFunction<DeselectHandler> EventDispatch::get_deselectHandler()
    {
        return &FunctionDeselectHandler;
    }
    EventDispatch::EventFunction<MoveHandler> EventDispatch::get_moveHandler()
    {
        return &FunctionMoveHandler;
    }
    EventDispatch::EventFunction<SubmitHandler> EventDispatch::get_submitHandler()
    {
        return &FunctionSubmitHandler;
    }
    EventDispatch::EventFunction<CancelHandler> EventDispatch::get_cancelHandler()
    {
        return &FunctionCancelHandler;
    }

    // Builds a message such as "Invalid type: LudexEngine.EventSystems.AxisEventData passed to
    // event expecting LudexEngine.EventSystems.PointerEventData". Null data is named "null",
    // because its class cannot be read.
    void EventDispatch::RaiseWrongEventData(BaseEventData* data, ostrel::Class* expected)
    {
        const std::string actual = data != nullptr ? DispatchClassName(data->klass) : std::string("null");
        const std::string message = "Invalid type: " + actual + " passed to event expecting " +
            DispatchClassName(expected);
        ostrel::ThrowNew("System", "ArgumentException", message.c_str());
    }

    // A component qualifies if it implements the handler class and, when it is a Behaviour, is
    // active and enabled. Components that are not Behaviours have no such state to check and
    // qualify on type alone.
    bool EventDispatch::ShouldSendToComponent(Component* component, ostrel::Class* handler)
    {
        if (ostrel_aot_isinst(component, handler) == nullptr)
            return false;
        if (auto* behaviour = ostrel::As<Behaviour>(component))
            return behaviour->get_isActiveAndEnabled();
        return true;
    }

    // Appends to results without clearing it, so a caller that wants only this object's handlers
    // must pass an empty list. A null list throws even when the object is missing too.
    void EventDispatch::GetEventList(GameObject* go, ostrel::Class* handler, List<Component*>* results)
    {
        if (results == nullptr)
            ostrel::ThrowNew("System", "ArgumentException", "Results array is null");
        // A missing or inactive object adds nothing, which callers see as having no handlers.
        if (!LudexEngine::Object::op_Implicit(go) || !go->get_activeInHierarchy())
            return;
        // Holds all components of the object, so that results receives only the matching ones.
        PooledDispatchList<Component*> components;
        go->GetComponents<Component>(components.list);
        for (int32_t i = 0; i < components.list->get_Count(); ++i)
        {
            Component* component = components.list->get_Item(i);
            // The null test protects ShouldSendToComponent, which reads the component. Matches
            // keep the order in which GetComponents listed them.
            if (component != nullptr && ShouldSendToComponent(component, handler))
                results->Add(component);
        }
    }

    // Uses the same filter as the dispatch itself, so an object whose handlers are all disabled
    // answers false.
    bool EventDispatch::CanHandleEvent(GameObject* go, ostrel::Class* handler)
    {
        PooledDispatchList<Component*> handlers;
        GetEventList(go, handler, handlers.list);
        return handlers.list->get_Count() != 0;
    }

    // Searches from root upward, root included; root is the starting object, not the top of the
    // hierarchy. For an icon inside a button inside a panel, with a handler only on the button,
    // starting at the icon returns the button.
    GameObject* EventDispatch::GetEventHandler(GameObject* root, ostrel::Class* handler)
    {
        if (!LudexEngine::Object::op_Implicit(root))
            return nullptr;
        for (Transform* t = root->get_transform(); t != nullptr; t = t->GetParent())
        {
            GameObject* go = t->get_gameObject();
            if (CanHandleEvent(go, handler))
                return go;
        }
        return nullptr;
    }

    // Fills the chain from the starting transform at index 0 to the topmost parent at the end. A
    // missing root leaves it empty.
    void EventDispatch::GetEventChain(GameObject* root, List<Transform*>* chain)
    {
        chain->Clear();
        if (!LudexEngine::Object::op_Implicit(root))
            return;
        for (Transform* t = root->get_transform(); t != nullptr; t = t->GetParent())
            chain->Add(t);
    }

    // The handler type is erased: the handler class selects the components, and call turns the
    // pointers back into their real types to run function. The three must belong to the same
    // handler interface, as nothing here checks that they agree.
    bool EventDispatch::ExecuteErased(GameObject* target, BaseEventData* data, ostrel::Class* handler,
        void (*call)(System::Object* handler, BaseEventData* data, void* function), void* function)
    {
        PooledDispatchList<Component*> handlers;
        GetEventList(target, handler, handlers.list);
        // The set of handlers is fixed before the first one runs, so components added or enabled
        // by a handler wait for the next dispatch.
        const int32_t count = handlers.list->get_Count();
        for (int32_t i = 0; i < count; ++i)
        {
            Component* component = handlers.list->get_Item(i);
            // One try per handler, so an exception in one does not keep the others from running.
            // Event data rejected by an adapter also ends up here, logged once for each handler.
            try
            {
                call(component, data, function);
            }
            catch (const ostrel::ManagedException& failure)
            {
                LogDispatchFailure(failure);
            }
        }
        // Tells whether handlers were found, not whether they succeeded: it is true even if each
        // of them threw.
        return count > 0;
    }

    GameObject* EventDispatch::ExecuteHierarchyErased(GameObject* root, BaseEventData* data, ostrel::Class* handler,
        void (*call)(System::Object* handler, BaseEventData* data, void* function), void* function)
    {
        // Each walk has its own chain, so a handler that dispatches again cannot disturb it.
        PooledDispatchList<Transform*> chain;
        // The whole chain is recorded before any handler runs, so a handler that moves an object
        // to another parent does not change this walk.
        GetEventChain(root, chain.list);
        for (int32_t i = 0; i < chain.list->get_Count(); ++i)
        {
            GameObject* go = chain.list->get_Item(i)->get_gameObject();
            // The first object with a handler ends the walk, even if that handler threw. Inactive
            // objects return false, and the walk moves on to their parent.
            if (ExecuteErased(go, data, handler, call, function))
                return go;
        }
        return nullptr;
    }
}

// clang-format off
OSTREL_INTERFACE(LudexEngine::EventSystems::EventSystemHandler) {}
// The interfaces from here to CancelHandler follow one pattern: EventSystemHandler as the base and
// a single abstract method, the one its adapter above calls.
OSTREL_INTERFACE(LudexEngine::EventSystems::PointerEnterHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnPointerEnter)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::PointerExitHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnPointerExit)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::PointerDownHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnPointerDown)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::PointerUpHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnPointerUp)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::PointerClickHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnPointerClick)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::InitializePotentialDragHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnInitializePotentialDrag)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::BeginDragHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnBeginDrag)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::DragHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnDrag)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::EndDragHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnEndDrag)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::DropHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnDrop)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::ScrollHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnScroll)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::UpdateSelectedHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnUpdateSelected)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::SelectHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnSelect)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::DeselectHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnDeselect)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::MoveHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnMove)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::SubmitHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnSubmit)
}
OSTREL_INTERFACE(LudexEngine::EventSystems::CancelHandler)
{
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EventSystemHandler)
    OSTREL_ABSTRACT(OnCancel)
}

// Abstract and sealed together is how .NET marks a static class, which can be neither created nor
// derived from.
OSTREL_CLASS(LudexEngine::EventSystems::EventDispatch, System::Object, Abstract | Sealed)
{
    // These are the two pools that DispatchListPool chooses between. Get creates each on first
    // use, so they may be null until then.
    OSTREL_FIELD(s_FreeComponentLists, Private)
    OSTREL_FIELD(s_FreeChainLists, Private)
}
