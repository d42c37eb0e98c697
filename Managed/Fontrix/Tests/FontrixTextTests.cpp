// The text component core: setters compare, store, raise flags and mark the graphic dirty; overflow
// linking; the input buffer built from strings, escapes, styles, arrays and formatted numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixSettings.h"
#include "Managed/Fontrix/FontrixText.h"
#include "Managed/Fontrix/Tests/FontrixInputFuzzInput.h"
#include "Managed/Fontrix/Tests/FontrixTagValueFuzzInput.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderTestDevice.h"
#include "Testing/FuzzSupport.h"
#include "Tools/BuiltinShaders/BuiltinShaders.h"

#include "Managed/Fontrix/Tests/FontrixTextTestSupport.h"

// Routes the listed virtual calls to the fixture's Impl methods, so a setter inherited from
// FNX_Text reaches the recorder instead of the real dirty, font and material code. An Impl method
// whose name is missing from this list is not registered here, and its calls would leave no trace
// in the recorded string.
OSTREL_CLASS(UiEventTests::RecordingText, Fontrix::FNX_Text)
{
    // The constructor sets neither field, so the tests rely on a new component starting with no
    // recorded calls and a count of zero.
    OSTREL_FIELDS(calls, sizedArrays)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(SetAllDirty, SetVerticesDirty, SetLayoutDirty, SetMaterialDirty, ApplyFontAsset, SetSharedMaterial,
        SizeArrays, ComputePreferredValues, CrossFadeColorInternal, CrossFadeAlphaInternal)
}

using namespace UiEventTests;
using Fontrix::FNX_Text;

TEST_F(FontrixTextTest, ANewComponentHasTheDefaults)
{
    RecordingText* text = NewText();
    EXPECT_EQ(36.0f, text->get_fontSize());
    EXPECT_EQ(400, text->get_fontWeight());
    EXPECT_EQ(257, text->get_alignment());
    EXPECT_TRUE(text->get_richText());
    // -1 means no overflow, because 0 is a valid character index.
    EXPECT_EQ(-1, text->get_firstOverflowCharacterIndex());
    EXPECT_FALSE(text->get_isOverflowing());
    EXPECT_EQ(1.0f, text->get_pixelsPerUnit());
    // The rich-text stacks of the tag parser, with their capacities.
    EXPECT_EQ(16, text->m_gradientStack->m_items->Length());
    EXPECT_EQ(8, text->m_weightStack->m_items->Length());
    EXPECT_EQ(32, text->m_materialReferences->Length());
}

// Each setter twice with the same value: the first call's flags and dirty calls, then the second's.
TEST_F(FontrixTextTest, SettersCompareStoreRaiseFlagsAndMarkDirty)
{
    using LudexEngine::Color;
    using LudexEngine::Color32;
    using LudexEngine::Vector4;
    // One setter and what Effect must report after it. The text has three flag positions, a space,
    // then the dirty calls in the order they were made: "PS- VL" means properties and size flags,
    // no parse flag, vertices before layout. A setter that marks nothing still leaves the trailing
    // space, as in "--- ".
    struct Row
    {
        // Also names the game object and labels a failed comparison.
        const char* property;
        std::function<void(RecordingText*)> set;
        const char* first;
        const char* again;
    };
    // Values here have to differ from a new component's defaults, or a comparing setter would
    // already return on the first call. The null shared material is the row where that is the
    // expected result. The order of the letters counts too, since Effect is compared as a whole
    // string.
    const std::vector<Row> rows = {
        {"text", [](RecordingText* t) { t->set_text(ostrel::NewString("abc")); }, "PSI VL", "--- "},
        {"rightToLeft", [](RecordingText* t) { t->set_rightToLeft(true); }, "PSI VL", "--- "},
        {"color",
            [](RecordingText* t) {
                t->set_color(Color{1, 0, 0, 1});
            },
            "P-- V", "--- "},
        {"alpha", [](RecordingText* t) { t->set_alpha(0.5f); }, "P-- V", "--- "},
        {"faceColor",
            [](RecordingText* t) {
                // This is the one row that marks the material dirty as well as the vertices.
                t->set_faceColor(Color32{1, 2, 3, 4});
            },
            "P-- VM", "--- "},
        {"outlineWidth", [](RecordingText* t) { t->set_outlineWidth(0.25f); }, "P-- V", "--- "},
        {"fontWeight", [](RecordingText* t) { t->set_fontWeight(700); }, "PSI VL", "--- "},
        {"autoSize", [](RecordingText* t) { t->set_autoSize(true); }, "--- VL", "--- "},
        {"autoSizeMax", [](RecordingText* t) { t->set_autoSizeMax(72); }, "--- VL", "--- "},
        {"fontStyle", [](RecordingText* t) { t->set_fontStyle(1); }, "PSI VL", "--- "},
        {"alignment", [](RecordingText* t) { t->set_alignment(514); }, "P-- V", "--- "},
        {"lineSpacing", [](RecordingText* t) { t->set_lineSpacing(3); }, "PS- VL", "--- "},
        {"wordWrap", [](RecordingText* t) { t->set_wordWrap(true); }, "PSI VL", "--- "},
        {"overflowMode", [](RecordingText* t) { t->set_overflowMode(3); }, "PS- VL", "--- "},
        {"kerning", [](RecordingText* t) { t->set_kerning(true); }, "PS- VL", "--- "},
        {"richText", [](RecordingText* t) { t->set_richText(false); }, "PSI VL", "--- "},
        {"culling", [](RecordingText* t) { t->set_culling(true); }, "P-- ", "--- "},
        {"ignoreVisibility", [](RecordingText* t) { t->set_ignoreVisibility(false); }, "P-- ", "--- "},
        {"renderMode", [](RecordingText* t) { t->set_renderMode(0); }, "P-- ", "--- "},
        {"maxVisibleLines", [](RecordingText* t) { t->set_maxVisibleLines(2); }, "P-I V", "--- "},
        {"margin",
            [](RecordingText* t) {
                t->set_margin(Vector4{1, 2, 3, 4});
            },
            "P-- V", "--- "},
        {"volumetric", [](RecordingText* t) { t->set_volumetric(true); }, "--I VL", "--- "},
        {"fontSharedMaterial", [](RecordingText* t) { t->set_fontSharedMaterial(nullptr); }, "--- ", "--- "},
        // No equality test: the same value marks dirty again.
        {"geometrySortingOrder", [](RecordingText* t) { t->set_geometrySortingOrder(1); }, "P-- V", "P-- V"},
        {"vertexGradient", [](RecordingText* t) { t->set_vertexGradient({}); }, "P-- V", "P-- V"},
        {"vertexGradientPreset", [](RecordingText* t) { t->set_vertexGradientPreset(nullptr); }, "P-- V", "P-- V"},
        {"spriteAsset", [](RecordingText* t) { t->set_spriteAsset(nullptr); }, "PSI VL", "PSI VL"},
        {"shrinkBuffers", [](RecordingText* t) { t->set_shrinkBuffers(true); }, "P-- V", "P-- V"},
        {"isLinkedText", [](RecordingText* t) { t->set_isLinkedText(true); }, "PS- VL", "PS- VL"},
    };
    // A new component for each row keeps one property's change from affecting the next. NewText
    // has already drained what enabling raised, so the first Effect shows the setter alone.
    for (const Row& row : rows)
    {
        RecordingText* text = NewText(row.property);
        ASSERT_NE(nullptr, text);
        row.set(text);
        // Reading the effect also clears the flags and the recorded calls. Without that the second
        // call would be judged on what the first one left behind.
        EXPECT_EQ(row.first, Effect(text)) << row.property;
        row.set(text);
        EXPECT_EQ(row.again, Effect(text)) << row.property << " again";
    }
}

