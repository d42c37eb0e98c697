// Clearing on Metal: with no pass open the clear becomes the load actions of the next pass; inside
// a pass with draws it is drawn as a full-target quad with a small built-in shader.
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/MetalConstantBuffers.h"

namespace
{
    // Clears the current targets in one of two ways, chosen by whether a render encoder is open.
    // Without one, the values are stored in the pass state and marked pending. With one, the
    // built-in programs are made on first need, the device's state is saved, a quad is drawn
    // through the immediate-mode calls, and the state is put back. The shader text, the parameter
    // layout and the channel mask describe the same vertex and constant data in three places, so a
    // change to one must be made in the others.
    const char kClearShaderSource[] =
        "#include <metal_stdlib>\n"
        "using namespace metal;\n"
        "struct ClearVertexInput { float4 position [[attribute(0)]]; half4 color [[attribute(3)]]; };\n"
        "struct ClearVertexOutput { float4 position [[position]]; half4 color [[user(COLOR0)]]; };\n"
        "struct VGlobals { float4 hlslcc_mtx4x4ludex_ObjectToWorld[4]; float4 hlslcc_mtx4x4ludex_MatrixVP[4]; };\n"
        "vertex ClearVertexOutput mtlClearVertexShader(ClearVertexInput input [[stage_in]],\n"
        "    constant VGlobals& globals [[buffer(0)]])\n"
        "{\n"
        "    float4x4 world = float4x4(globals.hlslcc_mtx4x4ludex_ObjectToWorld[0], "
        "globals.hlslcc_mtx4x4ludex_ObjectToWorld[1], globals.hlslcc_mtx4x4ludex_ObjectToWorld[2], "
        "globals.hlslcc_mtx4x4ludex_ObjectToWorld[3]);\n"
        "    float4x4 viewProjection = float4x4(globals.hlslcc_mtx4x4ludex_MatrixVP[0], "
        "globals.hlslcc_mtx4x4ludex_MatrixVP[1], globals.hlslcc_mtx4x4ludex_MatrixVP[2], "
        "globals.hlslcc_mtx4x4ludex_MatrixVP[3]);\n"
        "    ClearVertexOutput output;\n"
        "    output.position = viewProjection * (world * input.position);\n"
        "    output.color = input.color;\n"
        "    return output;\n"
        "}\n"
        "fragment half4 mtlClearFragmentShader(ClearVertexOutput input [[stage_in]]) { return input.color; }\n";
    const char kClearShaderName[] = "Hidden/InternalClearMetal";
}

bool GfxDeviceMetalBase::EnsureClearShader()
{
    // The programs stay in the device's member, so later clears reuse them until
    // DestroyClearShader.
    MetalClearShaderResources& clear = m_ClearShader;
    if (clear.vertex != nullptr)
        return true;
    // A failed compile is tried again on the next clear; what was made before is kept, not made again.
    auto compile = [](uint32_t stage, const char* entry) -> GpuProgramMetal* {
        // The program is handed out only if its text compiled. Otherwise it is deleted here and
        // null returned, so no half-made program is kept.
        GpuProgramMetal* program = LUDEX_NEW(GpuProgramMetal, kMemShader)();
        // The length leaves out the terminating zero of the array.
        if (program->CreateFromText(stage, kClearShaderSource, sizeof(kClearShaderSource) - 1, entry))
        {
            program->SetName(kClearShaderName);
            return program;
        }
        LUDEX_DELETE(program, kMemShader);
        return nullptr;
    };
    clear.vertex = compile(1, "mtlClearVertexShader");
    // This program and the parameters below may already exist from an earlier try in which the
    // vertex program failed, so they are made only when missing.
    if (clear.fragment == nullptr)
        clear.fragment = compile(2, "mtlClearFragmentShader");
    // The two parameter objects are made together, so testing one is enough.
    if (clear.vertexParameters == nullptr)
    {
        clear.vertexParameters = LUDEX_NEW(GpuProgramParameters, kMemShader)();
        clear.fragmentParameters = LUDEX_NEW(GpuProgramParameters, kMemShader)();
        // The layout follows VGlobals in the shader text: two arrays of four float4 take 64 bytes
        // each, 128 in all, which puts the first matrix at 0 and the second at 64.
        const int buffer = clear.vertexParameters->AddConstantBuffer("VGlobals", 128, 0, 0);
        clear.vertexParameters->AddMatrixParam("ludex_ObjectToWorld", 0, 0, 0, 4, 4, buffer, -1, nullptr);
        clear.vertexParameters->AddMatrixParam("ludex_MatrixVP", 64, 0, 0, 4, 4, buffer, -1, nullptr);
        clear.vertexParameters->ComputeValuesSize();
        clear.fragmentParameters->ComputeValuesSize();
    }
    if (clear.vertex != nullptr)
    {
        // 9 is binary 1001, channels 0 and 3, which carry position and colour.
        clear.vertex->SetVertexInputChannelMask(9);
        // Channels 0 and 3 map to the attributes of the same number in ClearVertexInput; the
        // others get -1, for no attribute.
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            clear.vertex->SetAttributeIndex(channel, channel == 0 ? 0 : (channel == 3 ? 3 : -1));
    }
    return clear.vertex != nullptr;
}

