// Translation of engine values into GL values, built once from the capabilities when ApiGLES
// initialises: the GL triple of every graphics format, the GL type of every vertex format, the
// debug-label identifiers, the framebuffer targets and the texture-target and sampler-type lookups.
#pragma once

#include <utility>

#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/opengles/IncludesGLES.h"
#include "Runtime/Utilities/dynamic_array.h"

struct GraphicsCaps;

enum FormatDescFlagsGLES : uint8_t
{
    kFormatUsesStorage = 1,  // created with immutable storage
};

// Zero internal format: the format cannot be created on this device.
struct FormatDescGLES
{
    GLenum internalFormat;
    GLenum externalFormat;
    GLenum type;
    uint8_t flags;
};

enum VertexFormatFlagsGLES : uint32_t
{
    kVertexFormatInteger = 1,
    kVertexFormatNormalized = 2,
};

struct VertexFormatGLES
{
    GLenum type;
    uint32_t flags;
};

enum
{
    kVertexFormatCountGLES = 12,
    kObjectKindCountGLES = 10,
};

class TranslateGLES
{
public:
    TranslateGLES();

    void Init(const GraphicsCaps& caps, int level);

    const FormatDescGLES& GetFormat(GraphicsFormat format) const { return formats[format]; }
    const VertexFormatGLES& GetVertexFormat(int vertexFormat) const { return vertexFormats[vertexFormat]; }
    GLenum GetLabelType(int kind) const { return labelTypes[kind]; }
    GLenum GetFramebufferTarget(int kind) const { return framebufferTargets[kind]; }
    // The texture dimension (2-7) of a texture target; -1 for any other value.
    int GetDimension(GLenum target) const;
    // The texture dimension a GLSL sampler type samples; -1 for other types.
    int GetSamplerDimension(GLenum samplerType) const;

    GLenum framebufferTargets[2];                        // draw, read
    dynamic_array<std::pair<GLenum, int>> samplerTypes;  // sorted by sampler type
    FormatDescGLES formats[kGraphicsFormatCount];
    VertexFormatGLES vertexFormats[kVertexFormatCountGLES];
    GLenum labelTypes[kObjectKindCountGLES];
};

// The GL target of a texture dimension 2-7; 0 for other values.
GLenum GetTextureTargetForDimension(int dimension);
