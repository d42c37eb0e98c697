// LudexEngine.SystemInfo and LudexEngine.TouchScreenKeyboard.
#include "Managed/LudexEngine.CoreModule/SystemInfo.h"
#include "Managed/InternalCall.h"

using namespace ostrel;

namespace LudexEngine
{
    namespace
    {
        // Answers script questions about the device and its graphics, and drives the on-screen
        // keyboard, by forwarding to engine functions through the stubs declared here. The device
        // getters keep nothing between calls: each one asks its stub again and returns the answer.
        // The texture format query first checks its argument against the enumeration's metadata. A
        // keyboard object holds an engine pointer that its constructor obtains, most of its
        // instance members pass back, and Destroy gives up, with the finalizer as the fallback.
        // The tables at the end describe the same types to the runtime and have to agree with the
        // header.
        LUDEX_ICALL_STUB(s_SystemInfoGetOperatingSystem, LudexEngine_SystemInfo, GetOperatingSystem)
        LUDEX_ICALL_STUB(s_SystemInfoGetOperatingSystemFamily, LudexEngine_SystemInfo, GetOperatingSystemFamily)
        LUDEX_ICALL_STUB(s_SystemInfoGetProcessorType, LudexEngine_SystemInfo, GetProcessorType)
        LUDEX_ICALL_STUB(s_SystemInfoGetProcessorFrequencyMHz, LudexEngine_SystemInfo, GetProcessorFrequencyMHz)
        LUDEX_ICALL_STUB(s_SystemInfoGetProcessorCount, LudexEngine_SystemInfo, GetProcessorCount)
        LUDEX_ICALL_STUB(s_SystemInfoGetPhysicalMemoryMB, LudexEngine_SystemInfo, GetPhysicalMemoryMB)
        LUDEX_ICALL_STUB(s_SystemInfoGetDeviceUniqueIdentifier, LudexEngine_SystemInfo, GetDeviceUniqueIdentifier)
        LUDEX_ICALL_STUB(s_SystemInfoGetDeviceName, LudexEngine_SystemInfo, GetDeviceName)
        LUDEX_ICALL_STUB(s_SystemInfoGetDeviceModel, LudexEngine_SystemInfo, GetDeviceModel)
        LUDEX_ICALL_STUB(s_SystemInfoGetDeviceType, LudexEngine_SystemInfo, GetDeviceType)
        LUDEX_ICALL_STUB(s_SystemInfoGetGraphicsMemorySize, LudexEngine_SystemInfo, GetGraphicsMemorySize)
        LUDEX_ICALL_STUB(s_SystemInfoGetGraphicsDeviceName, LudexEngine_SystemInfo, GetGraphicsDeviceName)
        LUDEX_ICALL_STUB(s_SystemInfoGetGraphicsDeviceVendor, LudexEngine_SystemInfo, GetGraphicsDeviceVendor)
        LUDEX_ICALL_STUB(s_SystemInfoGetGraphicsDeviceID, LudexEngine_SystemInfo, GetGraphicsDeviceID)
        LUDEX_ICALL_STUB(s_SystemInfoGetGraphicsDeviceVendorID, LudexEngine_SystemInfo, GetGraphicsDeviceVendorID)
        LUDEX_ICALL_STUB(s_SystemInfoGetGraphicsDeviceType, LudexEngine_SystemInfo, GetGraphicsDeviceType)
        LUDEX_ICALL_STUB(s_SystemInfoGetGraphicsDeviceVersion, LudexEngine_SystemInfo, GetGraphicsDeviceVersion)
        LUDEX_ICALL_STUB(s_SystemInfoGetGraphicsShaderLevel, LudexEngine_SystemInfo, GetGraphicsShaderLevel)
        LUDEX_ICALL_STUB(s_SystemInfoGetCopyTextureSupport, LudexEngine_SystemInfo, GetCopyTextureSupport)
        LUDEX_ICALL_STUB(s_SystemInfoSupportedRenderTargetCount, LudexEngine_SystemInfo, SupportedRenderTargetCount)
        LUDEX_ICALL_STUB(s_SystemInfoGetMaxTextureSize, LudexEngine_SystemInfo, GetMaxTextureSize)
        LUDEX_ICALL_STUB(s_SystemInfoSupportsTextureFormatNative, LudexEngine_SystemInfo, SupportsTextureFormatNative)
        LUDEX_ICALL_STUB(s_SystemInfoIsFormatSupported, LudexEngine_SystemInfo, IsFormatSupported)
        LUDEX_ICALL_STUB(s_SystemInfoGetCompatibleFormat, LudexEngine_SystemInfo, GetCompatibleFormat)
        LUDEX_ICALL_STUB(s_SystemInfoGetGraphicsFormat, LudexEngine_SystemInfo, GetGraphicsFormat)

