/*
 * Creates engine textures for the managed texture classes and forwards their property and pixel
 * calls through internal-call stubs. The short constructors fill in defaults and hand over to the
 * fullest ones, which run the base constructor, check the format and then call Internal_Create. An
 * unsupported format is logged and ends construction early, while a refusal by the engine raises
 * an exception. Pixel writes and bilinear reads pass CheckReadable first, so a non-readable
 * texture throws before the engine is reached. The classes add no instance fields, so size, format
 * and pixels are asked of the engine at each call. Tables at the end register the members with the
 * runtime.
 */
#include "Managed/LudexEngine.CoreModule/Texture.h"

#include <string>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/RenderTexture.h"

using namespace ostrel;
using LudexEngine::Experimental::Rendering::GraphicsFormatUtility;

namespace LudexEngine
{
    namespace
    {
        // The last two macro arguments name the engine class and member a stub is bound to, so
        // they follow the engine's spelling and not the C++ method names. The four names ending in
        // _Injected are called with the address of a struct (a Vector2, Color or Rect); the other
        // stubs get plain values, arrays or object pointers.
        LUDEX_ICALL_STUB(s_TextureGetDataWidth, LudexEngine_Texture, GetDataWidth)
        LUDEX_ICALL_STUB(s_TextureGetDataHeight, LudexEngine_Texture, GetDataHeight)
        LUDEX_ICALL_STUB(s_TextureGetIsReadable, LudexEngine_Texture, get_isReadable)
        LUDEX_ICALL_STUB(s_TextureGetWrapMode, LudexEngine_Texture, get_wrapMode)
        LUDEX_ICALL_STUB(s_TextureSetWrapMode, LudexEngine_Texture, set_wrapMode)
        LUDEX_ICALL_STUB(s_TextureSetFilterMode, LudexEngine_Texture, set_filterMode)
        LUDEX_ICALL_STUB(s_TextureGetTexelSize, LudexEngine_Texture, get_texelSize_Injected)

        LUDEX_ICALL_STUB(s_Texture2DCreate, LudexEngine_Texture2D, Internal_CreateImpl)
        LUDEX_ICALL_STUB(s_Texture2DGetIsReadable, LudexEngine_Texture2D, get_isReadable)
        LUDEX_ICALL_STUB(s_Texture2DGetFormat, LudexEngine_Texture2D, get_format)
        LUDEX_ICALL_STUB(s_Texture2DGetWhiteTexture, LudexEngine_Texture2D, get_whiteTexture)
        LUDEX_ICALL_STUB(s_Texture2DGetRawTextureData, LudexEngine_Texture2D, GetRawTextureData)
        LUDEX_ICALL_STUB(s_Texture2DSetPixel, LudexEngine_Texture2D, SetPixelImpl_Injected)
        LUDEX_ICALL_STUB(s_Texture2DSetPixels, LudexEngine_Texture2D, SetPixelsImpl)
        LUDEX_ICALL_STUB(s_Texture2DGetPixelBilinear, LudexEngine_Texture2D, GetPixelBilinearImpl_Injected)
        LUDEX_ICALL_STUB(s_Texture2DApply, LudexEngine_Texture2D, ApplyImpl)
        LUDEX_ICALL_STUB(s_Texture2DResize, LudexEngine_Texture2D, ResizeImpl)
        LUDEX_ICALL_STUB(s_Texture2DResizeWithFormat, LudexEngine_Texture2D, ResizeWithFormatImpl)
        LUDEX_ICALL_STUB(s_Texture2DReadPixels, LudexEngine_Texture2D, ReadPixelsImpl_Injected)

        LUDEX_ICALL_STUB(s_CubemapCreate, LudexEngine_Cubemap, Internal_CreateImpl)
        LUDEX_ICALL_STUB(s_CubemapGetIsReadable, LudexEngine_Cubemap, get_isReadable)
        LUDEX_ICALL_STUB(s_Texture3DCreate, LudexEngine_Texture3D, Internal_CreateImpl)
        LUDEX_ICALL_STUB(s_Texture3DGetIsReadable, LudexEngine_Texture3D, get_isReadable)
        LUDEX_ICALL_STUB(s_Texture2DArrayCreate, LudexEngine_Texture2DArray, Internal_CreateImpl)
        LUDEX_ICALL_STUB(s_Texture2DArrayGetIsReadable, LudexEngine_Texture2DArray, get_isReadable)
        LUDEX_ICALL_STUB(s_CubemapArrayCreate, LudexEngine_CubemapArray, Internal_CreateImpl)
        LUDEX_ICALL_STUB(s_CubemapArrayGetIsReadable, LudexEngine_CubemapArray, get_isReadable)

