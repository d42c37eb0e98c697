// LudexEngine.Texture and LudexEngine.Texture2D: the managed halves of textures, their
// constructors, format checks and the readability check in front of every pixel member.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/SystemInfo.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    // The numbers cross to and from the engine by plain casts in get_wrapMode and set_wrapMode, so
    // renumbering a member would change the mode that gets set.
    enum class TextureWrapMode : int32_t
    {
        Repeat = 0,
        Clamp = 1,
        Mirror = 2,
        MirrorOnce = 3,
    };

    // set_filterMode sends the number itself to the engine, so these values must stay as they are.
    enum class FilterMode : int32_t
    {
        Point = 0,
        Bilinear = 1,
        Trilinear = 2,
    };

    // Base of the texture kinds below. It holds what they share: size and readability queries,
    // wrap and filter settings, format checks and the readability guard.
    struct Texture : Object
    {
        // Passed as a mip count, -1 asks for all levels. The initialiser matters because short
        // constructors read the field before Texture::_ctor has run the class initialisation.
        static inline int32_t GenerateAllMips = -1;

        // Sets the same value as the initialiser, so a read gives -1 both before and after it has
        // run.
        static void _cctor() { GenerateAllMips = -1; }
        // Creates no engine texture; it only makes sure the class is initialised. The derived
        // constructors call it before they check the format.
        void _ctor() { ostrel::ClassInit<Texture>(); }

        OSTREL_DISPATCH(get_width) int32_t get_widthImpl();
        // Throws in this class; a derived class has to override it to support setting.
        OSTREL_DISPATCH(set_width) void set_widthImpl(int32_t value);
        OSTREL_DISPATCH(get_height) int32_t get_heightImpl();
        OSTREL_DISPATCH(set_height) void set_heightImpl(int32_t value);
        // CheckReadable relies on the dispatch here to reach the override of the actual class.
        OSTREL_DISPATCH(get_isReadable) bool get_isReadableImpl();

        TextureWrapMode get_wrapMode();
        void set_wrapMode(TextureWrapMode value);
        void set_filterMode(FilterMode value);
        Vector2 get_texelSize();

        // A true result does not mean native support: a compressed format that the platform lacks
        // also gives true, with a warning.
        bool ValidateFormat(TextureFormat format);
        // True strictly means that the format is supported for the given usage; otherwise an error
        // is logged.
        bool ValidateFormat(Experimental::Rendering::GraphicsFormat format, Experimental::Rendering::FormatUsage usage);
        // Returns the exception without throwing it, and accepts a null texture.
        static LudexException* CreateNonReadableException(Texture* texture);
        // Raises the non-readable exception unless the texture is readable.
        void CheckReadable();
    };

    // The one kind here with pixel access. Its three constructors end in the longest, which does
    // the checks and the creation.
    struct Texture2D : Texture
    {
        void _ctor(int32_t width, int32_t height);
        void _ctor(int32_t width, int32_t height, TextureFormat format, bool mipChain);
        // mipCount is -1 for all levels or 1 for a single one. linear selects how the legacy
        // format is converted to a graphics format.
        void _ctor(int32_t width, int32_t height, TextureFormat format, int32_t mipCount, bool linear,
            System::IntPtr nativeTexture);

        // Asks the engine's Texture2D member, which replaces the general query of Texture.
        bool get_isReadableImpl();
        TextureFormat get_format();
        static Texture2D* get_whiteTexture();
        ostrel::Array<uint8_t>* GetRawTextureData();
        void SetPixel(int32_t x, int32_t y, Color color);
        void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, ostrel::Array<Color>* colors,
            int32_t miplevel);
        // Covers the whole of level 0, using the current width and height as the block size.
        void SetPixels(ostrel::Array<Color>* colors);
        Color GetPixelBilinear(float u, float v);
        void Apply(bool updateMipmaps, bool makeNoLongerReadable);
        // Updates the mipmaps and passes false for makeNoLongerReadable.
        void Apply() { Apply(true, false); }
        // Reads a rectangle of the active render target into mip 0.
        void ReadPixels(Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps);
        void ReadPixels(Rect source, int32_t destX, int32_t destY);
        bool Resize(int32_t width, int32_t height);
        // Both Resize forms throw on a non-readable texture and return false when the engine does.
        bool Resize(int32_t width, int32_t height, TextureFormat format, bool hasMipMap);

        // Throws if the engine refuses the parameters. Callers validate the format beforehand,
        // since no check happens here.
        static void Internal_Create(Texture2D* texture, int32_t width, int32_t height, int32_t mipCount, int32_t format,
            int32_t flags, System::IntPtr nativeTexture);
    };

    namespace TextureConstruction
    {
        using GraphicsFormat = Experimental::Rendering::GraphicsFormat;
        using DefaultFormat = Experimental::Rendering::DefaultFormat;
        using CreationFlags = Experimental::Rendering::TextureCreationFlags;
    }

    // The other kinds: constructors from a default, graphics or legacy format (the forms with the most
    // arguments do the work, the others fill in defaults) and their readability.
    struct Cubemap : Texture
    {
        using GraphicsFormat = TextureConstruction::GraphicsFormat;
        using CreationFlags = TextureConstruction::CreationFlags;

        void _ctor(int32_t width, TextureConstruction::DefaultFormat format, CreationFlags flags);
        void _ctor(int32_t width, GraphicsFormat format, CreationFlags flags);
        void _ctor(int32_t width, GraphicsFormat format, CreationFlags flags, int32_t mipCount);
        // An int32_t third argument is a number of levels and a bool is a yes or no: 1 asks for
        // one level, while true asks for all of them.
        void _ctor(int32_t width, TextureFormat format, int32_t mipCount);
        // The legacy form that does the work; the other three TextureFormat constructors lead
        // here.
        void _ctor(int32_t width, TextureFormat format, int32_t mipCount, System::IntPtr nativeTexture);
        void _ctor(int32_t width, TextureFormat format, bool mipChain, System::IntPtr nativeTexture);
        void _ctor(int32_t width, TextureFormat format, bool mipChain);
        // Takes one width and no height, and raises an exception when the engine returns false.
        static void Internal_Create(Cubemap* texture, int32_t width, int32_t mipCount, GraphicsFormat format,
            CreationFlags flags, System::IntPtr nativeTexture);
        bool get_isReadableImpl();
    };

    // Two constructors do the work here, one for graphics and one for legacy formats, each taking
    // a mip count.
    struct Texture3D : Texture
    {
        using GraphicsFormat = TextureConstruction::GraphicsFormat;
        using CreationFlags = TextureConstruction::CreationFlags;

        void _ctor(int32_t width, int32_t height, int32_t depth, TextureConstruction::DefaultFormat format,
            CreationFlags flags);
        void _ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, CreationFlags flags);
        void _ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, CreationFlags flags,
            int32_t mipCount);
        // Has no linear parameter; the format converts as it would for a Texture2D with linear
        // true.
        void _ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mipCount);
        void _ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain);
        static void Internal_Create(Texture3D* texture, int32_t width, int32_t height, int32_t depth, int32_t mipCount,
            GraphicsFormat format, CreationFlags flags);
        bool get_isReadableImpl();
    };

    // Takes the same sizes as Texture3D, but its legacy constructors let the caller choose linear.
    struct Texture2DArray : Texture
    {
        using GraphicsFormat = TextureConstruction::GraphicsFormat;
        using CreationFlags = TextureConstruction::CreationFlags;

        void _ctor(int32_t width, int32_t height, int32_t depth, TextureConstruction::DefaultFormat format,
            CreationFlags flags);
        void _ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, CreationFlags flags);
        void _ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, CreationFlags flags,
            int32_t mipCount);
        void _ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mipCount, bool linear);
        void _ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain, bool linear);
        // Uses linear false.
        void _ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain);
        static void Internal_Create(Texture2DArray* texture, int32_t width, int32_t height, int32_t depth,
            int32_t mipCount, GraphicsFormat format, CreationFlags flags);
        bool get_isReadableImpl();
    };

    // Shaped like Texture2DArray, with cubemapCount in place of height and depth.
    struct CubemapArray : Texture
    {
        using GraphicsFormat = TextureConstruction::GraphicsFormat;
        using CreationFlags = TextureConstruction::CreationFlags;

        void _ctor(int32_t width, int32_t cubemapCount, TextureConstruction::DefaultFormat format, CreationFlags flags);
        void _ctor(int32_t width, int32_t cubemapCount, GraphicsFormat format, CreationFlags flags);
        void _ctor(int32_t width, int32_t cubemapCount, GraphicsFormat format, CreationFlags flags, int32_t mipCount);
        // Legacy formats never set the crunch flag here, even when the format is a crunched one.
        void _ctor(int32_t width, int32_t cubemapCount, TextureFormat format, int32_t mipCount, bool linear);
        void _ctor(int32_t width, int32_t cubemapCount, TextureFormat format, bool mipChain, bool linear);
        void _ctor(int32_t width, int32_t cubemapCount, TextureFormat format, bool mipChain);
        // The count of cubemaps goes before the count of mip levels.
        static void Internal_Create(CubemapArray* texture, int32_t width, int32_t cubemapCount, int32_t mipCount,
            GraphicsFormat format, CreationFlags flags);
        bool get_isReadableImpl();
    };

    // The wrapper of the screen's lower-resolution blit target; the empty member is what the engine
    // looks up by name, so that the class stays in the module.
    struct LowerResBlitTexture : Texture
    {
        static void LowerResBlitTextureDontStripMe() {}
    };
}
