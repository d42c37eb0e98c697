/*
 * Gathers UIKit touch reports into live records and publishes a copy of them once per frame.
 * ProcessTouches updates the live slots as reports arrive; UpdateTouchSnapshot settles the phases,
 * copies the slots, advances frameCounter and frees finished slots. The two meet in frameStamp: a
 * record stamped below the counter has had no report since the last publication. InitializeInput
 * has to enable the pool first, otherwise reports become GUI mouse events and nothing is
 * published. Acceleration, motion and capability state is kept apart from the pool, and
 * ShutdownInput returns it to its starting values.
 */
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Platform/UIKit/Device.h"
#include "PlatformDependent/iPhonePlayer/DeviceSettings.h"
#include "PlatformDependent/iPhonePlayer/NewInputBackend.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/PreloadManager/PlayerSceneLoading.h"
#include "Runtime/Threads/Thread.h"

namespace
{
    // The live array may have gaps, and a touch keeps its slot while it lasts; the snapshot is
    // packed from 0. Each array holds its own reference on a touch, so a live slot can be freed
    // while the published copy still points to the object.
    struct TouchPool
    {
        TouchRecord live[kMaxTouchRecords];
        TouchRecord snapshot[kMaxTouchRecords];
        // One past the highest taken slot, not a number of touches: with slots 0 and 2 taken it is
        // 3, so loops up to it have to skip null touches.
        uint32_t usedCount = 0;
        uint32_t snapshotCount = 0;
        uint32_t frameCounter = 0;
        bool poolEnabled = false;
        bool preciseStylusRequested = false;
    };
    TouchPool s_TouchPool;

    dynamic_array<plat::View*>& TouchViewSet(int mode)
    {
        static dynamic_array<plat::View*> s_Ignored(kMemBootstrap);
        static dynamic_array<plat::View*> s_MainViewMeasured(kMemBootstrap);
        return mode == 0 ? s_Ignored : s_MainViewMeasured;
    }

    bool TouchViewSetContains(int mode, const plat::View* view)
    {
        const dynamic_array<plat::View*>& set = TouchViewSet(mode);
        return std::find(set.begin(), set.end(), view) != set.end();
    }

    // Held while samples are queued, copied out or cleared. It is not recursive, so ResetTouches
    // must not be called with it held.
    std::mutex s_AccelerationMutex;
    dynamic_array<AccelerationSample>& AccelerationSampleList()
    {
        static dynamic_array<AccelerationSample> s_Samples(kMemBootstrap);
        return s_Samples;
    }
    Vector3f s_LastAcceleration(0, 0, 0);
    double s_LastAccelerationTimestamp = -1.0;
    uint32_t s_AccelerationFrameStamp = 0;

    MotionValues s_MotionValues;

    // -1 unknown, else 0 or 1.
    int s_ForceTouchAvailable = -1;
    int s_PreciseStylusAvailable = -1;
    int s_StylusSupported = -1;

    // Also asked of pendingPhase, where 0 means that no ending is waiting.
    bool IsEndPhase(int32_t phase)
    {
        return phase == kTouchEnded || phase == kTouchCanceled;
    }

    // Retains the new touch before releasing the old one, so storing the touch a slot already
    // holds can't drop its last reference in between. Passing null empties the slot.
    void SetTouchReference(plat::Touch*& slot, plat::Touch* touch)
    {
        if (touch)
            touch->Retain();
        if (slot)
            slot->Release();
        slot = touch;
    }

    // Clears what is gathered per interval. The timestamp and frameStamp are left alone because
    // ProcessTouches still needs the old time for its delta. Pressure stays at 1 for touches
    // without force data.
    void ResetTouchRecordValues(TouchRecord& record, int32_t phase)
    {
        record.deltaTime = 0;
        record.tapCount = 0;
        record.deltaPosition = Vector2f(0, 0);
        record.phase = phase;
        record.pendingPhase = 0;
        record.pressure = 1.0f;
        record.maximumPossiblePressure = 1.0f;
        record.altitudeAngle = 0;
        record.azimuthAngle = 0;
    }

