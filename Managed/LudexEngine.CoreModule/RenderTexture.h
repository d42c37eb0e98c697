// LudexEngine.RenderTexture and LudexEngine.RenderTextureDescriptor: textures scripts render into,
// their constructors and format choice, and the checks of a descriptor before it reaches the engine.
// Also the graphics-format enumerations and queries they use.
#pragma once

#include "Managed/LudexEngine.CoreModule/Texture.h"

namespace LudexEngine
{
    // Declares how a script asks for a render target: either as width, height, depth and a format,
    // or as one descriptor that carries the settings together. GraphicsFormatUtility turns texture
    // and render-texture formats, with an sRGB choice, into a GraphicsFormat, the form a
    // descriptor stores. The _ctor overloads of RenderTexture are ordinary methods, run on an
    // object that already exists. The graphics-format ones share Initialize, and
    // ValidateRenderTextureDesc throws for a descriptor the engine cannot make.
    enum class RenderTextureFormat : int32_t
    {
        ARGB32 = 0,
        Depth = 1,
        ARGBHalf = 2,
        Shadowmap = 3,
        RGB565 = 4,
        ARGB4444 = 5,
        ARGB1555 = 6,
        Default = 7,
        ARGB2101010 = 8,
        DefaultHDR = 9,
        ARGB64 = 10,
        ARGBFloat = 11,
        RGFloat = 12,
        RGHalf = 13,
        RFloat = 14,
        RHalf = 15,
        R8 = 16,
        ARGBInt = 17,
        RGInt = 18,
        RInt = 19,
        BGRA32 = 20,
        // The numbering has gaps: 21, 26 and 27 name no format, so an integer between 0 and 28 is
        // not necessarily a valid value. Keep the explicit numbers when adding an entry.
        RGB111110Float = 22,
        RG32 = 23,
        RGBAUShort = 24,
        RG16 = 25,
        R16 = 28,
    };

    enum class RenderTextureReadWrite : int32_t
    {
        Default = 0,
        Linear = 1,
        sRGB = 2,
    };

    namespace Experimental::Rendering
    {
        struct GraphicsFormatUtility : System::Object
        {
            static GraphicsFormat GetGraphicsFormat(TextureFormat format, bool isSRGB);
            static GraphicsFormat GetGraphicsFormat(RenderTextureFormat format, bool isSRGB);
            // Takes the three-way read/write choice where the overload above takes a plain bool.
            // Both enums are scoped, so neither converts silently to bool or int and the argument
            // types alone pick the overload.
            static GraphicsFormat GetGraphicsFormat(RenderTextureFormat format, RenderTextureReadWrite readWrite);
            static bool IsSRGBFormat(GraphicsFormat format);
            static bool IsCompressedTextureFormat(TextureFormat format);
            // No format of this engine is crunch-compressed.
            static bool IsCrunchFormat(TextureFormat) { return false; }
        };
    }

    // A plain aggregate with no default member values: a local declared without braces holds
    // indeterminate fields until _ctor or an assignment fills them.
    struct RenderTextureDescriptor
    {
        int32_t width;
        int32_t height;
        int32_t msaaSamples;
        int32_t volumeDepth;
        int32_t mipCount;
        Experimental::Rendering::GraphicsFormat graphicsFormat;
        // Stored as an index, while _ctor takes a count of bits; read the count through
        // get_depthBufferBits, not from this field.
        int32_t depthBufferBitsIndex;
        int32_t dimension;
        int32_t shadowSamplingMode;
        int32_t vrUsage;
        int32_t flags;
        int32_t memoryless;

        void _ctor(int32_t width_, int32_t height_, Experimental::Rendering::GraphicsFormat format,
            int32_t depthBufferBits, int32_t mipCount_);
        int32_t get_depthBufferBits();
    };

    struct RenderTexture : Texture
    {
        void _ctor();
        void _ctor(RenderTextureDescriptor desc);
        void _ctor(RenderTexture* source);
        void _ctor(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::DefaultFormat format);
        void _ctor(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::GraphicsFormat format);
        void _ctor(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::GraphicsFormat format,
            int32_t mipCount);
        void _ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format,
            RenderTextureReadWrite readWrite);
        void _ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format);
        void _ctor(int32_t width, int32_t height, int32_t depth);
        // Differs from the read/write overload only in the type of its last argument. A bare
        // integer there, even 0, selects this one and is taken as a mip count.
        void _ctor(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format, int32_t mipCount);

        int32_t get_widthImpl();
        void set_widthImpl(int32_t value);
        int32_t get_heightImpl();
        void set_heightImpl(int32_t value);
        // Returns a copy, so changing a field of the result does not touch the texture until the
        // descriptor is handed to set_descriptor.
        RenderTextureDescriptor get_descriptor();
        void set_descriptor(RenderTextureDescriptor desc);
        void set_depth(int32_t bits);
        void set_graphicsFormat(Experimental::Rendering::GraphicsFormat format);
        void SetSRGBReadWrite(bool srgb);

        static Experimental::Rendering::GraphicsFormat GetCompatibleFormat(RenderTextureFormat format,
            RenderTextureReadWrite readWrite);
        // ArgumentException for a descriptor the engine cannot make.
        static void ValidateRenderTextureDesc(RenderTextureDescriptor desc);
        // The graphics-format constructors' common body.
        void Initialize(int32_t width, int32_t height, int32_t depth, Experimental::Rendering::GraphicsFormat format,
            int32_t mipCount, bool withMipCount);
    };
}