        LUDEX_ICALL_STUB(s_KeyboardConstructorHelper, LudexEngine_TouchScreenKeyboard,
            TouchScreenKeyboard_InternalConstructorHelper)
        LUDEX_ICALL_STUB(s_KeyboardInternalDestroy, LudexEngine_TouchScreenKeyboard, Internal_Destroy)
        LUDEX_ICALL_STUB(s_KeyboardGetText, LudexEngine_TouchScreenKeyboard, get_text)
        LUDEX_ICALL_STUB(s_KeyboardSetText, LudexEngine_TouchScreenKeyboard, set_text)
        LUDEX_ICALL_STUB(s_KeyboardSetHideInput, LudexEngine_TouchScreenKeyboard, set_hideInput)
        LUDEX_ICALL_STUB(s_KeyboardGetActive, LudexEngine_TouchScreenKeyboard, get_active)
        LUDEX_ICALL_STUB(s_KeyboardSetActive, LudexEngine_TouchScreenKeyboard, set_active)
        LUDEX_ICALL_STUB(s_KeyboardGetDone, LudexEngine_TouchScreenKeyboard, GetDone)
        LUDEX_ICALL_STUB(s_KeyboardGetWasCanceled, LudexEngine_TouchScreenKeyboard, GetWasCanceled)
        LUDEX_ICALL_STUB(s_KeyboardGetStatus, LudexEngine_TouchScreenKeyboard, get_status)
        LUDEX_ICALL_STUB(s_KeyboardSetCharacterLimit, LudexEngine_TouchScreenKeyboard, set_characterLimit)
        LUDEX_ICALL_STUB(s_KeyboardGetSelection, LudexEngine_TouchScreenKeyboard, GetSelection)
        LUDEX_ICALL_STUB(s_KeyboardSetSelection, LudexEngine_TouchScreenKeyboard, SetSelection)

        // Platform codes with an on-screen keyboard, as bits above code 8.
        constexpr uint32_t kKeyboardPlatformMask = 0x1821009;

        // Whether the value is one of the enumeration's declared values.
        bool IsDefinedEnumValue(Class* enumClass, int64_t value)
        {
            // The iterator starts null and is advanced by the field call itself, so it must live
            // outside the loop; a null field ends the walk. The search is linear, and a value that
            // is not declared costs a pass over every field.
            void* iterator = nullptr;
            while (OstrelField* field = ostrel_api_class_next_field(enumClass, &iterator))
            {
                // An enumeration's metadata also holds the instance field that stores its value.
                // That one is not a literal and has no constant to read, so it is passed over.
                if ((ostrel_api_field_flags(field) & FA_Literal) == 0)
                    continue;
                // Zeroed for each field because the read goes through an untyped pointer:
                // TextureFormat's constants are 32 bits wide, and the half of this 64-bit variable
                // that such a read leaves alone must not hold stray bits when the comparison is
                // made.
                int64_t constant = 0;
                ostrel_api_field_static_get_value(field, &constant);
                if (constant == value)
                    return true;
            }
            // Reached for a number in a gap of the enumeration as well as one beyond its ends: for
            // TextureFormat, 35 matches nothing because the constants go from 34 to 41.
            return false;
        }
    }

    // ---- SystemInfo ----------------------------------------------------------------------------

