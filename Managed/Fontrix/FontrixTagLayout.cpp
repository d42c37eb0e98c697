// The layout tags of rich text: spacing, position, indents, line height, margins, width and
// alignment, the flow tags (no break, upper and lower case, small caps, rotation, tables) and links.
#include <cstdint>
#include <string>

#include "Managed/Fontrix/FontrixTagNames.h"
#include "Managed/Fontrix/FontrixText.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"

namespace Fontrix
{
    using namespace TagNames;

    namespace
    {
        void TagLayoutDiagnostic(const std::string& line)
        {
            LudexEngine::Debug::Log(ostrel::NewString(line.c_str()));
        }
    }

    // Spacing, position, indents, line height, margins, width and alignment.
    bool FNX_Text::ApplySpacingTag(int32_t hash, int32_t unit, bool* handled)
    {
        *handled = true;
        // Attribute 0 holds the value written straight after the tag name. The method has two
        // results: false means the tag was recognised but its value refused, while *handled turns
        // false when the tag belongs to another group.
        const FNX_TagAttribute& value = (*m_tagAttributes)[0];
        const float W = m_marginWidth;
        float d = 0.0f;
        if (Is(hash, u"cspace", u"CSPACE") || Is(hash, u"mspace", u"MSPACE") || Is(hash, u"space", u"SPACE") ||
            Is(hash, u"voffset", u"VOFFSET"))
        {
            // On failure the method leaves before anything is stored, so a bad value keeps the
            // previous spacing.
            if (!TagDistance(value, unit, -1.0f, true, &d))
                return false;
            // Three of these set a state that lasts until the closing tag, whereas space moves the
            // pen once: with the pen at 40 and d = 10 it goes to 50.
            if (Is(hash, u"cspace", u"CSPACE"))
                m_tagCharacterSpacing = d;
            else if (Is(hash, u"mspace", u"MSPACE"))
                m_monoSpacing = d;
            else if (Is(hash, u"space", u"SPACE"))
                m_penX += d;
            else
                m_baselineShift = d;
        }
        else if (Is(hash, u"/cspace", u"/CSPACE"))
        {
            // With effects off the tag still counts as handled, but the pen and the spacing keep
            // their values.
            if (!m_tagEffectsEnabled)
                return true;
            auto* records = m_textInfo.Get() != nullptr ? m_textInfo->characterInfo.Get() : nullptr;
            if (m_characterCount > 0)
            {
                // Takes back the spacing that follows the last character, so the run does not end
                // in a gap. With a spacing of 4 and the pen at 60, the pen and that character's
                // xAdvance both become 56. The record is written just when the array exists and is
                // long enough.
                m_penX -= m_tagCharacterSpacing;
                if (records != nullptr && m_characterCount - 1 < records->Length())
                    (*records)[m_characterCount - 1].xAdvance = m_penX;
            }
            m_tagCharacterSpacing = 0.0f;
        }
        else if (Is(hash, u"/mspace", u"/MSPACE"))
            m_monoSpacing = 0.0f;
        else if (Is(hash, u"/voffset", u"/VOFFSET"))
            m_baselineShift = 0.0f;
        else if (Is(hash, u"pos", u"POS") || Is(hash, u"indent", u"INDENT") || Is(hash, u"line-indent", u"LINE-INDENT"))
        {
            // Distances here are measured against the margin width W, unlike the spacing tags
            // above, which pass -1 in its place.
            if (!TagDistance(value, unit, W, true, &d))
                return false;
            if (Is(hash, u"pos", u"POS"))
                m_penX = d;
            else if (Is(hash, u"indent", u"INDENT"))
            {
                // The indent is pushed so that nested tags can be undone by /indent, which pops
                // the stack without moving the pen. Here the pen jumps to the indent itself,
                // whatever its position was.
                m_tagIndent = d;
                m_indentStack->Push(m_tagIndent);
                m_penX = m_tagIndent;
            }
            else
            {
                // Added to the pen rather than replacing it: after an indent of 20, a line indent
                // of 15 puts the pen at 35.
                m_tagLineIndent = d;
                m_penX += m_tagLineIndent;
            }
        }
        else if (Is(hash, u"/pos", u"/POS"))
        {
        }
        else if (Is(hash, u"/indent", u"/INDENT"))
            m_tagIndent = m_indentStack->Pop();
        else if (Is(hash, u"/line-indent", u"/LINE-INDENT"))
            m_tagLineIndent = 0.0f;
        else if (Is(hash, u"line-height", u"LINE-HEIGHT"))
        {
            // ParseNumber's -9999 marks text that is not a number. Zero is refused as well, so
            // neither can become the line height.
            const float v = ParseNumber(m_tagBuffer, value.valueStartIndex, value.valueLength);
            if (v == -9999.0f || v == 0.0f)
                return false;
            // A percentage refers to the font's own line height: scale 0.5, value 150 and face
            // height 80 give 0.5 * 150 * 80 / 100 = 60. The closing tag stores
            // k_largeNegativeFloat, which stands for no override.
            if (unit == kPercent)
                m_lineHeightOverride = m_fontScale * v * FaceOf(m_fontAsset).lineHeight / 100.0f;
            else if (!TagDistance(value, unit, -1.0f, true, &m_lineHeightOverride))
                return false;
        }
        else if (Is(hash, u"/line-height", u"/LINE-HEIGHT"))
            m_lineHeightOverride = k_largeNegativeFloat;
        else if (Is(hash, u"margin", u"MARGIN") || Is(hash, u"margin-left", u"MARGIN-LEFT") ||
            Is(hash, u"margin-right", u"MARGIN-RIGHT"))
            return ApplyMarginTag(hash, unit);
        else if (Is(hash, u"/margin", u"/MARGIN"))
            m_tagMarginLeft = m_tagMarginRight = 0.0f;
        else if (Is(hash, u"width", u"WIDTH"))
        {
            // Font units are refused for this tag. The closing tag restores -1, the mark for no
            // width that ApplyMarginTag tests.
            if (unit == kFontUnits || !TagDistance(value, unit, W, false, &d))
                return false;
            m_tagWidth = d;
        }
        else if (Is(hash, u"/width", u"/WIDTH"))
            m_tagWidth = -1.0f;
        else if (Is(hash, u"align", u"ALIGN"))
        {
            // The word is compared by hash. An unknown one yields 0 and is refused before the
            // current alignment or the stack changes, so a later /align still pops the matching
            // entry.
            const int32_t v = value.valueHashCode;
            const int32_t alignment = v == ValueHash(u"left") ? 513
                : v == ValueHash(u"center")                   ? 514
                : v == ValueHash(u"right")                    ? 516
                : v == ValueHash(u"justified")                ? 520
                : v == ValueHash(u"flush")
                ? 528
                : 0;
            if (alignment == 0)
                return false;
            m_lineAlignment = alignment;
            m_alignmentStack->Push(m_lineAlignment);
        }
        else if (Is(hash, u"/align", u"/ALIGN"))
            m_lineAlignment = m_alignmentStack->Pop();
        else
            *handled = false;
        return true;
    }

