// Render-state descriptions, the device state objects made from them, the sampler description of
// SetTextureParams and the draw range of DrawBuffers.
#pragma once

#include <cstdint>

// Engine compare functions: 0 disabled (passes), 1 never, 2 less, 3 equal, 4 less-equal, 5 greater,
// 6 not-equal, 7 greater-equal, 8 always.
enum CompareFunction : uint8_t
{
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
};

// Blend factors 0-10 and blend operations 0-35 (add, subtract, reverse subtract, min, max, sixteen
// logic operations, fifteen advanced equations).
enum BlendFactor : uint8_t
{
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
};

enum BlendOp : uint8_t
{
    kBlendOpAdd = 0,
    kBlendOpSub = 1,
    kBlendOpRevSub = 2,
    kBlendOpMin = 3,
    kBlendOpMax = 4,
    kBlendOpFirstLogical = 5,
    kBlendOpFirstAdvanced = 21,
    kBlendOpLastAdvanced = 35,
};

enum CullMode : int32_t
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

struct GfxRenderTargetBlendState
{
    uint8_t writeMask;  // bits 3..0 = red, green, blue, alpha
    uint8_t srcBlend;
    uint8_t dstBlend;
    uint8_t srcBlendAlpha;
    uint8_t dstBlendAlpha;
    uint8_t blendOp;
    uint8_t blendOpAlpha;
};

struct GfxBlendState
{
    GfxRenderTargetBlendState renderTarget[8];
    uint8_t separateMRTBlend;
    uint8_t alphaToMask;
    uint8_t padding[2];
};

struct GfxDepthState
{
    uint8_t depthWrite;
    uint8_t depthFunc;
    uint8_t padding[2];
};

struct GfxStencilState
{
    uint8_t stencilEnable;
    uint8_t readMask;
    uint8_t writeMask;
    uint8_t padding;
    uint8_t stencilFuncFront, stencilPassOpFront, stencilFailOpFront, stencilZFailOpFront;
    uint8_t stencilFuncBack, stencilPassOpBack, stencilFailOpBack, stencilZFailOpBack;
};

struct GfxRasterState
{
    int32_t cullMode;
    int32_t depthBias;
    float slopeScaledDepthBias;
    uint8_t depthClip;
    uint8_t padding[3];
};

// Device state objects start with the description they were made from; a device's own objects
// extend them.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// How a texture is sampled. Filter 0 point, 1 bilinear, 2 trilinear; wrap 0 repeat, 1 clamp,
// 2 mirror, 3 mirror once; compare mode 0 compares (shadow maps), 1 does not.
struct GfxTextureParams
{
    int32_t dimension;
    int32_t filter;
    int32_t wrapU, wrapV, wrapW;
    int32_t anisotropy;
    float lodBias;
    uint8_t hasMips;
    int32_t colorSpace;  // 1: sRGB texels read in linear colour space
    int32_t compareMode;
};

// One range of a draw: topology, byte offset of the first index, index count, base vertex, first
// vertex, vertex count, instance count (0 draws one).
struct DrawBuffersRange
{
    int32_t topology;
    uint32_t firstIndexByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t instanceCount;
    // Devices without a base instance leave it to the program (ludex_BaseInstanceID).
    uint32_t firstInstance;
};
