// The touch pool: what each frame's snapshot holds for taps, moves, stationary and vanished
// fingers, the 128-finger limit, ignored and re-measured views, the mouse emulation that follows
// the snapshot, keys as GUI events, touches as mouse events without the pool, and the
// accelerometer sample list.
#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/View.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformObjectModel.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/PreloadManager/PlayerSceneLoading.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/LogCapture.h"

namespace
{
    // Sends hand-made touches through ProcessTouches, as the system would for an event, and then
    // calls UpdateTouchSnapshot to publish a frame. Checks read that frame in three places: the
    // touch list, the InputManager's mouse and keys, and the GUI event queue. The order matters:
    // events gather between snapshots, a snapshot turns them into one phase per finger, and
    // InputEndFrame then closes the frame's key and mouse changes. The pool, the GUI queue and the
    // screen manager are global, so the fixture resets them around each test.
    class TouchInputTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            StartPlatformTestObjectModel();
            m_Input = static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0,
                kMemBaseObject, kCreateObjectDefault));
            // The manager must be in the context before touches are processed, since the emulated
            // mouse writes to it.
            SetManagerInContext(kInputManager, m_Input);
            // Clears whatever pool an earlier test may have left before a new one is started
            // below.
            ShutdownInput();
            GetGUIEventManager().Clear();
            // A 375 x 667 point view on a 750 x 1334 pixel screen.
            GetScreenManagerIPhone().ReportScreenSize(750, 1334, 1);
            // False starts the touch pool; passing true selects the mode in which touches turn
            // straight into mouse events.
            InitializeInput(false);
        }
        void TearDown() override
        {
            // Releases the reference the fixture got from Touch::Create.
            for (plat::Touch* t : m_Touches)
                t->Release();
            ShutdownInput();
            GetGUIEventManager().Clear();
            // The context drops its pointer before the object is destroyed, so it does not refer
            // to a dead manager.
            SetManagerInContext(kInputManager, nullptr);
            Object::DestroyObject(m_Input);
            DestroyScreenManagerIPhone();
        }

        // Coordinates are points in m_View, counted from the top left, and the time is in seconds.
        // The fixture owns the touch until TearDown, so tests do not release it.
        plat::Touch* NewTouch(double x, double y, double time = 0)
        {
            m_Touches.push_back(plat::Touch::Create(&m_View, plat::Point{x, y}, time));
            return m_Touches.back();
        }
        // One event: the touch changed to the phase; `all` defaults to every live test touch.
        void Send(plat::Touch* touch, int phase, const std::vector<plat::Touch*>* all = nullptr)
        {
            // The phase is stored on the touch itself, so both sets below see the new value.
            touch->phase = phase;
            plat::TouchSet changed(kMemTempAlloc);
            changed.push_back(touch);
            plat::TouchSet everyone(kMemTempAlloc);
            // Touches stay in m_Touches until TearDown, ended ones included. A test that wants a
            // finger to be missing from the event has to pass its own list.
            for (plat::Touch* t : all ? *all : m_Touches)
                everyone.push_back(t);
            ProcessTouches(changed, everyone);
        }
        void Move(plat::Touch* touch, double x, double y, double time)
        {
            // The position changes before the event is sent, because the event reads it from the
            // touch.
            touch->MoveTo(plat::Point{x, y}, time);
            Send(touch, plat::Touch::kMoved);
        }
        Touch Published(unsigned index)
        {
            Touch touch{};
            // EXPECT rather than ASSERT, since a fatal GoogleTest assertion needs a function that
            // returns void. On failure the zeroed touch is returned.
            EXPECT_TRUE(GetTouch(index, touch));
            return touch;
        }

        InputManager* m_Input = nullptr;
        // The screen is twice this size in pixels, 750 x 1334, so the tests expect a scale of 2.
        plat::View m_View{plat::Rect{0, 0, 375, 667}};
        std::vector<plat::Touch*> m_Touches;
    };
}

