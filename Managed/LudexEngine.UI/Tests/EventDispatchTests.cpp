// Event records, dispatch to handlers on an object or its nearest handling ancestor, and the event
// trigger, over real game objects.
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"

using namespace UiEventTests;
using Strings = std::vector<std::string>;

namespace
{
    class EventDispatchTest : public UiEventTest
    {
    protected:
        // The cast gives the null argument a pointer type for the constructor; no event system is
        // involved in these tests.
        PointerEventData* NewPointer() { return ostrel::New<PointerEventData>(static_cast<EventSystem*>(nullptr)); }
    };
}

// Three recorders sit on one object with the middle one disabled, so two clicks are expected. The
// first handler both uses the event and throws, and neither may keep the second from running.
TEST_F(EventDispatchTest, EveryEnabledHandlerOfTheTargetRunsInComponentOrderDespiteFailuresAndUse)
{
    GameObject* target = NewObject("Target");
    AddTest<Recorder>(target, "Recorder");
    auto* disabled = AddTest<Recorder>(target, "Recorder");
    AddTest<Recorder>(target, "Recorder");
    disabled->set_enabled(false);
    int calls = 0;
    g_OnEvent = [&calls](LudexEngine::MonoBehaviour*, const char*, BaseEventData* data) {
        // Marked used before the throw, so the second handler receives an event that is already
        // used.
        data->Use();
        if (++calls == 1)
            ostrel::ThrowNew("System", "InvalidOperationException", "handler failed");
    };
    PointerEventData* data = NewPointer();
    // The result is true although one handler failed: it tells that handlers were found, not that
    // they succeeded.
    EXPECT_TRUE(EventDispatch::Execute(Managed(target), data, EventDispatch::get_pointerClickHandler()));
    EXPECT_EQ((Strings{"Target.Click", "Target.Click"}), Take());
    EXPECT_TRUE(data->get_used());
    ASSERT_EQ(1u, m_Log.Count());
    EXPECT_NE(std::string::npos, m_Log.Messages()[0].find("handler failed"));

    // Null, inactive and handler-less targets reach nobody.
    GameObject* plain = NewObject("Plain");
    EXPECT_FALSE(EventDispatch::Execute(Managed(plain), data, EventDispatch::get_pointerClickHandler()));
    EXPECT_FALSE(EventDispatch::Execute(nullptr, data, EventDispatch::get_pointerClickHandler()));
    // The recorders are still attached, so a false result here comes from the inactive object
    // alone.
    Managed(target)->SetActive(false);
    EXPECT_FALSE(EventDispatch::Execute(Managed(target), data, EventDispatch::get_pointerClickHandler()));
    EXPECT_TRUE(Take().empty());
}

// The label starts without handlers, the button records presses but not drags, and the root takes
// drags. The return value names the object that handled the event, which may be an ancestor of the
// one passed in.
TEST_F(EventDispatchTest, HierarchyDispatchStopsAtTheNearestObjectWithHandlers)
{
    GameObject* root = NewObject("Root");
    GameObject* button = NewObject("Button", root);
    GameObject* label = NewObject("Label", button);
    AddTest<Recorder>(root, "Recorder");
    AddTest<ClickRecorder>(button, "ClickRecorder");
    PointerEventData* data = NewPointer();

    EXPECT_EQ(Managed(button),
        EventDispatch::ExecuteHierarchy(Managed(label), data, EventDispatch::get_pointerDownHandler()));
    // Same starting label, but the drag passes over the button and is handled by the root.
    EXPECT_EQ(Managed(root), EventDispatch::ExecuteHierarchy(Managed(label), data, EventDispatch::get_dragHandler()));
    EXPECT_EQ((Strings{"Button.Down", "Root.Drag"}), Take());
    // A lookup walks up in the same way but runs nothing; the empty record at the end of the test
    // covers this too.
    EXPECT_EQ(Managed(button), EventDispatch::GetEventHandler<PointerClickHandler>(Managed(label)));
    EXPECT_EQ(nullptr, EventDispatch::GetEventHandler<PointerClickHandler>(Managed(NewObject("Loose"))));
    EXPECT_EQ(nullptr, EventDispatch::ExecuteHierarchy(nullptr, data, EventDispatch::get_dragHandler()));

    // An event trigger without entries takes the press from the button above it.
    AddUi<EventTrigger>(label, "EventTrigger");
    EXPECT_EQ(Managed(label),
        EventDispatch::ExecuteHierarchy(Managed(label), data, EventDispatch::get_pointerDownHandler()));
    EXPECT_TRUE(Take().empty());
}

// Both components handle moves, so each failed conversion of the data adds one message, which
// makes two. Execute still returns true, since handlers were found even though none received the
// event.
TEST_F(EventDispatchTest, WronglyTypedEventDataIsLoggedOncePerHandlerAndReachesNone)
{
    GameObject* target = NewObject("Target");
    AddTest<Recorder>(target, "Recorder");
    AddTest<MoveRecorder>(target, "MoveRecorder");
    // The base record lacks the move data that a move handler expects.
    auto* plain = ostrel::New<BaseEventData>(static_cast<EventSystem*>(nullptr));
    EXPECT_TRUE(EventDispatch::Execute(Managed(target), plain, EventDispatch::get_moveHandler()));
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(2u, m_Log.Count());
    for (const std::string& message : m_Log.Messages())
        EXPECT_NE(std::string::npos, message.find("ArgumentException")) << message;

    // No data at all is wrongly typed too: logged per handler, named as null.
    m_Log.Clear();
    EXPECT_TRUE(EventDispatch::Execute(Managed(target), nullptr, EventDispatch::get_moveHandler()));
    EXPECT_TRUE(Take().empty());
    ASSERT_EQ(2u, m_Log.Count());
    for (const std::string& message : m_Log.Messages())
        EXPECT_NE(std::string::npos, message.find("ArgumentException: Invalid type: null")) << message;
}