        void RaiseTextureCreationFailed(const char* kind)
        {
            // kind carries the rest of the sentence and not just a noun: "2DArray texture because
            // of invalid parameters." gives "Failed to create 2DArray texture because of invalid
            // parameters."
            Throw(New<LudexException>(System::String::Concat(NewString("Failed to create "), NewString(kind))));
        }

        // Messages are joined as std::string and converted once at the end, so the joining makes
        // no intermediate managed strings.
        System::String* TextureText(const std::string& text)
        {
            return NewString(text.c_str());
        }

        using CreationFlags = Experimental::Rendering::TextureCreationFlags;

        // The creation flags of a legacy-format constructor: a mip chain unless one level, and the
        // crunch bit where the kind takes it.
        CreationFlags LegacyFlags(int32_t mipCount, TextureFormat format, bool crunchBit)
        {
            // Any count other than 1 sets the mip-chain bit: -1 (all levels), 0 and 5 set it, and
            // only 1 leaves it clear.
            int32_t flags = mipCount != 1 ? int32_t(CreationFlags::MipChain) : 0;
            // crunchBit is true for Texture2D, Texture3D and Texture2DArray, and false for Cubemap
            // and CubemapArray, whose legacy constructors therefore never send Crunch. A crunched
            // format with mipCount -1 yields MipChain and Crunch together when crunchBit is true;
            // with mipCount 1 and crunchBit false it yields 0.
            if (crunchBit && GraphicsFormatUtility::IsCrunchFormat(format))
                flags |= int32_t(CreationFlags::Crunch);
            return CreationFlags(flags);
        }

        // The int32_t result is what makes the bool constructors pick a mip-count overload.
        // Passing the bool on unchanged would select a bool overload again, and the fullest of
        // those would call itself without end.
        int32_t MipCountOf(bool mipChain)
        {
            return mipChain ? -1 : 1;
        }
    }

    // ---- Texture ---------------------------------------------------------------------------------

    int32_t Texture::get_widthImpl()
    {
        // The size is queried on every call, so there is no managed copy to keep in step after a
        // Resize.
        return s_TextureGetDataWidth(this);
    }
    void Texture::set_widthImpl(int32_t)
    {
        // The value is ignored and the call throws. A class must override set_width to accept a
        // new width; the kinds registered below do not, and Texture2D changes its size through
        // Resize instead.
        ThrowNew("System", "NotImplementedException", "The method or operation is not implemented.");
    }
    int32_t Texture::get_heightImpl()
    {
        return s_TextureGetDataHeight(this);
    }
    void Texture::set_heightImpl(int32_t)
    {
        // The height setter fails the same way as the width setter, whatever value it gets.
        ThrowNew("System", "NotImplementedException", "The method or operation is not implemented.");
    }
    bool Texture::get_isReadableImpl()
    {
        // This answer serves texture classes without an override of their own. Texture2D, Cubemap,
        // Texture3D and the two array kinds each replace it with a query of their own engine
        // class.
        return s_TextureGetIsReadable(this);
    }
    TextureWrapMode Texture::get_wrapMode()
    {
        // The cast does not check the range: an integer outside 0 to 3 would come back as a
        // TextureWrapMode without a name.
        return TextureWrapMode(s_TextureGetWrapMode(this));
    }
    void Texture::set_wrapMode(TextureWrapMode value)
    {
        s_TextureSetWrapMode(this, int32_t(value));
    }
    void Texture::set_filterMode(FilterMode value)
    {
        s_TextureSetFilterMode(this, int32_t(value));
    }
    Vector2 Texture::get_texelSize()
    {
        // The engine writes its result through a pointer, so a local is needed. Starting it from
        // {} keeps the returned value defined even if nothing is written.
        Vector2 size = {};
        s_TextureGetTexelSize(this, &size);
        return size;
    }