TEST_F(TouchInputTest, ATapBetweenTwoFramesIsBeganThenEndedThenGoneAndTheMouseFollows)
{
    plat::Touch* t = NewTouch(100, 200, 1.0);
    Send(t, plat::Touch::kBegan);
    // Both events arrive before any snapshot. The end must not overwrite the beginning, or a quick
    // tap would be lost, so the two phases are published in separate frames.
    Send(t, plat::Touch::kEnded);

    UpdateTouchSnapshot();  // frame n
    ASSERT_EQ(1u, GetTouchCount());
    Touch began = Published(0);
    EXPECT_EQ(kTouchBegan, began.phase);
    EXPECT_FLOAT_EQ(200.0f, began.position.x);
    EXPECT_FLOAT_EQ(1334.0f - 400.0f, began.position.y) << "pixels from the bottom";
    // The raw position keeps the view's points, while the position above is in pixels.
    EXPECT_FLOAT_EQ(100.0f, began.rawPosition.x);
    EXPECT_TRUE(m_Input->GetKeyDown(kKeyMouse0)) << "the emulated mouse button goes down";
    EXPECT_FLOAT_EQ(200.0f, m_Input->GetMousePosition().x);
    // Closes the frame, so the key-up checked after the next snapshot belongs to that frame alone.
    m_Input->InputEndFrame();

    UpdateTouchSnapshot();  // frame n + 1
    ASSERT_EQ(1u, GetTouchCount());
    Touch ended = Published(0);
    EXPECT_EQ(kTouchEnded, ended.phase);
    EXPECT_EQ(0.0f, ended.deltaPosition.x);
    EXPECT_EQ(0.0f, ended.deltaPosition.y);
    EXPECT_TRUE(m_Input->GetKeyUp(kKeyMouse0));
    m_Input->InputEndFrame();

    UpdateTouchSnapshot();  // frame n + 2
    EXPECT_EQ(0u, GetTouchCount());
    Touch none{};
    EXPECT_FALSE(GetTouch(0, none));
    // An ended touch is published once and then gives its record back at the following snapshot.
    EXPECT_EQ(0u, GetTouchRecordsInUse()) << "the slot is free again";
}

TEST_F(TouchInputTest, MovesOfOneIntervalSumAndAStillFingerIsStationary)
{
    plat::Touch* t = NewTouch(100, 100, 1.0);
    Send(t, plat::Touch::kBegan);
    UpdateTouchSnapshot();

    Move(t, 110, 100, 1.25);
    // Two moves before one snapshot must add up, or the first would be lost from the frame's
    // delta.
    Move(t, 130, 90, 1.5);
    UpdateTouchSnapshot();
    Touch moved = Published(0);
    EXPECT_EQ(kTouchMoved, moved.phase);
    EXPECT_FLOAT_EQ(60.0f, moved.deltaPosition.x) << "(10 + 20) points at scale 2";
    // The finger goes from y 100 to 90, which is 10 points or 20 pixels up. The sign is positive
    // because screen y grows from the bottom.
    EXPECT_FLOAT_EQ(20.0f, moved.deltaPosition.y) << "upwards on the screen";
    // Time sums like the distance: from 1.0 at the beginning to 1.5 at the last move.
    EXPECT_FLOAT_EQ(0.5f, moved.deltaTime);

    // No event arrived since the last snapshot, so the finger is published again without movement.
    UpdateTouchSnapshot();
    Touch still = Published(0);
    EXPECT_EQ(kTouchStationary, still.phase);
    EXPECT_EQ(0.0f, still.deltaPosition.x);
    EXPECT_EQ(0, still.id);

    // A move after the stationary publish turns the phase back to moved.
    Move(t, 131, 90, 1.75);
    UpdateTouchSnapshot();
    EXPECT_EQ(kTouchMoved, Published(0).phase);
}

TEST_F(TouchInputTest, AFingerMissingFromTheEventIsCancelled)
{
    plat::Touch* first = NewTouch(10, 10);
    plat::Touch* second = NewTouch(20, 20);
    Send(first, plat::Touch::kBegan);
    Send(second, plat::Touch::kBegan);
    UpdateTouchSnapshot();
    ASSERT_EQ(2u, GetTouchCount());

    // The first finger is left out of the event's full set without any cancel being sent for it.
    // Its absence alone has to end it.
    const std::vector<plat::Touch*> onlySecond = {second};
    second->MoveTo(plat::Point{25, 20}, 0.1);
    Send(second, plat::Touch::kMoved, &onlySecond);
    UpdateTouchSnapshot();
    EXPECT_EQ(kTouchCanceled, Published(0).phase);
    EXPECT_EQ(kTouchMoved, Published(1).phase);
    // The cancelled finger is still published in this frame but no longer counts as active.
    EXPECT_EQ(1u, GetActiveTouchCount());
    EXPECT_GT(m_Input->GetMousePosition().x, 1e30f) << "a cancelled touch sends the mouse far away";

    UpdateTouchSnapshot();
    EXPECT_EQ(1u, GetTouchCount());
    // The list closes up, so the second finger moves from index 1 to 0 while its id stays 1. Code
    // that follows a finger must use the id, not the index.
    EXPECT_EQ(1, Published(0).id);
}

