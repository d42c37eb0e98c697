// The internal calls of LudexEngine.Texture and LudexEngine.Texture2D: creation for an existing
// managed object, sampler settings, pixel access, reading the active target, resize and apply.
#include <cstring>

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/CubemapTexture.h"
#include "Runtime/Graphics/GeneratedTextures.h"
#include "Runtime/Graphics/LayeredTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/CommonScriptingClasses.h"
#include "Runtime/Scripting/Scripting.h"

namespace Texture2DScripting
{
    // Returns false when the initialiser refuses the size, format or flags. In that case managed
    // never gets a native texture connected, so the caller has to act on the result.
    bool Create(ScriptingObjectPtr managed, int width, int height, int mipCount, GraphicsFormat format,
        uint32_t creationFlags, void* nativeTexture)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset runs before the initialiser so that it cannot undo the values set there.
        texture->Reset();
        if (!texture->InitTextureWithGraphicsFormat(width, height, format, creationFlags, 1, mipCount, nativeTexture))
        {
            // At this point no wrapper is connected yet, so destroying the texture leaves no
            // managed object referring to it.
            Object::DestroyObject(texture);
            return false;
        }
        // The wrapper is connected only once initialisation has succeeded, and before
        // AwakeFromLoad, so the texture already has its managed object when it wakes.
        Scripting::ConnectScriptingWrapperToObject(managed, texture);
        texture->AwakeFromLoad(4);
        return true;
    }

    // The result holds the bytes of the first image only. A 4 by 4 texture at 4 bytes per pixel
    // with a full mip chain has 64 + 16 + 4 = 84 bytes per image, so with two images in the CPU
    // copy the array still has 84 bytes.
    ScriptingArrayPtr GetRawTextureData(Texture2D& texture)
    {
        // The pointer can be null. The size then becomes 0 and the copy below is skipped.
        const SharedTextureData* data = texture.GetSharedTextureData();
        // One image with all its mips, also when the CPU copy holds more images.
        const uint64_t size = data && data->m_ImageCount > 0 ? data->m_ImageSize : 0;
        // The array is sized from the image size and not from m_Data, so its length is right even
        // when the pixel bytes were never allocated. With no image the length is 0.
        ScriptingArrayPtr array = ScriptingApi::NewArray(GetCommonScriptingClasses().byte, 1, intptr_t(size));
        // Without pixels (no CPU copy, or one whose bytes were never allocated) the array stays unfilled.
        if (data && size != 0 && data->m_Data.size() >= size)
            std::memcpy(ScriptingArrayElementPtr(array, 1, 0), data->m_Data.data(), size_t(size));
        else if (!texture.IsReadable())
            LUDEX_LOG_ERROR_OBJECT(texture.GetInstanceID(),
                "Texture needs to be marked as Read/Write to be able to GetRawTextureData in player");
        // The array is returned on each path, also after the error is logged, so callers tell a
        // missing image by a length of 0 and not by null.
        return array;
    }
}

namespace TextureScriptingCreate
{
    // A new native texture for an existing managed object; the initialiser reports why it refuses.
    // A refused texture is destroyed at once, as 2D creation does: left registered without a wrapper,
    // nothing could reach or free it.
    template<class T, class Init>
    bool CreateFor(ScriptingObjectPtr managed, Init&& init)
    {
        // T is named by the caller and cannot be deduced. It picks both the type that is produced
        // and the reference type init receives, so the two cannot differ.
        T* texture = static_cast<T*>(
            Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        // The call to init completes before CreateFor returns, so a lambda that captures its
        // caller's parameters by reference still finds them alive.
        if (!init(*texture))
        {
            Object::DestroyObject(texture);
            return false;
        }
        // This is reached only after init accepted the texture. The order matches
        // Texture2DScripting::Create: connect first, then wake.
        Scripting::ConnectScriptingWrapperToObject(managed, texture);
        texture->AwakeFromLoad(4);
        return true;
    }
}

namespace
{
    // ---- LudexEngine.Texture --------------------------------------------------------------------

