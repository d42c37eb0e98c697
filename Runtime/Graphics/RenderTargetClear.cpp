/*
 * Clears the bound render target within the current viewport and supplies the helpers that draw a
 * textured screen quad. A clear goes to the device when the viewport fills the target or a
 * scissored clear is available, and otherwise becomes a quad drawn with a shader obtained through
 * a registered loader. That shader is cached by instance id in file-level state, which registering
 * a loader resets. For screen quads, the vertices are filled into the device's dynamic buffer
 * first and the chunk is drawn afterwards with a matching layout.
 */
#include "Runtime/Graphics/RenderTargetClear.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"

namespace
{
    ClearShaderLoader s_ClearShaderLoader = nullptr;
    // Kept by instance id: a clear shader that was destroyed is asked for again.
    int32_t s_ClearShaderID = 0;
    // Tells "never asked" from "asked and got nothing", since both leave the id at 0.
    bool s_ClearShaderAsked = false;

    Shader* ClearShader()
    {
        Shader* shader = s_ClearShaderID != 0 ? ShaderFromInstanceID(s_ClearShaderID) : nullptr;
        // A loader that returned null is not called again until a new one is set, so a missing
        // shader doesn't cost a load attempt at every clear. A nonzero id whose object is gone
        // does lead to a new call.
        if (shader == nullptr && (!s_ClearShaderAsked || s_ClearShaderID != 0))
        {
            s_ClearShaderAsked = true;
            shader = s_ClearShaderLoader ? s_ClearShaderLoader() : nullptr;
            s_ClearShaderID = shader != nullptr ? shader->GetInstanceID() : 0;
        }
        return shader;
    }
}

void SetClearShaderLoader(ClearShaderLoader loader)
{
    s_ClearShaderLoader = loader;
    // Forgetting the id and the asked flag makes the next quad clear call the new loader, even if
    // the old one had failed.
    s_ClearShaderID = 0;
    s_ClearShaderAsked = false;
}

ClearShaderLoader GetClearShaderLoader()
{
    return s_ClearShaderLoader;
}

bool ViewportCoversTarget(GfxDevice& device)
{
    // While a VR device renders an eye it knows whether the eye's viewport fills the target; outside an
    // eye (or without a device) the viewport is compared with the target.
    IVRDevice& vr = GetVRDevice();
    if (vr.IsRegistered() && vr.HasActiveEye())
        return vr.IsFullEyeViewport();
    const RectInt viewport = device.GetViewport();
    const int mip = GetActiveRenderTargetMipLevel();
    // Small mips stop at one pixel: a width of 4 at mip 3 shifts to 0 and is raised to 1.
    const int width = std::max(device.GetActiveRenderTargetWidth() >> mip, 1);
    const int height = std::max(device.GetActiveRenderTargetHeight() >> mip, 1);
    return viewport.x == 0 && viewport.y == 0 && viewport.width == width && viewport.height == height;
}

float ClearQuadZ(float depth)
{
    return std::clamp(1.0f - depth * 101.0f, -100.0f, 1.0f);
}

void ClearActiveTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil,
    ShaderPassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool covers = ViewportCoversTarget(device);
    // Under single-pass stereo only a clear of both eyes goes to the device.
    const bool bothEyes = device.GetSinglePassStereo() == 0 || device.GetStereoActiveEye() == 3;
    if ((covers || caps.hasScissoredClear) && bothEyes && !caps.forbidsDeviceClear)
    {
        if (covers)
        {
            device.Clear(clearFlags, color, depth, stencil);
            return;
        }
        const bool scissored = device.IsScissorEnabled();
        const RectInt previous = device.GetScissorRect();
        // The scissor confines the clear to the viewport; without it pixels outside would be
        // cleared too. The caller's rectangle and enabled state are put back afterwards.
        device.SetScissorRect(device.GetViewport());
        device.Clear(clearFlags, color, depth, stencil);
        if (scissored)
            device.SetScissorRect(previous);
        else
            device.DisableScissor();
        return;
    }
    ClearWithQuad(clearFlags, color, context, depth);
}

void ClearWithQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& context, float depth)
{
    Shader* clearShader = ClearShader();
    ShaderLabShader* compiled = clearShader ? clearShader->GetShaderLabShader() : nullptr;
    // The low three bits of the clear flags pick the pass, so there must be exactly 8, one per
    // combination. Otherwise nothing is drawn, and the return comes before any device state
    // changes.
    if (compiled == nullptr || compiled->GetSubShaderCount() == 0 || compiled->GetActiveSubShader().GetPassCount() != 8)
        return;
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    const bool stereo = device.GetSinglePassStereo() != 0;
    if (stereo)
    {
        device.PushStereoState();
        for (int eye = kStereoscopicEyeLeft; eye <= kStereoscopicEyeRight; ++eye)
        {
            // Both eyes get the same matrices, so the quad lands on the same place in each eye's
            // view.
            device.SetStereoMatrix(StereoscopicEye(eye), kStereoMatrixProjection, ortho);
            device.SetStereoMatrix(StereoscopicEye(eye), kStereoMatrixView, identity);
            device.SetStereoMatrix(StereoscopicEye(eye), kStereoMatrixKind4, identity);
        }
    }

    // Set just for this pass; the context belongs to the caller, so its value returns right after
    // the pass is applied.
    const uint8_t previousStencil = context.applyStencil;
    context.applyStencil = 1;
    compiled->GetActiveSubShader()
        .GetPass(int(clearFlags & 7))
        ->ApplyPass(0, compiled->defaultProperties, context, clearShader, int(clearFlags & 7), nullptr, nullptr);
    context.applyStencil = previousStencil;

    const bool wireframe = device.GetWireframe();
    // In wireframe mode only the quad's edges would be filled.
    device.SetWireframe(false);
    const float z = ClearQuadZ(depth);
    device.ImmediateBegin(kPrimitiveQuads, 0);
    device.ImmediateColor(color.r, color.g, color.b, color.a);
    // The corners span 0..1 in x and y, exactly the orthographic volume, so the quad fills the
    // viewport.
    device.ImmediateVertex(0.0f, 0.0f, z);
    device.ImmediateVertex(0.0f, 1.0f, z);
    device.ImmediateVertex(1.0f, 1.0f, z);
    device.ImmediateVertex(1.0f, 0.0f, z);
    device.ImmediateEnd();
    device.SetWireframe(wireframe);

    if (stereo)
        device.PopStereoState();
    device.SetWorldMatrix(world);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
}

void ComputeScreenQuadVertices(bool flipVertically, const Rectf& rect, float out[20])
{
    // Flipping swaps only the v coordinates: for a rect with y = 0 and height 1, bottom becomes 1
    // and top 0, while positions stay the same.
    const float bottom = flipVertically ? rect.y + rect.height : rect.y;
    const float top = flipVertically ? rect.y : rect.y + rect.height;
    const float left = rect.x, right = rect.x + rect.width;
    const float vertices[20] = {0.0f, 0.0f, 0.1f, left, bottom, 0.0f, 1.0f, 0.1f, left, top, 1.0f, 1.0f, 0.1f, right,
        top, 1.0f, 0.0f, 0.1f, right, bottom};
    std::memcpy(out, vertices, sizeof(vertices));
}

bool FillScreenQuadVertices(GfxDevice& device, bool flipVertically, const Rectf& textureRect)
{
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // Asks for 4 vertices of 20 bytes (five floats) and no indices. On false there is no chunk to
    // draw, so callers must check the result before DrawScreenQuadChunk.
    if (!vbo.GetChunk(20, 4, 2, 0, kPrimitiveQuads, &vertices, &indices) || vertices == nullptr)
        return false;
    float quad[20];
    ComputeScreenQuadVertices(flipVertically, textureRect, quad);
    std::memcpy(vertices, quad, sizeof(quad));
    vbo.ReleaseChunk(4, 0);
    return true;
}

void DrawScreenQuadChunk(GfxDevice& device, uint32_t /*shaderChannels*/)
{
    VertexChannelsInfo layout = {};
    // Must match the order written by ComputeScreenQuadVertices: three position floats at byte 0,
    // then two texture coordinates at byte 12.
    layout.channels[0] = ChannelInfo{0, 0, 0, 3};
    layout.channels[4] = ChannelInfo{0, 12, 0, 2};
    device.GetDynamicVBO().DrawChunk(device.GetVertexDeclaration(layout));
}

// Returns the mode usable on this device: request 1 yields whatever the caps report, 2 stays 2
// only if vertex shaders can choose the layer, and everything else gives 0.
int GetSupportedStereoMode(int requested)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (requested == 1)
        return caps.singlePassStereoMode;
    if (requested == 2)
        return caps.hasLayerFromVertexShader ? 2 : 0;
    return 0;
}