    // Decides whether a legacy-format constructor may go on to the engine. A supported format
    // gives true silently, a compressed but unsupported one gives true with a warning, and any
    // other unsupported one gives false with an error.
    bool Texture::ValidateFormat(TextureFormat format)
    {
        if (SystemInfo::SupportsTextureFormat(format))
            return true;
        // The name is looked up only after the support test has failed, so the usual path builds
        // no strings.
        const std::string name = ValueText::EnumerationName(format);
        if (GraphicsFormatUtility::IsCompressedTextureFormat(format))
        {
            // A compressed format that the platform lacks is let through, because the texture is
            // decompressed instead. Returning false here would make the constructor stop without
            // creating anything.
            Debug::LogWarning(
                TextureText("'" + name +
                    "' is not supported on this platform. Decompressing texture. Use a texture format "
                    "supported by the platform to avoid the cost of decompression."),
                this);
            return true;
        }
        // An unsupported format that is not compressed has no such fallback. The failure is logged
        // and not thrown, so the caller has to test the result.
        Debug::LogError(TextureText("Texture creation failed. '" + name + "' is not supported on this platform."),
            this);
        return false;
    }

    // Serves the graphics-format constructors, which pass FormatUsage::Sample. Unlike the
    // TextureFormat overload it has no exception for compressed formats, so every unsupported pair
    // of format and usage gives false.
    bool Texture::ValidateFormat(Experimental::Rendering::GraphicsFormat format,
        Experimental::Rendering::FormatUsage usage)
    {
        if (SystemInfo::IsFormatSupported(format, usage))
            return true;
        Debug::LogError(
            TextureText("Texture creation failed. Graphics format " + ValueText::EnumerationName(format) +
                " is not supported for usage " + ValueText::EnumerationName(usage) + " on this platform."),
            this);
        return false;
    }
    // Only builds the exception; throwing it is up to the caller, as CheckReadable does.
    LudexException* Texture::CreateNonReadableException(Texture* texture)
    {
        // A null texture and a null name end the same way: the name is left out and the message
        // begins "Texture '' is not readable". A texture named Grass gives "Texture 'Grass' is not
        // readable".
        System::String* name = texture != nullptr ? Object::GetName(texture) : nullptr;
        System::String* text = NewString("Texture '");
        if (name != nullptr)
            text = System::String::Concat(text, name);
        text = System::String::Concat(text,
            NewString("' is not readable, the texture memory can not be accessed from scripts. You can make the "
                      "texture readable in the Texture Import Settings."));
        return New<LudexException>(text);
    }

    void Texture::CheckReadable()
    {
        // get_isReadable is dispatched, so a Texture2D is judged by its own override and not by
        // the query in Texture. The method returns normally only for a readable texture, which is
        // why callers place it ahead of their engine call.
        if (!get_isReadable())
            Throw(CreateNonReadableException(this));
    }

    // ---- Texture2D -------------------------------------------------------------------------------

    void Texture2D::_ctor(int32_t width, int32_t height)
    {
        // The defaults are RGBA32, all mip levels, linear false and a null native pointer. The
        // legacy flags therefore hold MipChain, since -1 is not 1.
        _ctor(width, height, TextureFormat::RGBA32, GenerateAllMips, false, System::IntPtr{});
    }

    void Texture2D::_ctor(int32_t width, int32_t height, TextureFormat format, bool mipChain)
    {
        // mipChain true becomes -1, meaning all levels, and false becomes 1, a single level for
        // which LegacyFlags leaves MipChain clear.
        _ctor(width, height, format, mipChain ? -1 : 1, false, System::IntPtr{});
    }

