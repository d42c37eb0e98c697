/*
 * Paints all sprites into one texture, then builds a sprite asset whose glyphs point at the cells
 * of that texture. The sprite's index ties the parts together: it picks the cell in the sheet, the
 * glyph's number and the character that refers to the glyph. The lookups are built last, from the
 * filled tables.
 */
#include "Tools/ContentBuilder/SpriteAssetBuilder.h"

#include "Managed/Fontrix/FontrixAssets.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scripting/Scripting.h"

Fontrix::FNX_SpriteAsset* SpriteAssetBuilder::Make(const Request& request)
{
    // A cell size of zero or less is refused as well, before any object is made.
    if (request.sprites.empty() || !request.paint || request.cellSize <= 0)
        return nullptr;
    const int32_t cell = request.cellSize;
    const int32_t width = cell * int32_t(request.sprites.size());
    auto* sheet = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    sheet->InitTexture(width, cell, kTexFormatRGBA32, 0, 1, 1);
    sheet->SetName((request.name + " Sheet").c_str());
    SharedTextureData* data = sheet->AcquireSharedTextureData();
    for (size_t i = 0; i < request.sprites.size(); ++i)
        for (int32_t y = 0; y < cell; ++y)
            for (int32_t x = 0; x < cell; ++x)
            {
                const Texel t = request.paint(i, x, y);
                // Sprites share each row of the sheet, so a texel lies y full rows down the
                // buffer, then i cells, then x. With 3 cells of 32 the width is 96, and sprite 2
                // at (5, 1) starts at byte (96 + 64 + 5) * 4 = 660.
                uint8_t* out = data->m_Data.data() + (size_t(y) * size_t(width) + i * size_t(cell) + size_t(x)) * 4;
                out[0] = t.r;
                out[1] = t.g;
                out[2] = t.b;
                out[3] = t.a;
            }
    data->Release();

    auto* asset = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_SpriteAsset>();
    asset->set_name(ostrel::NewString(request.name.c_str()));
    asset->m_version = Fontrix::FNX_Settings::get_version();
    asset->m_spriteSheet = reinterpret_cast<LudexEngine::Texture*>(Scripting::GetManagedWrapper(sheet));
    const float size = float(cell);
    for (size_t i = 0; i < request.sprites.size(); ++i)
    {
        auto* glyph = ostrel::New<Fontrix::FNX_SpriteGlyph>();
        // The rectangle repeats the painting layout, so sprite 2 with cells of 32 starts at x =
        // 64; a change to one must be made to the other.
        glyph->_ctor(uint32_t(i), LudexEngine::TextCore::GlyphMetrics{size, size, 0.0f, size, size},
            LudexEngine::TextCore::GlyphRect{int32_t(i) * cell, 0, cell, cell}, 1.0f, 0, nullptr);
        asset->m_spriteGlyphTable->Add(glyph);
        auto* character = ostrel::New<Fontrix::FNX_SpriteCharacter>(request.sprites[i].unicode, glyph);
        character->set_name(ostrel::NewString(request.sprites[i].name.c_str()));
        asset->m_spriteCharacterTable->Add(character);
    }
    asset->UpdateLookupTables();
    return asset;
}
