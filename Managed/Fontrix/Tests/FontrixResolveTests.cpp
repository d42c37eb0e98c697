// Text element resolution: characters tied to glyphs of the font asset, its fallbacks or the missing
// glyph, case styles applied, materials counted per reference, and the records and buffers sized.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Managed/Fontrix/FontrixText.h"
#include "Managed/Fontrix/Tests/FontrixFontAssetFuzzInput.h"
#include "Managed/Fontrix/Tests/FontrixTagValueFuzzInput.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"

using Fontrix::FNX_FontAsset;

namespace
{
    // Feeds short source strings to a quiet text object and reads the outcome from its character
    // records, material references and mesh buffers. A test picks a font asset with Use, then
    // calls Resolve, which fills those tables and returns the character count. The same text
    // object serves several Resolve calls within a test, so buffer sizes and logged warnings carry
    // over from one call to the next, and some tests depend on that.
    class FontrixResolveTest : public UiEventTests::UiEventTest
    {
    protected:
        void SetUp() override
        {
            UiEventTest::SetUp();
            // A skip raised in the base SetUp returns from that function alone, so this one has to
            // stop by itself before it creates managed objects.
            if (IsSkipped())
                return;
            text = ostrel::New<FontrixFuzz::QuietText>();
        }
        // The asset is built with just the characters listed, which lets a test decide what counts
        // as missing.
        static FNX_FontAsset* DejaVu(const char* file, const char32_t* characters)
        {
            FontAssetBuilder::Request request;
            request.trueTypePath = std::string(FontAssetBuilder::kDejaVuFolder) + file;
            request.name = file;
            request.characters = characters;
            FNX_FontAsset* asset = FontAssetBuilder::Make(request);
            EXPECT_NE(nullptr, asset) << file;
            return asset;
        }
        // Font asset and material are set together, because material reference 0 is compared with
        // the font's own material.
        void Use(FNX_FontAsset* font)
        {
            text->m_fontAsset = font;
            text->m_sharedMaterial = font->m_material;
        }
        int32_t Resolve(const std::u16string& source)
        {
            // The buffer is kept in a member, since resolving may write replacements into it that
            // a test wants to see.
            buffer = FontrixFuzz::InputBuffer(source);
            return text->ResolveTextElements(buffer, false);
        }
        const Fontrix::FNX_CharacterInfo& Record(int32_t i) { return (*text->m_textInfo->characterInfo)[i]; }
        // The log is not cleared between calls, so this is a running total for the test.
        int32_t Warnings()
        {
            const auto messages = m_Log.Messages();
            return int32_t(std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
                return m.find("was not found") != std::string::npos;
            }));
        }

        FontrixFuzz::QuietText* text = nullptr;
        ostrel::Array<Fontrix::FNX_InputChar>* buffer = nullptr;
    };
}

TEST_F(FontrixResolveTest, CharactersTagsAndEmptyTextCount)
{
    Use(DejaVu("DejaVuSans.ttf", U"abAB <>/"));
    // With rich text off, the tags of "a<b>b</b>" count as text: 1 + 3 + 1 + 4 = 9 characters.
    // "a<B b" has no closing bracket, so it stays plain text of 5 characters.
    struct Case
    {
        const char16_t* source;
        bool richText;
        int32_t count;
        bool bold;
    } cases[] = {
        {u"", true, 0, false},
        {u"a<b>b</b>", true, 2, true},
        {u"a<b>b</b>", false, 9, false},
        {u"<b>", true, 0, true},
        {u"a<B b", true, 5, false},
    };
    for (const Case& c : cases)
    {
        text->m_richText = c.richText;
        EXPECT_EQ(c.count, Resolve(c.source))
            << std::string(c.source, c.source + std::char_traits<char16_t>::length(c.source));
        // The flag tells that bold was met somewhere in the text: it is still set after the
        // closing tag.
        EXPECT_EQ(c.bold, text->m_isBold);
        // Even a text without characters keeps its main material and one mesh with buffers.
        EXPECT_EQ(1, text->m_textInfo->materialCount);
        EXPECT_EQ(1, text->m_textInfo->meshInfo->Length());
        EXPECT_NE(nullptr, (*text->m_textInfo->meshInfo)[0].vertices.Get());
    }
    text->m_richText = true;
    Resolve(u"ab");
    EXPECT_EQ(u'b', Record(1).character);
    EXPECT_EQ(1, Record(1).index);
    EXPECT_EQ(text->m_fontAsset.Get(), Record(1).fontAsset.Get());
    EXPECT_EQ('b', int32_t(static_cast<Fontrix::FNX_Character*>(Record(1).textElement.Get())->m_unicode));
}