    int32_t Texture_GetDataWidth(ScriptingObjectPtr self)
    {
        // ManagedSelf resolves the managed object to its native texture, and GetReference yields a
        // C++ reference, so the member is called with no null test here. The instance calls below
        // follow the same pattern. Going through the base class Texture lets this one function
        // serve the derived kinds too.
        return ManagedSelf<Texture>(self).GetReference().GetDataWidth();
    }
    int32_t Texture_GetDataHeight(ScriptingObjectPtr self)
    {
        return ManagedSelf<Texture>(self).GetReference().GetDataHeight();
    }
    bool Texture_get_isReadable(ScriptingObjectPtr self)
    {
        return ManagedSelf<Texture>(self).GetReference().IsReadable();
    }
    int32_t Texture_get_wrapMode(ScriptingObjectPtr self)
    {
        // Only the U axis is reported. If the axes have different wrap modes, the others do not
        // show in the result.
        return ManagedSelf<Texture>(self).GetReference().GetSettings().m_WrapU;
    }
    void Texture_set_wrapMode(ScriptingObjectPtr self, int32_t mode)
    {
        ManagedSelf<Texture>(self).GetReference().SetWrapMode(mode);
    }
    void Texture_set_filterMode(ScriptingObjectPtr self, int32_t mode)
    {
        ManagedSelf<Texture>(self).GetReference().SetFilterMode(mode);
    }
    // Calls ending in _Injected pass structs through a pointer instead of by value; here the
    // caller supplies the storage that receives the vector.
    void Texture_get_texelSize_Injected(ScriptingObjectPtr self, Vector2f* result)
    {
        *result = ManagedSelf<Texture>(self).GetReference().GetTexelSize();
    }

    // ---- LudexEngine.Texture2D ------------------------------------------------------------------

    int32_t Texture2D_get_format(ScriptingObjectPtr self)
    {
        // This is the TextureFormat value, not the GraphicsFormat used at creation.
        // Texture2D_ResizeImpl feeds the same value back into Resize.
        return ManagedSelf<Texture2D>(self).GetReference().GetTextureFormat();
    }
    ScriptingObjectPtr Texture2D_get_whiteTexture()
    {
        // The built-in texture may be absent, and then scripts get null instead of a wrapper being
        // asked for a null pointer.
        Texture2D* white = GetWhiteTexture();
        return white ? Scripting::GetManagedWrapper(white) : nullptr;
    }
    bool Texture2D_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t width, int32_t height, int32_t mipCount,
        int32_t format, int32_t flags, void* nativeTexture)
    {
        // The holder lives until creation has finished, and the object is taken from it rather
        // than from the raw parameter.
        ScriptingObjectHolder holder(managed);
        // Scripts pass format and flags as signed integers. The cast to uint32_t keeps the bit
        // pattern, so a flag in the top bit survives.
        return Texture2DScripting::Create(holder.Get(), width, height, mipCount, GraphicsFormat(format),
            uint32_t(flags), nativeTexture);
    }
    bool Texture2D_get_isReadable(ScriptingObjectPtr self)
    {
        // Texture2D registers its own get_isReadable beside the one of the base class, so this
        // function is needed although both end in IsReadable.
        return ManagedSelf<Texture2D>(self).GetReference().IsReadable();
    }
    void Texture2D_ApplyImpl(ScriptingObjectPtr self, uint8_t updateMipmaps, uint8_t makeNoLongerReadable)
    {
        // Managed booleans arrive as one byte. Comparing with 0 makes any non-zero byte count as
        // true.
        ManagedSelf<Texture2D>(self).GetReference().Apply(updateMipmaps != 0, makeNoLongerReadable != 0);
    }
    bool Texture2D_ResizeImpl(ScriptingObjectPtr self, int32_t width, int32_t height)
    {
        // The current format and creation flags are both read from the texture before Resize is
        // entered, so the new storage is described by the old settings.
        Texture2D& texture = ManagedSelf<Texture2D>(self).GetReference();
        // The mip chain follows the creation flag alone: mips read from a file are not asked for again.
        const bool mips = (texture.GetCreationFlags() & Texture2D::kMipmapMask) != 0;
        // Only the size changes by request here; Texture2D_ResizeWithFormatImpl is the variant
        // that takes format and mips from the caller.
        return texture.Resize(width, height, texture.GetTextureFormat(), mips);
    }
    void Texture2D_SetPixelImpl_Injected(ScriptingObjectPtr self, int32_t image, int32_t x, int32_t y,
        const ColorRGBAf* color)
    {
        ManagedSelf<Texture2D>(self).GetReference().SetPixel(image, x, y, *color);
    }
    void Texture2D_GetPixelBilinearImpl_Injected(ScriptingObjectPtr self, int32_t image, float u, float v,
        ColorRGBAf* result)
    {
        *result = ManagedSelf<Texture2D>(self).GetReference().GetPixelBilinear(image, u, v);
    }
    bool Texture2D_ResizeWithFormatImpl(ScriptingObjectPtr self, int32_t width, int32_t height, int32_t format,
        uint8_t hasMipmaps)
    {
        // Unlike Texture2D_ResizeImpl, this ignores the creation flag: hasMipmaps alone decides
        // whether a mip chain is requested.
        return ManagedSelf<Texture2D>(self).GetReference().Resize(width, height, format, hasMipmaps != 0);
    }
    void Texture2D_SetPixelsImpl(ScriptingObjectPtr self, int32_t x, int32_t y, int32_t w, int32_t h,
        ScriptingArrayPtr colors, int32_t mip, int32_t image)
    {
        Texture2D& texture = ManagedSelf<Texture2D>(self).GetReference();
        // The view is a named local so that the pointer from data() stays usable until SetPixels
        // has returned.
        BlittableArrayMarshaller<ColorRGBAf> values(colors);
        // The element count is passed beside w and h because a script chooses the array length
        // independently of the region.
        texture.SetPixels(x, y, w, h, int(values.size()), values.data(), mip, image);
    }
    void Texture2D_ReadPixelsImpl_Injected(ScriptingObjectPtr self, const Rectf* source, int32_t destX, int32_t destY,
        uint8_t recalculateMipMaps)
    {
        // Devices that read rows top first need the rows flipped into the texture's bottom-up order.
        const uint32_t flip = GetGraphicsCaps().usesGLReadbackOrder ? 0u : 1u;
        // The casts cut each rectangle field towards zero separately: x 10.7 with width 5.6 reads
        // from column 10 over 5 columns. The last argument packs two switches, bit 0 for the row
        // flip and 0x100 for rebuilding mips, so a flipped read that also rebuilds them passes
        // 0x101.
        ManagedSelf<Texture2D>(self).GetReference().ReadPixels(0, int(source->x), int(source->y), int(source->width),
            int(source->height), destX, destY, flip | (recalculateMipMaps ? 0x100u : 0u));
    }
    ScriptingArrayPtr Texture2D_GetRawTextureData(ScriptingObjectPtr self)
    {
        return Texture2DScripting::GetRawTextureData(ManagedSelf<Texture2D>(self).GetReference());
    }

