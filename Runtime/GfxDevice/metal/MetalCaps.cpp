/*
 * Fills the capability record for the Metal device. The entry point constructs the Metal record
 * inside the shared one, asks the device for its name and four feature sets, and passes the
 * answers to helpers that write to both records. Limits are filled first, then the format table
 * and default formats, and last the Metal flags. Later steps build on earlier ones: the shader
 * capability word is assigned once and then gains bits, and the index-size limit needs the vendor
 * flag taken from the device name.
 */
#include "Runtime/GfxDevice/metal/MetalCaps.h"

#include <cctype>
#include <cstdlib>
#include <new>
#include <string>

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GraphicsCapsMetal.h"
#include "Runtime/GfxDevice/metal/MetalFormats.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // Lowers only the name, so the word must be passed in lower case to be found.
    bool MetalNameContains(const std::string& name, const char* word)
    {
        std::string lower(name);
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which a plain char can hold for non-ASCII bytes.
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower.find(word) != std::string::npos;
    }

    // The feature sets the capabilities depend on.
    struct MetalFeatureAnswers
    {
        bool f1v3, f2v1, f3v1, f3v2;
    };

    // Most values here are fixed for the Metal backend and not queried; only the texture size, the
    // render target count, one shader bit and 32-bit index support depend on the arguments.
    void InitMetalLimits(GraphicsCaps& caps, const MetalFeatureAnswers& f, bool isIntel)
    {
        caps.usesReverseZ = true;
        caps.hasBottomLeftTextureOrigin = false;
        caps.maxAnisoLevel = 16;
        caps.maxTexUnits = 31;
        caps.maxConstantBufferSize = 65536;
        caps.constantBuffersSupported = true;
        caps.minConstantBufferOffsetAlignment = 16;
        // Both conditions must hold to lose 32-bit indices: an Intel device at version number
        // 101303 lacks them, the same device at 101304 has them.
        caps.has32BitIndices = !(isIntel && mtl::GetOSVersionNumber() <= 101303);
        // The smaller size applies just to devices that answer yes to f1v3 and no to f3v1; a
        // device that answers no to both still gets 16384.
        const int32_t size = f.f3v1 ? 16384 : (f.f1v3 ? 8192 : 16384);
        caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = size;
        caps.maxTextureArraySlices = 2048;
        caps.maxMRTs = f.f2v1 ? 8 : 4;
        // Adds to the word assigned in InitMetalCaps, so that assignment has to come first:
        // 0x10CFEB becomes 0x10CFFB.
        if (f.f2v1)
            caps.shaderCaps |= 0x10;
        caps.maxRandomWriteTargets = 8;
        caps.hasAnisoFilter = caps.hasMipMaxLevel = caps.hasMSAA = true;
        caps.hasIndependentBlend = true;
        caps.hasTimerQuery = false;
        caps.hasNPOT = 2;
        caps.has3DTextures = true;
        caps.hasCubemapMipRendering = true;
        caps.hasDepthTextures = caps.hasDepthStencilTextures = true;
        caps.supportsShadows = true;
        caps.hasSRGBTextures = true;
        caps.hasMirrorOnce = false;
        caps.copyTextureSupport = 31;
    }

    void InitMetalRecord(GraphicsCaps& caps, GraphicsCapsMetal& metal, const MetalFeatureAnswers& f)
    {
        metal.hasSeparateMRTBlend = true;
        caps.gpuFenceSupport = 1;
        metal.supportsMipStreaming = metal.hasNativeRenderPasses = true;
        caps.supportsMipStreaming = caps.supportsDynamicResolution = caps.hasNativeRenderPass = true;
        metal.hasStoreAndResolve = f.f3v2;
        metal.useDeferredStoreActions = f.f3v2;
        metal.hasGPUFamily3 = f.f3v1;
        metal.hasIndirectDraw = f.f3v1;
        // Derived from two flags set just above, so it must stay below them; it is true when the
        // device answers no to both f3v2 and f3v1.
        metal.resolveOnTargetSwitch = !metal.hasStoreAndResolve && !metal.hasGPUFamily3;
        metal.hasComputePipelineDescriptor = true;
        metal.hasTessellation = f.f3v2;
        metal.hasFunctionLabels = mtl::protocolDeclaresRequiredInstanceMethod("MTLFunction", "setLabel:");
        const bool ios10 = mtl::GetOSVersionNumber() > 99999;
        metal.hasFences = ios10;
        metal.hasHeaps = metal.hasFences && f.f1v3;
        metal.hasGPUFamily2 = f.f2v1;
        // On an older system the flag keeps the false it got when the record was constructed.
        if (mtl::IsOSVersionAtLeast(11, 0))
            metal.hasDepthClipMode = f.f2v1;
        metal.hasOptimizeContentsForGPUAccess = mtl::protocolDeclaresRequiredInstanceMethod("MTLBlitCommandEncoder",
            "optimizeContentsForGPUAccess:");
        caps.hasMemorylessRenderTargets = ios10;
        caps.hasMemorylessMSAARenderTargets = ios10 && metal.hasStoreAndResolve;
        if (f.f3v2)
            caps.shaderCaps |= 0x30000;
    }

    // Without the environment variable the flag stays false and nothing is printed. A value that
    // atoi reads as zero, including text that is not a number, also leaves it off, but the message
    // is printed with 0.
    void InitMetalCommandBufferSplitting(GraphicsCapsMetal& metal)
    {
        metal.splitCommandBufferCommits = false;
        if (const char* value = std::getenv("LUDEX_METAL_SPLITTING_CB_COMMITS"))
        {
            metal.splitCommandBufferCommits = std::atoi(value) != 0;
            ConsolePrintf("Metal command buffer splitting enabled: %d\n", metal.splitCommandBufferCommits ? 1 : 0);
        }
    }
}