    // The slot of the touch, a new one for a touch the pool has not seen; -1 when all are taken.
    int FindTouchSlot(TouchPool& pool, plat::Touch* touch, uint32_t frame)
    {
        // A record whose ending is already noted in this interval doesn't match, even for the same
        // touch object: reusing it would overwrite an ending that is not yet published. The touch
        // then gets a second slot.
        for (uint32_t j = 0; j < pool.usedCount; ++j)
        {
            const TouchRecord& r = pool.live[j];
            if (r.touch != touch || IsEndPhase(r.pendingPhase))
                continue;
            if (r.frameStamp >= frame && IsEndPhase(r.phase))
                continue;
            return int(j);
        }
        for (int j = 0; j < kMaxTouchRecords; ++j)
        {
            if (pool.live[j].touch == nullptr)
            {
                SetTouchReference(pool.live[j].touch, touch);
                pool.usedCount = std::max(pool.usedCount, uint32_t(j + 1));
                return j;
            }
        }
        return -1;
    }

    void QueueTouchesAsMouseEvents(const plat::TouchSet& changed)
    {
        const float screenHeight = float(GetScreenManagerIPhone().GetHeight());
        for (plat::Touch* t : changed)
        {
            InputEvent event;
            switch (t->phase)
            {
                case plat::Touch::kBegan:
                    event.type = InputEvent::kMouseDown;
                    event.clickCount = 1;
                    break;
                case plat::Touch::kMoved: event.type = InputEvent::kMouseDrag; break;
                case plat::Touch::kEnded:
                case plat::Touch::kCancelled:
                    event.type = InputEvent::kMouseUp;
                    event.clickCount = 1;
                    break;
                // This continue belongs to the for loop, so a stationary touch queues no event at
                // all.
                default: continue;
            }
            event.button = 0;
            const Vector2f position = ViewPointToScreen(t->LocationInView(t->GetView()), t->GetView());
            // ViewPointToScreen counts y from the bottom, so it is flipped to count from the top:
            // on a screen 1000 pixels high, 750 becomes 250.
            event.mousePosition = Vector2f(position.x, screenHeight - position.y);
            event.delta = Vector2f(0, 0);
            event.pressure = (t->type == plat::Touch::kStylus || IsForceTouchAvailable()) ? float(t->force) : 1.0f;
            GetGUIEventManager().QueueEvent(event);
        }
    }
}

