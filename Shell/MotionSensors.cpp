/*
 * Polls motion sensors and game controllers and hands their readings to the player through the
 * LudexSet calls and LudexDidAccelerate. One motion manager, created by LudexStartMotionSensors
 * and destroyed by LudexStopMotionSensors, serves the accelerometer and gyroscope polls, which
 * turn each reading to match the view's orientation before passing it on. The controller poll
 * works on a list of held keys: it releases what the previous poll pressed, then presses what is
 * down now. Controller setup runs at the first controller poll, and again after
 * ShutdownMotionSensors has reset the state.
 */
#include "Shell/MotionSensors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Platform/UIKit/Device.h"
#include "Platform/UIKit/VirtualClock.h"
#include "PlatformDependent/iPhonePlayer/LibEntryPoint.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputImpl.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Shell/LudexAppController.h"
#include "Shell/LudexView.h"

int LudexGetAccelerometerFrequency();

namespace
{
    // Null while the sensors are stopped; the polls and queries below test it first, so they may
    // be called before a start or after a stop.
    plat::MotionManager* s_MotionManager = nullptr;
    bool s_GyroFeatureEnabled = false;
    // The orientation the rest values (no gyroscope or motion data) were last written for; -1 when
    // the last poll wrote sensor data. Only the poll writes the motion values.
    int s_GyroRestOrientation = -1;
    const double kMotionUpdateInterval = 0.0;

    // Controller state kept between polls. Assigning a fresh ControllerState returns it to the
    // point before the first poll.
    struct ControllerState
    {
        bool initialized = false;
        bool frameworkLoaded = false;
        int genericButtonKeys[20] = {};
        bool genericButtonPressed[20] = {};
        // Indexed by position in the controller list, for the first four controllers. The pause
        // handler changes a flag between polls; the next poll turns it into a button press and
        // clears it.
        bool pauseFlags[4] = {};
        // The attitude last derived from gravity, paired with previousTime. A previousTime of 0
        // means that no such sample exists yet.
        plat::Quaterniond previousAttitude{0, 0, 0, 1};
        double previousTime = 0;
    };
    ControllerState s_Controllers;
    // Keys the last controller poll set down and the next one has to release. Like the two lists
    // after it, it is built on first use.
    dynamic_array<int>& PressedControllerKeys()
    {
        static dynamic_array<int> s_Keys(kMemBootstrap);
        return s_Keys;
    }
    dynamic_array<core::string>& ControllerNameTexts()
    {
        static dynamic_array<core::string> s_Names(kMemBootstrap);
        return s_Names;
    }
    dynamic_array<const char*>& ControllerNamePointers()
    {
        static dynamic_array<const char*> s_Pointers(kMemBootstrap);
        return s_Pointers;
    }

    // Looks up the keys of "joystick button 0" to "joystick button 19" once, so that polls need
    // not format and search those names again. The framework check is remembered with them.
    void InitGameControllerSupport()
    {
        if (s_Controllers.initialized)
            return;
        s_Controllers.initialized = true;
        s_Controllers.frameworkLoaded = plat::GameControllers::IsFrameworkPresent();
        char name[48];
        for (int n = 0; n < 20; ++n)
        {
            std::snprintf(name, sizeof(name), "joystick button %d", n);
            s_Controllers.genericButtonKeys[n] = LudexStringToKey(name);
            s_Controllers.genericButtonPressed[n] = false;
        }
    }

    // Presses the key of one numbered joystick, such as "joystick 2 button 14", and records it for
    // release at the next poll. A name without a key gives 0 and is ignored.
    void ReportJoystickButton(int joystick, int button)
    {
        char name[48];
        std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
        const int key = LudexStringToKey(name);
        if (key == 0)
            return;
        dynamic_array<int>& pressed = PressedControllerKeys();
        // The same key can be reported twice in one poll, for example button 19 from both
        // kButtonOptions and a pause flag. It is listed once, so it is released once.
        if (std::find(pressed.begin(), pressed.end(), key) == pressed.end())
            pressed.push_back(key);
        LudexSetKeyState(key, 1);
    }