    void Texture2D::_ctor(int32_t width, int32_t height, TextureFormat format, int32_t mipCount, bool linear,
        System::IntPtr nativeTexture)
    {
        // The base constructor comes first because it runs the class initialisation of Texture.
        // The shorter constructors leave it to this one, so it is called once per construction.
        // The class name is required, since the _ctor overloads of Texture2D hide the one in
        // Texture.
        Texture::_ctor();
        // On false the managed object exists, but Internal_Create is never called and no exception
        // is raised. The logged error is the only sign of the failure.
        if (!ValidateFormat(format))
            return;
        // The second argument is the reverse of linear, so the default linear false passes true.
        const auto graphicsFormat = GraphicsFormatUtility::GetGraphicsFormat(format, !linear);
        const CreationFlags flags = LegacyFlags(mipCount, format, true);
        // Format and flags are cast here because this Internal_Create takes plain integers. The
        // versions of the other kinds take the enum types and cast only at the stub.
        Internal_Create(this, width, height, mipCount, int32_t(graphicsFormat), int32_t(flags), nativeTexture);
    }

    void Texture2D::Internal_Create(Texture2D* texture, int32_t width, int32_t height, int32_t mipCount, int32_t format,
        int32_t flags, System::IntPtr nativeTexture)
    {
        // The engine reports bad parameters by returning false. Raising an exception here keeps a
        // failed creation from looking like a finished constructor.
        if (!s_Texture2DCreate(texture, width, height, mipCount, format, flags, nativeTexture.value))
            Throw(New<LudexException>(NewString("Failed to create texture because of invalid parameters.")));
    }

    bool Texture2D::get_isReadableImpl()
    {
        return s_Texture2DGetIsReadable(this);
    }
    TextureFormat Texture2D::get_format()
    {
        return TextureFormat(s_Texture2DGetFormat(this));
    }
    Texture2D* Texture2D::get_whiteTexture()
    {
        return s_Texture2DGetWhiteTexture();
    }
    ostrel::Array<uint8_t>* Texture2D::GetRawTextureData()
    {
        return s_Texture2DGetRawTextureData(this);
    }
    void Texture2D::SetPixel(int32_t x, int32_t y, Color color)
    {
        // The check throws for a non-readable texture, so it has to stay ahead of the engine's
        // pixel write.
        CheckReadable();
        // color is a by-value parameter, so the pointer refers to this call's own copy and is
        // valid only until the method returns.
        s_Texture2DSetPixel(this, 0, x, y, &color);
    }
    void Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
        ostrel::Array<Color>* colors, int32_t miplevel)
    {
        CheckReadable();
        s_Texture2DSetPixels(this, x, y, blockWidth, blockHeight, colors, miplevel, 0);
    }
    void Texture2D::SetPixels(ostrel::Array<Color>* colors)
    {
        // A 256 by 128 texture becomes SetPixels(0, 0, 256, 128, colors, 0), a block that covers
        // the whole of level 0. The readability check is left to that overload.
        SetPixels(0, 0, get_width(), get_height(), colors, 0);
    }
    Color Texture2D::GetPixelBilinear(float u, float v)
    {
        CheckReadable();
        Color color = {};
        // The sampled color comes back through the pointer and not as a return value, so the local
        // must outlive the call.
        s_Texture2DGetPixelBilinear(this, 0, u, v, &color);
        return color;
    }
    void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
    {
        // Apply needs a readable texture too, so calling it on one that is no longer readable
        // throws instead of reaching the engine.
        CheckReadable();
        // The bool flags cross to the engine as 1 or 0, as they also do in ReadPixels and in the
        // longer Resize.
        s_Texture2DApply(this, updateMipmaps ? 1 : 0, makeNoLongerReadable ? 1 : 0);
    }
    void Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps)
    {
        CheckReadable();
        // The rectangle goes by address to the local copy; the destination goes as two plain
        // integers.
        s_Texture2DReadPixels(this, &source, destX, destY, recalculateMipMaps ? 1 : 0);
    }
    void Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY)
    {
        // Leaving out the last argument means the mipmaps are recalculated.
        ReadPixels(source, destX, destY, true);
    }
    bool Texture2D::Resize(int32_t width, int32_t height)
    {
        CheckReadable();
        // The engine's answer is returned as it is. Unlike a failed creation, a false here raises
        // nothing, so the caller has to look at it.
        return s_Texture2DResize(this, width, height);
    }
    bool Texture2D::Resize(int32_t width, int32_t height, TextureFormat format, bool hasMipMap)
    {
        CheckReadable();
        // The legacy format is sent as its own number; the ValidateFormat and GetGraphicsFormat
        // steps of the constructors are not part of this path.
        return s_Texture2DResizeWithFormat(this, width, height, int32_t(format), hasMipMap ? 1 : 0);
    }
}

