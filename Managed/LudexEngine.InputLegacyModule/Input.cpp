/*
 * Answers input queries by forwarding each one to an internal call and returning its result, with
 * no state cached on this side. Scalars and strings come back directly, while vectors and touches
 * are written by the engine into a local that is then returned by value. Only the touch array is
 * assembled here, from the touch count and the single-touch query. The declarations at the end
 * describe the same types to the managed type system.
 */
#include "Managed/LudexEngine.InputLegacyModule/Input.h"

#include "Managed/InternalCall.h"
#include "Platform/Ostrel/OstrelDeclare.h"

namespace LudexEngine::InputLegacyModule
{
    namespace
    {
        // Each stub ties a local function to an engine entry by class and method name, so the last
        // two arguments must match the engine's spelling exactly. The entries ending in _Injected
        // exchange structs through a pointer; the others pass plain values or object references.
        LUDEX_ICALL_STUB(s_InputGetKeyInt, LudexEngine_Input, GetKeyInt)
        LUDEX_ICALL_STUB(s_InputGetKeyUpInt, LudexEngine_Input, GetKeyUpInt)
        LUDEX_ICALL_STUB(s_InputGetAxis, LudexEngine_Input, GetAxis)
        LUDEX_ICALL_STUB(s_InputGetAnyKeyDown, LudexEngine_Input, get_anyKeyDown)
        LUDEX_ICALL_STUB(s_InputGetInputString, LudexEngine_Input, get_inputString)
        LUDEX_ICALL_STUB(s_InputGetKeyDownInt, LudexEngine_Input, GetKeyDownInt)
        LUDEX_ICALL_STUB(s_InputGetMouseButton, LudexEngine_Input, GetMouseButton)
        LUDEX_ICALL_STUB(s_InputGetMouseButtonDown, LudexEngine_Input, GetMouseButtonDown)
        LUDEX_ICALL_STUB(s_InputGetMouseButtonUp, LudexEngine_Input, GetMouseButtonUp)
        LUDEX_ICALL_STUB(s_InputGetAxisRaw, LudexEngine_Input, GetAxisRaw)
        LUDEX_ICALL_STUB(s_InputGetButtonDown, LudexEngine_Input, GetButtonDown)
        LUDEX_ICALL_STUB(s_InputGetMousePosition, LudexEngine_Input, get_mousePosition_Injected)
        LUDEX_ICALL_STUB(s_InputGetMouseScrollDelta, LudexEngine_Input, get_mouseScrollDelta_Injected)
        LUDEX_ICALL_STUB(s_InputGetMousePresent, LudexEngine_Input, get_mousePresent)
        LUDEX_ICALL_STUB(s_InputGetTouchSupported, LudexEngine_Input, get_touchSupported)
        LUDEX_ICALL_STUB(s_InputGetTouchCount, LudexEngine_Input, get_touchCount)
        LUDEX_ICALL_STUB(s_InputGetTouch, LudexEngine_Input, GetTouch_Injected)
        LUDEX_ICALL_STUB(s_InputGetCompositionString, LudexEngine_Input, get_compositionString)
        LUDEX_ICALL_STUB(s_InputGetImeCompositionMode, LudexEngine_Input, get_imeCompositionMode)
        LUDEX_ICALL_STUB(s_InputSetImeCompositionMode, LudexEngine_Input, set_imeCompositionMode)
        LUDEX_ICALL_STUB(s_InputGetCompositionCursorPos, LudexEngine_Input, get_compositionCursorPos_Injected)
        LUDEX_ICALL_STUB(s_InputSetCompositionCursorPos, LudexEngine_Input, set_compositionCursorPos_Injected)
    }

    bool Input::GetKey(KeyCode key)
    {
        // The engine entry takes a plain integer, so the enum's numeric value is what selects the
        // key; no range check happens here.
        return s_InputGetKeyInt(int32_t(key));
    }
    bool Input::GetKeyUp(KeyCode key)
    {
        return s_InputGetKeyUpInt(int32_t(key));
    }
    bool Input::GetKeyDown(KeyCode key)
    {
        return s_InputGetKeyDownInt(int32_t(key));
    }
    float Input::GetAxis(System::String* axisName)
    {
        // The name goes through as given, null included; any complaint about an unknown axis has
        // to come from the engine.
        return s_InputGetAxis(axisName);
    }
    bool Input::GetMouseButton(int32_t button)
    {
        // The button is an index handed on unchecked; SendMouseEvents uses index 0 for its press,
        // hold and release messages.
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
        // Starting from zeros gives the result a defined value even if the call writes nothing.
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
        // The engine writes straight into this local, so Touch must keep its field order and size:
        // 4 bytes of fingerId, 24 for three vectors, 16 for deltaTime, tapCount, phase and type,
        // and 24 for the last six floats make 68.
        Touch result{};
        s_InputGetTouch(index, &result);
        return result;
    }
    ostrel::Array<Touch>* Input::get_touches()
    {
        // The count is read once, so the array's length and the loop's bound cannot disagree. With
        // a count of 2, the loop fills elements 0 and 1 from GetTouch(0) and GetTouch(1); with 0
        // it does not run.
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
        // The mode is a bare integer and is not checked against the three known values before it
        // is handed over.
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
        // The address is that of the by-value parameter, valid only until this function returns.
        s_InputSetCompositionCursorPos(&value);
    }
}

// Names the assembly and managed namespace for this C++ namespace; CameraRaycastHelper and
// SendMouseEvents share it and declare only their classes.
OSTREL_NAMESPACE(LudexEngine::InputLegacyModule, "LudexEngine.InputLegacyModule.dll", "LudexEngine")

// clang-format off
OSTREL_ENUM(LudexEngine::InputLegacyModule::TouchPhase)
{
    // Listed in the same order as the header's enumerators, 0 to 4.
    OSTREL_ENUM_VALUES(Began, Moved, Stationary, Ended, Canceled)
}
OSTREL_ENUM(LudexEngine::InputLegacyModule::TouchType)
{
    OSTREL_ENUM_VALUES(Direct, Indirect, Stylus)
}

OSTREL_STRUCT(LudexEngine::InputLegacyModule::Touch)
{
    // The fields follow the struct's own order and are private to managed code, which reads them
    // through the six getters declared below; rawPosition, deltaTime and the trailing floats have
    // no getter.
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
