/*
 * Gives each OpenGL ES test its own EGL context and puts back the process-wide state that the test
 * changed. SetUp makes the context current and saves the graphics caps, InitApi builds the
 * registry and the API on top of it, and TearDown takes both down before the context goes. Spied
 * GL calls collect in one process-wide log, so it is emptied at both ends of a test.
 */
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"

#include <cstdlib>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Utilities/Argv.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

GLCallLog& GLCallLog::Get()
{
    static GLCallLog s_Log;
    return s_Log;
}

size_t GLCallLog::Count(const std::string& nameOrCall) const
{
    // An opening parenthesis asks for one exact call. Without it, the whole name before the call's
    // own parenthesis must match: "glBindBuffer" counts "glBindBuffer(34962, 3)" but not
    // "glBindBufferBase(...)".
    const bool exact = nameOrCall.find('(') != std::string::npos;
    size_t count = 0;
    for (const std::string& call : m_Calls)
    {
        if (exact ? call == nameOrCall : call.compare(0, call.find('('), nameOrCall) == 0)
            ++count;
    }
    return count;
}

void GLESTest::SetUp()
{
    // Few rasteriser threads per process: the suite runs many processes at once.
    setenv("LP_NUM_THREADS", "2", 0);
    core::string reason;
    // A skip returns from here with m_Context still null, which is how TearDown, run even then,
    // knows there is nothing to undo.
    if (!InitializeDisplayEGL(&reason))
        GTEST_SKIP() << reason.c_str();
    m_Context = CreateContextEGL(3, 2, nullptr);
    if (m_Context == nullptr)
        GTEST_SKIP() << "no OpenGL ES 3.2 context on the EGL display";
    ASSERT_TRUE(MakeCurrentEGL(m_Context));
    m_SavedCaps = GetGraphicsCaps();
    GLCallLog::Get().Clear();
}

void GLESTest::TearDown()
{
    if (m_Context == nullptr)
        return;
    DataBuffersGLES::Destroy();
    delete m_Registry;
    delete m_Api;
    m_Registry = nullptr;
    m_Api = nullptr;
    GLCallLog::Get().Clear();
    GetGraphicsCaps() = m_SavedCaps;
    if (m_ChangedArguments)
    {
        // The arguments must outlive every later query.
        static std::vector<std::string> s_Kept;
        static std::vector<const char*> s_KeptPointers;
        s_Kept = m_SavedArguments;
        // Pointers are taken only once s_Kept holds its new strings, because the assignment may
        // overwrite or move the old text.
        s_KeptPointers.clear();
        for (const std::string& argument : s_Kept)
            s_KeptPointers.push_back(argument.c_str());
        ParseCommandLine(static_cast<int>(s_KeptPointers.size()), s_KeptPointers.data());
    }
    MakeCurrentEGL(nullptr);
    DestroyContextEGL(m_Context);
    m_Context = nullptr;
}

void GLESTest::InitApi(int level, bool quiet)
{
    m_Registry = new ContextRegistryGLES(&m_MipQueue);
    m_Api = new ApiGLES();
    m_Level = level;
    if (quiet)
    {
        // The capture ends with this block, so output from the activation below is not held back.
        LogCapture report;
        m_Api->Init(*m_Registry, &m_Level);
    }
    else
        m_Api->Init(*m_Registry, &m_Level);
    ActivateContext(ContextRegistryGLES::kMainContext);
}

void GLESTest::ActivateContext(ContextHandleGLES context)
{
    m_Registry->MakeCurrent(*m_Api, context);
    m_MipQueue.GenerateQueuedMips(*m_Api);
    m_Registry->GetFrameBuffer()->OnContextActivated();
}

void GLESTest::SetCommandLine(std::initializer_list<const char*> arguments)
{
    // Only the first call saves the arguments; a second save would store the test's own list as
    // the one to restore.
    if (!m_ChangedArguments)
    {
        const int count = GetCommandLineArgumentCount();
        const char* const* saved = GetCommandLineArguments();
        for (int i = 0; i < count; ++i)
            m_SavedArguments.push_back(saved[i] ? saved[i] : "");
        m_ChangedArguments = true;
    }
    m_Arguments.assign({"test"});
    for (const char* argument : arguments)
        m_Arguments.push_back(std::string("-") + argument);
    // Collected in a second pass, since growing m_Arguments can move its strings and leave earlier
    // c_str() pointers dangling.
    m_ArgumentPointers.clear();
    for (const std::string& argument : m_Arguments)
        m_ArgumentPointers.push_back(argument.c_str());
    ParseCommandLine(static_cast<int>(m_ArgumentPointers.size()), m_ArgumentPointers.data());
}

void DeleteTextureGLESForTest(TextureID id)
{
    TextureRecordGLES* record = TextureIdMapGLES::FindRecord(id);
    if (record == nullptr)
        return;
    DeleteSparseTexture(id);
    // The id stops resolving before the GL names go, and the record is deleted last because both
    // names are read from it.
    TextureIdMapGLES::SetRecord(id, nullptr);
    if (gGL)
    {
        gGL->DeleteTexture(&record->texture);
        gGL->DeleteTexture(&record->linearView);
    }
    TextureIdMapGLES::DeleteRecord(record);
}

namespace
{
    class TextureDeletingDevice : public RecordingGfxDevice
    {
    public:
        void DeleteTexture(TextureID id) override
        {
            RecordingGfxDevice::DeleteTexture(id);
            DeleteTextureGLESForTest(id);
        }
        void BindToCurrentThread() override { Record("BindToCurrentThread"); }
        void UnbindFromCurrentThread() override { Record("UnbindFromCurrentThread"); }
    };
}

ScopedTextureDeletingDevice::ScopedTextureDeletingDevice() : m_Device(LUDEX_NEW(TextureDeletingDevice, kMemGfxDevice)())
{
    SetGfxDevice(m_Device);
    SetRealGfxDevice(m_Device);
}

ScopedTextureDeletingDevice::~ScopedTextureDeletingDevice()
{
    // A device that has since been installed in place of this one is left alone.
    if (InstalledGfxDevice() == m_Device)
        DestroyGfxDevice();
}

RecordingGfxDevice& ScopedTextureDeletingDevice::Device()
{
    return *m_Device;
}
