// Preferred sizes of a text component: the preferred-size pass (ComputePreferredValues, which the
// components implement) run at the query's font size, parsing first when the text changed.
#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/Fontrix/FontrixLayout.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/FontrixText.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace Fontrix
{
    // Starts a fresh size search: the bounds go back to the full range, and width reduction and
    // pass count to zero. With auto sizing the first pass runs at the maximum size, and later
    // passes move down only if something does not fit. With ignoreAutoSize set, that first size is
    // also the one the result is for.
    Vector2 FNX_Text::MeasurePreferred(Vector2 area, bool ignoreAutoSize)
    {
        m_autoSizeUpperBound = m_autoSizeMax;
        m_autoSizeLowerBound = m_autoSizeMin;
        m_charWidthReduction = 0.0f;
        m_measureAttempts = 0;
        return ComputePreferredValues(m_autoSize ? m_autoSizeMax : m_fontSize, area, ignoreAutoSize);
    }

    // Does nothing while the input buffer is still current. m_isTruncated counts as stale because
    // MeasureOverflow sets it when it overwrites a soft hyphen in the buffer, and only a new parse
    // brings the original character back.
    void FNX_Text::ParseForMeasure()
    {
        if (!m_parseRequired && !m_isTruncated)
            return;
        m_measuring = true;
        PrepareInputBuffer();
    }

    float FNX_Text::ComputePreferredWidth()
    {
        // Without settings the answer is 0 and the dirty flag stays set, so a later read of the
        // property tries again.
        if (FNX_Settings::GetSettings() == nullptr)
            return 0.0f;
        ParseForMeasure();
        // The area is practically unbounded, so width comes from unwrapped lines. Under auto
        // sizing it is the width at the maximum size, since the search is switched off.
        const float width = MeasurePreferred(k_largePositiveVector2, true).x;
        m_preferredWidthDirty = false;
        return width;
    }

    float FNX_Text::ComputePreferredHeight()
    {
        if (FNX_Settings::GetSettings() == nullptr)
            return 0.0f;
        ParseForMeasure();
        // A margin width of zero stands for no width limit. Otherwise the text wraps at that width
        // and the height follows from the number of lines.
        const Vector2 area{m_marginWidth != 0.0f ? m_marginWidth : k_largePositiveFloat, k_largePositiveFloat};
        // Unlike the width, the height takes part in auto sizing: the search runs when m_autoSize
        // is set, so the height belongs to the size the search settles on.
        const float height = MeasurePreferred(area, !m_autoSize).y;
        m_preferredHeightDirty = false;
        return height;
    }

    float FNX_Text::get_preferredWidth()
    {
        if (m_preferredWidthDirty)
            m_preferredWidth = ComputePreferredWidth();
        return m_preferredWidth;
    }

    float FNX_Text::get_preferredHeight()
    {
        if (m_preferredHeightDirty)
            m_preferredHeight = ComputePreferredHeight();
        return m_preferredHeight;
    }

    Vector2 FNX_Text::GetPreferredSize()
    {
        // The passes clear the dirty flags, so the properties must then answer these values.
        m_preferredWidth = ComputePreferredWidth();
        m_preferredHeight = ComputePreferredHeight();
        return Vector2{m_preferredWidth, m_preferredHeight};
    }

    // Measures in the caller's area without touching the cached preferred sizes or their dirty
    // flags. Each axis comes from its own complete pass.
    Vector2 FNX_Text::GetPreferredSize(float width, float height)
    {
        ParseForMeasure();
        const Vector2 area{width, height};
        const float x = MeasurePreferred(area, true).x;
        return Vector2{x, MeasurePreferred(area, true).y};
    }

    Vector2 FNX_Text::GetPreferredSize(System::String* text)
    {
        return GetPreferredSize(text, k_largePositiveVector2.x, k_largePositiveVector2.y);
    }

    Vector2 FNX_Text::GetPreferredSize(System::String* text, float width, float height)
    {
        m_measuring = true;
        // The source test has to be evaluated here, before the next statement overwrites
        // m_inputSource. SizeArrays then works on the buffer this call has filled.
        StringToBuffer(text, m_inputSource == int32_t(FNX_TextInputSource::Stored));  // escapes as for a parse
        m_inputSource = int32_t(FNX_TextInputSource::Converted);
        SizeArrays(m_inputBuffer);
        const Vector2 area{width, height};
        const float x = MeasurePreferred(area, true).x;
        return Vector2{x, MeasurePreferred(area, true).y};
    }

    // Does no parsing: it measures what the input buffer holds at the time, so a caller with
    // changed text must have it parsed first.
    float FNX_Text::GetPreferredWidth(Vector2 area)
    {
        return MeasurePreferred(area, true).x;
    }

    float FNX_Text::GetPreferredHeight(Vector2 area)
    {
        return MeasurePreferred(area, true).y;
    }
}

