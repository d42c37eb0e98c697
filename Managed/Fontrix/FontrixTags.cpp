// The rich-text tag parser: a tag is scanned into the tag buffer and attribute table with its name and
// string values hashed on the way, then found by its name hash and applied to the layout state of the
// pass that is running. A tag that is unknown, malformed or names something that cannot be found is
// not applied, and its '<' prints as text. The layout tags (spacing, margins, flow, links, tables)
// are applied in FontrixTagLayout.cpp.
#include <cstdint>
#include <string>

#include "Managed/Fontrix/FontrixMaterialReference.h"
#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/FontrixSpriteAnimator.h"
#include "Managed/Fontrix/FontrixTagNames.h"
#include "Managed/Fontrix/FontrixText.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Scenes.h"

namespace Fontrix
{
    using namespace TagNames;

    namespace
    {
        // The scanner is a small state machine: each state says how the next character is read,
        // and the character that leaves a state often decides which one follows.
        enum class Scan
        {
            // Characters are hashed into the current record's name until '=' or a space.
            Name,
            // Lasts for exactly one character, the one after '=', which decides the kind of the
            // value.
            ValueStart,
            Number,
            String,
            Colour,
            // Entered after a closing quote or a unit character. It drops the rest of a unit, such
            // as the 'x' of "px" or the 'm' of "em", until a space or '=' moves on.
            AfterValue,
        };

        // One place is kept for the terminating zero, so a tag holds at most 127 characters
        // between its brackets.
        constexpr int32_t kBufferLength = 128;
        constexpr const char* kDefaultSpriteAssetPath = "Sprite Assets/Default Sprite Asset";

        bool IsNumberStart(int32_t c)
        {
            return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        }
        // Caps the alpha of a decoration colour at that of the text: with a text alpha of 128, an
        // alpha of 255 becomes 128 while 64 stays 64. Faded text therefore never gets a line or
        // highlight more opaque than itself.
        Color32 WithAlphaAtMost(Color32 color, uint8_t alpha)
        {
            if (alpha < color.a)
                color.a = alpha;
            return color;
        }
        // Reads one folder name through a lambda without captures. Without a settings object the
        // result is null, which TagValueString takes as "no folder" and then uses the bare name.
        System::String* SettingsFolder(System::String* (*folder)(FNX_Settings*))
        {
            FNX_Settings* settings = FNX_Settings::GetSettings();
            return settings != nullptr ? folder(settings) : nullptr;
        }
    }

    // Scans first and applies only a complete tag. The unit starts as pixels because a number that
    // runs up to '>' has no unit character to set it.
    bool FNX_Text::ParseRichTextTag(ostrel::Array<FNX_InputChar>* buffer, int32_t start, int32_t* end)
    {
        int32_t length = 0;
        int32_t unit = kPixels;
        if (!ScanTag(buffer, start, end, &length, &unit))
            return false;
        return ApplyTag(start, length, unit);
    }

