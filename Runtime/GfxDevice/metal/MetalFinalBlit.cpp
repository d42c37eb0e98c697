/*
 * Draws a textured quad over a target texture in a render pass of its own. EnsureFinalBlitPipeline
 * has to run first: it builds the functions, buffers and vertex descriptor once, remakes the
 * pipeline when the target's pixel format changes, and stores the target in the
 * FinalBlitResources. FinalBlitTexture then takes pipeline and target from there, and
 * FinalBlitTextureId turns an id into a texture and forwards to it. The alpha setting is one
 * atomic for the whole process and enters the drawing only at the moment a pipeline is made.
 */
#include "Runtime/GfxDevice/metal/MetalFinalBlit.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    // An existing pipeline keeps the value it was made with; a change shows up when a pipeline is
    // next made.
    std::atomic<bool> s_PreserveFramebufferAlpha{false};

    // One float4 per vertex carries the position in xy and the texture coordinate in zw, so no
    // constants are needed. The sampler is part of the shader, so none is bound when drawing;
    // clamping keeps linear filtering from wrapping round at the borders.
    const char kFinalBlitShader[] =
        "#include <metal_stdlib>\n"
        "using namespace metal;\n"
        "struct BlitInput { float4 in_pos [[attribute(0)]]; };\n"
        "struct BlitOutput { float4 position [[position]]; float2 uv; };\n"
        "vertex BlitOutput vprog(BlitInput input [[stage_in]])\n"
        "{\n"
        "    BlitOutput output;\n"
        "    output.position = float4(input.in_pos.x, input.in_pos.y, 0.0, 1.0);\n"
        "    output.uv = float2(input.in_pos.z, input.in_pos.w);\n"
        "    return output;\n"
        "}\n"
        "constexpr sampler blitSampler(address::clamp_to_edge, filter::linear);\n"
        "fragment half4 fshader(BlitOutput input [[stage_in]], texture2d<half> source [[texture(0)]])\n"
        "{\n"
        "    return source.sample(blitSampler, input.uv);\n"
        "}\n";

    // Top left, bottom left, bottom right, top right, in clip space where y points up. v runs the
    // other way because Metal textures start at the top left: corner (-1, 1) takes uv (0, 0).
    const float kFinalBlitVertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
    // Both triangles share the diagonal from top left (0) to bottom right (2).
    const uint16_t kFinalBlitIndices[6] = {0, 1, 2, 2, 3, 0};
    constexpr uint64_t kMetalVertexFormatFloat4 = 31;
    constexpr uint64_t kMetalPrimitiveTypeTriangle = 3;
    constexpr uint64_t kMetalCullModeNone = 0;

    // Success is judged by the vertex function alone, which EnsureFinalBlitPipeline also takes as
    // the sign that this has run. While it is missing, the next call builds everything again.
    bool MakeFinalBlitResources(FinalBlitResources& resources)
    {
        // sizeof counts the literal's terminating zero, so one is taken off to pass the source
        // text alone.
        mtl::Ref<mtl::Library> library = CompileMetalLibrary(kFinalBlitShader, sizeof(kFinalBlitShader) - 1,
            metal::kNoRemap);
        resources.vertexFunction = library->newFunctionWithName("vprog");
        resources.fragmentFunction = library->newFunctionWithName("fshader");
        resources.vertexBuffer = NewMetalBuffer(kFinalBlitVertices, sizeof(kFinalBlitVertices), 0);
        resources.indexBuffer = NewMetalBuffer(kFinalBlitIndices, sizeof(kFinalBlitIndices), 0);
        resources.vertexDescriptor = NewMetalObject<mtl::VertexDescriptor>("MTLVertexDescriptor");
        if (mtl::VertexDescriptor* descriptor = resources.vertexDescriptor.get())
        {
            // Attribute 0 is the shader's in_pos, at the start of each vertex; the stride of 16
            // below is its four floats.
            descriptor->attributes[0] = mtl::VertexAttributeDescriptor{kMetalVertexFormatFloat4, 0, 0};
            descriptor->attributeSet[0] = true;
            descriptor->layouts[0] = mtl::VertexBufferLayoutDescriptor{16, mtl::kVertexStepFunctionPerVertex, 1};
            descriptor->layoutSet[0] = true;
        }
        return bool(resources.vertexFunction);
    }

    void MakeFinalBlitPipeline(FinalBlitResources& resources, uint64_t pixelFormat)
    {
        mtl::Ref<mtl::RenderPipelineDescriptor> descriptor = NewMetalObject<mtl::RenderPipelineDescriptor>(
            "MTLRenderPipelineDescriptor");
        mtl::Ref<mtl::RenderPipelineColorAttachmentDescriptor> color =
            NewMetalObject<mtl::RenderPipelineColorAttachmentDescriptor>("MTLRenderPipelineColorAttachmentDescriptor");
        color->setPixelFormat(pixelFormat);
        color->setBlendingEnabled(s_PreserveFramebufferAlpha.load());
        if (mtl::RenderPipelineDescriptor* to = descriptor.get())
        {
            to->colorAttachments[0] = color;
            // 0 is the invalid pixel format: the blit's pass has no depth or stencil attachment,
            // and the pipeline has to match the pass.
            to->depthAttachmentPixelFormat = 0;
            to->stencilAttachmentPixelFormat = 0;
            to->sampleCount = 1;
            to->vertexFunction = resources.vertexFunction;
            to->fragmentFunction = resources.fragmentFunction;
            to->vertexDescriptor = resources.vertexDescriptor;
        }
        descriptor->setLabel("Final Blit");
        mtl::Error error;
        mtl::Device& device = GetMetalGfxDevice() != nullptr
            ? GetMetalGfxDevice()->GetMetalDevice()
            : mtl::Device::Nil();
        resources.pipeline = device.newRenderPipelineStateWithDescriptor(descriptor, &error);
        if (!resources.pipeline)
            ConsolePrintf("%s",
                ("Metal: Error creating pipeline state: " + error.localizedDescription + "\n" +
                    error.localizedFailureReason + "\n")
                    .c_str());
        // Recorded on failure too, so a format that cannot be made is logged once and not tried
        // again on each blit while the target format stays the same.
        resources.pipelineFormat = pixelFormat;
        resources.pipelineTried = true;
    }

    // The one level and slice of the source as a 2D texture, or nil for types that cannot be blitted.
    mtl::Ref<mtl::Texture> FinalBlitSourceView(const mtl::Ref<mtl::Texture>& source, uint64_t slice, uint64_t level)
    {
        if (slice == 0 && level == 0 && source->textureType() == mtl::kTextureType2D)
            return source;
        // The shader samples a texture2d, so an array or cube source needs a 2D view of one slice;
        // a cube's faces count as slices.
        const uint64_t type = source->textureType();
        if (type != mtl::kTextureType2D && type != mtl::kTextureType2DArray && type != mtl::kTextureTypeCube)
            return mtl::Ref<mtl::Texture>();
        return source->newTextureViewWithPixelFormat(source->pixelFormat(), mtl::kTextureType2D, level, slice);
    }
}

