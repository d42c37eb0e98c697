// Glyph geometry of a text mesh: the four vertices of each placed character, then the second pass that
// anchors, aligns and justifies the lines, packs the second texture channel, applies the visibility
// limits, appends the quads to their material's buffers, records the words and uploads.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Managed/Fontrix/FontrixLayout.h"
#include "Managed/Fontrix/FontrixUpdateManager.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace Fontrix
{
    using LudexEngine::Vector3;

    namespace
    {
        // Multiplies a gradient corner with a byte colour, channel by channel, and truncates.
        // Corner 0.5 with 255 gives 127.5 and so 127; corner 2 with 200 passes 1, is clamped and
        // gives 255. The clamp keeps the conversion to a byte within range.
        Color32 GradientProduct(Color gradient, Color32 color)
        {
            auto channel = [](float corner, uint8_t value) {
                return uint8_t(std::clamp(corner * (float(value) / 255.0f), 0.0f, 1.0f) * 255.0f);
            };
            return Color32{channel(gradient.r, color.r), channel(gradient.g, color.g), channel(gradient.b, color.b),
                channel(gradient.a, color.a)};
        }
        // Clamped to 0..1, times 255, truncated.
        Color32 ByteColor(Color c)
        {
            auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
            return Color32{byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
        }
        Vector3 AddVector(Vector3 a, Vector3 b)
        {
            return Vector3{a.x + b.x, a.y + b.y, a.z + b.z};
        }
        // Hyphens count as part of a word: the plain one, the soft hyphen 0xAD, and the Unicode
        // hyphens 0x2010 and 0x2011. Apostrophes are missing on purpose here, as they depend on
        // their neighbours and RecordWords decides them.
        bool IsWordUnit(int32_t c)
        {
            return FNX_IsLetterOrDigit(c) || c == '-' || c == 0xAD || c == 0x2010 || c == 0x2011;
        }
        // The need is given in vertices but the buffers grow in whole quads, rounded up: 8
        // vertices ask for 2 quads, 10 would ask for 3. A buffer that is already large enough is
        // left alone.
        void EnsureQuadVertices(FNX_MeshInfo& mesh, int32_t needed)
        {
            if (mesh.vertices.Get() == nullptr || mesh.vertices->Length() < needed)
                mesh.ResizeBuffers((needed + 3) / 4);
        }
    }

    // Fills the four vertices of the character being laid out, in the order bottom left, top left,
    // top right, bottom right that the later passes rely on. Positions are still relative to the
    // text; SecondPass moves them into the rectangle.
    void FNX_Text::StoreGlyphVerticesImpl(float padding, float stylePadding, Color32 color)
    {
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_characterCount];
        record.vertex0.position = record.bottomLeft;
        record.vertex1.position = record.topLeft;
        record.vertex2.position = record.topRight;
        record.vertex3.position = record.bottomRight;
        // The text's own alpha is an upper limit: a colour with alpha 255 in a text with alpha 128
        // is drawn with 128.
        color.a = std::min(color.a, m_fontColor32.a);
        Color32 corners[4] = {color, color, color, color};  // bottom left, top left, top right, bottom right
        // With more than one colour on the stack the characters keep that colour and the gradient
        // is skipped, unless m_overrideColorTags is set.
        if (m_useVertexGradient && (m_overrideColorTags || m_colorStack->m_count <= 1))
        {
            // A preset replaces the component's own four gradient colours completely.
            const bool preset = m_vertexGradientPreset.Get() != nullptr;
            const Color bl = preset ? m_vertexGradientPreset->m_bottomLeft : m_vertexGradient.bottomLeft;
            const Color tl = preset ? m_vertexGradientPreset->m_topLeft : m_vertexGradient.topLeft;
            const Color tr = preset ? m_vertexGradientPreset->m_topRight : m_vertexGradient.topRight;
            const Color br = preset ? m_vertexGradientPreset->m_bottomRight : m_vertexGradient.bottomRight;
            corners[0] = GradientProduct(bl, color);
            corners[1] = GradientProduct(tl, color);
            corners[2] = GradientProduct(tr, color);
            corners[3] = GradientProduct(br, color);
        }
        // Multiplies the corners computed so far, so a tag's gradient combines with the vertex
        // gradient instead of replacing it.
        if (m_tagGradient.Get() != nullptr)
        {
            corners[0] = GradientProduct(m_tagGradient->m_bottomLeft, corners[0]);
            corners[1] = GradientProduct(m_tagGradient->m_topLeft, corners[1]);
            corners[2] = GradientProduct(m_tagGradient->m_topRight, corners[2]);
            corners[3] = GradientProduct(m_tagGradient->m_bottomRight, corners[3]);
        }
        record.vertex0.color = corners[0];
        record.vertex1.color = corners[1];
        record.vertex2.color = corners[2];
        record.vertex3.color = corners[3];
        // The extra padding for style effects applies only to distance-field shaders.
        if (!m_isSdfShader)
            stylePadding = 0.0f;
        const GlyphRect rect = m_currentElement->m_glyph->glyphRect;
        const float w = float(m_currentFontAsset->m_atlasWidth);
        const float h = float(m_currentFontAsset->m_atlasHeight);
        // The glyph's cell is widened by the padding on all sides. With x 10, width 20, padding 5,
        // style padding 1 and a 1024 wide atlas, u runs from 4 / 1024 to 36 / 1024. The corner
        // positions must have been widened by the same amount, or the glyph would be drawn
        // stretched.
        const float grow = padding + stylePadding;
        const Vector2 bottomLeft{(float(rect.x) - grow) / w, (float(rect.y) - grow) / h};
        const Vector2 topRight{(float(rect.x + rect.width) + grow) / w, (float(rect.y + rect.height) + grow) / h};
        record.vertex0.uv = bottomLeft;
        record.vertex1.uv = Vector2{bottomLeft.x, topRight.y};
        record.vertex2.uv = topRight;
        record.vertex3.uv = Vector2{topRight.x, bottomLeft.y};
    }

    // Uses the same record and corner order as the glyph version, but takes its colour from the
    // sprite tint and its texture coordinates from the sprite sheet, without padding.
    void FNX_Text::StoreSpriteVerticesImpl(Color32 color)
    {
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_characterCount];
        record.vertex0.position = record.bottomLeft;
        record.vertex1.position = record.topLeft;
        record.vertex2.position = record.topRight;
        record.vertex3.position = record.bottomRight;
        // The text's tinting tints every sprite, as the tag's does one.
        if (m_tintSprites)
            m_tintCurrentSprite = true;
        // An untinted sprite ignores the text colour here and keeps m_spriteTint.
        Color32 tint = m_tintCurrentSprite ? FNX_Color32Multiply(m_spriteTint, color) : m_spriteTint;
        // Whichever branch is taken, the result is never above the text's own alpha.
        tint.a = tint.a >= m_fontColor32.a ? m_fontColor32.a : std::min(tint.a, color.a);
        Color32 corners[4] = {tint, tint, tint, tint};  // bottom left, top left, top right, bottom right
        // Gradients reach only tinted sprites, so others keep their own colours. Unlike the glyph
        // version, the vertex gradient is applied here whatever the colour stack holds.
        if (m_tintCurrentSprite)
        {
            if (m_useVertexGradient)
            {
                const bool preset = m_vertexGradientPreset.Get() != nullptr;
                const Color gradient[4] = {preset ? m_vertexGradientPreset->m_bottomLeft : m_vertexGradient.bottomLeft,
                    preset ? m_vertexGradientPreset->m_topLeft : m_vertexGradient.topLeft,
                    preset ? m_vertexGradientPreset->m_topRight : m_vertexGradient.topRight,
                    preset ? m_vertexGradientPreset->m_bottomRight : m_vertexGradient.bottomRight};
                for (int32_t k = 0; k < 4; ++k)
                    corners[k] = FNX_Color32Multiply(corners[k], ByteColor(gradient[k]));
            }
            if (m_tagGradient.Get() != nullptr)
            {
                const Color gradient[4] = {m_tagGradient->m_bottomLeft, m_tagGradient->m_topLeft,
                    m_tagGradient->m_topRight, m_tagGradient->m_bottomRight};
                for (int32_t k = 0; k < 4; ++k)
                    corners[k] = FNX_Color32Multiply(corners[k], ByteColor(gradient[k]));
            }
        }
        record.vertex0.color = corners[0];
        record.vertex1.color = corners[1];
        record.vertex2.color = corners[2];
        record.vertex3.color = corners[3];
        const GlyphRect rect = m_currentElement->m_glyph->glyphRect;
        LudexEngine::Texture* sheet = m_currentSpriteAsset.Get() != nullptr
            ? m_currentSpriteAsset->m_spriteSheet.Get()
            : nullptr;
        // A sprite asset without a sheet maps nothing.
        const float w = sheet != nullptr ? float(sheet->get_width()) : 0.0f;
        const float h = sheet != nullptr ? float(sheet->get_height()) : 0.0f;
        // Both sizes must be positive before dividing; otherwise all four corners map to 0, 0. A
        // cell at x 64 with width 32 on a sheet 256 wide gives u from 0.25 to 0.375.
        const Vector2 bottomLeft = w > 0.0f && h > 0.0f ? Vector2{float(rect.x) / w, float(rect.y) / h} : Vector2{};
        const Vector2 topRight = w > 0.0f && h > 0.0f
            ? Vector2{float(rect.x + rect.width) / w, float(rect.y + rect.height) / h}
            : Vector2{};
        record.vertex0.uv = bottomLeft;
        record.vertex1.uv = Vector2{bottomLeft.x, topRight.y};
        record.vertex2.uv = topRight;
        record.vertex3.uv = Vector2{topRight.x, bottomLeft.y};
    }

    // Copies a finished record to the end of the buffers of its material. Positions, colours and
    // both texture channels must be final by now, since later changes to the record do not reach
    // the mesh.
    void FNX_Text::AppendGlyphQuadImpl(int32_t index, int32_t, bool volumetric)
    {
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[index];
        FNX_MeshInfo& mesh = (*m_textInfo->meshInfo)[record.materialReferenceIndex];
        const int32_t v = mesh.vertexCount;
        // Remembers where the quad starts, so the character's vertices can be found in the buffer
        // later.
        record.vertexIndex = v;
        // Room for the whole character is made before the first write, twice as much for a
        // volumetric one.
        EnsureQuadVertices(mesh, v + (volumetric ? 8 : 4));
        const FNX_Vertex* quad[4] = {&record.vertex0, &record.vertex1, &record.vertex2, &record.vertex3};
        for (int32_t k = 0; k < 4; ++k)
        {
            (*mesh.vertices)[v + k] = quad[k]->position;
            (*mesh.uv0)[v + k] = quad[k]->uv;
            (*mesh.uv2)[v + k] = quad[k]->uv2;
            (*mesh.colors)[v + k] = quad[k]->color;
        }
        mesh.vertexCount = v + 4;
        if (!volumetric)
            return;
        // The second quad is the same shape moved along z by size times scale: size 36 and scale
        // 0.5 put it 18 units away. It shares the texture coordinates but takes a fixed colour
        // instead of the character's.
        const Vector3 depth{0.0f, 0.0f, m_fontSize * m_fontScale};
        for (int32_t k = 0; k < 4; ++k)
        {
            (*mesh.vertices)[v + 4 + k] = AddVector(quad[k]->position, depth);
            (*mesh.uv0)[v + 4 + k] = quad[k]->uv;
            (*mesh.uv2)[v + 4 + k] = quad[k]->uv2;
            (*mesh.colors)[v + 4 + k] = Color32{255, 255, 128, 255};
        }
        mesh.vertexCount = v + 8;
    }

    // Gives the one offset that is the same for the whole text: it places the text block
    // vertically in the rectangle and adds the left margin. Horizontal alignment differs by line
    // and comes from LineOffsetX.
    Vector3 FNX_Text::AnchorOffset(FNX_LayoutPass& pass)
    {
        Vector3 corners[4] = {};
        auto* held = m_rectTransformCorners.Get();
        if (held == nullptr)
            held = ComputeLocalCorners();
        // Corners that are not available stay at zero.
        for (int32_t k = 0; held != nullptr && k < 4 && k < held->Length(); ++k)
            corners[k] = (*held)[k];
        const Vector4 margin = pass.margin;  // left, top, right, bottom
        // The low byte of the alignment is horizontal and the next byte vertical: 514 is 0x202, so
        // horizontal 2 and vertical 512.
        const int32_t horizontal = m_alignment & 0xFF;
        const int32_t vertical = m_alignment & 0xFF00;
        if (horizontal != 1 && horizontal != 2 && horizontal != 4 && horizontal != 8 && horizontal != 16 &&
            horizontal != 32)
            return Vector3{};
        // In the paged overflow mode the block is the page on display, not the whole text. An
        // index past the last page falls back to a page of zeros.
        const bool paged = m_overflowMode == 5;
        auto* pages = m_textInfo->pageInfo.Get();
        const FNX_PageInfo page = paged && pages != nullptr && pass.pageToDisplay < pages->Length()
            ? (*pages)[pass.pageToDisplay]
            : FNX_PageInfo{};
        const float ascender = paged ? page.ascender : m_textMaxAscender;
        const float descender = paged ? page.descender : pass.maxVisibleDescender;
        // Corners 0 and 1 are the bottom and top of the left edge, so this is the middle of that
        // edge.
        const Vector3 middle{(corners[0].x + corners[1].x) / 2.0f, (corners[0].y + corners[1].y) / 2.0f,
            (corners[0].z + corners[1].z) / 2.0f};
        switch (vertical)
        {
            // Puts the ascender at the top margin: top 50, ascender 10 and margin 5 give 50 - 10 -
            // 5 = 35, and 10 + 35 = 45 is 5 below the top.
            case 256: return AddVector(corners[1], Vector3{margin.x, 0.0f - ascender - margin.y, 0.0f});
            case 512:
                // Centres the span between ascender and descender: 10 and -30 without margins give
                // an offset of 10, so the block runs from 20 to -20 around the middle.
                return AddVector(middle,
                    Vector3{margin.x, 0.0f - (ascender + margin.y + descender - margin.w) / 2.0f, 0.0f});
            // Puts the descender at the bottom margin: bottom -50, descender -30 and margin 5 give
            // -15, which moves the descender to -45.
            case 1024: return AddVector(corners[0], Vector3{margin.x, 0.0f - descender + margin.w, 0.0f});
            // Leaves the text's zero height on the middle of the rectangle; neither the vertical
            // margins nor the extents take part.
            case 2048: return AddVector(middle, Vector3{margin.x, 0.0f, 0.0f});
            case 4096:
                // Centres by the measured extents of the text instead of the ascender and
                // descender.
                return AddVector(middle,
                    Vector3{margin.x, 0.0f - (m_textExtents.max.y + margin.y + m_textExtents.min.y - margin.w) / 2.0f,
                        0.0f});
            case 8192:
                // Centres by the capital height: a height of 20 without margins moves the text
                // down by 10.
                return AddVector(middle, Vector3{margin.x, 0.0f - (m_maxCapHeight - margin.y - margin.w) / 2.0f, 0.0f});
            default: return Vector3{};
        }
    }

    // Gives the horizontal shift of character i. For justified lines the shift grows from
    // character to character, so the calls must run in text order with the last result passed back
    // as previous and the same firstSeparator each time.
    float FNX_Text::LineOffsetX(FNX_LayoutPass& pass, int32_t i, float previous, bool* firstSeparator)
    {
        auto* records = m_textInfo->characterInfo.Get();
        const FNX_CharacterInfo& record = (*records)[i];
        const int32_t lineIndex = record.lineNumber;
        const FNX_LineInfo& line = (*m_textInfo->lineInfo)[lineIndex];
        const float ml = line.marginLeft;
        const float w = line.width;
        const float a = line.maxAdvance;
        switch (line.alignment & 0xFF)
        {
            case 1: return m_rightToLeft ? 0.0f - a : ml;
            // Centres by the advance: width 200 and advance 120 with no left margin give 100 - 60
            // = 40.
            case 2: return ml + w / 2.0f - a / 2.0f;
            // Centres by the visible extents of the line, so side bearings and trailing space do
            // not move it.
            case 32: return ml + w / 2.0f - (line.lineExtentsMin.x + line.lineExtentsMax.x) / 2.0f;
            // Right-to-left text runs leftwards from its origin, so it starts at the right edge;
            // otherwise the line is moved right until its advance ends there.
            case 4: return m_rightToLeft ? ml + w : ml + w - a;
            // Justified and flush lines leave the switch and are spread by the code below.
            case 8:
            case 16: break;
            default: return 0.0f;
        }
        const int32_t c = record.character;
        // A soft hyphen, zero width space or word joiner takes no share of the spare width and
        // stays with the character before it.
        if (c == 0xAD || c == 0x200B || c == 0x2060)
            return previous;
        const int32_t last = (*records)[line.lastCharacterIndex].character;
        const bool flush = (line.alignment & 0xFF) == 16;
        const float start = m_rightToLeft ? ml + w : ml;
        // A plain justified line is spread only when it does not end in a control character such
        // as a line break and is not the last line, so the end of a paragraph keeps its natural
        // width. Flush lines are spread regardless, as are lines longer than their width, which
        // get squeezed.
        if (!((!FNX_IsControl(last) && lineIndex < m_lineNumber) || flush || a > w))
            return start;
        // The first character sits at the line's start and takes no share. It also refreshes
        // firstSeparator, which would otherwise still describe the line before.
        const bool firstOfLine = i == 0 || i == m_firstVisibleCharacter || (*records)[i - 1].lineNumber != lineIndex;
        if (firstOfLine)
        {
            *firstSeparator = FNX_IsSeparator(c);
            return start;
        }
        // The spare width, negative for a line that is too long. Right-to-left advances count
        // downwards from zero, hence the sum.
        const float gap = m_rightToLeft ? w + a : w - a;
        const int32_t lastHidden = (*records)[line.lastCharacterIndex].isVisible ? 0 : 1;
        const int32_t separatorFirst = *firstSeparator ? 1 : 0;
        // A hidden last character, control characters and a leading separator take no part in
        // spreading, so they are removed from the spaces that share the gap.
        int32_t spaces = line.spaceCount - lastHidden - line.controlCharacterCount - separatorFirst;
        // Raised to 1 like the space count: a line whose only visible character is its first would
        // otherwise divide by 0 and move the records after it to infinity.
        const int32_t visible = std::max(line.visibleCharacterCount - 1 + line.controlCharacterCount + separatorFirst,
            1);
        // Without any space to stretch, the characters take the whole gap. This has to be decided
        // before the count is raised to 1 for the division.
        const float ratio = spaces > 0 ? m_wrapRatio : 1.0f;
        spaces = std::max(spaces, 1);
        // With gap 60, ratio 0.4, 3 spaces and 12 characters, each space gets 60 * 0.6 / 3 = 12
        // and each character 60 * 0.4 / 12 = 2, together 60 again. A tab counts as a space, a
        // no-break space as a character.
        const float share = c == 9 || (FNX_IsSeparator(c) && c != 0xA0)
            ? gap * (1.0f - ratio) / float(spaces)
            : gap * ratio / float(visible);
        (void)pass;
        return m_rightToLeft ? previous - share : previous + share;
    }

    // Computes the second texture channel of a glyph: where it lies within its character, line or
    // whole text, packed into one number, next to the distance-field scale. It must run before the
    // vertices are moved, because it compares them with extents that are not moved yet either.
    void FNX_Text::MappingChannel(FNX_LayoutPass& pass, int32_t i, Vector3 offset)
    {
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[i];
        const FNX_LineInfo& line = (*m_textInfo->lineInfo)[record.lineNumber];
        const float uvOffset = std::fmod(m_uvLineOffset * float(record.lineNumber), 1.0f);
        FNX_Vertex* v[4] = {&record.vertex0, &record.vertex1, &record.vertex2, &record.vertex3};
        // Without another mapping the texture covers each character from 0 to 1.
        float x[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        float y[4] = {0.0f, 1.0f, 1.0f, 0.0f};
        // Places each corner within a range: x 50 between 0 and 200 gives 0.25. The shift is added
        // because justification has not reached the positions yet.
        auto spread = [&](float low, float high, float shift) {
            for (int32_t k = 0; k < 4; ++k)
                x[k] = (v[k]->position.x + shift - low) / (high - low) + uvOffset;
        };
        auto lift = [&](float low, float high, float* out, float extra) {
            out[0] = (v[0]->position.y - low) / (high - low) + extra;
            out[1] = (v[1]->position.y - low) / (high - low) + extra;
        };
        const float a = record.aspectRatio;
        // Mapping by line, except for alignment 520, which is vertical 512 with horizontal 8 and
        // uses the extents of the whole text together with the character's shift.
        if (m_horizontalMapping == 1 && m_alignment != 520)
            spread(line.lineExtentsMin.x, line.lineExtentsMax.x, 0.0f);
        else if (m_horizontalMapping == 1 || m_horizontalMapping == 2)
            spread(m_textExtents.min.x, m_textExtents.max.x, offset.x);
        else if (m_horizontalMapping == 3)
        {
            // The vertical range is needed first here, as the horizontal one is derived from it;
            // entries 0 and 1 are its low and high end.
            float pre[4] = {0.0f, 1.0f, 0.0f, 1.0f};
            if (m_verticalMapping == 1 || m_verticalMapping == 2)
            {
                const bool ofLine = m_verticalMapping == 1;
                lift(ofLine ? line.descender : m_textExtents.min.y, ofLine ? line.ascender : m_textExtents.max.y, pre,
                    uvOffset);
                pre[2] = pre[0];
                pre[3] = pre[1];
            }
            else if (m_verticalMapping == 3)
                LudexEngine::Debug::Log(ostrel::NewString("ERROR: Cannot use match aspect for both mappings."));
            // Scales the vertical range by the aspect ratio and centres it: ratio 0.5 and a range
            // of 0 to 1 give d = 0.25, so x runs from 0.25 to 0.75.
            const float d = (1.0f - (pre[0] + pre[1]) * a) / 2.0f;
            x[0] = x[1] = uvOffset + pre[0] * a + d;
            x[2] = x[3] = uvOffset + d + pre[1] * a;
        }
        if (m_verticalMapping == 1 || m_verticalMapping == 2)
        {
            const bool ofLine = m_verticalMapping == 1;
            lift(ofLine ? line.descender : m_textExtents.min.y, ofLine ? line.ascender : m_textExtents.max.y, y, 0.0f);
            y[2] = y[1];
            y[3] = y[0];
        }
        else if (m_verticalMapping == 3)
        {
            // The reverse case, y from x: ratio 2 and x from 0 to 1 give d = 0.25, so y runs from
            // 0.25 to 0.75.
            const float d = (1.0f - (x[0] + x[2]) / a) * 0.5f;
            y[0] = y[3] = x[0] / a + d;
            y[1] = y[2] = d + x[2] / a;
        }
        float scale = record.scale * (1.0f - m_charWidthReduction);
        // The sign carries a style flag beside the scale, so users of this value must take its
        // magnitude as the scale. A character from an alternate typeface already has the style in
        // its shape and stays positive.
        if (!record.usesAlternateTypeface && (record.style & 1) != 0)
            scale = -scale;
        scale *= pass.sdfScaleFactor;
        // Kept so that SecondPass can hand it on to the underline and strikethrough tracking.
        pass.latestSdfScale = scale;
        float x0 = x[0], y0 = y[0], x1 = x[2], y1 = y[2];
        // Both ends lose the whole part of the low end, which keeps the span: 2.25 to 2.75 becomes
        // 0.25 to 0.75. Packing then works with small numbers.
        const float dx = std::trunc(x0), dy = std::trunc(y0);
        x0 -= dx;
        x1 -= dx;
        y0 -= dy;
        y1 -= dy;
        v[0]->uv2 = Vector2{PackUV(x0, y0), scale};
        v[1]->uv2 = Vector2{PackUV(x0, y1), scale};
        v[2]->uv2 = Vector2{PackUV(x1, y1), scale};
        v[3]->uv2 = Vector2{PackUV(x1, y0), scale};
    }

    // Finds words one character at a time, in text order; pass.inWord and pass.wordFirst carry an
    // open word between the calls.
    void FNX_Text::RecordWords(FNX_LayoutPass& pass, int32_t i)
    {
        auto* records = m_textInfo->characterInfo.Get();
        const int32_t c = (*records)[i].character;
        auto append = [&](int32_t first, int32_t last) {
            auto* words = m_textInfo->wordInfo.Get();
            const int32_t at = m_textInfo->wordCount;
            // The array grows by one entry when full, and the words already recorded are copied
            // over.
            if (words == nullptr || at >= words->Length())
            {
                auto* grown = ostrel::Array<FNX_WordInfo>::New(int64_t(at) + 1);
                for (int64_t k = 0; words != nullptr && k < words->Length(); ++k)
                    (*grown)[k] = (*words)[k];
                m_textInfo->wordInfo = words = grown;
            }
            FNX_WordInfo& word = (*words)[at];
            word.firstCharacterIndex = first;
            word.lastCharacterIndex = last;
            word.characterCount = last - first + 1;
            word.textComponent = this;
            ++m_textInfo->wordCount;
            // The word counts for the line of the character that closed it.
            ++(*m_textInfo->lineInfo)[(*records)[i].lineNumber].wordCount;
            ++pass.wordCount;
        };
        if (IsWordUnit(c))
        {
            if (!pass.inWord)
            {
                pass.inWord = true;
                pass.wordFirst = i;
            }
            // No further character will come to close the word, so the last one does it and is
            // included.
            if (i == m_characterCount - 1)
            {
                append(pass.wordFirst, i);
                pass.inWord = false;
            }
            return;
        }
        // An apostrophe between two letters or digits neither ends nor starts a word, so "don't"
        // is one. The length check protects the read of the next record.
        const bool apostrophe = (c == 39 || c == 0x2019) && i > 0 && i < m_characterCount &&
            i < int32_t(records->Length()) - 1 && FNX_IsLetterOrDigit((*records)[i - 1].character) &&
            FNX_IsLetterOrDigit((*records)[i + 1].character);
        if (apostrophe)
            return;
        // The current character is not part of the word, which therefore ends one before it. When
        // no word is open and the text begins with something like a space, an empty word (0 to -1,
        // length 0) is recorded instead.
        if (pass.inWord)
        {
            append(pass.wordFirst, i - 1);
            pass.inWord = false;
        }
        else if (i == 0 && (!FNX_IsPunctuation(c) || FNX_IsWhiteSpace(c) || c == 0x200B || m_characterCount == 1))
            append(0, -1);
    }

    // Turns the laid-out records into mesh data. It needs at least one character, since the totals
    // at the end read the last record, and the layout's extents and line data must be complete.
    void FNX_Text::SecondPass(FNX_LayoutPass& pass)
    {
        const bool volumetric = !pass.canvas && m_volumetric;
        FNX_DecorationRuns runs;
        // Underline and similar quads are written behind the space reserved for the glyphs of the
        // first material: 10 characters reserve 40 vertices, or 80 when volumetric.
        runs.vertexIndex = (*m_materialReferences)[0].referenceCount * (volumetric ? 8 : 4);
        (*m_textInfo->meshInfo)[0].ClearVertices(false);
        const int32_t heldBefore = FirstBufferLength();
        const Vector3 anchor = AnchorOffset(pass);
        auto* records = m_textInfo->characterInfo.Get();
        auto* lines = m_textInfo->lineInfo.Get();
        // Moves a line's metrics and takes its new extents from its first and last visible
        // records. Those must have been moved already, so it runs only once the line is complete.
        auto moveLine = [&](int32_t index, float dy) {
            FNX_LineInfo& line = (*lines)[index];
            line.ascender += dy;
            line.baseline += dy;
            line.descender += dy;
            line.lineExtentsMin = Vector2{(*records)[line.firstCharacterIndex].bottomLeft.x, line.descender};
            line.lineExtentsMax = Vector2{(*records)[line.lastVisibleCharacterIndex].topRight.x, line.ascender};
        };
        float justify = 0.0f;
        bool firstSeparator = false;
        for (int32_t i = 0; i < m_characterCount; ++i)
        {
            FNX_CharacterInfo& r = (*records)[i];
            justify = LineOffsetX(pass, i, justify, &firstSeparator);
            const Vector3 offset = AddVector(anchor, Vector3{justify, 0.0f, 0.0f});
            if (r.isVisible)
            {
                // Comes before the positions change, as the mapping adds the justification shift
                // itself. Sprites have no such mapping.
                if (r.elementType == 0)
                    MappingChannel(pass, i, Vector3{justify, 0.0f, 0.0f});
                // pass.wordCount holds the words finished so far. With a limit of 2, characters of
                // the second word see 1 and show, those of the third see 2 and are hidden.
                const bool within = i < m_maxVisibleCharacters && pass.wordCount < m_maxVisibleWords &&
                    r.lineNumber < m_maxVisibleLines && (m_overflowMode != 5 || r.pageNumber == pass.pageToDisplay);
                // A character beyond a limit keeps its quad, collapsed to a single point, so the
                // vertex layout does not depend on the limits.
                for (FNX_Vertex* v : {&r.vertex0, &r.vertex1, &r.vertex2, &r.vertex3})
                    v->position = within ? AddVector(v->position, offset) : Vector3{};
                // From here on the flag also reflects the limits, and the decorations tracked
                // below see it that way.
                r.isVisible = within;
                if (r.elementType == 1)
                    AppendSpriteQuad(i, 0);
                else
                    AppendGlyphQuad(i, 0, volumetric);
            }
            // Characters without a quad are moved as well, because line extents and users of the
            // records rely on all of them.
            r.bottomLeft = AddVector(r.bottomLeft, offset);
            r.topLeft = AddVector(r.topLeft, offset);
            r.topRight = AddVector(r.topRight, offset);
            r.bottomRight = AddVector(r.bottomRight, offset);
            r.origin += offset.x;
            r.xAdvance += offset.x;
            r.ascender += offset.y;
            r.baseLine += offset.y;
            r.descender += offset.y;
            // The first character of a new line shows that the line before is complete; the last
            // line is closed separately at the last character.
            if (i > 0 && (*records)[i - 1].lineNumber != r.lineNumber)
                moveLine((*records)[i - 1].lineNumber, offset.y);
            if (i == m_characterCount - 1)
                moveLine(r.lineNumber, offset.y);
            // Follows the visibility test, so a word counts only for the characters after its end.
            RecordWords(pass, i);
            runs.latestSdfScale = pass.latestSdfScale;
            runs.offsetY = offset.y;
            TrackDecorations(runs, i);
        }
        TrimFirstBuffer(heldBefore, runs.vertexIndex);
        m_textInfo->characterCount = m_characterCount;
        m_textInfo->lineCount = (*records)[m_characterCount - 1].lineNumber + 1;
        // A text in which no word was found still reports one.
        m_textInfo->wordCount = pass.wordCount != 0 ? pass.wordCount : 1;
        m_textInfo->pageCount = m_pageNumber + 1;
    }

    namespace
    {
        // Hands over the positions first and asks for the bounds last, since these are computed
        // from them.
        void UploadChannels(LudexEngine::Mesh* mesh, const FNX_MeshInfo& buffer)
        {
            mesh->set_vertices(buffer.vertices);
            mesh->set_uv(buffer.uv0);
            mesh->set_uv2(buffer.uv2);
            mesh->set_colors32(buffer.colors);
            mesh->RecalculateBounds();
        }
    }

    // Sorts where asked and uploads the buffers of each material. The event at the end is raised
    // even when the render mode or CanUpload prevents the upload.
    void FNX_Text::UploadMeshes()
    {
        if (m_renderMode == 255 && CanUpload())
        {
            FNX_MeshInfo& first = (*m_textInfo->meshInfo)[0];
            // Sorting changes the order of the quads in the buffers, so it has to come before they
            // are uploaded.
            if (m_geometrySortingOrder != 0)
                first.SortQuads(1);
            LudexEngine::Mesh* mesh = MeshOfBuffer(0);
            mesh->MarkDynamic();
            UploadChannels(mesh, first);
            HandMeshToRenderer(0, mesh);
            // Buffer 0 belongs to the text's own mesh and is done above; the others go to sub
            // meshes. Both bounds are needed because the array can be longer than the materials in
            // use.
            for (int32_t k = 1; k < m_textInfo->materialCount && k < m_textInfo->meshInfo->Length(); ++k)
            {
                FNX_MeshInfo& buffer = (*m_textInfo->meshInfo)[k];
                buffer.ZeroVerticesFrom();
                LudexEngine::Mesh* subMesh = MeshOfBuffer(k);
                // A material without a mesh or vertices is passed over and the remaining ones
                // still upload.
                if (subMesh == nullptr || buffer.vertices.Get() == nullptr)
                    continue;
                if (m_geometrySortingOrder != 0)
                    buffer.SortQuads(1);
                UploadChannels(subMesh, buffer);
                HandMeshToRenderer(k, subMesh);
            }
        }
        FNX_EventManager::RaiseTextChanged(this);
    }

    // Adapts the distance-field scale to a changed size without a new layout, by multiplying the
    // scale held in the second texture channel.
    void FNX_Text::RescaleSdf(float delta)
    {
        // Zero would wipe out the stored scales for good and infinity would spoil them, so neither
        // can be multiplied in; the text is generated anew instead.
        if (delta == 0.0f || delta == std::numeric_limits<float>::infinity())
        {
            m_propertiesChanged = true;
            RunPreRenderPass();
            return;
        }
        if (m_textInfo.Get() == nullptr || m_textInfo->meshInfo.Get() == nullptr)
            return;
        // Only the magnitude is used, so the sign that MappingChannel put on the scale survives:
        // -0.5 with a factor of 2 becomes -1.
        const float factor = std::fabs(delta);
        for (int32_t k = 0; k < m_textInfo->materialCount && k < m_textInfo->meshInfo->Length(); ++k)
        {
            FNX_MeshInfo& buffer = (*m_textInfo->meshInfo)[k];
            if (buffer.uv2.Get() == nullptr)
                continue;
            for (int64_t v = 0; v < buffer.uv2->Length(); ++v)
                (*buffer.uv2)[v].y *= factor;
            LudexEngine::Mesh* mesh = MeshOfBuffer(k);
            if (mesh == nullptr)
                continue;
            // Positions and colours have not changed, so this one channel is enough.
            mesh->set_uv2(buffer.uv2);
            HandMeshToRenderer(k, mesh);
        }
    }

    // Joins the bounds of the text's mesh with those of its sub meshes, in x and y only.
    LudexEngine::Bounds FNX_Text::ComputeCompoundBoundsImpl()
    {
        // A missing or destroyed mesh counts as empty bounds at the origin, which the result then
        // includes.
        LudexEngine::Bounds bounds = LudexEngine::Object::op_Implicit(m_mesh)
            ? m_mesh->get_bounds()
            : LudexEngine::Bounds{};
        Vector3 min = bounds.get_min(), max = bounds.get_max();
        for (int32_t k = 1;; ++k)
        {
            LudexEngine::Mesh* mesh = SubMeshMesh(k);
            // The first missing sub mesh ends the search, so they are expected to follow each
            // other without gaps.
            if (mesh == nullptr)
                break;
            const LudexEngine::Bounds sub = mesh->get_bounds();
            min.x = std::min(min.x, sub.get_min().x);
            min.y = std::min(min.y, sub.get_min().y);
            max.x = std::max(max.x, sub.get_max().x);
            max.y = std::max(max.y, sub.get_max().y);
        }
        LudexEngine::Bounds result{};
        result.center = (min + max) * 0.5f;
        // Extents are half sizes: x from -50 to 30 gives centre -10 and extent 40. The depth is
        // set flat.
        result.extents = Vector3{(max.x - min.x) * 0.5f, (max.y - min.y) * 0.5f, 0.0f};
        return result;
    }
}
