/*
 * Copies a texture into the current framebuffer by drawing one triangle with a small program. Init
 * builds the stage texts, links them and creates the buffers and device states; both blit methods
 * work out a texture offset and scale and pass them to Draw, which returns without drawing when
 * Init left no program. Draw binds GL objects through ApiGLES directly, so it ends by invalidating
 * the device's state. Release takes the object back to its condition before Init, which can then
 * run again.
 */
#include "Runtime/GfxDevice/opengles/BlitProgramGLES.h"

#include <cstdio>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    const uint32_t kMaxBlitTextureID = 0xFFFFF;

    // DECLARE_FRAG_COLOR is left undefined here, so the #ifdef in the fragment text drops the
    // output declaration: GLSL ES 1.00 writes the built-in gl_FragColor.
    const char* const kBlitMacrosES2 =
        "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
        "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
    const char* const kBlitMacros =
        "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
        "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
        "#define SAMPLE_TEXTURE_2D texture\n";
    // Takes the version line and the macros. The attribute packs the position in xy and the
    // texture coordinate in zw; the uniform holds the offset in xy and the scale in zw.
    const char* const kBlitVertexFormat =
        "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
        "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
        "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n";
    // Takes version, macros, helper function and output expression in this order; a #version line
    // has to stay ahead of the other text.
    const char* const kBlitFragmentFormat =
        "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
        "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
        "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n";
    // step selects per channel: the straight part below 0.00313, otherwise the power curve. 0.002
    // becomes 0.002 * 12.92 = 0.0258, and 0.5 becomes about 0.749 * 1.055 - 0.055 = 0.735.
    const char* const kLinearToSRGB =
        "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), "
        "step(vec3(0.003130), c));\n}\n";

    // One triangle over the viewport (x, y, u, v) and its indices.
    const float kBlitTriangle[12] = {-1, 3, 0, 2, -1, -1, 0, 0, 3, -1, 2, 0};
    const uint16_t kBlitIndices[3] = {0, 1, 2};

    // Formats twice: the first pass only measures, the second writes into a string of that length.
    // A null c selects the two-argument call, so the fragment format needs a non-null c even for a
    // program without a helper function; BuildSources passes "" then.
    core::string FormatBlitSource(const char* format, const char* a, const char* b, const char* c = nullptr,
        const char* d = nullptr)
    {
        const int length = c ? std::snprintf(nullptr, 0, format, a, b, c, d) : std::snprintf(nullptr, 0, format, a, b);
        core::string text;
        text.resize(size_t(length));
        if (c)
            std::snprintf(&text[0], size_t(length) + 1, format, a, b, c, d);
        else
            std::snprintf(&text[0], size_t(length) + 1, format, a, b);
        return text;
    }
}

void BlitProgramGLES::BuildSources(int level, int expressionIndex, int mode, bool hasSRGBDecode, core::string& vertex,
    core::string& fragment)
{
    const char* version = IsDesktopLevelGLES(level) ? "#version 150" : (IsES3LevelGLES(level) ? "#version 300 es" : "");
    const char* macros = level == kGfxLevelES2 ? kBlitMacrosES2 : kBlitMacros;
    // With hasSRGBDecode the shader leaves the values alone and Init creates a sampler object
    // instead.
    const bool convert = mode == 1 && !hasSRGBDecode;
    const char* function = convert ? kLinearToSRGB : "";
    // Index 0 forces alpha to 1.0, any other index keeps it.
    const char* expression = expressionIndex == 0
        ? (convert ? "vec4(LinearToSRGB(c.rgb), 1.0)" : "vec4(c.rgb, 1.0)")
        : (convert ? "vec4(LinearToSRGB(c.rgb), c.a)" : "c");
    vertex = FormatBlitSource(kBlitVertexFormat, version, macros);
    fragment = FormatBlitSource(kBlitFragmentFormat, version, macros, function, expression);
}