    System::String* SystemInfo::get_operatingSystem()
    {
        // Nothing is cached here or in the getters that follow, so a script that reads a value
        // every frame makes an engine call every frame.
        return s_SystemInfoGetOperatingSystem();
    }
    int32_t SystemInfo::get_operatingSystemFamily()
    {
        return s_SystemInfoGetOperatingSystemFamily();
    }
    System::String* SystemInfo::get_processorType()
    {
        return s_SystemInfoGetProcessorType();
    }
    // The unit appears only in the stub's name: the figure is in megahertz, and it is passed on
    // without conversion.
    int32_t SystemInfo::get_processorFrequency()
    {
        return s_SystemInfoGetProcessorFrequencyMHz();
    }
    int32_t SystemInfo::get_processorCount()
    {
        return s_SystemInfoGetProcessorCount();
    }
    // The figure comes from the physical memory query and stays in megabytes; scaling it here
    // would change what every calling script sees.
    int32_t SystemInfo::get_systemMemorySize()
    {
        return s_SystemInfoGetPhysicalMemoryMB();
    }
    System::String* SystemInfo::get_deviceUniqueIdentifier()
    {
        return s_SystemInfoGetDeviceUniqueIdentifier();
    }
    System::String* SystemInfo::get_deviceName()
    {
        return s_SystemInfoGetDeviceName();
    }
    System::String* SystemInfo::get_deviceModel()
    {
        return s_SystemInfoGetDeviceModel();
    }
    // Returned as the engine's plain number, like the operating system family and the graphics
    // device type; no enumeration check or cast happens on this side.
    int32_t SystemInfo::get_deviceType()
    {
        return s_SystemInfoGetDeviceType();
    }
    int32_t SystemInfo::get_graphicsMemorySize()
    {
        return s_SystemInfoGetGraphicsMemorySize();
    }
    System::String* SystemInfo::get_graphicsDeviceName()
    {
        return s_SystemInfoGetGraphicsDeviceName();
    }
    System::String* SystemInfo::get_graphicsDeviceVendor()
    {
        return s_SystemInfoGetGraphicsDeviceVendor();
    }
    int32_t SystemInfo::get_graphicsDeviceID()
    {
        return s_SystemInfoGetGraphicsDeviceID();
    }
    int32_t SystemInfo::get_graphicsDeviceVendorID()
    {
        return s_SystemInfoGetGraphicsDeviceVendorID();
    }
    int32_t SystemInfo::get_graphicsDeviceType()
    {
        return s_SystemInfoGetGraphicsDeviceType();
    }
    System::String* SystemInfo::get_graphicsDeviceVersion()
    {
        return s_SystemInfoGetGraphicsDeviceVersion();
    }
    int32_t SystemInfo::get_graphicsShaderLevel()
    {
        return s_SystemInfoGetGraphicsShaderLevel();
    }
    // An integer rather than a yes or no, so a caller has to interpret the number and not just
    // test it as a flag.
    int32_t SystemInfo::get_copyTextureSupport()
    {
        return s_SystemInfoGetCopyTextureSupport();
    }
    // The engine function behind this one has no Get prefix, unlike its neighbours. The stub is
    // declared with that exact name, so the spelling should not be evened out.
    int32_t SystemInfo::get_supportedRenderTargetCount()
    {
        return s_SystemInfoSupportedRenderTargetCount();
    }
    int32_t SystemInfo::get_maxTextureSize()
    {
        return s_SystemInfoGetMaxTextureSize();
    }

    // Works in two steps: the number is looked up among the declared constants, and only a
    // declared one is put to the engine. A false result therefore means a known format the engine
    // does not support, while an unknown number raises instead.
    bool SystemInfo::SupportsTextureFormat(TextureFormat format)
    {
        // A cast can put any 32-bit number into the enumeration, so the type alone proves nothing.
        // For example, 34 (ETC_RGB4) passes, while 0 and 35 raise the exception.
        if (!IsDefinedEnumValue(DeclaredClassOf<TextureFormat>(), int64_t(format)))
            ThrowNew("System", "ArgumentException",
                "Failed SupportsTextureFormat; format is not a valid TextureFormat");
        return s_SystemInfoSupportsTextureFormatNative(int32_t(format));
    }
    bool SystemInfo::IsFormatSupported(Experimental::Rendering::GraphicsFormat format,
        Experimental::Rendering::FormatUsage usage)
    {
        // No lookup of declared values here, unlike SupportsTextureFormat: GraphicsFormat names
        // only None, so such a check would refuse every real format number. Both arguments reach
        // the engine as they are.
        return s_SystemInfoIsFormatSupported(int32_t(format), int32_t(usage));
    }
    Experimental::Rendering::GraphicsFormat SystemInfo::GetCompatibleFormat(
        Experimental::Rendering::GraphicsFormat format, Experimental::Rendering::FormatUsage usage)
    {
        // The answer may be a number that has no name in GraphicsFormat. The cast is still well
        // defined, because the enumeration has a fixed 32-bit underlying type, and the number can
        // be handed straight back to IsFormatSupported.
        return Experimental::Rendering::GraphicsFormat(
            s_SystemInfoGetCompatibleFormat(int32_t(format), int32_t(usage)));
    }
    Experimental::Rendering::GraphicsFormat SystemInfo::GetGraphicsFormat(Experimental::Rendering::DefaultFormat format)
    {
        // Turns a general choice, LDR or HDR, into the concrete format number the engine picks for
        // it.
        return Experimental::Rendering::GraphicsFormat(s_SystemInfoGetGraphicsFormat(int32_t(format)));
    }