TEST_F(FontrixTextTest, SettersKeepTheirValuesAndTheirSideEffects)
{
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);

    // Setting the same text keeps the input source.
    text->m_inputSource = 2;
    // A new component's text is already null, so the setter returns before it touches the input
    // source. The "x" that follows differs and moves the source to 3.
    text->set_text(nullptr);
    EXPECT_EQ(2, text->m_inputSource);
    text->set_text(ostrel::NewString("x"));
    EXPECT_EQ(3, text->m_inputSource);

    // Raising propertiesChanged from outside asks for a parse and marks everything dirty.
    Effect(text);
    text->set_propertiesChanged(false);
    EXPECT_EQ("--- ", Effect(text));
    // Only "A" appears, without "V" or "L", because the recorder replaces SetAllDirty and does not
    // pass the call on to the single dirty methods.
    text->set_propertiesChanged(true);
    EXPECT_EQ("P-I A", Effect(text));

    // A gradient preset's corners become the vertex gradient; none changes nothing.
    const LudexEngine::Color red{1, 0, 0, 1};
    // The one-colour constructor fills all four corners, so checking opposite corners later shows
    // that the whole preset was copied.
    auto* preset = ostrel::New<Fontrix::FNX_ColorGradient>(red);
    EXPECT_EQ(3, preset->m_colorMode);
    EXPECT_EQ(red, preset->m_bottomRight);
    EXPECT_EQ(1.0f, text->get_vertexGradient().topLeft.g);  // white by default
    text->ApplyGradientPreset(nullptr);
    EXPECT_EQ("--- ", Effect(text));
    // Applying a preset marks the vertices but leaves the properties flag down, unlike
    // set_vertexGradient, which gives "P-- V".
    text->ApplyGradientPreset(preset);
    EXPECT_EQ("--- V", Effect(text));
    EXPECT_EQ(red, text->get_vertexGradient().topLeft);
    EXPECT_EQ(red, text->get_vertexGradient().bottomRight);
    LudexEngine::Object::DestroyImmediate(preset);

    // Colour equality is approximate, alpha equality exact.
    Effect(text);
    // 1.000001f is a different float from 1, yet close enough for the colour comparison to call
    // the two equal. The setter therefore stores nothing and alpha stays exactly 1, which is what
    // lets the alpha setter below still see a change to the same value.
    text->set_color(LudexEngine::Color{1.0f, 1.0f, 1.0f, 1.000001f});
    EXPECT_EQ("--- ", Effect(text));
    text->set_alpha(1.000001f);
    EXPECT_EQ("P-- V", Effect(text));

    // The base size follows the size only while auto-sizing is off.
    text->set_fontSize(20);
    EXPECT_EQ(20.0f, text->m_fontSizeBase);
    // From here set_fontSize changes the current size only: 24 is reported while the base keeps
    // the 20 stored before.
    text->set_autoSize(true);
    text->set_fontSize(24);
    EXPECT_EQ(24.0f, text->get_fontSize());
    EXPECT_EQ(20.0f, text->m_fontSizeBase);

    // A font asset goes through ApplyFontAsset; the same one again does nothing.
    Effect(text);
    auto* font = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_FontAsset>();
    // The "f" comes before "VL": the font is applied first and the graphic marked afterwards. The
    // recorder's ApplyFontAsset does no work, so an asset without any glyph data is enough here.
    text->set_font(font);
    EXPECT_EQ("PSI fVL", Effect(text));
    text->set_font(font);
    EXPECT_EQ("--- ", Effect(text));

    // A shared material is handed to SetSharedMaterial.
    auto* material = ostrel::New<LudexEngine::Material>(ostrel::NewString(""));
    // The recorder's SetSharedMaterial stores the material as well as noting "s". The getter check
    // and the fontMaterial comparison below depend on that stored value.
    text->set_fontSharedMaterial(material);
    EXPECT_EQ("P-I sVM", Effect(text));
    EXPECT_EQ(material, text->get_fontSharedMaterial());
    // The same material through fontMaterial changes nothing.
    text->set_fontMaterial(material);
    EXPECT_EQ("--- ", Effect(text));
    LudexEngine::Object::DestroyImmediate(font);
    LudexEngine::Object::DestroyImmediate(material);
}