namespace LudexEngine
{
    // ---- Cubemap, Texture3D, Texture2DArray, CubemapArray ----------------------------------------

    void Cubemap::_ctor(int32_t width, TextureConstruction::DefaultFormat format, CreationFlags flags)
    {
        // SystemInfo turns the default format into a concrete GraphicsFormat first, so the result
        // goes through the same support check as a format the caller chose.
        _ctor(width, SystemInfo::GetGraphicsFormat(format), flags);
    }
    void Cubemap::_ctor(int32_t width, GraphicsFormat format, CreationFlags flags)
    {
        // The mip count is -1 whatever bits flags holds.
        _ctor(width, format, flags, GenerateAllMips);
    }
    void Cubemap::_ctor(int32_t width, GraphicsFormat format, CreationFlags flags, int32_t mipCount)
    {
        Texture::_ctor();
        // Graphics formats are checked for sampling only. When the check fails, the constructor
        // returns with the error logged and no engine texture made.
        if (!ValidateFormat(format, Experimental::Rendering::FormatUsage::Sample))
            return;
        // The flags travel as the caller gave them: MipChain is not derived from mipCount here, as
        // LegacyFlags does for legacy formats. The native pointer is null because the
        // graphics-format constructors take none.
        Internal_Create(this, width, mipCount, format, flags, System::IntPtr{});
    }
    void Cubemap::_ctor(int32_t width, TextureFormat format, int32_t mipCount)
    {
        _ctor(width, format, mipCount, System::IntPtr{});
    }
    void Cubemap::_ctor(int32_t width, TextureFormat format, int32_t mipCount, System::IntPtr nativeTexture)
    {
        Texture::_ctor();
        if (!ValidateFormat(format))
            return;
        // The false stands where Texture2D passes !linear, so a legacy format converts here as it
        // would for a Texture2D built with linear true. The second false keeps the crunch bit out.
        Internal_Create(this, width, mipCount, GraphicsFormatUtility::GetGraphicsFormat(format, false),
            LegacyFlags(mipCount, format, false), nativeTexture);
    }
    void Cubemap::_ctor(int32_t width, TextureFormat format, bool mipChain, System::IntPtr nativeTexture)
    {
        _ctor(width, format, MipCountOf(mipChain), nativeTexture);
    }
    void Cubemap::_ctor(int32_t width, TextureFormat format, bool mipChain)
    {
        _ctor(width, format, MipCountOf(mipChain), System::IntPtr{});
    }
    void Cubemap::Internal_Create(Cubemap* texture, int32_t width, int32_t mipCount, GraphicsFormat format,
        CreationFlags flags, System::IntPtr nativeTexture)
    {
        // The enums and the pointer wrapper are reduced to plain values only at this call, so the
        // constructors above stay typed.
        if (!s_CubemapCreate(texture, width, mipCount, int32_t(format), int32_t(flags), nativeTexture.value))
            RaiseTextureCreationFailed("texture because of invalid parameters.");
    }
    bool Cubemap::get_isReadableImpl()
    {
        return s_CubemapGetIsReadable(this);
    }

