// The internal calls of LudexEngine.TouchScreenKeyboard. The managed object holds the address of
// the engine's keyboard object; the device has one keyboard, so every call but the constructor,
// the destructor and the character limit acts on that one.
#include "Runtime/Application/ApplicationPlatform.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"

namespace TouchScreenKeyboard_Bindings
{
    // LudexEngine.TouchScreenKeyboard_InternalConstructorHelperArguments as scripts lay it out.
    struct ScriptKeyboardArguments
    {
        // Scripts pass a pointer to this structure, so field order and width must match the
        // managed declaration. Six 4-byte fields make 24 bytes, with characterLimit at offset 20;
        // inserting or resizing a field would shift everything after it.
        uint32_t keyboardType;
        uint32_t autocorrection;
        uint32_t multiline;
        uint32_t secure;
        uint32_t alert;
        int32_t characterLimit;
    };

    // Low 16 bits of the status: 0 visible, 2 cancelled, anything else ended.
    constexpr int32_t kKeyboardStatusMask = 0xFFFF;
    constexpr int32_t kKeyboardStatusCanceled = 2;

    // The returned pointer is what later comes back as the keyboard argument of Internal_Destroy
    // and set_characterLimit. The string parameters arrive as text then placeholder, but the
    // platform call takes the options between them.
    void* TouchScreenKeyboard_InternalConstructorHelper(ScriptKeyboardArguments* arguments, ScriptingStringPtr text,
        ScriptingStringPtr textPlaceholder)
    {
        // This must come before the reads below, which dereference arguments and so rely on the
        // raise not returning.
        if (arguments == nullptr)
            Scripting::RaiseArgumentNullException("arguments");
        StringArgumentMarshaller initial(text);
        StringArgumentMarshaller placeholder(textPlaceholder);
        OnScreenKeyboardOptions options;
        options.keyboardType = int32_t(arguments->keyboardType);
        // The flags travel as 32-bit integers; comparing with zero makes any nonzero value true.
        options.autocorrection = arguments->autocorrection != 0;
        options.multiline = arguments->multiline != 0;
        options.secure = arguments->secure != 0;
        options.alert = arguments->alert != 0;
        options.characterLimit = arguments->characterLimit;
        return GetApplicationPlatform().CreateKeyboard(core::string(initial.GetCStringOrEmpty()), options,
            core::string(placeholder.GetCStringOrEmpty()));
    }

    // A null pointer is accepted and does nothing, so a managed object that holds no keyboard can
    // still be destroyed.
    void Internal_Destroy(void* keyboard)
    {
        if (keyboard != nullptr)
            GetApplicationPlatform().DestroyKeyboard(keyboard);
    }

    ScriptingStringPtr get_text(void*)
    {
        // The local copy keeps the character buffer alive until the managed string has been built
        // from it. The length is passed explicitly and counts bytes, not characters.
        const core::string text = GetApplicationPlatform().GetKeyboardText();
        return ScriptingApi::NewStringWithLength(text.c_str(), int32_t(text.size()));
    }

    void set_text(void*, ScriptingStringPtr value)
    {
        StringArgumentMarshaller text(value);
        GetApplicationPlatform().SetKeyboardText(core::string(text.GetCStringOrEmpty()));
    }

    void set_hideInput(uint8_t hidden)
    {
        GetApplicationPlatform().SetKeyboardInputHidden(hidden != 0);
    }

    uint8_t get_active(void*)
    {
        return GetApplicationPlatform().IsKeyboardActive() ? 1 : 0;
    }

    void set_active(void*, uint8_t active)
    {
        GetApplicationPlatform().SetKeyboardActive(active != 0);
    }

    // This hands scripts the whole status, including bits above the low 16. GetDone and
    // GetWasCanceled mask those bits off before they compare.
    int32_t get_status(void*)
    {
        return GetApplicationPlatform().GetKeyboardStatus();
    }

    // A null keyboard is never done. Otherwise a status of 0x10000 masks to 0 and gives 0, while 1
    // and 2 both give 1, so a cancelled keyboard also counts as done.
    uint8_t GetDone(void* keyboard)
    {
        if (keyboard == nullptr)
            return 0;
        return (GetApplicationPlatform().GetKeyboardStatus() & kKeyboardStatusMask) != 0 ? 1 : 0;
    }

    // Only the masked value 2 counts: 0x10002 masks to 2 and gives 1, while 1 gives 0. A result of
    // 1 here therefore implies that GetDone would give 1 for the same status.
    uint8_t GetWasCanceled(void* keyboard)
    {
        if (keyboard == nullptr)
            return 0;
        return (GetApplicationPlatform().GetKeyboardStatus() & kKeyboardStatusMask) == kKeyboardStatusCanceled ? 1 : 0;
    }

    void set_characterLimit(void* keyboard, int32_t limit)
    {
        GetApplicationPlatform().SetKeyboardCharacterLimit(keyboard, limit);
    }

    void GetSelection(int32_t* start, int32_t* length)
    {
        // The platform fills these locals rather than the caller's addresses, so either output
        // pointer may be null and the other is still written.
        int32_t location = 0;
        int32_t count = 0;
        GetApplicationPlatform().GetKeyboardSelection(location, count);
        if (start != nullptr)
            *start = location;
        if (length != nullptr)
            *length = count;
    }

    void SetSelection(int32_t start, int32_t length)
    {
        GetApplicationPlatform().SetKeyboardSelection(start, length);
    }
}

// One name serves as both the registered member and the function in the namespace, so the two must
// stay spelled alike.
#define LUDEX_KEYBOARD_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_TouchScreenKeyboard, member, &TouchScreenKeyboard_Bindings::member)
LUDEX_KEYBOARD_BINDING(TouchScreenKeyboard_InternalConstructorHelper)
LUDEX_KEYBOARD_BINDING(Internal_Destroy)
LUDEX_KEYBOARD_BINDING(get_text)
LUDEX_KEYBOARD_BINDING(set_text)
LUDEX_KEYBOARD_BINDING(set_hideInput)
LUDEX_KEYBOARD_BINDING(get_active)
LUDEX_KEYBOARD_BINDING(set_active)
LUDEX_KEYBOARD_BINDING(get_status)
LUDEX_KEYBOARD_BINDING(GetDone)
LUDEX_KEYBOARD_BINDING(GetWasCanceled)
LUDEX_KEYBOARD_BINDING(set_characterLimit)
LUDEX_KEYBOARD_BINDING(GetSelection)
LUDEX_KEYBOARD_BINDING(SetSelection)
#undef LUDEX_KEYBOARD_BINDING