// The preferred-size pass: the layout pass replayed over the resolved input buffer without geometry or
// records of the text information, keeping the running widths and the vertical extremes.
namespace Fontrix
{
    namespace
    {
        using LudexEngine::TextCore::FaceInfo;

        // Rounded up to the next hundredth (plus up to one hundredth).
        float RoundUp(float v)
        {
            // Adding 1 before truncating moves even exact values up: 12.341 gives 1235.1, then
            // 12.35, and 12.0 gives 1201, then 12.01. The result is thus slightly larger than the
            // measured extent.
            return std::trunc(v * 100.0f + 1.0f) / 100.0f;
        }

        // Decides which elements are tested against the area width. One that fails the test can
        // neither cause a wrap nor update run.lineWidth, so breakable characters at a line's end
        // do not widen it. Tab, no-break space and figure space are listed so that they count
        // whatever FNX_IsBreakable says.
        bool MeasuredVisible(int32_t c, int32_t elementType)
        {
            return c == 9 || c == 0xA0 || c == 0x2007 || elementType == 1 || !FNX_IsBreakable(c);
        }
    }

    // Runs one pass at one size. A retry at another size is a nested ComputePreferredValues call
    // with its own run, whose finished result travels back through run.result. Missing font,
    // missing lookup table or empty text gives a zero size.
    Vector2 FNX_Text::ComputePreferredValuesImpl(float pointSize, Vector2 area, bool ignoreAutoSize)
    {
        if (m_fontAsset.Get() == nullptr)
        {
            LudexEngine::Debug::LogWarning(
                ostrel::NewString(("Can't compute the preferred size of text object " +
                    std::to_string(GetInstanceID()) + ": no font asset is assigned.")
                                      .c_str()),
                this);
            return Vector2{0.0f, 0.0f};
        }
        if (m_fontAsset->get_characterLookupTable() == nullptr || m_inputBuffer.Get() == nullptr ||
            m_inputBuffer->Length() == 0 || (*m_inputBuffer)[0].unicode == 0)
            return Vector2{0.0f, 0.0f};
        FNX_MeasureRun run;
        run.pointSize = pointSize;
        run.area = area;
        run.ignoreAutoSize = ignoreAutoSize;
        auto* lineStartState = ostrel::New<FNX_WordWrapState>();
        auto* lastBreakState = ostrel::New<FNX_WordWrapState>();
        run.lineStart = lineStartState;
        run.lastBreak = lastBreakState;
        MeasureSetup(run);
        auto* buffer = m_inputBuffer.Get();
        // run.i is not a plain counter: a tag moves it to its end, and a wrap moves it back to the
        // saved break, after which the increment goes on with the element behind that break.
        for (run.i = 0; run.i < buffer->Length() && (*buffer)[run.i].unicode != 0; ++run.i)
        {
            run.c = (*buffer)[run.i].unicode;
            if (m_richText && run.c == '<')
            {
                m_tagEffectsEnabled = true;
                // Cleared so that a change made by the tag parser can be seen. If it is still 0
                // after a valid tag, the tag only changed state and has nothing to measure;
                // otherwise the tag stands for an element and is measured with run.c still '<'.
                m_elementType = 0;
                int32_t end = run.i;
                const bool tag = ParseRichTextTag(buffer, run.i + 1, &end);
                m_tagEffectsEnabled = false;
                if (tag)
                {
                    run.i = end;
                    if (m_elementType == 0)
                        continue;
                }
            }
            m_tagEffectsEnabled = false;
            auto* records = m_textInfo->characterInfo.Get();
            if (records == nullptr || m_characterCount >= m_totalCharacterCount ||
                m_characterCount >= records->Length())
                continue;  // no record for this character: passed over, as the layout does
            // The outcome is 0 to go on, 1 when a nested pass has produced the final result, and 2
            // when the line was wrapped and run.i rewound. Both 0 and 2 simply continue the loop.
            const int32_t outcome = MeasureElement(run);
            if (outcome == 1)
                return run.result;
        }
        // Getting here means the text fitted at this size, so a larger one is tried while the
        // bounds are more than one 0.05 step apart. At the maximum size, or once words had to be
        // broken, the size is accepted.
        if (!m_breakAnywhere && !ignoreAutoSize && m_autoSizeUpperBound - m_autoSizeLowerBound > 0.051f &&
            m_autoSizeMax > pointSize)
            return MeasureSizeStep(run, true);
        m_breakAnywhere = false;
        m_measuring = false;
        // Only positive margins enlarge the result. A width of 100 with margins x = 5 and z = -3
        // gives 105, which RoundUp turns into 105.01.
        return Vector2{RoundUp(run.renderedWidth + std::max(m_margin.x, 0.0f) + std::max(m_margin.z, 0.0f)),
            RoundUp(run.renderedHeight + std::max(m_margin.y, 0.0f) + std::max(m_margin.w, 0.0f))};
    }

