/*
 * Creates and configures the engine's native render textures on behalf of managed code.
 * Constructors that take sizes funnel into Initialize, while the descriptor and copy constructors
 * validate a descriptor, create the native object and apply the descriptor themselves. On both
 * routes the base constructor runs first and the native create comes before any setter, because
 * the setters act on the native object. A RenderTextureFormat is first turned into a graphics
 * format the platform can render to. Size and descriptor are read back from the engine rather than
 * stored here, and the tables at the end register the types and their overloads.
 */
#include "Managed/LudexEngine.CoreModule/RenderTexture.h"

#include <cstring>
#include <string>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Graphics.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

using namespace ostrel;

namespace LudexEngine
{
    using Experimental::Rendering::DefaultFormat;
    using Experimental::Rendering::FormatUsage;
    using Experimental::Rendering::GraphicsFormat;
    using Experimental::Rendering::GraphicsFormatUtility;

    namespace
    {
        // Each stub ties a local name to an engine class and method, with the dots of the class
        // name written as underscores. The wrappers below turn enums into int32_t and bool
        // arguments into 0 or 1 before the call.
        LUDEX_ICALL_STUB(s_RTGetWidth, LudexEngine_RenderTexture, get_width)
        LUDEX_ICALL_STUB(s_RTSetWidth, LudexEngine_RenderTexture, set_width)
        LUDEX_ICALL_STUB(s_RTGetHeight, LudexEngine_RenderTexture, get_height)
        LUDEX_ICALL_STUB(s_RTSetHeight, LudexEngine_RenderTexture, set_height)
        LUDEX_ICALL_STUB(s_RTSetGraphicsFormat, LudexEngine_RenderTexture, set_graphicsFormat)
        LUDEX_ICALL_STUB(s_RTSetSRGBReadWrite, LudexEngine_RenderTexture, SetSRGBReadWrite)
        LUDEX_ICALL_STUB(s_RTInternalCreate, LudexEngine_RenderTexture, Internal_Create)
        LUDEX_ICALL_STUB(s_RTSetDescriptor, LudexEngine_RenderTexture, SetRenderTextureDescriptor_Injected)
        LUDEX_ICALL_STUB(s_RTGetDescriptor, LudexEngine_RenderTexture, GetDescriptor_Injected)
        LUDEX_ICALL_STUB(s_RTSetDepth, LudexEngine_RenderTexture, set_depth)
        LUDEX_ICALL_STUB(s_FormatOfRenderTextureFormat, LudexEngine_Experimental_Rendering_GraphicsFormatUtility,
            GetGraphicsFormat_Native_RenderTextureFormat)
        LUDEX_ICALL_STUB(s_IsSRGBFormat, LudexEngine_Experimental_Rendering_GraphicsFormatUtility, IsSRGBFormat)
        LUDEX_ICALL_STUB(s_FormatOfTextureFormat, LudexEngine_Experimental_Rendering_GraphicsFormatUtility,
            GetGraphicsFormat_Native_TextureFormat)
        LUDEX_ICALL_STUB(s_IsCompressedTextureFormat, LudexEngine_Experimental_Rendering_GraphicsFormatUtility,
            IsCompressedTextureFormat)

        constexpr int32_t kDepthBufferBits[3] = {0, 16, 24};

        // The message and the descriptor field it names.
        [[noreturn]] void RaiseDescriptorArgument(const std::string& message, const char* field)
        {
            // Yields the usual .NET wording, for example a second line "Parameter name:
            // desc.width". The joined string is a temporary that lives until the end of this
            // statement, so c_str() stays valid during the call.
            ThrowNew("System", "ArgumentException", (message + "\nParameter name: desc." + field).c_str());
        }
    }

    // ---- GraphicsFormatUtility --------------------------------------------------------------------