TEST_F(TouchInputTest, The129thFingerIsDroppedWithAnError)
{
    // Each event carries the fingers made so far, so none is cancelled as missing and all 128
    // records fill up.
    for (int i = 0; i < 128; ++i)
        Send(NewTouch(i, i), plat::Touch::kBegan);
    // Capture starts after the pool is full, so the one entry expected below belongs to the extra
    // finger.
    LogCapture log;
    Send(NewTouch(300, 300), plat::Touch::kBegan);
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ("Out of free touches!", entries[0].message);
    EXPECT_EQ("PlatformDependent/iPhonePlayer/iPhoneInputImpl", entries[0].file);
    EXPECT_EQ(168, entries[0].line);
    UpdateTouchSnapshot();
    EXPECT_EQ(128u, GetTouchCount());
    // Ids run from 0 to 127 here, and the extra finger has not displaced the last one.
    EXPECT_EQ(127, Published(127).id);
}

TEST_F(TouchInputTest, IgnoredViewsNeverTakeASlotAndMeasuredViewsUseTheGameViewsCorners)
{
    plat::View toolbar(plat::Rect{0, 0, 100, 100});
    // Mode 0 makes the pool pass over touches in this view.
    LudexSetViewTouchHandling(&toolbar, 0);
    m_Touches.push_back(plat::Touch::Create(&toolbar, plat::Point{5, 5}, 0));
    Send(m_Touches.back(), plat::Touch::kBegan);
    UpdateTouchSnapshot();
    EXPECT_EQ(0u, GetTouchCount());
    LudexSetViewTouchHandling(&toolbar, 2);
    // This touch began while its view was ignored, so it has no record yet. The move is enough to
    // give it one, without a new beginning.
    m_Touches.back()->MoveTo(plat::Point{6, 5}, 0.1);
    Send(m_Touches.back(), plat::Touch::kMoved);
    UpdateTouchSnapshot();
    EXPECT_EQ(1u, GetTouchCount()) << "no longer ignored";

    struct Case
    {
        double x, y;
        float screenX, screenY;
    };
    // Points are doubled and y is turned over: 1334 - 2 * 667 = 0 at the bottom edge, and 1334 - 2
    // * 333.5 = 667 in the middle.
    const Case corners[] = {{0, 0, 0, 1334}, {375, 667, 750, 0}, {187.5, 333.5, 375, 667}};
    for (const Case& c : corners)
    {
        const Vector2f p = ViewPointToScreen(plat::Point{c.x, c.y}, &m_View);
        EXPECT_FLOAT_EQ(c.screenX, p.x);
        EXPECT_FLOAT_EQ(c.screenY, p.y);
    }
}

TEST_F(TouchInputTest, WithoutThePoolTouchesBecomeMouseEventsCountedFromTheTop)
{
    // Replaces the pooled mode that SetUp started.
    InitializeInput(true);
    plat::Touch* t = NewTouch(100, 200);
    Send(t, plat::Touch::kBegan);
    Move(t, 110, 200, 0.1);
    t->phase = plat::Touch::kStationary;
    // A stationary touch queues nothing, which is why four sent events give three mouse events.
    Send(t, plat::Touch::kStationary);
    Send(t, plat::Touch::kEnded);
    UpdateTouchSnapshot();
    EXPECT_EQ(0u, GetTouchCount());
    GUIEventManager& events = GetGUIEventManager();
    ASSERT_EQ(3, events.GetEventCount());
    const int64_t types[] = {InputEvent::kMouseDown, InputEvent::kMouseDrag, InputEvent::kMouseUp};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(types[i], events.GetEventAt(i).type);
    // The GUI position is 200 points doubled, without the turn to a bottom origin that pooled
    // touches get.
    EXPECT_FLOAT_EQ(400.0f, events.GetEventAt(0).mousePosition.y);
    EXPECT_EQ(1, events.GetEventAt(0).clickCount);
}