    void Texture3D::_ctor(int32_t width, int32_t height, int32_t depth, TextureConstruction::DefaultFormat format,
        CreationFlags flags)
    {
        _ctor(width, height, depth, SystemInfo::GetGraphicsFormat(format), flags);
    }
    void Texture3D::_ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, CreationFlags flags)
    {
        _ctor(width, height, depth, format, flags, GenerateAllMips);
    }
    void Texture3D::_ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, CreationFlags flags,
        int32_t mipCount)
    {
        Texture::_ctor();
        if (!ValidateFormat(format, Experimental::Rendering::FormatUsage::Sample))
            return;
        // No native pointer is passed: the engine's create call for 3D textures takes none, and
        // neither do those of the two array kinds.
        Internal_Create(this, width, height, depth, mipCount, format, flags);
    }
    void Texture3D::_ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mipCount)
    {
        Texture::_ctor();
        if (!ValidateFormat(format))
            return;
        // The format converts with false, as for a Cubemap, but crunchBit is true, so a crunched
        // format adds the Crunch flag.
        Internal_Create(this, width, height, depth, mipCount, GraphicsFormatUtility::GetGraphicsFormat(format, false),
            LegacyFlags(mipCount, format, true));
    }
    void Texture3D::_ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain)
    {
        _ctor(width, height, depth, format, MipCountOf(mipChain));
    }
    void Texture3D::Internal_Create(Texture3D* texture, int32_t width, int32_t height, int32_t depth, int32_t mipCount,
        GraphicsFormat format, CreationFlags flags)
    {
        // The message is the same as for a Cubemap or Texture2D, so it does not tell which kind
        // failed.
        if (!s_Texture3DCreate(texture, width, height, depth, mipCount, int32_t(format), int32_t(flags)))
            RaiseTextureCreationFailed("texture because of invalid parameters.");
    }
    bool Texture3D::get_isReadableImpl()
    {
        return s_Texture3DGetIsReadable(this);
    }

    void Texture2DArray::_ctor(int32_t width, int32_t height, int32_t depth, TextureConstruction::DefaultFormat format,
        CreationFlags flags)
    {
        _ctor(width, height, depth, SystemInfo::GetGraphicsFormat(format), flags);
    }
    void Texture2DArray::_ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, CreationFlags flags)
    {
        _ctor(width, height, depth, format, flags, GenerateAllMips);
    }
    void Texture2DArray::_ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, CreationFlags flags,
        int32_t mipCount)
    {
        Texture::_ctor();
        if (!ValidateFormat(format, Experimental::Rendering::FormatUsage::Sample))
            return;
        // Width, height, depth and mipCount are all int32_t, so the compiler would not notice two
        // of them swapped; the order has to match Internal_Create and the stub.
        Internal_Create(this, width, height, depth, mipCount, format, flags);
    }
    void Texture2DArray::_ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t mipCount,
        bool linear)
    {
        Texture::_ctor();
        if (!ValidateFormat(format))
            return;
        // Here the caller decides the conversion: linear true passes false to GetGraphicsFormat,
        // and linear false passes true.
        Internal_Create(this, width, height, depth, mipCount, GraphicsFormatUtility::GetGraphicsFormat(format, !linear),
            LegacyFlags(mipCount, format, true));
    }
    void Texture2DArray::_ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain,
        bool linear)
    {
        _ctor(width, height, depth, format, MipCountOf(mipChain), linear);
    }
    void Texture2DArray::_ctor(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain)
    {
        // linear is fixed to false, so GetGraphicsFormat gets true, the opposite of what the
        // legacy constructors of Cubemap and Texture3D pass.
        _ctor(width, height, depth, format, MipCountOf(mipChain), false);
    }
    void Texture2DArray::Internal_Create(Texture2DArray* texture, int32_t width, int32_t height, int32_t depth,
        int32_t mipCount, GraphicsFormat format, CreationFlags flags)
    {
        // Unlike the Cubemap and Texture3D message, this one names the kind that failed.
        if (!s_Texture2DArrayCreate(texture, width, height, depth, mipCount, int32_t(format), int32_t(flags)))
            RaiseTextureCreationFailed("2DArray texture because of invalid parameters.");
    }
    bool Texture2DArray::get_isReadableImpl()
    {
        return s_Texture2DArrayGetIsReadable(this);
    }

    void CubemapArray::_ctor(int32_t width, int32_t cubemapCount, TextureConstruction::DefaultFormat format,
        CreationFlags flags)
    {
        _ctor(width, cubemapCount, SystemInfo::GetGraphicsFormat(format), flags);
    }
    void CubemapArray::_ctor(int32_t width, int32_t cubemapCount, GraphicsFormat format, CreationFlags flags)
    {
        _ctor(width, cubemapCount, format, flags, GenerateAllMips);
    }
    void CubemapArray::_ctor(int32_t width, int32_t cubemapCount, GraphicsFormat format, CreationFlags flags,
        int32_t mipCount)
    {
        Texture::_ctor();
        if (!ValidateFormat(format, Experimental::Rendering::FormatUsage::Sample))
            return;
        // cubemapCount comes before mipCount, and both are int32_t, so a mix-up would still
        // compile.
        Internal_Create(this, width, cubemapCount, mipCount, format, flags);
    }
    void CubemapArray::_ctor(int32_t width, int32_t cubemapCount, TextureFormat format, int32_t mipCount, bool linear)
    {
        Texture::_ctor();
        if (!ValidateFormat(format))
            return;
        // The conversion follows linear as in Texture2DArray, but the crunch bit is held back as
        // in Cubemap.
        Internal_Create(this, width, cubemapCount, mipCount, GraphicsFormatUtility::GetGraphicsFormat(format, !linear),
            LegacyFlags(mipCount, format, false));
    }
    void CubemapArray::_ctor(int32_t width, int32_t cubemapCount, TextureFormat format, bool mipChain, bool linear)
    {
        _ctor(width, cubemapCount, format, MipCountOf(mipChain), linear);
    }
    void CubemapArray::_ctor(int32_t width, int32_t cubemapCount, TextureFormat format, bool mipChain)
    {
        _ctor(width, cubemapCount, format, MipCountOf(mipChain), false);
    }
    void CubemapArray::Internal_Create(CubemapArray* texture, int32_t width, int32_t cubemapCount, int32_t mipCount,
        GraphicsFormat format, CreationFlags flags)
    {
        if (!s_CubemapArrayCreate(texture, width, cubemapCount, mipCount, int32_t(format), int32_t(flags)))
            RaiseTextureCreationFailed("CubemapArray texture because of invalid parameters.");
    }
    bool CubemapArray::get_isReadableImpl()
    {
        return s_CubemapArrayGetIsReadable(this);
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::TextureWrapMode)
{
    OSTREL_ENUM_VALUES(Repeat, Clamp, Mirror, MirrorOnce)
}