// May run several times between two snapshots, so movement and time are added up, not replaced.
// The changed set holds the touches to update; the full set serves only to find records whose
// touch has vanished.
void ProcessTouches(const plat::TouchSet& changed, const plat::TouchSet& all)
{
    if (iphone::NewInput::InputBackend* backend = iphone::NewInput::GetInputBackend())
        backend->HandleTouches(changed);
    TouchPool& pool = s_TouchPool;
    if (!pool.poolEnabled)
    {
        QueueTouchesAsMouseEvents(changed);
        return;
    }
    const uint32_t frame = pool.frameCounter;
    plat::View* gameView = GetShellServices()->GetGameView();
    for (plat::Touch* t : changed)
    {
        if (TouchViewSetContains(0, t->GetView()))
            continue;
        const int slot = FindTouchSlot(pool, t, frame);
        if (slot < 0)
        {
            constexpr int kOutOfTouchesLogLine = 168;
            LUDEX_LOG_AT(kLogModeError, "PlatformDependent/iPhonePlayer/iPhoneInputImpl", kOutOfTouchesLogLine,
                "Out of free touches!");
            continue;
        }
        TouchRecord& r = pool.live[slot];
        // The platform's phase number is used as the engine's phase without conversion, so the two
        // enumerations have to agree.
        const int32_t p = t->phase;
        if (p == kTouchBegan)
        {
            // Makes the time delta below 0 for a new touch, instead of counting from the slot's
            // previous user.
            r.lastTimestamp = t->timestamp;
            ResetTouchRecordValues(r, p);
        }
        else if (r.frameStamp < frame)
            ResetTouchRecordValues(r, p);
        else if (IsEndPhase(p))
        {
            // A touch that began in this interval keeps its began phase for the coming snapshot,
            // and the ending waits in pendingPhase. With both reports in interval 5, snapshot 5
            // shows began and snapshot 6 shows ended.
            if (r.phase == kTouchBegan)
                r.pendingPhase = p;
            else
                r.phase = p;
        }
        else if (p == kTouchMoved && r.phase == kTouchStationary)
            r.phase = kTouchMoved;

        // Without a game view, a mode 1 view falls back to the touch's own view. ViewPointToScreen
        // must get the same view that measured the point, because it divides by that view's
        // bounds.
        const plat::View* view = (gameView && TouchViewSetContains(1, t->GetView())) ? gameView : t->GetView();
        r.type = t->type;
        plat::Point location, previous;
        if (pool.preciseStylusRequested && IsStylusPreciseLocationAvailable() && r.type == plat::Touch::kStylus)
        {
            location = t->PreciseLocationInView(view);
            previous = t->PrecisePreviousLocationInView(view);
            r.azimuthAngle = float(t->azimuthAngle);
            r.altitudeAngle = float(t->altitudeAngle);
        }
        else
        {
            location = t->LocationInView(view);
            previous = t->PreviousLocationInView(view);
        }
        r.position = ViewPointToScreen(location, view);
        r.rawPosition = Vector2f(float(location.x), float(location.y));
        const Vector2f before = ViewPointToScreen(previous, view);
        // Sums the movement of the interval's reports: moves of 3 and 4 pixels are published as 7.
        // The sum restarts with the first report of the next interval.
        r.deltaPosition.x += r.position.x - before.x;
        r.deltaPosition.y += r.position.y - before.y;
        r.radius = float(t->majorRadius);
        r.radiusVariance = float(t->majorRadiusTolerance);
        r.tapCount = t->tapCount;
        r.deltaTime += float(std::max(0.0, t->timestamp - r.lastTimestamp));
        r.lastTimestamp = t->timestamp;
        r.frameStamp = frame;
        if (r.type == plat::Touch::kStylus || IsForceTouchAvailable())
        {
            r.pressure = float(t->force);
            r.maximumPossiblePressure = float(t->maximumPossibleForce);
        }
        if (r.deltaTime < 0)
            r.deltaTime = 0;
        if (r.lastTimestamp < 0)
            r.lastTimestamp = 0;
    }
    // A finger the system stopped reporting is cancelled.
    for (uint32_t j = 0; j < pool.usedCount; ++j)
    {
        TouchRecord& r = pool.live[j];
        // Records that have ended, or whose ending is waiting, are skipped, so a full set that no
        // longer lists them does not turn ended into canceled.
        if (r.touch && !IsEndPhase(r.phase) && !IsEndPhase(r.pendingPhase) && !plat::TouchSetContains(all, r.touch))
            r.phase = kTouchCanceled;
    }
}

void LudexTouchesBegan(const plat::TouchSet& touches, const plat::TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}

void LudexTouchesEnded(const plat::TouchSet& touches, const plat::TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}

void LudexTouchesCancelled(const plat::TouchSet& touches, const plat::TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}

void LudexTouchesMoved(const plat::TouchSet& touches, const plat::TouchEvent& event)
{
    ProcessTouches(touches, event.allTouches);
}

// Takes the view out of both sets before adding it, so it is in one set at most and repeated calls
// add no duplicates. The sets hold plain pointers, without a reference.
void LudexSetViewTouchHandling(plat::View* view, int mode)
{
    for (int m = 0; m < 2; ++m)
    {
        dynamic_array<plat::View*>& set = TouchViewSet(m);
        auto it = std::find(set.begin(), set.end(), view);
        if (it != set.end())
            set.erase(it);
    }
    if (view != nullptr && (mode == 0 || mode == 1))
        TouchViewSet(mode).push_back(view);
}

void LudexSetStylusPreciseLocation(int flag)
{
    s_TouchPool.preciseStylusRequested = flag != 0;
}

