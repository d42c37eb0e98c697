/*
 * Holds the one pointer through which callers reach the text rendering module, and a do-nothing
 * object whose methods return null, zero, false or empty results while no real module is
 * installed.
 */
#include "Modules/TextRendering/Public/TextRenderingModule.h"

namespace
{
    class NullTextRenderingModule : public ITextRendering
    {
    public:
        TextMeshGenerator* GetTextMeshGenerator(const uint16_t*, int32_t, const TextMeshGeneratorSettings&) override
        {
            return nullptr;
        }
        Vector2f GetCursorPosition(TextMeshGenerator&, const Rectf&, int32_t) override { return Vector2f(); }
        int32_t GetCursorIndexAtPosition(TextMeshGenerator&, const Rectf&, const Vector2f&) override { return 0; }
        void ClearTextMeshGenerators() override {}
        int32_t GetCharacterCountThatFits(TextRendering::Font&, const uint16_t*, int32_t, int32_t, int32_t,
            float) override
        {
            return 0;
        }
        core::string GetSelectedText(TextMeshGenerator&, int32_t, int32_t) override { return core::string(); }
        std::vector<Rectf> GetLinkRects(TextMeshGenerator&, const Rectf&) override { return {}; }
        bool GetFontFileData(Object&, std::vector<char>&) override { return false; }
        void RebuildAllDynamicFontTextures() override {}
    };

    NullTextRenderingModule s_NullTextRenderingModule;
    // Set from the start and never null, so the getter can dereference it without a test.
    ITextRendering* g_TextRenderingModule = &s_NullTextRenderingModule;
}

ITextRendering& GetTextRenderingModule()
{
    return *g_TextRenderingModule;
}

void SetTextRenderingModule(ITextRendering* module)
{
    // The pointer is borrowed, not owned: an installed module must outlive its use here, so pass
    // null before destroying it.
    g_TextRenderingModule = module != nullptr ? module : &s_NullTextRenderingModule;
}