    // A button's number doubles as its axis number: the analog value goes to the axis even when
    // the button does not count as pressed.
    void ReportGamepadButton(int joystick, const plat::GameController::Button& button, int number)
    {
        if (button.pressed)
            ReportJoystickButton(joystick, number);
        LudexSetJoystickAxis(joystick, number, button.value);
    }

    bool SystemAtLeast(const char* version)
    {
        return IsVersionNotLower(plat::Device::GetProfile().systemVersion.c_str(), version);
    }

    void ReportControllerMotion(int joystick, const plat::GameController& controller)
    {
        const plat::GameController::Motion& motion = controller.motion;
        plat::Vector3d rate = motion.rotationRate;
        plat::Quaterniond attitude = motion.attitude;
        if (SystemAtLeast("11.0") && !motion.hasAttitudeAndRotationRate)
        {
            // Without a sensor attitude, takes the rotation that brings gravity onto (0, 0, -1).
            // It rests on gravity alone, so a turn about the gravity direction leaves it
            // unchanged.
            attitude = QuaternionFromTo(motion.gravity, plat::Vector3d{0, 0, -1});
            const double now = plat::CurrentTimeSeconds();
            // Rate = change since the last sample over the time elapsed (now - previous, so turning one
            // way reads positive); the first sample has nothing to measure against.
            rate = s_Controllers.previousTime > 0
                ? RotationRateBetweenAttitudes(s_Controllers.previousAttitude, attitude,
                      now - s_Controllers.previousTime)
                : plat::Vector3d{0, 0, 0};
            s_Controllers.previousAttitude = attitude;
            s_Controllers.previousTime = now;
        }
        // The order fixes the axis numbers, starting at 15: gravity 15 to 17, user acceleration 18
        // to 20, rotation rate 21 to 23, attitude x, y, z, w 24 to 27. Inserting a value would
        // shift those behind it, and the loop's count of 13 has to match.
        const double values[] = {motion.gravity.x, motion.gravity.y, motion.gravity.z, motion.userAcceleration.x,
            motion.userAcceleration.y, motion.userAcceleration.z, rate.x, rate.y, rate.z, attitude.x, attitude.y,
            attitude.z, attitude.w};
        for (int i = 0; i < 13; ++i)
            LudexSetJoystickAxis(joystick, 15 + i, float(values[i]));
    }

    // Position of the controller in the current list, compared by address, or -1 when it is no
    // longer listed.
    int ControllerIndexOf(const plat::GameController& controller)
    {
        const dynamic_array<plat::GameController*>& list = plat::GameControllers::Controllers();
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i] == &controller)
                return int(i);
        }
        return -1;
    }
}

// Switches the gyroscope feature off, so a call that enables it has to come after this one.
void LudexApplyShellFeatureFlags()
{
    LudexSetGyroFeatureEnabled(0);
    LudexSetStylusPreciseLocation(0);
}

// Records the choice only. It takes effect at the next LudexStartMotionSensors; updates already
// running are not stopped by passing 0.
void LudexSetGyroFeatureEnabled(int enabled)
{
    s_GyroFeatureEnabled = enabled != 0;
}

// May be called again while running: the manager is reused and gyroscope and device motion updates
// are started if the feature has been enabled since. The accelerometer is set up only by the call
// that creates the manager.
void LudexStartMotionSensors()
{
    const bool existed = s_MotionManager != nullptr;
    if (!existed)
        s_MotionManager = LUDEX_NEW(plat::MotionManager, kMemBootstrap)();
    plat::MotionManager& manager = *s_MotionManager;
    if (s_GyroFeatureEnabled)
    {
        if (manager.IsGyroAvailable())
        {
            manager.StartGyroUpdates();
            manager.SetGyroUpdateInterval(kMotionUpdateInterval);
        }
        if (manager.IsDeviceMotionAvailable())
        {
            manager.StartDeviceMotionUpdates();
            manager.SetDeviceMotionUpdateInterval(kMotionUpdateInterval);
        }
    }
    if (existed || !manager.IsAccelerometerAvailable())
        return;
    const int frequency = LudexGetAccelerometerFrequency();
    // A frequency below 1 leaves the accelerometer off and keeps zero out of the division. A
    // frequency of 50 gives an interval of 0.02.
    if (frequency >= 1)
    {
        manager.SetAccelerometerUpdateInterval(1.0f / float(frequency));
        manager.StartAccelerometerUpdates();
    }
}