    // Start must be the index just after '<', since a '<' met during the scan refuses the tag. On
    // success end is the index of '>'; on failure it stays at start. The tag buffer and attribute
    // table are shared by all tags, so their contents hold only until the next scan.
    bool FNX_Text::ScanTag(ostrel::Array<FNX_InputChar>* buffer, int32_t start, int32_t* end, int32_t* length,
        int32_t* unit)
    {
        *end = start;
        auto& attributes = *m_tagAttributes;
        attributes[0] = FNX_TagAttribute{};
        for (int32_t k = 1; k < 5; ++k)
            attributes[k].nameHashCode = 0;
        Scan state = Scan::Name;
        int32_t index = 0;
        bool spaceSeen = false;
        // A number or colour ended by a space reads a name at once; one more space right after it is
        // the space that leaves a value, not a second space between names.
        bool valueEndedBySpace = false;
        int32_t tagLength = 0;
        // Moves to the next record, cleared; false when the table is full.
        auto next = [&]() {
            // The table has kAttributeCount records, so a tag that needs a ninth is refused rather
            // than cut short.
            if (++index >= kAttributeCount)
                return false;
            attributes[index] = FNX_TagAttribute{};
            return true;
        };
        // The 64-bit index is compared with the array length before each read. A null buffer or a
        // negative start skips the loop and ends as a refused tag.
        for (int64_t i = start; buffer != nullptr && i >= 0 && i < buffer->Length(); ++i)
        {
            const int32_t c = (*buffer)[i].unicode;
            // Another '<' means the earlier one did not open a tag: in "a < b <i>" the scan from
            // the first '<' gives up at the second. The length test comes before the '>' test, so
            // the terminator written there still fits.
            if (c == 0 || c == '<' || tagLength >= kBufferLength)
                return false;
            if (c == '>')
            {
                *end = int32_t(i);
                (*m_tagBuffer)[tagLength] = 0;
                *length = tagLength;
                return true;
            }
            // Value positions are indices into the tag buffer, not into the input text, so the
            // place is noted before the character is appended.
            const int32_t position = tagLength;
            (*m_tagBuffer)[tagLength++] = char16_t(c);
            FNX_TagAttribute& record = attributes[index];
            // The flag is good for one character only: it is copied for this step and cleared, and
            // set again only if this very character ends a number or colour.
            const bool afterEndedValue = valueEndedBySpace;
            valueEndedBySpace = false;
            switch (state)
            {
                case Scan::Name:
                    if (c == ' ' && afterEndedValue)
                        break;
                    if (c == ' ')
                    {
                        // Only one space may follow a name that has no value. Prose in brackets
                        // such as "<a b c>" is refused at its second space, while "<sprite
                        // index=3>" passes.
                        if (spaceSeen || !next())
                            return false;
                        spaceSeen = true;
                    }
                    else if (c == '=')
                        state = Scan::ValueStart;
                    else
                        record.nameHashCode = Step(record.nameHashCode, c);
                    break;
                // The first character fixes the kind: a digit, sign or point starts a number, '#'
                // a colour, a quote or anything else a string. The record keeps only the range and
                // the hash; numbers and colours are converted when the tag is applied.
                case Scan::ValueStart:
                    record.valueStartIndex = position;
                    record.valueLength = 1;
                    if (IsNumberStart(c))
                    {
                        record.valueType = kNumber;
                        state = Scan::Number;
                    }
                    else if (c == '"')
                    {
                        record.valueType = kString;
                        // The opening quote is left out of the range, and the hash is still zero
                        // from clearing. A quoted value therefore gets the same hash as the
                        // unquoted one.
                        record.valueStartIndex = position + 1;
                        record.valueLength = 0;
                        state = Scan::String;
                    }
                    else if (c == '#')
                    {
                        record.valueType = kColour;
                        state = Scan::Colour;
                    }
                    else
                    {
                        record.valueType = kString;
                        // The first character is already part of the value, so it is hashed here.
                        // "red" runs through 114 and 3799 to 125395, the same number ValueHash
                        // gives.
                        record.valueHashCode = ValueStep(0, c);
                        state = Scan::String;
                    }
                    break;
                case Scan::Number:
                    // One character is enough to tell the unit. "size=1.5em" keeps the range
                    // "1.5", takes font units from 'e' and drops the 'm'; "size=50%" keeps "50" as
                    // a percentage. An exponent cannot be written, because 'e' ends the number.
                    if (c == 'p' || c == ' ' || c == 'e' || c == '%')
                    {
                        record.unitType = c == 'e' ? kFontUnits : c == '%' ? kPercent : kPixels;
                        *unit = record.unitType;
                        // Ending a number opens the next record at once, even if '>' follows and
                        // leaves it empty. Later readers stop at a record whose name hash is zero.
                        if (!next())
                            return false;
                        // A space both ends the number and separates the next attribute.
                        state = c == ' ' ? Scan::Name : Scan::AfterValue;
                        valueEndedBySpace = c == ' ';
                    }
                    else
                        ++record.valueLength;
                    break;
                case Scan::String:
                    // Only a quote or '>' ends a string, even one that began without a quote.
                    // Spaces belong to it, so a value followed by another attribute has to be
                    // quoted, as in "<font="A" material="B">".
                    if (c == '"')
                    {
                        if (!next())
                            return false;
                        state = Scan::AfterValue;
                    }
                    else
                    {
                        record.valueHashCode = ValueStep(record.valueHashCode, c);
                        ++record.valueLength;
                    }
                    break;
                case Scan::Colour:
                    if (c == ' ')
                    {
                        if (!next())
                            return false;
                        state = Scan::Name;
                        valueEndedBySpace = true;
                    }
                    else
                        ++record.valueLength;
                    break;
                case Scan::AfterValue:
                    if (c == '=')
                        state = Scan::ValueStart;
                    else if (c == ' ')
                        state = Scan::Name;
                    break;
            }
        }
        // The text ran out before a '>', so the tag is incomplete.
        return false;
    }

    // m_fontScale is derived from the current size and the current font's face, so every change of
    // either has to be followed by this call. Size 36 on a face of point size 90 and scale 1 gives
    // 0.4 in orthographic mode and 0.04 otherwise.
    void FNX_Text::UpdateFontScale()
    {
        const float f = m_orthographic ? 1.0f : 0.1f;
        const auto face = FaceOf(m_currentFontAsset);
        m_fontScale = m_currentFontSize / float(face.pointSize) * face.scale * f;
    }

