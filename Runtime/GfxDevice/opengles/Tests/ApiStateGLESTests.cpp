#include <gtest/gtest.h>

#include <functional>

#include "Runtime/GfxDevice/GraphicsFeatures.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include "Testing/LogCapture.h"

namespace
{
    GLfloat s_LastConstant[4];

    void GL_APIENTRY RecordConstant(GLuint, const GLfloat* value)
    {
        std::copy(value, value + 4, s_LastConstant);
    }

    GLint Get(ApiGLES& api, GLenum name)
    {
        GLint value = -1;
        api.glGetIntegerv(name, &value);
        return value;
    }

    const DeviceStencilStateGLES kStencil = {1, 0x0F, 0xF0, 0, 3, 2, 1, 0, 6, 2, 1, 0};

    class ApiStateGLESTest : public GLESTest
    {
    protected:
        void TearDown() override
        {
            SetGraphicsFeatureFlags(0);
            GLESTest::TearDown();
        }

        void SpyStateCalls()
        {
            GLES_SPY(Api(), glEnable);
            GLES_SPY(Api(), glDisable);
            GLES_SPY(Api(), glCullFace);
            GLES_SPY(Api(), glUseProgram);
            GLES_SPY(Api(), glBindBuffer);
            GLES_SPY(Api(), glBindBufferBase);
            GLES_SPY(Api(), glBindBufferRange);
            GLES_SPY(Api(), glActiveTexture);
            GLES_SPY(Api(), glBindTexture);
            GLES_SPY(Api(), glBindSampler);
            GLES_SPY(Api(), glBindVertexArray);
            GLES_SPY(Api(), glEnableVertexAttribArray);
            GLES_SPY(Api(), glVertexAttribPointer);
            GLES_SPY(Api(), glPatchParameteri);
            GLES_SPY(Api(), glBindFramebuffer);
            GLES_SPY(Api(), glStencilFuncSeparate);
            GLES_SPY(Api(), glStencilMask);
        }
    };
}

TEST_F(ApiStateGLESTest, RedundantStateCallsAreSkippedByTheShadow)
{
    InitApi();
    ApiGLES& api = Api();
    GLuint buffers[2], program = api.glCreateProgram(), sampler = 0;
    api.glGenBuffers(2, buffers);
    api.glGenSamplers(1, &sampler);
    const GLuint texture = api.GenTexture();
    const VertexArrayNameGLES vertexArray = api.GenVertexArray();
    const FramebufferNameGLES framebuffer = api.GenFramebuffer();
    SpyStateCalls();

    struct Case
    {
        const char* what;
        std::function<void()> request;
        const char* glName;
        size_t callsOnce;
    } cases[] = {
        {"Enable", [&] { api.Enable(kCapBlend); }, "glEnable", 1},
        {"SetCullMode", [&] { api.SetCullMode(1); }, "glCullFace", 1},
        {"UseProgram", [&] { api.UseProgram(program, false); }, "glUseProgram", 1},
        {"BindBuffer", [&] { api.BindBuffer(buffers[0], kBufferTargetCopyWrite); }, "glBindBuffer", 1},
        {"BindElementArrayBuffer", [&] { api.BindElementArrayBuffer(buffers[1]); }, "glBindBuffer", 1},
        {"BindUniformBuffer", [&] { api.BindUniformBuffer(3, buffers[0]); }, "glBindBufferBase", 1},
        {"BindUniformBufferRange", [&] { api.BindUniformBufferRange(4, buffers[0], 256, 64); }, "glBindBufferRange", 1},
        {"BindShaderStorageBuffer", [&] { api.BindShaderStorageBuffer(1, buffers[1]); }, "glBindBufferBase", 1},
        {"ActivateTextureUnit", [&] { api.ActivateTextureUnit(3); }, "glActiveTexture", 1},
        {"BindTexture", [&] { api.BindTexture(3, texture, GL_TEXTURE_2D); }, "glBindTexture", 1},
        {"BindSampler", [&] { api.BindSampler(1, sampler); }, "glBindSampler", 1},
        {"BindVertexArray", [&] { api.BindVertexArray(vertexArray); }, "glBindVertexArray", 1},
        {"SetVertexAttrib", [&] { api.SetVertexAttrib(1, buffers[0], 0, 3, 12, 4); }, "glVertexAttribPointer", 1},
        {"SetPatchVertices", [&] { api.SetPatchVertices(3); }, "glPatchParameteri", 1},
        {"SetClipDistances", [&] { api.SetClipDistances(0x5); }, "glEnable", 2},
        {"BindFramebuffer", [&] { api.BindFramebuffer(0, framebuffer); }, "glBindFramebuffer", 1},
        {"SetStencilState", [&] { api.SetStencilState(&kStencil, 2); }, "glStencilFuncSeparate", 2},
    };
    for (const Case& c : cases)
    {
        GLCallLog::Get().Clear();
        c.request();
        EXPECT_EQ(c.callsOnce, GLCallLog::Get().Count(c.glName)) << c.what;
        GLCallLog::Get().Clear();
        c.request();
        EXPECT_EQ(0u, GLCallLog::Get().Calls().size()) << c.what << " repeated";
    }

    // After a reset only requests that differ from the reset values reach GL.
    Registry().MakeCurrent(api, ContextRegistryGLES::kMainContext);
    GLCallLog::Get().Clear();
    api.Disable(kCapBlend);
    api.Enable(kCapDepthTest);
    api.SetCullMode(2);
    api.UseProgram(0, false);
    api.BindTexture(0, 0, GL_TEXTURE_2D);
    api.DisableVertexAttrib(3);
    EXPECT_TRUE(GLCallLog::Get().Calls().empty());
    api.Enable(kCapBlend);
    EXPECT_EQ(std::vector<std::string>{GLCall("glEnable", GL_BLEND)}, GLCallLog::Get().Calls());
}

