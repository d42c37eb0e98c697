// Line breaking of the layout pass: break points, the saved states a wrap goes back to, the horizontal
// and vertical overflow of each overflow mode, and the auto-size search that restarts the build.
#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/Fontrix/FontrixLayout.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace Fontrix
{
    namespace
    {
        // Decides where lines break and what happens to text that does not fit. As characters are
        // laid out, RecordBreakPoint copies the layout state into the last break state; a line
        // that is too wide goes back to it through WrapLine, or is cut, shrunk or left to run
        // over. VerticalOverflow makes the like choices for height. Both overflow methods return
        // true to let the pass continue and false to end it, after a restart, a shrink step or a
        // cleared mesh. SaveStack copies a stack item by item, so later pushes on the live stack
        // don't reach the saved one.
        template<typename T>
        void SaveStack(FNX_TagStack<T>* from, Ref<FNX_TagStack<T>>& to)
        {
            const int64_t length = from->m_items.Get() != nullptr ? from->m_items->Length() : 0;
            if (to.Get() == nullptr)
                to = ostrel::New<FNX_TagStack<T>>(int32_t(std::max<int64_t>(length, 1)));
            if (to->m_items->Length() < length)
                to->m_items = ostrel::Array<T>::New(length);
            for (int64_t k = 0; k < length; ++k)
                (*to->m_items)[k] = (*from->m_items)[k];
            to->m_count = from->m_count;
        }
        // A null saved stack leaves the live one as it is. The count is capped at the array's
        // length, so it can't point past the items.
        template<typename T>
        void LoadStack(FNX_TagStack<T>* saved, FNX_TagStack<T>* to)
        {
            if (saved == nullptr)
                return;
            const int64_t length = saved->m_items->Length();
            if (to->m_items.Get() == nullptr || to->m_items->Length() < length)
                to->m_items = ostrel::Array<T>::New(length);
            for (int64_t k = 0; k < length && k < to->m_items->Length(); ++k)
                (*to->m_items)[k] = (*saved->m_items)[k];
            to->m_count = std::min<int32_t>(saved->m_count, int32_t(to->m_items->Length()));
        }
        // Both limits of each range are excluded: 0x2E80 is outside, 0x2E81 inside.
        bool InsideCjkRange(int32_t c)
        {
            auto inside = [c](int32_t low, int32_t high) { return c > low && c < high; };
            return inside(0x1100, 0x11FF) || inside(0x2E80, 0x9FFF) || inside(0xA960, 0xA97F) ||
                inside(0xAC00, 0xD7FF) || inside(0xF900, 0xFAFF) || inside(0xFE30, 0xFE4F) || inside(0xFF00, 0xFFEF);
        }
        // The package's line-breaking sets; null without settings or without both character sets.
        FNX_LineBreakingTable* LineBreakingRules()
        {
            FNX_Settings* settings = FNX_Settings::GetSettings();
            if (settings == nullptr || settings->m_leadingCharactersText.Get() == nullptr ||
                settings->m_followingCharactersText.Get() == nullptr)
                return nullptr;
            return FNX_Settings::get_lineBreakingRules();
        }
        // The sets are keyed by single UTF-16 units, so a code above 0xFFFF is in none of them,
        // and a missing set contains nothing.
        bool InBreakSet(FNX_Lookup<char16_t>* set, int32_t c)
        {
            return set != nullptr && c >= 0 && c <= 0xFFFF && set->ContainsKey(uint64_t(c));
        }
    }

    // index is the position in the input, characterIndex the character that stays last before the
    // break; the two drift apart where tags stand in the input.
    void FNX_Text::SaveWrapState(FNX_WordWrapState* state, int32_t index, int32_t characterIndex)
    {
        state->previousWordBreak = index;
        state->characterIndex = characterIndex;
        state->visibleCharactersOnLine = m_lineVisibleCount;
        state->firstCharacterIndex = m_lineFirstCharacter;
        state->firstVisibleCharacterIndex = m_lineFirstVisibleCharacter;
        state->lastVisibleCharIndex = m_lineLastVisibleCharacter;
        state->lineNumber = m_lineNumber;
        state->lineOffset = m_lineOffset;
        state->maxLineAscender = m_lineMaxAscender;
        state->maxLineDescender = m_lineMinDescender;
        state->startOfLineAscender = m_lineStartAscender;
        auto* lines = m_textInfo->lineInfo.Get();
        // The line number may lie past the array, so the flag tells RestoreWrapState whether a
        // line record was saved.
        state->hasLineInfo = lines != nullptr && m_lineNumber < lines->Length();
        if (state->hasLineInfo)
            state->lineInfo = (*lines)[m_lineNumber];
        state->maxAscender = m_textMaxAscender;
        state->maxCapHeight = m_maxCapHeight;
        state->maxDescender = m_textMinDescender;
        state->textExtents = m_textExtents;
        state->linkCount = m_textInfo->linkCount;
        state->preferredWidth = m_preferredWidth;
        state->preferredHeight = m_preferredHeight;
        state->xAdvance = m_penX;
        state->currentFontScale = m_fontScale;
        state->currentFontSize = m_currentFontSize;
        state->baselineOffset = m_baselineShift;
        state->fontStyle = m_styleInEffect;
        state->basicStyleStack = m_styleCounters;
        state->isNonBreakingSpace = m_noBreakRun;
        state->tagNoParsing = m_noParse;
        state->vertexColor = m_tagColor;
        state->underlineColor = m_underlineColor;
        state->strikethroughColor = m_strikethroughColor;
        state->highlightColor = m_highlightColor;
        // The stacks are copied by content: shared references would let tags after the break alter
        // the saved state.
        SaveStack(m_colorStack.Get(), state->colorStack);
        SaveStack(m_underlineColorStack.Get(), state->underlineColorStack);
        SaveStack(m_strikethroughColorStack.Get(), state->strikethroughColorStack);
        SaveStack(m_highlightColorStack.Get(), state->highlightColorStack);
        SaveStack(m_gradientStack.Get(), state->colorGradientStack);
        SaveStack(m_sizeStack.Get(), state->sizeStack);
        SaveStack(m_indentStack.Get(), state->indentStack);
        SaveStack(m_weightStack.Get(), state->fontWeightStack);
        SaveStack(m_styleStack.Get(), state->styleStack);
        SaveStack(m_baselineShiftStack.Get(), state->baselineStack);
        SaveStack(m_actionStack.Get(), state->actionStack);
        SaveStack(m_materialReferenceStack.Get(), state->materialReferenceStack);
        SaveStack(m_alignmentStack.Get(), state->lineJustificationStack);
        state->currentFontAsset = m_currentFontAsset;
        state->currentSpriteAsset = m_currentSpriteAsset;
        state->currentMaterial = m_currentMaterial;
        state->currentMaterialIndex = m_currentMaterialIndex;
    }

    // Puts back the values that SaveWrapState stored and returns the input position to go on from.
    // Character records aren't part of the state, so those after the break keep their values until
    // they are laid out again, which WrapLine relies on.
    int32_t FNX_Text::RestoreWrapState(FNX_WordWrapState* state)
    {
        m_lineVisibleCount = state->visibleCharactersOnLine;
        m_lineFirstCharacter = state->firstCharacterIndex;
        m_lineFirstVisibleCharacter = state->firstVisibleCharacterIndex;
        m_lineLastVisibleCharacter = state->lastVisibleCharIndex;
        m_lineNumber = state->lineNumber;
        m_lineOffset = state->lineOffset;
        m_lineMaxAscender = state->maxLineAscender;
        m_lineMinDescender = state->maxLineDescender;
        m_lineStartAscender = state->startOfLineAscender;
        auto* lines = m_textInfo->lineInfo.Get();
        if (state->hasLineInfo && lines != nullptr && m_lineNumber < lines->Length())
            (*lines)[m_lineNumber] = state->lineInfo;
        m_textMaxAscender = state->maxAscender;
        m_maxCapHeight = state->maxCapHeight;
        m_textMinDescender = state->maxDescender;
        m_textExtents = state->textExtents;
        m_textInfo->linkCount = state->linkCount;
        m_preferredWidth = state->preferredWidth;
        m_preferredHeight = state->preferredHeight;
        m_penX = state->xAdvance;
        m_fontScale = state->currentFontScale;
        m_currentFontSize = state->currentFontSize;
        m_baselineShift = state->baselineOffset;
        m_styleInEffect = state->fontStyle;
        m_styleCounters = state->basicStyleStack;
        m_noBreakRun = state->isNonBreakingSpace;
        m_noParse = state->tagNoParsing;
        m_tagColor = state->vertexColor;
        m_underlineColor = state->underlineColor;
        m_strikethroughColor = state->strikethroughColor;
        m_highlightColor = state->highlightColor;
        LoadStack(state->colorStack.Get(), m_colorStack.Get());
        LoadStack(state->underlineColorStack.Get(), m_underlineColorStack.Get());
        LoadStack(state->strikethroughColorStack.Get(), m_strikethroughColorStack.Get());
        LoadStack(state->highlightColorStack.Get(), m_highlightColorStack.Get());
        LoadStack(state->colorGradientStack.Get(), m_gradientStack.Get());
        LoadStack(state->sizeStack.Get(), m_sizeStack.Get());
        LoadStack(state->indentStack.Get(), m_indentStack.Get());
        LoadStack(state->fontWeightStack.Get(), m_weightStack.Get());
        LoadStack(state->styleStack.Get(), m_styleStack.Get());
        LoadStack(state->baselineStack.Get(), m_baselineShiftStack.Get());
        LoadStack(state->actionStack.Get(), m_actionStack.Get());
        LoadStack(state->materialReferenceStack.Get(), m_materialReferenceStack.Get());
        LoadStack(state->lineJustificationStack.Get(), m_alignmentStack.Get());
        m_currentFontAsset = state->currentFontAsset;
        m_currentSpriteAsset = state->currentSpriteAsset;
        m_currentMaterial = state->currentMaterial;
        m_currentMaterialIndex = state->currentMaterialIndex;
        // The saved character stays on the line and the next one follows: a state saved at
        // character 7 resumes with a count of 8.
        m_characterCount = state->characterIndex + 1;
        return state->previousWordBreak;
    }

    // Saves a point after the current character to which the line may be cut back. Without
    // wrapping, only modes 1 and 3 save one.
    void FNX_Text::RecordBreakPoint(FNX_LayoutPass& pass, FNX_WordWrapState* lastBreak)
    {
        if (!m_wordWrap && m_overflowMode != 1 && m_overflowMode != 3)
            return;
        const int32_t c = pass.c;
        auto breakHere = [&]() {
            SaveWrapState(lastBreak, pass.i, m_characterCount);
            pass.firstWord = false;
            m_breakAnywhere = false;
        };
        // These characters forbid a break: no-break space, figure space, non-breaking hyphen,
        // narrow no-break space and word joiner. They are excluded by code, whatever the
        // white-space test says of them.
        const bool joiner = c == 0xA0 || c == 0x2007 || c == 0x2011 || c == 0x202F || c == 0x2060;
        if ((FNX_IsWhiteSpace(c) || c == 0x200B || c == '-' || c == 0xAD) && (!m_noBreakRun || pass.ignoreNoBreak) &&
            !joiner)
        {
            breakHere();
            return;
        }
        // CJK text may break after any character with two exceptions: no break after one in the
        // leading set, none before one in the following set. The last character gets no break
        // either, as nothing follows it. A forced break, or the first on a line, skips these
        // rules.
        if (InsideCjkRange(c) && !m_noBreakRun)
        {
            FNX_LineBreakingTable* rules = LineBreakingRules();
            auto* records = m_textInfo->characterInfo.Get();
            if (pass.breakAtEveryPoint || pass.firstWord)
                breakHere();
            else if (rules != nullptr && InBreakSet(rules->leadingCharacters, c))
                pass.firstWord = false;
            else if (m_characterCount < m_totalCharacterCount - 1 &&
                !(rules != nullptr &&
                    InBreakSet(rules->followingCharacters, (*records)[m_characterCount + 1].character)))
                breakHere();
            else
                pass.firstWord = false;
            return;
        }
        // Inside an ordinary word a point is saved only while the line has no real break yet, or
        // when breaking anywhere. firstWord stays set, unlike in breakHere, so WrapLine can tell
        // that the line holds a single unbroken word.
        if (pass.firstWord || m_breakAnywhere || pass.breakAtEveryPoint)
            SaveWrapState(lastBreak, pass.i, m_characterCount);
    }

    // The choices are tried in order: wrap, shrink the text, then the overflow mode, where 3 hides
    // the character, 1 puts in an ellipsis and the others let it run over.
    bool FNX_Text::HorizontalOverflow(FNX_LayoutPass& pass, bool* wrapped)
    {
        pass.ellipsisIndex = m_characterCount - 1;
        // A character that is alone on its line would gain nothing from a wrap, so it falls
        // through to the other choices.
        if (m_wordWrap && m_characterCount != m_lineFirstCharacter)
            return WrapLine(pass, wrapped);
        if (m_autoSize && m_fontSize > m_autoSizeMin)
        {
            ShrinkStep(true);
            return false;
        }
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[m_characterCount];
        if (m_overflowMode == 0 || m_overflowMode == 1 || m_overflowMode == 3)
            if (m_isMaskingEnabled)
                DisableMasking();
        if (m_overflowMode == 3)
            record.isVisible = false;
        if (m_overflowMode != 1)
            return true;
        m_isTruncated = true;
        if (m_characterCount < 1)
        {
            record.isVisible = false;
            return true;
        }
        // The ellipsis replaces the input of the last character that fits (a tag may stand between them).
        const int32_t j = (*m_characterInputIndex)[pass.ellipsisIndex];
        (*m_inputBuffer)[j].unicode = 0x2026;
        (*m_inputBuffer)[j + 1].unicode = 0;
        SetEllipsisRecord(pass.ellipsisIndex);
        // An overflow at character 10 puts the ellipsis at 9 and leaves 10 characters; the zero
        // behind it ends the input of the restarted build.
        m_totalCharacterCount = m_characterCount;
        Restart();
        return false;
    }

    // Rewrites the record as if the text had held an ellipsis, drawn with the first material
    // reference. Without an ellipsis character the record stays as it is and a warning is logged.
    void FNX_Text::SetEllipsisRecord(int32_t index)
    {
        if (m_ellipsisCharacter.Get() == nullptr)
        {
            const std::string name = m_fontAsset.Get() != nullptr ? FNX_AsciiName(m_fontAsset->get_name()) : "";
            LudexEngine::Debug::LogWarning(
                ostrel::NewString(
                    ("The character used for an ellipsis is not available in "
                     "font asset [" +
                        name + "].")
                        .c_str()),
                this);
            return;
        }
        if (index < 0 || index >= m_textInfo->characterInfo->Length())
            return;
        FNX_CharacterInfo& record = (*m_textInfo->characterInfo)[index];
        const FNX_MaterialReference& first = (*m_materialReferences)[0];
        record.character = 0x2026;
        record.textElement = m_ellipsisCharacter.Get();
        record.elementType = 0;
        record.fontAsset = first.fontAsset;
        record.material = first.material;
        record.materialReferenceIndex = 0;
    }

    bool FNX_Text::WrapLine(FNX_LayoutPass& pass, bool* wrapped)
    {
        // Either the last wrap went back to this same input position, so another would loop
        // without progress, or the line has no break after a whole word. Shrinking comes first;
        // after that each failed try loosens one more rule: no-break runs are ignored, then breaks
        // are allowed anywhere, then at every point.
        if (pass.wrapIndex == m_lastBreakState->previousWordBreak || pass.firstWord)
        {
            if (m_autoSize && m_fontSize > m_autoSizeMin)
            {
                ShrinkStep(true);
                return false;
            }
            if (m_breakAnywhere)
                pass.breakAtEveryPoint = true;
            else if (!pass.ignoreNoBreak)
                pass.ignoreNoBreak = true;
            else
                m_breakAnywhere = true;
        }
        pass.i = RestoreWrapState(m_lastBreakState);
        pass.wrapIndex = pass.i;
        // A soft hyphen at the break has to become visible and take up width, so it is changed to
        // a hyphen in the input and the build starts over; the hyphen is itself a break point.
        if (pass.i >= 0 && (*m_inputBuffer)[pass.i].unicode == 0xAD)
        {
            m_isTruncated = true;
            (*m_inputBuffer)[pass.i].unicode = '-';
            Restart();
            return false;
        }
        // The line was placed by the ascender of its first character. If a taller one came later,
        // the whole line moves: 10 at the start and 14 as the maximum give a delta of 4. Fixed
        // line heights, the first line and a line that opens a page are left alone.
        if (m_lineNumber > 0 && !FNX_MathUtilities::Approximately(m_lineMaxAscender, m_lineStartAscender) &&
            m_lineHeightOverride == k_largeNegativeFloat && !m_startsNewPage)
        {
            const float delta = m_lineMaxAscender - m_lineStartAscender;
            ShiftLineVertically(m_lineFirstCharacter, m_characterCount, delta);
            m_lineOffset += delta;
            // The saved state has to follow, or a later return to it would undo the shift.
            m_lastBreakState->lineOffset = m_lineOffset;
            m_lastBreakState->startOfLineAscender = m_lineMaxAscender;
        }
        CloseLineRecord(pass, true);
        m_lineFirstCharacter = m_characterCount;
        m_lineVisibleCount = 0;
        // Saved with the previous character, so a restore lands on the first of this line, and
        // before the line number advances, as NextPage advances it itself.
        SaveWrapState(m_lineStartState, pass.i, m_characterCount - 1);
        ++m_lineNumber;
        if (m_lineNumber >= m_textInfo->lineInfo->Length())
            GrowLineRecords(m_lineNumber);
        if (m_lineHeightOverride == k_largeNegativeFloat)
        {
            // This record still holds the metrics from before the line was cut back, so the new
            // line's first character can be measured before it is laid out again.
            const FNX_CharacterInfo& next = (*m_textInfo->characterInfo)[m_characterCount];
            const float ascender = next.ascender - next.baseLine;
            // With an ascender of 10, a descender of -4 and scaled gaps of 2 the offset grows by
            // 16.
            m_lineOffset += ascender - m_lineMinDescender +
                (pass.lineGap + m_lineSpacing + m_autoLineSpacingDelta) * pass.baseScale;
            m_lineStartAscender = ascender;
        }
        else
            m_lineOffset += m_lineHeightOverride + m_lineSpacing * pass.baseScale;
        m_lineMaxAscender = k_largeNegativeFloat;
        m_lineMinDescender = k_largePositiveFloat;
        m_penX = m_tagIndent;
        pass.firstWord = true;
        *wrapped = true;
        return true;
    }

    // Auto-sizing goes first, then the overflow mode: 1 and 3 cut the text, 5 starts a page, 6
    // hands the rest to the linked text, and the others let the lines run on.
    bool FNX_Text::VerticalOverflow(FNX_LayoutPass& pass, bool* moved)
    {
        if (m_autoSize)
        {
            // Line spacing is tightened one unit per restart before the font shrinks: with a limit
            // of -3 it goes through -1, -2 and -3. The attempt count starts again, so these steps
            // don't use up the font search.
            if (m_autoLineSpacingDelta > m_lineSpacingAdjustment && m_lineNumber > 0)
            {
                m_autoSizeAttempts = 0;
                m_autoLineSpacingDelta -= 1.0f;
                Restart();
                return false;
            }
            if (m_fontSize > m_autoSizeMin)
            {
                ShrinkStep(false);
                return false;
            }
        }
        if (m_firstOverflowCharacterIndex == -1)
            m_firstOverflowCharacterIndex = m_characterCount;
        const int32_t mode = m_overflowMode;
        if ((mode == 0 || mode == 1 || mode == 3 || mode == 5) && m_isMaskingEnabled)
            DisableMasking();
        if (mode == 1 || mode == 3)
            return CutAtEllipsis(pass, mode == 3);
        if (mode == 5)
            return NextPage(pass, moved);
        if (mode != 6)
            return true;
        if (LudexEngine::Object::op_Implicit(m_linkedText))
        {
            // The linked text gets the whole string and the index of its first character to show,
            // and is rebuilt before this one is cut at the same place.
            m_linkedText->set_text(m_text);
            m_linkedText->m_firstVisibleCharacter = m_characterCount;
            m_linkedText->RebuildNow();
        }
        if (m_lineNumber > 0)
        {
            (*m_inputBuffer)[pass.i].unicode = 0;
            m_totalCharacterCount = m_characterCount;
            Restart();
            m_isTruncated = true;
            return false;
        }
        ClearMesh(true);
        return false;
    }

    bool FNX_Text::CutAtEllipsis(FNX_LayoutPass& pass, bool truncateOnly)
    {
        if (m_lineNumber < 1)
        {
            ClearMesh(false);
            return false;
        }
        const int32_t j = pass.ellipsisIndex >= 0 && pass.ellipsisIndex < m_characterInputIndex->Length()
            ? (*m_characterInputIndex)[pass.ellipsisIndex]
            : -1;
        // Without an input slot for the end mark the text is left uncut and the pass continues.
        if (j < 0 || j + 1 >= m_inputBuffer->Length())
            return true;
        if (!truncateOnly)
        {
            (*m_inputBuffer)[j].unicode = 0x2026;
            SetEllipsisRecord(pass.ellipsisIndex);
        }
        (*m_inputBuffer)[j + 1].unicode = 0;
        m_totalCharacterCount = pass.ellipsisIndex + 1;
        Restart();
        m_isTruncated = true;
        return false;
    }

    // Moves the whole overflowing line to the top of a new page by going back to its start state.
    // Line feeds and carriage returns don't open a page.
    bool FNX_Text::NextPage(FNX_LayoutPass& pass, bool* moved)
    {
        if (pass.c == 10 || pass.c == 13)
            return true;
        if (pass.i == 0)
        {
            ClearMesh(true);
            return false;
        }
        // The same input position overflowed the last time too, so a new page did not help; ending
        // the text there stops pages from being added without end.
        if (pass.i == pass.previousPageOverflow)
        {
            (*m_inputBuffer)[pass.i].unicode = 0;
            m_isTruncated = true;
        }
        pass.previousPageOverflow = pass.i;
        pass.i = RestoreWrapState(m_lineStartState);
        // The flag keeps WrapLine from shifting this line by its ascender difference.
        m_startsNewPage = true;
        m_penX = m_tagIndent;
        m_lineOffset = 0.0f;
        m_textMaxAscender = 0.0f;
        pass.pageAscender = 0.0f;
        ++m_lineNumber;
        ++m_pageNumber;
        if (m_lineNumber >= m_textInfo->lineInfo->Length())
            GrowLineRecords(m_lineNumber);
        *moved = true;
        return true;
    }

    // characterWidth allows narrowing the characters before the font shrinks, by 0.01 per restart:
    // an adjustment of 5 is used up at 0.05. After that the size is searched by halving.
    void FNX_Text::ShrinkStep(bool characterWidth)
    {
        if (characterWidth && m_charWidthReduction < m_characterWidthAdjustment / 100.0f)
        {
            m_autoSizeAttempts = 0;
            m_charWidthReduction += 0.01f;
            Restart();
            return;
        }
        // The current size is too large and becomes the upper bound. Size 36 over a lower bound of
        // 18 goes to 27, and a step is at least 0.05. The result is rounded to twentieths, so
        // 19.27 becomes 19.25.
        m_autoSizeUpperBound = m_fontSize;
        m_fontSize -= std::max((m_fontSize - m_autoSizeLowerBound) * 0.5f, 0.05f);
        m_fontSize = std::trunc(std::max(m_fontSize, m_autoSizeMin) * 20.0f + 0.5f) / 20.0f;
        if (m_autoSizeAttempts > 20)
            return;
        Restart();
    }

    // The upward half of the search: the current size becomes the lower bound, and 27 under an
    // upper bound of 36 grows to 31.5. True means the search is over, false that a new size has
    // been set.
    bool FNX_Text::GrowStep()
    {
        // Sizes are steps of 0.05, and the slightly larger 0.051 lets bounds one step apart end
        // the search in spite of float rounding.
        if (m_breakAnywhere || !m_autoSize || m_autoSizeUpperBound - m_autoSizeLowerBound <= 0.051f ||
            m_fontSize >= m_autoSizeMax)
            return true;
        m_autoSizeLowerBound = m_fontSize;
        m_fontSize += std::max((m_autoSizeUpperBound - m_fontSize) * 0.5f, 0.05f);
        m_fontSize = std::trunc(std::min(m_fontSize, m_autoSizeMax) * 20.0f + 0.5f) / 20.0f;
        if (m_autoSizeAttempts > 20)
            return false;
        Restart();
        return false;
    }
}

