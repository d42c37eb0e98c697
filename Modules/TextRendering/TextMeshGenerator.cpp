/*
 * Turns text and layout settings into finished quads and keeps them, so that the same request
 * later costs a search instead of a layout. A request first settles font, alignment, size and
 * style, since the search compares settled values; on a miss it lays out a new generator and only
 * then files it in the cache. Character positions stay relative to the text's origin, and the
 * cursor and link queries add the offset for the caller's rectangle. The first draw streams the
 * quads, later ones use GPU buffers. The cache owns the generators, so a returned pointer holds
 * until a purge or clear destroys it.
 */
#include "Modules/TextRendering/TextMeshGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/TextRendering/Font.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/UTF8.h"

namespace
{
    constexpr const char* kGeneratorImplSource = "Modules/TextRendering/Public/TextMeshGeneratorImpl";
    constexpr const char* kGeneratorSource = "Modules/TextRendering/Public/TextMeshGenerator";
    // The layout in TextVertexLayout ends at byte 24 (12 for position, 4 for colour, 8 for texture
    // coordinates); TextVertex must keep to those offsets, as its bytes are copied to the GPU as
    // they are.
    constexpr uint32_t kTextVertexStride = sizeof(TextVertex);
    // Indices are 16 bits wide, so vertices 0 to 65535 can be addressed: 16384 quads.
    constexpr uint32_t kMaxGeneratorVertices = 65536;

    // The cache: searched from the front, appended at the end.
    struct TextMeshGeneratorCache
    {
        // Owned here. A hit does not move a generator, so of two that fit a request the older one
        // is found.
        std::vector<TextMeshGenerator*> generators;
        // An instance ID, not a pointer, so a default font that has since been destroyed is
        // noticed; 0 means not looked up or not found.
        int32_t defaultFont = 0;
    };

    // Built on the first call, so it does not depend on the order in which other statics are set
    // up.
    TextMeshGeneratorCache& Cache()
    {
        static TextMeshGeneratorCache s_Cache;
        return s_Cache;
    }

    // Last use and purge both read this counter, so ages are counted in frames, not in seconds.
    int32_t CurrentFrame()
    {
        return GetTimeSource().GetFrameCount();
    }

    // Resolves the ID anew on each call. Callers must expect null, both for ID 0 and for a font
    // that is gone.
    TextRendering::Font* FontFromID(int32_t instanceID)
    {
        if (instanceID == 0)
            return nullptr;
        PPtr<TextRendering::Font> font;
        font.SetInstanceID(instanceID);
        return font;
    }

    // Looked up once and remembered.
    TextRendering::Font* DefaultFont()
    {
        TextMeshGeneratorCache& cache = Cache();
        if (TextRendering::Font* font = FontFromID(cache.defaultFont))
            return font;
        TextRendering::Font* font = TextRendering::GetBuiltinDefaultFont();
        // A failed lookup stores 0, so the next call tries again.
        cache.defaultFont = font != nullptr ? font->GetInstanceID() : 0;
        return font;
    }

    // One interleaved stream: three floats at byte 0, four normalized colour bytes at 12, two
    // floats at 16. Both draw paths in Render use it.
    const VertexChannelsInfo& TextVertexLayout()
    {
        static const VertexChannelsInfo layout = [] {
            VertexChannelsInfo info = {};
            info.channels[kVertexPosition] = ChannelInfo{0, 0, kVertexFormatFloat32, 3};
            info.channels[kVertexColor] = ChannelInfo{0, 12, kVertexFormatUNorm8, 4};
            info.channels[kVertexTexCoord0] = ChannelInfo{0, 16, kVertexFormatFloat32, 2};
            return info;
        }();
        return layout;
    }

    // Two triangles per quad whose first vertex is d: d+1, d+2, d, d+2, d+3, d.
    void WriteQuadIndices(uint16_t* out, uint32_t glyphs, uint32_t firstVertex)
    {
        for (uint32_t g = 0; g < glyphs; ++g)
        {
            // With firstVertex 8, the second glyph has d = 12 and gets 13, 14, 12, 14, 15, 12.
            const uint32_t d = firstVertex + 4 * g;
            // The narrowing loses nothing as long as callers stay within kMaxGeneratorVertices:
            // the last quad then ends at index 65535.
            const uint16_t pattern[6] = {uint16_t(d + 1), uint16_t(d + 2), uint16_t(d), uint16_t(d + 2),
                uint16_t(d + 3), uint16_t(d)};
            std::memcpy(out + 6 * g, pattern, sizeof(pattern));
        }
    }