// Covers relinking: a component has one successor, and replacing it must undo the state that the
// old link left on the components behind it.
TEST_F(FontrixTextTest, LinkingReleasesThePreviousChainAndMarksEveryComponent)
{
    RecordingText* a = NewText("A");
    RecordingText* b = NewText("B");
    RecordingText* c = NewText("C");
    RecordingText* d = NewText("D");
    ASSERT_NE(nullptr, d);
    // A mode other than 0 makes the reset visible, since the released component is later expected
    // to be back at 0.
    b->set_overflowMode(5);
    b->set_linkedText(d);  // a chain A -> B -> D
    a->set_linkedText(b);
    EXPECT_TRUE(b->get_isLinkedText());
    EXPECT_TRUE(d->get_isLinkedText());
    // Gives B the state of a continuation that starts at character 12. Once released it must show
    // its own text from character 0 again.
    b->m_firstVisibleCharacter = 12;
    // Building the chain raised flags on several components, so they are drained to leave only the
    // effects of the relink.
    for (RecordingText* t : {a, b, c, d})
        Effect(t);

    // Walks the old chain: B loses its link flag, start character, overflow mode and successor,
    // and D loses its link flag. Only then do the checks look at C, the new successor.
    a->set_linkedText(c);
    EXPECT_EQ(c, a->get_linkedText());
    EXPECT_FALSE(b->get_isLinkedText());
    EXPECT_EQ(0, b->get_firstVisibleCharacter());
    EXPECT_EQ(0, b->get_overflowMode());
    EXPECT_EQ(nullptr, b->get_linkedText());
    EXPECT_FALSE(d->get_isLinkedText());  // the chain behind B is released too
    EXPECT_TRUE(c->get_isLinkedText());
    // C is marked because its isLinkedText was set, which gives "PS- VL" in the setter table as
    // well. A is marked by the linkedText setter itself.
    EXPECT_EQ("PS- VL", Effect(c));
    EXPECT_EQ("PS- VL", Effect(a));

    // The same link again still marks the component.
    a->set_linkedText(c);
    // A is marked without an equality test, but the link flags change only when the target does,
    // so C stays untouched.
    EXPECT_EQ("PS- VL", Effect(a));
    EXPECT_EQ("--- ", Effect(c));
}

TEST_F(FontrixTextTest, PixelsPerUnitFollowsTheCanvasAndTheFontSize)
{
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(1.0f, text->get_pixelsPerUnit());  // outside any canvas

    GameObject* canvas = NewObject("Canvas");
    AddComponent(*canvas, TypeOf<UI::Canvas>());
    GameObject* go = NewObject("Label", canvas);
    auto* label = AddTest<RecordingText>(go, "RecordingText");
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(1.0f, label->get_pixelsPerUnit());  // the canvas scale factor without a font

    auto* font = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_FontAsset>();
    font->m_faceInfo.pointSize = 90;
    label->set_font(font);
    // Set by hand because the recorder's ApplyFontAsset only notes the call and never makes the
    // new font current.
    label->m_currentFontAsset = font;
    label->set_fontSize(45);
    // The ratio of font size to the face's point size: 45 / 90 = 0.5.
    EXPECT_EQ(0.5f, label->get_pixelsPerUnit());
    // A face without a point size must give 1 rather than a division by zero.
    font->m_faceInfo.pointSize = 0;
    EXPECT_EQ(1.0f, label->get_pixelsPerUnit());
    LudexEngine::Object::DestroyImmediate(font);
}

namespace
{
    using Codes = std::vector<int32_t>;

    // The buffer's codes before the terminator; a missing terminator gives the code -1 at the end.
    Codes BufferCodes(FNX_Text* text)
    {
        // The two markers, -2 for no buffer and -1 for no terminator, are not character codes. A
        // comparison with expected codes therefore fails and shows which of the two happened.
        Codes out;
        auto* buffer = text->m_inputBuffer.Get();
        if (buffer == nullptr)
            return {-2};
        for (int64_t i = 0; i < buffer->Length(); ++i)
        {
            // Reading stops at the first zero, because entries behind it may be left over from an
            // earlier, longer text.
            if ((*buffer)[i].unicode == 0)
                return out;
            out.push_back((*buffer)[i].unicode);
        }
        out.push_back(-1);
        return out;
    }
    // Gives one code per UTF-16 unit, without joining surrogate pairs. It suits expected texts
    // without pairs; for U+1F600 it would give two codes where a converted string has one.
    Codes CodesOf(const std::u16string& s)
    {
        return Codes(s.begin(), s.end());
    }
    System::String* Str(const std::u16string& s)
    {
        return ostrel::NewStringUTF16(s.data(), int32_t(s.size()));
    }
    // The array holds exactly the units and no terminating zero, so a conversion has to stop at
    // the array's length.
    ostrel::Array<char16_t>* Units(const std::u16string& s)
    {
        auto* array = ostrel::Array<char16_t>::New(int64_t(s.size()));
        std::copy(s.begin(), s.end(), array->Data());
        return array;
    }
}

