// The layout pass of a text mesh: tags applied where they stand, every character placed from its glyph
// metrics and its font's face metrics, character, line and page records filled.
#include "Managed/Fontrix/FontrixLayout.h"

#include "Managed/Fontrix/FontrixSpriteAnimator.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/Fontrix/FontrixMaterials.h"
#include "Managed/Fontrix/FontrixUpdateManager.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"

namespace Fontrix
{
    using LudexEngine::Vector3;

    namespace
    {
        // Each channel is clamped to 0..1 and then cut down, not rounded, to a byte: 0.5 gives
        // 127.5 and so 127, while 1.7 is held at 255. Without the clamp an out-of-range float
        // would be cast to uint8_t, which C++ leaves undefined.
        Color32 LayoutColor32(Color c)
        {
            auto channel = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
            return Color32{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
        }
        // The 3-D factor: 0.1 for perspective text outside a canvas.
        float LayoutDepthFactor(bool canvas, bool orthographic)
        {
            return canvas || orthographic ? 1.0f : 0.1f;
        }
    }

    // Does nothing until the text info and its mesh array exist, so it may be called before the
    // first build.
    void FNX_Text::ClearMeshImpl(bool updateMesh)
    {
        if (m_textInfo.Get() != nullptr && m_textInfo->meshInfo.Get() != nullptr)
            m_textInfo->ClearMeshInfo(updateMesh);
    }

    // Makes index size usable in the line records, which is why the length is worked out from size
    // + 1: index 8 asks for 16 records, as 8 would stop at index 7. From 1025 upwards it adds 256
    // instead of doubling, so 1025 gives 1281. The array object is replaced on growth, so a
    // reference to a line record taken earlier no longer points into the live array.
    void FNX_Text::GrowLineRecords(int32_t size)
    {
        auto* lines = m_textInfo->lineInfo.Get();
        const int32_t length = size < 1025 ? LudexEngine::Mathf::NextPowerOfTwo(size + 1) : size + 256;
        if (lines != nullptr && lines->Length() >= length)
            return;
        auto* grown = ostrel::Array<FNX_LineInfo>::New(length);
        const int64_t held = lines != nullptr ? lines->Length() : 0;
        for (int64_t k = 0; k < length; ++k)
        {
            if (k < held)
            {
                (*grown)[k] = (*lines)[k];
                continue;
            }
            // New records start with their extremes inverted, the minimum huge and the maximum
            // hugely negative, so the first real value compared with them wins on both sides.
            FNX_LineInfo& line = (*grown)[k];
            line.lineExtentsMin = k_largePositiveVector2;
            line.lineExtentsMax = k_largeNegativeVector2;
            line.ascender = k_largeNegativeFloat;
            line.descender = k_largePositiveFloat;
        }
        m_textInfo->lineInfo = grown;
    }

    void FNX_Text::Restart()
    {
        GenerateTextMesh();
    }

    // Runs one build: checks, LayoutSetup, one LayoutCharacter call per input position, then
    // GrowStep, SecondPass and UploadMeshes. A false from LayoutCharacter or GrowStep ends this
    // build at once, so nothing after that point, the upload included, runs for it.
    void FNX_Text::BuildTextMesh(bool canvas, float sdfScaleFactor)
    {
        if (m_fontAsset.Get() == nullptr || m_fontAsset->get_characterLookupTable() == nullptr)
        {
            LudexEngine::Debug::LogWarning(
                ostrel::NewString(("Can't generate the mesh of text object " + std::to_string(GetInstanceID()) +
                    ": no font asset is assigned.")
                                      .c_str()),
                this);
            return;
        }
        if (m_textInfo.Get() == nullptr)
            m_textInfo = ostrel::New<FNX_TextInfo>(this);
        m_textInfo->Clear();
        // A missing buffer, an empty one and one that begins with the terminating 0 are the same
        // case: no text. The preferred size drops to zero and the change event is still raised, so
        // listeners hear that the text has gone.
        if (m_inputBuffer.Get() == nullptr || m_inputBuffer->Length() == 0 || (*m_inputBuffer)[0].unicode == 0)
        {
            ClearMesh(true);
            m_preferredWidth = m_preferredHeight = 0.0f;
            FNX_EventManager::RaiseTextChanged(this);
            return;
        }
        // What must last from one character to the next within this build, but not beyond it, is
        // kept in pass; the pen, line counters and tag state live in members.
        FNX_LayoutPass pass;
        pass.canvas = canvas;
        pass.sdfScaleFactor = sdfScaleFactor;
        LayoutSetup(pass, canvas);
        auto* buffer = m_inputBuffer.Get();
        // The text ends at the first 0 code even if the buffer is longer. LayoutCharacter moves
        // pass.i forward over a tag, so a single turn of the loop can use up several input
        // positions.
        for (pass.i = 0; pass.i < buffer->Length() && (*buffer)[pass.i].unicode != 0; ++pass.i)
            if (!LayoutCharacter(pass))
                return;
        if (!GrowStep())
            return;
        m_breakAnywhere = false;
        // Reached with input present but no character counted, for example when the text holds
        // nothing but tags.
        if (m_characterCount == 0)
        {
            ClearMesh(true);
            FNX_EventManager::RaiseTextChanged(this);
            return;
        }
        SecondPass(pass);
        UploadMeshes();
    }