// Covers the press history of pointer data, the reset of a raycast result, the sorting of move
// vectors into directions, and the defaults of a new trigger.
TEST_F(EventDispatchTest, RecordsKeepTheirRules)
{
    GameObject* a = NewObject("A");
    GameObject* b = NewObject("B");
    PointerEventData* p = NewPointer();
    EXPECT_EQ(-1, p->pointerId);
    EXPECT_TRUE(p->dragThresholdEnabled);
    // lastPress takes the previous press only when the press changes. Setting A twice leaves it
    // null; if the repeat counted, it would already be A. Then B makes it A, and clearing the
    // press makes it B.
    p->set_pointerPress(Managed(a));
    p->set_pointerPress(Managed(a));  // the same again keeps lastPress
    EXPECT_EQ(nullptr, p->lastPress.Get());
    p->set_pointerPress(Managed(b));
    EXPECT_EQ(Managed(a), p->lastPress.Get());
    p->set_pointerPress(nullptr);
    EXPECT_EQ(Managed(b), p->lastPress.Get());

    RaycastResult hit{};
    EXPECT_EQ(0, hit.ToString()->length);
    hit.displayIndex = 2;
    hit.distance = 5;
    // Clear resets the distance and leaves the normal pointing up, but the display index set above
    // survives.
    hit.Clear();
    EXPECT_EQ(2, hit.displayIndex);
    EXPECT_EQ(0.0f, hit.distance);
    EXPECT_EQ(1.0f, hit.worldNormal.y);

    struct Case
    {
        float x, y;
        MoveDirection expected;
    };
    // On a tie the vertical axis wins, so 0.5, 0.5 is Up. The push must also be strong enough:
    // 0.4, 0.4 has a length of about 0.57 and gives None, while 0.3, 0.55 at about 0.63 counts.
    for (const Case& c : {Case{0.3f, 0.55f, MoveDirection::Up}, Case{0.5f, 0.5f, MoveDirection::Up},
             Case{-0.5f, -0.5f, MoveDirection::Down}, Case{0.4f, 0.4f, MoveDirection::None},
             Case{-0.9f, 0.1f, MoveDirection::Left}, Case{0.7f, -0.2f, MoveDirection::Right}})
        EXPECT_EQ(c.expected, InputModuleBase::ClassifyMoveDirection(c.x, c.y)) << c.x << "," << c.y;

    auto* trigger = AddUi<EventTrigger>(a, "EventTrigger");
    // A new trigger offers an empty list rather than null, so entries can be added straight away.
    ASSERT_NE(nullptr, trigger->get_triggers());
    EXPECT_EQ(0, trigger->get_triggers()->get_Count());
    EXPECT_EQ(EventTriggerKind::PointerClick, ostrel::New<EventTriggerEntry>()->eventID);
}

TEST_F(EventDispatchTest, ATriggerRunsTheEntriesOfTheKindInListOrder)
{
    using Callback = LudexEngine::Events::Generic::LudexEventCallback<BaseEventData*>;
    GameObject* go = NewObject("Trigger");
    auto* trigger = AddUi<EventTrigger>(go, "EventTrigger");
    auto* listener = ostrel::New<TriggerListener>();
    listener->trigger = trigger;
    // Builds an entry and appends it; a null callback makes one whose callback field is null. The
    // list is fetched on each call, so the helper also works after the test has set the triggers
    // to null.
    auto entry = [trigger](EventTriggerKind kind, Callback* callback) {
        auto* made = ostrel::New<EventTriggerEntry>();
        made->eventID = kind;
        if (callback != nullptr)
            made->callback->AddListener(callback);
        else
            made->callback = nullptr;
        trigger->get_triggers()->Add(made);
    };
    entry(EventTriggerKind::PointerClick, ostrel::NewDelegate<Callback, &TriggerListener::First>(listener));
    // Shares its listener method with the last click entry, so running the wrong kind would show
    // as an extra "Second" in the record.
    entry(EventTriggerKind::PointerDown, ostrel::NewDelegate<Callback, &TriggerListener::Second>(listener));
    entry(EventTriggerKind::PointerClick, nullptr);  // no callback: skipped
    entry(EventTriggerKind::PointerClick, ostrel::NewDelegate<Callback, &TriggerListener::Grow>(listener));
    entry(EventTriggerKind::PointerClick, ostrel::NewDelegate<Callback, &TriggerListener::Second>(listener));
    PointerEventData* data = NewPointer();
    EXPECT_TRUE(EventDispatch::Execute(Managed(go), data, EventDispatch::get_pointerClickHandler()));
    EXPECT_EQ((Strings{"First", "Grow", "Second"}), Take());  // the entry added meanwhile waits
    // Running entries does not mark the event as used; that is left to the listeners.
    EXPECT_FALSE(data->get_used());

    // A failing listener ends this trigger's run for the event; the dispatcher logs it.
    trigger->set_triggers(nullptr);
    entry(EventTriggerKind::Cancel, ostrel::NewDelegate<Callback, &TriggerListener::Fail>(listener));
    entry(EventTriggerKind::Cancel, ostrel::NewDelegate<Callback, &TriggerListener::First>(listener));
    // The second Cancel entry must not run after the first throws, so "First" is missing from the
    // record. Execute still returns true, and the failure leaves exactly one message.
    EXPECT_TRUE(EventDispatch::Execute(Managed(go), data, EventDispatch::get_cancelHandler()));
    EXPECT_EQ((Strings{"Fail"}), Take());
    EXPECT_EQ(1u, m_Log.Count());
}