TEST_F(FontrixTextTest, TheInputBufferIsBuiltFromStringsEscapesTagsAndArrays)
{
    // The ways text reaches the buffer. Stored and Property convert later, in PrepareInputBuffer,
    // and differ in whether escapes such as \n are decoded; Direct and Chars convert within the
    // call.
    enum Source
    {
        Stored,
        Property,
        Direct,
        Chars
    };
    struct Row
    {
        const char* name;
        Source source;
        bool escapes;
        bool rich;
        std::u16string input;
        Codes codes;
        // Only the listed entries are compared, so an empty list skips the position check.
        std::vector<std::pair<int32_t, int32_t>> positions;  // (stringIndex, length) of the first entries
    };
    const std::vector<Row> rows = {
        {"stored escape", Stored, true, true, u"a\\nb", {97, 10, 98}, {{0, 1}, {1, 1}, {3, 1}}},
        {"property keeps escapes", Property, true, true, u"a\\nb", {97, 92, 110, 98}, {}},
        {"set text keeps escapes", Direct, true, true, u"a\\tb", {97, 92, 116, 98}, {}},
        {"escapes off", Stored, false, true, u"a\\nb", {97, 92, 110, 98}, {}},
        {"doubled backslash", Stored, true, true, u"\\\\n", {92, 110}, {}},
        {"doubled backslash at the end", Stored, true, true, u"\\\\", {92, 92}, {}},
        {"four hex digits", Stored, false, true, u"\\u0041!", {65, 33}, {{0, 6}, {6, 1}}},
        {"eight hex digits", Stored, true, true, u"\\U0001F600", {0x1F600}, {{0, 10}}},
        {"hex cut short", Stored, true, true, u"\\u004", CodesOf(u"\\u004"), {}},
        {"non-hex digits count 15", Stored, true, true, u"\\u00g0", {0xF0}, {}},
        {"surrogate pair", Property, true, true, u"x\U0001F600", {120, 0x1F600}, {{0, 1}, {1, 2}}},
        {"lone low surrogate", Property, true, true, u"\xDC00y", {0xDC00, 121}, {}},
        {"high surrogate last", Property, true, true, u"y\xD83D", {121, 0xD83D}, {}},
        {"line break tag", Property, true, true, u"a<br>b", {97, 10, 98}, {{0, 1}, {1, 1}, {5, 1}}},
        {"tags off", Property, true, false, u"a<br>b", CodesOf(u"a<br>b"), {}},
        {"closing style alone", Property, true, true, u"</style>x", {120}, {{8, 1}}},
        {"unknown style", Property, true, true, u"<style=Zz>", CodesOf(u"<style=Zz>"), {}},
        {"empty", Property, true, true, u"", {}, {}},
        {"array escapes", Chars, true, true, u"a\\tb\\q\\", {97, 9, 98, 92, 113, 92}, {}},
        {"array line break", Chars, true, true, u"<BR>", {10}, {}},
        {"array surrogates stay units", Chars, true, true, u"\U0001F600", {0xD83D, 0xDE00}, {}},
    };
    for (const Row& row : rows)
    {
        RecordingText* text = NewText(row.name);
        ASSERT_NE(nullptr, text);
        // Both settings must be in place before the text is given, because SetText and
        // SetCharArray convert immediately with the settings they find.
        text->set_parseEscapes(row.escapes);
        text->set_richText(row.rich);
        switch (row.source)
        {
            case Stored:
                // Writes the field directly and sets source 0. Going through set_text would select
                // source 3, where a backslash and n stay two characters.
                text->m_text = Str(row.input);
                text->m_inputSource = 0;
                text->PrepareInputBuffer();
                break;
            case Property:
                text->set_text(Str(row.input));
                text->PrepareInputBuffer();
                break;
            case Direct: text->SetText(Str(row.input)); break;
            case Chars: text->SetCharArray(Units(row.input)); break;
        }
        EXPECT_EQ(row.codes, BufferCodes(text)) << row.name;
        for (size_t i = 0; i < row.positions.size(); ++i)
        {
            // Compares where the entry came from in the source string, which the codes alone
            // cannot show.
            const Fontrix::FNX_InputChar& entry = (*text->m_inputBuffer)[int64_t(i)];
            EXPECT_EQ(row.positions[i], std::make_pair(entry.stringIndex, entry.length)) << row.name << " " << i;
        }
    }
}

TEST_F(FontrixTextTest, DirectInputConvertsNowAndLaterParsesKeepTheBuffer)
{
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    text->SetText(ostrel::NewString("abc"));
    EXPECT_EQ(2, text->m_inputSource);
    EXPECT_EQ("PSI VL", Effect(text));
    EXPECT_EQ(CodesOf(u"abc"), BufferCodes(text));

    // A later parse (after the style changed) keeps the converted text and sizes the arrays again.
    text->set_fontStyle(1);
    // The text came in directly (source 2), so there is no stored string to convert again. The
    // parse clears its flag, calls SizeArrays once and leaves the buffer as it is.
    text->PrepareInputBuffer();
    EXPECT_FALSE(text->m_parseRequired);
    EXPECT_EQ(CodesOf(u"abc"), BufferCodes(text));
    EXPECT_EQ(1, text->sizedArrays);

    // Ranges of arrays; a range past the array's end keeps to the array.
    text->SetCharArray(Units(u"hello"), 1, 3);
    EXPECT_EQ(CodesOf(u"ell"), BufferCodes(text));
    // Of the 100 requested only 5 - 3 = 2 units exist, which gives "lo".
    text->SetCharArray(Units(u"hello"), 3, 100);
    EXPECT_EQ(CodesOf(u"lo"), BufferCodes(text));
    auto* points = ostrel::Array<int32_t>::New(3);
    (*points)[0] = 0x1F600;
    (*points)[1] = '\\';
    (*points)[2] = 'n';
    // A code point array takes 0x1F600 as one value with no pair to join, and its backslash and n
    // still become 10. The length of 10 is cut to the 3 elements there are.
    text->SetCharArray(points, 0, 10);
    EXPECT_EQ((Codes{0x1F600, 10}), BufferCodes(text));
    // The cast picks the overload. A null array must still write a terminator: an empty result
    // here means a buffer that starts with zero, since a missing buffer would give -2.
    text->SetCharArray(static_cast<ostrel::Array<char16_t>*>(nullptr));
    EXPECT_EQ(Codes{}, BufferCodes(text));
    // A range that starts before the array gives no characters; it is not moved to the first
    // elements.
    text->SetCharArray(points, -5, 2);
    EXPECT_EQ(Codes{}, BufferCodes(text));
}

