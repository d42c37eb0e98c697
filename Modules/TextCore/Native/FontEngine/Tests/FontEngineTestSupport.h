// Fonts, atlases and FreeType's own view of a face for the glyph font engine's tests.
#pragma once

#include <freetype/freetype.h>

#include <cstdint>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/Tests/TextRenderingTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Texture2D.h"

namespace FontEngineTests
{
    // A font object holding the file bytes, not woken (the engine reads only the bytes).
    inline TextRendering::Font* FontWithBytes(const std::vector<char>& bytes)
    {
        TextRenderingTests::EnsureStarted();
        auto* font = static_cast<TextRendering::Font*>(Object::Produce(TypeOf<TextRendering::Font>(),
            TypeOf<TextRendering::Font>(), 0, kMemBaseObject, kCreateObjectDefault));
        // Reset runs before the bytes are stored, so the defaults it sets cannot replace them. The
        // caller destroys the font in the end.
        font->Reset();
        font->GetImpl()->m_FontData = bytes;
        return font;
    }

    // A zeroed, readable Alpha8 texture.
    inline Texture2D* MakeAtlas(int width, int height)
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->InitTexture(width, height, kTexFormatAlpha8, 0, 1, 1);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        // Cleared by hand so that a pixel that is not zero later on must have been drawn.
        std::fill(data->m_Data.begin(), data->m_Data.end(), uint8_t(0));
        // Gives back the reference taken by the acquire call; the data pointer is not used after
        // this.
        data->Release();
        return texture;
    }

    // Rows follow one another with one byte per pixel: in an atlas 128 wide, (3, 10) is byte 10 *
    // 128 + 3 = 1283. A place outside gives -1, which is below every real pixel value, so a check
    // for a small value passes there too.
    inline int AtlasPixel(Texture2D* texture, int x, int y)
    {
        const SharedTextureData* data = texture->GetSharedTextureData();
        if (data == nullptr || x < 0 || y < 0 || x >= data->m_Width || y >= data->m_Height)
            return -1;
        return data->m_Data[size_t(y) * size_t(data->m_Width) + size_t(x)];
    }

    // The file opened by FreeType directly at a pixel size.
    struct FreeTypeFace
    {
        FT_Library library = nullptr;
        FT_Face face = nullptr;

        // A constructor has no result to return, so a failure shows as a null `face`. Tests have
        // to look at it before they use the face.
        FreeTypeFace(const char* path, int pixelSize)
        {
            if (FT_Init_FreeType(&library) != 0)
                return;
            if (FT_New_Face(library, path, 0, &face) != 0)
                face = nullptr;
            else
                FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
        }
        ~FreeTypeFace()
        {
            // The face goes first, because closing the library also destroys the faces that were
            // opened from it.
            if (face != nullptr)
                FT_Done_Face(face);
            if (library != nullptr)
                FT_Done_FreeType(library);
        }
        // The destructor closes both handles, so a copy would close them a second time.
        FreeTypeFace(const FreeTypeFace&) = delete;
        FreeTypeFace& operator=(const FreeTypeFace&) = delete;

        // Needs an open face. The metrics are returned by value because the next load overwrites
        // the face's one glyph slot; they are in 1/64 pixel, so callers divide by 64.
        FT_Glyph_Metrics Metrics(uint32_t character) const
        {
            FT_Load_Glyph(face, FT_Get_Char_Index(face, character), FT_LOAD_COMPUTE_METRICS);
            return face->glyph->metrics;
        }
    };
}