    GraphicsFormat GraphicsFormatUtility::GetGraphicsFormat(TextureFormat format, bool isSRGB)
    {
        return GraphicsFormat(s_FormatOfTextureFormat(int32_t(format), isSRGB ? 1 : 0));
    }
    GraphicsFormat GraphicsFormatUtility::GetGraphicsFormat(RenderTextureFormat format, bool isSRGB)
    {
        return GraphicsFormat(s_FormatOfRenderTextureFormat(int32_t(format), isSRGB ? 1 : 0));
    }
    bool GraphicsFormatUtility::IsCompressedTextureFormat(TextureFormat format)
    {
        return s_IsCompressedTextureFormat(int32_t(format));
    }
    GraphicsFormat GraphicsFormatUtility::GetGraphicsFormat(RenderTextureFormat format,
        RenderTextureReadWrite readWrite)
    {
        // The default mode writes sRGB exactly when the project renders in linear colour space.
        const bool srgb = readWrite == RenderTextureReadWrite::sRGB ||
            (readWrite == RenderTextureReadWrite::Default && QualitySettings::get_activeColorSpace() == 1);
        // Linear gives false whatever the project setting. With active colour space 0, Default
        // therefore asks for the same format as Linear; with 1 it asks for the same as sRGB.
        return GetGraphicsFormat(format, srgb);
    }
    bool GraphicsFormatUtility::IsSRGBFormat(GraphicsFormat format)
    {
        return s_IsSRGBFormat(int32_t(format));
    }

    // ---- RenderTextureDescriptor ------------------------------------------------------------------

    void RenderTextureDescriptor::_ctor(int32_t width_, int32_t height_, GraphicsFormat format, int32_t depthBufferBits,
        int32_t mipCount_)
    {
        // Clears from byte 16 to the end; the first 16 bytes keep their old contents until the
        // assignments below overwrite them. A field added to the structure has to fall in the
        // cleared part or be assigned here.
        std::memset(reinterpret_cast<uint8_t*>(this) + 16, 0, sizeof(*this) - 16);
        width = width_;
        height = height_;
        msaaSamples = 1;
        volumeDepth = 1;
        mipCount = mipCount_;
        graphicsFormat = format;
        // Stores a table index, not a bit count, and rounds up to the next entry with 24 as the
        // ceiling: 0 gives index 0, 1 to 16 give index 1, and 17 or more give index 2, so a
        // request for 32 reads back as 24.
        depthBufferBitsIndex = depthBufferBits <= 0 ? 0 : (depthBufferBits <= 16 ? 1 : 2);
        dimension = 2;
        shadowSamplingMode = 2;
        vrUsage = 0;
        // 130 is 128 + 2, so the bit of value 4 starts clear and the test below decides it: flags
        // end as 134 for an sRGB format and 130 for any other.
        flags = 130;
        if (GraphicsFormatUtility::IsSRGBFormat(format))
            flags |= 4;
        memoryless = 0;
    }
    int32_t RenderTextureDescriptor::get_depthBufferBits()
    {
        // The index is an ordinary field that the engine or managed code can fill, so it is
        // checked before it is used on the three-entry table.
        if (depthBufferBitsIndex < 0 || depthBufferBitsIndex > 2)
            ThrowNew("System", "IndexOutOfRangeException", "Index was outside the bounds of the array.");
        // Reverses the mapping in the constructor: index 1 gives 16 and index 2 gives 24.
        return kDepthBufferBits[depthBufferBitsIndex];
    }

    // ---- RenderTexture ----------------------------------------------------------------------------

