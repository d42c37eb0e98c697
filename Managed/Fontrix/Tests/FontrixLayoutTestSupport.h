// A text component whose mesh build is the shared layout body, and a DejaVu font asset for it: shared by
// the layout tests and the layout benchmark.
#pragma once

#include <string>

#include "Managed/Fontrix/FontrixText.h"
#include "Managed/Fontrix/Tests/FontrixInputFuzzInput.h"
#include "Managed/Fontrix/Tests/FontrixTagValueFuzzInput.h"
#include "Tools/ContentBuilder/FontAssetBuilder.h"

namespace FontrixFuzz
{
    // Canvas text (no 3-D factor) that lays out its input buffer on every build.
    struct LayoutText : QuietText
    {
        void _ctor() { QuietText::_ctor(); }
        void GenerateTextMeshImpl() { BuildTextMesh(true, 1.0f); }

        // The buffer resolved and laid out as the components' rebuild does it.
        void Lay(const std::u16string& source)
        {
            m_inputBuffer = InputBuffer(source);
            ResolveTextElements(m_inputBuffer, true);
            m_autoSizeAttempts = 0;
            GenerateTextMesh();
        }
        const Fontrix::FNX_CharacterInfo& Record(int32_t i) { return (*m_textInfo->characterInfo)[i]; }
        const Fontrix::FNX_LineInfo& Line(int32_t i) { return (*m_textInfo->lineInfo)[i]; }
    };

    // renderMode 4117 gives a plain coverage atlas, the default a distance field.
    inline Fontrix::FNX_FontAsset* DejaVuAsset(const char* file, const char32_t* characters, int32_t atlasSize = 256,
        int32_t renderMode = 4165)
    {
        FontAssetBuilder::Request request;
        request.trueTypePath = std::string(FontAssetBuilder::kDejaVuFolder) + file;
        request.name = file;
        request.characters = characters;
        request.atlasSize = atlasSize;
        request.renderMode = renderMode;
        return FontAssetBuilder::Make(request);
    }

    // Font size 24 (the asset's point size, so one font unit is one pixel), orthographic, baseline-left
    // alignment in a
    // rectangle whose corners are all at the origin, wide and tall margins.
    inline void UseFont(LayoutText* text, Fontrix::FNX_FontAsset* font)
    {
        text->m_fontAsset = font;
        text->m_sharedMaterial = font->m_material;
        text->m_fontSize = 24.0f;
        text->m_orthographic = true;  // as canvas text is
        text->m_alignment = 2049;
        text->m_marginWidth = 10000.0f;
        text->m_marginHeight = 10000.0f;
        text->m_rectTransformCorners = ostrel::Array<LudexEngine::Vector3>::New(4);
        text->FindSpecialCharacters(font);
    }
}

OSTREL_CLASS(FontrixFuzz::LayoutText, FontrixFuzz::QuietText)
{
    OSTREL_CTOR()
    OSTREL_OVERRIDES(GenerateTextMesh)
}