TEST_F(ApiStateGLESTest, FirstResetSwitchesNoClipDistance)
{
    InitApi();
    ASSERT_TRUE(GetCapsGLES(GetGraphicsCaps()).hasClipDistance);
    ApiGLES fresh;
    fresh.InitFrom(Api());
    GLES_SPY(fresh, glEnable);
    GLES_SPY(fresh, glDisable);
    GLCallLog::Get().Clear();
    fresh.Reset(Registry());
    for (const std::string& call : GLCallLog::Get().Calls())
        for (GLenum i = 0; i < 32; ++i)
        {
            EXPECT_NE(GLCall("glDisable", GL_CLIP_DISTANCE0 + i), call);
            EXPECT_NE(GLCall("glEnable", GL_CLIP_DISTANCE0 + i), call);
        }
    EXPECT_EQ(0u, fresh.clipDistances);
}

TEST_F(ApiStateGLESTest, WithoutTheShadowEveryRequestReachesGL)
{
    InitApi();
    Api().shadowEnabled = false;
    SpyStateCalls();
    Api().Enable(kCapBlend);
    Api().Enable(kCapBlend);
    Api().ActivateTextureUnit(2);
    Api().ActivateTextureUnit(2);
    EXPECT_EQ(2u, GLCallLog::Get().Count("glEnable"));
    EXPECT_EQ(2u, GLCallLog::Get().Count("glActiveTexture"));
    // Framebuffer and stencil requests compare even then.
    const FramebufferNameGLES framebuffer = Api().GenFramebuffer();
    Api().BindFramebuffer(0, framebuffer);
    Api().BindFramebuffer(0, framebuffer);
    Api().SetStencilState(&kStencil, 1);
    Api().SetStencilState(&kStencil, 1);
    EXPECT_EQ(1u, GLCallLog::Get().Count("glBindFramebuffer"));
    EXPECT_EQ(2u, GLCallLog::Get().Count("glStencilFuncSeparate"));
}

