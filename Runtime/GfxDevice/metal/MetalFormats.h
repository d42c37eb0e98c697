// Translation of the engine's pixel, vertex and shader data formats into Metal's, and the
// properties of Metal pixel formats. Stateless tables.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GraphicsFormat.h"

struct ChannelInfo;
struct GraphicsCaps;
namespace mtl
{
    class Device;
}

typedef uint64_t MTLPixelFormat;
typedef uint64_t MTLVertexFormat;
typedef uint64_t MTLDataType;

enum : MTLPixelFormat
{
    kMTLPixelFormatInvalid = 0,
    kMTLPixelFormatA8Unorm = 1,
    kMTLPixelFormatR8Unorm = 10,
    kMTLPixelFormatRGBA8Unorm = 70,
    kMTLPixelFormatRGBA8Unorm_sRGB = 71,
    kMTLPixelFormatBGRA8Unorm = 80,
    kMTLPixelFormatBGR10A2Unorm = 94,
    kMTLPixelFormatDepth32Float = 252,
    kMTLPixelFormatStencil8 = 253,
    kMTLPixelFormatDepth32Float_Stencil8 = 260,
    kMTLPixelFormatX32_Stencil8 = 261,
};

enum : MTLVertexFormat
{
    kMTLVertexFormatInvalid = 0,
    kMTLVertexFormatHalf2 = 25,
    kMTLVertexFormatFloat = 28,
    kMTLVertexFormatFloat3 = 30,
    kMTLVertexFormatHalf = 53,
};

// The Metal format of a graphics format; *storedFormat is the format whose layout the texture
// really gets (the input unless the data must be converted). Invalid when Metal cannot store it.
MTLPixelFormat GetMetalPixelFormat(GraphicsFormat format, GraphicsFormat* storedFormat);
// The graphics format a Metal format stands for, or 0.
GraphicsFormat GetGraphicsFormatForMetal(MTLPixelFormat format);
// Fills the per-format usage words of the record for the device.
void InitMetalFormatCaps(GraphicsCaps& caps, mtl::Device& device);
// depthFormat: 0 none, 1 16-bit, 2 24-bit with stencil.
MTLPixelFormat GetMetalDepthFormat(int depthFormat);

// The legacy texture format of pixels read back from a texture of the Metal format.
int GetTextureFormatForMetal(MTLPixelFormat format);
// Bytes per pixel (per block for ASTC and PVRTC).
uint32_t GetMetalBytesPerPixel(MTLPixelFormat format);
// The smallest width and height copies give a mip level of the format.
uint32_t GetMetalMinBlockSize(MTLPixelFormat format);
bool IsMetalCopyColorFormat(MTLPixelFormat format);
bool IsMetalBlendableFormat(MTLPixelFormat format);
bool HasMetalStencil(MTLPixelFormat format);
bool IsMetalASTCFormat(MTLPixelFormat format);
bool IsMetalPVRTCFormat(MTLPixelFormat format);

// The vertex format of a channel (format and dimension), Invalid when Metal has none.
MTLVertexFormat GetMetalVertexFormat(const ChannelInfo& channel);
MTLVertexFormat GetMetalVertexFormatForDataType(MTLDataType type);
// Byte size of a patch attribute of the type (0 outside the known types) and its vertex format.
uint32_t GetMetalDataTypeLayout(MTLDataType type, MTLVertexFormat* outFormat);
