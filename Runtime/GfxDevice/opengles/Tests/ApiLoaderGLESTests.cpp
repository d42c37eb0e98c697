#include <gtest/gtest.h>

#include <cstring>
#include <deque>

#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Testing/LogCapture.h"

namespace
{
    // Driver answers the fakes below give instead of the real driver's.
    const char* s_FakeRenderer = nullptr;
    const char* s_FakeExtensions = nullptr;
    const GLubyte*(GL_APIENTRY* s_RealGetString)(GLenum) = nullptr;
    std::deque<GLenum> s_FakeErrors;

    const GLubyte* GL_APIENTRY FakeGetString(GLenum name)
    {
        if (name == GL_RENDERER && s_FakeRenderer)
            return reinterpret_cast<const GLubyte*>(s_FakeRenderer);
        if (name == GL_EXTENSIONS && s_FakeExtensions)
            return reinterpret_cast<const GLubyte*>(s_FakeExtensions);
        return s_RealGetString(name);
    }

    GLenum GL_APIENTRY FakeGetError()
    {
        if (s_FakeErrors.empty())
            return GL_NO_ERROR;
        const GLenum error = s_FakeErrors.front();
        s_FakeErrors.pop_front();
        return error;
    }

    class ApiLoaderGLESTest : public GLESTest
    {
    protected:
        void TearDown() override
        {
            s_FakeRenderer = nullptr;
            s_FakeExtensions = nullptr;
            s_FakeErrors.clear();
            GLESTest::TearDown();
        }

        void FakeStrings(const char* renderer, const char* extensions)
        {
            s_RealGetString = Api().glGetString;
            s_FakeRenderer = renderer;
            s_FakeExtensions = extensions;
            Api().glGetString = &FakeGetString;
        }
    };

    ExtensionNamesGLES Names(std::initializer_list<const char*> names)
    {
        ExtensionNamesGLES list(kMemGfxDevice);
        for (const char* name : names)
            list.push_back(core::string(name));
        return list;
    }
}

