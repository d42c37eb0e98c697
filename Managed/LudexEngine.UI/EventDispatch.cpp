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
            static inline Ref<List<List<T>*>> s_Free;

            static List<T>* Get()
            {
                if (s_Free.Get() == nullptr)
                    s_Free = ostrel::New<List<List<T>*>>();
                const int32_t count = s_Free->get_Count();
                if (count == 0)
                    return ostrel::New<List<T>>();
                List<T>* list = s_Free->get_Item(count - 1);
                s_Free->RemoveAt(count - 1);
                return list;
            }
            static void Release(List<T>* list)
            {
                list->Clear();
                s_Free->Add(list);
            }
        };

        // Returns the list to its pool on every way out, exceptions included.
        template<typename T>
        struct PooledDispatchList
        {
            List<T>* list = DispatchListPool<T>::Get();
            ~PooledDispatchList() { DispatchListPool<T>::Release(list); }
        };

        template<typename D>
        D* DispatchData(BaseEventData* data)
        {
            if constexpr (std::is_same_v<D, BaseEventData>)
                return data;
            else
                return EventDispatch::ValidateEventData<D>(data);
        }

#define LUDEX_UI_EVENT_FUNCTION(Interface, Operation, Data) \
    void Function_##Interface(Interface* handler, BaseEventData* data) \
    { \
        handler->Operation(DispatchData<Data>(data)); \
    }
        LUDEX_UI_EVENT_FUNCTION(PointerEnterHandler, OnPointerEnter, PointerEventData)
        LUDEX_UI_EVENT_FUNCTION(PointerExitHandler, OnPointerExit, PointerEventData)
        LUDEX_UI_EVENT_FUNCTION(PointerDownHandler, OnPointerDown, PointerEventData)
        LUDEX_UI_EVENT_FUNCTION(PointerUpHandler, OnPointerUp, PointerEventData)
        LUDEX_UI_EVENT_FUNCTION(PointerClickHandler, OnPointerClick, PointerEventData)
        LUDEX_UI_EVENT_FUNCTION(InitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData)
        LUDEX_UI_EVENT_FUNCTION(BeginDragHandler, OnBeginDrag, PointerEventData)
        LUDEX_UI_EVENT_FUNCTION(DragHandler, OnDrag, PointerEventData)
        LUDEX_UI_EVENT_FUNCTION(EndDragHandler, OnEndDrag, PointerEventData)
        LUDEX_UI_EVENT_FUNCTION(DropHandler, OnDrop, PointerEventData)
        LUDEX_UI_EVENT_FUNCTION(ScrollHandler, OnScroll, PointerEventData)
        LUDEX_UI_EVENT_FUNCTION(UpdateSelectedHandler, OnUpdateSelected, BaseEventData)
        LUDEX_UI_EVENT_FUNCTION(SelectHandler, OnSelect, BaseEventData)
        LUDEX_UI_EVENT_FUNCTION(DeselectHandler, OnDeselect, BaseEventData)
        LUDEX_UI_EVENT_FUNCTION(MoveHandler, OnMove, AxisEventData)
        LUDEX_UI_EVENT_FUNCTION(SubmitHandler, OnSubmit, BaseEventData)
        LUDEX_UI_EVENT_FUNCTION(CancelHandler, OnCancel, BaseEventData)
#undef LUDEX_UI_EVENT_FUNCTION

        std::string DispatchClassName(ostrel::Class* klass)
        {
            std::string name = ostrel_api_class_namespace(klass);
            if (!name.empty())
                name += '.';
            return name + ostrel_api_class_name(klass);
        }

        void LogDispatchFailure(const ostrel::ManagedException& failure)
        {
            Debug::LogException(static_cast<System::Exception*>(failure.Get()));
        }
    }