OSTREL_ENUM(LudexEngine::FilterMode)
{
    OSTREL_ENUM_VALUES(Point, Bilinear, Trilinear)
}

// The virtual entries are the members a derived class may replace; each of the five creatable
// kinds below does so for get_isReadable. CheckReadable is not listed, as it only serves the C++
// methods above.
OSTREL_CLASS(LudexEngine::Texture, LudexEngine::Object)
{
    OSTREL_FIELDS(GenerateAllMips)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_VIRTUAL(get_width)
    OSTREL_VIRTUAL(set_width)
    OSTREL_VIRTUAL(get_height)
    OSTREL_VIRTUAL(set_height)
    OSTREL_VIRTUAL(get_isReadable)
    OSTREL_METHODS(get_wrapMode, set_wrapMode, set_filterMode, get_texelSize, CreateNonReadableException)
    OSTREL_OVERLOAD(ValidateFormat, bool(LudexEngine::TextureFormat))
    OSTREL_OVERLOAD(ValidateFormat,
        bool(LudexEngine::Experimental::Rendering::GraphicsFormat, LudexEngine::Experimental::Rendering::FormatUsage))
}

// Overloaded members are registered with their full signature, since the name alone would not say
// which one is meant. Internal_Create is registered as private although the C++ struct leaves it
// public.
OSTREL_CLASS(LudexEngine::Texture2D, LudexEngine::Texture, Sealed)
{
    OSTREL_CTOR(void(int32_t, int32_t))
    OSTREL_CTOR(void(int32_t, int32_t, LudexEngine::TextureFormat, bool))
    OSTREL_CTOR(void(int32_t, int32_t, LudexEngine::TextureFormat, int32_t, bool, System::IntPtr))
    OSTREL_OVERRIDE(get_isReadable)
    OSTREL_METHODS(get_format, get_whiteTexture, GetRawTextureData, SetPixel, GetPixelBilinear)
    OSTREL_OVERLOAD(SetPixels, void(int32_t, int32_t, int32_t, int32_t, ostrel::Array<LudexEngine::Color>*, int32_t))
    OSTREL_OVERLOAD(SetPixels, void(ostrel::Array<LudexEngine::Color>*))
    OSTREL_OVERLOAD(Apply, void(bool, bool))
    OSTREL_OVERLOAD(Apply, void())
    OSTREL_OVERLOAD(Resize, bool(int32_t, int32_t))
    OSTREL_OVERLOAD(Resize, bool(int32_t, int32_t, LudexEngine::TextureFormat, bool))
    OSTREL_OVERLOAD(ReadPixels, void(LudexEngine::Rect, int32_t, int32_t, bool))
    OSTREL_OVERLOAD(ReadPixels, void(LudexEngine::Rect, int32_t, int32_t))
    OSTREL_METHOD(Internal_Create, Private)
}