// Destroys the manager, so a pointer obtained from GetShellMotionManager must not be used
// afterwards. The feature flag survives, and a later start follows it again.
void LudexStopMotionSensors()
{
    if (s_MotionManager == nullptr)
        return;
    s_MotionManager->StopGyroUpdates();
    s_MotionManager->StopDeviceMotionUpdates();
    s_MotionManager->StopAccelerometerUpdates();
    LUDEX_DELETE(s_MotionManager, kMemBootstrap);
    s_MotionManager = nullptr;
}

plat::MotionManager* GetShellMotionManager()
{
    return s_MotionManager;
}

// Turns x and y about the z axis, which is why callers pass z on unchanged. Orientation 2 is a
// half turn, 3 and 4 are opposite quarter turns: (1, 0) becomes (0, 1) for 3 and (0, -1) for 4.
// Other values change nothing.
void RotateVectorToInterface(int orientation, float& x, float& y)
{
    // Both inputs are copied first because x is overwritten before y is computed from it.
    const float ox = x, oy = y;
    switch (orientation)
    {
        case 2:
            x = -ox;
            y = -oy;
            break;
        case 3:
            x = -oy;
            y = ox;
            break;
        case 4:
            x = oy;
            y = -ox;
            break;
        default: break;
    }
}

// Multiplies q on the right by a fixed turn about z, written out per case: (0, 0, 1, 0) for 2, (0,
// 0, s, -s) for 3 and (0, 0, -s, -s) for 4, with s the square root of one half. The identity (0,
// 0, 0, 1) therefore becomes (0, 0, 1, 0) for orientation 2. These are unit quaternions, so the
// length of q is kept.
plat::Quaterniond RotateAttitudeToInterface(int orientation, const plat::Quaterniond& q)
{
    const float s = 0.70710677f;
    const float x = float(q.x), y = float(q.y), z = float(q.z), w = float(q.w);
    switch (orientation)
    {
        case 2: return plat::Quaterniond{y, -x, w, -z};
        case 3: return plat::Quaterniond{s * (y - x), -s * (x + y), s * (w - z), -s * (w + z)};
        case 4: return plat::Quaterniond{-s * (x + y), s * (x - y), -s * (z + w), s * (z - w)};
        default: return q;
    }
}

// Does nothing while there is no manager or no sample, so no made-up zero acceleration is
// delivered.
void LudexPollAccelerometer()
{
    const plat::MotionManager::AccelerometerData* data = s_MotionManager
        ? s_MotionManager->GetAccelerometerData()
        : nullptr;
    if (data == nullptr)
        return;
    float x = float(data->acceleration.x), y = float(data->acceleration.y);
    RotateVectorToInterface(LudexGetViewContentOrientation(), x, y);
    LudexDidAccelerate(x, y, float(data->acceleration.z), data->timestamp);
}