    // The label must be the one GetTextMeshGenerator allocates with.
    void DestroyGenerator(TextMeshGenerator* generator)
    {
        LUDEX_DELETE(generator, kMemFont);
    }
}

TextMeshGenerator::~TextMeshGenerator()
{
    ReleaseGpuBuffers();
}

int32_t TextMeshGenerator::GetGlyphCount() const
{
    int32_t total = 0;
    for (int32_t count : m_GlyphCounts)
        total += count;
    return total;
}

// Expects settings that GetTextMeshGenerator has already settled; raw ones could miss a generator
// that fits. The lifetime is not compared, so requests that differ only in it share a generator.
// The text comes last, after the cheap comparisons.
bool TextMeshGenerator::Matches(const uint16_t* text, int32_t length, int32_t fontInstanceID,
    const TextMeshGeneratorSettings& s, int32_t size, int32_t style) const
{
    if (m_FontInstanceID != fontInstanceID)
        return false;
    // Anchor 9 accepts a generator of any anchor and, with it, any alignment.
    if (s.anchor != 9 && (s.anchor != m_Anchor || s.alignment != m_Alignment))
        return false;
    if (s.wrapWidth != m_WrapWidth || s.tabSize != m_TabSize || s.lineSpacing != m_LineSpacing ||
        s.pixelUnit != m_PixelUnit)
        return false;
    if (size != m_FontSize || style != m_FontStyle || s.richText != m_RichText || s.flags != m_Flags ||
        !(s.color == m_Color))
        return false;
    // The length is compared first so that std::equal stays inside both texts; text may be null
    // when the length is 0.
    return size_t(length) == m_Text.size() && (length == 0 || std::equal(text, text + length, m_Text.begin()));
}

// Scales the font's line spacing to the size in use, where a size of 0 means the font's own. A
// spacing of 20 at font size 16 becomes 40 at size 32. A font that is gone gives 0.
float TextMeshGenerator::LineHeight() const
{
    const TextRendering::Font* font = FontFromID(m_FontInstanceID);
    if (font == nullptr)
        return 0.0f;
    // Without a base size there is nothing to scale by, and the division below would be by zero.
    if (font->m_FontSize == 0)
        return font->m_LineSpacing;
    const int32_t size = m_FontSize != 0 ? m_FontSize : font->m_FontSize;
    return font->m_LineSpacing * float(std::min(size, TextRendering::kMaxFontSize)) / float(font->m_FontSize);
}

// Fills every result the queries and draws read. The layout writes its quads straight into
// m_Vertices; the other results are copied out, since the layout object ends with this call. After
// false the generator is unusable and the caller destroys it.
bool TextMeshGenerator::Generate(TextRendering::Font& font)
{
    const int32_t length = int32_t(m_Text.size());
    TextLayoutState layout(m_Text.data(), length, &font, m_Color, m_FontSize, m_WrapWidth, 3.4028235e38f, m_RichText,
        m_FontStyle, 1.0f, m_LineSpacing, m_PixelUnit, 1.0f, m_Alignment, int32_t(m_TabSize),
        (m_Flags & kPixelCorrect) != 0 ? TextLayoutState::kPixelCorrect : 0u, m_Vertices, kMemTempAlloc);
    if (!layout.Prepare())
        return false;
    m_Hidden.clear();
    layout.Layout();
    // Render and BuildMeshIndices find a material's quads by adding up the counts before it, so
    // the quads must lie together in material order.
    layout.GroupQuadsByMaterial();
    m_Bounds = layout.ComputeBounds();
    m_Positions.assign(layout.GetPositions(), layout.GetPositions() + layout.GetCharacterCount());
    m_GlyphCounts = layout.GetMaterialGlyphCounts();
    m_Hidden = layout.GetHiddenCharacters();
    std::sort(m_Hidden.begin(), m_Hidden.end());
    m_LinkRects.clear();
    // Link rectangles get a whole-number height whatever the flags: 18.4 becomes 18, 18.5 becomes
    // 19.
    const float h = std::floor(LineHeight() + 0.5f);
    const std::vector<float> widths(layout.GetWidths(), layout.GetWidths() + layout.GetCharacterCount());
    for (const LinkRange& link : layout.GetLinks())
        AddLinkRects(link.start, link.end, widths, h);
    return true;
}