    // ---- TouchScreenKeyboard -------------------------------------------------------------------

    void TouchScreenKeyboard::_ctor(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection,
        bool multiline, bool secure, bool alert, System::String* textPlaceholder, int32_t characterLimit)
    {
        // The structure has no default values, so every field is filled before its address goes to
        // the engine; a field added later must be set here too, or it would carry whatever was on
        // the stack.
        TouchScreenKeyboard_InternalConstructorHelperArguments arguments;
        arguments.keyboardType = uint32_t(keyboardType);
        // Each bool is widened to a full 32-bit 0 or 1, the form the structure's fields have.
        arguments.autocorrection = autocorrection ? 1 : 0;
        arguments.multiline = multiline ? 1 : 0;
        arguments.secure = secure ? 1 : 0;
        arguments.alert = alert ? 1 : 0;
        arguments.characterLimit = characterLimit;
        // The two strings travel beside the structure and not in it. The returned pointer is the
        // object's only link to the engine's keyboard, which the instance calls and Destroy depend
        // on.
        keyboardPtr.value = s_KeyboardConstructorHelper(&arguments, text, textPlaceholder);
    }

    // Releases the engine's keyboard. It serves both an explicit call and the finalizer, so it has
    // to cope with there being no pointer to release.
    void TouchScreenKeyboard::Destroy()
    {
        // The engine is called only for a non-null pointer, and with the local copy that Take
        // returned rather than with the field.
        if (void* keyboard = PlainWrapper::Take(keyboardPtr))
            s_KeyboardInternalDestroy(keyboard);
        // Once the release has been done by hand, the collector need not run Finalize for this
        // object, which would only come back here.
        System::GC::SuppressFinalize(this);
    }

    // The fallback for a keyboard that a script dropped without destroying it. It runs when the
    // collector gets to it, so the moment of release is not predictable.
    void TouchScreenKeyboard::Finalize()
    {
        Destroy();
    }