    bool FNX_Text::ApplyMarginTag(int32_t hash, int32_t unit)
    {
        auto& attributes = *m_tagAttributes;
        // The base for margin distances is what the width tag leaves over: a margin width of 300
        // with a tag width of 200 gives 100, and with no width tag (-1) the full 300.
        const float hundred = m_marginWidth - (m_tagWidth != -1.0f ? m_tagWidth : 0.0f);
        // Converts one value and clamps it, so -5 becomes 0. A refused value leaves the target
        // margin untouched.
        auto margin = [&](const FNX_TagAttribute& value, int32_t valueUnit, float* out) {
            float d = 0.0f;
            if (!TagDistance(value, valueUnit, hundred, true, &d))
                return false;
            *out = d < 0.0f ? 0.0f : d;
            return true;
        };
        const FNX_TagAttribute& value = attributes[0];
        if (Is(hash, u"margin-left", u"MARGIN-LEFT"))
            return value.valueType == kNumber && margin(value, unit, &m_tagMarginLeft);
        if (Is(hash, u"margin-right", u"MARGIN-RIGHT"))
            return value.valueType == kNumber && margin(value, unit, &m_tagMarginRight);
        // A plain number, as in margin=10, sets both sides. The right one copies the result of the
        // left, so the two are equal after clamping.
        if (value.valueType == kNumber)
        {
            if (!margin(value, unit, &m_tagMarginLeft))
                return false;
            m_tagMarginRight = m_tagMarginLeft;
            return true;
        }
        // Type 0 means the tag has no value of its own, which leads to the named form with left
        // and right. Any other non-numeric value is refused.
        if (value.valueType != 0)
            return false;
        // Named attributes start at 1 and end at the first one without a name. Each side is read
        // with its own unit, so left and right may differ; other names are passed over.
        for (int32_t k = 1; k < kAttributeCount && attributes[k].nameHashCode != 0; ++k)
        {
            const FNX_TagAttribute& side = attributes[k];
            float* target = side.nameHashCode == TagHash(u"left") ? &m_tagMarginLeft
                : side.nameHashCode == TagHash(u"right")
                ? &m_tagMarginRight
                : nullptr;
            if (target != nullptr && !margin(side, side.unitType, target))
                return false;
        }
        return true;
    }