// A string builder converts at once: its escapes only while they are parsed, its surrogate pairs
// and tags as a string's.
TEST_F(FontrixTextTest, AStringBuilderConvertsNowWithEscapesOnlyWhileTheyAreParsed)
{
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    auto* builder = ostrel::New<System::Text::StringBuilder>();
    builder->Append(ostrel::NewString("a\\nb<br>\\u0041"))->Append(char16_t(0xD83D))->Append(char16_t(0xDE00));
    struct Case
    {
        bool parseEscapes;
        Codes codes;
    };
    const Case cases[] = {
        {false, Codes{'a', '\\', 'n', 'b', 10, '\\', 'u', '0', '0', '4', '1', 0x1F600}},
        {true, Codes{'a', 10, 'b', 10, 'A', 0x1F600}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.parseEscapes);
        text->m_parseEscapes = c.parseEscapes;
        // Set to 0 before each call so that the 2 checked below must have come from SetText.
        text->m_inputSource = 0;
        text->SetText(builder);
        EXPECT_EQ(2, text->m_inputSource);
        EXPECT_EQ(c.codes, BufferCodes(text));
    }
    // Still the original 16 units after two conversions: the builder is read, not consumed.
    EXPECT_EQ(16, builder->get_Length());
    text->SetText(static_cast<System::Text::StringBuilder*>(nullptr));
    EXPECT_EQ(Codes{}, BufferCodes(text));
}

TEST_F(FontrixTextTest, TheBufferGrowsToTheNextPowerOfTwoAndKeepsItsEntries)
{
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    text->SetText(ostrel::NewString("1234567"));  // seven entries and the terminator
    EXPECT_EQ(8, text->m_inputBuffer->Length());
    // Eight characters and the terminator need nine entries, which rounds up to 16.
    text->SetText(ostrel::NewString("12345678"));
    EXPECT_EQ(16, text->m_inputBuffer->Length());
    EXPECT_EQ(CodesOf(u"12345678"), BufferCodes(text));
    text->SetText(ostrel::NewString("ab"));  // it never shrinks
    EXPECT_EQ(16, text->m_inputBuffer->Length());
    text->SetText(static_cast<System::String*>(nullptr));
    EXPECT_EQ(Codes{}, BufferCodes(text));

    // Up to 1024 the size is rounded up to a power of two, with 1 as the least. Above that a fixed
    // 256 is added instead, so 1025 gives 1025 + 256 = 1281 and not 2048.
    const std::vector<std::pair<int32_t, int32_t>> sizes = {{0, 1}, {1, 1}, {5, 8}, {1024, 1024}, {1025, 1281}};
    for (const auto& [count, size] : sizes)
        EXPECT_EQ(size, FNX_Text::RequestedArraySize(count)) << count;
}

