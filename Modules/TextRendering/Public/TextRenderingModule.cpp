#include "Modules/TextRendering/Public/TextRenderingModule.h"

TextMeshGenerator* NullTextRenderingModule::GetTextMeshGenerator(const uint16_t*, int32_t,
    const TextMeshGeneratorSettings&)
{
    return nullptr;
}
Vector2f NullTextRenderingModule::GetCursorPosition(TextMeshGenerator&, const Rectf&, int32_t)
{
    return Vector2f();
}
int32_t NullTextRenderingModule::GetCursorIndexAtPosition(TextMeshGenerator&, const Rectf&, const Vector2f&)
{
    return 0;
}
void NullTextRenderingModule::ClearTextMeshGenerators() {}
int32_t NullTextRenderingModule::GetCharacterCountThatFits(TextRendering::Font&, const uint16_t*, int32_t, int32_t,
    int32_t, float)
{
    return 0;
}
core::string NullTextRenderingModule::GetSelectedText(TextMeshGenerator&, int32_t, int32_t)
{
    return core::string();
}
std::vector<Rectf> NullTextRenderingModule::GetLinkRects(TextMeshGenerator&, const Rectf&)
{
    return {};
}
bool NullTextRenderingModule::GetFontFileData(Object&, std::vector<char>&)
{
    return false;
}
void NullTextRenderingModule::RebuildAllDynamicFontTextures() {}

namespace
{
    NullTextRenderingModule s_NullTextRenderingModule;
    ITextRendering* g_TextRenderingModule = &s_NullTextRenderingModule;
}

ITextRendering& GetTextRenderingModule()
{
    return *g_TextRenderingModule;
}

void SetTextRenderingModule(ITextRendering* module)
{
    g_TextRenderingModule = module != nullptr ? module : &s_NullTextRenderingModule;
}
