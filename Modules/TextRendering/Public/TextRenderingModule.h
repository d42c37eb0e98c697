// The text rendering module as the engine below it sees it. Until the module installs its object (and
// again after clean-up) the getter answers a do-nothing object, so callers never check for null.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

class Object;
class TextMeshGenerator;
namespace TextRendering
{
    class Font;
}

// The layout inputs a cached text mesh generator is found by (the lifetime is not one of them).
struct TextMeshGeneratorSettings
{
    TextRendering::Font* font = nullptr;  // null: the built-in default font
    int32_t anchor = 0;                   // 0..8; 9 matches any anchor and alignment
    int32_t alignment = 0;                // 0 left, 1 centre, 2 right, 3 from the anchor
    bool richText = true;
    int32_t flags = 0;  // bit 0: pixel-correct
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t fontSize = 0;
    float wrapWidth = 0.0f;  // 0: no wrapping
    float tabSize = 4.0f;
    float lineSpacing = 1.0f;
    float pixelUnit = 1.0f;
    int32_t fontStyle = 0;
    int32_t lifetime = 5;  // frames
};

class ITextRendering
{
public:
    ITextRendering() = default;
    ITextRendering(const ITextRendering&) = delete;
    ITextRendering& operator=(const ITextRendering&) = delete;
    virtual ~ITextRendering() {}

    // The cached generator for the text (UTF-16 units), made when missing; null without any font.
    virtual TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int32_t length,
        const TextMeshGeneratorSettings& settings) = 0;
    virtual Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int32_t index) = 0;
    virtual int32_t GetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect,
        const Vector2f& point) = 0;
    virtual void ClearTextMeshGenerators() = 0;
    // How many of the characters fit the width, as the font answers.
    virtual int32_t GetCharacterCountThatFits(TextRendering::Font& font, const uint16_t* text, int32_t count,
        int32_t size, int32_t style, float width) = 0;
    virtual core::string GetSelectedText(TextMeshGenerator& generator, int32_t a, int32_t b) = 0;
    virtual std::vector<Rectf> GetLinkRects(TextMeshGenerator& generator, const Rectf& rect) = 0;
    // The font file bytes of a font object; false, bytes untouched, for any other object.
    virtual bool GetFontFileData(Object& font, std::vector<char>& bytes) = 0;
    // Clears every dynamic font texture after the device lost its textures; glyphs are requested again.
    virtual void RebuildAllDynamicFontTextures() = 0;
};

ITextRendering& GetTextRenderingModule();
// Installs the module's object; null puts the do-nothing one back.
void SetTextRenderingModule(ITextRendering* module);
