// The UI event system over the real engine: game objects with script components, every internal
// call registered, a script input source and a raycaster whose hits a test lists, a fake unscaled
// clock and frame times, and handlers that record what they receive.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Managed/LudexEngine.UI/EventSystems.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Testing/LogCapture.h"

class DelayedCallManager;
class TimeManager;

namespace UiEventTests
{
    using namespace LudexEngine::EventSystems;
    using LudexEngine::Vector2;

    // "<object>.<event>" for every event the recorders received, in order.
    std::vector<std::string>& Received();
    // Called by recorders after recording, with the recorder and the event name.
    extern std::function<void(LudexEngine::MonoBehaviour*, const char*, BaseEventData*)> g_OnEvent;

    // Handles every kind of event.
    struct Recorder : LudexEngine::MonoBehaviour
    {
        void Note(const char* name, BaseEventData* data);
        void OnPointerEnter(PointerEventData* d) { Note("Enter", d); }
        void OnPointerExit(PointerEventData* d) { Note("Exit", d); }
        void OnPointerDown(PointerEventData* d) { Note("Down", d); }
        void OnPointerUp(PointerEventData* d) { Note("Up", d); }
        void OnPointerClick(PointerEventData* d) { Note("Click", d); }
        void OnInitializePotentialDrag(PointerEventData* d) { Note("InitDrag", d); }
        void OnBeginDrag(PointerEventData* d) { Note("BeginDrag", d); }
        void OnDrag(PointerEventData* d) { Note("Drag", d); }
        void OnEndDrag(PointerEventData* d) { Note("EndDrag", d); }
        void OnDrop(PointerEventData* d) { Note("Drop", d); }
        void OnScroll(PointerEventData* d) { Note("Scroll", d); }
        void OnUpdateSelected(BaseEventData* d) { Note("UpdateSelected", d); }
        void OnSelect(BaseEventData* d) { Note("Select", d); }
        void OnDeselect(BaseEventData* d) { Note("Deselect", d); }
        void OnMove(AxisEventData* d) { Note("Move", d); }
        void OnSubmit(BaseEventData* d) { Note("Submit", d); }
        void OnCancel(BaseEventData* d) { Note("Cancel", d); }
    };
    // Handles presses and clicks only (a button).
    struct ClickRecorder : LudexEngine::MonoBehaviour
    {
        void OnPointerDown(PointerEventData* d);
        void OnPointerUp(PointerEventData* d);
        void OnPointerClick(PointerEventData* d);
    };
    // Handles move events only.
    struct MoveRecorder : LudexEngine::MonoBehaviour
    {
        void OnMove(AxisEventData* d);
    };

    // Listeners of event trigger entries; they record "<name>" into Received().
    struct TriggerListener : System::Object
    {
        ostrel::Ref<EventTrigger> trigger;

        void First(BaseEventData*) { Received().push_back("First"); }
        void Second(BaseEventData*) { Received().push_back("Second"); }
        // Appends another click entry while the trigger runs.
        void Grow(BaseEventData*);
        void Fail(BaseEventData*);
    };

    // The component's stored form read into another of its class under older keys: each (path, key) pair
    // renames a node of the generated type tree before the safe read. Succeeds when the other component
    // then writes the same bytes, so that every renamed field was read from its former key. The read may
    // give the other's behaviour a new instance: `read`, when given, receives the instance it holds then.
    ::testing::AssertionResult ReadsUnderFormerKeys(LudexEngine::Component* stored, LudexEngine::Component* other,
        std::initializer_list<std::pair<const char*, const char*>> renames, System::Object** read = nullptr);

    // Lets RGBA32 textures of both colour spaces be sampled, as the textures tests make need; answers the caps
    // before, for the test to put back.
    GraphicsCaps AllowSampledRGBA32();

    // What the script input source reports this frame.
    struct FakeInput
    {
        std::vector<LudexEngine::Touch> touches;
        Vector2 mouse{0, 0};
        Vector2 scroll{0, 0};
        bool mousePresent = false;
        bool touchSupported = true;
        bool mouseDown[3] = {};
        bool mouseUp[3] = {};
        bool mouseHeld[3] = {};
        float horizontal = 0, vertical = 0;
        bool submitDown = false, cancelDown = false;
        // The input method's pending text (UTF-16), its mode and the window position it was given.
        std::u16string composition;
        int32_t imeMode = 0;
        Vector2 compositionCursor{0, 0};
    };
    FakeInput& Input();