void LudexPollGyroscope()
{
    const plat::MotionManager::GyroData* gyro = s_MotionManager ? s_MotionManager->GetGyroData() : nullptr;
    const plat::MotionManager::DeviceMotion* motion = s_MotionManager ? s_MotionManager->GetDeviceMotion() : nullptr;
    const plat::Vector3d zero{0, 0, 0};
    const int orientation = LudexGetViewContentOrientation();
    // Without sensor data the values depend on the orientation alone: written again when it changes.
    const bool atRest = gyro == nullptr && motion == nullptr;
    if (atRest && orientation == s_GyroRestOrientation)
        return;
    // Storing -1 after sensor data makes the first poll without data write the rest values again;
    // otherwise the last readings would stay in place.
    s_GyroRestOrientation = atRest ? orientation : -1;
    // The two arrays pair up by index and must keep the same order. Either source may be missing
    // by itself: with gyroscope data but no device motion, the first vector is real and the other
    // three are zero.
    const plat::Vector3d vectors[4] = {gyro ? gyro->rotationRate : zero, motion ? motion->rotationRate : zero,
        motion ? motion->userAcceleration : zero, motion ? motion->gravity : zero};
    void (*const setters[4])(float, float, float) = {&LudexSetGyroRotationRate, &LudexSetGyroRotationRateUnbiased,
        &LudexSetGyroUserAcceleration, &LudexSetGyroGravity};
    for (int i = 0; i < 4; ++i)
    {
        float x = float(vectors[i].x), y = float(vectors[i].y);
        RotateVectorToInterface(orientation, x, y);
        setters[i](x, y, float(vectors[i].z));
    }
    // Without device motion the identity is still turned to the interface, which is why the rest
    // values depend on the orientation.
    const plat::Quaterniond attitude = RotateAttitudeToInterface(orientation,
        motion ? motion->attitude : plat::Quaterniond{0, 0, 0, 1});
    LudexSetGyroAttitude(float(attitude.x), float(attitude.y), float(attitude.z), float(attitude.w));
}

bool LudexIsGyroscopeAvailable()
{
    return s_MotionManager && s_MotionManager->IsGyroAvailable();
}

int LudexMaxQueuedAccelerationEvents()
{
    return 120;
}

// Shortest rotation taking direction a to direction b; the lengths of a and b do not matter. A
// vector of nearly zero length has no direction and gives the identity.
plat::Quaterniond QuaternionFromTo(const plat::Vector3d& a, const plat::Vector3d& b)
{
    const float eps = 1.1920929e-7f;
    const float ax = float(a.x), ay = float(a.y), az = float(a.z);
    const float bx = float(b.x), by = float(b.y), bz = float(b.z);
    const float la = std::sqrt(ax * ax + ay * ay + az * az), lb = std::sqrt(bx * bx + by * by + bz * bz);
    if (la < eps || lb < eps)
        return plat::Quaterniond{0, 0, 0, 1};
    const float nax = ax / la, nay = ay / la, naz = az / la;
    const float nbx = bx / lb, nby = by / lb, nbz = bz / lb;
    const float c = nax * nbx + nay * nby + naz * nbz;
    if (c >= 0.999999f)
        return plat::Quaterniond{0, 0, 0, 1};
    if (c < -0.999999f)
        return plat::Quaterniond{0, 0, 1, 0};
    // With c the cosine of the angle, s is twice the cosine of half the angle. The returns above
    // keep 1 + c away from zero, so dividing by s is defined. From (1, 0, 0) to (0, 1, 0): c = 0,
    // s = 1.414, qz = 1 / 1.414 = 0.707 and qw = 0.707, a quarter turn about z.
    const float s = std::sqrt(2 * (1 + c));
    const float qx = (nay * nbz - naz * nby) / s, qy = (naz * nbx - nax * nbz) / s, qz = (nax * nby - nay * nbx) / s;
    const float qw = s / 2;
    const float length = std::sqrt(qx * qx + qy * qy + qz * qz + qw * qw);
    return plat::Quaterniond{qx / length, qy / length, qz / length, qw / length};
}

