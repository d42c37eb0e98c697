#include "Managed/LudexEngine.InputLegacyModule/Input.h"

#include "Platform/Ostrel/OstrelDeclare.h"

namespace LudexEngine::InputLegacyModule
{
    namespace
    {
        OSTREL_ICALL(s_InputGetKeyInt, "LudexEngine.Input::GetKeyInt(LudexEngine.KeyCode)", bool(int32_t))
        OSTREL_ICALL(s_InputGetKeyUpInt, "LudexEngine.Input::GetKeyUpInt(LudexEngine.KeyCode)", bool(int32_t))
        OSTREL_ICALL(s_InputGetAxis, "LudexEngine.Input::GetAxis(System.String)", float(System::String*))
        OSTREL_ICALL(s_InputGetAnyKeyDown, "LudexEngine.Input::get_anyKeyDown()", bool())
        OSTREL_ICALL(s_InputGetInputString, "LudexEngine.Input::get_inputString()", System::String*())
        OSTREL_ICALL(s_InputGetKeyDownInt, "LudexEngine.Input::GetKeyDownInt(LudexEngine.KeyCode)", bool(int32_t))
        OSTREL_ICALL(s_InputGetMouseButton, "LudexEngine.Input::GetMouseButton(System.Int32)", bool(int32_t))
        OSTREL_ICALL(s_InputGetMouseButtonDown, "LudexEngine.Input::GetMouseButtonDown(System.Int32)", bool(int32_t))
        OSTREL_ICALL(s_InputGetMouseButtonUp, "LudexEngine.Input::GetMouseButtonUp(System.Int32)", bool(int32_t))
        OSTREL_ICALL(s_InputGetAxisRaw, "LudexEngine.Input::GetAxisRaw(System.String)", float(System::String*))
        OSTREL_ICALL(s_InputGetButtonDown, "LudexEngine.Input::GetButtonDown(System.String)", bool(System::String*))
        OSTREL_ICALL(s_InputGetMousePosition, "LudexEngine.Input::get_mousePosition_Injected(LudexEngine.Vector3&)",
            void(Vector3*))
        OSTREL_ICALL(s_InputGetMouseScrollDelta,
            "LudexEngine.Input::get_mouseScrollDelta_Injected(LudexEngine.Vector2&)", void(Vector2*))
        OSTREL_ICALL(s_InputGetMousePresent, "LudexEngine.Input::get_mousePresent()", bool())
        OSTREL_ICALL(s_InputGetTouchSupported, "LudexEngine.Input::get_touchSupported()", bool())
        OSTREL_ICALL(s_InputGetTouchCount, "LudexEngine.Input::get_touchCount()", int32_t())
        OSTREL_ICALL(s_InputGetTouch, "LudexEngine.Input::GetTouch_Injected(System.Int32,LudexEngine.Touch&)",
            void(int32_t, Touch*))
        OSTREL_ICALL(s_InputGetCompositionString, "LudexEngine.Input::get_compositionString()", System::String*())
        OSTREL_ICALL(s_InputGetImeCompositionMode, "LudexEngine.Input::get_imeCompositionMode()", int32_t())
        OSTREL_ICALL(s_InputSetImeCompositionMode,
            "LudexEngine.Input::set_imeCompositionMode(LudexEngine.IMECompositionMode)", void(int32_t))
        OSTREL_ICALL(s_InputGetCompositionCursorPos,
            "LudexEngine.Input::get_compositionCursorPos_Injected(LudexEngine.Vector2&)", void(Vector2*))
        OSTREL_ICALL(s_InputSetCompositionCursorPos,
            "LudexEngine.Input::set_compositionCursorPos_Injected(LudexEngine.Vector2&)", void(Vector2*))
    }

