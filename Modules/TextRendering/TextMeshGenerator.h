// Laid-out texts kept in a process-wide cache for the components that draw the same text every frame:
// found by all their layout inputs, reused while asked for, dropped some frames after their last use.
// Each answers the text-editing queries of the immediate-mode GUI and draws itself per material.
#pragma once

#include <cstdint>
#include <vector>

#include "Modules/TextRendering/Public/TextRenderingModule.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class GfxBuffer;
class GfxDevice;
class Mesh;

namespace TextRendering
{
    class Font;
}

class TextMeshGenerator
{
public:
    enum Flags : int32_t
    {
        kPixelCorrect = 1,
    };

    // Made only by GetTextMeshGenerator.
    TextMeshGenerator() = default;
    ~TextMeshGenerator();
    TextMeshGenerator(const TextMeshGenerator&) = delete;
    TextMeshGenerator& operator=(const TextMeshGenerator&) = delete;

    // Where the text's origin lies in the rectangle for the generator's anchor.
    Vector2f GetTextOffset(const Rectf& rect) const;
    Vector2f GetCursorPosition(const Rectf& rect, int32_t index) const;
    int32_t GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const;
    core::string GetSelectedText(int32_t a, int32_t b) const;
    std::vector<Rectf> GetLinkRects(const Rectf& rect) const;
    // Draws the quads of one material with the device's current pass.
    void Render(GfxDevice& device, int32_t materialIndex);
    // One sub-mesh per material of quad indices from firstVertex on; false (with an error) past 64K vertices.
    bool BuildMeshIndices(Mesh& mesh, uint32_t firstVertex) const;

    const dynamic_array<TextVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<int32_t>& GetGlyphCounts() const { return m_GlyphCounts; }
    int32_t GetGlyphCount() const;
    const Rectf& GetBounds() const { return m_Bounds; }
    int32_t GetFontInstanceID() const { return m_FontInstanceID; }
    int32_t GetAnchor() const { return m_Anchor; }
    int32_t GetAlignment() const { return m_Alignment; }
    int32_t GetFontSize() const { return m_FontSize; }
    bool IsUploaded() const { return m_Uploaded; }
    bool HasGpuBuffers() const { return m_VertexBuffer != nullptr; }
    const std::vector<Vector2f>& GetCharacterPositions() const { return m_Positions; }
    const std::vector<int32_t>& GetHiddenCharacters() const { return m_Hidden; }
    int32_t GetLastUsedFrame() const { return m_LastUsedFrame; }

private:
    friend TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int32_t length,
        const TextMeshGeneratorSettings& settings);
    friend void PurgeTextMeshGenerators();
    friend void ClearTextMeshGenerators();

    bool Matches(const uint16_t* text, int32_t length, int32_t fontInstanceID, const TextMeshGeneratorSettings& s,
        int32_t size, int32_t style) const;
    // False when the layout's scripts destroyed the font.
    bool Generate(TextRendering::Font& font);
    void AddLinkRects(int32_t first, int32_t last, const std::vector<float>& widths, float lineHeight);
    float LineHeight() const;
    bool CreateGpuBuffers(GfxDevice& device);
    void ReleaseGpuBuffers();

    dynamic_array<TextVertex> m_Vertices;
    std::vector<int32_t> m_GlyphCounts;
    int32_t m_FontInstanceID = 0;
    Rectf m_Bounds;
    int32_t m_Anchor = 0;
    int32_t m_Flags = 0;
    bool m_Uploaded = false;
    GfxBuffer* m_VertexBuffer = nullptr;
    GfxBuffer* m_IndexBuffer = nullptr;
    float m_WrapWidth = 0.0f;
    int32_t m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = true;
    int32_t m_FontSize = 0;
    float m_PixelUnit = 1.0f;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color;
    std::vector<uint16_t> m_Text;
    std::vector<int32_t> m_Hidden;
    std::vector<Vector2f> m_Positions;
    std::vector<Rectf> m_LinkRects;
    int32_t m_LastUsedFrame = 0;
    int32_t m_Lifetime = 5;
};

// The cached generator for the text and settings, made when missing; null without any font, and when
// the scripts that a rebuilt font texture runs destroyed the font while it was laid out.
TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int32_t length,
    const TextMeshGeneratorSettings& settings);
// Once per frame: destroys the generators not asked for within their lifetime.
void PurgeTextMeshGenerators();
void ClearTextMeshGenerators();
size_t GetTextMeshGeneratorCount();
