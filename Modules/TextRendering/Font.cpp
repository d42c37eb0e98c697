/*
 * Keeps a font's glyph table, sorted for lookup by character, size, style and scale, and serves
 * rectangles, advances and kerning from it. A non-dynamic font gets the table from its stored
 * data. A dynamic font fills it on demand: requested characters are rendered, packed into square
 * cells of one Alpha8 texture and recorded with their uv. When the texture is full it is cleared,
 * enlarged if needed and refilled, which invalidates uvs already handed out, so the text meshes
 * are refreshed and a script callback runs. That callback may destroy the font, so it comes last
 * wherever it is invoked.
 */
#include "Modules/TextRendering/Font.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Modules/TextRendering/TextMeshGenerator.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "Modules/TextRendering/RichText.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Resources/BuiltinResourceManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "artifacts/iOS/codegenerator/TextRenderingScriptingClasses.h"

namespace TextRendering
{
    LUDEX_IMPLEMENT_CLASS_FULL_IN_MODULE(Font, NamedObject, 128, "TextRendering", "TextRendering",
        &ProduceObjectOfType<Font>, false, false, &InitializeFreeType, nullptr, &CleanupFreeType)
}
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(TextRendering::Font)

namespace
{
    // A "vector" whose elements end with an alignment point of their own, before the field's.
    template<class Vector>
    struct AlignedElementsField
    {
        Vector& data;
    };
}

template<class Vector>
struct SerializeTraits<AlignedElementsField<Vector>>
{
    static const char* GetTypeString() { return "vector"; }
    static constexpr size_t kMinimumStoredSize = 4;
    template<class TransferFunction>
    static void Transfer(AlignedElementsField<Vector>& field, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(field.data);
        transfer.Align();
    }
};

namespace TextRendering
{
    namespace
    {
        // A rectangle as the type tree names it.
        struct SerializedFontRect
        {
            float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
            LUDEX_DECLARE_SERIALIZE(Rectf)
            template<class TransferFunction>
            void Transfer(TransferFunction& transfer)
            {
                transfer.SetVersion(2);
                transfer.Transfer(x, "x");
                transfer.Transfer(y, "y");
                transfer.Transfer(width, "width");
                transfer.Transfer(height, "height");
            }
        };

        // Goes through SerializedFontRect so that the stored fields carry its names and version,
        // and copies back into the rectangle only when reading.
        template<class TransferFunction>
        void TransferFontRect(TransferFunction& transfer, Rectf& rect, const char* name)
        {
            SerializedFontRect r{rect.x, rect.y, rect.width, rect.height};
            transfer.Transfer(r, name);
            if constexpr (TransferFunction::kIsReading)
                rect = Rectf(r.x, r.y, r.width, r.height);
        }

        int32_t CurrentFrameCount()
        {
            return GetTimeSource().GetFrameCount();
        }

        // Converting an out-of-range float to int is undefined in C++, so NaN becomes 0 and values
        // beyond either end stop at INT_MAX or INT_MIN.
        int32_t FloatToIntSaturated(float value)
        {
            if (!(value == value))
                return 0;
            // 2147483520 is the largest float below 2^31; the next one up, 2147483648, no longer
            // fits an int32_t.
            if (value >= 2147483520.0f)
                return INT_MAX;
            if (value <= -2147483648.0f)
                return INT_MIN;
            return int32_t(value);
        }

        // Doubles from 1 until the value is reached, so 0 and 1 give 1 and 200 gives 256. The
        // result stops at 2^31, the largest power of two a uint32_t holds.
        uint32_t NextPowerOfTwoAtLeast(uint64_t value)
        {
            uint64_t p = 1;
            while (p < value && p < (uint64_t(1) << 31))
                p <<= 1;
            return uint32_t(p);
        }

        const int32_t kLegacyGridMaxCells = 65536;
        const int32_t kMaxGlyphPadding = 1024;
    }