    // The full form: it makes a new object on each call, and the constructor asks the engine for
    // the keyboard straight away. The shorter forms end up here.
    TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, TouchScreenKeyboardType keyboardType,
        bool autocorrection, bool multiline, bool secure, bool alert, System::String* textPlaceholder,
        int32_t characterLimit)
    {
        return New<TouchScreenKeyboard>(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder,
            characterLimit);
    }
    TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, TouchScreenKeyboardType keyboardType,
        bool autocorrection, bool multiline, bool secure, bool alert, System::String* textPlaceholder)
    {
        // Passes 0 as the character limit.
        return Open(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder, 0);
    }
    TouchScreenKeyboard* TouchScreenKeyboard::Open(System::String* text, TouchScreenKeyboardType keyboardType,
        bool autocorrection, bool multiline, bool secure)
    {
        // Goes directly to the full form with no alert, its own placeholder string and a limit of
        // 0. A change to the defaults of the form above does not reach this one.
        return Open(text, keyboardType, autocorrection, multiline, secure, false, ostrel::NewString(""), 0);
    }

    // Decides from the platform code alone, without asking the engine about a keyboard; no
    // TouchScreenKeyboard object is needed.
    bool TouchScreenKeyboard::get_isSupported()
    {
        // Unsigned arithmetic folds the lower bound into the upper one: code 7 gives 4294967295,
        // which fails the test for 24 just as code 33 does with 25.
        const uint32_t bit = uint32_t(Application::get_platform()) - 8u;
        // The range test must come first, since shifting a 32-bit value by 32 or more is
        // undefined. The mask has bits 0, 3, 12, 17, 23 and 24 set, so codes 8, 11, 20, 25, 31 and
        // 32 give true; code 9 gives bit 1, which is clear. A code above 32 would need a wider
        // limit as well as a mask bit.
        return bit <= 24u && ((kKeyboardPlatformMask >> bit) & 1u) != 0;
    }

    System::String* TouchScreenKeyboard::get_text()
    {
        // SelfOrRaise stands between the stored pointer and the engine call, as in the other
        // members that use it. set_selection also relies on this method to fetch the current text.
        return s_KeyboardGetText(PlainWrapper::SelfOrRaise(keyboardPtr));
    }
    void TouchScreenKeyboard::set_text(System::String* value)
    {
        s_KeyboardSetText(PlainWrapper::SelfOrRaise(keyboardPtr), value);
    }
    void TouchScreenKeyboard::set_hideInput(bool value)
    {
        // No keyboard pointer is passed, so the setting is not tied to one TouchScreenKeyboard
        // object.
        s_KeyboardSetHideInput(value ? 1 : 0);
    }
    bool TouchScreenKeyboard::get_active()
    {
        return s_KeyboardGetActive(PlainWrapper::SelfOrRaise(keyboardPtr));
    }
    void TouchScreenKeyboard::set_active(bool value)
    {
        s_KeyboardSetActive(PlainWrapper::SelfOrRaise(keyboardPtr), value ? 1 : 0);
    }
    bool TouchScreenKeyboard::get_done()
    {
        // Hands over the pointer value itself, without the SelfOrRaise step that get_status takes;
        // get_wasCanceled does the same.
        return s_KeyboardGetDone(keyboardPtr.value);
    }
    bool TouchScreenKeyboard::get_wasCanceled()
    {
        return s_KeyboardGetWasCanceled(keyboardPtr.value);
    }
    TouchScreenKeyboard::Status TouchScreenKeyboard::get_status()
    {
        // The engine's number is cast without a range check, so the values of Status have to stay
        // equal to the engine's.
        return Status(s_KeyboardGetStatus(PlainWrapper::SelfOrRaise(keyboardPtr)));
    }
    void TouchScreenKeyboard::set_characterLimit(int32_t value)
    {
        s_KeyboardSetCharacterLimit(PlainWrapper::SelfOrRaise(keyboardPtr), value);
    }

    RangeInt TouchScreenKeyboard::get_selection()
    {
        // Both parts start at zero and are filled through pointers. The engine call gets no
        // keyboard pointer, so the answer does not depend on which object was asked.
        RangeInt range{0, 0};
        s_KeyboardGetSelection(&range.start, &range.length);
        return range;
    }

    void TouchScreenKeyboard::set_selection(RangeInt value)
    {
        // A negative start or length is refused before the text is asked for.
        bool outside = value.start < 0 || value.length < 0;
        // The text is fetched only for a range that could be valid. This order means a negative
        // range gives the range exception even where get_text would have raised a different one.
        if (!outside)
        {
            System::String* text = get_text();
            // Without text there is no length to compare with, so a null string ends in a null
            // reference exception, not a range exception.
            if (text == nullptr)
                ostrel_aot_throw_null_reference();
            // The sum is made in 64 bits: start 2147483647 with length 1 gives 2147483648 and is
            // refused, where a 32-bit sum would overflow. The end may equal the text's length: for
            // five characters, start 2 with length 3 passes, start 5 with length 0 passes, and
            // start 3 with length 3 is refused.
            outside = int64_t(value.start) + value.length > text->get_Length();
        }
        if (outside)
            ThrowNew("System", "ArgumentOutOfRangeException", "Selection is out of range.\nParameter name: selection");
        // Only a range that lies within the text just read gets this far. As in get_selection, no
        // keyboard pointer goes along.
        s_KeyboardSetSelection(value.start, value.length);
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::TextureFormat)
{
    // Only names are listed; the numbers are those of the enumeration in the header. A format
    // added there belongs here too, since SupportsTextureFormat searches the runtime's description
    // of the type and not the C++ one.
    OSTREL_ENUM_VALUES(Alpha8, ARGB4444, RGB24, RGBA32, ARGB32, ARGBFloat, RGB565, BGR24, R16, DXT1, DXT3, DXT5,
        RGBA4444, BGRA32, RHalf, RGHalf, RGBAHalf, RFloat, RGFloat, RGBAFloat, YUY2, RGB9e5Float, RGBFloat, BC6H, BC7,
        BC4, BC5, DXT1Crunched, DXT5Crunched, PVRTC_RGB2, PVRTC_RGBA2, PVRTC_RGB4)
    OSTREL_ENUM_VALUES(PVRTC_RGBA4, ETC_RGB4, EAC_R, EAC_R_SIGNED, EAC_RG, EAC_RG_SIGNED, ETC2_RGB, ETC2_RGBA1,
        ETC2_RGBA8, ASTC_4x4, ASTC_5x5, ASTC_6x6, ASTC_8x8, ASTC_10x10, ASTC_12x12, RG16, R8, ETC_RGB4Crunched,
        ETC2_RGBA8Crunched, ASTC_HDR_4x4, ASTC_HDR_5x5, ASTC_HDR_6x6, ASTC_HDR_8x8, ASTC_HDR_10x10, ASTC_HDR_12x12)
}