    // Line breaking, pages, transforms, links, actions and tables.
    bool FNX_Text::ApplyFlowTag(int32_t hash, int32_t start, bool* handled)
    {
        *handled = true;
        auto& attributes = *m_tagAttributes;
        const FNX_TagAttribute& value = attributes[0];
        // One assignment serves both tags: the opening one stores true, the closing one false.
        if (Is(hash, u"nobr", u"NOBR") || Is(hash, u"/nobr", u"/NOBR"))
            m_noBreakRun = Is(hash, u"nobr", u"NOBR");
        else if (Is(hash, u"noparse", u"NOPARSE"))
            m_noParse = true;
        else if (Is(hash, u"page", u"PAGE"))
        {
            // In other overflow modes the tag is accepted without effect. In mode 5 the pen
            // returns to the start of a line, so a line indent of 10 and an indent of 20 put it at
            // 30, and the line offset begins again at zero for the new page.
            if (m_overflowMode == 5)
            {
                m_penX = m_tagLineIndent + m_tagIndent;
                m_lineOffset = 0.0f;
                ++m_pageNumber;
                m_startsNewPage = true;
            }
        }
        else if (Is(hash, u"rotate", u"ROTATE") || Is(hash, u"scale", u"SCALE"))
        {
            // Unlike line-height, zero is accepted here.
            const float v = ParseNumber(m_tagBuffer, value.valueStartIndex, value.valueLength);
            if (v == -9999.0f)
                return false;
            // Both tags write the same matrix, so the later one replaces the earlier instead of
            // combining with it, and either closing tag switches it off. Rotation is in degrees
            // about z; scale affects x alone, so 0.5 halves the width and keeps the height.
            const bool rotate = Is(hash, u"rotate", u"ROTATE");
            m_characterMatrix = LudexEngine::Matrix4x4::TRS(LudexEngine::Vector3{0, 0, 0},
                rotate ? LudexEngine::Quaternion::Euler(0, 0, v) : LudexEngine::Quaternion::get_identity(),
                rotate ? LudexEngine::Vector3{1, 1, 1} : LudexEngine::Vector3{v, 1, 1});
            m_hasCharacterMatrix = true;
        }
        else if (Is(hash, u"/rotate", u"/ROTATE") || Is(hash, u"/scale", u"/SCALE"))
            m_hasCharacterMatrix = false;
        else if (Is(hash, u"link", u"LINK") || Is(hash, u"/link", u"/LINK"))
        {
            // Links are recorded in the real layout pass, not while measuring, where the same tags
            // would add their records again. The tag counts as handled either way.
            if (m_tagEffectsEnabled && !m_measuring && m_textInfo.Get() != nullptr)
                ApplyLinkTag(Is(hash, u"link", u"LINK"), start);
        }
        else if (Is(hash, u"action", u"ACTION"))
        {
            if (m_tagEffectsEnabled)
            {
                m_actionStack->Push(value.valueHashCode);
                TagLayoutDiagnostic("Action ID: [" + std::to_string(value.valueHashCode) +
                    "] First character index: " + std::to_string(m_characterCount));
            }
        }
        else if (Is(hash, u"/action", u"/ACTION"))
        {
            // The id is read before the Pop below, so it is that of the action being closed. With
            // 12 characters so far, the last index reported is 11.
            if (m_tagEffectsEnabled)
                TagLayoutDiagnostic("Action ID: [" + std::to_string(m_actionStack->Current()) +
                    "] Last character index: " + std::to_string(m_characterCount - 1));
            m_actionStack->Pop();
        }
        else if (Is(hash, u"table", u"TABLE") || Is(hash, u"td", u"TD"))
            TableDiagnostics(Is(hash, u"table", u"TABLE"));
        else if (Is(hash, u"th", u"TH") || Is(hash, u"tr", u"TR") || Is(hash, u"/table", u"/TABLE") ||
            Is(hash, u"/td", u"/TD") || Is(hash, u"/th", u"/TH") || Is(hash, u"/tr", u"/TR") || hash == TagHash(u"/a"))
        {
        }
        else
            *handled = false;
        // Reached for unmatched tags too; the caller tells them apart by *handled.
        return true;
    }