    // Puts the layout state the component shares between passes back to its starting values, so
    // that nothing from an earlier size leaks into this one. The auto-size bounds,
    // m_charWidthReduction and m_breakAnywhere are deliberately absent: they carry the search from
    // pass to pass.
    void FNX_Text::MeasureSetup(FNX_MeasureRun& run)
    {
        if (m_textInfo.Get() == nullptr)
            m_textInfo = ostrel::New<FNX_TextInfo>(this);
        m_currentFontAsset = m_fontAsset;
        m_currentMaterial = m_sharedMaterial;
        m_currentMaterialIndex = 0;
        FNX_MaterialReference first{};
        first._ctor(0, m_fontAsset, nullptr, m_sharedMaterial, m_padding);
        m_materialReferenceStack->SetDefault(first);
        const int32_t n = m_totalCharacterCount;
        // Scratch records, kept between passes and replaced only when too short. At least one is
        // requested, even for no characters, because MeasureOverflow clamps its index to Length()
        // - 1.
        if (m_measureCharacters.Get() == nullptr || m_measureCharacters->Length() < n)
            m_measureCharacters = ostrel::Array<FNX_CharacterInfo>::New(RequestedArraySize(std::max(n, 1)));
        const FaceInfo& face = m_fontAsset->m_faceInfo;
        // Converts face units to text units. Size 36 on a face of point size 90 and scale 1 gives
        // 0.4 when orthographic and 0.04 otherwise.
        run.baseScale = run.pointSize / float(face.pointSize) * face.scale * (m_orthographic ? 1.0f : 0.1f);
        m_fontScale = run.baseScale;
        m_fontScaleFactor = 1.0f;
        m_currentFontSize = run.pointSize;
        m_sizeStack->SetDefault(run.pointSize);
        m_styleInEffect = m_fontStyle;
        m_lineAlignment = m_alignment;
        m_alignmentStack->SetDefault(m_lineAlignment);
        m_baselineShift = 0.0f;
        m_baselineShiftStack->Clear();
        m_lineOffset = 0.0f;
        // This value is the marker for no override; the line-advance code compares against it
        // exactly.
        m_lineHeightOverride = k_largeNegativeFloat;
        // The part of the line height not covered by ascent and descent, still in face units: 120
        // - (90 - (-20)) = 10. It is multiplied by baseScale where it is used.
        run.lineGap = face.lineHeight - (face.ascentLine - face.descentLine);
        m_tagCharacterSpacing = m_monoSpacing = 0.0f;
        m_penX = 0.0f;
        m_tagLineIndent = m_tagIndent = 0.0f;
        m_indentStack->SetDefault(0.0f);
        m_noParse = false;
        m_characterCount = m_lineFirstCharacter = 0;
        // The extremes start at opposite ends so that the line's first element replaces both.
        m_lineMaxAscender = k_largeNegativeFloat;
        m_lineMinDescender = k_largePositiveFloat;
        m_lineNumber = 0;
        m_tagMarginLeft = m_tagMarginRight = 0.0f;
        m_tagWidth = -1.0f;
        m_measuring = true;
        m_textMaxAscender = m_textMinDescender = 0.0f;
        SaveWrapState(run.lineStart, 0, 0);
        // Counted once per pass, and read by MeasureSizeStep to end the search.
        ++m_measureAttempts;
    }

