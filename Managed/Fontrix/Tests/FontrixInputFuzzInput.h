// Arbitrary bytes through the text input conversions: the first byte picks the source and the
// escape and rich-text switches, the rest are UTF-16 units (little-endian) of the text, the
// format or the array. A style sheet with nested and self-opening styles is installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixText.h"

namespace FontrixFuzz
{
    // A text component whose dirty calls do nothing (no engine behind it).
    struct QuietText : Fontrix::FNX_Text
    {
        void _ctor() { FNX_Text::_ctor(); }
        void SetAllDirtyImpl() {}
        void SetVerticesDirtyImpl() {}
        void SetLayoutDirtyImpl() {}
        void SetMaterialDirtyImpl() {}
    };

    namespace detail
    {
        inline System::String* Utf16(const std::u16string& s)
        {
            return ostrel::NewStringUTF16(s.data(), int32_t(s.size()));
        }
        inline Fontrix::FNX_Style* Style(const char16_t* name, const char16_t* opening, const char16_t* closing)
        {
            auto* style = ostrel::New<Fontrix::FNX_Style>();
            style->m_name = Utf16(name);
            style->m_openingDefinition = Utf16(opening);
            style->m_closingDefinition = Utf16(closing);
            return style;
        }
        inline std::vector<uint8_t> Seed(uint8_t mode, const std::u16string& text)
        {
            std::vector<uint8_t> out{mode};
            for (char16_t unit : text)
            {
                out.push_back(uint8_t(unit & 0xFF));
                out.push_back(uint8_t(unit >> 8));
            }
            return out;
        }
    }

    inline void InstallFuzzStyles()
    {
        // Made without an engine object behind it (no engine here), and kept for the process.
        static ostrel::Ref<Fontrix::FNX_StyleSheet> sheet;
        if (sheet.Get() != nullptr)
            return;
        sheet = static_cast<Fontrix::FNX_StyleSheet*>(
            ostrel::NewObject(ostrel::DeclaredClassOf<Fontrix::FNX_StyleSheet>()));
        sheet->m_styleList = ostrel::New<Fontrix::List<Fontrix::FNX_Style*>>();
        sheet->m_styleList->Add(detail::Style(u"A", u"<b>", u"</b>"));
        sheet->m_styleList->Add(detail::Style(u"B", u"<style=A><br>", u"</style></style>"));
        sheet->m_styleList->Add(detail::Style(u"L", u"<style=L>x", u"</style=L>"));
        Fontrix::FNX_StyleSheet::SetInstance(sheet);
    }

    inline bool RunInputFuzz(const uint8_t* data, size_t size)
    {
        if (size == 0)
            return true;
        InstallFuzzStyles();
        const uint8_t mode = data[0];
        std::u16string units;
        for (size_t i = 1; i + 1 < size; i += 2)
            units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
        auto* text = ostrel::New<QuietText>();
        text->set_parseEscapes((mode & 0x10) != 0);
        text->set_richText((mode & 0x20) != 0);
        const int32_t start = units.empty() ? 0 : int32_t(units[0] % 8) - 2;
        switch (mode & 0x07)
        {
            case 0:
                text->m_text = detail::Utf16(units);
                text->m_inputSource = 0;
                text->PrepareInputBuffer();
                break;
            case 1:
                text->set_text(detail::Utf16(units));
                text->PrepareInputBuffer();
                break;
            case 2: text->SetText(detail::Utf16(units)); break;
            case 3:
            {
                auto* array = ostrel::Array<char16_t>::New(int64_t(units.size()));
                std::copy(units.begin(), units.end(), array->Data());
                text->SetCharArray(array, start, int32_t(units.size()));
                break;
            }
            case 4:
            {
                auto* array = ostrel::Array<int32_t>::New(int64_t(units.size()));
                for (size_t i = 0; i < units.size(); ++i)
                    (*array)[int64_t(i)] = units[i] == u'~' ? 0x1F600 : units[i];
                text->SetCharArray(array, start, int32_t(units.size()));
                break;
            }
            default:
                text->SetFormattedText(detail::Utf16(units), -12.5f, 1e30f, float(mode));
                text->PrepareInputBuffer();
                break;
        }
        auto* buffer = text->m_inputBuffer.Get();
        if (buffer == nullptr)
            return false;
        for (int64_t i = 0; i < buffer->Length(); ++i)
            if ((*buffer)[i].unicode == 0)
                return true;
        return false;
    }

    inline std::vector<std::vector<uint8_t>> InputFuzzSeeds()
    {
        return {detail::Seed(0x30, u"a\\nb\\u0041\\U0001F600\\\\x"),
            detail::Seed(0x21, u"<style=B>t</style><br>\xD83D\xDE00"), detail::Seed(0x32, u"<style=L>"),
            detail::Seed(0x33, u"\\t<STYLE=\"A\">"), detail::Seed(0x24, u"~\\n<br>"),
            detail::Seed(0x25, u"{0:2} {1} {2:9}{")};
    }
}

// The runtime declaration of the quiet text. Where one program links several files that include this
// header apart (the fuzz program's targets), one of them declares it and the others define
// FONTRIX_FUZZ_TEXT_DECLARED_ELSEWHERE first.
#ifndef FONTRIX_FUZZ_TEXT_DECLARED_ELSEWHERE
OSTREL_NAMESPACE(FontrixFuzz, "FontrixFuzz.dll")

OSTREL_CLASS(FontrixFuzz::QuietText, Fontrix::FNX_Text)
{
    OSTREL_CTOR()
    OSTREL_OVERRIDES(SetAllDirty, SetVerticesDirty, SetLayoutDirty, SetMaterialDirty)
}
#endif