// Members are tested one by one because a failed compile can leave some of them null. Resetting
// the struct lets the next clear build them again and makes a second call harmless.
void GfxDeviceMetalBase::DestroyClearShader()
{
    MetalClearShaderResources& clear = m_ClearShader;
    if (clear.vertex != nullptr)
        LUDEX_DELETE(clear.vertex, kMemShader);
    if (clear.fragment != nullptr)
        LUDEX_DELETE(clear.fragment, kMemShader);
    if (clear.vertexParameters != nullptr)
        LUDEX_DELETE(clear.vertexParameters, kMemShader);
    if (clear.fragmentParameters != nullptr)
        LUDEX_DELETE(clear.fragmentParameters, kMemShader);
    clear = MetalClearShaderResources();
}

void GfxDeviceMetalBase::Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (m_Context.GetRenderEncoder())
    {
        EnsureClearShader();
        DrawClearQuad(flags, color);
        return;
    }
    // The values below are meant for the next pass, so the current one is ended before they are
    // stored.
    EndCurrentRenderPass(true);
    MetalPassState& pass = m_Context.GetPass();
    pass.clearFlags = static_cast<int32_t>(flags);
    pass.clearColor[0] = color.r;
    pass.clearColor[1] = color.g;
    pass.clearColor[2] = color.b;
    pass.clearColor[3] = color.a;
    pass.clearDepth = depth;
    pass.clearStencil = static_cast<int32_t>(stencil);
    // Set after the flags and values, once the pass state describes the whole clear.
    pass.clearPending = true;
}

// Builds states under which the quad writes just the parts named in flags, whatever the targets
// hold.
void GfxDeviceMetalBase::SetClearStates(uint32_t flags)
{
    GfxBlendState blend;
    std::memset(&blend, 0, sizeof(blend));
    // Source factor one and destination factor zero replace the stored colour instead of mixing
    // with it.
    for (GfxRenderTargetBlendState& target : blend.renderTarget)
        target = {15, kBlendOne, kBlendZero, kBlendOne, kBlendZero, kBlendOpAdd, kBlendOpAdd};
    // Without the colour flag the quad is still drawn, for depth or stencil, and a write mask of 0
    // keeps the colour of target 0.
    blend.renderTarget[0].writeMask = (flags & kGfxClearColor) ? 15 : 0;
    GfxDepthState depth = {};
    // The compare function passes regardless of the stored depth, so only depthWrite decides
    // whether depth changes.
    depth.depthFunc = kFuncAlways;
    depth.depthWrite = (flags & kGfxClearDepth) ? 1 : 0;
    GfxStencilState stencil = {};
    const bool clearStencil = (flags & kGfxClearStencil) != 0;
    stencil.stencilEnable = clearStencil ? 1 : 0;
    stencil.readMask = stencil.writeMask = 255;
    stencil.stencilFuncFront = stencil.stencilFuncBack = kFuncAlways;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = clearStencil ? 1 : 0;
    // Culling is off, so the winding of the quad does not matter.
    GfxRasterState raster = {kCullOff, 0, 0.0f, 1, {}};
    SetBlendState(CreateBlendState(blend));
    SetDepthState(CreateDepthState(depth));
    SetStencilState(CreateStencilState(stencil), 0);
    SetRasterState(CreateRasterState(raster));
}