    // Order matters here. Scales come first, then vertical metrics, then the width test, and the
    // pen moves only if the element stays on the line. On a wrap the method leaves before
    // advancing, because the element will be met again after the rewind.
    int32_t FNX_Text::MeasureElement(FNX_MeasureRun& run)
    {
        FNX_CharacterInfo& source = (*m_textInfo->characterInfo)[m_characterCount];
        m_elementType = source.elementType;
        // As in the layout, an element that is no "<" takes its record's font asset (a fallback font, a
        // weight's typeface); a "<" keeps the one in effect.
        if ((!m_richText || run.c != '<') && source.fontAsset.Get() != nullptr)
            m_currentFontAsset = source.fontAsset;
        ApplyCaseStyle(run);
        // A record without a glyph is passed over, as in the layout.
        if (source.textElement.Get() == nullptr || source.textElement->m_glyph.Get() == nullptr)
            return 0;
        // The pass writes its scales and extents to its own array, at the same index as the parsed
        // record it reads from.
        FNX_CharacterInfo& record = (*m_measureCharacters)[m_characterCount];
        m_currentElement = source.textElement;
        run.glyph = m_currentElement->m_glyph;
        if (m_elementType == 1)
        {
            m_currentFontAsset = m_fontAsset;
            if (run.c == '<')
                run.c = 0xE000 + source.spriteIndex;
            const FaceInfo& face = m_currentFontAsset->m_faceInfo;
            const float spriteScale = m_currentFontSize / float(face.pointSize) * face.scale *
                (m_orthographic ? 1.0f : 0.1f);
            const float height = run.glyph->metrics.height;
            // Scales a sprite so that its height matches the font's ascent. With spriteScale 0.4,
            // ascent 90, height 45 and the other scales 1, the factor is 0.8 and the sprite is 36
            // high, just as 90 * 0.4. A zero height would divide by zero, hence the separate case.
            run.elementScale = height != 0.0f
                ? spriteScale * face.ascentLine / height * m_currentElement->m_scale * run.glyph->scale
                : 0.0f;
            // Holds the font's scale and not the sprite's, since MeasureVerticalMetrics multiplies
            // the face's ascent and descent by it.
            record.scale = spriteScale;
        }
        else
        {
            if (m_currentFontAsset.Get() == nullptr)
                m_currentFontAsset = m_fontAsset;
            m_currentMaterialIndex = source.materialReferenceIndex;
            const FaceInfo& face = m_currentFontAsset->m_faceInfo;
            m_fontScale = run.smallCapsFactor * m_currentFontSize / float(face.pointSize) * face.scale *
                (m_orthographic ? 1.0f : 0.1f);
            run.elementScale = m_fontScale * m_fontScaleFactor * m_currentElement->m_scale * run.glyph->scale;
            record.scale = run.elementScale;
        }
        // A soft hyphen takes no room as long as the line does not break at it. elementScale keeps
        // its real value.
        run.advanceScale = run.c == 0xAD ? 0.0f : run.elementScale;
        record.elementType = m_elementType;
        record.character = char16_t(run.c);

        ApplyKerning(run);
        const LudexEngine::TextCore::GlyphMetrics& metrics = run.glyph->metrics;
        run.monoOffset = 0.0f;
        if (m_monoSpacing != 0.0f)
        {
            // Centres the glyph in its fixed cell. For a cell of 20, scale 0.4, width 30 and
            // bearing 2 the offset is 10 - 0.4 * 17 = 3.2. MeasureAdvance subtracts the same
            // offset, so the pen moves 16.8 more and 20 in total.
            run.monoOffset = m_monoSpacing * 0.5f -
                run.advanceScale * (metrics.width * 0.5f + metrics.horizontalBearingX);
            m_penX += run.monoOffset;
        }
        const bool bold = FNX_TakesStyle(m_elementType, source.usesAlternateTypeface, m_styleInEffect, 1);
        run.boldAdvance = bold ? 1.0f + m_currentFontAsset->m_boldSpacing * 0.01f : 1.0f;
        MeasureVerticalMetrics(run, record);
        if (MeasuredVisible(run.c, m_elementType))
        {
            // The small addition keeps rounding error from wrapping text that fits exactly. A tag
            // width can only narrow the space, with -1 meaning none is set.
            run.textWidth = run.area.x + 0.0001f - m_tagMarginLeft - m_tagMarginRight;
            if (m_tagWidth != -1.0f)
                run.textWidth = std::min(run.textWidth, m_tagWidth);
            run.lineWidth = m_penX + run.elementScale * metrics.horizontalAdvance * (1.0f - m_charWidthReduction);
            // Alignments with either of these bits may exceed the width by 5 percent before
            // wrapping: 200 allows 210.
            const float limit = run.textWidth * ((m_lineAlignment & (8 | 16)) != 0 ? 1.05f : 1.0f);
            if (run.lineWidth > limit)
            {
                const int32_t outcome = MeasureOverflow(run);
                if (outcome != 0)
                    return outcome;
            }
        }
        if (m_lineNumber > 0 && !FNX_MathUtilities::Approximately(m_lineMaxAscender, m_lineStartAscender) &&
            m_lineHeightOverride == k_largeNegativeFloat && !m_startsNewPage)
        {
            // The line was placed using a guessed ascender. Once its real one differs, the line
            // moves by the difference, and the saved break is corrected too, or a rewind to it
            // would bring back the old offset.
            const float delta = m_lineMaxAscender - m_lineStartAscender;
            m_lineOffset += delta;
            m_lineStartAscender += delta;
            run.lastBreak->lineOffset = m_lineOffset;
            run.lastBreak->startOfLineAscender = m_lineStartAscender;
        }
        MeasureAdvance(run);
        if (run.c == 13)
        {
            // A carriage return closes the current width without starting a new line, so the
            // following text is measured from the indent again.
            run.widest = std::max(run.widest, run.wrappedWidth + m_penX);
            run.wrappedWidth = 0.0f;
            m_penX = m_tagIndent;
        }
        if (run.c == 10 || m_characterCount == m_totalCharacterCount - 1)
        {
            MeasureLineEnd(run);
            // Leaves early because MeasureLineEnd has already counted the line feed and saved both
            // wrap states.
            if (run.c == 10)
                return 0;
        }
        RecordBreakPoint(run, run.lastBreak);  // the pass never sets the ignore-no-break flag
        ++m_characterCount;
        return 0;
    }