    // Puts the members and pass back to their starting values before a character is placed. Order
    // matters: the stacks take their defaults from members set just before them, such as
    // m_currentFontSize, m_weightInEffect and m_tagColor, and the two wrap states are saved near
    // the end, once those values are in place.
    void FNX_Text::LayoutSetup(FNX_LayoutPass& pass, bool canvas)
    {
        m_currentFontAsset = m_fontAsset;
        m_currentMaterial = m_sharedMaterial;
        m_currentMaterialIndex = 0;
        FNX_MaterialReference first{};
        first._ctor(0, m_fontAsset, nullptr, m_sharedMaterial, m_padding);
        m_materialReferenceStack->SetDefault(first);
        m_currentSpriteAsset = m_spriteAsset;
        if (Object::op_Implicit(m_spriteAnimator))
            m_spriteAnimator->StopAllAnimations();
        const FaceInfo& face = m_fontAsset->m_faceInfo;
        // Font units to text units. Size 36 on a face sampled at 90 points with face scale 1 gives
        // 0.4 in a canvas, and 0.04 for perspective text outside one.
        pass.baseScale = m_fontSize / float(face.pointSize) * face.scale * LayoutDepthFactor(canvas, m_orthographic);
        m_fontScale = pass.baseScale;
        m_fontScaleFactor = 1.0f;
        m_currentFontSize = m_fontSize;

        m_styleInEffect = m_fontStyle;
        // Style bit 1 is bold and overrides the chosen weight with 700. The weight stack takes
        // this value as its default below.
        m_weightInEffect = (m_fontStyle & 1) != 0 ? 700 : m_fontWeight;
        m_lineAlignment = m_alignment;
        m_baselineShift = 0.0f;
        // Must be set before the tag colours and the four colour stacks, which all start from it.
        m_fontColor32 = LayoutColor32(m_fontColor);
        m_tagColor = m_underlineColor = m_strikethroughColor = m_fontColor32;
        m_hasCharacterMatrix = false;
        m_sizeStack->SetDefault(m_currentFontSize);
        m_weightStack->SetDefault(m_weightInEffect);
        m_styleStack->Clear();
        m_styleCounters.Clear();
        m_alignmentStack->SetDefault(m_lineAlignment);
        m_baselineShiftStack->Clear();
        for (auto* stack : {m_colorStack.Get(), m_underlineColorStack.Get(), m_strikethroughColorStack.Get(),
                 m_highlightColorStack.Get()})
            stack->SetDefault(m_tagColor);
        m_gradientStack->SetDefault(nullptr);
        m_tagGradient = nullptr;
        m_actionStack->Clear();
        m_indentStack->SetDefault(0.0f);
        m_noParse = false;

        m_lineOffset = 0.0f;
        // The huge negative value means that no line height is forced. CorrectLineOffset and
        // EndLine compare against exactly this value, so it must not be replaced by 0, which would
        // count as a forced height.
        m_lineHeightOverride = k_largeNegativeFloat;
        // The space a face asks for between lines beyond its own ascent and descent, still in font
        // units. A line height of 110 with ascent 80 and descent -20 leaves 10; it is multiplied
        // by baseScale where it is used.
        pass.lineGap = face.lineHeight - (face.ascentLine - face.descentLine);
        m_tagCharacterSpacing = m_monoSpacing = 0.0f;
        m_penX = 0.0f;
        m_tagLineIndent = m_tagIndent = 0.0f;
        m_characterCount = 0;
        m_lineFirstCharacter = m_lineFirstVisibleCharacter = m_lineLastCharacter = m_lineLastVisibleCharacter = 0;
        m_lineNumber = m_pageNumber = 0;
        m_lineVisibleCount = 0;  // not left over from a build that stopped early
        // Inverted on purpose, so the first character of the line sets both extremes.
        m_lineMaxAscender = k_largeNegativeFloat;
        m_lineMinDescender = k_largePositiveFloat;
        m_firstOverflowCharacterIndex = -1;
        const int32_t pages = m_textInfo->pageInfo.Get() != nullptr ? int32_t(m_textInfo->pageInfo->Length()) : 0;
        // m_pageToDisplay counts from 1, the result from 0, held within the page records present
        // at this moment. With 5 records, page 3 becomes 2 and page 9 becomes 4; with none the
        // result is 0, since the upper bound is kept from going below zero.
        pass.pageToDisplay = std::clamp(m_pageToDisplay - 1, 0, std::max(pages - 1, 0));
        pass.margin = m_margin;
        m_tagMarginLeft = m_tagMarginRight = 0.0f;
        // -1 stands for no width limit from a tag; Visibility tests for that exact value.
        m_tagWidth = -1.0f;
        m_textExtents = FNX_Extents{k_largePositiveVector2, k_largeNegativeVector2};
        m_textInfo->ClearLineInfo();
        m_textMaxAscender = m_maxCapHeight = m_textMinDescender = 0.0f;
        m_startsNewPage = m_noBreakRun = false;
        // The small addition keeps text that fits the height exactly from counting as overflow
        // through float rounding.
        pass.marginHeight = m_marginHeight + 0.0001f;

        if (m_lastBreakState.Get() == nullptr)
            m_lastBreakState = ostrel::New<FNX_WordWrapState>();
        if (m_lineStartState.Get() == nullptr)
            m_lineStartState = ostrel::New<FNX_WordWrapState>();
        // Keeps the existing array while it is long enough. The request is for at least one entry
        // even when the character count is 0.
        if (m_characterInputIndex.Get() == nullptr || m_characterInputIndex->Length() < m_totalCharacterCount)
            m_characterInputIndex = ostrel::Array<int32_t>::New(RequestedArraySize(std::max(m_totalCharacterCount, 1)));
        // Both states are filled now so that neither holds a position from an earlier build. The
        // two -1 values take the places where later calls pass the input index and the character
        // index, so they name no real position.
        SaveWrapState(m_lastBreakState, -1, -1);
        SaveWrapState(m_lineStartState, -1, -1);
        ++m_autoSizeAttempts;
    }