void InitializeInput(bool disableOldInputManager, bool nativeInputBackends)
{
    if (nativeInputBackends)
        iphone::NewInput::CreateInputBackend();
    // With the pool disabled, ProcessTouches takes the mouse event path and UpdateTouchSnapshot
    // returns at once.
    if (disableOldInputManager)
    {
        s_TouchPool.poolEnabled = false;
        return;
    }
    s_TouchPool.poolEnabled = true;
    ResetTouches();
    // A completed scene load starts from no touches.
    SetPlatformInputResetFunction(&ResetTouches);
}

void ShutdownInput()
{
    SetPlatformInputResetFunction(nullptr);
    iphone::NewInput::DestroyInputBackend();
    if (s_TouchPool.poolEnabled && plat::Device::IsGeneratingOrientationNotifications())
        plat::Device::EndGeneratingOrientationNotifications();
    ResetTouches();
    // Has to follow ResetTouches, which sets the counter to 1.
    s_TouchPool.frameCounter = 0;
    s_TouchPool.poolEnabled = false;
    s_TouchPool.preciseStylusRequested = false;
    TouchViewSet(0).clear();
    TouchViewSet(1).clear();
    s_LastAcceleration = Vector3f(0, 0, 0);
    s_LastAccelerationTimestamp = -1.0;
    s_AccelerationFrameStamp = 0;
    s_MotionValues = MotionValues();
    s_ForceTouchAvailable = s_PreciseStylusAvailable = s_StylusSupported = -1;
}

// Releases the live and published touches and restarts the counter at 1 with stamps at 0, so that
// a fresh slot counts as older than the current interval. Ids are slot indexes: a finger keeps its
// id while it keeps its slot, and a later finger may get the same one.
void ResetTouches()
{
    TouchPool& pool = s_TouchPool;
    pool.frameCounter = 1;
    pool.usedCount = 0;
    for (int i = 0; i < kMaxTouchRecords; ++i)
    {
        TouchRecord& r = pool.live[i];
        r.id = i;
        SetTouchReference(r.touch, nullptr);
        r.frameStamp = 0;
        r.phase = kTouchCanceled;
        r.pendingPhase = 0;
    }
    for (uint32_t i = 0; i < pool.snapshotCount; ++i)
        SetTouchReference(pool.snapshot[i].touch, nullptr);
    pool.snapshotCount = 0;
    std::lock_guard<std::mutex> lock(s_AccelerationMutex);
    AccelerationSampleList().clear();
}

void UpdateTouchSnapshot()
{
    TouchPool& pool = s_TouchPool;
    if (!pool.poolEnabled)
        return;
    const uint32_t frame = pool.frameCounter;
    // Has to run before the stationary pass, which would stamp a waiting record with the current
    // frame every time, so that its ending would never come out.
    for (uint32_t j = 0; j < pool.usedCount; ++j)
    {
        TouchRecord& r = pool.live[j];
        if (r.frameStamp < frame && r.touch && !IsEndPhase(r.phase) && IsEndPhase(r.pendingPhase))
        {
            r.phase = r.pendingPhase;
            r.pendingPhase = 0;
            r.deltaPosition = Vector2f(0, 0);
            r.frameStamp = frame;
        }
    }
    for (uint32_t j = 0; j < pool.usedCount; ++j)
    {
        TouchRecord& r = pool.live[j];
        if (r.frameStamp < frame && r.touch && !IsEndPhase(r.phase))
        {
            r.phase = kTouchStationary;
            r.deltaPosition = Vector2f(0, 0);
            r.frameStamp = frame;
        }
    }
    uint32_t count = 0;
    for (uint32_t j = 0; j < pool.usedCount; ++j)
    {
        const TouchRecord& r = pool.live[j];
        if (r.touch == nullptr)
            continue;
        TouchRecord& s = pool.snapshot[count++];
        // The plain copy overwrites the snapshot's counted pointer. Putting the old one back lets
        // SetTouchReference release it and retain the new touch, which keeps the reference counts
        // balanced.
        plat::Touch* previous = s.touch;
        s = r;
        s.touch = previous;
        SetTouchReference(s.touch, r.touch);
    }
    for (uint32_t i = count; i < pool.snapshotCount; ++i)
        SetTouchReference(pool.snapshot[i].touch, nullptr);
    pool.snapshotCount = count;
    pool.frameCounter = frame + 1;
    // Finished slots are freed only after their ending has been copied; the snapshot's own
    // reference keeps the touch alive for its readers.
    for (uint32_t j = 0; j < pool.usedCount; ++j)
    {
        TouchRecord& r = pool.live[j];
        if (r.touch == nullptr || IsEndPhase(r.phase))
            SetTouchReference(r.touch, nullptr);
    }
    // Steps back over trailing free slots: if only slot 0 is still taken, 3 drops to 1. Gaps below
    // a taken slot stay for FindTouchSlot to fill.
    while (pool.usedCount > 0 && pool.live[pool.usedCount - 1].touch == nullptr)
        --pool.usedCount;
    // The pass reads the touches just published; with none, it runs only when it has something left
    // (the manager is not looked up while the pass is known to have nothing).
    if (count != 0 || InputManager::MouseFromTouchesMayBePending())
    {
        if (IInputState& input = GetInputState();
            input.IsRegistered() && (count != 0 || input.MouseFromTouchesPending()))
            input.SimulateMouseWithTouches(0, float(GetScreenManagerIPhone().GetHeight()));
    }
    GetShellServices()->PollGameControllers();
}