    void FNX_Text::MeasureVerticalMetrics(FNX_MeasureRun& run, FNX_CharacterInfo& record)
    {
        const FaceInfo& face = m_currentFontAsset->m_faceInfo;
        // Dividing by the small-caps factor gives reduced capitals the vertical extent of
        // full-size text, so they do not change the line height. A soft hyphen has factor 0 and
        // adds only the baseline shift.
        const float factor = m_elementType == 1 ? record.scale : run.advanceScale / run.smallCapsFactor;
        run.elementAscender = face.ascentLine * factor + m_baselineShift;
        run.elementDescender = face.descentLine * factor + m_baselineShift;
        m_lineMaxAscender = std::max(m_lineMaxAscender, run.elementAscender);
        m_lineMinDescender = std::min(m_lineMinDescender, run.elementDescender);
        ScriptLineExtremes(run, face);
        record.baseLine = m_baselineShift - m_lineOffset;
        record.ascender = run.elementAscender - m_lineOffset;
        record.descender = run.elementDescender - m_lineOffset;
        // Only the first line sets the top of the text; later lines show up in the height through
        // m_lineOffset and the lowest descender.
        if (m_lineNumber == 0)
            m_textMaxAscender = std::max(m_textMaxAscender, run.elementAscender);
    }

    void FNX_Text::MeasureAdvance(FNX_MeasureRun& run)
    {
        const LudexEngine::TextCore::GlyphMetrics& m = run.glyph->metrics;
        const float narrow = 1.0f - m_charWidthReduction;
        const float spacingOffset = m_currentFontAsset->m_regularSpacingOffset;
        if (run.c == 9)
        {
            const float step = run.advanceScale * m_currentFontAsset->m_faceInfo.tabWidth;
            // Moves to the next multiple of the step. With a step of 40, a pen at 50 goes to 80; a
            // pen already at 80 gets 80 from ceil and so advances a full step to 120.
            const float stop = step * std::ceil(m_penX / step);
            m_penX = stop > m_penX ? stop : m_penX + step;
        }
        else if (m_monoSpacing != 0.0f)
        {
            // The glyph's own advance is left out here, since the cell width replaces it. Word
            // spacing is added outside the narrowing factor in both branches, so it keeps its full
            // size when characters are narrowed.
            m_penX += narrow *
                (m_tagCharacterSpacing + m_monoSpacing - run.monoOffset +
                    run.advanceScale * (run.spacingAdjustment + spacingOffset));
            if (FNX_IsBreakable(run.c))
                m_penX += run.advanceScale * m_wordSpacing;
        }
        else
        {
            m_penX += narrow *
                (m_tagCharacterSpacing +
                    run.advanceScale *
                        (run.xAdvanceAdjustment + run.spacingAdjustment + run.boldAdvance * m.horizontalAdvance +
                            spacingOffset));
            if (FNX_IsBreakable(run.c))
                m_penX += run.advanceScale * m_wordSpacing;
        }
    }