void SetMetalPreserveFramebufferAlpha(bool preserve)
{
    s_PreserveFramebufferAlpha.store(preserve);
}

bool IsMetalPreserveFramebufferAlpha()
{
    return s_PreserveFramebufferAlpha.load();
}

// Compares the aspect ratios by cross multiplication, which avoids rounding. A 400x300 source in a
// 1600x900 target: 400 * 900 < 300 * 1600, so the height is 900, the width 400 * 900 / 300 = 1200
// and x = (1600 - 1200) / 2 = 200.
MetalBlitRect MetalLetterboxRect(uint64_t sourceWidth, uint64_t sourceHeight, uint64_t targetWidth,
    uint64_t targetHeight)
{
    MetalBlitRect rect;
    // Also keeps the divisions below from dividing by zero.
    if (sourceWidth == 0 || sourceHeight == 0)
        return rect;
    if (sourceWidth * targetHeight < sourceHeight * targetWidth)
    {
        rect.height = targetHeight;
        rect.width = sourceWidth * targetHeight / sourceHeight;
    }
    else
    {
        // Equal ratios come here too and fill the target: 400x300 in 800x600 gives a height of 300
        // * 800 / 400 = 600.
        rect.width = targetWidth;
        rect.height = sourceHeight * targetWidth / sourceWidth;
    }
    // An odd remainder rounds down, so the right or bottom bar is one pixel wider: 5 spare pixels
    // split into 2 and 3.
    rect.x = (targetWidth - rect.width) / 2;
    rect.y = (targetHeight - rect.height) / 2;
    return rect;
}