TEST_F(ApiLoaderGLESTest, EveryCoreEntryPointAndTheLevelFunctionsResolveByNameOnMesa)
{
    InitApi(kGfxLevelES32);
    bool inCoreList = true;
    std::vector<std::string> missing;
#define CHECK_ENTRY(name, type) \
    if (inCoreList && Api().name == nullptr) \
        missing.push_back(#name);
#define CHECK_END() inCoreList = false;
    LUDEX_GLES_ENTRY_POINTS(CHECK_ENTRY, CHECK_END)
#undef CHECK_ENTRY
#undef CHECK_END
    // glTexImage2DMultisample and glFramebufferTexture3D belong to desktop GL and OES_texture_3D.
    std::vector<std::string> expected = {"glFramebufferTexture3D", "glTexImage2DMultisample"};
    EXPECT_EQ(expected, missing);
    EXPECT_NE(nullptr, Api().glBlendBarrier);
    EXPECT_NE(nullptr, Api().glDebugMessageControl);
    EXPECT_NE(nullptr, Api().glTexBuffer);
    EXPECT_NE(nullptr, Api().glTexStorage2DMultisample);
    // The compressed 3D slot is never resolved; desktop-only functions stay empty on OpenGL ES.
    EXPECT_EQ(nullptr, Api().glCompressedTexImage3D);
    EXPECT_EQ(nullptr, Api().glPolygonMode);
    EXPECT_EQ(nullptr, GetGLProcAddress("glNoSuchEntryPointLudex"));
    EXPECT_EQ(reinterpret_cast<void*>(Api().glClear), GetGLProcAddress("glClear"));
}

TEST_F(ApiLoaderGLESTest, DriverExtensionsParseIntoTheKnownSets)
{
    InitApi(kGfxLevelES32);
    ExtensionNamesGLES names(kMemGfxDevice);
    ReadExtensionNames(Api(), kGfxLevelES32, names);
    GLint count = 0;
    Api().glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    EXPECT_EQ(static_cast<size_t>(count), names.size());
    // Mesa's OpenGL ES 3.2 reports these.
    EXPECT_TRUE(HasExtension(kGL_EXT_texture_filter_anisotropic));
    EXPECT_TRUE(HasExtension(kGL_OES_texture_float_linear));
    EXPECT_TRUE(HasExtension(kGL_EXT_sRGB_write_control));
    EXPECT_FALSE(HasExtension(kGL_ARB_sparse_texture));
    EXPECT_TRUE(Api().QueryExtension("GL_EXT_texture_rg"));
    EXPECT_FALSE(Api().QueryExtension("GL_EXT_texture"));
}

TEST_F(ApiLoaderGLESTest, NamesMatchWholeAndByPrefixTable)
{
    InitApi(kGfxLevelES32);
    struct Case
    {
        const char* name;
        int glBit;     // expected GLExtension bit, or -1
        int webGLBit;  // expected WebGLExtension bit, or -1
    } cases[] = {
        {"GL_EXT_sRGB_write_control", kGL_EXT_sRGB_write_control, -1},
        {"GL_EXT_sRGB", kGL_EXT_sRGB, -1},
        {"GLX_MESA_query_renderer", kGLX_MESA_query_renderer, -1},
        {"WEBGL_depth_texture", -1, kWEBGL_depth_texture},
        {"GL_WEBGL_depth_texture", kGL_WEBGL_depth_texture, -1},
        {"EXT_sRGB", -1, kEXT_sRGB},
        {"GL_EXT_sRGB_", -1, -1},
        {"GL_WEBGL_draw_buffers", -1, -1},
    };
    for (const Case& c : cases)
    {
        ParseExtensionBits(Names({c.name}));
        int glCount = 0, webCount = 0;
        for (int i = 0; i < kGLExtensionCount; ++i)
            glCount += HasExtension(static_cast<GLExtension>(i));
        for (int i = 0; i < kWebGLExtensionCount; ++i)
            webCount += HasWebGLExtension(static_cast<WebGLExtension>(i));
        EXPECT_EQ(c.glBit >= 0 ? 1 : 0, glCount) << c.name;
        EXPECT_EQ(c.webGLBit >= 0 ? 1 : 0, webCount) << c.name;
        if (c.glBit >= 0)
        {
            EXPECT_TRUE(HasExtension(static_cast<GLExtension>(c.glBit))) << c.name;
        }
        if (c.webGLBit >= 0)
        {
            EXPECT_TRUE(HasWebGLExtension(static_cast<WebGLExtension>(c.webGLBit))) << c.name;
        }
    }
    EXPECT_STREQ("GL_EXT_sRGB", GetExtensionName(kGL_EXT_sRGB));
}

TEST_F(ApiLoaderGLESTest, NoExtensionsOptionEmptiesTheSetsAndEveryQuery)
{
    SetCommandLine({"no-extensions"});
    LogCapture log;
    InitApi(kGfxLevelES32, false);
    for (int i = 0; i < kGLExtensionCount; ++i)
        EXPECT_FALSE(HasExtension(static_cast<GLExtension>(i))) << GetExtensionName(static_cast<GLExtension>(i));
    EXPECT_FALSE(Api().QueryExtension("GL_EXT_texture_rg"));
    EXPECT_NE(std::string::npos, log.ConsoleText().find("glGetString(GL_EXTENSIONS) - failure"));
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Extension-dependent capabilities are off, level-given ones stay.
    EXPECT_FALSE(caps.hasAnisoFilter);
    EXPECT_FALSE(GetCapsGLES(caps).hasDebugLabel);
    EXPECT_TRUE(caps.hasMSAA);
    EXPECT_TRUE(GetCapsGLES(caps).hasTextureStorage);
}

TEST_F(ApiLoaderGLESTest, FirstAdrenoThreeDriversGiveOneExtensionString)
{
    InitApi(kGfxLevelES3);
    FakeStrings("Adreno (TM) 330", "GL_EXT_a GL_EXT_b  GL_EXT_c");
    GLES_SPY(Api(), glGetStringi);
    ExtensionNamesGLES names(kMemGfxDevice);
    ReadExtensionNames(Api(), kGfxLevelES3, names);
    ASSERT_EQ(3u, names.size());
    EXPECT_STREQ("GL_EXT_c", names[2].c_str());
    EXPECT_EQ(0u, GLCallLog::Get().Count("glGetStringi"));

    FakeStrings("Adreno (TM) 420", "GL_EXT_a");
    ReadExtensionNames(Api(), kGfxLevelES3, names);
    EXPECT_GT(names.size(), 1u);
    EXPECT_GT(GLCallLog::Get().Count("glGetStringi"), 0u);
}

TEST_F(ApiLoaderGLESTest, ByNameQueryAtLevelOneMatchesWholeNamesInTheString)
{
    InitApi(kGfxLevelES2);
    struct Case
    {
        const char* extensions;
        bool found;
    } cases[] = {
        {"GL_EXT_sRGB_write_control GL_OES_depth24", false}, {"GL_OES_depth24 GL_EXT_sRGB", true},
        {"GL_EXT_sRGB GL_OES_depth24", true},
        {"GL_EXT_sRGBx GL_EXT_sRGB", false},  // only the first occurrence is examined
    };
    for (const Case& c : cases)
    {
        FakeStrings(nullptr, c.extensions);
        EXPECT_EQ(c.found, Api().QueryExtension("GL_EXT_sRGB")) << c.extensions;
    }
}

TEST_F(ApiLoaderGLESTest, ErrorCheckLogsEachErrorAndStopsAfterEleven)
{
    InitApi(kGfxLevelES32);
    Api().glGetError = &FakeGetError;
    {
        LogCapture log;
        s_FakeErrors = {0x0500, 0x0506, 0x1234};
        EXPECT_FALSE(CheckErrorGLES(Api(), "OPENGL NATIVE PLUG-IN ERROR", "Runtime/GfxDevice/opengles/Test", 7));
        const std::vector<std::string> expected = {
            "OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range",
            "OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_FRAMEBUFFER_OPERATION: Framebuffer is not complete or "
            "incompatible with command",
            "OPENGL NATIVE PLUG-IN ERROR: Unknown error"};
        EXPECT_EQ(expected, log.Messages());
        EXPECT_EQ(3u, log.CountOfType(LogType_Assert));
        EXPECT_EQ(7, log.Entries()[0].line);
    }
    {
        LogCapture log;
        s_FakeErrors = std::deque<GLenum>(12, 0x0505);
        EXPECT_FALSE(CheckErrorGLES(Api(), nullptr, "file", 1));
        EXPECT_EQ(11u, log.Count());
        EXPECT_EQ("GL_OUT_OF_MEMORY: Not enough memory left to execute command", log.Messages()[0]);
        EXPECT_NE(std::string::npos, log.ConsoleText().find("GLES: error count exceeds 10, stop reporting errors\n"));
        EXPECT_EQ(1u, s_FakeErrors.size());
    }
    s_FakeErrors.clear();
    EXPECT_TRUE(CheckErrorGLES(Api(), nullptr, "file", 1));
    Api().glGetError = nullptr;
    s_FakeErrors = {0x0500};
    EXPECT_TRUE(CheckErrorGLES(Api(), nullptr, "file", 1));
}

TEST_F(ApiLoaderGLESTest, ErrorCheckReadsTheDriversQueue)
{
    InitApi(kGfxLevelES32);
    LogCapture log;
    Api().glEnable(0xFFFF);
    EXPECT_FALSE(CheckErrorGLES(Api(), nullptr, "file", 1));
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ("GL_INVALID_ENUM: enum argument out of range", log.Messages()[0]);
}

TEST_F(ApiLoaderGLESTest, ContextTrackingKeepsTheHandleAgainstTheNoContextMarker)
{
    InitApi(kGfxLevelES32);
    EXPECT_EQ(reinterpret_cast<ContextHandleGLES>(m_Context), Api().GetCurrentContext());
    EXPECT_EQ(&Api(), gGL);
    EXPECT_FALSE(Api().SetCurrentContext(kNoContextGLES));
    EXPECT_EQ(reinterpret_cast<ContextHandleGLES>(m_Context), Api().GetCurrentContext());
    EXPECT_TRUE(Api().SetCurrentContext(42));
    EXPECT_EQ(42u, Api().GetCurrentContext());
}

// Init records the thread that ran it, whatever the object held before.
TEST_F(ApiLoaderGLESTest, InitRecordsTheThreadThatRanIt)
{
    InitApi(kGfxLevelES32);
    ApiGLES api;
    api.ownerThread = Thread::ThreadID();
    int level = kGfxLevelES32;
    {
        LogCapture report;
        api.Init(Registry(), &level);
    }
    EXPECT_TRUE(Thread::GetCurrentThreadID() == api.ownerThread);
    gGL = &Api();
}