    // Handles one input position. True means carry on with the next position, whether the
    // character was placed, skipped, or used up as a tag; false comes up from LayoutElement and
    // stops the build.
    bool FNX_Text::LayoutCharacter(FNX_LayoutPass& pass)
    {
        auto* buffer = m_inputBuffer.Get();
        pass.c = (*buffer)[pass.i].unicode;
        if (m_richText && pass.c == '<')
        {
            m_tagEffectsEnabled = true;
            // Cleared before parsing so that a nonzero value afterwards can only come from this
            // tag. Such a tag stands for something to draw and falls through to the placing below;
            // a tag that leaves 0 is finished with here. If parsing fails, the '<' is laid out as
            // an ordinary character.
            m_elementType = 0;
            int32_t end = pass.i;
            if (ParseRichTextTag(buffer, pass.i + 1, &end))
            {
                pass.i = end;
                if (m_elementType == 0)
                    return true;
            }
        }
        auto* records = m_textInfo->characterInfo.Get();
        if (records == nullptr || m_characterCount >= m_totalCharacterCount || m_characterCount >= records->Length())
            return true;  // no record for this character: passed over
        FNX_CharacterInfo& record = (*records)[m_characterCount];
        m_elementType = record.elementType;
        // Taken before PrepareCharacter or PrepareSprite runs, as PrepareSprite puts this index
        // back: a sprite does not change the material index of the text around it.
        pass.previousMaterialIndex = m_currentMaterialIndex;
        pass.alternate = record.usesAlternateTypeface;
        m_tagEffectsEnabled = false;
        // Characters before the first visible one are still counted, so later indices keep
        // matching their records. They turn into zero-width spaces and return before placing, so
        // the pen does not move for them.
        if (m_characterCount < m_firstVisibleCharacter)
        {
            record.isVisible = false;
            record.character = 0x200B;
            ++m_characterCount;
            return true;
        }
        // Has to run before PrepareCharacter, which multiplies the small capitals factor into the
        // font scale.
        ApplyCaseStyle(pass);
        // A record without a glyph (or a sprite) is passed over.
        if (record.textElement.Get() == nullptr || record.textElement->m_glyph.Get() == nullptr ||
            record.fontAsset.Get() == nullptr)
            return true;
        if (m_elementType == 1)
        {
            if (record.spriteAsset.Get() == nullptr)
                return true;
            PrepareSprite(pass);
        }
        else
            PrepareCharacter(pass);
        return LayoutElement(pass);
    }

    // Loads the current font, material and glyph from the record and works out two scales.
    // m_fontScale covers size, face and small capitals and is used for the baseline; elementScale
    // adds the character's and the glyph's own scale and is used for the quad and the advance.
    void FNX_Text::PrepareCharacter(FNX_LayoutPass& pass)
    {
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_characterCount];
        m_currentElement = record.textElement;
        m_currentFontAsset = record.fontAsset;
        m_currentMaterial = record.material;
        m_currentMaterialIndex = record.materialReferenceIndex;
        pass.glyph = m_currentElement->m_glyph;
        const FaceInfo& face = m_currentFontAsset->m_faceInfo;
        m_fontScale = pass.smallCapsFactor * m_currentFontSize / float(face.pointSize) * face.scale *
            LayoutDepthFactor(pass.canvas, m_orthographic);
        pass.elementScale = m_fontScale * m_fontScaleFactor * m_currentElement->m_scale * pass.glyph->scale;
        record.elementType = 0;
        record.scale = pass.elementScale;
        // Index 0 is the text's own material, whose padding is already in m_padding; other indices
        // use the padding of their sub mesh.
        pass.padding = m_currentMaterialIndex == 0 ? m_padding : SubMeshPadding(m_currentMaterialIndex);
    }

