// Arbitrary bytes through the parsers of tag values: the first byte is the start position, the second
// the unit count, the rest UTF-16 units (little-endian) of the tag buffer. Colours, numbers, number
// lists and the in-place replacement of a tag must keep to the buffer and report where they stopped.
// For fuzz_FontrixTagFuzz, a switch byte and UTF-16 text go through the rich-text tag parser, pass after
// pass on one component: a recognised tag ends at its '>', and the stacks and tables keep to their arrays.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Managed/Fontrix/FontrixText.h"
#include "Managed/Fontrix/Tests/FontrixInputFuzzInput.h"
#include "Tools/ContentBuilder/SpriteAssetBuilder.h"

namespace FontrixFuzz
{
    inline bool RunTagValueFuzz(const uint8_t* data, size_t size)
    {
        using Fontrix::FNX_Text;
        if (size < 2)
            return true;
        const int32_t start = int32_t(data[0] % 64) - 4;
        const int32_t count = int32_t(data[1] % 48) - 4;
        auto* units = ostrel::Array<char16_t>::New(int64_t((size - 2) / 2));
        for (size_t i = 2; i + 1 < size; i += 2)
            (*units)[int64_t((i - 2) / 2)] = char16_t(data[i] | (data[i + 1] << 8));

        FNX_Text::HexToColor(units, count);
        FNX_Text::HexRangeToColor(units, start, count);
        int32_t last = -1;
        FNX_Text::ParseNumber(units, start, count, &last);
        // Parsing stops at the start (start 0), at a comma or its space inside the range, or at its end.
        if (start == 0 ? last != 0 : (last < std::min(start, start + count) || last > std::max(start, start + count)))
            return false;
        auto* values = ostrel::Array<float>::New(4);
        const int32_t stored = FNX_Text::ParseAttributeList(units, start, count, values);
        if (stored < 0 || stored > values->Length())
            return false;
        if (units->Length() > 0)
        {
            auto* codes = ostrel::Array<int32_t>::New(units->Length());
            for (int64_t i = 0; i < units->Length(); ++i)
                (*codes)[i] = (*units)[i];
            const int32_t at = int32_t(uint32_t(std::max(start, 0)) % uint32_t(units->Length()));
            FNX_Text::ReplaceWithCharacter(codes, at, count, 0x25A1);
            if ((*codes)[at] != 0x25A1)
                return false;
        }
        return true;
    }

    inline std::vector<std::vector<uint8_t>> TagValueFuzzSeeds()
    {
        auto seed = [](uint8_t start, uint8_t count, const char16_t* text) {
            std::vector<uint8_t> out{uint8_t(start + 4), uint8_t(count + 4)};
            for (const char16_t* p = text; *p != 0; ++p)
            {
                out.push_back(uint8_t(*p & 0xFF));
                out.push_back(uint8_t(*p >> 8));
            }
            return out;
        };
        return {seed(0, 5, u"#f008"), seed(0, 9, u"#12AB9F80"), seed(6, 15, u"color=#10203040"), seed(1, 6, u"=1.5, 2"),
            seed(1, 9, u"=-1,+2.25,3"), seed(2, 7, u"xx#123456")};
    }

    // The state a layout pass starts from: no style, the component's size, colour and weight.
    inline void ResetTagState(Fontrix::FNX_Text* text)
    {
        text->m_styleInEffect = text->m_fontStyle;
        text->m_weightInEffect = (text->m_fontStyle & 1) != 0 ? 700 : text->m_fontWeight;
        text->m_weightStack->SetDefault(text->m_weightInEffect);
        text->m_styleCounters.Clear();
        text->m_currentFontSize = text->m_fontSize;
        text->m_sizeStack->SetDefault(text->m_fontSize);
        text->m_fontScaleFactor = 1.0f;
        text->m_tagColor = text->m_fontColor32;
        text->m_underlineColor = text->m_strikethroughColor = text->m_fontColor32;
        text->m_highlightColor = LudexEngine::Color32{255, 255, 0, 64};
        for (auto* stack :
            {text->m_colorStack.Get(), text->m_underlineColorStack.Get(), text->m_strikethroughColorStack.Get()})
            stack->SetDefault(text->m_fontColor32);
        text->m_highlightColorStack->SetDefault(text->m_highlightColor);
        text->m_lineAlignment = text->m_alignment;
        text->m_alignmentStack->SetDefault(text->m_alignment);
        text->m_indentStack->SetDefault(0.0f);
        text->m_baselineShiftStack->SetDefault(0.0f);
        text->m_actionStack->SetDefault(0);
        text->m_gradientStack->SetDefault(nullptr);
        text->m_materialReferenceStack->SetDefault(Fontrix::FNX_MaterialReference{});
        text->m_baselineShift = text->m_penX = text->m_tagIndent = text->m_tagLineIndent = 0.0f;
        text->m_tagMarginLeft = text->m_tagMarginRight = text->m_tagCharacterSpacing = text->m_monoSpacing = 0.0f;
        text->m_lineHeightOverride = Fontrix::FNX_Text::k_largeNegativeFloat;
        text->m_tagWidth = -1.0f;
        text->m_noParse = text->m_hasCharacterMatrix = text->m_startsNewPage = false;
        text->m_characterCount = text->m_pageNumber = 0;
    }