plat::Vector3d RotationRateBetweenAttitudes(const plat::Quaterniond& previous, const plat::Quaterniond& current,
    double seconds)
{
    // Written as a negated test so that NaN is refused along with zero and negative times.
    if (!(seconds > 0))
        return plat::Vector3d{0, 0, 0};
    const float k = float(1.0 / seconds);
    // inverse(previous) = conjugate / squared length.
    const float px = float(previous.x), py = float(previous.y), pz = float(previous.z), pw = float(previous.w);
    const float n = px * px + py * py + pz * pz + pw * pw;
    // An all-zero quaternion has no inverse, and dividing by n would spread NaN into the result.
    if (n <= 0)
        return plat::Vector3d{0, 0, 0};
    const float ix = -px / n, iy = -py / n, iz = -pz / n, iw = pw / n;
    const float cx = float(current.x), cy = float(current.y), cz = float(current.z), cw = float(current.w);
    // The change is inverse(previous) * current. The order of the factors matters: it expresses
    // the turn in the axes of the previous attitude.
    const float x = iw * cx + ix * cw + iy * cz - iz * cy;
    const float y = iw * cy - ix * cz + iy * cw + iz * cx;
    const float z = iw * cz + ix * cy - iy * cx + iz * cw;
    const float w = iw * cw - ix * cx - iy * cy - iz * cz;
    // Splits the change into three angles in radians, then scales them by 1 / seconds. From the
    // identity to (0, 0, 0.7071, 0.7071) in 0.5 seconds, a1 and a2 are 0, a3 is 1.571 and the z
    // rate is 3.14.
    const float a1 = std::atan2(2 * (w * y + x * z), 1 - 2 * (x * x + y * y));
    // Rounding can push the sine slightly past 1, where asin would return NaN; the clamp prevents
    // that.
    const float a2 = std::asin(std::clamp(2 * (w * x - y * z), -1.0f, 1.0f));
    const float a3 = std::atan2(2 * (x * y + w * z), 1 - 2 * (x * x + z * z));
    return plat::Vector3d{a1 * k, a2 * k, a3 * k};
}

// Rebuilds the key states from scratch: release first, then report. The order matters, since
// releasing last would undo the presses just made. A button that stays down is thus released and
// pressed again within each poll.
void LudexPollGameControllers()
{
    InitGameControllerSupport();
    // Keys left from the last poll keep this going even when the list of controllers is empty;
    // that is how the keys of a disconnected controller get released.
    dynamic_array<int>& pressed = PressedControllerKeys();
    // No key to release and no controller to read: the poll would change nothing.
    if (pressed.empty() && (!s_Controllers.frameworkLoaded || plat::GameControllers::Controllers().empty()))
        return;
    for (int n = 0; n < 20 && !pressed.empty(); ++n)
    {
        if (std::find(pressed.begin(), pressed.end(), s_Controllers.genericButtonKeys[n]) != pressed.end())
            s_Controllers.genericButtonPressed[n] = false;
    }
    for (int key : pressed)
        LudexSetKeyState(key, 0);
    pressed.clear();
    if (!s_Controllers.frameworkLoaded)
        return;
    const dynamic_array<plat::GameController*>& list = plat::GameControllers::Controllers();
    // The system version is read only when a controller can use the answer.
    const bool thumbstickButtons = !list.empty() && SystemAtLeast("12.1");
    const bool menuButtons = !list.empty() && SystemAtLeast("13.0");
    for (size_t i = 0; i < list.size(); ++i)
    {
        plat::GameController& c = *list[i];
        // Joystick numbers start at 1 and follow the list position, as in
        // LudexGetGameControllerNames.
        const int joystick = int(i) + 1;
        // Installed only where no handler is set, so an existing one is kept. The handler looks up
        // the index when it is called, since the controller's place in the list may have changed
        // by then.
        if (!c.pauseHandler)
        {
            c.pauseHandler = [](plat::GameController& controller) {
                const int index = ControllerIndexOf(controller);
                if (index >= 0 && index < 4)
                    s_Controllers.pauseFlags[index] = !s_Controllers.pauseFlags[index];
            };
        }
        typedef plat::GameController G;
        if (c.extendedProfile || c.basicProfile)
        {
            // A controller with only the basic profile has its dpad drive axes 0 and 1, and axes 2
            // and 3 are not written.
            const G::Stick& first = c.extendedProfile ? c.leftThumbstick : c.dpad;
            LudexSetJoystickAxis(joystick, 0, first.x);
            // The y axes change sign: a stick y of 0.5 is reported as -0.5.
            LudexSetJoystickAxis(joystick, 1, -first.y);
            if (c.extendedProfile)
            {
                LudexSetJoystickAxis(joystick, 2, c.rightThumbstick.x);
                LudexSetJoystickAxis(joystick, 3, -c.rightThumbstick.y);
            }
            struct Report
            {
                G::Element element;
                int number;
                bool extendedOnly;
            };
            // Maps elements to the number used for both button and axis: kButtonA on the first
            // controller becomes "joystick 1 button 14" and axis 14. The triggers are skipped
            // without the extended profile.
            static const Report kReports[] = {{G::kDpadUp, 4, false}, {G::kDpadRight, 5, false},
                {G::kDpadDown, 6, false}, {G::kDpadLeft, 7, false}, {G::kButtonA, 14, false}, {G::kButtonB, 13, false},
                {G::kButtonY, 12, false}, {G::kButtonX, 15, false}, {G::kLeftShoulder, 8, false},
                {G::kRightShoulder, 9, false}, {G::kLeftTrigger, 10, true}, {G::kRightTrigger, 11, true}};
            for (const Report& r : kReports)
            {
                if (!r.extendedOnly || c.extendedProfile)
                    ReportGamepadButton(joystick, c.buttons[r.element], r.number);
            }
            if (c.extendedProfile && thumbstickButtons)
            {
                ReportGamepadButton(joystick, c.buttons[G::kLeftThumbstickButton], 16);
                ReportGamepadButton(joystick, c.buttons[G::kRightThumbstickButton], 17);
            }
            if (c.extendedProfile && menuButtons)
            {
                ReportGamepadButton(joystick, c.buttons[G::kButtonMenu], 18);
                ReportGamepadButton(joystick, c.buttons[G::kButtonOptions], 19);
            }
        }
        if (c.motionProfile)
            ReportControllerMotion(joystick, c);
        // Turns the flag into a press lasting until the next poll, which releases it through the
        // pressed list. Clearing the flag keeps it from being reported again.
        if (i < 4 && s_Controllers.pauseFlags[i])
        {
            ReportJoystickButton(joystick, 19);
            s_Controllers.pauseFlags[i] = false;
        }
    }
    for (int n = 0; n < 20; ++n)
    {
        if (s_Controllers.genericButtonPressed[n] && s_Controllers.genericButtonKeys[n] != 0)
        {
            LudexSetKeyState(s_Controllers.genericButtonKeys[n], 1);
            pressed.push_back(s_Controllers.genericButtonKeys[n]);
        }
    }
}