    // Turns a tag's number into a layout distance. The caller says what 100 percent stands for,
    // with a negative value meaning that percentages are refused, and whether font units are
    // allowed. On failure out is left as it was.
    bool FNX_Text::TagDistance(const FNX_TagAttribute& value, int32_t unit, float hundredPercent, bool fontUnits,
        float* out)
    {
        const float v = ParseNumber(m_tagBuffer, value.valueStartIndex, value.valueLength);
        // -9999 is how ParseNumber reports a value that is not a number, so that number itself
        // cannot be written in a tag.
        if (v == -9999.0f)
            return false;
        // Outside orthographic mode pixels and font units shrink to a tenth: 10 pixels become 1,
        // and 2 font units at size 36 become 7.2. Percentages skip this factor, so hundredPercent
        // must already be in layout units: 50% of 400 is 200.
        const float f = m_orthographic ? 1.0f : 0.1f;
        switch (unit)
        {
            case kPixels: *out = v * f; return true;
            case kFontUnits:
                if (!fontUnits)
                    return false;
                *out = v * f * m_currentFontSize;
                return true;
            case kPercent:
                if (hundredPercent < 0.0f)
                    return false;
                *out = v * hundredPercent / 100.0f;
                return true;
            default: return false;
        }
    }

    Color32 FNX_Text::AttributeColor(const FNX_TagAttribute& value)
    {
        return HexRangeToColor(m_tagBuffer, value.valueStartIndex, value.valueLength);
    }

    // Builds a resource path from the value's range. Folder and name are joined without a
    // separator, so the folder has to end in one: "Fonts/" and "Title" give "Fonts/Title".
    System::String* FNX_Text::TagValueString(System::String* folder, const FNX_TagAttribute& value)
    {
        auto* name = ostrel::NewStringUTF16(m_tagBuffer->Data() + value.valueStartIndex, value.valueLength);
        return folder != nullptr ? System::String::Concat(folder, name) : name;
    }

    // Offers the tag to each group in turn until one claims it. A group reports two things:
    // handled says the name is its own, the result says whether the tag could be applied. A
    // claimed but refused tag is not offered to the later groups.
    bool FNX_Text::ApplyTag(int32_t start, int32_t length, int32_t unit)
    {
        const int32_t hash = (*m_tagAttributes)[0].nameHashCode;
        // Tested before m_noParse, since otherwise nothing could end a no-parse stretch. Every
        // other tag inside it is refused and so stays text.
        if (Is(hash, u"/noparse", u"/NOPARSE"))
        {
            m_noParse = false;
            return true;
        }
        if (m_noParse)
            return false;
        // The bare colour form has no name or '='. The lengths count the '#' with 3, 4, 6 or 8
        // digits: "#F00" is 4 and "#FF0000FF" is 9. Any other length goes on to the name lookup.
        if ((*m_tagBuffer)[0] == u'#' && (length == 4 || length == 5 || length == 7 || length == 9))
        {
            m_tagColor = HexToColor(m_tagBuffer, length);
            m_colorStack->Push(m_tagColor);
            return true;
        }
        bool handled = false;
        bool result = ApplyStyleTag(hash, &handled);
        if (!handled)
            result = ApplyFontTag(hash, length, unit, &handled);
        if (!handled)
            result = ApplySpacingTag(hash, unit, &handled);
        if (!handled)
            result = ApplyFlowTag(hash, start, &handled);
        return handled && result;
    }

