// Arbitrary bytes as a stored font: read with the streamed reader into a fresh font, woken (faces,
// metrics and the glyph texture for dynamic fonts), then asked for a few glyphs and laid out. What
// was kept must answer lookups without fault. Shared by the fuzz target and the mutation test; the
// caller starts the engine first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferUtility.h"

namespace font_stream_fuzz
{
    template<class T>
    T* ProduceStreamFuzzObject()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        return object;
    }

    // A static font with three characters and a kerning pair, and a dynamic font that names a system
    // family and carries no file.
    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        std::vector<std::vector<uint8_t>> seeds;
        TextRendering::Font* fixed = ProduceStreamFuzzObject<TextRendering::Font>();
        fixed->m_FontSize = 12;
        fixed->m_LineSpacing = 14.0f;
        for (uint32_t c : {uint32_t('a'), uint32_t('b'), uint32_t(' ')})
        {
            TextRendering::CharacterInfo info;
            info.index = c;
            info.uv = Rectf(0.0f, 0.0f, 0.25f, 0.25f);
            info.vert = Rectf(0.0f, 9.0f, 7.0f, -12.0f);
            info.advance = 8.0f;
            fixed->GetImpl()->m_CharacterRects.push_back(info);
        }
        fixed->GetImpl()->m_KerningValues.push_back(
            TextRendering::KerningPair(std::make_pair(uint16_t('a'), uint16_t('b')), -1.0f));
        TextRendering::Font* dynamicFont = ProduceStreamFuzzObject<TextRendering::Font>();
        dynamicFont->m_FontSize = 14;
        dynamicFont->GetImpl()->m_ConvertCase = TextRendering::kDynamicFontConvertCase;
        dynamicFont->GetImpl()->m_FontNames.push_back(core::string("DejaVu Sans"));
        dynamicFont->GetImpl()->m_DefaultStyle = 1;
        for (TextRendering::Font* font : {fixed, dynamicFont})
        {
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            WriteObjectToVector(*font, bytes);
            seeds.emplace_back(bytes.begin(), bytes.end());
            Object::DestroyObject(font);
        }
        return seeds;
    }

    // Null when every check holds, else what failed.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        TextRendering::Font* font = ProduceStreamFuzzObject<TextRendering::Font>();
        Texture2D* texture = ProduceStreamFuzzObject<Texture2D>();
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(data, data + size);
        ReadObjectFromVector(font, bytes);
        // Stored references point nowhere here; the font draws into a texture of its own.
        font->m_Texture = PPtr<Texture>(texture);
        font->GetImpl()->m_FallbackFonts.clear();
        font->AwakeFromLoad(0);
        const char* failure = nullptr;
        const uint16_t text[] = {'a', 'b', ' ', 'a', 0xD801, '\t', 'b'};
        TextGenerationSettings settings;
        settings.font = font;
        settings.extents = Vector2f(40.0f, 60.0f);
        NativeTextGenerator generator;
        uint32_t error = 0;
        if (!generator.Populate(text, 7, settings, error))
            failure = "generation refused a font";
        else if (generator.vertices.size() % 4 != 0 || generator.characters.size() > 8)
            failure = "a malformed layout";
        if (font->IsDynamic() && font->GetImpl()->m_TexWidth > 8192)
            failure = "a texture past every limit";
        Object::DestroyObject(font);
        Object::DestroyObject(texture);
        return failure;
    }
}
