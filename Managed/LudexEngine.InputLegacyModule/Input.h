// "LudexEngine.InputLegacyModule.dll": the legacy input class, the members the UI input source reads.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    namespace InputLegacyModule
    {
        // One touch, in the layout the engine writes (68 bytes).
        struct Touch
        {
            int32_t m_FingerId;
            Vector2 m_Position;
            Vector2 m_RawPosition;
            Vector2 m_PositionDelta;
            float m_TimeDelta;
            int32_t m_TapCount;
            int32_t m_Phase;
            int32_t m_Type;
            float m_Pressure;
            float m_maximumPossiblePressure;
            float m_Radius;
            float m_RadiusVariance;
            float m_AltitudeAngle;
            float m_AzimuthAngle;

            int32_t get_fingerId() { return m_FingerId; }
            Vector2 get_position() { return m_Position; }
            int32_t get_phase() { return m_Phase; }
            int32_t get_type() { return m_Type; }
        };

        struct Input : System::Object
        {
            // The key code went down this frame.
            static bool GetKeyDown(int32_t key);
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
}
