// Arbitrary bytes as text generation: the first eight bytes choose the box, anchor, size, font and
// flags, the rest is UTF-16 text (markup included). The rich-text records must lie inside the text
// (or reach one past its end) and nest, and the generator's output must be whole quads of finite
// positions, at most one character entry per text unit plus the end, and lines in text order. Shared
// by the fuzz target and the mutation test; the caller starts the engine first.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/RichText.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Graphics/Texture2D.h"

namespace text_layout_fuzz
{
    struct FuzzFonts
    {
        TextRendering::Font* fixed = nullptr;
        TextRendering::Font* dynamic = nullptr;
    };

    // The fonts live as long as the program and are held by pointer: an unused-asset collection run
    // by another caller must not unload them.
    template<class T>
    T* ProduceFuzzObject()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        const uint32_t kDontUnloadUnusedAsset = 32;
        object->SetHideFlags(object->GetHideFlags() | kDontUnloadUnusedAsset);
        return object;
    }

    inline FuzzFonts& Fonts()
    {
        static FuzzFonts fonts = [] {
            FuzzFonts made;
            made.fixed = ProduceFuzzObject<TextRendering::Font>();
            made.fixed->m_FontSize = 10;
            made.fixed->m_LineSpacing = 12.0f;
            made.fixed->GetImpl()->m_Ascent = 8.0f;
            made.fixed->GetImpl()->m_Descent = -2.0f;
            made.fixed->GetImpl()->m_KerningValues.push_back(
                TextRendering::KerningPair(std::make_pair(uint16_t('A'), uint16_t('V')), -2.0f));
            for (uint32_t c = 32; c < 127; ++c)
            {
                TextRendering::CharacterInfo info;
                info.index = c;
                info.vert = Rectf(0.0f, 8.0f, float(c % 9), -10.0f);
                info.advance = float(c % 11);
                made.fixed->GetImpl()->m_CharacterRects.push_back(info);
            }
            made.fixed->AwakeFromLoad(0);

            std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
            made.dynamic = ProduceFuzzObject<TextRendering::Font>();
            made.dynamic->m_FontSize = 12;
            Texture2D* texture = ProduceFuzzObject<Texture2D>();
            made.dynamic->m_Texture = PPtr<Texture>(texture);
            TextRendering::FontImpl* impl = made.dynamic->GetImpl();
            impl->m_ConvertCase = TextRendering::kDynamicFontConvertCase;
            impl->m_FontData.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            impl->m_FontNames.push_back(core::string("DejaVu Sans"));
            made.dynamic->AwakeFromLoad(0);
            return made;
        }();
        return fonts;
    }

    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        auto seed = [](const uint8_t(&header)[8], const char* text) {
            std::vector<uint8_t> bytes(header, header + 8);
            for (const char* p = text; *p; ++p)
            {
                bytes.push_back(uint8_t(*p));
                bytes.push_back(0);
            }
            return bytes;
        };
        return {
            seed({60, 40, 0, 0, 16, 0x01, 0, 0}, "Hello <b>bold</b> and <i>it</i>\nnext\tline"),
            seed({20, 30, 4, 1, 0, 0x03, 0, 0}, "<size=30>A</size>V <color=#ff0000>r</color> <quad x=0.5 height=0>"),
            seed({200, 10, 8, 1, 24, 0x11, 0, 0}, "<material=3>m</material> <a href=x>link</a> wrapped words here"),
            seed({5, 5, 2, 0, 40, 0x07, 0, 0}, "averyveryverylongwordthatbreaks"),
        };
    }

    // Null when every check holds, else what failed.
    inline const char* Run(const uint8_t* data, size_t size)
    {
        if (size < 8)
            return nullptr;
        const size_t unitCount = (size - 8) / 2;
        std::vector<uint16_t> text(unitCount);
        if (unitCount > 0)
            std::memcpy(text.data(), data + 8, unitCount * 2);
        const int32_t count = int32_t(unitCount);

        dynamic_array<FormatChange> changes(kMemTempAlloc);
        dynamic_array<LinkRange> links(kMemTempAlloc);
        if (TextFormatting::ParseRichText(text.data(), count, changes, links))
        {
            int32_t depth = 0;
            for (const FormatChange& change : changes)
            {
                // A tag cut off by the end of the text reaches one past it.
                if (change.startIndex < 0 || change.skipLength < 0 || change.startIndex + change.skipLength > count + 1)
                    return "a markup record outside the text";
                depth += (change.flags & TextFormatting::kFormatClose) ? -1 : 1;
                if (depth < 0)
                    return "a closing record without its opening";
            }
            if (depth != 0)
                return "balanced markup left open";
        }
        else if (!changes.empty() || !links.empty())
            return "unbalanced markup kept records";

        const uint8_t flags = data[5];
        TextGenerationSettings settings;
        settings.font = (flags & 0x10) ? Fonts().dynamic : Fonts().fixed;
        if (flags & 0x10)
        {
            // Every run starts from the dynamic font's first texture: glyphs cached by earlier runs made
            // packing slower with each one, and a run's outcome depend on the runs before it.
            TextRendering::FontImpl* impl = Fonts().dynamic->GetImpl();
            impl->m_TexWidth = impl->m_TexHeight = 256;
            impl->ResetCachedTexture();
        }
        settings.extents = Vector2f(float(data[0]) * 4.0f, float(data[1]) * 4.0f);
        settings.anchor = int32_t(data[2] % 10);
        settings.pivot = Vector2f(float(data[3] & 3) * 0.5f, float((data[3] >> 2) & 3) * 0.5f);
        settings.fontSize = data[4];
        settings.richText = (flags & 0x01) != 0;
        settings.bestFit = (flags & 0x02) != 0;
        settings.bestFitMinSize = data[6] % 32;
        settings.bestFitMaxSize = data[7] % 64;
        settings.horizontalOverflow = (flags >> 2) & 1;
        settings.verticalOverflow = (flags >> 5) & 1;
        settings.keepOverflowingLines = (flags & 0x40) != 0;
        settings.alignByGeometry = (flags & 0x80) != 0;
        settings.lineSpacing = (flags & 0x08) ? 2.0f : 1.0f;
        NativeTextGenerator generator;
        uint32_t error = 0;
        if (!generator.Populate(text.data(), count, settings, error))
            return "generation refused a font";
        if (generator.vertices.size() % 4 != 0)
            return "a partial quad";
        if (generator.characters.size() > size_t(count) + 1)
            return "more character entries than text";
        for (const UIVertex& v : generator.vertices)
            if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y))
                return "a vertex off the plane";
        for (size_t k = 1; k < generator.lines.size(); ++k)
            if (generator.lines[k].startCharIdx < generator.lines[k - 1].startCharIdx)
                return "lines out of text order";
        return nullptr;
    }
}
