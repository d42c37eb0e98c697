// LudexEngine.SystemInfo (device and graphics answers) and LudexEngine.TouchScreenKeyboard (the
// script's handle on the device's on-screen keyboard).
#pragma once

#include "Managed/LudexEngine.CoreModule/Application.h"

namespace LudexEngine
{
    // The legacy texture formats a texture accepts.
    enum class TextureFormat : int32_t
    {
        // The numbers are what crosses to the engine, so an existing one must not be renumbered.
        // They run from 1 to 34, 41 to 53 and 62 to 71; zero is not a format, so a
        // zero-initialized variable is refused by SupportsTextureFormat.
        Alpha8 = 1,
        ARGB4444 = 2,
        RGB24 = 3,
        RGBA32 = 4,
        ARGB32 = 5,
        ARGBFloat = 6,
        RGB565 = 7,
        BGR24 = 8,
        R16 = 9,
        DXT1 = 10,
        DXT3 = 11,
        DXT5 = 12,
        RGBA4444 = 13,
        BGRA32 = 14,
        RHalf = 15,
        RGHalf = 16,
        RGBAHalf = 17,
        RFloat = 18,
        RGFloat = 19,
        RGBAFloat = 20,
        YUY2 = 21,
        RGB9e5Float = 22,
        RGBFloat = 23,
        BC6H = 24,
        BC7 = 25,
        BC4 = 26,
        BC5 = 27,
        DXT1Crunched = 28,
        DXT5Crunched = 29,
        PVRTC_RGB2 = 30,
        PVRTC_RGBA2 = 31,
        PVRTC_RGB4 = 32,
        PVRTC_RGBA4 = 33,
        ETC_RGB4 = 34,
        // Numbering resumes at 41. The values 35 to 40 have no name and count as invalid.
        EAC_R = 41,
        EAC_R_SIGNED = 42,
        EAC_RG = 43,
        EAC_RG_SIGNED = 44,
        ETC2_RGB = 45,
        ETC2_RGBA1 = 46,
        ETC2_RGBA8 = 47,
        ASTC_4x4 = 48,
        ASTC_5x5 = 49,
        ASTC_6x6 = 50,
        ASTC_8x8 = 51,
        ASTC_10x10 = 52,
        ASTC_12x12 = 53,
        // A second gap lies before this value: 54 to 61 are undeclared.
        RG16 = 62,
        R8 = 63,
        ETC_RGB4Crunched = 64,
        ETC2_RGBA8Crunched = 65,
        ASTC_HDR_4x4 = 66,
        ASTC_HDR_5x5 = 67,
        ASTC_HDR_6x6 = 68,
        ASTC_HDR_8x8 = 69,
        ASTC_HDR_10x10 = 70,
        ASTC_HDR_12x12 = 71,
    };

    namespace Experimental::Rendering
    {
        // A graphics format number of the engine's format table (0 none).
        enum class GraphicsFormat : int32_t
        {
            // The only named value. Other format numbers are held by casting, which the fixed
            // 32-bit underlying type permits.
            None = 0,
        };

        // One use per value, not a set of bits: Linear combined with Render would give 1 | 4 = 5,
        // which is Blend. Ask about each use separately. The number 3 is not assigned.
        enum class FormatUsage : int32_t
        {
            Sample = 0,
            Linear = 1,
            Sparse = 2,
            Render = 4,
            Blend = 5,
            GetPixels = 6,
            SetPixels = 7,
            SetPixels32 = 8,
            ReadPixels = 9,
            LoadStore = 10,
            MSAA2x = 11,
            MSAA4x = 12,
            MSAA8x = 13,
        };

        // A general wish rather than a format; SystemInfo::GetGraphicsFormat turns it into a
        // format number.
        enum class DefaultFormat : int32_t
        {
            LDR = 0,
            HDR = 1,
        };

        // Creation options of a texture: a mip chain, a crunch-compressed format.
        enum class TextureCreationFlags : int32_t
        {
            // These are separate bits and can be combined: MipChain with Crunch is 1 | 64 = 65. As
            // a scoped enumeration it needs casts to int32_t for that.
            None = 0,
            MipChain = 1,
            Crunch = 64,
        };
    }