    void RenderTexture::ValidateRenderTextureDesc(RenderTextureDescriptor desc)
    {
        // The checks run in a fixed order and the first failure throws, so a descriptor with both
        // an unsupported format and a zero width reports graphicsFormat.
        if (!SystemInfo::IsFormatSupported(desc.graphicsFormat, FormatUsage::Render))
        {
            const std::string text = "RenderTextureDesc graphicsFormat must be a supported GraphicsFormat. " +
                ValueText::EnumerationName(desc.graphicsFormat) + " is not supported.";
            RaiseDescriptorArgument(text, "graphicsFormat");
        }
        if (desc.width <= 0)
            RaiseDescriptorArgument("RenderTextureDesc width must be greater than zero.", "width");
        if (desc.height <= 0)
            RaiseDescriptorArgument("RenderTextureDesc height must be greater than zero.", "height");
        if (desc.volumeDepth <= 0)
            RaiseDescriptorArgument("RenderTextureDesc volumeDepth must be greater than zero.", "volumeDepth");
        // Only these four counts pass; 0, 3 and 16 are rejected.
        if (desc.msaaSamples != 1 && desc.msaaSamples != 2 && desc.msaaSamples != 4 && desc.msaaSamples != 8)
            RaiseDescriptorArgument("RenderTextureDesc msaaSamples must be 1, 2, 4, or 8.", "msaaSamples");
        // An index outside 0 to 2 throws IndexOutOfRangeException inside the getter, so that
        // failure does not surface as an ArgumentException like the others.
        const int32_t bits = desc.get_depthBufferBits();
        if (bits != 0 && bits != 16 && bits != 24)
            RaiseDescriptorArgument("RenderTextureDesc depthBufferBits must be 0, 16, or 24.", "depthBufferBits");
    }

    // Resolves a requested format to one usable as a render target. A substitution is logged as a
    // warning and not thrown, so the caller goes on with a format that may differ from the one it
    // asked for.
    GraphicsFormat RenderTexture::GetCompatibleFormat(RenderTextureFormat format, RenderTextureReadWrite readWrite)
    {
        const GraphicsFormat requested = GraphicsFormatUtility::GetGraphicsFormat(format, readWrite);
        const GraphicsFormat compatible = SystemInfo::GetCompatibleFormat(requested, FormatUsage::Render);
        // Equal values mean the request is supported as it stands, and nothing is logged.
        if (requested != compatible)
        {
            const std::string text = "'" + ValueText::EnumerationName(requested) +
                "' is not supported. RenderTexture::GetTemporary fallbacks to " +
                ValueText::EnumerationName(compatible) +
                " format on this platform. Use 'SystemInfo.IsFormatSupported' C# API to check format support.";
            Debug::LogWarning(NewString(text.c_str()));
        }
        return compatible;
    }

