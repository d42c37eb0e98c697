// "LudexEngine.UI.dll", namespace LudexEngine.EventSystems: the UI event system. Event records,
// the handler interfaces and their dispatch, the UI behaviour base and the event trigger, the
// raycasters and their registry, the event system component, the input source and the input
// modules. Everything runs on the main thread.
#pragma once

#include "Managed/LudexEngine.CoreModule/Events.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"
#include "Managed/LudexEngine.Physics2DModule/Physics2DModule.h"
#include "Managed/LudexEngine.PhysicsModule/PhysicsModule.h"

namespace LudexEngine
{
    namespace UI
    {
        // An engine object the UI holds counts as there only while it is not destroyed.
        inline bool IsAlive(LudexEngine::Object* object)
        {
            // A pointer that is not null can still fail this test, so it belongs before member
            // calls on a held object. Comparing raw pointers, as ChangeEventModule does, answers
            // only whether two references are the same.
            return LudexEngine::Object::op_Implicit(object);
        }
    }

    namespace EventSystems
    {
        using ostrel::Ref;
        using UI::IsAlive;
        // Elements are stored as T is written: List<EventSystem*> holds pointers, while
        // List<RaycastResult> holds whole records, which is why hits can be sorted in place.
        template<typename T>
        using List = System::Collections::Generic::List<T>;

        // The event records below hold references to these types before they are defined. Members
        // that need the full definition, such as BaseEventData::get_currentInputModule, are
        // therefore only declared in the class.
        struct EventSystem;
        struct RaycasterBase;
        struct InputModuleBase;

        // None is 4, not 0, so a zeroed value reads as Left. Code that creates a direction has to
        // set None itself, as AxisEventData::_ctor does.
        enum class MoveDirection : int32_t
        {
            Left = 0,
            Up = 1,
            Right = 2,
            Down = 3,
            None = 4,
        };

        // Left is 0, so a record whose button was never set counts as the left button.
        enum class PointerButton : int32_t
        {
            Left = 0,
            Right = 1,
            Middle = 2,
        };

        // Describes what changed during one frame, not whether the button is down. Pressed is 0,
        // so "nothing happened" must be stored explicitly as NotChanged.
        enum class ButtonFrameState : int32_t
        {
            Pressed = 0,
            Released = 1,
            PressedAndReleased = 2,
            NotChanged = 3,
        };

        // ---- event records ------------------------------------------------------------------

        struct ConsumableEventData : System::Object
        {
            // Just a mark: Use sets it and Reset clears it, and neither stops a delivery. A record
            // that is passed around again stays used until Reset is called.
            bool m_Used;

            void _ctor() {}
            // OSTREL_DISPATCH names the call that leads to the Impl method: callers write Reset(),
            // and a derived class changes the behaviour by declaring its own ResetImpl. The same
            // pattern runs through the handlers, raycasters and modules below.
            OSTREL_DISPATCH(Reset) void ResetImpl() { m_Used = false; }
            OSTREL_DISPATCH(Use) void UseImpl() { m_Used = true; }
            OSTREL_DISPATCH(get_used) bool get_usedImpl() { return m_Used; }
        };

        // Base record for events that are not tied to a pointer, such as select and deselect. It
        // reaches the selection and the active module through its event system, so it keeps no
        // copy of either.
        struct BaseEventData : ConsumableEventData
        {
            // EventSystem::m_DummyData refers to a record whose field points back at that same
            // system.
            Ref<EventSystem> m_EventSystem;

            void _ctor(EventSystem* eventSystem) { m_EventSystem = eventSystem; }
            InputModuleBase* get_currentInputModule();
            GameObject* get_selectedObject();
            void set_selectedObject(GameObject* value);
        };

        struct AxisEventData : BaseEventData
        {
            Vector2 moveVector;
            MoveDirection moveDir;

            void _ctor(EventSystem* eventSystem)
            {
                // _ctor is an ordinary method, not a C++ constructor, so the base version runs
                // only when called by name. Without this call m_EventSystem would not be set.
                BaseEventData::_ctor(eventSystem);
                // Needed because the zero value of MoveDirection means Left.
                moveDir = MoveDirection::None;
            }
        };

        // What a raycaster found under a pointer; a value record.
        struct RaycastResult
        {
            Ref<GameObject> gameObject;
            // The raycaster that reported the hit. CompareRaycastResults reads the camera, the
            // priorities and the root raycaster through it.
            Ref<RaycasterBase> module;
            // Smaller sorts first, but only after camera, priority, layer, order and depth have
            // failed to decide.
            float distance;
            // Last tie-breaker, lower first. Hits that agree in everything else need different
            // values here to have a defined order.
            float index;
            // Higher sorts first, and only between hits whose raycasters share a root; depths
            // under different roots are not compared.
            int32_t depth;
            // Not a rank in itself: sorting turns it into one through SortingLayerValue.
            int32_t sortingLayer;
            // Higher sorts first: order 3 comes before order 1 on the same layer.
            int32_t sortingOrder;
            Vector3 worldPosition;
            Vector3 worldNormal;
            Vector2 screenPosition;
            int32_t displayIndex;

            bool get_isValid();
            void Clear();
            System::String* ToString();
        };