    void FNX_Text::PrepareSprite(FNX_LayoutPass& pass)
    {
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_characterCount];
        m_currentSpriteAsset = record.spriteAsset;
        m_currentSpriteIndex = record.spriteIndex;
        m_currentFontAsset = record.fontAsset;
        // A '<' here means the sprite came from a tag. Its code becomes a private use value, so
        // sprite 5 is recorded as 0xE005. A sprite reached through an ordinary character gets a
        // white tint instead, so a tint from an earlier sprite tag does not carry over.
        if (pass.c == '<')
            pass.c = 0xE000 + m_currentSpriteIndex;
        else
            m_spriteTint = Color32{255, 255, 255, 255};
        m_currentElement = record.textElement;
        pass.glyph = m_currentElement->m_glyph;
        const FaceInfo& face = m_currentFontAsset->m_faceInfo;
        const float spriteScale = m_currentFontSize / float(face.pointSize) * face.scale *
            LayoutDepthFactor(pass.canvas, m_orthographic);
        // A sprite of no height is drawn at no size rather than divided by zero.
        const float height = pass.glyph->metrics.height;
        // Scales the sprite so that its height matches the font's ascent. With spriteScale 0.5,
        // ascent 80 and a sprite 64 high the scale is 0.625, and 64 * 0.625 = 40, the same as 80 *
        // 0.5.
        pass.elementScale = height != 0.0f
            ? spriteScale * face.ascentLine / height * m_currentElement->m_scale * pass.glyph->scale
            : 0.0f;
        record.elementType = 1;
        // Holds the font's scale and not the sprite's, because VerticalMetrics multiplies the
        // face's ascent and descent by it. With elementScale here, the line height would depend on
        // the size of the sprite's picture.
        record.scale = spriteScale;
        m_currentMaterialIndex = pass.previousMaterialIndex;
        pass.padding = 0.0f;
    }

    // Places one prepared element in a fixed order: spacing, padding, quad, vertical metrics,
    // width test, height test, advance, line end, page and break point. False stops the build. A
    // wrap, a move or a line feed returns true early, skipping the remaining steps and the count
    // at the end.
    bool FNX_Text::LayoutElement(FNX_LayoutPass& pass)
    {
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_characterCount];
        (*m_characterInputIndex)[m_characterCount] = pass.i;
        // A soft hyphen gets scale 0, so its quad has no size and it adds no glyph width to the
        // pen.
        pass.advanceScale = pass.c == 0xAD ? 0.0f : pass.elementScale;
        record.character = char16_t(pass.c);
        record.pointSize = m_currentFontSize;
        record.color = m_tagColor;
        record.underlineColor = m_underlineColor;
        record.strikethroughColor = m_strikethroughColor;
        record.highlightColor = m_highlightColor;
        record.style = m_styleInEffect;

        ApplyKerning(pass);
        const float narrow = 1.0f - m_charWidthReduction;
        const LudexEngine::TextCore::GlyphMetrics& metrics = pass.glyph->metrics;
        // In right-to-left text the pen steps left before the quad is placed, because a quad
        // extends to the right of the pen. Advance therefore leaves the glyph width out later and
        // applies just the pair adjustment.
        if (m_rightToLeft)
        {
            m_penX -=
                (m_tagCharacterSpacing +
                    pass.advanceScale *
                        (pass.spacingAdjustment + pass.boldAdvance * metrics.horizontalAdvance + m_wordSpacing +
                            m_currentFontAsset->m_regularSpacingOffset)) *
                narrow;
            if (FNX_IsBreakable(pass.c))
                m_penX -= pass.advanceScale * m_wordSpacing;
        }
        pass.monoOffset = 0.0f;
        if (m_monoSpacing != 0.0f)
        {
            // Centres the glyph in its fixed cell. For a cell of 20, a glyph 10 wide with bearing
            // 1 and scale 1, the offset is 10 - (5 + 1) = 4, so the glyph covers 5 to 15. Advance
            // subtracts the 4 again, and the pen ends exactly one cell further on.
            pass.monoOffset = narrow *
                (m_monoSpacing * 0.5f - pass.advanceScale * (metrics.width * 0.5f + metrics.horizontalBearingX));
            m_penX += pass.monoOffset;
        }
        const bool bold = FNX_TakesStyle(m_elementType, pass.alternate, m_styleInEffect, 1);
        pass.stylePadding = 0.0f;
        Material* material = m_currentMaterial;
        const int32_t gradientId = FNX_ShaderUtilities::ID(FNX_ShaderProperty::GradientScale);
        if (material != nullptr && material->HasProperty(gradientId))
        {
            const float gradientScale = material->GetFloat(gradientId);
            const float weight = bold
                ? m_currentFontAsset->m_boldStyleWeight
                : m_currentFontAsset->m_regularStyleWeight;
            pass.stylePadding = weight / 4.0f * gradientScale *
                material->GetFloat(FNX_ShaderUtilities::ID(FNX_ShaderProperty::ScaleRatioA));
            // Padding and style padding together may not exceed the gradient scale. With weight
            // 0.75, gradient scale 10 and ratio 1 the style padding is 1.875; a padding of 9 would
            // make 10.875, so it is cut to 8.125.
            if (pass.padding + pass.stylePadding > gradientScale)
                pass.padding = gradientScale - pass.stylePadding;
        }
        pass.boldAdvance = bold ? 1.0f + m_currentFontAsset->m_boldSpacing * 0.01f : 1.0f;

        // PlaceQuad needs the padding values settled above, and Visibility needs the corners it
        // stores, so these calls cannot trade places.
        PlaceQuad(pass);
        VerticalMetrics(pass);
        bool wrapped = false;
        if (!Visibility(pass, &wrapped))
            return false;
        if (wrapped)
            return true;
        CorrectLineOffset(true);
        record.lineNumber = m_lineNumber;
        record.pageNumber = m_pageNumber;
        FNX_LineInfo& line = (*m_textInfo->lineInfo)[m_lineNumber];
        // The line takes the alignment in effect at its latest character. Line feeds, carriage
        // returns and ellipses are left out, so they do not override the text before them unless
        // the line's count is 1.
        if ((pass.c != 10 && pass.c != 13 && pass.c != 0x2026) || line.characterCount == 1)
            line.alignment = m_lineAlignment;
        // Compares the height from the top of the text to this character's descender with the
        // space available. A top of 10 and a descender of -95 need 105, which overflows a height
        // of 100.
        if (pass.marginHeight < m_textMaxAscender - record.descender)
        {
            bool moved = false;
            if (!VerticalOverflow(pass, &moved))
                return false;
            if (moved)
                return true;
        }
        // Must come before EndLine, which reads the xAdvance stored here when it closes the line
        // record.
        Advance(pass);
        // EndLine returns false after a line feed, having already counted the character and moved
        // to the next line; going on would count it twice. At the end of the text it returns true
        // and the steps below still run.
        if (pass.c == 10 || m_characterCount == m_totalCharacterCount - 1)
            if (!EndLine(pass))
                return true;
        FNX_CharacterInfo& placed = (*m_textInfo->characterInfo)[m_characterCount];
        // Spaces and other invisible characters do not widen the text's extents.
        if (placed.isVisible)
        {
            m_textExtents.min = Vector2{std::min(m_textExtents.min.x, placed.bottomLeft.x),
                std::min(m_textExtents.min.y, placed.bottomLeft.y)};
            m_textExtents.max = Vector2{std::max(m_textExtents.max.x, placed.topRight.x),
                std::max(m_textExtents.max.y, placed.topRight.y)};
        }
        if (m_overflowMode == 5 && pass.c != 13)
            TrackPage(pass);
        // Called while m_characterCount still names this character; after the increment it would
        // name the next one.
        RecordBreakPoint(pass, m_lastBreakState);
        ++m_characterCount;
        return true;
    }

    // Adds up the adjustments from two pairs: this glyph as the first of the pair with its right
    // neighbour, and as the second of the pair with its left one. In "AVA" the V receives values
    // from both. Looking ahead works because the records already hold their elements. Flag 256 on
    // either pair drops the character spacing.
    void FNX_Text::ApplyKerning(FNX_LayoutPass& pass)
    {
        pass.spacingAdjustment = m_characterSpacing;
        // Cleared for each character, even when kerning is off or there is no table, so values
        // from the previous pair do not leak into this one.
        pass.xPlacement = pass.yPlacement = pass.xAdvanceAdjustment = 0.0f;
        FNX_FontFeatureTable* table = m_currentFontAsset->m_fontFeatureTable;
        if (!m_kerning || table == nullptr)
            return;
        auto* records = m_textInfo->characterInfo.Get();
        const uint32_t glyph = m_currentElement->m_glyphIndex;
        if (m_characterCount < m_totalCharacterCount - 1 &&
            (*records)[m_characterCount + 1].textElement.Get() != nullptr)
        {
            const uint32_t next = (*records)[m_characterCount + 1].textElement->m_glyphIndex;
            if (FNX_GlyphPairAdjustmentRecord* pair = table->Find(glyph, next))
            {
                const FNX_GlyphValueRecord& value = pair->m_firstAdjustmentRecord.m_glyphValueRecord;
                pass.xPlacement = value.m_xPlacement;
                pass.yPlacement = value.m_yPlacement;
                pass.xAdvanceAdjustment = value.m_xAdvance;
                if ((pair->m_featureLookupFlags & 256) != 0)
                    pass.spacingAdjustment = 0.0f;
            }
        }
        if (m_characterCount >= 1 && (*records)[m_characterCount - 1].textElement.Get() != nullptr)
        {
            const uint32_t previous = (*records)[m_characterCount - 1].textElement->m_glyphIndex;
            if (FNX_GlyphPairAdjustmentRecord* pair = table->Find(previous, glyph))
            {
                const FNX_GlyphValueRecord& value = pair->m_secondAdjustmentRecord.m_glyphValueRecord;
                pass.xPlacement += value.m_xPlacement;
                pass.yPlacement += value.m_yPlacement;
                pass.xAdvanceAdjustment += value.m_xAdvance;
                if ((pair->m_featureLookupFlags & 256) != 0)
                    pass.spacingAdjustment = 0.0f;
            }
        }
    }

    // Builds the four corners from the pen, the glyph metrics and the padding, then applies the
    // italic slant and the character matrix in that order. With the pen at 100, bearing 2, padding
    // 5, width 20, scale 0.5 and no style padding, the left edge is 100 + (2 - 5) * 0.5 = 98.5 and
    // the right edge 98.5 + 30 * 0.5 = 113.5.
    void FNX_Text::PlaceQuad(FNX_LayoutPass& pass)
    {
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_characterCount];
        const FaceInfo& face = m_currentFontAsset->m_faceInfo;
        const LudexEngine::TextCore::GlyphMetrics& m = pass.glyph->metrics;
        const float narrow = 1.0f - m_charWidthReduction;
        const float a = pass.advanceScale;
        const float pad = pass.padding;
        const float style = pass.stylePadding;
        pass.baselineY = face.baseline * m_fontScale * m_fontScaleFactor * face.scale;
        Vector3 topLeft{m_penX + (m.horizontalBearingX - pad - style + pass.xPlacement) * a * narrow,
            pass.baselineY + (m.horizontalBearingY + pad + pass.yPlacement) * a - m_lineOffset + m_baselineShift, 0.0f};
        Vector3 bottomLeft{topLeft.x, topLeft.y - (m.height + pad * 2.0f) * a, 0.0f};
        Vector3 topRight{bottomLeft.x + (m.width + pad * 2.0f + style * 2.0f) * a * narrow, topLeft.y, 0.0f};
        Vector3 bottomRight{topRight.x, bottomLeft.y, 0.0f};
        if (FNX_TakesStyle(m_elementType, pass.alternate, m_styleInEffect, 2))
        {
            // The top and bottom edges move in proportion to their distance from the baseline,
            // which itself stays put. With slant 20, bearing 30, height 40, no padding and scale
            // 1, the top moves 6 to the right and the bottom 2 to the left.
            const float slant = float(m_currentFontAsset->m_italicSlant) * 0.01f;
            const float top = slant * (m.horizontalBearingY + pad + style) * a;
            const float bottom = slant * (m.horizontalBearingY - m.height - pad - style) * a;
            topLeft.x += top;
            topRight.x += top;
            bottomLeft.x += bottom;
            bottomRight.x += bottom;
        }
        if (m_hasCharacterMatrix)
        {
            // Each corner is turned around the middle of the quad and not around the text's
            // origin. The centre is worked out once before a corner moves, so all four share the
            // same pivot.
            const Vector3 centre{(topRight.x + bottomLeft.x) * 0.5f, (topRight.y + bottomLeft.y) * 0.5f, 0.0f};
            auto turn = [&](Vector3& v) {
                const Vector3 moved = m_characterMatrix.MultiplyPoint3x4(
                    Vector3{v.x - centre.x, v.y - centre.y, v.z - centre.z});
                v = Vector3{moved.x + centre.x, moved.y + centre.y, moved.z + centre.z};
            };
            turn(topLeft);
            turn(bottomLeft);
            turn(topRight);
            turn(bottomRight);
        }
        record.bottomLeft = bottomLeft;
        record.topLeft = topLeft;
        record.topRight = topRight;
        record.bottomRight = bottomRight;
        record.origin = m_penX;
        record.baseLine = pass.baselineY - m_lineOffset + m_baselineShift;
        record.aspectRatio = (topRight.x - bottomLeft.x) / (topLeft.y - bottomLeft.y);
    }

    // Upper case (16) wins over lower case (8), which wins over small capitals (32). Just the code
    // and the size factor change here, since the glyph is taken from the record. In small capitals
    // 'a' becomes 'A' at 0.8, while 'A' stays at full size. Sprites keep factor 1.
    void FNX_Text::ApplyCaseStyle(FNX_LayoutPass& pass)
    {
        pass.smallCapsFactor = 1.0f;
        if (m_elementType == 0)
        {
            const int32_t c = pass.c;
            if ((m_styleInEffect & 16) != 0)
            {
                if (FNX_IsLower(c))
                    pass.c = FNX_ToUpper(c);
            }
            else if ((m_styleInEffect & 8) != 0)
            {
                if (FNX_IsUpper(c))
                    pass.c = FNX_ToLower(c);
            }
            else if ((m_styleInEffect & 32) != 0 && FNX_IsLower(c))
            {
                pass.c = FNX_ToUpper(c);
                pass.smallCapsFactor = 0.8f;
            }
        }
    }

    void FNX_Text::ScriptLineExtremes(FNX_LayoutPass& pass, const FaceInfo& face)
    {
        if ((m_styleInEffect & (256 | 128)) != 0)
        {
            // Undoes the shift and the reduction to find how tall the surrounding full-size text
            // would be. An ascender of 30 with shift 10 and size 0.5 gives (30 - 10) / 0.5 = 40,
            // so a line holding just raised or lowered text still gets normal height.
            const float baseAscender = (pass.elementAscender - m_baselineShift) / face.subscriptSize;
            // The element takes the line's extreme as it stood before the full-size value is
            // merged in on the next line, so the order of the two matters. The descender below
            // follows the same pattern.
            pass.elementAscender = m_lineMaxAscender;
            m_lineMaxAscender = std::max(m_lineMaxAscender, baseAscender);
            const float baseDescender = (pass.elementDescender - m_baselineShift) / face.subscriptSize;
            pass.elementDescender = m_lineMinDescender;
            m_lineMinDescender = std::min(m_lineMinDescender, baseDescender);
        }
    }

    void FNX_Text::VerticalMetrics(FNX_LayoutPass& pass)
    {
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_characterCount];
        const FaceInfo& face = m_currentFontAsset->m_faceInfo;
        // Dividing by the small capitals factor restores the full size: a scale of 0.4 at factor
        // 0.8 counts as 0.5, so small capitals do not make the line shallower.
        const float factor = m_elementType == 1 ? record.scale : pass.advanceScale / pass.smallCapsFactor;
        pass.elementAscender = face.ascentLine * factor + m_baselineShift;
        // The record is measured from the top of the text and the element from its own line's
        // baseline. The record is written before ScriptLineExtremes alters the element's values,
        // so it keeps the character's own ascender.
        record.ascender = pass.elementAscender - m_lineOffset;
        m_lineMaxAscender = std::max(m_lineMaxAscender, pass.elementAscender);
        pass.elementDescender = face.descentLine * factor + m_baselineShift;
        record.descender = pass.elementDescender - m_lineOffset;
        m_lineMinDescender = std::min(m_lineMinDescender, pass.elementDescender);
        ScriptLineExtremes(pass, face);
        // The top of the text comes from the first line, or from a line that starts a new page;
        // later lines must not raise it.
        if (m_lineNumber == 0 || m_startsNewPage)
        {
            m_textMaxAscender = std::max(m_textMaxAscender, pass.elementAscender);
            m_maxCapHeight = std::max(m_maxCapHeight, pass.advanceScale * face.capLine / pass.smallCapsFactor);
        }
        if (m_lineOffset == 0.0f)
            pass.pageAscender = std::max(pass.pageAscender, pass.elementAscender);
    }

    // Decides whether the character is drawn and whether it still fits the line. False means the
    // build must stop; with *wrapped set, the overflow handler has dealt with the character and
    // nothing is stored for it here.
    bool FNX_Text::Visibility(FNX_LayoutPass& pass, bool* wrapped)
    {
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_characterCount];
        const int32_t c = pass.c;
        record.isVisible = false;
        // Tab, no-break space and figure space draw nothing, yet they go through the width test
        // below. Other breakable characters leave before it, so trailing spaces may run past the
        // margin without causing a wrap.
        const bool spaceLike = m_elementType == 0 && (c == 9 || c == 0xA0 || c == 0x2007);
        if (m_elementType == 0 && !(spaceLike || !FNX_IsBreakable(c)))
        {
            if (c == 10 || (FNX_IsSeparator(c) && c != 0xAD && c != 0x200B && c != 0x2060))
            {
                ++(*m_textInfo->lineInfo)[m_lineNumber].spaceCount;
                ++m_textInfo->spaceCount;
            }
            return true;
        }
        record.isVisible = true;
        pass.textWidth = m_marginWidth + 0.0001f - m_tagMarginLeft - m_tagMarginRight;
        // The narrower of the two widths wins. A margin width of 200 with tag margins of 10 on
        // each side leaves 180, and a tag width of 150 then gives 150.
        if (m_tagWidth != -1.0f)
            pass.textWidth = std::min(pass.textWidth, m_tagWidth);
        (*m_textInfo->lineInfo)[m_lineNumber].marginLeft = m_tagMarginLeft;
        // In right-to-left text the pen has already moved over this glyph, so adding its advance
        // would count it twice. The pen is negative there, hence the absolute value in the test.
        const float advance = m_rightToLeft
            ? 0.0f
            : pass.elementScale * pass.glyph->metrics.horizontalAdvance * (1.0f - m_charWidthReduction);
        // Alignments with bit 8 or 16 may exceed the width by 5 percent before they overflow, so
        // 200 allows 210.
        const float limit = pass.textWidth * ((m_lineAlignment & (8 | 16)) != 0 ? 1.05f : 1.0f);
        if (std::abs(m_penX) + advance > limit)
        {
            if (!HorizontalOverflow(pass, wrapped))
                return false;
            if (*wrapped)
                return true;
        }
        FNX_LineInfo& line = (*m_textInfo->lineInfo)[m_lineNumber];
        if (spaceLike)
        {
            record.isVisible = false;
            // Although nothing is drawn, the position counts as the line's last visible one, and
            // CloseLineRecord then takes it into account for the line's right edge.
            m_lineLastVisibleCharacter = m_characterCount;
            ++line.spaceCount;
            ++m_textInfo->spaceCount;
            if (c == 0xA0)
                ++line.controlCharacterCount;
        }
        else if (m_elementType == 1)
            StoreSpriteVertices(m_overrideColorTags ? m_fontColor32 : m_tagColor);
        else
            StoreGlyphVertices(pass.padding, pass.stylePadding, m_overrideColorTags ? m_fontColor32 : m_tagColor);
        if (record.isVisible && c != 0xAD)
        {
            // The first visible character is noted while the count is still 0, which is why the
            // count must return to 0 whenever a line ends.
            if (m_lineVisibleCount == 0)
                m_lineFirstVisibleCharacter = m_characterCount;
            ++m_lineVisibleCount;
            m_lineLastVisibleCharacter = m_characterCount;
        }
        return true;
    }

    // Each line is placed on an assumed ascender, m_lineStartAscender. When the real one differs,
    // the line's characters so far and m_lineOffset move by the difference: assumed 30 and found
    // 45 moves them by 15, and a smaller ascender moves them the other way. The first line, a
    // forced line height and a new page's first line are left alone.
    void FNX_Text::CorrectLineOffset(bool full)
    {
        if (m_lineNumber <= 0 || FNX_MathUtilities::Approximately(m_lineMaxAscender, m_lineStartAscender) ||
            m_lineHeightOverride != k_largeNegativeFloat || m_startsNewPage)
            return;
        const float delta = m_lineMaxAscender - m_lineStartAscender;
        ShiftLineVertically(m_lineFirstCharacter, m_characterCount, delta);
        m_lineOffset += delta;
        // The record's descender moved with the line; the element descender the page takes stays.
        if (!full)
            return;
        // Makes the assumed ascender equal to the real one, so the next character does not apply
        // the same shift again. The saved break state gets the same values, or returning to it
        // would bring back the old offset.
        m_lineStartAscender += delta;
        m_lastBreakState->lineOffset = m_lineOffset;
        m_lastBreakState->startOfLineAscender = m_lineStartAscender;
    }

    void FNX_Text::Advance(FNX_LayoutPass& pass)
    {
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_characterCount];
        const LudexEngine::TextCore::GlyphMetrics& m = pass.glyph->metrics;
        const float narrow = 1.0f - m_charWidthReduction;
        const float spacingOffset = m_currentFontAsset->m_regularSpacingOffset;
        if (pass.c == 9)
        {
            const float step = pass.advanceScale * m_currentFontAsset->m_faceInfo.tabWidth *
                float(m_currentFontAsset->m_tabMultiple);
            // Moves to the next multiple of the tab step. With step 40, a pen at 50 goes to 80; a
            // pen already at 80 gets 80 from the rounding, so a whole step is added and it goes to
            // 120.
            const float stop = step * std::ceil(m_penX / step);
            m_penX = stop > m_penX ? stop : m_penX + step;
        }
        else if (m_monoSpacing != 0.0f)
        {
            m_penX += narrow *
                (m_tagCharacterSpacing + m_monoSpacing - pass.monoOffset +
                    pass.advanceScale * (pass.spacingAdjustment + spacingOffset));
            if (FNX_IsBreakable(pass.c))
                m_penX += pass.advanceScale * m_wordSpacing;
        }
        else if (m_rightToLeft)
            m_penX -= pass.advanceScale * pass.xAdvanceAdjustment;
        else
        {
            // A matrix that stretches the character sideways widens its advance as well: a
            // horizontal scale of 2 doubles it.
            const float matrix = m_hasCharacterMatrix ? m_characterMatrix.GetLossyScale().x : 1.0f;
            m_penX += narrow *
                (m_tagCharacterSpacing +
                    pass.advanceScale *
                        (pass.xAdvanceAdjustment + pass.spacingAdjustment +
                            pass.boldAdvance * matrix * m.horizontalAdvance + spacingOffset));
            if (FNX_IsBreakable(pass.c))
                m_penX += pass.advanceScale * m_wordSpacing;
        }
        record.xAdvance = m_penX;
        // A carriage return sends the pen back to the indent without starting a new line. The
        // record above has already kept the position reached before that.
        if (pass.c == 13)
            m_penX = m_tagIndent;
    }

    // Fills the record of the current line from the running members. With wrap set, the current
    // character belongs to the next line, so the line ends one before it; otherwise the current
    // character is its last. It must run before the line's extremes and offset are changed for the
    // next line.
    void FNX_Text::CloseLineRecord(FNX_LayoutPass& pass, bool wrap)
    {
        m_startsNewPage = false;
        const float lineAscender = m_lineMaxAscender - m_lineOffset;
        const float lineDescender = m_lineMinDescender - m_lineOffset;
        m_textMinDescender = std::min(m_textMinDescender, lineDescender);
        if (!pass.descenderFrozen)
            pass.maxVisibleDescender = m_textMinDescender;
        // Set after the descender has been taken, so the line that reaches the limit still counts
        // and later ones do not.
        if (m_maxLinesUseDescender && (m_characterCount >= m_maxVisibleCharacters || m_lineNumber >= m_maxVisibleLines))
            pass.descenderFrozen = true;

        auto* records = m_textInfo->characterInfo.Get();
        FNX_LineInfo& line = (*m_textInfo->lineInfo)[m_lineNumber];
        line.firstCharacterIndex = m_lineFirstCharacter;
        // A line with nothing visible still holds the index from an earlier line. If the line
        // starts at 12 and the old index is 5, the result is 12, so the record does not point
        // outside its own line.
        line.firstVisibleCharacterIndex = m_lineFirstVisibleCharacter = std::max(m_lineFirstVisibleCharacter,
            m_lineFirstCharacter);
        line.lastCharacterIndex = m_lineLastCharacter = wrap ? std::max(m_characterCount - 1, 0) : m_characterCount;
        line.lastVisibleCharacterIndex = m_lineLastVisibleCharacter = std::max(m_lineLastVisibleCharacter,
            m_lineFirstVisibleCharacter);
        line.characterCount = line.lastCharacterIndex - line.firstCharacterIndex + 1;
        line.visibleCharacterCount = m_lineVisibleCount;
        const FNX_CharacterInfo& firstVisible = (*records)[line.firstVisibleCharacterIndex];
        const FNX_CharacterInfo& lastVisible = (*records)[line.lastVisibleCharacterIndex];
        line.lineExtentsMin = Vector2{firstVisible.bottomLeft.x, lineDescender};
        line.lineExtentsMax = Vector2{lastVisible.topRight.x, lineAscender};
        line.length = line.lineExtentsMax.x - (wrap ? 0.0f : pass.padding * pass.advanceScale);
        line.width = pass.textWidth;
        if (!wrap && line.characterCount == 1)
            line.alignment = m_lineAlignment;
        // At the end of a paragraph, when the last visible position is not drawn, the advance is
        // read from the line's final character instead.
        const FNX_CharacterInfo& advanceRecord = wrap || lastVisible.isVisible
            ? lastVisible
            : (*records)[line.lastCharacterIndex];
        // The spacing that follows the last character is taken off, so the line's width ends at
        // the character itself.
        line.maxAdvance = advanceRecord.xAdvance -
            pass.advanceScale * (pass.spacingAdjustment + m_currentFontAsset->m_regularSpacingOffset) -
            m_tagCharacterSpacing;
        // Subtracting from 0 yields plain 0 when the offset is 0, where a unary minus would yield
        // negative zero.
        line.baseline = 0.0f - m_lineOffset;
        line.ascender = lineAscender;
        line.descender = lineDescender;
        line.lineHeight = lineAscender - lineDescender + pass.lineGap * pass.baseScale;
    }

    // Closes the line at a line feed or at the end of the text. At the end it returns true and the
    // caller finishes the character; after a line feed it sets up the next line, counts the
    // character itself and returns false.
    bool FNX_Text::EndLine(FNX_LayoutPass& pass)
    {
        CorrectLineOffset(false);
        CloseLineRecord(pass, false);
        m_lineFirstCharacter = m_characterCount + 1;
        m_lineVisibleCount = 0;
        if (pass.c != 10)
            return true;
        // Saved before the line number, offset and pen change, while the members still describe
        // the line that has just ended.
        SaveWrapState(m_lineStartState, pass.i, m_characterCount);
        SaveWrapState(m_lastBreakState, pass.i, m_characterCount);
        ++m_lineNumber;
        if (m_lineNumber >= m_textInfo->lineInfo->Length())
            GrowLineRecords(m_lineNumber);
        // The next line is assumed to be as tall as this character. With ascender 30, lowest
        // descender -10, gap and spacings adding up to 10 and base scale 0.5, the offset grows by
        // 30 + 10 + 5 = 45. A forced line height replaces the ascender, descender and gap, but
        // line and paragraph spacing are still added.
        if (m_lineHeightOverride == k_largeNegativeFloat)
            m_lineOffset += pass.elementAscender - m_lineMinDescender +
                (pass.lineGap + m_lineSpacing + m_paragraphSpacing + m_autoLineSpacingDelta) * pass.baseScale;
        else
            m_lineOffset += m_lineHeightOverride + (m_lineSpacing + m_paragraphSpacing) * pass.baseScale;
        m_lineMaxAscender = k_largeNegativeFloat;
        m_lineMinDescender = k_largePositiveFloat;
        // Remembers the ascender the new line was placed with, so CorrectLineOffset can move the
        // line if its characters turn out taller or shorter.
        m_lineStartAscender = pass.elementAscender;
        m_penX = m_tagLineIndent + m_tagIndent;
        pass.ellipsisIndex = m_characterCount - 1;
        ++m_characterCount;
        pass.firstWord = true;
        pass.ignoreNoBreak = false;
        return false;
    }

    // Keeps the current page's record up to date with each character. A page starts where a
    // character's page number differs from that of the character before it, and the last character
    // of the text closes the final page.
    void FNX_Text::TrackPage(FNX_LayoutPass& pass)
    {
        const int32_t needed = m_pageNumber + 1;
        auto* pages = m_textInfo->pageInfo.Get();
        if (pages == nullptr || pages->Length() < needed)
        {
            auto* grown = ostrel::Array<FNX_PageInfo>::New(needed);
            for (int64_t k = 0; pages != nullptr && k < pages->Length(); ++k)
                (*grown)[k] = (*pages)[k];
            m_textInfo->pageInfo = pages = grown;
        }
        // Taken after the growth above, which replaces the array; an earlier reference would write
        // into the old one.
        FNX_PageInfo& page = (*pages)[m_pageNumber];
        page.ascender = pass.pageAscender;
        page.descender = std::min(page.descender, pass.elementDescender);
        auto* records = m_textInfo->characterInfo.Get();
        if (m_pageNumber == 0 && m_characterCount == 0)
            page.firstCharacterIndex = 0;
        else if (m_characterCount > 0 && (*records)[m_characterCount - 1].pageNumber != m_pageNumber)
        {
            (*pages)[m_pageNumber - 1 >= 0 ? m_pageNumber - 1 : 0].lastCharacterIndex = m_characterCount - 1;
            // The same change of page closes one page and opens the next: if character 40 is the
            // first on the new page, the previous page ends at 39.
            page.firstCharacterIndex = m_characterCount;
        }
        else if (m_characterCount == m_totalCharacterCount - 1)
            page.lastCharacterIndex = m_characterCount;
    }
}