TEST_F(FontrixResolveTest, CaseStylesChangeTheCodeLookedUp)
{
    Use(DejaVu("DejaVuSans.ttf", U"aAbB"));
    // Styles 16 and 32 both look up the upper-case code, 8 the lower-case one; the last row gets
    // there by a tag with no style set.
    struct Case
    {
        int32_t style;
        const char16_t* source;
        const char16_t* resolved;
    } cases[] = {
        {16, u"aB", u"AB"},
        {32, u"aB", u"AB"},
        {8, u"aB", u"ab"},
        {8 | 16, u"aB", u"AB"},  // upper case wins
        {0, u"<uppercase>a</uppercase>b", u"Ab"},
    };
    for (const Case& c : cases)
    {
        text->m_fontStyle = c.style;
        const std::u16string expected = c.resolved;
        // Stops on a wrong count, since the records past it would not belong to this text.
        ASSERT_EQ(int32_t(expected.size()), Resolve(c.source));
        for (int32_t i = 0; i < int32_t(expected.size()); ++i)
            EXPECT_EQ(expected[size_t(i)], Record(i).character) << c.style;
    }
}

TEST_F(FontrixResolveTest, MissingCharactersBecomeTheMissingGlyphOrASpace)
{
    // This font has neither the two ideographs nor a box glyph, so a space is what remains as
    // replacement.
    Use(DejaVu("DejaVuSans.ttf", U"a "));
    ASSERT_EQ(3, Resolve(u"a\u4E00\u4E01"));
    EXPECT_EQ(u' ', Record(1).character);
    EXPECT_EQ(int32_t(' '), (*buffer)[1].unicode) << "written back into the input";
    EXPECT_EQ(2, Warnings());
    EXPECT_TRUE(m_Log.Contains(
        "The character with Unicode value \\u4E00 was not found in the font asset or any of "
        "its fallbacks; it was replaced by a space."))
        << "the code point in hexadecimal";
    // Three characters were resolved, but only the "a" adds to the count.
    EXPECT_EQ(1, (*text->m_materialReferences)[0].referenceCount) << "the spaces are not counted";

    Use(DejaVu("DejaVuSans.ttf", U"a \u25A1"));
    ASSERT_EQ(2, Resolve(u"a\u4E00"));
    EXPECT_EQ(u'\u25A1', Record(1).character);
    // Still the two warnings of the first half, as the log was not cleared.
    EXPECT_EQ(2, Warnings()) << "no warning for a replacement that was found";
}

TEST_F(FontrixResolveTest, FallbackCharactersTakeTheirFontsMaterial)
{
    FNX_FontAsset* main = DejaVu("DejaVuSans.ttf", U"a");
    FNX_FontAsset* other = DejaVu("DejaVuSerif.ttf", U"x");
    if (main->m_fallbackFontAssetTable.Get() == nullptr)
        main->m_fallbackFontAssetTable = ostrel::New<System::Collections::Generic::List<FNX_FontAsset*>>();
    main->m_fallbackFontAssetTable->Add(other);
    Use(main);
    // The middle character is found in the fallback alone, so the text must switch to the other
    // font and back.
    ASSERT_EQ(3, Resolve(u"axa"));
    EXPECT_EQ(main, Record(0).fontAsset.Get());
    EXPECT_EQ(other, Record(1).fontAsset.Get());
    EXPECT_EQ(other->m_material.Get(), Record(1).material.Get());
    EXPECT_EQ(1, Record(1).materialReferenceIndex);
    EXPECT_EQ(main, Record(2).fontAsset.Get()) << "the fallback ends with its character";
    EXPECT_EQ(0, Record(2).materialReferenceIndex);
    ASSERT_EQ(2, text->m_textInfo->materialCount);
    ASSERT_EQ(2, text->m_textInfo->meshInfo->Length());
    // The reference added for the fallback also remembers the main material it stands in for.
    const Fontrix::FNX_MaterialReference& reference = (*text->m_materialReferences)[1];
    EXPECT_TRUE(reference.isFallbackMaterial);
    EXPECT_EQ(main->m_material.Get(), reference.fallbackMaterial.Get());
    EXPECT_EQ(2, (*text->m_materialReferences)[0].referenceCount);
    EXPECT_EQ(1, reference.referenceCount);
}