void BlitProgramGLES::Init(GfxDeviceGLES& device, int expressionIndex, int mode)
{
    if (m_Initialized)
        return;
    // Set before the build, so a program that failed to compile is not tried again on the next
    // call; only Release clears the flag.
    m_Initialized = true;
    ApiGLES& api = device.GetApi();
    const GraphicsCapsGLES& caps = GetCapsGLES(GetGraphicsCaps());
    core::string vertexText, fragmentText;
    BuildSources(caps.level, expressionIndex, mode, caps.hasSRGBDecode, vertexText, fragmentText);
    if (mode == 1 && caps.hasSRGBDecode)
        m_Sampler = api.CreateSampler(GL_TEXTURE_2D, 1, 1, 1, 1, 0, false);

    GLuint vertex = api.CreateShader(kStageVertexGLES, vertexText.c_str());
    GLuint fragment = api.CreateShader(kStageFragmentGLES, fragmentText.c_str());
    if (api.CompileShader(&vertex) && api.CompileShader(&fragment))
    {
        m_Program = api.CreateProgram(vertex, 0, 0, 0, fragment);
        // Attribute locations take effect at link time, so this must come before Link. Draw feeds
        // the vertices to location 0.
        api.glBindAttribLocation(m_Program, 0, "vertex");
        api.Link(m_Program);
        if (!api.LinkProgram(&m_Program))
            m_Program = 0;
    }
    if (vertex)
        api.DeleteShader(&vertex);
    if (fragment)
        api.DeleteShader(&fragment);
    if (m_Program)
    {
        m_TexLocation = api.glGetUniformLocation(m_Program, "tex");
        m_UVLocation = api.glGetUniformLocation(m_Program, "uvOffsetAndScale");
        m_VertexBuffer = api.CreateBuffer(kBufferTargetArray, sizeof(kBlitTriangle), kBlitTriangle, GL_STATIC_DRAW);
        m_IndexBuffer = api.CreateBuffer(kBufferTargetElementArray, sizeof(kBlitIndices), kBlitIndices, GL_STATIC_DRAW);
    }

    // With the depth function disabled and culling off, neither the depth buffer's content nor the
    // triangle's winding can drop the copy.
    GfxDepthState depth = {};
    depth.depthFunc = kFuncDisabled;
    m_DepthState = device.CreateDepthState(depth);
    m_StencilState = device.CreateStencilState(MakeDefaultStencilDescriptionGLES());
    m_BlendState = device.CreateBlendState(MakeDefaultBlendDescriptionGLES());
    GfxRasterState raster = MakeDefaultRasterDescriptionGLES();
    raster.cullMode = kCullOff;
    m_RasterState = device.CreateRasterState(raster);
}

void BlitProgramGLES::Draw(GfxDeviceGLES& device, TextureID texture, const float uvOffsetAndScale[4])
{
    if (m_Program == 0)
        return;
    if (texture > kMaxBlitTextureID)
    {
        LUDEX_LOG_ERROR("Resource ID out of range in %s: %u (max is %u)", "GetResource", texture, kMaxBlitTextureID);
        return;
    }
    const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(texture);
    if (record == nullptr || record->texture == 0)
        return;
    ApiGLES& api = device.GetApi();
    device.SetBlendState(m_BlendState);
    device.SetDepthState(m_DepthState);
    device.SetStencilState(m_StencilState, 0);
    device.SetRasterState(m_RasterState);
    if (FrameBufferGLES* frameBuffer = device.GetFrameBuffer())
        frameBuffer->PrepareRenderPass();  // the pass and the viewport
    api.UseProgram(m_Program, false);
    // A vertex is four floats, 16 bytes. The corners at 3 lie outside the viewport: u runs from 0
    // at x = -1 to 2 at x = 3, so the visible part ends at u = 1.
    api.SetVertexAttrib(0, m_VertexBuffer, 0, 4, 16, 0);
    api.BindElementArrayBuffer(m_IndexBuffer);
    api.BindTexture(0, record->texture, record->target);
    // A bound sampler object overrides the texture's own parameters. It is unbound after the draw,
    // or it would also apply to the next texture on unit 0.
    if (m_Sampler)
        api.BindSampler(0, m_Sampler);
    api.glUniform1i(m_TexLocation, 0);
    api.glUniform4fv(m_UVLocation, 1, uvOffsetAndScale);
    api.DrawElements(kTopologyTriangles, 0, 3, 0, 1, 2);
    api.BindElementArrayBuffer(0);
    if (m_Sampler)
        api.BindSampler(0, 0);
    // The device's next draw binds its own program, streams and textures again.
    device.InvalidateState();
}

void BlitProgramGLES::BlitTexture(GfxDeviceGLES& device, TextureID texture)
{
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Draw(device, texture, uv);
}

void BlitProgramGLES::BlitTextureRect(GfxDeviceGLES& device, int textureWidth, int textureHeight, TextureID texture,
    int x, int y, int width, int height, const RectInt& destination)
{
    if (textureWidth <= 0 || textureHeight <= 0)
        return;
    // The region (64, 32, 128, 64) of a 256 x 128 texture gives offset 0.25, 0.25 and scale 0.5,
    // 0.5, so both coordinates run from 0.25 to 0.75.
    const float uv[4] = {float(x) / float(textureWidth), float(y) / float(textureHeight),
        float(width) / float(textureWidth), float(height) / float(textureHeight)};
    // Saved because the copy needs its own viewport and a scissor left on would cut the
    // destination. Both are put back even when Draw returns early.
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();
    const RectInt viewport = device.GetViewport();
    device.SetViewport(destination);
    device.DisableScissor();
    Draw(device, texture, uv);
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
}

void BlitProgramGLES::Release(GfxDeviceGLES& device)
{
    ApiGLES& api = device.GetApi();
    if (m_Program)
        api.DeleteProgram(&m_Program);
    if (m_VertexBuffer)
        api.DeleteBuffer(&m_VertexBuffer);
    if (m_IndexBuffer)
        api.DeleteBuffer(&m_IndexBuffer);
    if (m_Sampler)
        api.DeleteSampler(&m_Sampler);
    m_Program = m_VertexBuffer = m_IndexBuffer = m_Sampler = 0;
    m_DepthState = nullptr;
    m_StencilState = nullptr;
    m_BlendState = nullptr;
    m_RasterState = nullptr;
    m_Initialized = false;
}