    bool Input::GetKey(int32_t key)
    {
        return s_InputGetKeyInt(key);
    }
    bool Input::GetKeyUp(int32_t key)
    {
        return s_InputGetKeyUpInt(key);
    }
    bool Input::GetKeyDown(int32_t key)
    {
        return s_InputGetKeyDownInt(key);
    }
    float Input::GetAxis(System::String* axisName)
    {
        return s_InputGetAxis(axisName);
    }
    bool Input::GetMouseButton(int32_t button)
    {
        return s_InputGetMouseButton(button);
    }
    bool Input::GetMouseButtonDown(int32_t button)
    {
        return s_InputGetMouseButtonDown(button);
    }
    bool Input::GetMouseButtonUp(int32_t button)
    {
        return s_InputGetMouseButtonUp(button);
    }
    float Input::GetAxisRaw(System::String* axisName)
    {
        return s_InputGetAxisRaw(axisName);
    }
    bool Input::GetButtonDown(System::String* buttonName)
    {
        return s_InputGetButtonDown(buttonName);
    }
    Vector3 Input::get_mousePosition()
    {
        Vector3 result{};
        s_InputGetMousePosition(&result);
        return result;
    }
    Vector2 Input::get_mouseScrollDelta()
    {
        Vector2 result{};
        s_InputGetMouseScrollDelta(&result);
        return result;
    }
    bool Input::get_mousePresent()
    {
        return s_InputGetMousePresent();
    }
    bool Input::get_touchSupported()
    {
        return s_InputGetTouchSupported();
    }
    int32_t Input::get_touchCount()
    {
        return s_InputGetTouchCount();
    }
    Touch Input::GetTouch(int32_t index)
    {
        Touch result{};
        s_InputGetTouch(index, &result);
        return result;
    }
    ostrel::Array<Touch>* Input::get_touches()
    {
        const int32_t count = get_touchCount();
        ostrel::Array<Touch>* touches = ostrel::Array<Touch>::New(count);
        for (int32_t i = 0; i < count; ++i)
            (*touches)[i] = GetTouch(i);
        return touches;
    }
    bool Input::get_anyKeyDown()
    {
        return s_InputGetAnyKeyDown();
    }
    System::String* Input::get_inputString()
    {
        return s_InputGetInputString();
    }
    System::String* Input::get_compositionString()
    {
        return s_InputGetCompositionString();
    }
    int32_t Input::get_imeCompositionMode()
    {
        return s_InputGetImeCompositionMode();
    }
    void Input::set_imeCompositionMode(int32_t value)
    {
        s_InputSetImeCompositionMode(value);
    }
    Vector2 Input::get_compositionCursorPos()
    {
        Vector2 result{};
        s_InputGetCompositionCursorPos(&result);
        return result;
    }
    void Input::set_compositionCursorPos(Vector2 value)
    {
        s_InputSetCompositionCursorPos(&value);
    }
}

OSTREL_NAMESPACE(LudexEngine::InputLegacyModule, "LudexEngine.InputLegacyModule.dll", "LudexEngine")

// clang-format off
OSTREL_STRUCT(LudexEngine::InputLegacyModule::Touch)
{
    OSTREL_FIELD(fingerId, Private)
    OSTREL_FIELD(position, Private)
    OSTREL_FIELD(rawPosition, Private)
    OSTREL_FIELD(deltaPosition, Private)
    OSTREL_FIELD(deltaTime, Private)
    OSTREL_FIELD(tapCount, Private)
    OSTREL_FIELD(phase, Private)
    OSTREL_FIELD(type, Private)
    OSTREL_FIELD(pressure, Private)
    OSTREL_FIELD(maximumPossiblePressure, Private)
    OSTREL_FIELD(radius, Private)
    OSTREL_FIELD(radiusVariance, Private)
    OSTREL_FIELD(altitudeAngle, Private)
    OSTREL_FIELD(azimuthAngle, Private)
    OSTREL_METHODS(get_fingerId, get_position, get_deltaPosition, get_tapCount, get_phase, get_type)
}

OSTREL_CLASS(LudexEngine::InputLegacyModule::Input, System::Object)
{
    OSTREL_METHODS(GetKey, GetKeyUp, GetAxis, get_touches, get_anyKeyDown, get_inputString)
    OSTREL_METHODS(GetKeyDown, GetMouseButton, GetMouseButtonDown, GetMouseButtonUp, GetAxisRaw, GetButtonDown, get_mousePosition,
        get_mouseScrollDelta, get_mousePresent, get_touchSupported, get_touchCount, GetTouch)
    OSTREL_METHODS(get_compositionString, get_imeCompositionMode, set_imeCompositionMode, get_compositionCursorPos,
        set_compositionCursorPos)
}
