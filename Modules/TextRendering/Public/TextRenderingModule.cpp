#include "Modules/TextRendering/Public/TextRenderingModule.h"

namespace
{
    class NullTextRenderingModule : public TextRenderingModule
    {
    public:
        void RebuildAllDynamicFontTextures() override {}
    };

    NullTextRenderingModule s_NullTextRenderingModule;
    TextRenderingModule* g_TextRenderingModule = &s_NullTextRenderingModule;
}

TextRenderingModule& GetTextRenderingModule()
{
    return *g_TextRenderingModule;
}

void SetTextRenderingModule(TextRenderingModule* module)
{
    g_TextRenderingModule = module != nullptr ? module : &s_NullTextRenderingModule;
}