    // Bold, italic, underline, strikethrough, highlight, the case styles, superscript and subscript.
    bool FNX_Text::ApplyStyleTag(int32_t hash, bool* handled)
    {
        *handled = true;
        // Style bits used below: 1 bold, 2 italic, 4 underline, 8 lower case, 16 upper case, 32
        // small caps, 64 strikethrough, 128 superscript, 256 subscript, 512 highlight. m_fontStyle
        // holds the component's own bits, m_styleInEffect those that apply at this point of the
        // text.
        auto& attributes = *m_tagAttributes;
        auto open = [&](int32_t bit) {
            m_styleInEffect |= bit;
            m_styleCounters.Add(bit);
        };
        // A closing tag leaves the component's own style alone; the bit clears with its last opening.
        auto close = [&](int32_t bit) {
            if ((m_fontStyle & bit) != 0)
                return false;
            if (m_styleCounters.Remove(bit) == 0)
                m_styleInEffect &= ~bit;
            return true;
        };
        // Only the first attribute after the tag name is looked at for a colour. Without one the
        // line takes the text colour of this moment, and a <color> tag inside the stretch does not
        // change it.
        auto attributeColour = [&]() {
            const bool named = Is(attributes[1].nameHashCode, u"color", u"COLOR");
            return named ? WithAlphaAtMost(AttributeColor(attributes[1]), m_tagColor.a) : m_tagColor;
        };
        if (Is(hash, u"b", u"B"))
        {
            open(1);
            // The weight is set without pushing it, so the weight stack still holds the
            // surrounding weight for the closing tag to return to.
            m_weightInEffect = 700;
        }
        else if (Is(hash, u"/b", u"/B"))
        {
            // The weight falls back only when the last opening is closed. In "<b><b>x</b>y</b>"
            // the y stays at 700, and text that is bold by the component's own style keeps its
            // weight too.
            if (close(1) && (m_styleInEffect & 1) == 0)
                m_weightInEffect = m_weightStack->Current();
        }
        else if (Is(hash, u"i", u"I"))
            open(2);
        else if (Is(hash, u"/i", u"/I"))
            close(2);
        else if (Is(hash, u"u", u"U"))
        {
            open(4);
            m_underlineColor = attributeColour();
            m_underlineColorStack->Push(m_underlineColor);
        }
        else if (Is(hash, u"/u", u"/U"))
        {
            if ((m_fontStyle & 4) == 0)
                m_underlineColor = m_underlineColorStack->Pop();
            close(4);
        }
        else if (Is(hash, u"s", u"S"))
        {
            open(64);
            m_strikethroughColor = attributeColour();
            m_strikethroughColorStack->Push(m_strikethroughColor);
        }
        else if (Is(hash, u"/s", u"/S"))
        {
            if ((m_fontStyle & 64) == 0)
                m_strikethroughColor = m_strikethroughColorStack->Pop();
            close(64);
        }
        else if (Is(hash, u"mark", u"MARK"))
        {
            // The padding list is checked first, so that a refused tag changes nothing.
            for (int32_t k = 1; k < kAttributeCount && attributes[k].nameHashCode != 0; ++k)
            {
                if (attributes[k].nameHashCode == TagHash(u"padding") &&
                    ParseAttributeList(m_tagBuffer, attributes[k].valueStartIndex, attributes[k].valueLength,
                        m_tagParameters) != 4)
                    return false;
            }
            open(512);
            m_highlightColor = WithAlphaAtMost(AttributeColor(attributes[0]), m_tagColor.a);
            m_highlightColorStack->Push(m_highlightColor);
        }
        else if (Is(hash, u"/mark", u"/MARK"))
        {
            if ((m_fontStyle & 512) == 0)
                m_highlightColor = m_highlightColorStack->Pop();
            close(512);
        }
        else if (Is(hash, u"lowercase", u"LOWERCASE"))
            m_styleInEffect |= 8;
        else if (Is(hash, u"uppercase", u"UPPERCASE") || Is(hash, u"allcaps", u"ALLCAPS"))
            m_styleInEffect |= 16;
        else if (Is(hash, u"smallcaps", u"SMALLCAPS"))
            m_styleInEffect |= 32;
        else if (Is(hash, u"/lowercase", u"/LOWERCASE") || Is(hash, u"/uppercase", u"/UPPERCASE") ||
            Is(hash, u"/allcaps", u"/ALLCAPS") || Is(hash, u"/smallcaps", u"/SMALLCAPS"))
        {
            // The case styles are plain bits without counters, so one closing tag ends them
            // however often they were opened. The allcaps and uppercase tags share bit 16, and
            // either one's closing tag ends both.
            const bool lower = Is(hash, u"/lowercase", u"/LOWERCASE");
            const bool small = Is(hash, u"/smallcaps", u"/SMALLCAPS");
            const int32_t bit = lower ? 8 : small ? 32 : 16;
            if ((m_fontStyle & bit) == 0)
                m_styleInEffect &= ~bit;
        }
        else if (Is(hash, u"sup", u"SUP") || Is(hash, u"sub", u"SUB"))
        {
            const bool sup = Is(hash, u"sup", u"SUP");
            const auto face = FaceOf(m_currentFontAsset);
            const float size = sup ? face.superscriptSize : face.subscriptSize;
            // A face without a size for this style gives zero or less; the factor is then left
            // alone instead of shrinking the text to nothing. Nested tags multiply: 0.5 inside 0.5
            // gives 0.25.
            m_fontScaleFactor *= size > 0.0f ? size : 1.0f;
            // The old shift is saved before the new one is added. The factor has already been
            // reduced, so the offset scales with the small text: offset 40, font scale 0.4 and
            // factor 0.5 raise the baseline by 8.
            m_baselineShiftStack->PushGrowing(m_baselineShift);
            m_baselineShift += (sup ? face.superscriptOffset : face.subscriptOffset) * m_fontScale * m_fontScaleFactor;
            open(sup ? 128 : 256);
        }
        else if (Is(hash, u"/sup", u"/SUP") || Is(hash, u"/sub", u"/SUB"))
        {
            const bool sup = Is(hash, u"/sup", u"/SUP");
            const int32_t bit = sup ? 128 : 256;
            // A closing tag with nothing open is swallowed without effect, so it cannot divide the
            // scale factor or take a shift that belongs to no opening tag.
            if ((m_styleInEffect & bit) == 0)
                return true;
            const auto face = FaceOf(m_currentFontAsset);
            const float size = sup ? face.superscriptSize : face.subscriptSize;
            if (m_fontScaleFactor < 1.0f)
            {
                m_baselineShift = m_baselineShiftStack->Remove();
                m_fontScaleFactor /= size > 0.0f ? size : 1.0f;
            }
            if (m_styleCounters.Remove(bit) == 0)
                m_styleInEffect &= ~bit;
        }
        else
            *handled = false;
        return true;
    }