        // The state of one pointer. PointerModuleBase keeps these records in a list by id, so
        // press, drag and click fields can carry over from one frame to the next.
        struct PointerEventData : BaseEventData
        {
            Ref<GameObject> pointerEnter;
            // Write it through set_pointerPress. Assigning the field directly would leave
            // lastPress out of date.
            Ref<GameObject> m_PointerPress;
            // Filled by set_pointerPress: with A pressed, setting B leaves A here, and setting B
            // again changes nothing.
            Ref<GameObject> lastPress;
            Ref<GameObject> rawPointerPress;
            Ref<GameObject> pointerDrag;
            RaycastResult pointerCurrentRaycast;
            RaycastResult pointerPressRaycast;
            Ref<List<GameObject*>> hovered;
            bool clickEligible;
            int32_t pointerId;
            Vector2 position;
            Vector2 delta;
            Vector2 pressPosition;
            Vector3 worldPosition;
            Vector3 worldNormal;
            float clickTime;
            int32_t clickCount;
            Vector2 scrollDelta;
            bool dragThresholdEnabled;
            bool dragging;
            PointerButton button;

            void _ctor(EventSystem* eventSystem);
            GameObject* get_pointerPress() { return m_PointerPress; }
            // A different value moves the current one to lastPress first.
            void set_pointerPress(GameObject* value);
            // The squared length is enough for a test against zero and saves a square root. A
            // delta of (3, -4) gives 25 and counts as moving; (0, 0) does not.
            bool IsPointerMoving() { return delta.get_sqrMagnitude() > 0.0f; }
            // Squaring drops the sign, so scrolling down counts too: (0, -1) gives 1.
            bool IsScrolling() { return scrollDelta.get_sqrMagnitude() > 0.0f; }
            LudexEngine::Object* GetEnterEventCamera();
            LudexEngine::Object* GetPressEventCamera();
            System::String* ToStringImpl();
        };

        // ---- handler interfaces -------------------------------------------------------------

        struct EventSystemHandler : System::Object
        {
        };