    void FNX_Text::MeasureLineEnd(FNX_MeasureRun& run)
    {
        if (m_lineNumber > 0 && !FNX_MathUtilities::Approximately(m_lineMaxAscender, m_lineStartAscender) &&
            m_lineHeightOverride == k_largeNegativeFloat)
            m_lineOffset += m_lineMaxAscender - m_lineStartAscender;
        // m_lineOffset grows downwards, so subtracting it gives the line's bottom relative to the
        // first baseline.
        m_textMinDescender = std::min(m_textMinDescender, m_lineMinDescender - m_lineOffset);
        m_lineFirstCharacter = m_characterCount + 1;
        const bool last = m_characterCount == m_totalCharacterCount - 1;
        if (run.c == 10 && !last)
        {
            run.widest = std::max(run.widest, run.lineWidth + run.wrappedWidth);
            run.renderedHeight = m_textMaxAscender - m_textMinDescender;
            run.wrappedWidth = 0.0f;
        }
        else if (last)
        {
            // Widths of wrapped pieces are added up, so the result is the paragraph's unwrapped
            // width: pieces of 180 and 150 followed by a last line of 60 give 390. Only the last
            // character sets renderedWidth; earlier line feeds feed run.widest.
            run.renderedWidth = std::max(run.widest, run.lineWidth + run.wrappedWidth);
            run.renderedHeight = m_textMaxAscender - m_textMinDescender;
        }
        if (run.c != 10)
            return;
        SaveWrapState(run.lineStart, run.i, m_characterCount);
        SaveWrapState(run.lastBreak, run.i, m_characterCount);
        ++m_lineNumber;
        if (m_lineHeightOverride != k_largeNegativeFloat)
            m_lineOffset += m_lineHeightOverride + (m_lineSpacing + m_paragraphSpacing) * run.baseScale;
        else
            m_lineOffset += run.elementAscender - m_lineMinDescender +
                (run.lineGap + m_lineSpacing + m_paragraphSpacing + m_autoLineSpacingDelta) * run.baseScale;
        m_lineMaxAscender = k_largeNegativeFloat;
        m_lineMinDescender = k_largePositiveFloat;
        // The next line's ascender is not known yet, so the line feed's own serves as a guess that
        // MeasureElement corrects later.
        m_lineStartAscender = run.elementAscender;
        m_penX = m_tagLineIndent + m_tagIndent;
        ++m_characterCount;
    }