// Splits the characters first to last, both included, into one rectangle per line. A link over 3
// to 9 that wraps after 5 gives 3 to 5 and 6 to 9. Relies on y being equal along a line and never
// falling from one character to the next.
void TextMeshGenerator::AddLinkRects(int32_t first, int32_t last, const std::vector<float>& widths, float h)
{
    const int32_t count = std::min(int32_t(m_Positions.size()), int32_t(widths.size()));
    first = std::max(first, 0);
    // With no characters last becomes -1 and the loop does not run.
    last = std::min(last, count - 1);
    // Reaches from the left edge of a to the right edge of b: with a at 10, b at 40 and b 8 wide,
    // the width is 38.
    const auto rectOf = [&](int32_t a, int32_t b) {
        return Rectf(m_Positions[size_t(a)].x, m_Positions[size_t(a)].y,
            m_Positions[size_t(b)].x - m_Positions[size_t(a)].x + widths[size_t(b)], h);
    };
    while (first <= last)
    {
        const float y = m_Positions[size_t(first)].y;
        if (y == m_Positions[size_t(last)].y)
        {
            m_LinkRects.push_back(rectOf(first, last));
            return;
        }
        // The last character on the run's line; lines run down the text.
        int32_t lo = first, hi = last;
        while (lo < hi)
        {
            // Rounded up so that lo = mid always moves on: for 4 and 5 it gives 5, where rounding
            // down would give 4 for ever.
            const int32_t mid = lo + (hi - lo + 1) / 2;
            if (m_Positions[size_t(mid)].y <= y)
                lo = mid;
            else
                hi = mid - 1;
        }
        m_LinkRects.push_back(rectOf(first, lo));
        first = lo + 1;
    }
}