// Builds texts such as "[extended,wireless] joystick 1 by Pad". The array and its strings belong
// to this function and stay valid until the next call, which rebuilds them. Count may be null;
// with no controllers it receives 0 and the result must not be read.
const char* const* LudexGetGameControllerNames(int* count)
{
    dynamic_array<core::string>& texts = ControllerNameTexts();
    dynamic_array<const char*>& pointers = ControllerNamePointers();
    texts.clear();
    pointers.clear();
    if (plat::GameControllers::IsFrameworkPresent())
    {
        const dynamic_array<plat::GameController*>& list = plat::GameControllers::Controllers();
        char name[512];
        for (size_t i = 0; i < list.size(); ++i)
        {
            const plat::GameController& c = *list[i];
            const char* vendor = c.vendorName.c_str();
            const char* connection = std::strstr(vendor, "Forwarded") ? "unknown"
                : c.attachedToDevice
                ? "wired"
                : "wireless";
            // Overlong vendor names are cut to fit the 512-byte buffer, terminator included.
            std::snprintf(name, sizeof(name), "[%s,%s] joystick %d by %s", c.extendedProfile ? "extended" : "basic",
                connection, int(i) + 1, vendor);
            texts.push_back(core::string(name));
        }
    }
    // Pointers are taken only after the last text is added, because growing the list may move the
    // strings and leave earlier pointers dangling.
    for (const core::string& text : texts)
        pointers.push_back(text.c_str());
    if (count)
        *count = int(pointers.size());
    return pointers.data();
}

int LudexCapabilityStub()
{
    return 0;
}

// Goes further than LudexStopMotionSensors: it also forgets the gyroscope choice and the
// controller state, so the next controller poll looks up keys and framework again.
void ShutdownMotionSensors()
{
    LudexStopMotionSensors();
    s_GyroFeatureEnabled = false;
    s_Controllers = ControllerState();
    PressedControllerKeys().clear();
}
