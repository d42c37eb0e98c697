// The font's texture-rebuilt notification reaching scripts.
#include <gtest/gtest.h>

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Platform/Ostrel/Ostrel.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/ScriptingBackend/Ostrel/ScriptingHandles_Ostrel.h"

using namespace TextRenderingTests;

namespace
{
    struct RebuildRecord
    {
        static inline int eventCalls = 0;
        static inline int ownCalls = 0;
        static inline LudexEngine::Font* lastFont = nullptr;
        static void OnRebuilt(LudexEngine::Font* font)
        {
            ++eventCalls;
            lastFont = font;
        }
        static void OnOwnCallback() { ++ownCalls; }
    };
}

TEST(FontScriptTests, GrownTextureNotifiesTheEventThenTheFontsOwnCallback)
{
    Physics2DTests::EnsureManagedRuntimeStarted();
    MonoManager* mono = Physics2DTests::NewModuleMonoManager("LudexEngine.TextRenderingModule.dll");
    TextRendering::Font* font = MakeDynamicFont(kDejaVuSans, 16);
    std::vector<uint16_t> text;
    for (uint16_t c = 33; c < 127; ++c)
        text.push_back(c);

    // No managed object yet: nothing to notify, and nothing fails.
    ASSERT_TRUE(font->GetImpl()->CacheFontForText(text.data(), 10, 16, 0, nullptr, 1.0f));
    EXPECT_EQ(0, RebuildRecord::eventCalls);

    // The wrapper is the module's own Font class (so script fields and resource lookups of that class keep it).
    ScriptingObjectPtr wrapper = Scripting::GetManagedWrapper(font);
    ASSERT_NE(nullptr, wrapper);
    ASSERT_EQ(ScriptingManager::FindModuleClass("Font", "TextRendering"), ScriptingApi::ObjectClass(wrapper));
    auto* managed = static_cast<LudexEngine::Font*>(ToOstrel(wrapper));
    using Handler = LudexEngine::Font::TextureRebuiltHandler;
    Handler* handler = ostrel::NewDelegate<Handler, &RebuildRecord::OnRebuilt>();
    LudexEngine::Font::add_textureRebuilt(handler);
    managed->textureRebuildCallback =
        ostrel::NewDelegate<LudexEngine::Font::FontTextureRebuildCallback, &RebuildRecord::OnOwnCallback>();

    // Every glyph at a large size outgrows the texture, which is rebuilt.
    ASSERT_TRUE(font->GetImpl()->CacheFontForText(text.data(), int32_t(text.size()), 64, 0, nullptr, 1.0f));
    EXPECT_GE(RebuildRecord::eventCalls, 1);
    EXPECT_EQ(RebuildRecord::eventCalls, RebuildRecord::ownCalls);
    EXPECT_EQ(managed, RebuildRecord::lastFont);

    // Removed from the event, only the font's own callback hears the next rebuild.
    LudexEngine::Font::remove_textureRebuilt(handler);
    const int before = RebuildRecord::eventCalls;
    ASSERT_TRUE(font->GetImpl()->CacheFontForText(text.data(), int32_t(text.size()), 96, 0, nullptr, 1.0f));
    EXPECT_EQ(before, RebuildRecord::eventCalls);
    EXPECT_GT(RebuildRecord::ownCalls, before);

    managed->textureRebuildCallback = nullptr;
    DestroyFont(font);
    Object::DestroyObject(mono);
}