    // Size, font, material, weight, gradient and colour.
    bool FNX_Text::ApplyFontTag(int32_t hash, int32_t length, int32_t unit, bool* handled)
    {
        *handled = true;
        auto& attributes = *m_tagAttributes;
        const FNX_TagAttribute& value = attributes[0];
        // Two spellings count as the default, all lower case and with a capital D. The font and
        // material tags use it to return to the first material reference.
        const bool isDefault = value.valueHashCode == ValueHash(u"default") ||
            value.valueHashCode == ValueHash(u"Default");
        if (Is(hash, u"size", u"SIZE"))
        {
            const float v = ParseNumber(m_tagBuffer, value.valueStartIndex, value.valueLength);
            if (v == -9999.0f)
                return false;
            // The value starts at index 5, after "size=". A sign makes the number relative to the
            // component's own size, not to the current one, so nested tags do not add up: with a
            // base of 36, "+10" gives 46 at any depth, while "50%" gives 18.
            const char16_t first = (*m_tagBuffer)[5];
            m_currentFontSize = unit == kPercent ? v * m_fontSize / 100.0f
                : unit == kFontUnits             ? v * m_fontSize
                : (first == u'+' || first == u'-')
                ? v + m_fontSize
                : v;
            m_sizeStack->Push(m_currentFontSize);
            UpdateFontScale();
        }
        else if (Is(hash, u"/size", u"/SIZE"))
        {
            m_currentFontSize = m_sizeStack->Pop();
            UpdateFontScale();
        }
        else if (Is(hash, u"font", u"FONT"))
            return ApplyFontChange(isDefault);
        else if (Is(hash, u"/font", u"/FONT"))
        {
            // Font and material tags share one reference stack, so they have to be closed in the
            // reverse order of their opening. This one restores the font as well and must
            // therefore bring the scale up to date; the material's closing tag leaves the font
            // alone.
            const FNX_MaterialReference entry = m_materialReferenceStack->Pop();
            m_currentFontAsset = entry.fontAsset;
            m_currentMaterial = entry.material;
            m_currentMaterialIndex = entry.index;
            UpdateFontScale();
        }
        else if (Is(hash, u"material", u"MATERIAL"))
            return ApplyMaterialChange(isDefault);
        else if (Is(hash, u"/material", u"/MATERIAL"))
        {
            const FNX_MaterialReference entry = m_materialReferenceStack->Pop();
            m_currentMaterial = entry.material;
            m_currentMaterialIndex = entry.index;
        }
        else if (Is(hash, u"font-weight", u"FONT-WEIGHT"))
        {
            const float w = ParseNumber(m_tagBuffer, value.valueStartIndex, value.valueLength);
            const int32_t weight = int32_t(w);
            // Only the whole hundreds from 100 to 900 are taken. For a value such as 450 the
            // weight stays as it was, but it is still pushed, so that the closing tag has an entry
            // of its own to remove.
            if (float(weight) == w && weight >= 100 && weight <= 900 && weight % 100 == 0)
                m_weightInEffect = weight;
            m_weightStack->Push(m_weightInEffect);
        }
        else if (Is(hash, u"/font-weight", u"/FONT-WEIGHT"))
        {
            m_weightStack->Pop();
            m_weightInEffect = m_styleInEffect == 1 ? 700 : m_weightStack->Current();
        }
        else if (Is(hash, u"gradient", u"GRADIENT"))
        {
            FNX_ColorGradient* gradient = nullptr;
            // The preset is found by the hash of its name, and the resources are searched only
            // when that fails. A gradient that was loaded is registered under the same hash; a
            // failed load is not remembered, so the next such tag searches again.
            if (!FNX_MaterialReferenceManager::TryGetColorGradientPreset(value.valueHashCode, &gradient))
            {
                gradient = LudexEngine::Resources::Load<FNX_ColorGradient>(TagValueString(
                    SettingsFolder([](FNX_Settings* s) { return s->m_colorGradientResourceFolder.Get(); }), value));
                if (gradient == nullptr)
                    return false;
                FNX_MaterialReferenceManager::AddColorGradientPreset(value.valueHashCode, gradient);
            }
            m_tagGradient = gradient;
            m_gradientStack->Push(m_tagGradient);
        }
        else if (Is(hash, u"/gradient", u"/GRADIENT"))
            m_tagGradient = m_gradientStack->Pop();
        else if (Is(hash, u"color", u"COLOR"))
        {
            // The value starts at index 6, after "color=", so the accepted lengths are those 6
            // characters plus a '#' form of 4, 5, 7 or 9. Anything else is looked up as a colour
            // name.
            const bool hex = (*m_tagBuffer)[6] == u'#' &&
                (length == 10 || length == 11 || length == 13 || length == 15);
            if (hex)
                m_tagColor = HexToColor(m_tagBuffer, length);
            else if (!NamedColor(value.valueHashCode, &m_tagColor))
                return false;
            m_colorStack->Push(m_tagColor);
        }
        else if (Is(hash, u"/color", u"/COLOR"))
            m_tagColor = m_colorStack->Pop();
        else if (Is(hash, u"sprite", u"SPRITE"))
            return ApplySpriteTag();
        else if (Is(hash, u"alpha", u"ALPHA"))
        {
            // The value has to be '#' and two digits, which lie at indices 7 and 8 after "alpha=":
            // "#80" gives 8 * 16 + 0 = 128. The colour stack is not touched, so the alpha lasts
            // until the text colour is next replaced.
            if (value.valueLength != 3)
                return false;
            m_tagColor.a = uint8_t(HexDigitValue((*m_tagBuffer)[7]) * 16 + HexDigitValue((*m_tagBuffer)[8]));
        }
        else
            *handled = false;
        return true;
    }