bool IsTouchPoolEnabled()
{
    return s_TouchPool.poolEnabled;
}

// Reads the live pool, not the snapshot, so values can change between two publications. The index
// is clamped: -1 gives slot 0 and 200 gives slot 127.
const TouchRecord& GetTouchRecord(int slot)
{
    return s_TouchPool.live[std::clamp(slot, 0, kMaxTouchRecords - 1)];
}

uint32_t GetTouchRecordsInUse()
{
    return s_TouchPool.usedCount;
}

namespace
{
    size_t PublishedTouchCount()
    {
        return s_TouchPool.snapshotCount;
    }

    bool PublishedTouch(unsigned index, Touch& touch)
    {
        if (index >= s_TouchPool.snapshotCount)
            return false;
        // Copies only the base part of the record, so the touch pointer and stamps stay inside and
        // no reference changes hands.
        std::memcpy(&touch, static_cast<const Touch*>(&s_TouchPool.snapshot[index]), sizeof(Touch));
        return true;
    }

    size_t PublishedActiveTouchCount()
    {
        size_t count = 0;
        for (uint32_t i = 0; i < s_TouchPool.snapshotCount; ++i)
        {
            const TouchRecord& r = s_TouchPool.snapshot[i];
            if (r.touch && !IsEndPhase(r.phase) && r.type != plat::Touch::kIndirect)
                ++count;
        }
        return count;
    }

    bool NoMouse()
    {
        return false;
    }

    // The input manager and the scripting API read the published touches from here on.
    const TouchSource kTouchPoolSource = {PublishedTouchCount, PublishedTouch, PublishedActiveTouchCount, NoMouse};
    // The comma expression installs the source while this flag is initialised, so no start-up call
    // is needed. Until a snapshot is published the source reports zero touches.
    [[maybe_unused]] const bool s_TouchPoolSourceInstalled = (SetTouchSource(&kTouchPoolSource), true);
}

bool IsMultiTouchEnabled()
{
    if (!Thread::IsMainThread())
        return false;
    plat::View* view = GetShellServices()->GetGameView();
    return view && view->IsMultipleTouchEnabled();
}

bool IsForceTouchAvailable()
{
    if (s_ForceTouchAvailable < 0)
        s_ForceTouchAvailable = plat::IsForceTouchCapable() ? 1 : 0;
    return s_ForceTouchAvailable == 1;
}

// The stylus models are the shell's own list, the pen-capable tablets (generations 27, 30, 35 and 36);
// generation 32 is a phone without pen support, so it is not one of them.
bool IsStylusPreciseLocationAvailable()
{
    if (s_PreciseStylusAvailable < 0)
        s_PreciseStylusAvailable = GetShellServices()->IsIOS91OrNewer() && LudexDeviceHasStylusSupport() ? 1 : 0;
    return s_PreciseStylusAvailable == 1;
}