// Anchors 0 to 8 are read as a three by three grid, so 5 is the right column of the middle row.
// The text's height is taken off for the lower rows, but x ignores its width. With y 10, height
// 100 and text 20 high, the middle row gives 50 and the bottom row 90. Other anchors give zero
// before rounding.
Vector2f TextMeshGenerator::GetTextOffset(const Rectf& rect) const
{
    const float th = m_Bounds.height;
    float x = 0.0f, y = 0.0f;
    if (m_Anchor >= 0 && m_Anchor <= 8)
    {
        const int32_t column = m_Anchor % 3, row = m_Anchor / 3;
        x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width / 2.0f : rect.x + rect.width;
        y = row == 0 ? rect.y : row == 1 ? (2.0f * rect.y + rect.height - th) / 2.0f : rect.y + rect.height - th;
    }
    if (m_Flags & kPixelCorrect)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

Vector2f TextMeshGenerator::GetCursorPosition(const Rectf& rect, int32_t index) const
{
    if (m_Positions.empty())
        return GetTextOffset(rect);
    // The end of the text is a valid cursor index if the layout has a position for it. The list is
    // not empty here, so the upper bound is never below 0.
    index = index < 0 ? 0 : std::min({index, int32_t(m_Text.size()), 16382, int32_t(m_Positions.size()) - 1});
    const Vector2f offset = GetTextOffset(rect);
    return Vector2f(m_Positions[size_t(index)].x + offset.x, m_Positions[size_t(index)].y + offset.y);
}

// A binary search over lines and characters at once: y decides first, and x only when the point is
// on the line of mid. The result is the character whose left edge is nearest. For edges at 0, 10
// and 20, x = 14 gives 1 and x = 16 gives 2.
int32_t TextMeshGenerator::GetCursorIndexAtPosition(const Rectf& rect, const Vector2f& point) const
{
    const int32_t n = int32_t(m_Positions.size()) - 1;
    if (n < 0)
        return 0;
    const Vector2f offset = GetTextOffset(rect);
    const float px = point.x - offset.x, py = point.y - offset.y;
    float h = LineHeight();
    if (m_Flags & kPixelCorrect)
        h = std::floor(h + 0.5f);
    int32_t lo = 0, hi = n;
    while (lo <= hi)
    {
        const int32_t mid = (lo + hi) / 2;
        const Vector2f p = m_Positions[size_t(mid)];
        // A line owns y from its top up to, but not including, its top plus h. If the font is gone
        // h is 0, no line matches, and the search ends at the last position not below the point.
        if (py - h >= p.y)
        {
            lo = mid + 1;
            continue;
        }
        if (py < p.y)
        {
            hi = mid - 1;
            continue;
        }
        const Vector2f next = mid == n ? p : m_Positions[size_t(mid) + 1];
        const float nextX = mid == n ? p.x : next.y == p.y ? next.x : 10000.0f;
        if (px > (p.x + nextX) / 2.0f)
        {
            lo = mid + 1;
            continue;
        }
        // A sum below 2 means mid is 0, which has no previous position to read. The first
        // character of a later line gets a far left edge instead.
        const float previousX = lo + hi < 2 ? m_Positions[0].x
            : m_Positions[size_t(mid - 1)].y != p.y
            ? -10000.0f
            : m_Positions[size_t(mid - 1)].x;
        if (px >= (p.x + previousX) / 2.0f)
            return mid;
        hi = mid - 1;
    }
    // Nothing matched: hi is now the last index before the point, or -1 when the point lies before
    // the first character.
    return std::max(hi, 0);
}

core::string TextMeshGenerator::GetSelectedText(int32_t a, int32_t b) const
{
    return GetShownText(m_Text.data(), int32_t(m_Text.size()), m_Hidden, a, b);
}

std::vector<Rectf> TextMeshGenerator::GetLinkRects(const Rectf& rect) const
{
    const Vector2f offset = GetTextOffset(rect);
    // A copy is moved, so the stored rectangles stay relative to the origin and serve any
    // rectangle.
    std::vector<Rectf> out = m_LinkRects;
    for (Rectf& r : out)
    {
        r.x += offset.x;
        r.y += offset.y;
    }
    return out;
}

// Makes both buffers or neither. Render tests only the vertex buffer before using the pair, so a
// half-made pair must not remain. On false Render streams the quads instead.
bool TextMeshGenerator::CreateGpuBuffers(GfxDevice& device)
{
    const uint32_t vertexCount = uint32_t(m_Vertices.size());
    if (vertexCount == 0 || vertexCount > kMaxGeneratorVertices)
        return false;
    GfxBufferDesc vertexDesc;
    vertexDesc.size = uint64_t(vertexCount) * kTextVertexStride;
    vertexDesc.stride = kTextVertexStride;
    vertexDesc.target = 1;
    vertexDesc.bufferID = GetRealGfxDevice().CreateBufferID();
    m_VertexBuffer = device.CreateBuffer(vertexDesc);
    if (m_VertexBuffer == nullptr)
    {
        // No buffer carries this ID yet, so ReleaseGpuBuffers could not give it back.
        GetRealGfxDevice().FreeBufferID(vertexDesc.bufferID);
        return false;
    }
    device.UpdateBuffer(m_VertexBuffer, m_Vertices.data(), 0);
    // Six indices for four vertices: 40 vertices make 10 quads and 60 indices, 120 bytes.
    std::vector<uint16_t> indices(size_t(vertexCount / 4) * 6);
    WriteQuadIndices(indices.data(), vertexCount / 4, 0);
    GfxBufferDesc indexDesc;
    indexDesc.size = uint64_t(indices.size()) * 2;
    indexDesc.stride = 2;
    indexDesc.target = 2;
    indexDesc.bufferID = GetRealGfxDevice().CreateBufferID();
    m_IndexBuffer = device.CreateBuffer(indexDesc);
    if (m_IndexBuffer == nullptr)
    {
        GetRealGfxDevice().FreeBufferID(indexDesc.bufferID);
        ReleaseGpuBuffers();
        return false;
    }
    device.UpdateBuffer(m_IndexBuffer, indices.data(), 0);
    return true;
}

void TextMeshGenerator::ReleaseGpuBuffers()
{
    // Without a device the buffers went with it.
    if (IsNullGfxDevice())
    {
        m_VertexBuffer = m_IndexBuffer = nullptr;
        return;
    }
    for (GfxBuffer** buffer : {&m_VertexBuffer, &m_IndexBuffer})
    {
        if (*buffer == nullptr)
            continue;
        // Read before the delete, because the descriptor belongs to the buffer.
        const uint32_t id = (*buffer)->GetDesc().bufferID;
        GetGfxDevice().DeleteBuffer(*buffer);
        if (id != 0)
            GetRealGfxDevice().FreeBufferID(id);
        *buffer = nullptr;
    }
}

// Streams the quads on the first draw and makes buffers on the next, so a text drawn once never
// costs any. The flag belongs to the whole generator: with two materials, the second one's draw
// already makes the buffers.
void TextMeshGenerator::Render(GfxDevice& device, int32_t materialIndex)
{
    if (materialIndex < 0 || materialIndex >= int32_t(m_GlyphCounts.size()) ||
        m_GlyphCounts[size_t(materialIndex)] == 0)
        return;
    uint32_t first = 0;
    for (int32_t m = 0; m < materialIndex; ++m)
        first += uint32_t(m_GlyphCounts[size_t(m)]);
    const uint32_t count = uint32_t(m_GlyphCounts[size_t(materialIndex)]);
    if (uint64_t(first + count) * 4 > m_Vertices.size())
        return;
    VertexDeclaration* declaration = device.GetVertexDeclaration(TextVertexLayout());
    if (m_Uploaded && (m_VertexBuffer != nullptr || CreateGpuBuffers(device)))
    {
        DrawBuffersRange range = {};
        range.topology = kPrimitiveTriangles;
        // Counted in bytes: after 10 earlier glyphs the range starts at byte 120 and vertex 40.
        range.firstIndexByte = 6 * first * 2;
        range.indexCount = 6 * count;
        range.firstVertex = 4 * first;
        range.vertexCount = 4 * count;
        range.instanceCount = 1;
        GfxBuffer* const vertexBuffers[1] = {m_VertexBuffer};
        const uint32_t strides[1] = {kTextVertexStride};
        device.DrawBuffers(m_IndexBuffer, vertexBuffers, strides, 1, &range, 1, declaration);
        return;
    }
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    // A failed chunk leaves m_Uploaded unset, so the next draw streams again.
    if (!DynamicVBO::GetTriangleChunk(vbo, kTextVertexStride, 4 * count, 0, kPrimitiveQuads, &vertices, &indices) ||
        vertices == nullptr)
        return;
    std::memcpy(vertices, m_Vertices.data() + 4 * first, size_t(count) * 4 * kTextVertexStride);
    vbo.ReleaseChunk(4 * count, 0);
    vbo.DrawChunk(declaration);
    m_Uploaded = true;
}

// Writes indices only; the caller must place the vertices from firstVertex on in the order of
// GetVertices. Without glyphs it succeeds and leaves the mesh as it was.
bool TextMeshGenerator::BuildMeshIndices(Mesh& mesh, uint32_t firstVertex) const
{
    const uint32_t glyphs = uint32_t(GetGlyphCount());
    if (m_GlyphCounts.empty() || glyphs == 0)
        return true;
    // Added in 64 bits so that a large firstVertex cannot wrap. One glyph at 65532 still fits, as
    // it ends at index 65535.
    if (uint64_t(firstVertex) + 4 * uint64_t(glyphs) > kMaxGeneratorVertices)
    {
        constexpr int kVertexLimitLogLine = 192;
        LUDEX_LOG_AT(kLogModeError, kGeneratorSource, kVertexLimitLogLine,
            "Text mesh generation is limited to 64K vertices!");
        return false;
    }
    mesh.SetSubMeshCount(uint32_t(m_GlyphCounts.size()), false);
    uint32_t vertex = firstVertex;
    std::vector<uint16_t> indices;
    // A material without glyphs still gets its empty sub-mesh, which keeps sub-mesh and material
    // numbers equal.
    for (size_t m = 0; m < m_GlyphCounts.size(); ++m)
    {
        const uint32_t count = uint32_t(m_GlyphCounts[m]);
        indices.assign(size_t(count) * 6, 0);
        WriteQuadIndices(indices.data(), count, vertex);
        if (!mesh.SetIndices(indices.data(), uint32_t(indices.size()), uint32_t(m), Mesh::kTopologyTriangles, 0,
                Mesh::kIndicesSource16Bit))
            return false;
        vertex += 4 * count;
    }
    return true;
}

TextMeshGenerator* GetTextMeshGenerator(const uint16_t* text, int32_t length, const TextMeshGeneratorSettings& settings)
{
    TextRendering::Font* font = settings.font != nullptr ? settings.font : DefaultFont();
    if (font == nullptr || font->GetImpl() == nullptr)
        return nullptr;
    if (text == nullptr || length < 0)
        length = 0;
    TextMeshGeneratorSettings s = settings;
    // Alignment 3 follows the anchor's column, so anchor 5 gives 2. Settled before the search, so
    // that it shares a generator with a request that says 2 outright.
    if (s.anchor <= 8 && s.alignment == 3)
        s.alignment = s.anchor % 3;
    const bool dynamic = font->IsDynamic();
    // A static font ignores both overrides; storing 0 lets requests with different overrides share
    // one generator.
    const int32_t size = dynamic ? std::min(s.fontSize, TextRendering::kMaxFontSize) : 0;
    const int32_t style = dynamic ? s.fontStyle : 0;
    TextMeshGeneratorCache& cache = Cache();
    const int32_t frame = CurrentFrame();
    for (TextMeshGenerator* generator : cache.generators)
    {
        if (generator->Matches(text, length, font->GetInstanceID(), s, size, style))
        {
            generator->m_LastUsedFrame = frame;
            return generator;
        }
    }
    constexpr int kStaticFontOverrideLogLine = 83;
    // Past the search, so a cached text does not repeat the warning every frame.
    if (!dynamic && (s.fontSize != 0 || s.fontStyle != 0))
        LUDEX_LOG_AT(kLogModeScriptingWarning, kGeneratorImplSource, kStaticFontOverrideLogLine,
            "Font size and style overrides are only supported for dynamic fonts.");
    TextMeshGenerator* generator = LUDEX_NEW(TextMeshGenerator, kMemFont)();
    generator->m_FontInstanceID = font->GetInstanceID();
    generator->m_Anchor = s.anchor == 9 ? 0 : s.anchor;
    generator->m_Alignment = s.alignment;
    generator->m_RichText = s.richText;
    generator->m_Flags = s.flags;
    generator->m_Color = s.color;
    generator->m_FontSize = size;
    generator->m_WrapWidth = s.wrapWidth;
    generator->m_TabSize = s.tabSize;
    generator->m_LineSpacing = s.lineSpacing;
    generator->m_PixelUnit = s.pixelUnit;
    generator->m_FontStyle = style;
    // The request that makes the generator sets its lifetime; later hits do not change it.
    generator->m_Lifetime = s.lifetime;
    if (length > 0)
        generator->m_Text.assign(text, text + length);
    // Laid out before it is filed: scripts run by the layout may ask for texts themselves and must
    // not find a half-built generator.
    if (!generator->Generate(*font))
    {
        DestroyGenerator(generator);
        return nullptr;
    }
    generator->m_LastUsedFrame = frame;
    cache.generators.push_back(generator);
    return generator;
}

void PurgeTextMeshGenerators()
{
    std::vector<TextMeshGenerator*>& generators = Cache().generators;
    const int32_t frame = CurrentFrame();
    // Backwards, so an erase shifts only generators already looked at.
    for (size_t i = generators.size(); i-- > 0;)
    {
        TextMeshGenerator* generator = generators[i];
        // With lifetime 5 and last use in frame 100, it survives frame 105 and goes in frame 106.
        if (generator->m_Lifetime < frame - generator->m_LastUsedFrame)
        {
            generators.erase(generators.begin() + std::ptrdiff_t(i));
            DestroyGenerator(generator);
        }
    }
}

void ClearTextMeshGenerators()
{
    std::vector<TextMeshGenerator*>& generators = Cache().generators;
    // Each generator leaves the list before it is destroyed, so the list never holds a dead
    // pointer.
    while (!generators.empty())
    {
        TextMeshGenerator* generator = generators.back();
        generators.pop_back();
        DestroyGenerator(generator);
    }
}

size_t GetTextMeshGeneratorCount()
{
    return Cache().generators.size();
}