    // An opening tag fills the slot at linkCount without counting it, and the closing tag sets the
    // length and raises the count. A link that is never closed therefore stays uncounted, and the
    // next opening tag reuses its slot.
    void FNX_Text::ApplyLinkTag(bool opening, int32_t start)
    {
        FNX_TextInfo* info = m_textInfo;
        const int32_t at = info->linkCount;
        auto* links = info->linkInfo.Get();
        if (opening)
        {
            if (links == nullptr || links->Length() <= at)
            {
                // Grows by a single slot and copies the existing records, so links found earlier
                // survive. The new array must be stored in the text info as well as in the local
                // pointer.
                auto* grown = ostrel::Array<FNX_LinkInfo>::New(int64_t(at) + 1);
                for (int32_t k = 0; links != nullptr && k < links->Length(); ++k)
                    (*grown)[k] = (*links)[k];
                info->linkInfo = links = grown;
            }
            const FNX_TagAttribute& value = (*m_tagAttributes)[0];
            FNX_LinkInfo& link = (*links)[at];
            link.textComponent = this;
            link.hashCode = value.valueHashCode;
            link.linkTextfirstCharacterIndex = m_characterCount;
            // Adds the value's offset inside the tag to start, so start 10 and offset 6 give 16.
            link.linkIdFirstCharacterIndex = start + value.valueStartIndex;
            link.linkIdLength = value.valueLength;
            // The id gets its own characters, so it stays valid when the tag buffer is filled with
            // another tag.
            auto* id = ostrel::Array<char16_t>::New(value.valueLength);
            for (int32_t k = 0; k < value.valueLength; ++k)
                (*id)[k] = (*m_tagBuffer)[value.valueStartIndex + k];
            link.linkID = id;
            return;
        }
        // A closing tag with no slot to complete is ignored. Otherwise the length is a difference
        // of character counts: opened at 7 and closed at 12, the link covers 5 characters.
        if (links != nullptr && at < links->Length())
        {
            (*links)[at].linkTextLength = m_characterCount - (*links)[at].linkTextfirstCharacterIndex;
            info->linkCount = at + 1;
        }
    }

    // Table tags are reported to the log and change neither the pen nor any other layout state.
    void FNX_Text::TableDiagnostics(bool table)
    {
        auto& attributes = *m_tagAttributes;
        auto text = [&](const FNX_TagAttribute& value) {
            std::string out;
            for (int32_t k = 0; k < value.valueLength; ++k)
            {
                // The log line is built from single bytes, so a character beyond ASCII is shown as
                // a question mark.
                const char16_t c = (*m_tagBuffer)[value.valueStartIndex + k];
                out += c < 0x80 ? char(c) : '?';
            }
            return out;
        };
        // Indexed by the unit type; the remainder by 3 keeps larger values inside the array.
        const char* units[] = {"px", "em", "%"};
        if (table)
        {
            // For table just the first named attribute is examined, whereas the td loop below goes
            // through them until one has no name.
            const FNX_TagAttribute& width = attributes[1];
            if (width.nameHashCode == TagHash(u"width"))
                TagLayoutDiagnostic("Table width = " + text(width) + units[width.unitType % 3] + ".");
            return;
        }
        for (int32_t k = 1; k < kAttributeCount && attributes[k].nameHashCode != 0; ++k)
        {
            const FNX_TagAttribute& cell = attributes[k];
            if (cell.nameHashCode == TagHash(u"width"))
                TagLayoutDiagnostic("Column width = " + text(cell) + units[cell.unitType % 3] + ".");
            else if (cell.nameHashCode == TagHash(u"align"))
            {
                // Reports four alignment words; any other word, flush included, produces no
                // message.
                const int32_t v = cell.valueHashCode;
                if (v == ValueHash(u"left") || v == ValueHash(u"right") || v == ValueHash(u"center") ||
                    v == ValueHash(u"justified"))
                    TagLayoutDiagnostic("Column alignment = " + text(cell) + ".");
            }
        }
    }
}