    template<class TransferFunction>
    void CharacterInfo::Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(index, "index");
        TransferFontRect(transfer, uv, "uv");
        TransferFontRect(transfer, vert, "vert");
        transfer.Transfer(advance, "advance");
        transfer.Transfer(flipped, "flipped");
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            // Data stored under another version takes its advance from the quad's width, replacing
            // whatever the field above yielded, so this has to follow the transfer of vert.
            if (!transfer.IsCurrentVersion())
                advance = vert.width;
        }
    }

    // ---------------------------------------------------------------------------------------------
    // FontImpl

    FontImpl::FontImpl(Font* owner) : m_CharacterRects(kMemFont), m_Owner(owner)
    {
        // Gives the packer its one free position, (0, 0), and points m_SearchPosition at it;
        // without this the search iterator would refer to nothing.
        ResetPacking();
    }

    FontImpl::~FontImpl()
    {
        CloseFaces();
    }

    // The order of the calls, alignment included, is the stored layout, so a field cannot be moved
    // without changing the format. lineSpacing comes in already read by Font::Transfer, because
    // older data derives the descent from it.
    template<class TransferFunction>
    void FontImpl::Transfer(TransferFunction& transfer, int32_t& fontSize, float& lineSpacing)
    {
        constexpr bool kReading = TransferFunction::kIsReading;
        transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(m_Tracking, "m_Tracking");
        transfer.Transfer(m_CharacterSpacing, "m_CharacterSpacing");
        transfer.Transfer(m_CharacterPadding, "m_CharacterPadding");
        transfer.Transfer(m_ConvertCase, "m_ConvertCase");
        if (IsDynamic())
        {
            // Dynamic fonts keep no baked table: read and dropped, written empty.
            dynamic_array<CharacterInfo> unused(kMemTempAlloc);
            transfer.Transfer(unused, "m_CharacterRects");
            if constexpr (kReading)
                m_CharacterRects.clear();
        }
        else
            transfer.Transfer(m_CharacterRects, "m_CharacterRects");
        transfer.Align();
        transfer.Transfer(m_KerningValues, "m_KerningValues", 1);
        transfer.Transfer(m_PixelScale, "m_PixelScale", 1);
        transfer.Align();
        AlignedElementsField<std::vector<char>> fontData{m_FontData};
        transfer.Transfer(fontData, "m_FontData", 1);
        transfer.Align();
        transfer.Transfer(m_Ascent, "m_Ascent", 1);
        if constexpr (kReading)
        {
            // Here the data has no descent of its own, so it is computed: an ascent of 14 with a
            // line spacing of 17 gives -3.
            if (transfer.IsOldVersion(4))
                m_Descent = m_Ascent - lineSpacing;
            else
                transfer.Transfer(m_Descent, "m_Descent", 1);
        }
        else
            transfer.Transfer(m_Descent, "m_Descent", 1);
        transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", 1);
        transfer.Transfer(m_FontNames, "m_FontNames", 1);
        transfer.Align();
        AlignedElementsField<std::vector<PPtr<Font>>> fallbackFonts{m_FallbackFonts};
        transfer.Transfer(fallbackFonts, "m_FallbackFonts", 1);
        transfer.Align();
        transfer.Transfer(m_FontRenderingMode, "m_FontRenderingMode");
        if constexpr (kReading)
        {
            // Converts the former grid description, equal cells counted in columns and rows, into
            // ordinary glyph entries. The flag starts false, so data that does not set it builds
            // nothing.
            if (transfer.IsOldVersion(3))
            {
                bool gridFont = false;
                transfer.Transfer(gridFont, "m_GridFont");
                if (gridFont)
                {
                    int32_t countX = 0, countY = 0;
                    std::vector<std::pair<int32_t, float>> perCharacterKerning;
                    transfer.Transfer(countX, "m_FontCountX");
                    transfer.Transfer(countY, "m_FontCountY");
                    transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
                    // A grid with no cells, or more than any font has, is not built.
                    if (countX > 0 && countY > 0 && int64_t(countX) * countY <= kLegacyGridMaxCells)
                    {
                        // The negative sign marks a scale that is still a column count. The
                        // texture may not be loaded yet, so FontImpl::AwakeFromLoad divides by its
                        // width later and makes the value positive.
                        m_PixelScale = -float(countX);
                        const int32_t cells = countX * countY;
                        for (int32_t i = 0; i < cells; ++i)
                        {
                            CharacterInfo info;
                            info.index = uint32_t(i);
                            const int32_t column = i % countX, row = i / countX;
                            const float c = float(column), r = float(row);
                            const float fx = float(countX), fy = float(countY);
                            // Row 0 is the top of the image while v grows upward, hence the
                            // subtraction from 1. In a 16 by 16 grid, cell 65 is column 1, row 4:
                            // x = 0.0625, y = 1 - 0.25 - 0.0625 = 0.6875, both sides 0.0625.
                            info.uv = Rectf(c / fx, 1.0f - r / fy - 1.0f / fy, 1.0f / fx, 1.0f / fy);
                            // Quad and advance are in units of one cell until
                            // FontImpl::AwakeFromLoad turns them into texels.
                            info.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
                            info.advance = 1.0f;
                            for (const auto& k : perCharacterKerning)
                            {
                                // The stored key is a character code, the cell number is that code
                                // less the start offset; the subtraction is done in 64 bits so
                                // that extreme stored values cannot overflow. If a character
                                // occurs twice, the later entry wins.
                                if (int64_t(k.first) - m_AsciiStartOffset == i)
                                    info.advance = k.second;
                            }
                            m_CharacterRects.push_back(info);
                        }
                    }
                }
            }
        }
        transfer.Transfer(m_UseLegacyBoundsCalculation, "m_UseLegacyBoundsCalculation", 1);
        transfer.Transfer(m_ShouldRoundAdvanceValue, "m_ShouldRoundAdvanceValue", 1);
        (void)fontSize;
    }

    // Turns a character into a table index: case conversion first, then the start offset is taken
    // off. With mode 1 and an offset of 32, 'a' (97) becomes 65 and then 33. Either conversion
    // mode works on the low byte alone, while other mode values keep the whole character. The
    // subtraction is unsigned, so it wraps instead of overflowing.
    int32_t FontImpl::ConvertCharacter(uint32_t character) const
    {
        int32_t result = int32_t(character);
        if (m_ConvertCase == 1 || m_ConvertCase == 2)
        {
            uint8_t low = uint8_t(character & 0xFF);
            if (m_ConvertCase == 1 && low >= 'a' && low <= 'z')
                low = uint8_t(low - 32);
            else if (m_ConvertCase == 2 && low >= 'A' && low <= 'Z')
                low = uint8_t(low + 32);
            result = int32_t(low) - (low >= 0x80 ? 0x100 : 0);  // the low byte as a signed byte
        }
        return int32_t(uint32_t(result) - uint32_t(m_AsciiStartOffset));
    }

    // Binary search in m_LookupSet, which must be sorted by CharacterInfoKeyLess. The returned
    // pointer points into that container and holds only until an entry is inserted or the set is
    // cleared. The flags are only added to, never cleared, so the caller must initialise them.
    const CharacterInfo* FontImpl::FindGlyph(uint32_t character, int32_t size, uint32_t style, uint32_t* flags,
        float scale) const
    {
        const int32_t fontSize = m_Owner->m_FontSize;
        CharacterInfo key;
        key.index = uint32_t(ConvertCharacter(character));
        // Size 0 stands for the font's own size. The upper bound is the one CacheFontForText
        // applies to its keys, so an oversized request finds the glyph cached for it.
        int32_t requested = size == 0 ? fontSize : size;
        requested = std::min(requested, kMaxFontSize);
        if (!IsDynamic())
        {
            // A non-dynamic table has one size and no styles. Bit 1 in the flags tells the caller
            // that another size was asked for, and bit 2 that a style was asked for which the
            // table cannot supply.
            if (requested != fontSize)
            {
                key.size = 0;
                if (flags)
                    *flags |= 1u | (style != 0 ? 2u : 0u);
            }
            else
            {
                key.size = requested;
                if (flags && style != 0)
                    *flags |= 2u;
            }
            key.style = 0;
            key.scale = 1.0f;
        }
        else
        {
            key.size = requested;
            key.style = int32_t(style);
            key.scale = scale;
        }
        const auto it = std::lower_bound(m_LookupSet.begin(), m_LookupSet.end(), key, CharacterInfoKeyLess());
        // lower_bound gives the first entry not less than the key; if the key is not less than
        // that entry either, the two are equal.
        if (it == m_LookupSet.end() || CharacterInfoKeyLess()(key, *it))
            return nullptr;
        return &*it;
    }

    bool FontImpl::GetCharacterRenderInfo(uint32_t character, int32_t size, uint32_t style, Rectf& vert, Rectf& uv,
        bool& flipped, uint32_t* flags, float scale) const
    {
        const CharacterInfo* info = FindGlyph(character, size, style, flags, scale);
        // A miss clears all three outputs, so a caller that ignores the result gets an empty quad.
        // The flags may be set even then.
        if (!info)
        {
            vert = Rectf();
            uv = Rectf();
            flipped = false;
            return false;
        }
        vert = info->vert;
        uv = info->uv;
        flipped = info->flipped;
        return true;
    }

    bool FontImpl::HasCharacterInTexture(uint32_t character, int32_t size, uint32_t style, uint32_t* flags, float scale)
    {
        const CharacterInfo* info = FindGlyph(character, size, style, flags, scale);
        if (!info)
            return false;
        // The stamp goes on the lookup copy, not on m_CharacterRects. CacheFontForText reads it to
        // decide which glyphs must survive when the texture is refilled, so merely asking for a
        // glyph here keeps it for this frame.
        const_cast<CharacterInfo*>(info)->lastUsedInFrame = CurrentFrameCount();
        return true;
    }

    float FontImpl::GetCharacterAdvance(uint32_t character, int32_t size, uint32_t style, uint32_t* flags,
        float scale) const
    {
        const CharacterInfo* info = FindGlyph(character, size, style, flags, scale);
        // The stored advance is scaled by the tracking here, at query time. A missing glyph gives
        // 0, which GetCharacterCountThatFits takes as "not available".
        return info ? info->advance * m_Tracking : 0.0f;
    }

    int32_t FontImpl::GetCharacterCountThatFits(const uint16_t* text, int32_t count, int32_t size, uint32_t style,
        float width)
    {
        // The ID is taken before caching, since afterwards m_Owner may no longer be readable.
        const int32_t fontID = m_Owner->GetInstanceID();
        CacheFontForText(text, count, size, style, nullptr, 1.0f);
        // A rebuilt texture runs scripts, which may destroy the font and this with it: then it has no characters.
        if (Object::FindInstanceIDInMemory(fontID, true) == nullptr)
            return count > 0 ? -1 : 0;
        float sum = 0.0f;
        for (int32_t i = 0; i < count; ++i)
        {
            const float advance = GetCharacterAdvance(text[i], size, style, nullptr, 1.0f);
            // A missing glyph and one without an advance look the same here, and either makes the
            // whole count fail with -1.
            if (advance == 0.0f)
                return -1;
            sum += advance;
            // The character that crosses the width is not counted: advances of 5 against a width
            // of 12 sum to 5, 10, 15, and the result is 2. An exact fit still counts.
            if (sum > width)
                return i;
        }
        return count;
    }

    // Builds the sorted lookup copies from the table, filling in defaults on the way. Must run
    // again after m_CharacterRects is edited directly, because the copies do not follow it.
    void FontImpl::RebuildLookupSet()
    {
        m_LookupSet.clear();
        for (size_t i = 0; i < m_CharacterRects.size(); ++i)
        {
            CharacterInfo& info = m_CharacterRects[i];
            // An index of all ones stands for the entry's position in the table, and a size of 0
            // for the font's size. Both are resolved before the insertion, as they belong to the
            // key.
            if (info.index == 0xFFFFFFFFu)
                info.index = uint32_t(i);
            if (info.size == 0)
                info.size = m_Owner->m_FontSize;
            const auto it = std::lower_bound(m_LookupSet.begin(), m_LookupSet.end(), info, CharacterInfoKeyLess());
            // Of entries with an equal key only the first is found by lookups; later ones stay in
            // the table alone.
            if (it == m_LookupSet.end() || CharacterInfoKeyLess()(info, *it))
                m_LookupSet.insert(it, info);
        }
    }

    // Needs m_KerningValues sorted by pair, left character first and right character second.
    // Without a match, amount keeps the caller's value.
    bool FontImpl::GetKerning(uint16_t left, uint16_t right, float& amount) const
    {
        const KerningPair key(std::make_pair(left, right), 0.0f);
        const auto it = std::lower_bound(m_KerningValues.begin(), m_KerningValues.end(), key,
            [](const KerningPair& a, const KerningPair& b) { return a.first < b.first; });
        if (it == m_KerningValues.end() || it->first != key.first)
            return false;
        amount = it->second;
        return true;
    }

    void FontImpl::AwakeFromLoad(int32_t mode)
    {
        // Only a scale still waiting for the texture width is negative. It turns positive here, so
        // a second awake does not rescale the glyphs again.
        if (m_PixelScale < 0.0f)
        {
            float width = 1.0f;
            if (Texture* texture = m_Owner->GetFontTexture())
                width = texture->GetDataWidth() > 0 ? float(texture->GetDataWidth()) : 1.0f;
            // With 16 columns and a 256 texel wide texture the scale is 16 / 256 = 0.0625. The
            // quad then becomes 16 by -16 texels, and an advance of 1 becomes 16.
            const float scale = -m_PixelScale / width;
            m_PixelScale = scale;
            for (CharacterInfo& info : m_CharacterRects)
            {
                info.vert = Rectf(0.0f, 0.0f, 1.0f / scale, -1.0f / scale);
                info.advance /= scale;
            }
            // The line spacing was in cells like the advances and needs the same conversion.
            m_Owner->m_LineSpacing /= scale;
        }
        // Has to follow the rescaling above, since the lookup set holds copies of the entries.
        RebuildLookupSet();
        if (IsDynamic())
        {
            // SetupDynamicFont is thus entered with at least one name in the list.
            if (m_FontNames.empty())
            {
                LUDEX_LOG_ERROR_OBJECT(m_Owner->GetInstanceID(), "Font does not contain font names!");
                m_FontNames.push_back(core::string("Arial"));
            }
            SetupDynamicFont();
            ResetCachedTexture();
            // Mode 0 and modes with bit 1 set run the callback; another even mode, such as 2, goes
            // on to the plain refresh at the end. When bit 1 is set the meshes are left alone.
            if (mode == 0 || (mode & 1) != 0)
            {
                // The scripts it runs may destroy the font and this with it: nothing of either is touched after.
                const bool refresh = (mode & 1) == 0;
                InvokeTextureRebuiltCallback();
                if (refresh)
                    RefreshAllTextMeshes();
                return;
            }
        }
        // Reached by non-dynamic fonts, and by dynamic ones whose mode skipped the callback.
        if ((mode & 1) == 0)
            m_Owner->RefreshTextMeshes();
    }

    // ---------------------------------------------------------------------------------------------
    // Glyph cache and packing

    namespace
    {
        // The top of the format stack while glyphs are requested.
        struct GlyphRequestFormat
        {
            int32_t size;
            int32_t style;
        };

        // An opening change pushes a copy of the current format with its own part altered, so a
        // closing change only has to pop to restore what was there before. The bottom entry, the
        // caller's size and style, is never popped, so surplus closing changes do no harm.
        void ApplyRequestFormat(dynamic_array<GlyphRequestFormat>& stack, const FormatChange& change)
        {
            if (change.flags & TextFormatting::kFormatClose)
            {
                if (stack.size() > 1)
                    stack.pop_back();
                return;
            }
            GlyphRequestFormat top = stack.back();
            if (change.flags & TextFormatting::kFormatBold)
                top.style |= kStyleBold;
            if (change.flags & TextFormatting::kFormatItalic)
                top.style |= kStyleItalic;
            if (change.flags & TextFormatting::kFormatSize)
                top.size = change.size;
            stack.push_back(top);
        }
    }

    // Makes sure the glyphs for a text are in the texture, and returns false when the texture
    // cannot be prepared or enlarged. It gathers the distinct keys, adds those missing, and on a
    // full texture clears it and starts over with the keys of this request plus the glyphs already
    // used this frame. A rebuild can end in a script callback that destroys this object, so
    // callers must check the font before using it again.
    bool FontImpl::CacheFontForText(const uint16_t* text, int32_t count, int32_t size, uint32_t style,
        const dynamic_array<FormatChange>* changes, float scale)
    {
        if (!IsDynamic())
            return true;
        // Zero, negative, infinite and NaN scales become 1: the padding is divided by the scale
        // later, and a NaN would break the ordering of the keys.
        if (!(scale > 0.0f) || !std::isfinite(scale))
            scale = 1.0f;
        // A material may still name a texture that is gone.
        if (m_Owner->GetFontTexture() == nullptr && !ResetCachedTexture())
            return false;

        // A std::set removes repeated characters and keeps its iterators valid on insertion, which
        // matters because keys are added below while the set is being walked.
        std::set<CharacterInfo, CharacterInfoKeyLess> request;
        double requestedArea = 0.0;
        int32_t largestSize = 0;
        auto addKey = [&](const CharacterInfo& key) {
            if (request.insert(key).second)
            {
                // The square of the size is a rough measure of the glyph's area, counted once per
                // distinct key.
                requestedArea += double(key.size) * key.size;
                largestSize = std::max(largestSize, key.size);
            }
        };

        dynamic_array<GlyphRequestFormat> stack(kMemTempAlloc);
        stack.push_back(GlyphRequestFormat{size, int32_t(style)});
        size_t nextChange = 0;
        for (int32_t i = 0; i < count; ++i)
        {
            // Applies the changes due at this position and steps over their markup, so the tags
            // request no glyphs. With "<b>Hi", a change at 0 that skips 3 moves i to 3, and "H" is
            // the first character requested, in bold. Adjacent tags are handled by the same loop.
            while (changes && nextChange < changes->size() && (*changes)[nextChange].startIndex <= i)
            {
                const FormatChange& change = (*changes)[nextChange++];
                ApplyRequestFormat(stack, change);
                i += std::max(change.skipLength, 0);
            }
            // Markup at the end of the text can move i to the end or past it.
            if (i >= count)
                break;
            CharacterInfo key;
            key.index = uint32_t(ConvertCharacter(text[i]));
            int32_t keySize = stack.back().size == 0 ? m_Owner->m_FontSize : stack.back().size;
            key.size = std::min(keySize, kMaxFontSize);
            key.style = stack.back().style;
            key.scale = scale;
            addKey(key);
        }

        const int32_t frame = CurrentFrameCount();
        bool firstFailure = true, added = false, rebuilt = false;
        for (auto it = request.begin(); it != request.end();)
        {
            // Adds the start offset back, turning the table index into a character again: index 33
            // with an offset of 32 gives 65. Characters below 32 are control characters and are
            // passed over without a glyph.
            const uint32_t character = (it->index + uint32_t(m_AsciiStartOffset)) & 0xFFFFu;
            if (character < 32 || HasCharacterInTexture(character, it->size, uint32_t(it->style), nullptr, it->scale))
            {
                ++it;
                continue;
            }
            if (AddCharacterToTexture(character, it->size, uint32_t(it->style), it->scale))
            {
                added = true;
                ++it;
                continue;
            }
            // The texture is full.
            const uint32_t limit = 4096;
            // The largest requested glyph in pixels, rounded. largestSize is captured by
            // reference, so glyphs added to the request further down are taken into account.
            auto glyphPixels = [&] {
                return FloatToIntSaturated(float(std::floor(double(largestSize) * scale + 0.5)));
            };
            // The first failure may only mean that the texture is full of glyphs no longer in use.
            // The texture then grows just as far as the estimate demands, possibly not at all;
            // each later failure enlarges it.
            if (firstFailure)
            {
                firstFailure = false;
                double usedArea = 0.0;
                // The glyphs drawn this frame are kept, the largest of them included.
                for (const CharacterInfo& used : m_LookupSet)
                {
                    usedArea += double(used.size) * used.size;
                    if (used.lastUsedInFrame == frame)
                        addKey(used);
                }
                // Density is the summed squared size that the full texture held per texel. A 256
                // by 256 texture holding 32768 has 0.5; a request of 100000 then needs 200000
                // texels, 220000 with the tenth added, and the texture grows to 512 by 512. With
                // nothing cached, a density of 2 is assumed.
                const double density = usedArea > 0.0 ? usedArea / (double(m_TexWidth) * double(m_TexHeight)) : 2.0;
                const double needed = std::floor(requestedArea / density * 1.1 + 0.5);
                // Past the limit the reset below fails anyway.
                while (double(m_TexWidth) * double(m_TexHeight) < needed && m_TexWidth <= limit && m_TexHeight <= limit)
                    GrowTexture(glyphPixels());
            }
            else
                GrowTexture(glyphPixels());
            // Applies the new size and empties the glyph table. Failure here, for instance beyond
            // the size limit, is what ends the repeated growing.
            if (!ResetCachedTexture())
                return false;
            rebuilt = true;
            // The reset also dropped the glyphs added earlier in this loop, so the walk restarts
            // at the first key.
            it = request.begin();
        }

        if (added)
        {
            if (Texture2D* texture = dynamic_cast<Texture2D*>(m_Owner->GetFontTexture()))
                texture->UploadTexture();
        }
        if (rebuilt)
        {
            // Other texts still use the uvs of the old texture and are laid out again. Should that
            // lead to another rebuild of this font, the nested call sees a depth above zero and
            // leaves the callback to the outermost one. After the callback no member may be
            // touched.
            ++m_RebuildDepth;
            m_Owner->RefreshTextMeshes();
            --m_RebuildDepth;
            if (m_RebuildDepth == 0)
                InvokeTextureRebuiltCallback();
        }
        return true;
    }

    // Tests a rectangle in cell coordinates against the cell's bounds and the rectangles placed in
    // it. Edges are half-open: a rectangle starting at x = 10 may touch one that covers 0 to 10.
    bool FontImpl::IsRectFree(const PackedRect& r) const
    {
        if (r.x < 0 || r.y < 0 || int64_t(r.x) + r.width > int64_t(m_CellSize) ||
            int64_t(r.y) + r.height > int64_t(m_CellSize))
            return false;
        for (const PackedRect& p : m_PlacedRects)
        {
            if (r.x < p.x + p.width && p.x < r.x + r.width && r.y < p.y + p.height && p.y < r.y + r.height)
                return false;
        }
        return true;
    }

    // Moves a free rectangle left, then up, as far as it stays free, as one-texel steps would: to the
    // far edge of the nearest placed rectangle in its way, or to 0. Found in one pass each: the steps
    // cost a pass over the placed rectangles per texel.
    void FontImpl::SlideLeftThenUp(PackedRect& rect) const
    {
        // A rectangle that a step onto x' meets spans x' in (p.x - width, p.x + p.width): those wholly
        // behind rect stop it at their far edge; none can contain rect's own place, which is free.
        int64_t x = 0;
        for (const PackedRect& p : m_PlacedRects)
        {
            const int64_t edge = int64_t(p.x) + p.width;
            // Two widths that add up to less than 2 leave no whole-texel position at which the
            // rectangles would overlap, so such a pair does not stop the slide. Otherwise, a
            // rectangle at x = 25 whose rows meet one covering 0 to 10 moves to x = 10.
            if (rect.y < p.y + p.height && p.y < rect.y + rect.height && edge <= rect.x &&
                int64_t(p.width) + rect.width >= 2)
                x = std::max(x, edge);
        }
        rect.x = int32_t(x);
        // The vertical pass uses the new x, because the rectangles in the way depend on the column
        // reached.
        int64_t y = 0;
        for (const PackedRect& p : m_PlacedRects)
        {
            const int64_t edge = int64_t(p.y) + p.height;
            if (rect.x < p.x + p.width && p.x < rect.x + rect.width && edge <= rect.y &&
                int64_t(p.height) + rect.height >= 2)
                y = std::max(y, edge);
        }
        rect.y = int32_t(y);
    }

    // Starts an empty cell. Clearing the set invalidates m_SearchPosition, so it must be set again
    // after the first position is inserted.
    void FontImpl::ResetPacking()
    {
        m_FreePositions.clear();
        m_FreePositions.insert(std::make_pair(0, 0));
        m_PlacedRects.clear();
        m_SearchPosition = m_FreePositions.begin();
    }

    // Changes only the planned sizes; ResetCachedTexture has to follow before glyphs are added, as
    // the real texture and the packing still have the old ones. The shorter side doubles, the
    // height when both are equal: 256 by 256, 256 by 512, 512 by 512.
    void FontImpl::GrowTexture(int32_t glyphSize)
    {
        if (m_TexWidth < m_TexHeight)
            m_TexWidth *= 2;
        else
            m_TexHeight *= 2;
        // A cell should span at least four glyphs: 50 pixels ask for 200, rounded up to 256. The
        // cell does not exceed the texture width.
        const uint32_t wanted = NextPowerOfTwoAtLeast(uint64_t(std::max(glyphSize, 0)) * 4);
        m_CellSize = std::min(m_TexWidth, std::max(m_CellSize, wanted));
    }

    // Renders one glyph, packs it, copies its pixels and records it. Returns false only when it
    // cannot be placed, in which case nothing is recorded and the caller has to make room. Pixels
    // reach only the CPU image; the upload is left to the caller.
    bool FontImpl::AddCharacterToTexture(uint32_t character, int32_t size, uint32_t style, float scale)
    {
        RenderedGlyph glyph;
        // The default style affects only the drawing. The entry is stored under the style
        // requested, which is the one lookups use.
        RenderCharacter(character, size, style | m_DefaultStyle, scale, glyph);
        int32_t width = glyph.width, rows = glyph.rows, pitch = glyph.pitch;
        // An unusable bitmap becomes an empty glyph without an advance. It is still recorded
        // below, so the next request finds it instead of rendering it again. A glyph that merely
        // has no pixels, such as a space, keeps its advance.
        if ((!glyph.bitmap && int64_t(width) * rows != 0) || width < 0 || rows < 0 || pitch < width)
        {
            width = rows = pitch = 0;
            glyph.bitmap = nullptr;
            glyph.advance = 0.0f;
        }
        float advance = glyph.advance;
        // Rounds halves up, so 7.5 becomes 8.
        if (m_ShouldRoundAdvanceValue)
            advance = std::floor(advance + 0.5f);

        std::vector<uint8_t> compact;
        bool flipped = false;
        // Wide glyphs are stored on their side, so the packer sees none wider than tall. Column i
        // becomes row width - 1 - i and row j becomes column rows - 1 - j: in a glyph 3 wide and 2
        // high, the top left pixel goes to row 2, column 1, the last byte. The flipped flag passes
        // this on to whoever builds the quad.
        if (glyph.bitmap && width > rows)
        {
            compact.resize(size_t(width) * size_t(rows));
            for (int32_t j = 0; j < rows; ++j)
                for (int32_t i = 0; i < width; ++i)
                    compact[size_t(width - 1 - i) * size_t(rows) + size_t(rows - 1 - j)] =
                        glyph.bitmap[size_t(j) * size_t(pitch) + size_t(i)];
            std::swap(width, rows);
            pitch = width;
            flipped = true;
        }
        else if (glyph.bitmap && pitch > width)
        {
            // Drops the unused bytes at the end of each row, because the copy into the texture
            // steps through the source by width.
            compact.resize(size_t(width) * size_t(rows));
            for (int32_t j = 0; j < rows; ++j)
                std::memcpy(compact.data() + size_t(j) * size_t(width), glyph.bitmap + size_t(j) * size_t(pitch),
                    size_t(width));
            pitch = width;
        }
        const uint8_t* pixels = compact.empty() ? glyph.bitmap : compact.data();

        // Stored spacing and padding beyond any glyph's needs are kept in range.
        const int32_t padding = std::clamp(m_CharacterPadding, 0, kMaxGlyphPadding);
        const int32_t spacing = std::clamp(m_CharacterSpacing, 0, kMaxGlyphPadding);
        Rectf vert = glyph.vert;
        // Padding is in texels while the quad is unscaled, hence the division. The height is
        // negative, so raising y by p and subtracting 2p from the height extends the quad on both
        // sides, matching the padded uv.
        const float p = float(padding) / scale;
        vert.x -= p;
        vert.y += p;
        vert.width += 2.0f * p;
        vert.height -= 2.0f * p;

        // Spacing is reserved once per axis and stays outside the uv. A glyph 10 wide with padding
        // 2 and spacing 1 takes 15 texels in the packing, of which the uv covers 14.
        PackedRect rect{0, 0, width + spacing + 2 * padding, rows + spacing + 2 * padding};
        const uint32_t cellsPerRow = m_TexWidth / std::max(m_CellSize, 1u);
        const uint64_t cellCount = uint64_t(cellsPerRow) * (m_TexHeight / std::max(m_CellSize, 1u));
        // Every cell has the same size: a glyph that an empty cell cannot hold fits in none, so the
        // cells are not walked one by one (millions of them for a tiny cell in a large texture).
        if (int64_t(rect.width) > int64_t(m_CellSize) || int64_t(rect.height) > int64_t(m_CellSize))
            return false;
        bool found = false;
        while (!found)
        {
            // Searching resumes where the last glyph was placed and wraps round to the beginning
            // once; when it already started there, a second pass would find nothing new.
            const bool fromFirst = m_SearchPosition == m_FreePositions.begin();
            for (auto it = m_SearchPosition; it != m_FreePositions.end() && !found; ++it)
            {
                rect.x = it->first;
                rect.y = it->second;
                if (IsRectFree(rect))
                {
                    found = true;
                    m_SearchPosition = it;
                }
            }
            if (!found && !fromFirst)
            {
                for (auto it = m_FreePositions.begin(); it != m_FreePositions.end() && !found; ++it)
                {
                    rect.x = it->first;
                    rect.y = it->second;
                    if (IsRectFree(rect))
                    {
                        found = true;
                        m_SearchPosition = it;
                    }
                }
            }
            if (found)
                break;
            // Moves on to the next cell, or reports the texture as full after the last one. The
            // glyph is known to fit an empty cell, so the next round succeeds. Cells left behind
            // are not searched again until the texture is reset.
            if (uint64_t(m_CellIndex) + 1 >= cellCount)
                return false;
            ++m_CellIndex;
            ResetPacking();
        }
        SlideLeftThenUp(rect);
        m_PlacedRects.push_back(rect);
        // The position used is removed, and the search goes on from the one after it. That may be
        // the end of the set, in which case the next search wraps round.
        m_SearchPosition = m_FreePositions.erase(m_SearchPosition);
        // The corners to the right and below become the new candidates, if still inside the cell.
        // A rectangle 15 by 20 at (0, 0) leaves (15, 0) and (0, 20).
        if (int64_t(rect.x) + rect.width < int64_t(m_CellSize))
            m_FreePositions.insert(std::make_pair(rect.x + rect.width, rect.y));
        if (int64_t(rect.y) + rect.height < int64_t(m_CellSize))
            m_FreePositions.insert(std::make_pair(rect.x, rect.y + rect.height));

        // Cells are numbered row by row, which relies on the texture width being a whole multiple
        // of the cell size. With 256 texel cells in a width of 1024, cell 5 has origin 1280: x =
        // 1280 % 1024 = 256, and y = 1 * 256.
        const uint64_t cellOrigin = uint64_t(m_CellSize) * uint64_t(m_CellIndex);
        const int32_t x = rect.x + int32_t(cellOrigin % m_TexWidth);
        const int32_t y = rect.y + int32_t((cellOrigin / m_TexWidth) * m_CellSize);

        if (pixels)
        {
            Texture2D* texture = dynamic_cast<Texture2D*>(m_Owner->GetFontTexture());
            ImageReference image;
            // The copy writes one byte per pixel by raw row pointer, so both the format and the
            // bounds are checked first.
            if (texture && texture->GetWritableImageReference(&image, 0, 0) && image.format == kTexFormatAlpha8 &&
                x + padding + width <= image.width && y + padding + rows <= image.height)
            {
                for (int32_t j = 0; j < rows; ++j)
                    std::memcpy(image.GetRow(y + padding + j) + x + padding, pixels + size_t(j) * size_t(width),
                        size_t(width));
            }
        }

        const float texWidth = float(m_TexWidth), texHeight = float(m_TexHeight);
        // The uv starts at the far edge of the padded glyph and runs back with a negative height.
        // For y = 0, 12 rows and no padding in a height of 256, it starts at 0.046875 and ends at
        // 0.
        const Rectf uv(float(x) / texWidth, float(y + rows + 2 * padding) / texHeight,
            float(width + 2 * padding) / texWidth, -float(rows + 2 * padding) / texHeight);
        AddCharacterInfo(uv, vert, character, flipped, size == 0 ? m_Owner->m_FontSize : size, int32_t(style), advance,
            scale);
        return true;
    }

    // Appends to the table and inserts a copy at its sorted place in the lookup set; a key already
    // present there keeps its first entry.
    void FontImpl::AddCharacterInfo(const Rectf& uv, const Rectf& vert, uint32_t character, bool flipped, int32_t size,
        int32_t style, float advance, float scale)
    {
        CharacterInfo info;
        info.index = character - uint32_t(m_AsciiStartOffset);
        info.uv = uv;
        info.vert = vert;
        info.advance = advance;
        info.size = size;
        info.style = style;
        info.scale = scale;
        // A new glyph counts as used in this frame, so a rebuild later in the same frame requests
        // it again.
        info.lastUsedInFrame = CurrentFrameCount();
        info.flipped = flipped;
        m_CharacterRects.push_back(info);
        const auto it = std::lower_bound(m_LookupSet.begin(), m_LookupSet.end(), info, CharacterInfoKeyLess());
        if (it == m_LookupSet.end() || CharacterInfoKeyLess()(info, *it))
            m_LookupSet.insert(it, info);
    }

    // Empties the glyph cache and prepares a blank texture of the planned size. Previously
    // returned uvs are invalid afterwards, and refreshing the meshes is the caller's task. Returns
    // true at once for non-dynamic fonts.
    bool FontImpl::ResetCachedTexture()
    {
        if (!IsDynamic())
            return true;
        uint32_t limit = 4096;
        if (GetGraphicsCaps().maxTextureSize > 0)
            limit = std::min(limit, uint32_t(GetGraphicsCaps().maxTextureSize));
        if (m_TexWidth > limit || m_TexHeight > limit)
        {
            LUDEX_LOG_ERROR_OBJECT(m_Owner->GetInstanceID(),
                "Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single "
                "texture (max size %i). Try using less text or a smaller font size.",
                m_Owner->GetName(), int(limit));
            // The sides are brought back to the limit so that a later call passes this check; the
            // glyph table is still untouched at this point.
            m_TexWidth = m_TexHeight = limit;
            return false;
        }
        // From here on the cache is empty, even if a later step fails and false is returned.
        m_CharacterRects.clear();
        m_LookupSet.clear();

        Texture2D* texture = dynamic_cast<Texture2D*>(m_Owner->GetFontTexture());
        if (!texture)
            return false;
        // Glyphs are written into the CPU image and uploaded once per request.
        texture->SetIsReadable(true);
        const GfxDeviceRenderer renderer = IsNullGfxDevice() ? GfxDeviceRenderer(0) : GetGfxDevice().GetRenderer();
        // On these renderers the texture is created anew each time; on others it is reused while
        // its size and format still match.
        const bool alwaysRecreate = renderer == GfxDeviceRenderer(16) || renderer == GfxDeviceRenderer(8) ||
            renderer == GfxDeviceRenderer(11) || renderer == GfxDeviceRenderer(17);
        const SharedTextureData* data = texture->GetSharedTextureData();
        if (alwaysRecreate || !data || texture->GetDataWidth() != int(m_TexWidth) ||
            texture->GetDataHeight() != int(m_TexHeight) || texture->GetTextureFormat() != kTexFormatAlpha8)
        {
            if (!texture->InitTexture(int(m_TexWidth), int(m_TexHeight), kTexFormatAlpha8, 0, 1, 1))
                return false;
        }
        ImageReference image;
        if (!texture->GetWritableImageReference(&image, 0, 0))
            return false;
        // Clears one byte per pixel. Leftovers of old glyphs would otherwise show in the padding
        // and spacing, which glyph copies do not overwrite.
        for (int32_t row = 0; row < image.height; ++row)
            std::memset(image.GetRow(row), 0, size_t(image.width));
        texture->UploadTexture();

        ResetPacking();
        m_CellIndex = 0;
        // The cell spans at least eight times the font size, rounded up to a power of two, as far
        // as the texture width allows: size 40 gives 320 and then 512. A larger cell chosen by
        // GrowTexture is kept.
        const uint32_t wanted = NextPowerOfTwoAtLeast(uint64_t(std::max(m_Owner->m_FontSize, 0)) * 8);
        m_CellSize = std::min(m_TexWidth, std::max(m_CellSize, wanted));
        return true;
    }

    void FontImpl::InvokeTextureRebuiltCallback()
    {
        // Without a script object there is nobody to call, so the callback is skipped.
        ScriptingObjectPtr wrapper = m_Owner->GetCachedScriptingObject();
        if (!wrapper)
            return;
        ScriptingMethodPtr method = GetTextRenderingScriptingClasses().font_InvokeTextureRebuilt_Internal;
        if (!method)
            return;
        ScriptingInvocation invocation(method);
        invocation.AddObject(wrapper);
        invocation.logContextInstanceID = m_Owner->GetInstanceID();
        // A method taking other arguments (the generated placeholder) is not called.
        if (!invocation.Check())
            return;
        ScriptingExceptionPtr exception = nullptr;
        // Stays the last statement: the script may destroy the font, and this object with it.
        invocation.Invoke(&exception);
    }

    // ---------------------------------------------------------------------------------------------
    // Font

    Font::Font(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode)
    {
        // The font owns this object, which keeps a pointer back to it. It is deleted in
        // WillDestroy or, failing that, in the destructor.
        m_Impl = LUDEX_NEW(FontImpl, kMemFont)(this);
    }

    Font::~Font()
    {
        if (m_Impl)
            LUDEX_DELETE(m_Impl, kMemFont);
    }

    void Font::WillDestroy()
    {
        if (m_Impl)
            LUDEX_DELETE(m_Impl, kMemFont);
        // Keeps the destructor from deleting it a second time. From now on m_Impl is null, which
        // is why the other methods test it.
        m_Impl = nullptr;
        Super::WillDestroy();
    }

    void Font::Reset()
    {
        Super::Reset();
        m_LineSpacing = 0.1f;
        if (m_Impl)
        {
            // Tracking multiplies the advances, so 1 leaves them as they are; with 0 each
            // character would look missing to GetCharacterCountThatFits.
            m_Impl->m_Tracking = 1.0f;
            m_Impl->m_AsciiStartOffset = 0;
            m_Impl->m_ConvertCase = 0;
        }
    }

    void Font::AwakeFromLoad(int32_t awakeMode)
    {
        Super::AwakeFromLoad(awakeMode);
        // Comes last, since it may run scripts that destroy this font.
        if (m_Impl)
            m_Impl->AwakeFromLoad(awakeMode);
    }

    template<class TransferFunction>
    void Font::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(5);
        if (!m_Impl)
            return;
        // Remapping is concerned only with references to other objects, so the plain values are
        // not visited.
        if (transfer.IsRemapPPtrTransfer())
        {
            transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
            transfer.Transfer(m_Texture, "m_Texture");
            transfer.Transfer(m_Impl->m_FallbackFonts, "m_FallbackFonts");
            return;
        }
        transfer.Transfer(m_LineSpacing, "m_LineSpacing");
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        if constexpr (TransferFunction::kIsReading)
        {
            // Here the stored line spacing is lower by one: 0.1 becomes 1.1. This must happen
            // before FontImpl::Transfer, which may derive the descent from it.
            if (transfer.IsOldVersion(1))
                m_LineSpacing += 1.0f;
        }
        // The size is stored as a float but kept as an int; reading goes through the saturating
        // conversion because stored data can hold any float.
        float fontSize = float(m_FontSize);
        transfer.Transfer(fontSize, "m_FontSize", 1);
        if constexpr (TransferFunction::kIsReading)
            m_FontSize = FloatToIntSaturated(fontSize);
        transfer.Transfer(m_Texture, "m_Texture", 1);
        transfer.Align();
        m_Impl->Transfer(transfer, m_FontSize, m_LineSpacing);
    }
    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(Font)

    bool Font::HasCharacter(int32_t character)
    {
        if (!m_Impl)
            return false;
        // A dynamic font renders on demand, so this accepts everything above the control
        // characters without looking for a glyph. Other fonts are looked up at their own size.
        if (IsDynamic())
            return character > 31;
        return m_Impl->HasCharacterInTexture(uint32_t(character), 0, 0, nullptr, 1.0f);
    }

    // Reports only glyphs already in the texture and does not render any; a dynamic font needs
    // CacheFontForText first. On failure info is left unchanged. The index reported is the
    // character itself, without case conversion or start offset, and a size of 0 is returned as 0.
    bool Font::GetCharacterInfo(uint16_t character, ScriptCharacterInfo& info, int32_t size, int32_t style)
    {
        if (!m_Impl || !m_Impl->HasCharacterInTexture(character, size, uint32_t(style), nullptr, 1.0f))
            return false;
        bool flipped = false;
        m_Impl->GetCharacterRenderInfo(character, size, uint32_t(style), info.vert, info.uv, flipped, nullptr, 1.0f);
        info.index = character;
        info.advance = m_Impl->GetCharacterAdvance(character, size, uint32_t(style), nullptr, 1.0f);
        info.size = size;
        info.style = style;
        info.flipped = flipped;
        return true;
    }

    // The stored texture when it is live, else the default material's "_MainTex".
    int32_t Font::GetTextureInstanceID() const
    {
        if (Texture* texture = m_Texture)
            return texture->GetInstanceID();
        const Material* material = PPtr<Material>::FromInstanceID(m_DefaultMaterial.instanceID);
        // An ID of 0 means no texture; GetFontTexture resolves whatever ID it gets here.
        if (material == nullptr)
            return 0;
        static const FastPropertyName s_MainTex("_MainTex");
        const auto& textures = material->GetSavedProperties().m_TexEnvs;
        const auto found = textures.find(s_MainTex.index);
        return found != textures.end() ? found->second.m_Texture : 0;
    }

    Texture* Font::GetFontTexture() const
    {
        return PPtr<Texture>::FromInstanceID(GetTextureInstanceID());
    }

    void Font::RefreshTextMeshes()
    {
        RefreshAllTextMeshes();
    }

    // A free function that uses no font, so FontImpl::AwakeFromLoad can call it after the script
    // callback may have destroyed its own. The generators are cleared before the meshes are laid
    // out again.
    void RefreshAllTextMeshes()
    {
        ClearTextMeshGenerators();
        dynamic_array<Object*> meshes(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<TextRenderingPrivate::TextMesh>(), meshes);
        for (Object* mesh : meshes)
            static_cast<TextRenderingPrivate::TextMesh*>(mesh)->ApplyToMesh();
    }

    // Resets the fonts first and ignores individual failures, so one font does not hold up the
    // rest. The glyphs come back when text is next cached. The script callback is not run here.
    void RebuildAllDynamicFontTextures()
    {
        dynamic_array<Object*> fonts(kMemTempAlloc);
        Object::FindObjectsOfType(TypeOf<Font>(), fonts);
        for (Object* object : fonts)
        {
            if (FontImpl* impl = static_cast<Font*>(object)->GetImpl())
                impl->ResetCachedTexture();
        }
        // Once for all fonts: the meshes are laid out after every texture is new.
        RefreshAllTextMeshes();
    }

    Font* GetBuiltinDefaultFont()
    {
        BuiltinResourceManager* manager = GetBuiltinResourceManager();
        // The resource is looked up by ID first, so it is only fetched when it exists; otherwise
        // the caller gets null and must handle it.
        if (!manager || manager->FindResourceInstanceID(TypeOf<Font>(), "Arial.ttf") == 0)
            return nullptr;
        return manager->GetResource<Font>("Arial.ttf");
    }
}