TEST_F(TouchInputTest, KeysReachTheInputManagerTheGUIQueueAndTheTypedText)
{
    SetKeyState(StringToKey(core::string("a")), true);
    SetKeyState(StringToKey(core::string("left shift")), true);
    // The release comes before any InputEndFrame, so the key counts as both pressed and released
    // in this frame.
    SetKeyState(StringToKey(core::string("a")), false);
    EXPECT_TRUE(m_Input->GetKeyDown('a'));
    EXPECT_TRUE(m_Input->GetKeyUp('a'));
    EXPECT_EQ(core::string("a"), m_Input->GetInputString()) << "only printable key-downs type";
    GUIEventManager& events = GetGUIEventManager();
    // The three calls queue one event each; the shift key is queued too although it types nothing.
    ASSERT_EQ(3, events.GetEventCount());
    EXPECT_EQ(InputEvent::kKeyDown, events.GetEventAt(0).type);
    EXPECT_EQ('a', events.GetEventAt(0).character);
    EXPECT_EQ(0, events.GetEventAt(1).character) << "no character above 127";
    EXPECT_EQ(InputEvent::kKeyUp, events.GetEventAt(2).type);
}

TEST_F(TouchInputTest, TheAccelerometerKeeps120SamplesAFrameAndTheLastReading)
{
    // Sample number i carries i as its x value and lies 0.01 seconds after the one before, so the
    // checks can tell which samples were kept.
    for (int i = 0; i < 121; ++i)
        QueueAccelerationSample(float(i), 0, 0, 1.0 + i * 0.01);
    dynamic_array<AccelerationSample> samples = GetAccelerationSamples();
    ASSERT_EQ(120u, samples.size());
    // The first sample has no earlier one to measure from, so its time step is 0.
    EXPECT_EQ(0.0f, samples[0].deltaTime);
    EXPECT_NEAR(0.01f, samples[1].deltaTime, 1e-5f);
    EXPECT_EQ(120.0f, GetLastAcceleration().x) << "the 121st still becomes the last reading";

    // The snapshot is what marks the new frame for the sample list.
    UpdateTouchSnapshot();
    QueueAccelerationSample(1, 2, 3, 3.0);
    EXPECT_EQ(1u, GetAccelerationSamples().size()) << "a new frame starts a new list";
}

// The touch-driven mouse moves the mouse and queues GUI mouse events whatever the emulation
// setting; the setting only decides whether touches press the mouse buttons.
TEST_F(TouchInputTest, TouchesBecomeGUIMouseEventsWithOrWithoutButtonEmulation)
{
    for (const bool emulate : {true, false})
    {
        SCOPED_TRACE(emulate ? "emulation on" : "emulation off");
        m_Input->SetSimulateMouseWithTouches(emulate);
        GUIEventManager& events = GetGUIEventManager();
        events.Clear();
        // The second pass begins wherever the first one left the mouse, so the expected delta is
        // worked out from this position and not from zero.
        const Vector2f start = m_Input->GetMousePosition();

        plat::Touch* t = NewTouch(100, 200, 1.0);
        Send(t, plat::Touch::kBegan);
        UpdateTouchSnapshot();
        EXPECT_FLOAT_EQ(200.0f, m_Input->GetMousePosition().x);
        // The InputManager counts from the bottom, 1334 - 400 = 934, while the queued GUI events
        // below carry 400 for the same finger.
        EXPECT_FLOAT_EQ(934.0f, m_Input->GetMousePosition().y);
        EXPECT_FLOAT_EQ(200.0f - start.x, m_Input->GetMouseDelta().x);
        EXPECT_EQ(emulate, m_Input->GetKeyDown(kKeyMouse0));
        ASSERT_EQ(2, events.GetEventCount());
        // The move is queued before the press, so the pointer is already in place when the button
        // goes down.
        EXPECT_EQ(InputEvent::kMouseMove, events.GetEventAt(0).type);
        EXPECT_EQ(InputEvent::kMouseDown, events.GetEventAt(1).type);
        for (int i = 0; i < 2; ++i)
        {
            const InputEvent& e = events.GetEventAt(i);
            EXPECT_EQ(0, e.button);
            EXPECT_FLOAT_EQ(200.0f, e.mousePosition.x);
            EXPECT_FLOAT_EQ(400.0f, e.mousePosition.y) << "counted from the top";
            EXPECT_FLOAT_EQ(1.0f, e.pressure);
            EXPECT_EQ(1, e.clickCount);
        }
        m_Input->InputEndFrame();
        // Emptied after each frame so that index 0 below is the first event of the next one.
        events.Clear();

        Move(t, 110, 200, 1.1);
        UpdateTouchSnapshot();
        EXPECT_FLOAT_EQ(20.0f, m_Input->GetMouseDelta().x);
        ASSERT_EQ(1, events.GetEventCount());
        // With the finger down a movement is queued as a drag rather than a move, even when button
        // emulation is off. The delta is 10 points, or 20 pixels.
        EXPECT_EQ(InputEvent::kMouseDrag, events.GetEventAt(0).type);
        EXPECT_FLOAT_EQ(20.0f, events.GetEventAt(0).delta.x);
        m_Input->InputEndFrame();
        events.Clear();

        Send(t, plat::Touch::kEnded);
        UpdateTouchSnapshot();
        EXPECT_EQ(emulate, m_Input->GetKeyUp(kKeyMouse0));
        // A release queues two mouse-up events: one where the finger was, at 110 * 2 = 220, and
        // one that takes the pointer off the screen with a click count of 0.
        ASSERT_EQ(2, events.GetEventCount());
        EXPECT_EQ(InputEvent::kMouseUp, events.GetEventAt(0).type);
        EXPECT_FLOAT_EQ(220.0f, events.GetEventAt(0).mousePosition.x);
        EXPECT_EQ(InputEvent::kMouseUp, events.GetEventAt(1).type);
        EXPECT_EQ(FLT_MAX, events.GetEventAt(1).mousePosition.x) << "the pointer leaves after a release";
        EXPECT_EQ(0, events.GetEventAt(1).clickCount);
        m_Input->InputEndFrame();
        UpdateTouchSnapshot();  // the ended touch is gone
        m_Input->InputEndFrame();
    }
}