TEST_F(ApiStateGLESTest, ResetBringsGLToTheKnownDefaults)
{
    InitApi();
    ApiGLES& api = Api();
    api.glEnable(GL_BLEND);
    api.glActiveTexture(GL_TEXTURE5);
    api.glDepthFunc(GL_LESS);
    Registry().MakeCurrent(api, ContextRegistryGLES::kMainContext);
    EXPECT_TRUE(api.shadowEnabled);
    EXPECT_EQ(GL_FALSE, api.glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_TRUE, api.glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GL_TRUE, api.glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GL_TRUE, api.glIsEnabled(GL_DITHER));
    EXPECT_EQ(GL_ALWAYS, Get(api, GL_DEPTH_FUNC));
    EXPECT_EQ(GL_BACK, Get(api, GL_CULL_FACE_MODE));
    EXPECT_EQ(GL_CW, Get(api, GL_FRONT_FACE));
    EXPECT_EQ(GL_TEXTURE0, Get(api, GL_ACTIVE_TEXTURE));
    EXPECT_EQ(1, Get(api, GL_UNPACK_ALIGNMENT));
    EXPECT_EQ(0, Get(api, GL_DRAW_FRAMEBUFFER_BINDING));
    ASSERT_NE(0u, api.defaultVertexArray.name);
    EXPECT_EQ(static_cast<GLint>(api.defaultVertexArray.name), Get(api, GL_VERTEX_ARRAY_BINDING));
    EXPECT_EQ(0u, api.program);
    EXPECT_EQ(0u, api.activeTextureUnit);
    // The same context keeps its default vertex array.
    const VertexArrayNameGLES first = api.defaultVertexArray;
    Registry().MakeCurrent(api, ContextRegistryGLES::kMainContext);
    EXPECT_EQ(first, api.defaultVertexArray);
}