TEST_F(FontrixResolveTest, AReferenceCountsAtMost16383CharactersThenACopyTakesOver)
{
    Use(DejaVu("DejaVuSans.ttf", U"a "));
    // 16,383 quads of 4 vertices fill one mesh with 65,532, so the last "a", at index 16,383, has
    // to open a second reference.
    ASSERT_EQ(16384 + 1, Resolve(std::u16string(16384, u'a') + u" "));
    ASSERT_EQ(2, text->m_textInfo->materialCount);
    EXPECT_EQ(16383, (*text->m_materialReferences)[0].referenceCount);
    // The space after it points to this reference too but is not counted, which leaves 1.
    EXPECT_EQ(1, (*text->m_materialReferences)[1].referenceCount);
    EXPECT_NE(text->m_sharedMaterial.Get(), Record(16383).material.Get());
    EXPECT_EQ(1, Record(16384).materialReferenceIndex) << "the copy stays current";
    EXPECT_GE(text->m_textInfo->characterInfo->Length(), 16385);
    EXPECT_GE((*text->m_textInfo->meshInfo)[0].vertices->Length(), 4 * 16383);

    // A much shorter text shrinks the records; the buffers only with shrinking on.
    text->m_shrinkBuffers = false;
    Resolve(u"aa");
    EXPECT_EQ(256, text->m_textInfo->characterInfo->Length());
    EXPECT_GE((*text->m_textInfo->meshInfo)[0].vertices->Length(), 4 * 16383);
    text->m_shrinkBuffers = true;
    Resolve(u"aa");
    // Two characters shrink the buffer to 4 quads, the power of two above 2.
    EXPECT_EQ(4 * 4, (*text->m_textInfo->meshInfo)[0].vertices->Length());
}

TEST_F(FontrixResolveTest, AGrowingBufferTakesThePowerOfTwoAboveTheCountUpTo1024Characters)
{
    Use(DejaVu("DejaVuSans.ttf", U"a"));
    // The first call creates the buffer with n + 1 = 2 quads; the cases below then grow it, so
    // their counts must rise from row to row.
    Resolve(u"a");
    ASSERT_EQ(4 * 2, (*text->m_textInfo->meshInfo)[0].vertices->Length()) << "made with room for n + 1";
    struct Case
    {
        int32_t characters;
        int64_t quads;
    } cases[] = {
        {5, 8},
        {1024, 2048},  // the power of two above 1,025, not the records' 1,025 + 256
        {2500, 2756},
    };
    // Above 1,024 characters the power of two gives way to a fixed surplus: 2,500 + 256 = 2,756
    // quads.
    for (const Case& c : cases)
    {
        ASSERT_EQ(c.characters, Resolve(std::u16string(size_t(c.characters), u'a')));
        EXPECT_EQ(4 * c.quads, (*text->m_textInfo->meshInfo)[0].vertices->Length()) << c.characters;
    }
}

TEST_F(FontrixResolveTest, MeasuringStopsBeforeTheBuffers)
{
    Use(DejaVu("DejaVuSans.ttf", U"a"));
    text->m_measuring = true;
    EXPECT_EQ(2, Resolve(u"aa"));
    // The flag lasts for one call. Resolving clears it and leaves the parse marked as required, as
    // the buffers were not made.
    EXPECT_FALSE(text->m_measuring);
    EXPECT_TRUE(text->m_parseRequired);
    EXPECT_EQ(nullptr, (*text->m_textInfo->meshInfo)[0].vertices.Get());

    text->m_fontAsset = nullptr;
    EXPECT_EQ(0, Resolve(u"aa")) << "nothing to resolve against";
}

TEST_F(FontrixResolveTest, MaterialTagsBeyondTheReferenceTableGrowIt)
{
    FNX_FontAsset* font = DejaVu("DejaVuSans.ttf", U"a");
    Use(font);
    std::u16string source;
    for (int i = 0; i < 40; ++i)
    {
        const std::string name = "tm" + std::to_string(i);
        const std::u16string wide(name.begin(), name.end());
        // The registry is process-wide: a repeated run finds its materials there.
        const int32_t hash = Fontrix::FNX_TextUtilities::HashString(ostrel::NewString(name.c_str()));
        LudexEngine::Material* registered = nullptr;
        if (!Fontrix::FNX_MaterialReferenceManager::TryGetMaterial(hash, &registered))
            Fontrix::FNX_MaterialReferenceManager::AddFontMaterial(hash,
                ostrel::New<LudexEngine::Material>(font->m_material.Get()));
        // Each tag names another material and is followed by one character, so that each reference
        // gets used.
        source += u"<material=" + wide + u">a";
    }
    // The growth below means something only if the table starts with fewer than the 41 entries
    // needed.
    ASSERT_EQ(32, text->m_materialReferences->Length());
    ASSERT_EQ(40, Resolve(source));
    // The 40 tagged materials come after the font's own, which keeps index 0 though no character
    // uses it; the table doubles from 32 to 64.
    EXPECT_EQ(41, text->m_textInfo->materialCount);
    EXPECT_EQ(64, text->m_materialReferences->Length());
    EXPECT_EQ(40, Record(39).materialReferenceIndex);
    EXPECT_EQ(1, (*text->m_materialReferences)[40].referenceCount);
}