    struct ScriptedInput : InputSource
    {
        bool get_mousePresentImpl() { return Input().mousePresent; }
        bool GetMouseButtonDownImpl(int32_t b) { return Input().mouseDown[b]; }
        bool GetMouseButtonUpImpl(int32_t b) { return Input().mouseUp[b]; }
        bool GetMouseButtonImpl(int32_t b) { return Input().mouseHeld[b]; }
        Vector2 get_mousePositionImpl() { return Input().mouse; }
        Vector2 get_mouseScrollDeltaImpl() { return Input().scroll; }
        bool get_touchSupportedImpl() { return Input().touchSupported; }
        int32_t get_touchCountImpl() { return int32_t(Input().touches.size()); }
        LudexEngine::Touch GetTouchImpl(int32_t index) { return Input().touches[size_t(index)]; }
        float GetAxisRawImpl(System::String* axis);
        bool GetButtonDownImpl(System::String* button);
        System::String* get_compositionStringImpl()
        {
            return ostrel::NewStringUTF16(Input().composition.data(), int32_t(Input().composition.size()));
        }
        int32_t get_imeCompositionModeImpl() { return Input().imeMode; }
        void set_imeCompositionModeImpl(int32_t mode) { Input().imeMode = mode; }
        Vector2 get_compositionCursorPosImpl() { return Input().compositionCursor; }
        void set_compositionCursorPosImpl(Vector2 value) { Input().compositionCursor = value; }
    };

    // Reports the hits listed in `planned`, each stamped with this raycaster and its list index.
    struct ListRaycaster : RaycasterBase
    {
        ostrel::Ref<List<RaycastResult>> planned;
        int32_t sortPriority;

        void RaycastImpl(PointerEventData* eventData, List<RaycastResult>* results);
        LudexEngine::Object* get_eventCameraImpl() { return nullptr; }
        int32_t get_sortOrderPriorityImpl() { return sortPriority; }
    };

    // The delayed-call and time managers that coroutines and delayed destruction need, made when missing.
    class ScriptFrames
    {
    public:
        void Start();
        // Flushing runs the delayed calls once more (destruction at the end of a frame); else they are dropped.
        void Stop(bool flush);
        // One frame of the player loop's script update, where coroutines waiting a frame resume.
        void Frame();

    private:
        DelayedCallManager* m_Calls = nullptr;
        TimeManager* m_Time = nullptr;
    };

    class UiEventTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite();
        void SetUp() override;
        void TearDown() override;
        // Whether the scripting manager lists the 2D physics assembly.
        virtual bool ListsPhysics2D() const { return true; }

        static void SetTime(float seconds);
        // What Time.deltaTime and Time.unscaledDeltaTime answer (both 0 at the start of a test).
        static void SetDeltaTimes(float scaled, float unscaled);
        // An active game object, under the parent when given.
        GameObject* NewObject(const char* name, GameObject* parent = nullptr);
        // The same with a rectangle of w x h.
        GameObject* NewRect(const char* name, GameObject* parent, float w, float h);
        // The managed wrapper of the object's rectangle.
        static LudexEngine::RectTransform* ManagedRect(GameObject* go);
        // A script component of the class ("Namespace", "Class" in the assembly) on the object, awake and enabled.
        template<typename T>
        T* Add(GameObject* go, const char* assembly, const char* namespaze, const char* name)
        {
            return static_cast<T*>(AddScript(go, assembly, namespaze, name));
        }
        template<typename T>
        T* AddUi(GameObject* go, const char* name)
        {
            return Add<T>(go, "LudexEngine.UI.dll", "LudexEngine.EventSystems", name);
        }
        template<typename T>
        T* AddTest(GameObject* go, const char* name)
        {
            return Add<T>(go, "UiEventTests.dll", "UiEventTests", name);
        }
        System::Object* AddScript(GameObject* go, const char* assembly, const char* namespaze, const char* name);
        static LudexEngine::GameObject* Managed(GameObject* go);

        // An event system with a standalone module reading ScriptedInput and one ListRaycaster.
        void MakeStandaloneRig();
        // The raycaster reports a hit on each object, nearest first.
        void PlanHits(std::initializer_list<GameObject*> objects);
        static LudexEngine::Touch MakeTouch(int32_t id, float x, float y, int32_t phase);
        // One frame of the event system (its engine update message).
        void Frame() { m_System->Update(); }
        std::vector<std::string> Take();

        MonoManager* m_Manager = nullptr;
        std::vector<int32_t> m_Objects;
        EventSystem* m_System = nullptr;
        StandaloneInputModule* m_Module = nullptr;
        ListRaycaster* m_Raycaster = nullptr;
        LogCapture m_Log;
    };
}