    // Compares hashes of lower-case names only, so "Red" is not found. On a miss the colour is
    // left as it was; the colour tag relies on this, as it passes the current text colour itself.
    bool FNX_Text::NamedColor(int32_t valueHash, Color32* color)
    {
        struct Named
        {
            int32_t hash;
            Color32 color;
        };
        static constexpr Named kNamed[] = {
            {ValueHash(u"red"), {255, 0, 0, 255}},
            {ValueHash(u"green"), {0, 255, 0, 255}},
            {ValueHash(u"blue"), {0, 0, 255, 255}},
            {ValueHash(u"white"), {255, 255, 255, 255}},
            {ValueHash(u"black"), {0, 0, 0, 255}},
            {ValueHash(u"yellow"), {255, 235, 4, 255}},
            {ValueHash(u"orange"), {255, 128, 0, 255}},
            {ValueHash(u"purple"), {160, 32, 240, 255}},
        };
        for (const Named& named : kNamed)
        {
            if (named.hash == valueHash)
            {
                *color = named.color;
                return true;
            }
        }
        return false;
    }

    // Asks the reference manager by the value's hash first, then loads by name from the settings'
    // font folder and registers what was found. Null means that neither knew the font, and the tag
    // is refused.
    FNX_FontAsset* FNX_Text::TagFontAsset(const FNX_TagAttribute& value)
    {
        FNX_FontAsset* fontAsset = nullptr;
        if (FNX_MaterialReferenceManager::TryGetFontAsset(value.valueHashCode, &fontAsset))
            return fontAsset;
        fontAsset = LudexEngine::Resources::Load<FNX_FontAsset>(
            TagValueString(SettingsFolder([](FNX_Settings* s) { return s->m_fontAssetResourceFolder.Get(); }), value));
        if (fontAsset != nullptr)
            FNX_MaterialReferenceManager::AddFontAsset(fontAsset);
        return fontAsset;
    }

    // Works like the font lookup and searches the same folder, so materials named in tags have to
    // lie beside the font assets.
    Material* FNX_Text::TagMaterial(const FNX_TagAttribute& value)
    {
        Material* material = nullptr;
        if (FNX_MaterialReferenceManager::TryGetMaterial(value.valueHashCode, &material))
            return material;
        material = LudexEngine::Resources::Load<Material>(
            TagValueString(SettingsFolder([](FNX_Settings* s) { return s->m_fontAssetResourceFolder.Get(); }), value));
        if (material != nullptr)
            FNX_MaterialReferenceManager::AddFontMaterial(value.valueHashCode, material);
        return material;
    }