// Two fingers press buttons 0 and 1 at their mean position; lifting one lets button 1 go with its
// release events. An indirect touch presses nothing and adds no position, yet counts in the mean.
TEST_F(TouchInputTest, TheMouseFollowsEveryFingerButOnlyDirectOnesPressButtons)
{
    m_Input->SetSimulateMouseWithTouches(true);
    GUIEventManager& events = GetGUIEventManager();
    plat::Touch* first = NewTouch(50, 50, 1.0);
    // The second finger differs in x alone, so the mean moves x to 200 while y stays at 1334 - 100
    // = 1234.
    plat::Touch* second = NewTouch(150, 50, 1.0);
    Send(first, plat::Touch::kBegan);
    Send(second, plat::Touch::kBegan);
    UpdateTouchSnapshot();
    EXPECT_FLOAT_EQ(200.0f, m_Input->GetMousePosition().x) << "(100 + 300) / 2 in pixels";
    EXPECT_FLOAT_EQ(1234.0f, m_Input->GetMousePosition().y);
    EXPECT_TRUE(m_Input->GetKey(kKeyMouse0));
    EXPECT_TRUE(m_Input->GetKey(kKeyMouse0 + 1));
    EXPECT_FALSE(m_Input->GetKey(kKeyMouse0 + 2));
    m_Input->InputEndFrame();
    events.Clear();

    // Only the second finger is lifted, so button 0 has to stay down while button 1 goes up.
    Send(second, plat::Touch::kEnded);
    UpdateTouchSnapshot();
    EXPECT_TRUE(m_Input->GetKey(kKeyMouse0));
    EXPECT_TRUE(m_Input->GetKeyUp(kKeyMouse0 + 1));
    ASSERT_EQ(2, events.GetEventCount());
    EXPECT_EQ(InputEvent::kMouseUp, events.GetEventAt(0).type);
    EXPECT_EQ(1, events.GetEventAt(0).button);
    EXPECT_EQ(InputEvent::kMouseUp, events.GetEventAt(1).type);
    // The event that sends the pointer away names button 0, although button 1 was the one
    // released.
    EXPECT_EQ(0, events.GetEventAt(1).button);
    EXPECT_EQ(FLT_MAX, events.GetEventAt(1).mousePosition.x);
    m_Input->InputEndFrame();
    Send(first, plat::Touch::kEnded);
    UpdateTouchSnapshot();
    m_Input->InputEndFrame();
    // One more snapshot after the release frees the last record, so the second half starts with no
    // touches and no held buttons.
    UpdateTouchSnapshot();
    m_Input->InputEndFrame();
    events.Clear();

    plat::Touch* direct = NewTouch(100, 100, 2.0);
    plat::Touch* indirect = NewTouch(300, 300, 2.0);
    // The type is set before the beginning is sent, because it decides whether the touch may press
    // a button.
    indirect->type = plat::Touch::kIndirect;
    // Passed explicitly, since the default set would still contain the two ended fingers from
    // above.
    const std::vector<plat::Touch*> both = {direct, indirect};
    Send(direct, plat::Touch::kBegan, &both);
    Send(indirect, plat::Touch::kBegan, &both);
    UpdateTouchSnapshot();
    EXPECT_TRUE(m_Input->GetKey(kKeyMouse0));
    EXPECT_FALSE(m_Input->GetKey(kKeyMouse0 + 1)) << "an indirect touch presses no button";
    // The indirect touch adds 0 but still counts in the divisor: (200 + 0) / 2 = 100.
    EXPECT_FLOAT_EQ(100.0f, m_Input->GetMousePosition().x) << "the direct touch's 200 pixels over two touches";
}