OSTREL_CLASS(LudexEngine::SystemInfo, System::Object, Sealed)
{
    // Bare names are enough because none of these methods is overloaded.
    OSTREL_METHODS(get_operatingSystem, get_operatingSystemFamily, get_processorType, get_processorFrequency,
        get_processorCount, get_systemMemorySize, get_deviceUniqueIdentifier, get_deviceName, get_deviceModel,
        get_deviceType, get_graphicsMemorySize, get_graphicsDeviceName, get_graphicsDeviceVendor, get_graphicsDeviceID,
        get_graphicsDeviceVendorID, get_graphicsDeviceType, get_graphicsDeviceVersion, get_graphicsShaderLevel,
        get_copyTextureSupport, get_supportedRenderTargetCount, get_maxTextureSize, get_constantSupportFlag,
        SupportsTextureFormat, IsFormatSupported, GetCompatibleFormat, GetGraphicsFormat)
}

OSTREL_STRUCT(LudexEngine::RangeInt, Serializable)
{
    // Both fields are exposed by name, and the constructor by its signature, which must match
    // _ctor.
    OSTREL_FIELDS(start, length)
    OSTREL_CTOR(void(int32_t, int32_t))
}

OSTREL_ENUM(LudexEngine::TouchScreenKeyboardType)
{
    OSTREL_ENUM_VALUES(Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad,
        EmailAddress, Social, Search, DecimalPad)
}

OSTREL_STRUCT(LudexEngine::TouchScreenKeyboard_InternalConstructorHelperArguments)
{
    // Listed in the order of the structure's declaration, which is also the layout the engine call
    // receives.
    OSTREL_FIELDS(keyboardType, autocorrection, multiline, secure, alert, characterLimit)
}

OSTREL_ENUM(LudexEngine::TouchScreenKeyboard::Status)
{
    OSTREL_ENUM_VALUES(Visible, Done, Canceled, LostFocus)
}

OSTREL_CLASS(LudexEngine::TouchScreenKeyboard, System::Object, Sealed)
{
    // The constructor and the Open forms are given with full signatures: Open has several
    // overloads, so its name alone would be ambiguous. A changed parameter list must be changed
    // here as well.
    OSTREL_FIELD(keyboardPtr, Internal)
    OSTREL_FIELD(canGetSelection, Private)
    OSTREL_FIELD(canSetSelection, Private)
    OSTREL_CTOR(void(System::String*, LudexEngine::TouchScreenKeyboardType, bool, bool, bool, bool, System::String*,
        int32_t))
    OSTREL_METHOD(Destroy, Private)
    OSTREL_FINALIZER(Finalize)
    OSTREL_STATIC_OVERLOAD(Open, LudexEngine::TouchScreenKeyboard*(System::String*,
        LudexEngine::TouchScreenKeyboardType, bool, bool, bool, bool, System::String*, int32_t))
    OSTREL_STATIC_OVERLOAD(Open, LudexEngine::TouchScreenKeyboard*(System::String*,
        LudexEngine::TouchScreenKeyboardType, bool, bool, bool, bool, System::String*))
    OSTREL_STATIC_OVERLOAD(Open, LudexEngine::TouchScreenKeyboard*(System::String*,
        LudexEngine::TouchScreenKeyboardType, bool, bool, bool))
    OSTREL_METHODS(get_isSupported, get_inPlaceEditingAllowed, get_text, set_text, set_hideInput, get_active,
        set_active, get_done, get_wasCanceled, get_status, set_characterLimit, get_canGetSelection,
        get_canSetSelection, get_selection, set_selection)
}