    FNX_SpriteAsset* FNX_Text::TagSpriteAsset(const FNX_TagAttribute& value)
    {
        FNX_SpriteAsset* spriteAsset = nullptr;
        if (FNX_MaterialReferenceManager::TryGetSpriteAsset(value.valueHashCode, &spriteAsset))
            return spriteAsset;
        spriteAsset = LudexEngine::Resources::Load<FNX_SpriteAsset>(TagValueString(
            SettingsFolder([](FNX_Settings* s) { return s->m_spriteAssetResourceFolder.Get(); }), value));
        if (spriteAsset != nullptr)
            FNX_MaterialReferenceManager::AddSpriteAsset(value.valueHashCode, spriteAsset);
        return spriteAsset;
    }

    // The order is the text's own sprite asset, the one found earlier, the one from the settings,
    // and last the fixed resource path. A failed search stores null, so the search is repeated for
    // the next tag instead of being remembered as a failure.
    FNX_SpriteAsset* FNX_Text::DefaultTagSpriteAsset()
    {
        if (m_spriteAsset.Get() != nullptr)
            return m_spriteAsset;
        if (m_cachedDefaultSpriteAsset.Get() != nullptr)
            return m_cachedDefaultSpriteAsset;
        FNX_SpriteAsset* found = FNX_Settings::GetSpriteAsset();
        if (found == nullptr)
            found = LudexEngine::Resources::Load<FNX_SpriteAsset>(ostrel::NewString(kDefaultSpriteAssetPath));
        m_cachedDefaultSpriteAsset = found;
        return found;
    }

    // The sprite asset must not be null. With 3 sprites the numbers 0 to 2 are accepted, and a
    // fraction between them is cut down, so 1.5 selects sprite 1. An empty or absent table refuses
    // every number. On failure index is left unchanged.
    bool FNX_Text::SpriteIndexValue(const FNX_TagAttribute& value, FNX_SpriteAsset* spriteAsset, int32_t* index)
    {
        const float n = ParseNumber(m_tagBuffer, value.valueStartIndex, value.valueLength);
        List<FNX_SpriteCharacter*>* sprites = spriteAsset->get_spriteCharacterTable();
        const int32_t count = sprites != nullptr ? sprites->get_Count() : 0;
        // Negative indices find no sprite either.
        if (n == -9999.0f || n > float(count - 1) || n < 0.0f)
            return false;
        *index = int32_t(n);
        return true;
    }

    bool FNX_Text::ApplySpriteTag()
    {
        auto& attributes = *m_tagAttributes;
        const FNX_TagAttribute& value = attributes[0];
        // Starts at "no sprite chosen", so that an index left from an earlier tag cannot be taken
        // for this one's.
        m_currentSpriteIndex = -1;
        // A string or colour value names a sprite asset. A number is an index into the default
        // asset, and a tag without a value, such as "<sprite index=3>", uses the default asset
        // too.
        const bool named = value.valueType == kString || value.valueType == kColour;
        m_currentSpriteAsset = named ? TagSpriteAsset(value) : DefaultTagSpriteAsset();
        if (m_currentSpriteAsset.Get() == nullptr)
            return false;
        if (value.valueType == kNumber && !SpriteIndexValue(value, m_currentSpriteAsset, &m_currentSpriteIndex))
            return false;
        m_spriteTint = Color32{255, 255, 255, 255};
        m_tintCurrentSprite = false;
        // Starts at record 0, which holds the tag's own name and passes through the last branch.
        // Attributes act in the order written, so a later one can replace the sprite chosen by an
        // earlier one, and an unknown name refuses the whole tag.
        for (int32_t k = 0; k < kAttributeCount && attributes[k].nameHashCode != 0; ++k)
        {
            const FNX_TagAttribute& attribute = attributes[k];
            const int32_t name = attribute.nameHashCode;
            if (Is(name, u"name", u"NAME"))
            {
                int32_t index = -1;
                // The search may answer with another asset than the one it was given, so asset and
                // index are taken over together. An index attribute that follows is checked
                // against the new asset.
                FNX_SpriteAsset* found = FNX_SpriteAsset::SearchForSpriteByHashCode(m_currentSpriteAsset,
                    attribute.valueHashCode, true, &index);
                if (index == -1 || found == nullptr)
                    return false;
                m_currentSpriteAsset = found;
                m_currentSpriteIndex = index;
            }
            else if (Is(name, u"index", u"INDEX"))
            {
                if (!SpriteIndexValue(attribute, m_currentSpriteAsset, &m_currentSpriteIndex))
                    return false;
            }
            else if (Is(name, u"tint", u"TINT"))
            {
                const float tint = ParseNumber(m_tagBuffer, attribute.valueStartIndex, attribute.valueLength);
                if (tint == -9999.0f)
                    return false;
                m_tintCurrentSprite = tint != 0.0f;
            }
            else if (Is(name, u"color", u"COLOR"))
                m_spriteTint = AttributeColor(attribute);
            else if (Is(name, u"anim", u"ANIM"))
            {
                ostrel::Array<float>* numbers = m_tagParameters;
                // Exactly three numbers are required, as in "0,5,10". The first is also the sprite
                // shown at this place in the text.
                if (ParseAttributeList(m_tagBuffer, attribute.valueStartIndex, attribute.valueLength, numbers) != 3)
                    return false;
                m_currentSpriteIndex = int32_t((*numbers)[0]);
                // The animator is a component beside the text: a text on no object animates nothing.
                if (m_tagEffectsEnabled && LudexEngine::Object::op_Implicit(this))
                    get_spriteAnimator()->DoSpriteAnimation(m_characterCount, m_currentSpriteAsset,
                        int32_t((*numbers)[0]), int32_t((*numbers)[1]), int32_t((*numbers)[2]));
            }
            else if (!Is(name, u"sprite", u"SPRITE"))
                return false;
        }
        // An animation's first frame may lie past the sprites, and a sprite asset without a material has
        // nothing to draw with: such a tag prints as text.
        List<FNX_SpriteCharacter*>* sprites = m_currentSpriteAsset->get_spriteCharacterTable();
        // This also catches a tag that names an asset but picks no sprite: after
        // "<sprite="icons">" the index is still -1.
        if (m_currentSpriteIndex < 0 || sprites == nullptr || m_currentSpriteIndex >= sprites->get_Count() ||
            sprites->get_Item(m_currentSpriteIndex) == nullptr || m_currentSpriteAsset->m_material.Get() == nullptr)
            return false;
        // The material reference is added only after all checks, so a refused tag leaves no entry
        // behind. Setting the element type last is what turns the tag into a sprite.
        m_currentMaterialIndex = AddSpriteMaterialReference(m_currentSpriteAsset);
        m_elementType = 1;
        return true;
    }