// Frames without a touch skip the mouse-from-touches pass; what it still has to do after them is done.
TEST_F(TouchInputTest, AfterIdleFramesATouchAndAMouseMoveStillReachTheMouseAndTheGUIQueue)
{
    m_Input->SetSimulateMouseWithTouches(true);
    GUIEventManager& events = GetGUIEventManager();
    // Runs three frames with no touch event and checks that none of them queues anything.
    auto idleFrames = [&] {
        for (int frame = 0; frame < 3; ++frame)
        {
            UpdateTouchSnapshot();
            EXPECT_EQ(0, events.GetEventCount());
            m_Input->InputEndFrame();
        }
    };
    idleFrames();
    plat::Touch* t = NewTouch(100, 200, 1.0);
    Send(t, plat::Touch::kBegan);
    UpdateTouchSnapshot();
    EXPECT_FLOAT_EQ(200.0f, m_Input->GetMousePosition().x);
    EXPECT_TRUE(m_Input->GetKeyDown(kKeyMouse0));
    // The idle frames must not swallow the first touch: its move and its press both arrive in the
    // same frame.
    ASSERT_EQ(2, events.GetEventCount());
    EXPECT_EQ(InputEvent::kMouseDown, events.GetEventAt(1).type);
    m_Input->InputEndFrame();
    events.Clear();
    // The release is published, then the pass after it (no touch left) lets the button go.
    Send(t, plat::Touch::kEnded);
    UpdateTouchSnapshot();
    EXPECT_TRUE(m_Input->GetKeyUp(kKeyMouse0));
    m_Input->InputEndFrame();
    UpdateTouchSnapshot();
    m_Input->InputEndFrame();
    events.Clear();
    // Once the release has been worked through, idle frames are quiet again and leave no late
    // mouse-up behind.
    idleFrames();
    // Movement given to the mouse with no touch is still reported as a move.
    m_Input->SetMouseDelta(Vector2f(3, 0));
    // There is still no finger here, so a pass skipped merely for lack of touches would lose this
    // movement.
    UpdateTouchSnapshot();
    ASSERT_EQ(1, events.GetEventCount());
    EXPECT_EQ(InputEvent::kMouseMove, events.GetEventAt(0).type);
    EXPECT_FLOAT_EQ(3.0f, events.GetEventAt(0).delta.x);
}

// The scene loader's input reset empties the pool: a completed load starts from no touches.
TEST_F(TouchInputTest, ACompletedSceneLoadStartsFromNoTouches)
{
    plat::Touch* t = NewTouch(100, 200, 1.0);
    Send(t, plat::Touch::kBegan);
    UpdateTouchSnapshot();
    ASSERT_EQ(1u, GetTouchCount());
    // The touch is still held down. Both counts below drop at once, without another event or
    // snapshot.
    PlatformInputReset();
    EXPECT_EQ(0u, GetTouchCount());
    EXPECT_EQ(0u, GetTouchRecordsInUse());
}

// Shutting the touch pool down ends the device's orientation notifications; without the pool they stay.
TEST_F(TouchInputTest, ShutdownEndsOrientationNotificationsOnlyWhenThePoolRan)
{
    // SetUp started the pool, so this first shutdown is the case that has to end the
    // notifications.
    plat::Device::BeginGeneratingOrientationNotifications();
    ShutdownInput();
    EXPECT_FALSE(plat::Device::IsGeneratingOrientationNotifications());

    // Starts input again without the pool, so the second shutdown must leave the notifications
    // running.
    InitializeInput(true);
    plat::Device::BeginGeneratingOrientationNotifications();
    ShutdownInput();
    EXPECT_TRUE(plat::Device::IsGeneratingOrientationNotifications());
    // Ended by hand, because the notification state belongs to the device and would otherwise stay
    // on for later tests. TearDown calls ShutdownInput once more after this.
    plat::Device::EndGeneratingOrientationNotifications();
}
