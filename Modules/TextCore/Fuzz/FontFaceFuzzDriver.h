// Arbitrary bytes as a font file for the glyph font engine: loaded as a face, then asked for its face
// info, glyph indices, glyphs added into a small atlas in a coverage and a distance-field mode, and pair
// adjustments. A refused file must leave no face behind; an accepted one must keep the atlas lists whole.
// Shared by the fuzz target and the mutation test; the caller starts the engine first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "Modules/TextCore/Native/FontEngine/FontEngine.h"
#include "Modules/TextRendering/Font.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Texture2D.h"

namespace font_face_fuzz
{
    constexpr const char* kSeedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Oblique.ttf";

    // The whole file, and its first 2 KiB (a cut file).
    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        std::ifstream in(kSeedFont, std::ios::binary);
        std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::vector<uint8_t>> seeds;
        seeds.push_back(file);
        seeds.emplace_back(file.begin(), file.begin() + std::ptrdiff_t(std::min<size_t>(file.size(), 2048)));
        return seeds;
    }

    template<class T>
    T* ProduceFaceFuzzObject()
    {
        return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    // Null when the atlas lists hold together, else what failed.
    inline const char* CheckAtlas(int32_t mode, Texture2D* atlas)
    {
        using namespace TextCore;
        dynamic_array<GlyphRect> freeRects(kMemTempAlloc), usedRects(kMemTempAlloc);
        freeRects.push_back(GlyphRect{0, 0, 64, 64});
        int32_t freeCount = 1, usedCount = 0;
        dynamic_array<uint32_t> indices(kMemTempAlloc);
        for (uint32_t c : {uint32_t('A'), uint32_t('g'), uint32_t(' '), uint32_t(0x25A1)})
            indices.push_back(FontEngine::GetGlyphIndex(c));
        indices.push_back(0);
        dynamic_array<GlyphMarshallingStruct> glyphs(kMemTempAlloc);
        int32_t count = int32_t(indices.size());
        FontEngine::TryAddGlyphsToTexture(indices, 1, kPackBestShortSideFit, freeRects, freeCount, usedRects, usedCount,
            mode, atlas, glyphs, count);
        if (count < 0 || count > int32_t(indices.size()) || freeCount != int32_t(freeRects.size()) ||
            usedCount != int32_t(usedRects.size()))
            return "counts that do not match the lists";
        for (const GlyphRect& r : usedRects)
            if (r.x < 0 || r.y < 0 || r.x + r.width > 64 || r.y + r.height > 64)
                return "a glyph placed outside the atlas";
        return nullptr;
    }

    inline const char* Run(const uint8_t* data, size_t size)
    {
        using namespace TextCore;
        auto* font = ProduceFaceFuzzObject<TextRendering::Font>();
        font->Reset();
        font->GetImpl()->m_FontData.assign(data, data + size);
        Texture2D* atlas = ProduceFaceFuzzObject<Texture2D>();
        atlas->InitTexture(64, 64, kTexFormatAlpha8, 0, 1, 1);
        const char* failure = nullptr;
        const int32_t error = FontEngine::LoadFontFace(font, 16);
        FaceInfo info;
        if (error != 0)
        {
            if (FontEngine::LoadFontFace(font, 16) != error)
                failure = "a refused face was kept";
        }
        else if (FontEngine::GetFaceInfo(info) != 0)
            failure = "a loaded face without face info";
        else
        {
            failure = CheckAtlas(kRenderSmoothHintedBitmap, atlas);
            if (failure == nullptr)
                failure = CheckAtlas(kRenderSmoothUnhintedSDFAA, atlas);
            dynamic_array<uint32_t> indices(kMemTempAlloc);
            for (uint32_t c = 'A'; c < 'A' + 6; ++c)
                indices.push_back(FontEngine::GetGlyphIndex(c));
            dynamic_array<GlyphPairAdjustmentRecord> pairs(kMemTempAlloc);
            int32_t count = 0;
            const int32_t pairError = FontEngine::GetGlyphPairAdjustmentTable(indices, pairs, count);
            if (failure == nullptr && pairError == 0 && (count < 0 || count > 36))
                failure = "more pairs than glyph pairs";
        }
        FontEngine::ReleaseFontFace(font);
        Object::DestroyObject(atlas);
        Object::DestroyObject(font);
        return failure;
    }
}