    bool FNX_Text::ApplyFontChange(bool isDefault)
    {
        auto& attributes = *m_tagAttributes;
        FNX_FontAsset* fontAsset = nullptr;
        Material* material = nullptr;
        if (isDefault)
        {
            // Reference 0 stands for the text's default font and material, so no new entry is
            // needed.
            fontAsset = (*m_materialReferences)[0].fontAsset;
            material = (*m_materialReferences)[0].material;
            m_currentMaterialIndex = 0;
        }
        else
        {
            // Every refusal in this branch comes before the current font, material or index is
            // assigned, so the text after a refused tag keeps its font.
            fontAsset = TagFontAsset(attributes[0]);
            if (fontAsset == nullptr)
                return false;
            const FNX_TagAttribute& second = attributes[1];
            if (second.nameHashCode != 0 || second.valueType != 0)
            {
                if (!Is(second.nameHashCode, u"material", u"MATERIAL"))
                    return false;
                material = TagMaterial(second);
                if (material == nullptr)
                    return false;
            }
            else
                material = fontAsset->m_material;
            // A reference without a material would leave the following text nothing to draw with.
            if (material == nullptr)
                return false;
            m_currentMaterialIndex = AddTextMaterialReference(material, fontAsset);
        }
        m_currentMaterial = material;
        // The index has to be set by now, since the entry it points to is what gets pushed. The
        // scale is computed last because it reads the new font's face.
        m_materialReferenceStack->Push((*m_materialReferences)[m_currentMaterialIndex]);
        m_currentFontAsset = fontAsset;
        UpdateFontScale();
        return true;
    }

    // Changes the material but keeps the font, so the font scale stays valid. The reference is
    // pushed on the stack shared with the font tags, in the default case too, so that the closing
    // tag has an entry to take off.
    bool FNX_Text::ApplyMaterialChange(bool isDefault)
    {
        if (isDefault)
        {
            m_currentMaterial = (*m_materialReferences)[0].material;
            m_currentMaterialIndex = 0;
        }
        else
        {
            Material* material = TagMaterial((*m_tagAttributes)[0]);
            // A material reference needs the font it draws; without a current font there is none to pair.
            if (material == nullptr || m_currentFontAsset.Get() == nullptr)
                return false;
            m_currentMaterialIndex = AddTextMaterialReference(material, m_currentFontAsset);
            m_currentMaterial = material;
        }
        m_materialReferenceStack->Push((*m_materialReferences)[m_currentMaterialIndex]);
        return true;
    }
}
