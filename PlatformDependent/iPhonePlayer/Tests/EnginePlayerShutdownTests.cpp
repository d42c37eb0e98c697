// The player's world teardown at shutdown. It destroys every object of the process, so it runs in a
// child process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Modules/TextRendering/Public/TextRenderingModule.h"
#include "PlatformDependent/iPhonePlayer/EnginePlayerCoreServices.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformObjectModel.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Scripting/ManagedAttributeManager.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    bool s_TemporariesGone = false;

    void CheckTemporaries()
    {
        const RenderBufferManager* buffers = GetRenderBufferManagerPtr();
        s_TemporariesGone = buffers == nullptr || (buffers->GetFreeCount() == 0 && buffers->GetInUseCount() == 0);
    }

    [[noreturn]] void TearDownWithTemporaries()
    {
        StartPlatformTestObjectModel();
        ScopedRecordingGfxDevice device;
        RenderBufferManager& buffers = GetRenderBufferManager();
        buffers.GetTempBuffer(16, 16, 0, 8, 0);
        buffers.ReleaseTempBuffer(buffers.GetTempBuffer(32, 32, 0, 8, 0));
        GlobalCallbacks::Get().didDestroyNonManagerObjects.Register(&CheckTemporaries);
        EnginePlayerCoreServices services;
        services.DestroyWorldForShutdown();
        std::_Exit(s_TemporariesGone ? 0 : 1);
    }

    // Counts the text module's layout clears; everything else goes to the module it stands in for.
    class CountingTextRendering : public ITextRendering
    {
    public:
        explicit CountingTextRendering(ITextRendering& inner) : m_Inner(inner) {}
        int clears = 0;
        TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int32_t length,
            const TextMeshGeneratorSettings& settings) override
        {
            return m_Inner.GetTextMeshGenerator(text, length, settings);
        }
        Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index) override
        {
            return m_Inner.GetCursorPosition(generator, rect, index);
        }
        int32_t GetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect,
            const Vector2f& point) override
        {
            return m_Inner.GetCursorIndexAtPosition(generator, rect, point);
        }
        void ClearTextMeshGenerators() override
        {
            ++clears;
            m_Inner.ClearTextMeshGenerators();
        }
        int32_t GetCharacterCountThatFits(TextRendering::Font& font, const uint16_t* text, int32_t count, int32_t size,
            int32_t style, float width) override
        {
            return m_Inner.GetCharacterCountThatFits(font, text, count, size, style, width);
        }
        core::string GetSelectedText(TextMeshGenerator& generator, int32_t a, int32_t b) override
        {
            return m_Inner.GetSelectedText(generator, a, b);
        }
        std::vector<Rectf> GetLinkRects(TextMeshGenerator& generator, const Rectf& rect) override
        {
            return m_Inner.GetLinkRects(generator, rect);
        }
        bool GetFontFileData(Object& font, std::vector<char>& bytes) override
        {
            return m_Inner.GetFontFileData(font, bytes);
        }
        void RebuildAllDynamicFontTextures() override { m_Inner.RebuildAllDynamicFontTextures(); }

    private:
        ITextRendering& m_Inner;
    };

    CountingTextRendering* s_Text = nullptr;
    int s_ClearsAtWillCleanup = -1;
    int s_ClearsAtNonManagersGone = -1;

    void NoteClearsAtWillCleanup()
    {
        s_ClearsAtWillCleanup = s_Text->clears;
    }

    void NoteClearsAtNonManagersGone()
    {
        s_ClearsAtNonManagersGone = s_Text->clears;
    }

    [[noreturn]] void TearDownWithTextModule()
    {
        StartPlatformTestObjectModel();
        CountingTextRendering text(GetTextRenderingModule());
        s_Text = &text;
        SetTextRenderingModule(&text);
        GlobalCallbacks::Get().willCleanupEngine.Register(&NoteClearsAtWillCleanup);
        GlobalCallbacks::Get().didDestroyNonManagerObjects.Register(&NoteClearsAtNonManagersGone);
        EnginePlayerCoreServices services;
        services.DestroyWorldForShutdown();
        SetTextRenderingModule(nullptr);
        std::_Exit(s_ClearsAtWillCleanup == 0 && s_ClearsAtNonManagersGone == 1 && text.clears == 1 ? 0 : 1);
    }

    [[noreturn]] void ReleaseClassTablesWithAttributeManager()
    {
        StartPlatformTestObjectModel();
        ManagedAttributeManager::Initialize();
        EnginePlayerCoreServices services;
        services.ReleaseClassTables();
        std::_Exit(GetManagedAttributeManager() == nullptr ? 0 : 1);
    }
}

// The temporary render textures, free and in use, are gone when the callbacks after the non-manager
// objects run.
TEST(EnginePlayerShutdownDeathTest, TemporaryRenderTexturesGoBeforeTheNonManagerObjectsCallbacks)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TearDownWithTemporaries(), testing::ExitedWithCode(0), "");
}

// The engine's clean-up releases the managed-attribute manager with the class tables, so answers it
// cached for managed classes do not outlive the engine.
TEST(EnginePlayerShutdownDeathTest, CleanupReleasesTheManagedAttributeManager)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ReleaseClassTablesWithAttributeManager(), testing::ExitedWithCode(0), "");
}

// The text module shuts down inside the world's teardown: its cached layouts are dropped once, after the
// clean-up callbacks start and before the non-manager objects (the fonts among them) are gone.
TEST(EnginePlayerShutdownDeathTest, TheTextModuleDropsItsLayoutsBeforeTheFontsGo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(TearDownWithTextModule(), testing::ExitedWithCode(0), "");
}