bool EnsureFinalBlitPipeline(FinalBlitResources& resources, const mtl::Ref<mtl::Texture>& target)
{
    if (!resources.vertexFunction && !MakeFinalBlitResources(resources))
        return false;
    if (!(resources.pipelineTried && resources.pipelineFormat == target->pixelFormat()))
        MakeFinalBlitPipeline(resources, target->pixelFormat());
    // True does not promise a pipeline; FinalBlitTexture checks for that itself.
    resources.target = target;
    return true;
}

void FinalBlitTexture(FinalBlitResources& resources, GfxDeviceMetal& device, const mtl::Ref<mtl::Texture>& source,
    uint64_t sourceSlice, uint64_t sourceLevel, uint64_t targetSlice, uint64_t targetLevel, bool letterbox)
{
    const mtl::Ref<mtl::Texture> view = FinalBlitSourceView(source, sourceSlice, sourceLevel);
    const mtl::Ref<mtl::Texture> target = resources.target;
    if (!view || !target || !resources.pipeline)
        return;
    // Comes after the checks, so a refused blit leaves the current pass open. It must end before
    // the blit's own, as a command buffer has one open encoder at a time.
    device.EndCurrentRenderPass(false);
    // Each mip level halves the size but never goes below 1: a width of 4 at level 3 shifts to 0
    // and becomes 1.
    const uint64_t targetWidth = std::max<uint64_t>(target->width() >> targetLevel, 1);
    const uint64_t targetHeight = std::max<uint64_t>(target->height() >> targetLevel, 1);
    MetalBlitRect rect{0, 0, targetWidth, targetHeight};
    if (letterbox)
        rect = MetalLetterboxRect(view->width(), view->height(), targetWidth, targetHeight);
    // Only bars leave pixels the quad does not cover. Without them every pixel is overwritten, so
    // the old contents need neither loading nor clearing.
    const bool clear = rect.x != 0 || rect.y != 0 || rect.width != targetWidth || rect.height != targetHeight;

    mtl::Ref<mtl::RenderPassColorAttachmentDescriptor> color = NewMetalObject<mtl::RenderPassColorAttachmentDescriptor>(
        "MTLRenderPassColorAttachmentDescriptor");
    color->setTexture(target);
    color->setSlice(targetSlice);
    color->setLevel(targetLevel);
    color->setLoadAction(clear ? mtl::kLoadActionClear : mtl::kLoadActionDontCare);
    color->setClearColor(0.0, 0.0, 0.0, 1.0);
    color->setStoreAction(mtl::kStoreActionStore);
    mtl::Ref<mtl::RenderPassDescriptor> pass = NewMetalObject<mtl::RenderPassDescriptor>("MTLRenderPassDescriptor");
    pass->setColorAttachment(0, color);
    MetalContext& context = device.GetContext();
    context.BeginRenderEncoder(pass);
    const mtl::Ref<mtl::RenderCommandEncoder>& encoder = context.GetRenderEncoder();
    if (clear)
    {
        // The quad always spans the whole viewport, so shrinking the viewport is what places the
        // image. Without this the encoder's default viewport covers the full attachment.
        mtl::Viewport viewport;
        viewport.originX = double(rect.x);
        viewport.originY = double(rect.y);
        viewport.width = double(rect.width);
        viewport.height = double(rect.height);
        encoder->setViewport(viewport);
    }
    encoder->setRenderPipelineState(resources.pipeline);
    encoder->setCullMode(kMetalCullModeNone);
    device.GetConstantBuffers().SetBuffer(1, 0, resources.vertexBuffer, 0, true);
    encoder->setFragmentTexture(view, 0);
    encoder->drawIndexedPrimitives(kMetalPrimitiveTypeTriangle, 6, mtl::kIndexTypeUInt16, resources.indexBuffer, 0, 1);
    // Only the blit's own encoder ends: the recorded targets are not this pass's.
    context.EndRenderPass();
}

void FinalBlitTextureId(FinalBlitResources& resources, GfxDeviceMetal& device, TextureID id, bool letterbox)
{
    // An id past the map is reported by the lookup.
    const MetalTextureEntry* entry = FindMetalTextureEntry(id);
    if (entry == nullptr)
        return;
    // The resolved texture comes first because FinalBlitSourceView refuses multisampled types.
    const mtl::Ref<mtl::Texture>& texture = entry->resolvedTexture ? entry->resolvedTexture : entry->texture;
    if (texture)
        FinalBlitTexture(resources, device, texture, 0, 0, 0, 0, letterbox);
}