TEST_F(FontrixTextTest, FormattedTextWritesNumbersWithTheirDecimals)
{
    struct Row
    {
        const char16_t* format;
        // A b of 255 makes the loop call the overload with one number. That overload fills the
        // missing arguments with 255, which is why {1} then writes "255".
        float a, b;
        const char16_t* written;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The decimals set by one placeholder stay in force for later ones: after {0:1}, a plain {1}
    // writes 2 as "2.0". Rounding goes away from zero, 1.25 to 1.3 and -3.7 to -4. An unknown
    // index such as {9} writes nothing, a lone "{" ends the output, and "{0:" without its closing
    // brace still writes the number.
    const std::vector<Row> rows = {
        {u"{1}", 1, 255, u"255"},
        {u"{0:1} and {1}", 1.25f, 2, u"1.3 and 2.0"},
        {u"{0:0}", -3.7f, 0, u"-4"},
        {u"{0:0}", 0, 0, u"0"},
        {u"{0:2}!", 3.14159f, 0, u"3.14!"},
        {u"{0}", 1234567, 0, u"1234567"},
        {u"x{9}y", 1, 2, u"xy"},
        {u"", 1, 2, u""},
        {u"ab{", 1, 2, u"ab"},
        {u"{0:", 1, 2, u"1"},
        {u"{0}", nan, 0, u"NaN"},
        {u"{0}", -std::numeric_limits<float>::infinity(), 0, u"-Infinity"},
        {u"{0:/}", 2, 0, u"2"},
    };
    for (const Row& row : rows)
    {
        RecordingText* text = NewText();
        ASSERT_NE(nullptr, text);
        if (row.b == 255)
            text->SetFormattedText(Str(row.format), row.a);
        else
            text->SetFormattedText(Str(row.format), row.a, row.b);
        const std::u16string expected(row.written);
        // The length is taken from m_formatLength, so text left in the buffer from earlier use is
        // not compared.
        const std::u16string written(text->m_formatBuffer->Data(), size_t(text->m_formatLength));
        EXPECT_EQ(expected, written) << std::string(expected.begin(), expected.end());
        EXPECT_EQ(1, text->m_inputSource);
        EXPECT_EQ("PSI VL", Effect(text));
        // SetFormattedText fills only the format buffer and selects source 1; the input buffer
        // receives the text in this call.
        text->PrepareInputBuffer();
        EXPECT_EQ(CodesOf(expected), BufferCodes(text));
    }

    // Output past the format buffer is cut, keeping the terminator.
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    // Of the 300 characters 255 are kept, at indices 0 to 254, which leaves index 255 for the
    // terminator.
    text->SetFormattedText(Str(std::u16string(300, u'x')), 1.0f);
    EXPECT_EQ(255, text->m_formatLength);
    EXPECT_EQ(u'\0', (*text->m_formatBuffer)[255]);
}

namespace
{
    // Sets only the three strings. The hash and tag arrays depend on them, so they have to be
    // derived afterwards, when the sheet builds or refreshes its styles.
    Fontrix::FNX_Style* NewStyle(const char16_t* name, const char16_t* opening, const char16_t* closing)
    {
        auto* style = ostrel::New<Fontrix::FNX_Style>();
        style->m_name = Str(name);
        style->m_openingDefinition = Str(opening);
        style->m_closingDefinition = Str(closing);
        return style;
    }
}

TEST_F(FontrixTextTest, StyleTagsExpandIntoTheirDefinitions)
{
    using Fontrix::FNX_StyleSheet;
    auto* sheet = LudexEngine::ScriptableObject::CreateInstanceFromType<FNX_StyleSheet>();
    sheet->m_styleList->Add(NewStyle(u"H1", u"<b>", u"</b>"));
    sheet->m_styleList->Add(NewStyle(u"H1", u"first wins", u""));
    sheet->m_styleList->Add(NewStyle(u"Quote", u"\"<style=H1><br></style>", u"\""));
    sheet->m_styleList->Add(NewStyle(u"Loop", u"<style=Loop>", u""));
    // Style tags are looked up in the active sheet, so it must be set before any text is
    // converted.
    FNX_StyleSheet::SetInstance(sheet);
    // The hash multiplies by 33 and then XORs the next character. For "H1" that is 72 * 33 = 2376,
    // and 2376 ^ 49 = 2425.
    EXPECT_EQ(Fontrix::FNX_TextUtilities::HashString(ostrel::NewString("H1")),
        FNX_StyleSheet::GetStyle(int32_t((uint32_t('H') * 33u) ^ uint32_t('1')))->get_hashCode());

    struct Row
    {
        const char16_t* input;
        const char16_t* converted;
    };
    // Definitions are expanded like input. For Quote the opening text writes the quotation mark,
    // its inner H1 writes <b>, <br> becomes a line feed and the inner closing tag writes </b>;
    // then follow q and Quote's own closing mark. Tag names ignore case and the style name may be
    // quoted. Loop ends with its own tag copied as plain text once the depth is used up.
    const std::vector<Row> rows = {
        {u"<style=H1>T</style>", u"<b>T</b>"}, {u"<STYLE=\"H1\">T</Style>!", u"<b>T</b>!"},
        {u"<style=Quote>q</style>", u"\"<b>\n</b>q\""}, {u"<style=H1", u"<style=H1"},  // no closing '>'
        {u"<style=Loop>", u"<style=Loop>"},  // nesting stops at the depth of the style stack
    };
    for (const Row& row : rows)
    {
        RecordingText* text = NewText();
        ASSERT_NE(nullptr, text);
        text->SetText(Str(row.input));
        const std::u16string expected(row.converted);
        EXPECT_EQ(CodesOf(expected), BufferCodes(text)) << std::string(expected.begin(), expected.end());
    }

    // Styles expand in arrays too; with rich text off the tags stay text.
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    text->SetCharArray(Units(u"<style=H1>x"));
    EXPECT_EQ(CodesOf(u"<b>x"), BufferCodes(text));
    text->set_richText(false);
    text->SetText(Str(u"<style=H1>x"));
    EXPECT_EQ(CodesOf(u"<style=H1>x"), BufferCodes(text));
    // The active sheet is static, so it is cleared before the object is destroyed; otherwise later
    // tests would find a destroyed sheet.
    FNX_StyleSheet::SetInstance(nullptr);
    LudexEngine::Object::DestroyImmediate(sheet);
}

TEST_F(FontrixTextTest, TheActiveStyleSheetComesFromTheSettingsAndIsRefreshed)
{
    using Fontrix::FNX_StyleSheet;
    // Clears any sheet left active, so that get_instance has to look for one.
    FNX_StyleSheet::SetInstance(nullptr);
    EXPECT_EQ(nullptr, FNX_StyleSheet::get_instance()) << "no settings and no sheet in the resources";
    EXPECT_EQ(nullptr, FNX_StyleSheet::GetStyle(5));

    auto* preset = LudexEngine::ScriptableObject::CreateInstanceFromType<FNX_StyleSheet>();
    preset->m_styleList->Add(NewStyle(u"Empty", u"", u"</i>"));
    auto* other = LudexEngine::ScriptableObject::CreateInstanceFromType<FNX_StyleSheet>();
    other->m_styleList->Add(NewStyle(u"Other", u"<u>", u"</u>"));
    auto* settings = ostrel::New<Fontrix::FNX_Settings>();
    settings->m_defaultStyleSheet = preset;
    Fontrix::FNX_Settings::SetInstance(settings);

    const int32_t empty = Fontrix::FNX_TextUtilities::HashString(Str(u"Empty"));
    EXPECT_EQ(preset, FNX_StyleSheet::LoadDefaultStyleSheet());
    Fontrix::FNX_Style* style = FNX_StyleSheet::GetStyle(empty);
    ASSERT_NE(nullptr, style);
    EXPECT_EQ(0, style->get_openingTagArray()->Length());
    EXPECT_EQ(4, style->get_closingTagArray()->Length());

    // An edited definition shows after a refresh; a refresh takes the settings' sheet again.
    FNX_StyleSheet::SetInstance(other);
    EXPECT_EQ(other, FNX_StyleSheet::get_instance());
    style->m_openingDefinition = Str(u"<i>");
    // Does two things the checks rely on: it makes the settings' sheet active again in place of
    // the other one, and it rebuilds the tag arrays, so the edited "<i>" now has 3 entries.
    FNX_StyleSheet::RefreshStyles();
    EXPECT_EQ(preset, FNX_StyleSheet::get_instance());
    EXPECT_EQ(3, FNX_StyleSheet::GetStyle(empty)->get_openingTagArray()->Length());

    // Moving a style to a new hash; a hash already taken refuses.
    preset->UpdateStyleDictionaryKey(empty, 77);
    EXPECT_EQ(nullptr, FNX_StyleSheet::GetStyle(empty));
    EXPECT_EQ(style, FNX_StyleSheet::GetStyle(77));
    // No style is stored under 12345, so the move is ignored and nothing appears under 78.
    preset->UpdateStyleDictionaryKey(12345, 78);
    EXPECT_EQ(nullptr, FNX_StyleSheet::GetStyle(78));
    preset->m_styleList->Add(NewStyle(u"Second", u"", u""));
    // Rebuilding from the style list brings the first style back under the hash of its unchanged
    // name, although it had been moved to 77. That makes the target key taken again, so moving the
    // second style onto it must throw.
    preset->BuildLookup();
    EXPECT_THROW(preset->UpdateStyleDictionaryKey(Fontrix::FNX_TextUtilities::HashString(Str(u"Second")), empty),
        ostrel::ManagedException);

    // Both static instances are cleared before the sheets they could lead to are destroyed.
    FNX_StyleSheet::SetInstance(nullptr);
    Fontrix::FNX_Settings::SetInstance(nullptr);
    LudexEngine::Object::DestroyImmediate(preset);
    LudexEngine::Object::DestroyImmediate(other);
}

TEST_F(FontrixTextTest, TheTagStackKeepsItsDefault)
{
    auto* stack = ostrel::New<Fontrix::FNX_TagStack<int32_t>>(3);
    EXPECT_EQ(0, stack->Current());
    // The default occupies item 0 and counts toward the capacity, so a stack of 3 has room for two
    // pushes.
    stack->SetDefault(7);
    stack->Push(1);
    stack->Push(2);
    stack->Push(3);  // full: ignored
    EXPECT_EQ(3, stack->get_Count());
    EXPECT_EQ(2, stack->Current());
    // Pop returns the value that becomes current, not the one removed: 2 is dropped and 1 is
    // returned.
    EXPECT_EQ(1, stack->Pop());
    EXPECT_EQ(7, stack->Pop());
    EXPECT_EQ(7, stack->Pop());  // item 0 stays
    EXPECT_EQ(1, stack->get_Count());
    // Clear resets the count but not item 0, so Current still gives the default of 7.
    stack->Clear();
    EXPECT_EQ(0, stack->get_Count());
    EXPECT_EQ(7, stack->Current());
}

TEST_F(FontrixTextTest, TextInfoRecordsClearAndKeepTheirArrays)
{
    using Fontrix::FNX_TextInfo;
    // Without a text component there is no mesh to attach and no material to count, though the one
    // mesh entry exists.
    auto* loose = ostrel::New<FNX_TextInfo>();
    EXPECT_EQ(16, loose->wordInfo->Length());
    EXPECT_EQ(1, loose->meshInfo->Length());
    EXPECT_EQ(nullptr, (*loose->meshInfo)[0].mesh.Get());
    EXPECT_EQ(0, loose->materialCount);

    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    // The mesh has to exist before the info is created, because the constructor takes it over into
    // the first mesh entry.
    text->m_mesh = ostrel::New<LudexEngine::Mesh>();
    auto* info = ostrel::New<FNX_TextInfo>(static_cast<FNX_Text*>(text));
    EXPECT_EQ(text->m_mesh.Get(), (*info->meshInfo)[0].mesh.Get());
    EXPECT_EQ(1, info->materialCount);
    EXPECT_EQ(8, info->characterInfo->Length());
    EXPECT_EQ(4, info->wordInfo->Length());

    info->characterCount = info->wordCount = info->lineCount = 3;
    (*info->characterInfo)[2].character = u'z';
    (*info->meshInfo)[0].vertexCount = 12;
    // Only the counters go to zero. The character records and the material count stay, so whatever
    // reads the records must go by characterCount.
    info->Clear();
    EXPECT_EQ(0, info->characterCount + info->wordCount + info->lineCount + (*info->meshInfo)[0].vertexCount);
    EXPECT_EQ(u'z', (*info->characterInfo)[2].character);
    EXPECT_EQ(1, info->materialCount);

    (*info->lineInfo)[1].firstCharacterIndex = 5;
    (*info->lineInfo)[1].wordCount = 2;
    // Lines get extents turned inside out, the minimum at 32767 and the ascender at -32767, so the
    // first measured character replaces them. firstCharacterIndex is not reset.
    info->ClearLineInfo();
    EXPECT_EQ(0, (*info->lineInfo)[1].wordCount);
    EXPECT_EQ(5, (*info->lineInfo)[1].firstCharacterIndex);
    EXPECT_EQ(-32767.0f, (*info->lineInfo)[1].ascender);
    EXPECT_EQ(32767.0f, (*info->lineInfo)[1].lineExtentsMin.x);
    // A missing line array is created anew instead of being an error.
    info->lineInfo = nullptr;
    info->ClearLineInfo();
    EXPECT_EQ(2, info->lineInfo->Length());

    // Volumetric text lays every mesh entry out with eight vertices per quad, keeping its quads.
    (*info->meshInfo)[0].Create(text->m_mesh, 3);
    // The info must be attached first, since set_volumetric changes the layout of the mesh entries
    // it finds through the component.
    text->m_textInfo = info;
    text->set_volumetric(true);
    // Three quads of 8 vertices make 24, and at 36 indices each 108. Flat, the same quads take 3 *
    // 4 = 12 vertices and 3 * 6 = 18 indices.
    EXPECT_EQ(24, (*info->meshInfo)[0].vertices->Length());
    EXPECT_EQ(108, (*info->meshInfo)[0].triangles->Length());
    text->set_volumetric(false);
    EXPECT_EQ(12, (*info->meshInfo)[0].vertices->Length());
    // A reset to the layout the entries already have keeps their quads as well.
    info->ResetVertexLayout(false);
    EXPECT_EQ(12, (*info->meshInfo)[0].vertices->Length());
    EXPECT_EQ(18, (*info->meshInfo)[0].triangles->Length());
    // The repeated call must work out the quads from the layout in place: 24 / 8 = 3. Dividing by
    // the flat layout's 4 would give 6 quads and double the arrays.
    info->ResetVertexLayout(true);
    info->ResetVertexLayout(true);
    EXPECT_EQ(24, (*info->meshInfo)[0].vertices->Length());
    EXPECT_EQ(108, (*info->meshInfo)[0].triangles->Length());
}

TEST_F(FontrixTextTest, TextBoundsCoverTheVisibleCharacters)
{
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(0.0f, text->get_renderedWidth());  // no text info
    auto* info = ostrel::New<Fontrix::FNX_TextInfo>(static_cast<FNX_Text*>(text));
    text->m_textInfo = info;
    struct Box
    {
        float origin, left, advance, descender, ascender;
        bool visible;
        int32_t line;
    };
    // The middle box is invisible and reaches both lowest and highest. Heights therefore differ by
    // whether it is counted: 10 for the visible characters, 12 for all.
    const Box boxes[] = {{0, 1, 10, -2, 8, true, 0}, {10, 11, 20, -3, 9, false, 0}, {20, 21, 30, -1, 7, true, 1}};
    for (int32_t i = 0; i < 3; ++i)
    {
        Fontrix::FNX_CharacterInfo& c = (*info->characterInfo)[i];
        c.origin = boxes[i].origin;
        c.bottomLeft.x = boxes[i].left;
        c.xAdvance = boxes[i].advance;
        c.descender = boxes[i].descender;
        c.ascender = boxes[i].ascender;
        c.isVisible = boxes[i].visible;
        c.lineNumber = boxes[i].line;
    }
    // The count is set by hand because no layout pass runs here.
    info->characterCount = 3;
    LudexEngine::Bounds bounds = text->get_textBounds();
    // The visible boxes run from the left edge 1 to the advance 30, so the centre is 31 / 2 =
    // 15.5.
    EXPECT_EQ(15.5f, bounds.center.x);
    EXPECT_EQ(29.0f, text->get_renderedWidth());       // 1 .. 30
    EXPECT_EQ(10.0f, text->get_renderedHeight());      // -2 .. 8
    EXPECT_EQ(12.0f, text->GetRenderedSize(false).y);  // every character: -3 .. 9
    EXPECT_EQ(30.0f, text->GetRenderedSize(false).x);  // from the first origin
    EXPECT_EQ(30.0f, text->GetRenderedWidth(false));
    EXPECT_EQ(12.0f, text->GetRenderedHeight(false));
    text->m_maxVisibleLines = 0;
    EXPECT_EQ(10.0f, text->GetRenderedSize(true).x);  // stops at line 1

    // The info was created with 8 character records, so a count of 9 must give empty bounds and
    // not a read past the array.
    info->characterCount = 9;  // more than its records: empty
    EXPECT_EQ(0.0f, text->get_renderedHeight());
    EXPECT_EQ(0.0f, text->get_bounds().extents.x);  // no mesh
}

TEST_F(FontrixTextTest, MutatedInputNeverBreaksTheBuffer)
{
    // A fixed seed gives the same mutations on every run, so a failure can be repeated.
    std::mt19937 random(198);
    for (const std::vector<uint8_t>& seed : FontrixFuzz::InputFuzzSeeds())
    {
        // The unchanged seed runs first, which separates a failure of the seed itself from one
        // caused by a mutation.
        EXPECT_TRUE(FontrixFuzz::RunInputFuzz(seed.data(), seed.size()));
        for (int round = 0; round < 200; ++round)
        {
            // Each round starts from a new copy of the seed, so mutations do not pile up over the
            // 200 rounds.
            std::vector<uint8_t> mutated = seed;
            fuzz_support::Mutate(mutated, random);
            EXPECT_TRUE(FontrixFuzz::RunInputFuzz(mutated.data(), mutated.size()));
        }
    }
    // Clears the static active sheet so that none set during these runs reaches a later test.
    Fontrix::FNX_StyleSheet::SetInstance(nullptr);
}