    // Has no fields and only static members, so there is no object to create and no state to keep
    // in step. The getters are plain forwards; the format queries take or return enumeration
    // values that travel to the engine as 32-bit integers.
    struct SystemInfo : System::Object
    {
        static System::String* get_operatingSystem();
        static int32_t get_operatingSystemFamily();
        static System::String* get_processorType();
        static int32_t get_processorFrequency();
        static int32_t get_processorCount();
        static int32_t get_systemMemorySize();
        static System::String* get_deviceUniqueIdentifier();
        static System::String* get_deviceName();
        static System::String* get_deviceModel();
        static int32_t get_deviceType();
        static int32_t get_graphicsMemorySize();
        static System::String* get_graphicsDeviceName();
        static System::String* get_graphicsDeviceVendor();
        static int32_t get_graphicsDeviceID();
        static int32_t get_graphicsDeviceVendorID();
        static int32_t get_graphicsDeviceType();
        static System::String* get_graphicsDeviceVersion();
        static int32_t get_graphicsShaderLevel();
        static int32_t get_copyTextureSupport();
        static int32_t get_supportedRenderTargetCount();
        static int32_t get_maxTextureSize();
        // Answered here without an engine call, so it is true on every device.
        static bool get_constantSupportFlag() { return true; }
        // ArgumentException for a value that is not a texture format.
        static bool SupportsTextureFormat(TextureFormat format);
        static bool IsFormatSupported(Experimental::Rendering::GraphicsFormat format,
            Experimental::Rendering::FormatUsage usage);
        // The result is whatever number the engine returns, so compare it with None or pass it on
        // rather than expecting a named value.
        static Experimental::Rendering::GraphicsFormat GetCompatibleFormat(
            Experimental::Rendering::GraphicsFormat format, Experimental::Rendering::FormatUsage usage);
        static Experimental::Rendering::GraphicsFormat GetGraphicsFormat(Experimental::Rendering::DefaultFormat format);
    };

    // A range of integers: its start and its length.
    struct RangeInt
    {
        // The range covers start up to, but not including, start + length; a length of 0 marks a
        // position with nothing selected.
        int32_t start;
        int32_t length;

        // Stores both numbers unchecked, so a negative range can exist;
        // TouchScreenKeyboard::set_selection is where one is refused. Being an ordinary method, it
        // leaves the structure an aggregate that can be filled with braces.
        void _ctor(int32_t start_, int32_t length_)
        {
            start = start_;
            length = length_;
        }
    };

    enum class TouchScreenKeyboardType : int32_t
    {
        Default = 0,
        ASCIICapable = 1,
        NumbersAndPunctuation = 2,
        URL = 3,
        NumberPad = 4,
        PhonePad = 5,
        NamePhonePad = 6,
        EmailAddress = 7,
        // The value 8 is skipped, so the numbers cannot be derived by counting the names.
        Social = 9,
        Search = 10,
        DecimalPad = 11,
    };

    // What the keyboard constructor hands the engine.
    struct TouchScreenKeyboard_InternalConstructorHelperArguments
    {
        // Every field is 32 bits wide, the flags included, because the engine receives the address
        // of this structure. Changing the order or a width would shift what it reads.
        uint32_t keyboardType;
        uint32_t autocorrection;
        uint32_t multiline;
        uint32_t secure;
        uint32_t alert;
        int32_t characterLimit;
    };

    // Ties a script object to one engine keyboard. Construction obtains the pointer, the instance
    // calls use it, and Destroy or, failing that, the finalizer releases it. Hiding the input and
    // the selection calls work without the pointer.
    struct TouchScreenKeyboard : System::Object
    {
        // Mirrors the engine's numbers, which get_status casts directly to this type.
        enum class Status : int32_t
        {
            Visible = 0,
            Done = 1,
            Canceled = 2,
            LostFocus = 3,
        };

        // Written by the constructor and taken by Destroy. This object owns what it points to, so
        // a copy kept elsewhere may outlive the keyboard.
        System::IntPtr keyboardPtr;
        bool canGetSelection;
        bool canSetSelection;

        void _ctor(System::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline,
            bool secure, bool alert, System::String* textPlaceholder, int32_t characterLimit);
        // Registered as private: scripts open a keyboard, while its release is left to this class.
        void Destroy();
        void Finalize();

        static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType,
            bool autocorrection, bool multiline, bool secure, bool alert, System::String* textPlaceholder,
            int32_t characterLimit);
        static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType,
            bool autocorrection, bool multiline, bool secure, bool alert, System::String* textPlaceholder);
        static TouchScreenKeyboard* Open(System::String* text, TouchScreenKeyboardType keyboardType,
            bool autocorrection, bool multiline, bool secure);

        // Static, so a script can ask before it opens a keyboard; Open itself does not check it.
        static bool get_isSupported();
        // A fixed answer that does not depend on the platform, unlike get_isSupported.
        static bool get_inPlaceEditingAllowed() { return false; }
        System::String* get_text();
        void set_text(System::String* value);
        static void set_hideInput(bool value);
        bool get_active();
        void set_active(bool value);
        bool get_done();
        bool get_wasCanceled();
        Status get_status();
        void set_characterLimit(int32_t value);
        bool get_canGetSelection() { return canGetSelection; }
        bool get_canSetSelection() { return canSetSelection; }
        // Start and length as the engine reports them; they are not compared with the text here,
        // whereas set_selection does check.
        RangeInt get_selection();
        // ArgumentOutOfRangeException when the range is negative or runs past the text.
        void set_selection(RangeInt value);
    };
}