TEST_F(ApiStateGLESTest, ResetForgetsTheAppliedStencilRecord)
{
    InitApi();
    ApiGLES& api = Api();
    api.SetStencilState(&kStencil, 3);
    Registry().MakeCurrent(api, ContextRegistryGLES::kMainContext);
    EXPECT_EQ(GL_ALWAYS, Get(api, GL_STENCIL_FUNC));
    api.SetStencilState(&kStencil, 3);
    EXPECT_EQ(GL_EQUAL, Get(api, GL_STENCIL_FUNC));
    EXPECT_EQ(0x0F, Get(api, GL_STENCIL_VALUE_MASK));
    EXPECT_EQ(0xF0, Get(api, GL_STENCIL_WRITEMASK));
    EXPECT_EQ(GL_REPLACE, Get(api, GL_STENCIL_PASS_DEPTH_PASS));
    EXPECT_EQ(GL_NOTEQUAL, Get(api, GL_STENCIL_BACK_FUNC));
    EXPECT_EQ(GL_TRUE, api.glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(ApiStateGLESTest, ProgramKeepsItsTessellationFlagAndDrawsPatches)
{
    InitApi();
    ApiGLES& api = Api();
    const GLuint program = api.glCreateProgram();
    api.UseProgram(program, true);
    api.UseProgram(program, false);
    EXPECT_EQ(1u, api.programHasTessellation);
    api.glDrawArrays = nullptr;
    GLES_SPY(api, glDrawArrays);
    api.DrawArrays(kTopologyTriangles, 0, 3, 1);
    EXPECT_EQ(GLCall("glDrawArrays", GL_PATCHES, 0, 3), GLCallLog::Get().Calls().at(0));
    // Deleting the current program also leaves it.
    GLuint deleted = program;
    api.DeleteProgram(&deleted);
    EXPECT_EQ(kInvalidNameGLES, deleted);
    EXPECT_EQ(0u, api.program);
    EXPECT_EQ(0u, api.programHasTessellation);
}

TEST_F(ApiStateGLESTest, ProgramSetsItsPatchSizeOnlyWhereTessellationIsSupported)
{
    InitApi();
    ApiGLES& api = Api();
    DeviceStateGLES state;
    state.api = &api;
    const GLuint program = api.glCreateProgram();
    api.glPatchParameteri = nullptr;
    GLES_SPY(api, glPatchParameteri);
    GraphicsCaps& caps = GetGraphicsCaps();
    struct Case
    {
        uint32_t shaderCaps;
        bool tessellation;
        int patchVertices;
        size_t calls;
    } cases[] = {
        {kShaderCapsTessellation, true, 3, 1},
        {kShaderCapsTessellation, false, 3, 0},
        {kShaderCapsTessellation, true, 0, 0},
        {0, true, 3, 0},
    };
    for (const Case& c : cases)
    {
        caps.shaderCaps = c.shaderCaps;
        api.patchVertices = -1;
        GLCallLog::Get().Clear();
        state.SetProgram(program, c.tessellation, c.patchVertices, 0);
        EXPECT_EQ(c.calls, GLCallLog::Get().Count("glPatchParameteri"))
            << c.shaderCaps << " " << c.tessellation << " " << c.patchVertices;
    }
    api.UseProgram(0, false);
    api.glDeleteProgram(program);
}

TEST_F(ApiStateGLESTest, ObjectsOfAnotherContextAreNeverBoundByNumber)
{
    InitApi();
    ApiGLES& api = Api();
    GLES_SPY(api, glBindFramebuffer);
    GLES_SPY(api, glBindVertexArray);
    const ContextHandleGLES other = api.GetCurrentContext() + 16;
    api.BindFramebuffer(0, FramebufferNameGLES{5, other});
    api.BindFramebuffer(0, FramebufferNameGLES{0, other});
    api.BindVertexArray(VertexArrayNameGLES{7, other});
    const std::vector<std::string> expected = {GLCall("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, kInvalidNameGLES),
        GLCall("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, 0), GLCall("glBindVertexArray", kInvalidNameGLES)};
    EXPECT_EQ(expected, GLCallLog::Get().Calls());
    while (api.glGetError() != GL_NO_ERROR)
    {
    }
}

TEST_F(ApiStateGLESTest, WithoutSeparateReadAndDrawTargetsBothBindingsMoveTogether)
{
    InitApi(kGfxLevelES2);
    ASSERT_FALSE(GetCapsGLES(GetGraphicsCaps()).hasReadDrawFramebuffer);
    EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER), Api().translate->GetFramebufferTarget(1));
    const FramebufferNameGLES framebuffer = Api().GenFramebuffer();
    Api().BindFramebuffer(1, framebuffer);
    EXPECT_EQ(framebuffer, Api().GetFramebufferBinding(0));
    EXPECT_EQ(framebuffer, Api().GetFramebufferBinding(1));
}

TEST_F(ApiStateGLESTest, DeletingABufferUnbindsExactlyWhereItIsBound)
{
    InitApi();
    ApiGLES& api = Api();
    GLuint buffer = api.CreateBuffer(kBufferTargetCopyWrite, 256, nullptr, GL_DYNAMIC_DRAW);
    GLuint other = api.CreateBuffer(kBufferTargetCopyWrite, 256, nullptr, GL_DYNAMIC_DRAW);
    api.BindUniformBuffer(3, buffer);
    api.BindUniformBuffer(5, other);
    api.BindUniformBuffer(7, buffer);
    api.BindElementArrayBuffer(other);
    api.BindBuffer(buffer, kBufferTargetCopyWrite);
    GLES_SPY(api, glBindBufferBase);
    GLES_SPY(api, glBindBuffer);
    GLES_SPY(api, glDeleteBuffers);
    api.DeleteBuffer(&buffer);
    const std::vector<std::string> expected = {GLCall("glBindBuffer", GL_COPY_WRITE_BUFFER, 0),
        GLCall("glBindBufferBase", GL_UNIFORM_BUFFER, 3, 0), GLCall("glBindBufferBase", GL_UNIFORM_BUFFER, 7, 0),
        GLCall("glDeleteBuffers", 1, static_cast<const GLuint*>(nullptr))};
    EXPECT_EQ(expected, GLCallLog::Get().Calls());
    EXPECT_EQ(kInvalidNameGLES, buffer);
    EXPECT_EQ(0, Get(api, GL_COPY_WRITE_BUFFER_BINDING));
    GLint point5 = 0;
    api.glGetIntegeri_v(GL_UNIFORM_BUFFER_BINDING, 5, &point5);
    EXPECT_EQ(static_cast<GLint>(other), point5);

    GLCallLog::Get().Clear();
    api.DeleteBuffer(&buffer);
    EXPECT_TRUE(GLCallLog::Get().Calls().empty());
    GLuint unbound = 0;
    api.glGenBuffers(1, &unbound);
    api.DeleteBuffer(&unbound);
    EXPECT_EQ(std::vector<std::string>{GLCall("glDeleteBuffers", 1, static_cast<const GLuint*>(nullptr))},
        GLCallLog::Get().Calls());
}

TEST_F(ApiStateGLESTest, ZeroStrideAttributesReadTheScratchVertexConstants)
{
    InitApi();
    Api().glVertexAttrib4fv = &RecordConstant;
    struct Case
    {
        int format;
        uint64_t offset;
        GLfloat value[4];
    } cases[] = {
        {0, 0, {0, 0, -1, 0}},
        {0, 12, {1, 0, 0, -1}},
        {2, 4, {1, 1, 1, 1}},
        {2, 8, {0, 0, 1, 0}},
        {2, 12, {1, 0, 0, 1}},
        {2, 16, {1, 0, 0, 0}},
        {2, 20, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        std::fill(s_LastConstant, s_LastConstant + 4, 9.0f);
        Api().SetVertexAttrib(2, 0, c.format, 4, 0, c.offset);
        EXPECT_EQ(std::vector<GLfloat>(c.value, c.value + 4), std::vector<GLfloat>(s_LastConstant, s_LastConstant + 4))
            << c.format << " at " << c.offset;
    }
    EXPECT_EQ(0u, Api().enabledAttributes & (1u << 2));
}

TEST_F(ApiStateGLESTest, ClearWithAnEmptyMaskIssuesNothing)
{
    InitApi();
    GLES_SPY(Api(), glColorMask);
    GLES_SPY(Api(), glClear);
    const float color[4] = {1, 0, 0, 1};
    Api().Clear(0, color, true, 0, 1.0f);
    EXPECT_TRUE(GLCallLog::Get().Calls().empty());
    Api().Clear(GL_COLOR_BUFFER_BIT, color, true, 0, 1.0f);
    const std::vector<std::string> expected = {GLCall("glColorMask", 0, 0, 0, 1),
        GLCall("glClear", GL_COLOR_BUFFER_BIT), GLCall("glColorMask", 1, 1, 1, 1)};
    EXPECT_EQ(expected, GLCallLog::Get().Calls());
}

TEST_F(ApiStateGLESTest, IndexedDrawsChooseTheirGLFormByCapabilityAndInstancing)
{
    InitApi();
    ApiGLES& api = Api();
    api.glDrawElements = nullptr;
    api.glDrawElementsInstanced = nullptr;
    api.glDrawElementsBaseVertex = nullptr;
    api.glDrawElementsInstancedBaseVertex = nullptr;
    GLES_SPY(api, glDrawElements);
    GLES_SPY(api, glDrawElementsInstanced);
    GLES_SPY(api, glDrawElementsBaseVertex);
    GLES_SPY(api, glDrawElementsInstancedBaseVertex);
    struct Case
    {
        int baseVertex, instances, indexSize;
        bool instancingOn, hasBaseVertex, has32Bit;
        const char* expected;  // null: no draw
    } cases[] = {
        {0, 1, 2, false, true, true, "glDrawElements"},
        {4, 1, 2, false, true, true, "glDrawElementsBaseVertex"},
        {4, 3, 4, true, true, true, "glDrawElementsInstancedBaseVertex"},
        {0, 3, 2, true, true, true, "glDrawElementsInstanced"},
        {0, 3, 2, false, true, true, "glDrawElements"},
        {4, 1, 2, false, false, true, "glDrawElements"},
        {0, 1, 4, false, true, false, nullptr},
    };
    for (const Case& c : cases)
    {
        GLCallLog::Get().Clear();
        SetGraphicsFeatureFlags(c.instancingOn ? static_cast<uint32_t>(kGraphicsFeatureInstancing) : 0u);
        GetCapsGLES(GetGraphicsCaps()).hasBaseVertex = c.hasBaseVertex;
        GetGraphicsCaps().has32BitIndices = c.has32Bit;
        LogCapture log;
        api.DrawElements(kTopologyTriangles, 0, 6, c.baseVertex, c.instances, c.indexSize);
        if (c.expected)
        {
            ASSERT_EQ(1u, GLCallLog::Get().Calls().size()) << c.expected;
            EXPECT_EQ(1u, GLCallLog::Get().Count(c.expected));
            EXPECT_EQ(0u, log.Count());
        }
        else
        {
            EXPECT_TRUE(GLCallLog::Get().Calls().empty());
            EXPECT_EQ(
                std::vector<std::string>{
                    "OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw "
                    "call"},
                log.Messages());
        }
    }
}

TEST_F(ApiStateGLESTest, ShadersCompileAndLinkWithTheirMessages)
{
    InitApi();
    ApiGLES& api = Api();
    const char* vertex = "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char* fragment =
        "#version 300 es\nprecision mediump float;\nin vec4 v;\nout vec4 c;\nvoid main() { c = v; }\n";
    GLuint vs = api.CreateShader(kStageVertexGLES, vertex);
    GLuint fs = api.CreateShader(kStageFragmentGLES, fragment);
    ASSERT_TRUE(api.CompileShader(&vs));
    ASSERT_TRUE(api.CompileShader(&fs));
    {
        LogCapture log;
        GLuint broken = api.CreateShader(kStageVertexGLES, "#version 300 es\nvoid main() { undeclared = 1; }\n");
        EXPECT_FALSE(api.CompileShader(&broken));
        EXPECT_EQ(kInvalidNameGLES, broken);
        EXPECT_NE(std::string::npos, log.ConsoleText().find("undeclared"));
    }
    {
        // The fragment input is written by no vertex output: the link fails.
        LogCapture log;
        GLuint program = api.CreateProgram(vs, 0, 0, 0, fs);
        api.Link(program);
        EXPECT_FALSE(api.LinkProgram(&program));
        EXPECT_EQ(kInvalidNameGLES, program);
        ASSERT_EQ(1u, log.Count());
        EXPECT_EQ(0u, log.Messages()[0].find("-------- GLSL link error: "));
    }
    {
        // Objects GL never made fail without a log and end with the invalid name too.
        LogCapture log;
        GLuint noShader = 0, noProgram = 0;
        EXPECT_FALSE(api.CompileShader(&noShader));
        EXPECT_FALSE(api.LinkProgram(&noProgram));
        EXPECT_EQ(kInvalidNameGLES, noShader);
        EXPECT_EQ(kInvalidNameGLES, noProgram);
        EXPECT_TRUE(log.Contains("GLSL compilation failed, no infolog provided"));
        EXPECT_TRUE(log.Contains("-------- GLSL link failed, no info log provided."));
    }
    api.DeleteShader(&vs);
    api.DeleteShader(&fs);
    EXPECT_EQ(kInvalidNameGLES, vs);
}

TEST_F(ApiStateGLESTest, ScaledBlitFromAMultisampledSourceResolvesThroughTheIntermediate)
{
    InitApi();
    ApiGLES& api = Api();
    ASSERT_FALSE(GetCapsGLES(GetGraphicsCaps()).hasBlitScaled);
    auto makeTarget = [&](int samples, int size) {
        const GLuint renderbuffer = api.CreateRenderbuffer(samples, 8, size, size);
        const FramebufferNameGLES framebuffer = api.GenFramebuffer();
        api.BindFramebuffer(0, framebuffer);
        api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        EXPECT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), api.glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER));
        return framebuffer;
    };
    const FramebufferNameGLES source = makeTarget(4, 4);
    const FramebufferNameGLES intermediate = makeTarget(1, 4);
    const FramebufferNameGLES destination = makeTarget(1, 8);
    api.BindFramebuffer(0, source);
    const float green[4] = {0, 1, 0, 1};
    api.Clear(GL_COLOR_BUFFER_BIT, green, false, 0, 1.0f);
    api.BindFramebuffer(0, kWindowFramebufferGLES);
    const FramebufferNameGLES previousRead = api.GetFramebufferBinding(1);

    api.BlitFramebuffer(source, kReadBufferColor0, destination, intermediate, RectGLES{0, 0, 4, 4},
        RectGLES{0, 0, 8, 8}, kBlitColor);
    EXPECT_EQ(GL_NO_ERROR, api.glGetError());
    EXPECT_EQ(kWindowFramebufferGLES.name, api.GetFramebufferBinding(0).name);
    EXPECT_EQ(previousRead, api.GetFramebufferBinding(1));
    api.BindFramebuffer(1, destination);
    uint8_t pixel[4] = {};
    api.glReadPixels(7, 7, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(0, pixel[0]);
    EXPECT_EQ(255, pixel[1]);
    EXPECT_EQ(255, pixel[3]);
}