        // There is one class per event because dispatch finds receivers by class: Execute passes
        // ClassOf of the handler type, and components that do not implement it are left out. A
        // component thus receives just the events it has handler classes for.
        struct PointerEnterHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnPointerEnter) void OnPointerEnterImpl(PointerEventData* eventData);
        };
        struct PointerExitHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnPointerExit) void OnPointerExitImpl(PointerEventData* eventData);
        };
        struct PointerDownHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnPointerDown) void OnPointerDownImpl(PointerEventData* eventData);
        };
        struct PointerUpHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnPointerUp) void OnPointerUpImpl(PointerEventData* eventData);
        };
        struct PointerClickHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnPointerClick) void OnPointerClickImpl(PointerEventData* eventData);
        };
        struct InitializePotentialDragHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnInitializePotentialDrag) void OnInitializePotentialDragImpl(PointerEventData* eventData);
        };
        struct BeginDragHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnBeginDrag) void OnBeginDragImpl(PointerEventData* eventData);
        };
        struct DragHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnDrag) void OnDragImpl(PointerEventData* eventData);
        };
        struct EndDragHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnEndDrag) void OnEndDragImpl(PointerEventData* eventData);
        };
        struct DropHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnDrop) void OnDropImpl(PointerEventData* eventData);
        };
        struct ScrollHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnScroll) void OnScrollImpl(PointerEventData* eventData);
        };
        struct UpdateSelectedHandler : EventSystemHandler
        {
            // This event and the select, deselect, submit and cancel events carry the plain base
            // record, so their handlers cannot count on pointer fields such as position or button.
            OSTREL_DISPATCH(OnUpdateSelected) void OnUpdateSelectedImpl(BaseEventData* eventData);
        };
        // Runs after the selection field already names the new object. The selection guard is
        // still set, so choosing another object from this handler logs an error and changes
        // nothing.
        struct SelectHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnSelect) void OnSelectImpl(BaseEventData* eventData);
        };
        // Runs while get_currentSelectedGameObject still returns the object that is losing the
        // selection. The guard is set here as well, so a handler cannot redirect the selection.
        struct DeselectHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnDeselect) void OnDeselectImpl(BaseEventData* eventData);
        };
        // Takes the axis record, which is narrower than the BaseEventData pointer that event
        // functions receive, so whoever sends a move must pass a real AxisEventData.
        struct MoveHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnMove) void OnMoveImpl(AxisEventData* eventData);
        };
        struct SubmitHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnSubmit) void OnSubmitImpl(BaseEventData* eventData);
        };
        struct CancelHandler : EventSystemHandler
        {
            OSTREL_DISPATCH(OnCancel) void OnCancelImpl(BaseEventData* eventData);
        };

        // Delivers one event to the handlers of an object, or of the nearest ancestor that has any.
        struct EventDispatch : System::Object
        {
            // Free scratch lists: handler components and event chains.
            static inline Ref<List<List<Component*>*>> s_FreeComponentLists;
            // Pools of lists instead of one list each, because deliveries can nest: a handler that
            // calls SetSelectedGameObject starts another Execute before the first has finished.
            static inline Ref<List<List<Transform*>*>> s_FreeChainLists;

            // A plain function pointer without captured state. That is what lets Execute pass it
            // on as a void pointer and Call restore it.
            template<typename T>
            using EventFunction = void (*)(T* handler, BaseEventData* eventData);

            // These accessors pair a handler class with the function that calls it. Execute
            // deduces T from the returned type, so Execute(target, data, get_selectHandler())
            // looks for SelectHandler components without naming the type.
            static EventFunction<PointerEnterHandler> get_pointerEnterHandler();
            static EventFunction<PointerExitHandler> get_pointerExitHandler();
            static EventFunction<PointerDownHandler> get_pointerDownHandler();
            static EventFunction<PointerUpHandler> get_pointerUpHandler();
            static EventFunction<PointerClickHandler> get_pointerClickHandler();
            static EventFunction<InitializePotentialDragHandler> get_initializePotentialDragHandler();
            static EventFunction<BeginDragHandler> get_beginDragHandler();
            static EventFunction<DragHandler> get_dragHandler();
            static EventFunction<EndDragHandler> get_endDragHandler();
            static EventFunction<DropHandler> get_dropHandler();
            static EventFunction<ScrollHandler> get_scrollHandler();
            static EventFunction<UpdateSelectedHandler> get_updateSelectedHandler();
            static EventFunction<SelectHandler> get_selectHandler();
            static EventFunction<DeselectHandler> get_deselectHandler();
            static EventFunction<MoveHandler> get_moveHandler();
            static EventFunction<SubmitHandler> get_submitHandler();
            static EventFunction<CancelHandler> get_cancelHandler();

            // The data as D; ArgumentException naming both types when it is not one.
            template<typename D>
            static D* ValidateEventData(BaseEventData* data)
            {
                // A failed cast yields null, and the raise below does not return, so callers get a
                // usable pointer or an exception and never null.
                D* cast = ostrel::As<D>(data);
                if (cast == nullptr)
                    RaiseWrongEventData(data, ostrel::ClassOf<D>());
                return cast;
            }
            // Takes the class as a value, so it needs no template. It must not return: callers
            // have no path for that, and returning from a noreturn function is undefined
            // behaviour.
            [[noreturn]] static void RaiseWrongEventData(BaseEventData* data, ostrel::Class* expected);

            // Appends the object's enabled components that implement the handler class.
            static void GetEventList(GameObject* go, ostrel::Class* handler, List<Component*>* results);
            static bool ShouldSendToComponent(Component* component, ostrel::Class* handler);
            static bool CanHandleEvent(GameObject* go, ostrel::Class* handler);
            // Takes the class at run time; the template overload of the same name further down
            // fills it in from a type.
            static GameObject* GetEventHandler(GameObject* root, ostrel::Class* handler);
            static void GetEventChain(GameObject* root, List<Transform*>* chain);

            // Whether the target had at least one handler; handler failures are logged.
            static bool ExecuteErased(GameObject* target, BaseEventData* data, ostrel::Class* handler,
                void (*call)(System::Object* handler, BaseEventData* data, void* function), void* function);
            // Returns an object instead of a bool because the receiver may be an ancestor of root,
            // and the caller cannot tell which one otherwise.
            static GameObject* ExecuteHierarchyErased(GameObject* root, BaseEventData* data, ostrel::Class* handler,
                void (*call)(System::Object* handler, BaseEventData* data, void* function), void* function);

            // A thin typed front for ExecuteErased. T supplies both the class used to find
            // components and the Call instance that restores the types, so the search and the
            // failure logging are not repeated per event.
            template<typename T>
            static bool Execute(GameObject* target, BaseEventData* data, EventFunction<T> function)
            {
                // ClassOf, Call and the function must all use the same T: Call casts the handler
                // and the function back without checking either.
                return ExecuteErased(target, data, ostrel::ClassOf<T>(), &Call<T>, reinterpret_cast<void*>(function));
            }
            // Same erasure as Execute, but the search may climb from root to its ancestors.
            template<typename T>
            static GameObject* ExecuteHierarchy(GameObject* root, BaseEventData* data, EventFunction<T> function)
            {
                return ExecuteHierarchyErased(root, data, ostrel::ClassOf<T>(), &Call<T>,
                    reinterpret_cast<void*>(function));
            }
            // T does not appear in the parameters, so it must be written out, as in
            // GetEventHandler<PointerClickHandler>(root).
            template<typename T>
            static GameObject* GetEventHandler(GameObject* root)
            {
                return GetEventHandler(root, ostrel::ClassOf<T>());
            }

        private:
            // Restores the types that Execute erased. The static_cast holds because the component
            // was selected by the class of this same T.
            template<typename T>
            static void Call(System::Object* handler, BaseEventData* data, void* function)
            {
                reinterpret_cast<EventFunction<T>>(function)(static_cast<T*>(handler), data);
            }
        };

        // ---- behaviour base and event trigger -----------------------------------------------

        // Base of the UI components; engine messages are plain methods of the classes that use them.
        struct UiBehaviour : MonoBehaviour
        {
            // The object must be active and the component enabled. UpdateModules drops modules
            // that fail this, and RaycastAll skips such raycasters.
            OSTREL_DISPATCH(IsActive) bool IsActiveImpl() { return get_isActiveAndEnabled(); }
            // Relies on the engine's equality, which treats a destroyed object as equal to null. A
            // plain pointer test on this would not notice, since the C++ object is still there.
            bool IsDestroyed() { return LudexEngine::Object::op_Equality(this, nullptr); }
        };

        // The numbers are a contract: EventTrigger passes them as literals, for example OnDrag
        // sends 5 and OnSubmit sends 15. Renumbering a value here means changing the matching
        // method there, and entries that store eventID would change meaning.
        enum class EventTriggerKind : int32_t
        {
            PointerEnter = 0,
            PointerExit = 1,
            PointerDown = 2,
            PointerUp = 3,
            PointerClick = 4,
            Drag = 5,
            Drop = 6,
            Scroll = 7,
            UpdateSelected = 8,
            Select = 9,
            Deselect = 10,
            Move = 11,
            InitializePotentialDrag = 12,
            BeginDrag = 13,
            EndDrag = 14,
            Submit = 15,
            Cancel = 16,
        };

        // The callbacks of one trigger entry, with the event's data.
        struct EventTriggerCallback : Events::Generic::LudexEvent<BaseEventData*>
        {
            // The base _ctor has to be called by name, because these methods do not chain on their
            // own.
            void _ctor() { LudexEvent::_ctor(); }
        };

        // Ties one event kind to the callbacks that should run for it; EventTrigger keeps a list
        // of these entries.
        struct EventTriggerEntry : System::Object
        {
            EventTriggerKind eventID;
            Ref<EventTriggerCallback> callback;

            void _ctor();
        };

        // Turns handler calls into list entries: the On methods share one Execute and differ only
        // in the kind they pass, so a component gets configurable callbacks without a class of its
        // own.
        struct EventTrigger : MonoBehaviour
        {
            Ref<List<EventTriggerEntry*>> m_Delegates;

            // get_delegates goes through here as well, so both names show the same list and a
            // change made through one is visible through the other.
            List<EventTriggerEntry*>* get_triggers();
            void set_triggers(List<EventTriggerEntry*>* value) { m_Delegates = value; }
            List<EventTriggerEntry*>* get_delegates() { return get_triggers(); }
            void set_delegates(List<EventTriggerEntry*>* value) { set_triggers(value); }
            // The kind is the integer value of EventTriggerKind; 4, for instance, stands for
            // PointerClick.
            void Execute(int32_t kind, BaseEventData* eventData);

            // Pointer and axis records are passed on as BaseEventData, so a callback that needs
            // pointer fields must cast back.
            void OnPointerEnter(PointerEventData* d) { Execute(0, d); }
            void OnPointerExit(PointerEventData* d) { Execute(1, d); }
            void OnPointerDown(PointerEventData* d) { Execute(2, d); }
            void OnPointerUp(PointerEventData* d) { Execute(3, d); }
            void OnPointerClick(PointerEventData* d) { Execute(4, d); }
            void OnDrag(PointerEventData* d) { Execute(5, d); }
            void OnDrop(PointerEventData* d) { Execute(6, d); }
            void OnScroll(PointerEventData* d) { Execute(7, d); }
            void OnUpdateSelected(BaseEventData* d) { Execute(8, d); }
            void OnSelect(BaseEventData* d) { Execute(9, d); }
            void OnDeselect(BaseEventData* d) { Execute(10, d); }
            void OnMove(AxisEventData* d) { Execute(11, d); }
            void OnInitializePotentialDrag(PointerEventData* d) { Execute(12, d); }
            void OnBeginDrag(PointerEventData* d) { Execute(13, d); }
            void OnEndDrag(PointerEventData* d) { Execute(14, d); }
            void OnSubmit(BaseEventData* d) { Execute(15, d); }
            void OnCancel(BaseEventData* d) { Execute(16, d); }
        };

        // ---- raycasters ---------------------------------------------------------------------

        struct RaycasterBase : UiBehaviour
        {
            // Cached answer for get_rootRaycaster. The two hierarchy messages below set it to
            // null, because a change of parent or canvas can give the raycaster another root.
            Ref<RaycasterBase> m_RootRaycaster;

            // Must append to results and leave what is there: RaycastAll empties the list once and
            // hands the same list to one raycaster after another, so clearing it here would lose
            // earlier hits.
            OSTREL_DISPATCH(Raycast) void RaycastImpl(PointerEventData* eventData, List<RaycastResult>* results);
            // The camera the hits are seen through (an engine camera component), or null.
            OSTREL_DISPATCH(get_eventCamera) LudexEngine::Object* get_eventCameraImpl();
            OSTREL_DISPATCH(get_priority) int32_t get_priorityImpl() { return 0; }
            // INT32_MIN is the lowest possible value, and higher priorities sort first, so a
            // raycaster that keeps the default falls behind one that reports a real number. Two
            // defaults tie, and the next key decides.
            OSTREL_DISPATCH(get_sortOrderPriority) int32_t get_sortOrderPriorityImpl() { return INT32_MIN; }
            OSTREL_DISPATCH(get_renderOrderPriority) int32_t get_renderOrderPriorityImpl() { return INT32_MIN; }

            // Comparison uses the returned pointer's identity, so raycasters that belong together
            // must return the same object for their depths to be compared.
            RaycasterBase* get_rootRaycaster();
            void OnEnable();
            void OnDisable();
            // Dropping the cache costs nothing until the root is next asked for. A stale root
            // would let depths from unrelated hierarchies be compared.
            void OnCanvasHierarchyChanged() { m_RootRaycaster = nullptr; }
            void OnTransformParentChanged() { m_RootRaycaster = nullptr; }
            System::String* ToStringImpl();
        };

        // The enabled raycasters, in registration order.
        struct RaycasterRegistry : System::Object
        {
            // Shared by all event systems: RaycastAll asks the registered raycasters, whichever
            // system calls it. Registration order decides who is asked first, not the order of the
            // sorted hits.
            static inline Ref<List<RaycasterBase*>> s_Raycasters;

            static void AddRaycaster(RaycasterBase* raycaster);
            static void RemoveRaycasters(RaycasterBase* raycaster);
            static List<RaycasterBase*>* GetRaycasters();
        };

        struct PhysicsRaycaster : RaycasterBase
        {
            Ref<Object> m_EventCamera;
            int32_t m_EventMask;
            int32_t m_MaxRayIntersections;
            int32_t m_LastMaxRayIntersections;
            Ref<ostrel::Array<PhysicsModule::RaycastHit>> m_Hits3D;

            // -1 has all 32 bits set, so the mask starts with no layer excluded. Zero would be the
            // opposite, a mask without any layer.
            void _ctor() { m_EventMask = -1; }
            // Replaces the base version, which lets hits of this raycaster be ordered against
            // others by camera depth.
            LudexEngine::Object* get_eventCameraImpl();
            int32_t get_depth();
            int32_t get_finalEventMask();
            int32_t get_eventMask() { return m_EventMask; }
            void set_eventMask(int32_t value) { m_EventMask = value; }
            int32_t get_maxRayIntersections() { return m_MaxRayIntersections; }
            void set_maxRayIntersections(int32_t value) { m_MaxRayIntersections = value; }
            // The world ray through the pointer and its length; false when the camera cannot see it.
            bool ComputeRayAndDistance(PointerEventData* eventData, Ray& ray, int32_t& displayIndex, float& distance);
            void RaycastImpl(PointerEventData* eventData, List<RaycastResult>* results);
        };

        // Orders 3D hits nearest first.
        struct HitDistanceComparer
        {
            // A strict less-than, as standard sorting requires: distances 2 and 5 give true, two
            // equal distances give false both ways, and their order is then left open.
            bool operator()(const PhysicsModule::RaycastHit& a, const PhysicsModule::RaycastHit& b) const
            {
                return a.m_Distance < b.m_Distance;
            }
        };

        // Takes the camera, the mask and the ray computation from PhysicsRaycaster and replaces
        // the hit test, keeping its own array because 2D hits are another type.
        struct Physics2DRaycaster : PhysicsRaycaster
        {
            Ref<ostrel::Array<RaycastHit2D>> m_Hits;

            // Without this call the event mask would not get its starting value of -1.
            void _ctor() { PhysicsRaycaster::_ctor(); }
            void RaycastImpl(PointerEventData* eventData, List<RaycastResult>* results);
        };

        // ---- event system -------------------------------------------------------------------

        struct EventSystem : UiBehaviour
        {
            // UpdateModules refills this same list in place. Its order matters, because Update
            // takes the first module that qualifies.
            Ref<List<InputModuleBase*>> m_SystemInputModules;
            // Changed by ChangeEventModule and cleared by OnDisable, both of which deactivate the
            // old module first. Writing it directly would skip that step.
            Ref<InputModuleBase> m_CurrentInputModule;
            Ref<GameObject> m_FirstSelected;
            bool m_sendNavigationEvents;
            int32_t m_DragThreshold;
            // Changes through SetSelectedGameObjectWithData, so that the old and the new object
            // get their events. The object may be destroyed while still held here.
            Ref<GameObject> m_CurrentSelected;
            bool m_HasFocus;
            // True from just before the deselect event until the select event has been delivered.
            // Code that may run inside such a handler can read it through get_selectionGuard
            // before trying to select.
            bool m_SelectionGuard;
            Ref<BaseEventData> m_DummyData;

            // Null until first used, so it should be reached through the helper that creates it.
            // The first entry is the current system.
            static inline Ref<List<EventSystem*>> m_EventSystems;

            void _ctor();
            static EventSystem* GetCurrent();
            // Reorders enabled systems only: a system that is not in the list is ignored, and the
            // previous current one stays enabled behind the new one.
            static void SetCurrent(EventSystem* value);
            InputModuleBase* get_currentInputModule() { return m_CurrentInputModule; }
            GameObject* get_currentSelectedGameObject() { return m_CurrentSelected; }
            GameObject* get_firstSelectedGameObject() { return m_FirstSelected; }
            void set_firstSelectedGameObject(GameObject* value) { m_FirstSelected = value; }
            bool get_sendNavigationEvents() { return m_sendNavigationEvents; }
            void set_sendNavigationEvents(bool value) { m_sendNavigationEvents = value; }
            int32_t get_dragThreshold() { return m_DragThreshold; }
            void set_dragThreshold(int32_t value) { m_DragThreshold = value; }
            bool get_hasFocus() { return m_HasFocus; }
            bool get_selectionGuard() { return m_SelectionGuard; }
            // Kept for old callers and registered as obsolete; the answer is null whatever was
            // selected before.
            GameObject* get_lastSelectedGameObject() { return nullptr; }

            void UpdateModules();
            void RaycastAll(PointerEventData* eventData, List<RaycastResult>* results);
            // Static because ordering hits needs nothing from a particular system, which lets the
            // sort call it without an instance.
            static int32_t CompareRaycastResults(RaycastResult& a, RaycastResult& b);
            bool IsPointerOverGameObject(int32_t pointerId);
            // Asks about pointer id -1, so touch code has to pass its own pointer id to the other
            // overload.
            bool IsPointerOverGameObject() { return IsPointerOverGameObject(-1); }
            void SetSelectedGameObject(GameObject* selected);
            // Use this form when handlers should see the event that caused the change;
            // SetSelectedGameObject passes the system's shared record instead.
            void SetSelectedGameObjectWithData(GameObject* selected, BaseEventData* pointer);
            BaseEventData* GetBaseEventData();
            void ChangeEventModule(InputModuleBase* module);
            System::String* ToStringImpl();

            void OnEnable();
            void OnDisable();
            void Update();
            // Only records the state, which the constructor starts as true; Update keeps running
            // its modules either way.
            void OnApplicationFocus(bool hasFocus) { m_HasFocus = hasFocus; }
        };

        // ---- input source and modules -------------------------------------------------------

        // Where modules read input; forwards to the legacy input.
        struct InputSource : UiBehaviour
        {
            // Reads go through dispatch, so a derived source can supply other values, for instance
            // in a test, and be installed with set_inputOverride.
            OSTREL_DISPATCH(get_mousePresent) bool get_mousePresentImpl() { return Input::get_mousePresent(); }
            OSTREL_DISPATCH(GetMouseButtonDown)
            bool GetMouseButtonDownImpl(int32_t button) { return Input::GetMouseButtonDown(button); }
            OSTREL_DISPATCH(GetMouseButtonUp)
            bool GetMouseButtonUpImpl(int32_t button) { return Input::GetMouseButtonUp(button); }
            OSTREL_DISPATCH(GetMouseButton) bool GetMouseButtonImpl(int32_t button)
            {
                return Input::GetMouseButton(button);
            }
            OSTREL_DISPATCH(get_mousePosition) Vector2 get_mousePositionImpl();
            OSTREL_DISPATCH(get_mouseScrollDelta) Vector2 get_mouseScrollDeltaImpl()
            {
                return Input::get_mouseScrollDelta();
            }
            OSTREL_DISPATCH(get_touchSupported) bool get_touchSupportedImpl() { return Input::get_touchSupported(); }
            OSTREL_DISPATCH(get_touchCount) int32_t get_touchCountImpl() { return Input::get_touchCount(); }
            OSTREL_DISPATCH(GetTouch) Touch GetTouchImpl(int32_t index) { return Input::GetTouch(index); }
            OSTREL_DISPATCH(GetAxisRaw) float GetAxisRawImpl(System::String* axis) { return Input::GetAxisRaw(axis); }
            OSTREL_DISPATCH(GetButtonDown)
            bool GetButtonDownImpl(System::String* button) { return Input::GetButtonDown(button); }
            OSTREL_DISPATCH(get_compositionString)
            System::String* get_compositionStringImpl() { return Input::get_compositionString(); }
            OSTREL_DISPATCH(get_imeCompositionMode)
            int32_t get_imeCompositionModeImpl() { return Input::get_imeCompositionMode(); }
            // Unlike the reads, this and set_compositionCursorPos write to the global input state,
            // so the change is seen by other sources too.
            OSTREL_DISPATCH(set_imeCompositionMode)
            void set_imeCompositionModeImpl(int32_t value) { Input::set_imeCompositionMode(value); }
            OSTREL_DISPATCH(get_compositionCursorPos)
            Vector2 get_compositionCursorPosImpl() { return Input::get_compositionCursorPos(); }
            OSTREL_DISPATCH(set_compositionCursorPos)
            void set_compositionCursorPosImpl(Vector2 value) { Input::set_compositionCursorPos(value); }
        };

        // Driven by the owning system's Update: UpdateModule comes first, then IsModuleSupported
        // and ShouldActivateModule choose one module, ActivateModule starts it, and Process runs
        // from the following frame on.
        struct InputModuleBase : UiBehaviour
        {
            Ref<List<RaycastResult>> m_RaycastResultCache;
            Ref<AxisEventData> m_AxisEventData;
            Ref<EventSystem> m_EventSystem;
            Ref<BaseEventData> m_BaseEventData;
            // An optional replacement for m_DefaultInput. The setter just stores the reference and
            // does not touch the default source.
            Ref<InputSource> m_InputOverride;
            Ref<InputSource> m_DefaultInput;

            void _ctor();
            InputSource* get_input();
            InputSource* get_inputOverride() { return m_InputOverride; }
            void set_inputOverride(InputSource* value) { m_InputOverride = value; }
            EventSystem* get_eventSystem() { return m_EventSystem; }

            OSTREL_DISPATCH(Process) void ProcessImpl();
            OSTREL_DISPATCH(GetAxisEventData) AxisEventData* GetAxisEventDataImpl(float x, float y, float deadZone);
            OSTREL_DISPATCH(GetBaseEventData) BaseEventData* GetBaseEventDataImpl();
            // A module that tracks no pointers can keep this; PointerModuleBase replaces it.
            OSTREL_DISPATCH(IsPointerOverGameObject) bool IsPointerOverGameObjectImpl(int32_t) { return false; }
            // Asked repeatedly, also of the module that is already current. Modules after the
            // first one that answers true are not asked in that frame.
            OSTREL_DISPATCH(ShouldActivateModule) bool ShouldActivateModuleImpl();
            // Called when another module takes over and when the event system is disabled, so held
            // state should be released here.
            OSTREL_DISPATCH(DeactivateModule) void DeactivateModuleImpl() {}
            // At this point the event system's get_currentInputModule does not yet return this
            // module, because the field is set after the call.
            OSTREL_DISPATCH(ActivateModule) void ActivateModuleImpl() {}
            // Runs whether or not the module is current, so it suits tracking input that
            // ShouldActivateModule will need.
            OSTREL_DISPATCH(UpdateModule) void UpdateModuleImpl() {}
            // Checked both in the normal choice and in the fallback, so a module that returns
            // false is never picked by Update.
            OSTREL_DISPATCH(IsModuleSupported) bool IsModuleSupportedImpl() { return true; }

            void OnEnable();
            void OnDisable();
            static RaycastResult FirstValidRaycast(List<RaycastResult>* candidates);
            static MoveDirection ClassifyMoveDirection(float x, float y, float deadZone);
            // Uses 0.6 as the dead zone for callers that have none of their own.
            static MoveDirection ClassifyMoveDirection(float x, float y) { return ClassifyMoveDirection(x, y, 0.6f); }
            static GameObject* FindCommonAncestor(GameObject* g1, GameObject* g2);
            void UpdateHover(PointerEventData* currentPointerData, GameObject* newEnterTarget);
        };

        struct MouseButtonFrameData : System::Object
        {
            ButtonFrameState buttonState;
            Ref<PointerEventData> buttonData;

            // PressedAndReleased satisfies both this test and ReleasedThisFrame, so a click that
            // begins and ends within one frame gives a press and a release.
            bool PressedThisFrame()
            {
                return buttonState == ButtonFrameState::Pressed || buttonState == ButtonFrameState::PressedAndReleased;
            }
            bool ReleasedThisFrame()
            {
                return buttonState == ButtonFrameState::Released || buttonState == ButtonFrameState::PressedAndReleased;
            }
        };

        // Pairs a button with its frame data, so MouseButtonStates can look buttons up by value
        // instead of by list position.
        struct TrackedButton : System::Object
        {
            PointerButton button;
            Ref<MouseButtonFrameData> eventData;
        };

        struct MouseButtonStates : System::Object
        {
            Ref<List<TrackedButton*>> m_TrackedButtons;

            void _ctor();
            TrackedButton* GetButtonState(PointerButton button);
            void SetButtonState(PointerButton button, ButtonFrameState state, PointerEventData* data);
            bool AnyPressesThisFrame();
            bool AnyReleasesThisFrame();
        };

        struct PointerModuleBase : InputModuleBase
        {
            // Pointer records by id, in creation order.
            Ref<List<PointerEventData*>> m_PointerData;
            Ref<MouseButtonStates> m_MouseState;

            void _ctor();
            OSTREL_DISPATCH(GetMousePointerEventData) MouseButtonStates* GetMousePointerEventDataImpl();
            // The same asked for a pointer id; the mouse's records do not depend on it.
            OSTREL_DISPATCH(GetMousePointerEventDataWithId)
            MouseButtonStates* GetMousePointerEventDataWithIdImpl(int32_t id);
            // Overload under the shorter name; it forwards to the dispatched method, so a derived
            // class has to replace only that one.
            MouseButtonStates* GetMousePointerEventData(int32_t id) { return GetMousePointerEventDataWithId(id); }
            OSTREL_DISPATCH(ProcessMove) void ProcessMoveImpl(PointerEventData* pointerEvent);
            OSTREL_DISPATCH(ProcessDrag) void ProcessDragImpl(PointerEventData* pointerEvent);

            bool GetPointerData(int32_t id, PointerEventData*& data, bool create);
            PointerEventData* GetLastPointerEventData(int32_t id);
            void RemovePointerData(PointerEventData* data);
            PointerEventData* GetTouchPointerEventData(Touch input, bool& pressed, bool& released);
            static void CopyFromTo(PointerEventData* from, PointerEventData* to);
            ButtonFrameState StateForMouseButton(int32_t buttonId);
            static bool ShouldStartDrag(Vector2 pressPos, Vector2 currentPos, float threshold, bool useDragThreshold);
            // Hides the base answer of false, so a query on EventSystem reaches the pointer
            // records when a standalone or touch module is active.
            bool IsPointerOverGameObjectImpl(int32_t pointerId);
            void ClearSelection();
            void DeselectIfSelectionChanged(GameObject* currentOverGo, BaseEventData* pointerEvent);
            System::String* ToStringImpl();
        };

        struct StandaloneInputModule : PointerModuleBase
        {
            float m_PrevActionTime;
            Vector2 m_LastMoveVector;
            int32_t m_ConsecutiveMoveCount;
            Vector2 m_LastMousePosition;
            Vector2 m_MousePosition;
            Ref<GameObject> m_CurrentFocusedGameObject;
            Ref<PointerEventData> m_InputPointerEvent;
            Ref<System::String> m_HorizontalAxis;
            Ref<System::String> m_VerticalAxis;
            Ref<System::String> m_SubmitButton;
            Ref<System::String> m_CancelButton;
            float m_InputActionsPerSecond;
            float m_RepeatDelay;
            // One flag behind two properties: forceModuleActive and allowActivationOnMobileDevice
            // read and write the same value, so setting either changes both.
            bool m_ForceModuleActive;

            void _ctor();
            bool get_forceModuleActive() { return m_ForceModuleActive; }
            void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }
            bool get_allowActivationOnMobileDevice() { return m_ForceModuleActive; }
            void set_allowActivationOnMobileDevice(bool value) { m_ForceModuleActive = value; }
            // A constant for callers that still ask; no field stands behind it.
            int32_t get_inputMode() { return 0; }
            System::String* get_horizontalAxis() { return m_HorizontalAxis; }
            void set_horizontalAxis(System::String* value) { m_HorizontalAxis = value; }
            System::String* get_verticalAxis() { return m_VerticalAxis; }
            void set_verticalAxis(System::String* value) { m_VerticalAxis = value; }
            System::String* get_submitButton() { return m_SubmitButton; }
            void set_submitButton(System::String* value) { m_SubmitButton = value; }
            System::String* get_cancelButton() { return m_CancelButton; }
            void set_cancelButton(System::String* value) { m_CancelButton = value; }
            float get_inputActionsPerSecond() { return m_InputActionsPerSecond; }
            void set_inputActionsPerSecond(float value) { m_InputActionsPerSecond = value; }
            float get_repeatDelay() { return m_RepeatDelay; }
            void set_repeatDelay(float value) { m_RepeatDelay = value; }
            GameObject* get_currentFocusedGameObject() { return m_CurrentFocusedGameObject; }

            void UpdateModuleImpl();
            bool IsModuleSupportedImpl();
            bool ShouldActivateModuleImpl();
            void ActivateModuleImpl();
            // Reached when another module takes over or the event system is disabled, so no
            // selection made under this module is carried past it.
            void DeactivateModuleImpl() { ClearSelection(); }
            void ProcessImpl();

            static bool ShouldIgnoreEventsOnNoFocus();
            bool ProcessTouchEvents();
            void ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released);
            void ProcessMouseEvent(int32_t id);
            void ProcessMousePress(MouseButtonFrameData* data);
            void ReleaseMouse(PointerEventData* pointerEvent, GameObject* currentOverGo);
            bool SendUpdateEventToSelectedObject();
            bool SendMoveEventToSelectedObject();
            bool SendSubmitEventToSelectedObject();
            Vector2 GetRawMoveVector();
            bool NoFocus();
        };

        // The older touch-only module; replays the mouse as one touch where there is no touch screen.
        struct TouchInputModule : PointerModuleBase
        {
            Vector2 m_LastMousePosition;
            Vector2 m_MousePosition;
            Ref<PointerEventData> m_InputPointerEvent;
            bool m_ForceModuleActive;

            // Adds nothing of its own, but the base setup runs only because it is called here.
            void _ctor() { PointerModuleBase::_ctor(); }
            bool get_forceModuleActive() { return m_ForceModuleActive; }
            void set_forceModuleActive(bool value) { m_ForceModuleActive = value; }
            // Another name for forceModuleActive: both use m_ForceModuleActive.
            bool get_allowActivationOnStandalone() { return m_ForceModuleActive; }
            void set_allowActivationOnStandalone(bool value) { m_ForceModuleActive = value; }

            void UpdateModuleImpl();
            bool IsModuleSupportedImpl();
            bool ShouldActivateModuleImpl();
            void DeactivateModuleImpl() { ClearSelection(); }
            void ProcessImpl();
            bool UseFakeInput();
            void FakeTouches();
            void ProcessTouchEvents();
            void ProcessTouchPress(PointerEventData* pointerEvent, bool pressed, bool released);
            System::String* ToStringImpl();
        };

        // The press and release steps both concrete modules share (obj: the object under the pointer).
        void PressPointer(PointerModuleBase* module, PointerEventData* pointerEvent, GameObject* obj, bool updateHover);
        void ReleasePointer(PointerEventData* pointerEvent, GameObject* obj);
        // The last parameter is a reference to the module's own Ref, so assigning it here changes
        // the field that the standalone and touch modules each keep.
        void ProcessTouchPressAndRelease(PointerModuleBase* module, PointerEventData* pointerEvent, bool pressed,
            bool released, Ref<PointerEventData>& inputPointerEvent);
        // This frame's touches, indirect ones left out; whether there were any.
        bool ProcessTouches(PointerModuleBase* module, Ref<PointerEventData>& inputPointerEvent);
    }
}