void InitMetalCaps(GraphicsCaps& caps, mtl::Device& device, const MetalPlatformInfo& platform)
{
    // Constructs the record in place in the shared record's storage, which is where GetCapsMetal
    // looks for it. This must precede any write through the reference, and a repeated call starts
    // again from the member defaults.
    GraphicsCapsMetal& metal = *new (caps.apiCaps) GraphicsCapsMetal();
    const std::string name = device.name();
    ConsolePrintf("Initializing Metal device caps: %s\n", name.c_str());
    // The answers are matched to the fields by position (f1v3, f2v1, f3v1, f3v2). All four are
    // bool, so swapping two of them would still compile and silently mix up the capabilities.
    const MetalFeatureAnswers f = {device.supportsFeatureSet(5), device.supportsFeatureSet(1),
        device.supportsFeatureSet(4), device.supportsFeatureSet(7)};
    metal.isAMD = MetalNameContains(name, "amd");
    metal.isApple = MetalNameContains(name, "apple");
    metal.isIntel = MetalNameContains(name, "intel");
    metal.isNVIDIA = MetalNameContains(name, "nvidia");

    caps.rendererString = name.c_str();
    caps.vendorString = "Apple";
    caps.versionString = "Metal";
    caps.fullVersionString = "Metal";
    caps.driverVersionString = "Metal";
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.shaderCaps = 0x10CFEB;
    caps.hasScissoredClear = false;
    caps.activeTier = 1;  // the graphics tier whose settings the renderers read
    caps.videoMemoryMB = platform.videoMemoryMB;
    InitMetalLimits(caps, f, metal.isIntel);
    metal.supportsExtendedRangeFormats = f.f3v2;
    metal.hasWideColorDisplay = platform.wideColorGamutDisplay;

    InitMetalFormatCaps(caps, device);
    caps.formatTableReady = true;
    const bool linear = GetActiveColorSpace() == kColorSpaceLinear;
    caps.InitDefaultFormats(linear, GetTierHDRMode(caps.activeTier));
    // Wide formats need both the display and the device; one without the other falls back to the
    // ordinary pair.
    const bool wide = metal.hasWideColorDisplay && metal.supportsExtendedRangeFormats;
    metal.backBufferFormats[0] = wide ? 84 : 59;
    metal.backBufferFormats[1] = wide ? 83 : 57;
    // Index 0 is gamma and 1 is linear. With a linear colour space and no wide format the pair is
    // 59 and 57, so the default render texture format becomes 57.
    metal.defaultRenderTextureFormat = metal.backBufferFormats[linear ? 1 : 0];
    // The shared record is what default and default-HDR render textures resolve through.
    caps.defaultFormat[0] = metal.backBufferFormats[0];
    caps.defaultFormat[1] = metal.backBufferFormats[1];
    caps.defaultRenderFormat[0] = metal.defaultRenderTextureFormat;
    caps.defaultRenderFormat[1] = int32_t(caps.defaultFormats[1]);
    // Replaces the entry that InitDefaultFormats chose, so it has to follow that call. Entry 1,
    // the HDR default, keeps the chosen value and was copied to defaultRenderFormat just before.
    caps.defaultFormats[0] = GraphicsFormat(metal.defaultRenderTextureFormat);

    InitMetalRecord(caps, metal, f);
    InitMetalCommandBufferSplitting(metal);
}