    void RenderTexture::_ctor()
    {
        // Runs the base constructor only. No native render texture is created, unlike in the
        // descriptor constructor below.
        Texture::_ctor();
    }
    void RenderTexture::_ctor(RenderTextureDescriptor desc)
    {
        Texture::_ctor();
        // Validated before the native create, so a bad descriptor throws while there is no native
        // object yet.
        ValidateRenderTextureDesc(desc);
        s_RTInternalCreate(this);
        // Must follow the create, since it writes to the native object. It validates the
        // descriptor again, as it does for outside callers.
        set_descriptor(desc);
    }
    void RenderTexture::_ctor(RenderTexture* source)
    {
        Texture::_ctor();
        // Has to come before get_descriptor, which needs a real source. The exception names the
        // parameter textureToCopy, not source.
        if (Object::op_Equality(source, nullptr))
            ThrowNew("System", "ArgumentNullException", "Value cannot be null.\nParameter name: textureToCopy");
        // Only the description is taken over, such as size, format and depth; the source's pixels
        // are not copied.
        const RenderTextureDescriptor desc = source->get_descriptor();
        ValidateRenderTextureDesc(desc);
        s_RTInternalCreate(this);
        set_descriptor(desc);
    }
    void RenderTexture::_ctor(int32_t width, int32_t height, int32_t depth, DefaultFormat format)
    {
        // Resolves LDR or HDR to a concrete graphics format, then continues in the GraphicsFormat
        // constructor.
        _ctor(width, height, depth, SystemInfo::GetGraphicsFormat(format));
    }
    void RenderTexture::_ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format)
    {
        // The 0 is a placeholder: with the flag false, Initialize never reads the mip count.
        Initialize(width, height, depth, format, 0, false);
    }
    void RenderTexture::_ctor(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount)
    {
        // The flag is separate from the count, so even a mipCount of 0 is passed on to the
        // descriptor.
        Initialize(width, height, depth, format, mipCount, true);
    }
    void RenderTexture::_ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format,
        RenderTextureReadWrite readWrite)
    {
        // The substitution happens before any native object exists, so Initialize receives the
        // format that was settled on.
        _ctor(width, height, depth, GetCompatibleFormat(format, readWrite));
    }
    void RenderTexture::_ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format)
    {
        _ctor(width, height, depth, format, RenderTextureReadWrite::Default);
    }
    void RenderTexture::_ctor(int32_t width, int32_t height, int32_t depth)
    {
        // Start of the longest chain: format and read/write mode both Default, then
        // GetCompatibleFormat, then the GraphicsFormat constructor and Initialize.
        _ctor(width, height, depth, RenderTextureFormat::Default, RenderTextureReadWrite::Default);
    }
    void RenderTexture::_ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format,
        int32_t mipCount)
    {
        // With a mip count there is no read/write parameter, so the sRGB choice follows the
        // project's colour space.
        _ctor(width, height, depth, GetCompatibleFormat(format, RenderTextureReadWrite::Default), mipCount);
    }

    void RenderTexture::Initialize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format,
        int32_t mipCount, bool withMipCount)
    {
        Texture::_ctor();
        // On an unusable format this returns without throwing and before the native create, so the
        // managed object exists but has no render texture behind it.
        if (!ValidateFormat(format, FormatUsage::Render))
            return;
        // The setters below write to the native object, so none of them may move above this call.
        s_RTInternalCreate(this);
        set_width(width);
        set_height(height);
        set_depth(depth);
        set_graphicsFormat(format);
        // There is no separate setter for the mip count here, so it goes in through a full
        // descriptor, applied after the single properties and repeating their values.
        if (withMipCount)
        {
            RenderTextureDescriptor desc = {};
            // Depth passes through the index table here: a depth of 32 reaches set_depth as 32,
            // but the descriptor built from it reports 24.
            desc._ctor(width, height, format, depth, mipCount);
            // Validates as well, so on this path a width or height of 0 or less throws, with the
            // native object already created.
            set_descriptor(desc);
        }
        // Comes last so that the sRGB state follows the format on both paths, whether or not a
        // descriptor was applied.
        SetSRGBReadWrite(GraphicsFormatUtility::IsSRGBFormat(format));
    }

    int32_t RenderTexture::get_widthImpl()
    {
        // Body behind the dispatched get_width. The engine holds the value, so each read is a
        // native call.
        return s_RTGetWidth(this);
    }
    void RenderTexture::set_widthImpl(int32_t value)
    {
        s_RTSetWidth(this, value);
    }
    int32_t RenderTexture::get_heightImpl()
    {
        return s_RTGetHeight(this);
    }
    void RenderTexture::set_heightImpl(int32_t value)
    {
        s_RTSetHeight(this, value);
    }
    RenderTextureDescriptor RenderTexture::get_descriptor()
    {
        // Zeroed first, so a field the engine does not write reads as 0 and not as stack garbage.
        RenderTextureDescriptor desc = {};
        s_RTGetDescriptor(this, &desc);
        return desc;
    }
    void RenderTexture::set_descriptor(RenderTextureDescriptor desc)
    {
        ValidateRenderTextureDesc(desc);
        // Passes the address of this function's own copy, which is gone once the call returns.
        s_RTSetDescriptor(this, &desc);
    }
    void RenderTexture::set_depth(int32_t bits)
    {
        s_RTSetDepth(this, bits);
    }
    void RenderTexture::set_graphicsFormat(GraphicsFormat format)
    {
        s_RTSetGraphicsFormat(this, int32_t(format));
    }
    void RenderTexture::SetSRGBReadWrite(bool srgb)
    {
        s_RTSetSRGBReadWrite(this, srgb ? 1 : 0);
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::Experimental::Rendering, "LudexEngine.CoreModule.dll",
    "LudexEngine.Experimental.Rendering")

OSTREL_ENUM(LudexEngine::Experimental::Rendering::GraphicsFormat)
{
    OSTREL_ENUM_VALUES(None)
}

// Enumerators are listed by name without values, so the numbers come from the enum's declaration;
// one added there has to be added here as well.
OSTREL_ENUM(LudexEngine::Experimental::Rendering::FormatUsage)
{
    OSTREL_ENUM_VALUES(Sample, Linear, Sparse, Render, Blend, GetPixels, SetPixels, SetPixels32, ReadPixels,
        LoadStore, MSAA2x, MSAA4x, MSAA8x)
}