bool IsStylusSupported()
{
    // Force touch alone is enough, even on a device without precise stylus locations.
    if (s_StylusSupported < 0)
        s_StylusSupported = IsForceTouchAvailable() || IsStylusPreciseLocationAvailable() ? 1 : 0;
    return s_StylusSupported == 1;
}

Vector2f ViewPointToScreen(const plat::Point& point, const plat::View* view)
{
    ScreenManagerIPhone& screen = GetScreenManagerIPhone();
    const plat::Rect bounds = view ? view->GetBounds() : plat::Rect{0, 0, 1, 1};
    // A size of 0 is replaced by 1 to avoid dividing by zero. For bounds of 400 x 800 and a screen
    // of 1200 x 2400, the point (100, 200) gives x = 0.25 * 1200 = 300 and y = 0.75 * 2400 = 1800.
    // With no view the point is taken as a fraction of the screen.
    const double width = bounds.width > 0 ? bounds.width : 1, height = bounds.height > 0 ? bounds.height : 1;
    return Vector2f(float(point.x / width * screen.GetWidth()), float((1.0 - point.y / height) * screen.GetHeight()));
}

void SetKeyState(int32_t key, bool down)
{
    IInputState& input = GetInputState();
    input.SetKeyState(key, down);
    InputEvent event;
    event.type = down ? InputEvent::kKeyDown : InputEvent::kKeyUp;
    event.keyCode = uint16_t(key);
    event.character = 0;
    // Codes 1 to 127 also carry a character. A key name of exactly one character replaces the code
    // in the event, while the input string receives the code itself.
    if (key >= 1 && key <= 127)
    {
        event.character = int16_t(key);
        const core::string name = KeyToString(key);
        if (name.size() == 1)
            event.character = int16_t(static_cast<unsigned char>(name[0]));
        if (down && input.IsRegistered())
            GetInputManager().GetInputString().push_back(char(key));
    }
    GetGUIEventManager().QueueEvent(event);
}

void SetJoystickAxis(int32_t joystick, int32_t axis, float value)
{
    GetInputState().SetJoystickPosition(joystick, axis, value);
}

void QueueAccelerationSample(float x, float y, float z, double timestamp)
{
    std::lock_guard<std::mutex> lock(s_AccelerationMutex);
    dynamic_array<AccelerationSample>& samples = AccelerationSampleList();
    // The first sample of a new frame discards the earlier list; until it arrives the old samples
    // stay readable.
    if (s_AccelerationFrameStamp != s_TouchPool.frameCounter)
        samples.clear();
    // Samples beyond the limit are not stored, but the last value and timestamp still advance, so
    // GetLastAcceleration stays current. The first sample gets a delta of 0; samples at 10.00 and
    // 10.02 seconds give the second one 0.02.
    if (samples.size() < size_t(kMaxAccelerationSamples))
    {
        const float delta = s_LastAccelerationTimestamp > 0 ? float(timestamp - s_LastAccelerationTimestamp) : 0.0f;
        samples.push_back(AccelerationSample{x, y, z, delta});
    }
    s_LastAcceleration = Vector3f(x, y, z);
    s_LastAccelerationTimestamp = timestamp;
    s_AccelerationFrameStamp = s_TouchPool.frameCounter;
}

dynamic_array<AccelerationSample> GetAccelerationSamples()
{
    std::lock_guard<std::mutex> lock(s_AccelerationMutex);
    return dynamic_array<AccelerationSample>(AccelerationSampleList(), kMemTempAlloc);
}

Vector3f GetLastAcceleration()
{
    std::lock_guard<std::mutex> lock(s_AccelerationMutex);
    return s_LastAcceleration;
}

MotionValues& GetMotionValues()
{
    return s_MotionValues;
}

void GetJoystickNames(dynamic_array<core::string>& names)
{
    names.clear();
    int count = 0;
    const char* const* list = GetShellServices()->GetGameControllerNames(&count);
    // A null entry becomes an empty string, so positions in names still match the shell's list.
    for (int i = 0; i < count && list; ++i)
        names.push_back(core::string(list[i] ? list[i] : ""));
}