    // ---- LudexEngine.Cubemap, Texture3D, Texture2DArray, CubemapArray -----------------------------

    bool Cubemap_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t size, int32_t mipCount, int32_t format,
        int32_t flags, void* nativeTexture)
    {
        ScriptingObjectHolder holder(managed);
        // The size is given as both width and height, since cube faces are square. Like 2D
        // creation, and unlike the three kinds below, this accepts an existing native texture.
        return TextureScriptingCreate::CreateFor<Cubemap>(holder.Get(), [&](Cubemap& cube) {
            return cube.InitCubemap(size, size, GraphicsFormat(format), uint32_t(flags), mipCount, nativeTexture);
        });
    }
    bool Cubemap_get_isReadable(ScriptingObjectPtr self)
    {
        return ManagedSelf<Cubemap>(self).GetReference().IsReadable();
    }
    bool Texture3D_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t width, int32_t height, int32_t depth,
        int32_t mipCount, int32_t format, int32_t flags)
    {
        ScriptingObjectHolder holder(managed);
        // The mip count comes before the format in the managed signature but last in InitTexture,
        // so the arguments are reordered here. Both are integers on the script side, and a mix-up
        // there would not be caught by the type system.
        return TextureScriptingCreate::CreateFor<Texture3D>(holder.Get(), [&](Texture3D& volume) {
            return volume.InitTexture(width, height, depth, GraphicsFormat(format), uint32_t(flags), mipCount);
        });
    }
    bool Texture3D_get_isReadable(ScriptingObjectPtr self)
    {
        return ManagedSelf<Texture3D>(self).GetReference().IsReadable();
    }
    bool Texture2DArray_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t width, int32_t height, int32_t depth,
        int32_t mipCount, int32_t format, int32_t flags)
    {
        ScriptingObjectHolder holder(managed);
        // The parameter list is the same as for Texture3D, with depth in the same place; only the
        // type given to CreateFor selects an array instead of a volume.
        return TextureScriptingCreate::CreateFor<Texture2DArray>(holder.Get(), [&](Texture2DArray& array) {
            return array.InitTexture(width, height, depth, GraphicsFormat(format), uint32_t(flags), mipCount);
        });
    }
    bool Texture2DArray_get_isReadable(ScriptingObjectPtr self)
    {
        return ManagedSelf<Texture2DArray>(self).GetReference().IsReadable();
    }
    bool CubemapArray_Internal_CreateImpl(ScriptingObjectPtr managed, int32_t size, int32_t count, int32_t mipCount,
        int32_t format, int32_t flags)
    {
        ScriptingObjectHolder holder(managed);
        // The count is handed on as given, with no multiplication by six faces here.
        return TextureScriptingCreate::CreateFor<CubemapArray>(holder.Get(), [&](CubemapArray& cubes) {
            return cubes.InitTexture(size, size, count, GraphicsFormat(format), uint32_t(flags), mipCount);
        });
    }
    bool CubemapArray_get_isReadable(ScriptingObjectPtr self)
    {
        return ManagedSelf<CubemapArray>(self).GetReference().IsReadable();
    }

    // ---- LudexEngine.Experimental.Rendering.GraphicsFormatUtility -------------------------------

    int32_t GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat(int32_t format, uint8_t sRGB)
    {
        // The sRGB byte selects between the variants of a format, and the resulting enum goes back
        // to scripts as a plain integer.
        return int32_t(GetTextureGraphicsFormat(format, sRGB != 0));
    }
    bool GraphicsFormatUtility_IsCompressedTextureFormat(int32_t format)
    {
        return IsCompressedTextureFormat(format);
    }
}