void GfxDeviceMetalBase::DrawClearQuad(uint32_t flags, const ColorRGBAf& color)
{
    MetalClearShaderResources& clear = m_ClearShader;
    MetalRenderStates& states = m_Context.GetStates();
    MetalDrawState& draw = m_Context.GetDraw();
    // This has to be a copy: states refers to the live context, which SetClearStates changes
    // before the old values are put back.
    const MetalRenderStates savedStates = states;
    const MetalConstantBufferManager::SavedGroupBlocks savedBlocks = MetalConstants()->SaveGroupBlocks();
    GpuProgram* savedPrograms[kShaderTypeCount];
    const GpuProgramParameters* savedParameters[kShaderTypeCount];
    for (int stage = 0; stage < kShaderTypeCount; ++stage)
    {
        savedPrograms[stage] = draw.bound[stage];
        savedParameters[stage] = draw.parameters[stage];
    }
    // Stages other than vertex and fragment stay null, so no program of the interrupted draw state
    // is passed on for the quad.
    GpuProgram* programs[kShaderTypeCount] = {};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    programs[kShaderVertex] = clear.vertex;
    programs[kShaderFragment] = clear.fragment;
    parameters[kShaderVertex] = clear.vertexParameters;
    parameters[kShaderFragment] = clear.fragmentParameters;
    SetShadersThreadable(programs, parameters, nullptr);
    SetClearStates(flags);
    // In wireframe mode the quad would not be filled, so the mode is off while it is drawn.
    const bool wireframe = draw.wireframe;
    draw.wireframe = false;
    // Copies of the matrices, taken before the projection and view are replaced and put back at
    // the end.
    const Matrix4x4f world = GetWorldMatrix(), view = GetViewMatrix(), projection = GetProjectionMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    SetProjectionMatrix(ortho);
    SetViewMatrix(Matrix4x4f::identity);
    // The mask 9 is the one given to the vertex program, position and colour. The corners run
    // around the square from 0 to 1, the same extent as the ortho box, so the quad covers the
    // whole target.
    ImmediateBegin(kPrimitiveQuads, 9);
    ImmediateColor(color.r, color.g, color.b, color.a);
    ImmediateVertex(0.0f, 0.0f, -100.0f);
    ImmediateVertex(0.0f, 1.0f, -100.0f);
    ImmediateVertex(1.0f, 1.0f, -100.0f);
    ImmediateVertex(1.0f, 0.0f, -100.0f);
    ImmediateEnd();
    draw.wireframe = wireframe;
    // From here the saved state goes back in, so later draws in the same pass see the programs,
    // blocks, states and matrices they had set.
    SetShadersThreadable(savedPrograms, savedParameters, nullptr);
    MetalConstants()->RestoreGroupBlocks(savedBlocks);
    SetBlendState(savedStates.blend);
    SetDepthState(savedStates.depth);
    // The reference value is restored with the state because SetClearStates replaced both, setting
    // the reference to 0.
    SetStencilState(savedStates.stencil, savedStates.stencilRef);
    SetRasterState(savedStates.raster);
    SetProjectionMatrix(projection);
    SetViewMatrix(view);
    SetWorldMatrix(world);
}