#define LUDEX_UI_EVENT_GETTER(Getter, Interface) \
    EventDispatch::EventFunction<Interface> EventDispatch::Getter() \
    { \
        return &Function_##Interface; \
    }
    LUDEX_UI_EVENT_GETTER(get_pointerEnterHandler, PointerEnterHandler)
    LUDEX_UI_EVENT_GETTER(get_pointerExitHandler, PointerExitHandler)
    LUDEX_UI_EVENT_GETTER(get_pointerDownHandler, PointerDownHandler)
    LUDEX_UI_EVENT_GETTER(get_pointerUpHandler, PointerUpHandler)
    LUDEX_UI_EVENT_GETTER(get_pointerClickHandler, PointerClickHandler)
    LUDEX_UI_EVENT_GETTER(get_initializePotentialDrag, InitializePotentialDragHandler)
    LUDEX_UI_EVENT_GETTER(get_beginDragHandler, BeginDragHandler)
    LUDEX_UI_EVENT_GETTER(get_dragHandler, DragHandler)
    LUDEX_UI_EVENT_GETTER(get_endDragHandler, EndDragHandler)
    LUDEX_UI_EVENT_GETTER(get_dropHandler, DropHandler)
    LUDEX_UI_EVENT_GETTER(get_scrollHandler, ScrollHandler)
    LUDEX_UI_EVENT_GETTER(get_updateSelectedHandler, UpdateSelectedHandler)
    LUDEX_UI_EVENT_GETTER(get_selectHandler, SelectHandler)
    LUDEX_UI_EVENT_GETTER(get_deselectHandler, DeselectHandler)
    LUDEX_UI_EVENT_GETTER(get_moveHandler, MoveHandler)
    LUDEX_UI_EVENT_GETTER(get_submitHandler, SubmitHandler)
    LUDEX_UI_EVENT_GETTER(get_cancelHandler, CancelHandler)
#undef LUDEX_UI_EVENT_GETTER

    void EventDispatch::RaiseWrongEventData(BaseEventData* data, ostrel::Class* expected)
    {
        const std::string message = "Invalid type: " + DispatchClassName(data->klass) + " passed to event expecting " +
            DispatchClassName(expected);
        ostrel::ThrowNew("System", "ArgumentException", message.c_str());
    }

    bool EventDispatch::ShouldSendToComponent(Component* component, ostrel::Class* handler)
    {
        if (ostrel_aot_isinst(component, handler) == nullptr)
            return false;
        if (auto* behaviour = ostrel::As<Behaviour>(component))
            return behaviour->get_isActiveAndEnabled();
        return true;
    }

    void EventDispatch::GetEventList(GameObject* go, ostrel::Class* handler, List<Component*>* results)
    {
        if (results == nullptr)
            ostrel::ThrowNew("System", "ArgumentException", "Results array is null");
        if (!LudexEngine::Object::op_Implicit(go) || !go->get_activeInHierarchy())
            return;
        PooledDispatchList<Component*> components;
        go->GetComponents<Component>(components.list);
        for (int32_t i = 0; i < components.list->get_Count(); ++i)
        {
            Component* component = components.list->get_Item(i);
            if (component != nullptr && ShouldSendToComponent(component, handler))
                results->Add(component);
        }
    }

    bool EventDispatch::CanHandleEvent(GameObject* go, ostrel::Class* handler)
    {
        PooledDispatchList<Component*> handlers;
        GetEventList(go, handler, handlers.list);
        return handlers.list->get_Count() != 0;
    }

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

    void EventDispatch::GetEventChain(GameObject* root, List<Transform*>* chain)
    {
        chain->Clear();
        if (!LudexEngine::Object::op_Implicit(root))
            return;
        for (Transform* t = root->get_transform(); t != nullptr; t = t->GetParent())
            chain->Add(t);
    }

    bool EventDispatch::ExecuteErased(GameObject* target, BaseEventData* data, ostrel::Class* handler,
        void (*call)(System::Object* handler, BaseEventData* data, void* function), void* function)
    {
        PooledDispatchList<Component*> handlers;
        GetEventList(target, handler, handlers.list);
        const int32_t count = handlers.list->get_Count();
        for (int32_t i = 0; i < count; ++i)
        {
            Component* component = handlers.list->get_Item(i);
            try
            {
                call(component, data, function);
            }
            catch (const ostrel::ManagedException& failure)
            {
                LogDispatchFailure(failure);
            }
        }
        return count > 0;
    }

    GameObject* EventDispatch::ExecuteHierarchyErased(GameObject* root, BaseEventData* data, ostrel::Class* handler,
        void (*call)(System::Object* handler, BaseEventData* data, void* function), void* function)
    {
        // Each walk has its own chain, so a handler that dispatches again cannot disturb it.
        PooledDispatchList<Transform*> chain;
        GetEventChain(root, chain.list);
        for (int32_t i = 0; i < chain.list->get_Count(); ++i)
        {
            GameObject* go = chain.list->get_Item(i)->get_gameObject();
            if (ExecuteErased(go, data, handler, call, function))
                return go;
        }
        return nullptr;
    }
}

// clang-format off
OSTREL_INTERFACE(LudexEngine::EventSystems::EventSystemHandler) {}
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