    // Handles an element that passes the width limit, by shrinking the text, letting the line run
    // over, or wrapping at the last break. The return value tells MeasureElement's caller which of
    // these happened.
    int32_t FNX_Text::MeasureOverflow(FNX_MeasureRun& run)
    {
        const bool canShrink = !run.ignoreAutoSize && m_currentFontSize > m_autoSizeMin;
        // Without wrapping, or with this element alone on its line, no earlier break can help.
        if (!m_wordWrap || m_characterCount == m_lineFirstCharacter)
        {
            if (!run.ignoreAutoSize && run.pointSize > m_autoSizeMin)
            {
                run.result = MeasureSizeStep(run, false);
                return 1;
            }
            return 0;  // the line runs past the area
        }
        // The last break is the one the previous wrap used, or the line is still in its first
        // word: the word is too wide for a whole line. Shrinking is tried first; if that is not
        // possible, breaks inside words are allowed, in two stages.
        if (run.wrapIndex == run.lastBreak->previousWordBreak || run.firstWord)
        {
            if (canShrink)
            {
                run.result = MeasureSizeStep(run, false);
                return 1;
            }
            if (m_breakAnywhere)
                run.breakAtEveryPoint = true;
            else
                m_breakAnywhere = true;
        }
        run.i = RestoreWrapState(run.lastBreak);
        if (m_currentFontAsset.Get() == nullptr)
            m_currentFontAsset = m_fontAsset;
        if (run.i >= 0 && run.i < m_inputBuffer->Length() && (*m_inputBuffer)[run.i].unicode == 0xAD)
        {
            // The line breaks at a soft hyphen, which must now show and take up width. It becomes
            // a real hyphen in the buffer and the measurement starts over at the same size, with
            // auto sizing off so that the size stays. The flag makes the next ParseForMeasure
            // rebuild the buffer.
            m_isTruncated = true;
            (*m_inputBuffer)[run.i].unicode = '-';
            run.result = ComputePreferredValues(run.pointSize, run.area, true);
            return 1;
        }
        if (m_lineNumber > 0 && !FNX_MathUtilities::Approximately(m_lineMaxAscender, m_lineStartAscender) &&
            m_lineHeightOverride == k_largeNegativeFloat)
        {
            m_lineOffset += m_lineMaxAscender - m_lineStartAscender;
            run.lastBreak->lineOffset = m_lineOffset;
            run.lastBreak->startOfLineAscender = m_lineMaxAscender;
        }
        m_textMinDescender = std::min(m_textMinDescender, m_lineMinDescender - m_lineOffset);
        m_lineFirstCharacter = m_characterCount;
        run.renderedHeight = m_textMaxAscender - m_textMinDescender;
        SaveWrapState(run.lineStart, run.i, m_characterCount - 1);
        ++m_lineNumber;
        if (m_lineHeightOverride == k_largeNegativeFloat)
        {
            // This character was measured before the overflow was found, so its record is filled
            // in. Both fields contain the old line offset, which cancels out in the subtraction.
            const FNX_CharacterInfo& next =
                (*m_measureCharacters)[std::min(m_characterCount, int32_t(m_measureCharacters->Length()) - 1)];
            const float ascender = next.ascender - next.baseLine;
            m_lineOffset += ascender - m_lineMinDescender +
                (run.lineGap + m_lineSpacing + m_autoLineSpacingDelta) * run.baseScale;
            m_lineStartAscender = ascender;
        }
        else
            m_lineOffset += m_lineHeightOverride + m_lineSpacing * run.baseScale;
        m_lineMaxAscender = k_largeNegativeFloat;
        m_lineMinDescender = k_largePositiveFloat;
        run.wrappedWidth += m_penX;
        // A wrapped line starts at the indent alone, while one after a line feed also gets the
        // line indent.
        m_penX = m_tagIndent;
        // Remembered so that the next overflow can tell whether a new break has been found since.
        run.wrapIndex = run.i;
        return 2;
    }

    Vector2 FNX_Text::MeasureSizeStep(FNX_MeasureRun& run, bool grow)
    {
        const float size = run.pointSize;
        // Narrowing comes before shrinking: characters lose 1 percent of their advance per retry
        // until the allowed percentage is reached. The pass count restarts, so these retries do
        // not use up the limit on size steps.
        if (!grow && m_charWidthReduction < m_characterWidthAdjustment / 100.0f)
        {
            m_measureAttempts = 0;
            m_charWidthReduction += 0.01f;
            return ComputePreferredValues(size, run.area, false);
        }
        float next;
        if (grow)
        {
            m_autoSizeLowerBound = size;
            // Halves the distance to the bound, moving at least 0.05. For a range of 18 to 72, a
            // failure at 72 leads to 45, and a fit at 45 leads to 58.5.
            next = std::min(size + std::max((m_autoSizeUpperBound - size) * 0.5f, 0.05f), m_autoSizeMax);
        }
        else
        {
            m_autoSizeUpperBound = size;
            next = std::max(size - std::max((size - m_autoSizeLowerBound) * 0.5f, 0.05f), m_autoSizeMin);
        }
        // Each step is a nested call, so this limit also bounds how deep the size search can
        // recurse.
        if (m_measureAttempts >= 21)
            return Vector2{run.renderedWidth, run.renderedHeight};
        // Sizes are rounded to twentieths, for example 33.33 to 33.35, which matches the smallest
        // step and lets the bounds meet.
        return ComputePreferredValues(std::trunc(next * 20.0f + 0.5f) / 20.0f, run.area, false);
    }
}