// The member name is pasted behind the class prefix, so get_wrapMode registers
// &Texture_get_wrapMode. A function above must therefore be named exactly as the managed member
// with its prefix.
#define LUDEX_TEXTURE_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Texture, member, &Texture_##member)
// A separate macro is needed because both classes have members of the same name: get_isReadable
// must resolve to Texture2D_get_isReadable here and to Texture_get_isReadable in the other.
#define LUDEX_TEXTURE2D_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Texture2D, member, &Texture2D_##member)
// A new internal call needs a function above and an entry in this list. An entry without its
// function fails to compile, while a function without an entry is simply not registered.
LUDEX_TEXTURE_BINDING(GetDataWidth)
LUDEX_TEXTURE_BINDING(GetDataHeight)
LUDEX_TEXTURE_BINDING(get_isReadable)
LUDEX_TEXTURE_BINDING(get_wrapMode)
LUDEX_TEXTURE_BINDING(set_wrapMode)
LUDEX_TEXTURE_BINDING(set_filterMode)
LUDEX_TEXTURE_BINDING(get_texelSize_Injected)
LUDEX_TEXTURE2D_BINDING(get_format)
LUDEX_TEXTURE2D_BINDING(get_whiteTexture)
LUDEX_TEXTURE2D_BINDING(Internal_CreateImpl)
LUDEX_TEXTURE2D_BINDING(get_isReadable)
LUDEX_TEXTURE2D_BINDING(ApplyImpl)
LUDEX_TEXTURE2D_BINDING(ResizeImpl)
LUDEX_TEXTURE2D_BINDING(SetPixelImpl_Injected)
LUDEX_TEXTURE2D_BINDING(GetPixelBilinearImpl_Injected)
LUDEX_TEXTURE2D_BINDING(ResizeWithFormatImpl)
LUDEX_TEXTURE2D_BINDING(SetPixelsImpl)
LUDEX_TEXTURE2D_BINDING(GetRawTextureData)
LUDEX_TEXTURE2D_BINDING(ReadPixelsImpl_Injected)
LUDEX_BINDING_REGISTRATION(LudexEngine_Experimental_Rendering_GraphicsFormatUtility,
    GetGraphicsFormat_Native_TextureFormat, &GraphicsFormatUtility_GetGraphicsFormat_Native_TextureFormat)
LUDEX_BINDING_REGISTRATION(LudexEngine_Experimental_Rendering_GraphicsFormatUtility, IsCompressedTextureFormat,
    &GraphicsFormatUtility_IsCompressedTextureFormat)
#define LUDEX_LAYERED_TEXTURE_BINDINGS(Class) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_##Class, Internal_CreateImpl, &Class##_Internal_CreateImpl) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_##Class, get_isReadable, &Class##_get_isReadable)
LUDEX_LAYERED_TEXTURE_BINDINGS(Cubemap)
LUDEX_LAYERED_TEXTURE_BINDINGS(Texture3D)
LUDEX_LAYERED_TEXTURE_BINDINGS(Texture2DArray)
LUDEX_LAYERED_TEXTURE_BINDINGS(CubemapArray)
#undef LUDEX_LAYERED_TEXTURE_BINDINGS
#undef LUDEX_TEXTURE_BINDING
#undef LUDEX_TEXTURE2D_BINDING