// The signatures mirror the _ctor overloads in the header. Those that differ only in int32_t
// against bool are separate entries: one takes a mip count, the other a yes or no.
OSTREL_CLASS(LudexEngine::Cubemap, LudexEngine::Texture, Sealed)
{
    OSTREL_CTOR(void(int32_t, LudexEngine::Experimental::Rendering::DefaultFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags))
    OSTREL_CTOR(void(int32_t, LudexEngine::Experimental::Rendering::GraphicsFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags))
    OSTREL_CTOR(void(int32_t, LudexEngine::Experimental::Rendering::GraphicsFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags, int32_t))
    OSTREL_CTOR(void(int32_t, LudexEngine::TextureFormat, int32_t))
    OSTREL_CTOR(void(int32_t, LudexEngine::TextureFormat, int32_t, System::IntPtr))
    OSTREL_CTOR(void(int32_t, LudexEngine::TextureFormat, bool, System::IntPtr))
    OSTREL_CTOR(void(int32_t, LudexEngine::TextureFormat, bool))
    OSTREL_OVERRIDE(get_isReadable)
    OSTREL_METHOD(Internal_Create, Private)
}

OSTREL_CLASS(LudexEngine::Texture3D, LudexEngine::Texture, Sealed)
{
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::Experimental::Rendering::DefaultFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::Experimental::Rendering::GraphicsFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::Experimental::Rendering::GraphicsFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags, int32_t))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::TextureFormat, int32_t))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::TextureFormat, bool))
    OSTREL_OVERRIDE(get_isReadable)
    OSTREL_METHOD(Internal_Create, Private)
}

OSTREL_CLASS(LudexEngine::Texture2DArray, LudexEngine::Texture, Sealed)
{
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::Experimental::Rendering::DefaultFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::Experimental::Rendering::GraphicsFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::Experimental::Rendering::GraphicsFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags, int32_t))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::TextureFormat, int32_t, bool))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::TextureFormat, bool, bool))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::TextureFormat, bool))
    OSTREL_OVERRIDE(get_isReadable)
    OSTREL_METHOD(Internal_Create, Private)
}

// The first two integers are width and cubemapCount; there is no height, unlike in the
// Texture2DArray entries.
OSTREL_CLASS(LudexEngine::CubemapArray, LudexEngine::Texture, Sealed)
{
    OSTREL_CTOR(void(int32_t, int32_t, LudexEngine::Experimental::Rendering::DefaultFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags))
    OSTREL_CTOR(void(int32_t, int32_t, LudexEngine::Experimental::Rendering::GraphicsFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags))
    OSTREL_CTOR(void(int32_t, int32_t, LudexEngine::Experimental::Rendering::GraphicsFormat, LudexEngine::Experimental::Rendering::TextureCreationFlags, int32_t))
    OSTREL_CTOR(void(int32_t, int32_t, LudexEngine::TextureFormat, int32_t, bool))
    OSTREL_CTOR(void(int32_t, int32_t, LudexEngine::TextureFormat, bool, bool))
    OSTREL_CTOR(void(int32_t, int32_t, LudexEngine::TextureFormat, bool))
    OSTREL_OVERRIDE(get_isReadable)
    OSTREL_METHOD(Internal_Create, Private)
}

// Neither a constructor nor a get_isReadable override is registered, so the readability query of
// Texture applies.
OSTREL_CLASS(LudexEngine::LowerResBlitTexture, LudexEngine::Texture, Sealed)
{
    OSTREL_METHOD(LowerResBlitTextureDontStripMe)
}
