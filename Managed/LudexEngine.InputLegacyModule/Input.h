// "LudexEngine.InputLegacyModule.dll": the legacy input class, the members the UI input source reads.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/KeyCode.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    namespace InputLegacyModule
    {
        // The platform's phase of a touch, as iOS numbers it: a touch not updated in a frame is
        // stationary, one that vanished without an end is canceled.
        enum class TouchPhase : int32_t
        {
            Began = 0,
            Moved = 1,
            Stationary = 2,
            Ended = 3,
            Canceled = 4,
        };

        enum class TouchType : int32_t
        {
            Direct = 0,
            Indirect = 1,
            Stylus = 2,
        };

        // One touch, in the layout the engine writes (68 bytes).
        struct Touch
        {
            int32_t fingerId;
            Vector2 position;
            Vector2 rawPosition;
            Vector2 deltaPosition;
            float deltaTime;
            int32_t tapCount;
            TouchPhase phase;
            TouchType type;
            float pressure;
            float maximumPossiblePressure;
            float radius;
            float radiusVariance;
            float altitudeAngle;
            float azimuthAngle;

            int32_t get_fingerId() { return fingerId; }
            Vector2 get_position() { return position; }
            Vector2 get_deltaPosition() { return deltaPosition; }
            int32_t get_tapCount() { return tapCount; }
            TouchPhase get_phase() { return phase; }
            TouchType get_type() { return type; }
        };
        static_assert(sizeof(Touch) == 68, "the engine writes 68 bytes");

        struct Input : System::Object
        {
            // Key codes 1..669 (0 reads false); held or pressed, released, pressed this frame.
            static bool GetKey(KeyCode key);
            static bool GetKeyUp(KeyCode key);
            static bool GetKeyDown(KeyCode key);
            static float GetAxis(System::String* axisName);
            static bool GetMouseButton(int32_t button);
            static bool GetMouseButtonDown(int32_t button);
            static bool GetMouseButtonUp(int32_t button);
            static float GetAxisRaw(System::String* axisName);
            static bool GetButtonDown(System::String* buttonName);
            static Vector3 get_mousePosition();
            static Vector2 get_mouseScrollDelta();
            static bool get_mousePresent();
            static bool get_touchSupported();
            static int32_t get_touchCount();
            static Touch GetTouch(int32_t index);
            // A new array of this frame's touches on every call.
            static ostrel::Array<Touch>* get_touches();
            static bool get_anyKeyDown();
            // The text typed this frame.
            static System::String* get_inputString();
            // The text an input method is composing, not yet committed; its mode (0 automatic, 1 on,
            // 2 off) and where its window goes, in screen pixels.
            static System::String* get_compositionString();
            static int32_t get_imeCompositionMode();
            static void set_imeCompositionMode(int32_t value);
            static Vector2 get_compositionCursorPos();
            static void set_compositionCursorPos(Vector2 value);
        };
    }

    using InputLegacyModule::Input;
    using InputLegacyModule::Touch;
    using InputLegacyModule::TouchPhase;
    using InputLegacyModule::TouchType;
}