// clang-format off
OSTREL_CLASS(Fontrix::FNX_WordWrapState, System::Object)
{
    // The names follow the values that SaveWrapState writes and RestoreWrapState reads; a value
    // added to the state belongs in both methods.
    OSTREL_FIELDS(previousWordBreak, characterIndex, visibleCharactersOnLine, firstCharacterIndex, firstVisibleCharacterIndex, lastVisibleCharIndex)
    OSTREL_FIELDS(lineNumber, lineOffset, maxLineAscender, maxLineDescender, startOfLineAscender, lineInfo, hasLineInfo)
    OSTREL_FIELDS(maxAscender, maxCapHeight, maxDescender, textExtents, linkCount, preferredWidth, preferredHeight)
    OSTREL_FIELDS(xAdvance, currentFontScale, currentFontSize, baselineOffset, fontStyle, basicStyleStack, isNonBreakingSpace)
    OSTREL_FIELDS(tagNoParsing, vertexColor, underlineColor, strikethroughColor, highlightColor, colorStack, underlineColorStack)
    OSTREL_FIELDS(strikethroughColorStack, highlightColorStack, colorGradientStack, sizeStack, indentStack, baselineStack)
    OSTREL_FIELDS(fontWeightStack, styleStack, actionStack, lineJustificationStack, materialReferenceStack, currentFontAsset)
    OSTREL_FIELDS(currentSpriteAsset, currentMaterial, currentMaterialIndex)
    OSTREL_CTOR()
}
// clang-format on