    inline ostrel::Array<Fontrix::FNX_InputChar>* InputBuffer(const std::u16string& source)
    {
        auto* buffer = ostrel::Array<Fontrix::FNX_InputChar>::New(int64_t(source.size()) + 1);
        for (size_t i = 0; i < source.size(); ++i)
            (*buffer)[int64_t(i)] = Fontrix::FNX_InputChar{int32_t(source[i]), int32_t(i), 1};
        (*buffer)[int64_t(source.size())] = Fontrix::FNX_InputChar{0, 0, 0};
        return buffer;
    }

    // The first byte picks the component's switches (orthographic, page mode, own style, effects,
    // measuring), the rest are UTF-16 units of the text.
    // Two sprites ("a", "b") with a material, for the sprite tags.
    inline Fontrix::FNX_SpriteAsset* TagFuzzSprites()
    {
        SpriteAssetBuilder::Request request;
        request.name = "Fuzz Sprites";
        request.sprites = {{"a", 0xE000}, {"b", 0xE001}};
        request.cellSize = 4;
        request.paint = [](size_t, int32_t, int32_t) { return SpriteAssetBuilder::Texel{255, 255, 255, 255}; };
        Fontrix::FNX_SpriteAsset* sprites = SpriteAssetBuilder::Make(request);
        sprites->m_material = ostrel::New<LudexEngine::Material>(ostrel::NewString(""));
        return sprites;
    }

    inline bool RunTagFuzz(Fontrix::FNX_Text* text, const uint8_t* data, size_t size)
    {
        if (size < 1)
            return true;
        if (text->m_spriteAsset.Get() == nullptr)
            text->m_spriteAsset = TagFuzzSprites();
        text->m_orthographic = (data[0] & 1) != 0;
        text->m_overflowMode = (data[0] & 2) != 0 ? 5 : 0;
        text->m_fontStyle = (data[0] >> 2) & 7;
        text->m_measuring = (data[0] & 32) != 0;
        text->m_marginWidth = 100.0f;
        if (text->m_textInfo.Get() == nullptr)
            text->m_textInfo = ostrel::New<Fontrix::FNX_TextInfo>();
        text->m_textInfo->linkCount = 0;
        ResetTagState(text);
        std::u16string source;
        for (size_t i = 1; i + 1 < size; i += 2)
            source += char16_t(data[i] | (data[i + 1] << 8));
        auto* buffer = InputBuffer(source);
        for (int32_t i = 0; (*buffer)[i].unicode != 0; ++i)
        {
            text->m_tagEffectsEnabled = (data[0] & 64) == 0;
            int32_t end = -1;
            if ((*buffer)[i].unicode != '<' || !text->ParseRichTextTag(buffer, i + 1, &end))
            {
                ++text->m_characterCount;
                continue;
            }
            // A tag ends at its own '>', inside the text.
            if (end <= i || (*buffer)[end].unicode != '>')
                return false;
            i = end;
        }
        const auto* links = text->m_textInfo->linkInfo.Get();
        return text->m_textInfo->linkCount <= (links != nullptr ? links->Length() : 0) &&
            text->m_baselineShiftStack->get_Count() <= text->m_baselineShiftStack->m_items->Length();
    }

    inline std::vector<std::vector<uint8_t>> TagFuzzSeeds()
    {
        auto seed = [](uint8_t mode, const char16_t* text) {
            std::vector<uint8_t> out{mode};
            for (const char16_t* p = text; *p != 0; ++p)
            {
                out.push_back(uint8_t(*p & 0xFF));
                out.push_back(uint8_t(*p >> 8));
            }
            return out;
        };
        return {seed(0, u"<b>a<i>b</i></b><size=+10>c</size><color=#FF000080>d</color>"),
            seed(1, u"<u color=#00FF00>a</u><mark=#FF0 padding=1,2,3,4>b</mark><sup>c</sup><sub>d</sub>"),
            seed(2, u"<page><link=id>x</link><action=go>y</action><pos=50%><margin left=1 right=2%>"),
            seed(4, u"<noparse><b></noparse><font-weight=300>w</font-weight><align=center><rotate=45>r"),
            seed(32, u"<table width=10><td align=left width=5em><line-height=120%><cspace=1em></cspace>"),
            seed(0, u"<sprite=1><sprite name=\"b\" tint=1 color=#FF000080><sprite index=0><sprite anim=\"0,1,5\">")};
    }
}