OSTREL_ENUM(LudexEngine::Experimental::Rendering::DefaultFormat)
{
    OSTREL_ENUM_VALUES(LDR, HDR)
}

OSTREL_ENUM(LudexEngine::RenderTextureFormat)
{
    OSTREL_ENUM_VALUES(ARGB32, Depth, ARGBHalf, Shadowmap, RGB565, ARGB4444, ARGB1555, Default, ARGB2101010,
        DefaultHDR, ARGB64, ARGBFloat, RGFloat, RGHalf, RFloat, RHalf, R8, ARGBInt, RGInt, RInt, BGRA32,
        RGB111110Float, RG32, RGBAUShort, RG16, R16)
}

OSTREL_ENUM(LudexEngine::RenderTextureReadWrite)
{
    OSTREL_ENUM_VALUES(Default, Linear, sRGB)
}

OSTREL_ENUM(LudexEngine::Experimental::Rendering::TextureCreationFlags)
{
    OSTREL_ENUM_VALUES(None, MipChain, Crunch)
}

OSTREL_CLASS(LudexEngine::Experimental::Rendering::GraphicsFormatUtility, System::Object, Sealed)
{
    // Three overloads share one name, so each is registered by its full signature; IsSRGBFormat
    // and the others below need only a name.
    OSTREL_STATIC_OVERLOAD(GetGraphicsFormat,
        LudexEngine::Experimental::Rendering::GraphicsFormat(LudexEngine::TextureFormat, bool))
    OSTREL_STATIC_OVERLOAD(GetGraphicsFormat,
        LudexEngine::Experimental::Rendering::GraphicsFormat(LudexEngine::RenderTextureFormat, bool))
    OSTREL_STATIC_OVERLOAD(GetGraphicsFormat, LudexEngine::Experimental::Rendering::GraphicsFormat(
        LudexEngine::RenderTextureFormat, LudexEngine::RenderTextureReadWrite))
    OSTREL_METHODS(IsSRGBFormat, IsCompressedTextureFormat, IsCrunchFormat)
}

OSTREL_STRUCT(LudexEngine::RenderTextureDescriptor)
{
    // The depth is registered as depthBufferBitsIndex, so code that goes through the fields sees
    // 0, 1 or 2 and needs get_depthBufferBits for the bit count.
    OSTREL_FIELDS(width, height, msaaSamples, volumeDepth, mipCount, graphicsFormat, depthBufferBitsIndex, dimension,
        shadowSamplingMode, vrUsage, flags, memoryless)
    OSTREL_CTOR(void(int32_t, int32_t, LudexEngine::Experimental::Rendering::GraphicsFormat, int32_t, int32_t))
    OSTREL_METHODS(get_depthBufferBits)
}

OSTREL_CLASS(LudexEngine::RenderTexture, LudexEngine::Texture)
{
    // Constructors are told apart by parameter types alone, so a changed _ctor signature must be
    // changed here too.
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(LudexEngine::RenderTextureDescriptor))
    OSTREL_CTOR(void(LudexEngine::RenderTexture*))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::Experimental::Rendering::DefaultFormat))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::Experimental::Rendering::GraphicsFormat))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::Experimental::Rendering::GraphicsFormat, int32_t))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::RenderTextureFormat, LudexEngine::RenderTextureReadWrite))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::RenderTextureFormat))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t))
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, LudexEngine::RenderTextureFormat, int32_t))
    OSTREL_OVERRIDE(get_width)
    OSTREL_OVERRIDE(set_width)
    OSTREL_OVERRIDE(get_height)
    OSTREL_OVERRIDE(set_height)
    OSTREL_METHODS(get_descriptor, set_descriptor, set_depth, set_graphicsFormat, SetSRGBReadWrite,
        GetCompatibleFormat, ValidateRenderTextureDesc)
    OSTREL_METHOD(Initialize, Private)
}
