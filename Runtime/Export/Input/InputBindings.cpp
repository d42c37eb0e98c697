// The native halves of the legacy LudexEngine.Input internal calls: keys, mouse buttons, axes,
// touches, the mouse and the text-composition state, read from the input manager and the
// platform's touch list. Out-of-range key codes, buttons and touch indices raise ArgumentException.
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Input/GetInput.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Vector3.h"

namespace
{
    // Valid button indices are therefore 0 to 6.
    const int32_t kInputBindingsMouseButtonCount = 7;

    // Key code 0 reads as not pressed; false also for the codes that raise.
    bool InputBindingsIsReadableKey(int32_t key)
    {
        // Both ends are tested, so -1 and kKeyCodeCount itself raise, and kKeyCodeCount - 1 is the
        // last code accepted.
        if (key < 0 || key >= kKeyCodeCount)
            Scripting::RaiseArgumentException("Invalid KeyCode enum.");
        return key != 0;
    }

    // Mouse buttons are stored as keys, so the three mouse calls below reuse the key queries.
    // Button 2 becomes kKeyMouse0 + 2.
    int32_t InputBindingsMouseButtonKey(int32_t button)
    {
        // Without this test a larger index would reach key codes beyond the mouse range and report
        // some other key.
        if (button < 0 || button >= kInputBindingsMouseButtonCount)
            Scripting::RaiseArgumentException("Invalid mouse button index.");
        return kKeyMouse0 + button;
    }

    // The length comes from size() and not from a search for a terminator; an empty text gives a
    // string of length 0.
    ScriptingStringPtr InputBindingsNewString(const core::string& text)
    {
        return ScriptingApi::NewStringWithLength(text.c_str(), int32_t(text.size()));
    }

    // ---- keys, axes and buttons -------------------------------------------------------------

    bool Input_GetKeyInt(int32_t key)
    {
        // The && stops at key code 0, so the input manager is not asked about it. The up and down
        // variants work the same way.
        return InputBindingsIsReadableKey(key) && GetInputManager().GetKey(key);
    }
    bool Input_GetKeyUpInt(int32_t key)
    {
        return InputBindingsIsReadableKey(key) && GetInputManager().GetKeyUp(key);
    }
    bool Input_GetKeyDownInt(int32_t key)
    {
        return InputBindingsIsReadableKey(key) && GetInputManager().GetKeyDown(key);
    }
    float Input_GetAxis(ScriptingStringPtr axisName)
    {
        // The marshaller is a named local so that the converted name lasts through the lookup.
        StringArgumentMarshaller name(axisName);
        return GetInputManager().GetAxis(name.GetString());
    }
    float Input_GetAxisRaw(ScriptingStringPtr axisName)
    {
        StringArgumentMarshaller name(axisName);
        return GetInputManager().GetAxisRaw(name.GetString());
    }
    bool Input_GetButtonDown(ScriptingStringPtr buttonName)
    {
        StringArgumentMarshaller name(buttonName);
        return GetInputManager().GetButtonDown(name.GetString());
    }
    bool Input_GetMouseButton(int32_t button)
    {
        // The button is checked while the argument is evaluated, so a bad index raises before any
        // key state is read.
        return GetInputManager().GetKey(InputBindingsMouseButtonKey(button));
    }
    bool Input_GetMouseButtonDown(int32_t button)
    {
        return GetInputManager().GetKeyDown(InputBindingsMouseButtonKey(button));
    }
    bool Input_GetMouseButtonUp(int32_t button)
    {
        return GetInputManager().GetKeyUp(InputBindingsMouseButtonKey(button));
    }

    // ---- touches ----------------------------------------------------------------------------

    void Input_GetTouch_Injected(int32_t index, Touch* result)
    {
        // The negative test comes first, so the cast to size_t only sees values it can represent.
        // With two touches, indices 0 and 1 pass and 2 raises.
        if (index < 0 || size_t(index) >= GetTouchCount())
            Scripting::RaiseArgumentException("Index out of bounds.");
        // The touch is fetched into a local, so the caller's struct is written only after GetTouch
        // has succeeded.
        Touch touch;
        // The count and the fetch are separate calls, so the fetch has its own failure check even
        // for an index that passed the range test.
        if (!GetTouch(unsigned(index), touch))
            Scripting::RaiseArgumentException("Internal error.");
        *result = touch;
    }

    // ---- properties -------------------------------------------------------------------------

    bool Input_get_anyKeyDown()
    {
        return GetInputManager().GetAnyKeyThisFrame();
    }
    ScriptingStringPtr Input_get_inputString()
    {
        return InputBindingsNewString(GetInputManager().GetInputString());
    }
    void Input_get_mousePosition_Injected(Vector3f* result)
    {
        // Scripts see the position as a three-component vector, so z is filled with 0: (120, 45)
        // arrives as (120, 45, 0).
        const Vector2f position = GetInputManager().GetMousePosition();
        *result = Vector3f(position.x, position.y, 0.0f);
    }
    void Input_get_mouseScrollDelta_Injected(Vector2f* result)
    {
        *result = GetInputManager().GetMouseScrollDelta();
    }
    int32_t Input_get_imeCompositionMode()
    {
        return GetInputManager().GetIMECompositionMode();
    }
    void Input_set_imeCompositionMode(int32_t mode)
    {
        GetInputManager().SetIMECompositionMode(mode);
    }
    ScriptingStringPtr Input_get_compositionString()
    {
        return InputBindingsNewString(GetInputManager().GetCompositionString());
    }
    void Input_get_compositionCursorPos_Injected(Vector2f* result)
    {
        *result = GetInputManager().GetCompositionCursorPos();
    }
    void Input_set_compositionCursorPos_Injected(const Vector2f* value)
    {
        GetInputManager().SetCompositionCursorPos(*value);
    }
    bool Input_get_mousePresent()
    {
        // Mouse presence comes from a free function and not from the input manager, unlike touch
        // support below.
        return IsMousePresent();
    }
    int32_t Input_get_touchCount()
    {
        // This is the same count that bounds Input_GetTouch_Injected, so valid touch indices run
        // from 0 to this value minus 1.
        return int32_t(GetTouchCount());
    }
    bool Input_get_touchSupported()
    {
        return GetInputManager().GetTouchSupported();
    }
}

// The pasted prefix ties the names together: GetKeyInt registers &Input_GetKeyInt, so renaming a
// function means renaming the managed member as well.
#define INPUT_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Input, member, &Input_##member)

INPUT_BINDING(GetKeyInt)
INPUT_BINDING(GetKeyUpInt)
INPUT_BINDING(GetKeyDownInt)
INPUT_BINDING(GetAxis)
INPUT_BINDING(GetAxisRaw)
INPUT_BINDING(GetButtonDown)
INPUT_BINDING(GetMouseButton)
INPUT_BINDING(GetMouseButtonDown)
INPUT_BINDING(GetMouseButtonUp)
INPUT_BINDING(GetTouch_Injected)
INPUT_BINDING(get_anyKeyDown)
INPUT_BINDING(get_inputString)
INPUT_BINDING(get_mousePosition_Injected)
INPUT_BINDING(get_mouseScrollDelta_Injected)
INPUT_BINDING(get_imeCompositionMode)
INPUT_BINDING(set_imeCompositionMode)
INPUT_BINDING(get_compositionString)
INPUT_BINDING(get_compositionCursorPos_Injected)
INPUT_BINDING(set_compositionCursorPos_Injected)
INPUT_BINDING(get_mousePresent)
INPUT_BINDING(get_touchCount)
INPUT_BINDING(get_touchSupported)

#undef INPUT_BINDING
