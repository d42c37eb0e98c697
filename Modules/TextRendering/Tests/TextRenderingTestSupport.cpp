/*
 * Makes and destroys the fonts that the text tests run on, and reads reference advances straight
 * from FreeType. Both font makers start the engine, fill in the font's fields and glyph source and
 * wake it last; DestroyFont takes the result apart again.
 */
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <fstream>
#include <iterator>

#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"

namespace TextRenderingTests
{
    void EnsureStarted()
    {
        // One start for the whole module test executable.
        Physics2DTests::EnsureEngineStarted();
    }

    std::vector<char> ReadFile(const char* path)
    {
        // A path that cannot be opened gives an empty vector, not an error.
        std::ifstream in(path, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::vector<uint16_t> UTF16(const std::string& ascii)
    {
        // Each char is widened on its own, so this holds for ASCII and does not decode UTF-8.
        return std::vector<uint16_t>(ascii.begin(), ascii.end());
    }

    template<class T>
    T* ProduceFontObject()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    TextRendering::Font* MakeStaticFont()
    {
        EnsureStarted();
        TextRendering::Font* font = ProduceFontObject<TextRendering::Font>();
        font->Reset();
        font->m_FontSize = 10;
        font->m_LineSpacing = 12.0f;
        TextRendering::FontImpl* impl = font->GetImpl();
        impl->m_Ascent = 8.0f;
        impl->m_Descent = -2.0f;
        for (uint32_t c = 32; c < 127; ++c)
        {
            TextRendering::CharacterInfo info;
            info.index = c;
            info.uv = Rectf(0.0f, 0.0f, 0.1f, 0.1f);
            // y points up and the height is negative: the quad runs from 8 above the baseline to 8
            // - 10 = -2, which matches the ascent and descent.
            info.vert = Rectf(0.0f, 8.0f, 8.0f, -10.0f);
            info.advance = 10.0f;
            impl->m_CharacterRects.push_back(info);
        }
        font->AwakeFromLoad(0);
        return font;
    }

    TextRendering::Font* MakeDynamicFont(const char* path, int32_t size, const std::vector<std::string>& names)
    {
        EnsureStarted();
        TextRendering::Font* font = ProduceFontObject<TextRendering::Font>();
        font->Reset();
        font->SetName("TestFont");
        Texture2D* texture = ProduceFontObject<Texture2D>();
        texture->Reset();
        font->m_Texture = PPtr<Texture>(texture);
        font->m_FontSize = size;
        TextRendering::FontImpl* impl = font->GetImpl();
        // This value is what makes the font dynamic.
        impl->m_ConvertCase = TextRendering::kDynamicFontConvertCase;
        // Without a path the font data stays empty and the font has just its names to go by.
        if (path)
            impl->m_FontData = ReadFile(path);
        for (const std::string& name : names)
            impl->m_FontNames.push_back(core::string(name.c_str()));
        font->AwakeFromLoad(0);
        return font;
    }

    Texture2D* FontTexture(TextRendering::Font* font)
    {
        // Gives null when the font has no texture or one of another kind.
        return dynamic_cast<Texture2D*>(static_cast<Texture*>(font->m_Texture));
    }

    void DestroyFont(TextRendering::Font* font)
    {
        // Read before the font goes, since the reference lives inside it. A static font from above
        // has none.
        Texture* texture = font->m_Texture;
        Object::DestroyObject(font);
        if (texture)
            Object::DestroyObject(texture);
    }

    float FreeTypeAdvance(const char* path, uint32_t character, int32_t size)
    {
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        float advance = 0.0f;
        // The first step that fails ends the chain and leaves the advance at 0. FreeType takes the
        // size in 1/64 points, and at 72 dpi a point is a pixel: size 16 is passed as 1024.
        if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path, 0, &face) == 0 &&
            FT_Set_Char_Size(face, 0, size * 64, 72, 72) == 0 && FT_Load_Char(face, character, FT_LOAD_NO_HINTING) == 0)
            advance = std::floor(float(face->glyph->metrics.horiAdvance) / 64.0f + 0.5f);
        // The face belongs to the library and is released before it.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
        return advance;
    }
}
