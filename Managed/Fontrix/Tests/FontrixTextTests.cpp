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

namespace UiEventTests
{
    // A text component that records its dirty calls ("V", "L", "M", "A") and the font and
    // material operations the setters call.
    struct RecordingText : Fontrix::FNX_Text
    {
        ostrel::Ref<System::String> calls;
        int32_t sizedArrays;

        void _ctor() { FNX_Text::_ctor(); }
        void Note(const char* what) { calls = System::String::Concat(calls, ostrel::NewString(what)); }
        void SetAllDirtyImpl() { Note("A"); }
        void SetVerticesDirtyImpl() { Note("V"); }
        void SetLayoutDirtyImpl() { Note("L"); }
        void SetMaterialDirtyImpl() { Note("M"); }
        void ApplyFontAssetImpl() { Note("f"); }
        void SetSharedMaterialImpl(Fontrix::Material* material)
        {
            m_sharedMaterial = material;
            Note("s");
        }
        void CrossFadeColorInternalImpl(LudexEngine::Color target, float duration, bool ignoreTimeScale, bool useAlpha)
        {
            char line[64];
            std::snprintf(line, sizeof(line), "[c %g %g %d %d]", double(target.a), double(duration),
                ignoreTimeScale ? 1 : 0, useAlpha ? 1 : 0);
            Note(line);
        }
        void CrossFadeAlphaInternalImpl(float alpha, float duration, bool ignoreTimeScale)
        {
            char line[64];
            std::snprintf(line, sizeof(line), "[a %g %g %d]", double(alpha), double(duration), ignoreTimeScale ? 1 : 0);
            Note(line);
        }
        int32_t SizeArraysImpl(ostrel::Array<Fontrix::FNX_InputChar>*)
        {
            ++sizedArrays;
            return 0;
        }
        // Each preferred-size pass as "size area-x area-y flag upper lower"; the size back as the result.
        LudexEngine::Vector2 ComputePreferredValuesImpl(float size, LudexEngine::Vector2 area, bool ignoreAutoSize)
        {
            char line[96];
            std::snprintf(line, sizeof(line), "[%g %g %g %d %g %g]", double(size), double(area.x), double(area.y),
                ignoreAutoSize ? 1 : 0, double(m_autoSizeUpperBound), double(m_autoSizeLowerBound));
            Note(line);
            return LudexEngine::Vector2{size * 2, size * 3};
        }
    };
}

OSTREL_CLASS(UiEventTests::RecordingText, Fontrix::FNX_Text)
{
    OSTREL_FIELDS(calls, sizedArrays)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(SetAllDirty, SetVerticesDirty, SetLayoutDirty, SetMaterialDirty, ApplyFontAsset, SetSharedMaterial,
        SizeArrays, ComputePreferredValues, CrossFadeColorInternal, CrossFadeAlphaInternal)
}

using namespace UiEventTests;
using Fontrix::FNX_Text;

namespace
{
    class FontrixTextTest : public UiEventTest
    {
    protected:
        RecordingText* NewText(const char* name = "Text")
        {
            GameObject* go = NewObject(name);
            auto* text = AddTest<RecordingText>(go, "RecordingText");
            if (text == nullptr)
                for (const std::string& message : m_Log.Messages())
                    ADD_FAILURE() << message;
            else
                Effect(text);  // what enabling it raised
            return text;
        }
        static std::string Narrow(System::String* s)
        {
            std::string out;
            for (int32_t i = 0; s != nullptr && i < s->length; ++i)
                out += char(s->chars[i]);
            return out;
        }
        static std::string Calls(RecordingText* text)
        {
            std::string out;
            if (text->calls.Get() != nullptr)
                for (int32_t i = 0; i < text->calls->length; ++i)
                    out += char(text->calls->chars[i]);
            return out;
        }
        // "PSI" for the raised flags, then the dirty calls; the flags are cleared after reading.
        static std::string Effect(RecordingText* text)
        {
            std::string out;
            out += text->m_propertiesChanged ? "P" : "-";
            out += text->m_sizeRecalcRequired ? "S" : "-";
            out += text->m_parseRequired ? "I" : "-";
            out += " " + Calls(text);
            text->m_propertiesChanged = text->m_sizeRecalcRequired = text->m_parseRequired = false;
            text->calls = nullptr;
            return out;
        }
    };
}

TEST_F(FontrixTextTest, ANewComponentHasTheDefaults)
{
    RecordingText* text = NewText();
    EXPECT_EQ(36.0f, text->get_fontSize());
    EXPECT_EQ(400, text->get_fontWeight());
    EXPECT_EQ(257, text->get_alignment());
    EXPECT_TRUE(text->get_richText());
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
    struct Row
    {
        const char* property;
        std::function<void(RecordingText*)> set;
        const char* first;
        const char* again;
    };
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
    for (const Row& row : rows)
    {
        RecordingText* text = NewText(row.property);
        ASSERT_NE(nullptr, text);
        row.set(text);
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
    text->set_text(nullptr);
    EXPECT_EQ(2, text->m_inputSource);
    text->set_text(ostrel::NewString("x"));
    EXPECT_EQ(3, text->m_inputSource);

    // Raising propertiesChanged from outside asks for a parse and marks everything dirty.
    Effect(text);
    text->set_propertiesChanged(false);
    EXPECT_EQ("--- ", Effect(text));
    text->set_propertiesChanged(true);
    EXPECT_EQ("P-I A", Effect(text));

    // A gradient preset's corners become the vertex gradient; none changes nothing.
    const LudexEngine::Color red{1, 0, 0, 1};
    auto* preset = ostrel::New<Fontrix::FNX_ColorGradient>(red);
    EXPECT_EQ(3, preset->m_colorMode);
    EXPECT_EQ(red, preset->m_bottomRight);
    EXPECT_EQ(1.0f, text->get_vertexGradient().topLeft.g);  // white by default
    text->ApplyGradientPreset(nullptr);
    EXPECT_EQ("--- ", Effect(text));
    text->ApplyGradientPreset(preset);
    EXPECT_EQ("--- V", Effect(text));
    EXPECT_EQ(red, text->get_vertexGradient().topLeft);
    EXPECT_EQ(red, text->get_vertexGradient().bottomRight);
    LudexEngine::Object::DestroyImmediate(preset);

    // Colour equality is approximate, alpha equality exact.
    Effect(text);
    text->set_color(LudexEngine::Color{1.0f, 1.0f, 1.0f, 1.000001f});
    EXPECT_EQ("--- ", Effect(text));
    text->set_alpha(1.000001f);
    EXPECT_EQ("P-- V", Effect(text));

    // The base size follows the size only while auto-sizing is off.
    text->set_fontSize(20);
    EXPECT_EQ(20.0f, text->m_fontSizeBase);
    text->set_autoSize(true);
    text->set_fontSize(24);
    EXPECT_EQ(24.0f, text->get_fontSize());
    EXPECT_EQ(20.0f, text->m_fontSizeBase);

    // A font asset goes through ApplyFontAsset; the same one again does nothing.
    Effect(text);
    auto* font = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_FontAsset>();
    text->set_font(font);
    EXPECT_EQ("PSI fVL", Effect(text));
    text->set_font(font);
    EXPECT_EQ("--- ", Effect(text));

    // A shared material is handed to SetSharedMaterial.
    auto* material = ostrel::New<LudexEngine::Material>(ostrel::NewString(""));
    text->set_fontSharedMaterial(material);
    EXPECT_EQ("P-I sVM", Effect(text));
    EXPECT_EQ(material, text->get_fontSharedMaterial());
    // The same material through fontMaterial changes nothing.
    text->set_fontMaterial(material);
    EXPECT_EQ("--- ", Effect(text));
    LudexEngine::Object::DestroyImmediate(font);
    LudexEngine::Object::DestroyImmediate(material);
}

TEST_F(FontrixTextTest, LinkingReleasesThePreviousChainAndMarksEveryComponent)
{
    RecordingText* a = NewText("A");
    RecordingText* b = NewText("B");
    RecordingText* c = NewText("C");
    RecordingText* d = NewText("D");
    ASSERT_NE(nullptr, d);
    b->set_overflowMode(5);
    b->set_linkedText(d);  // a chain A -> B -> D
    a->set_linkedText(b);
    EXPECT_TRUE(b->get_isLinkedText());
    EXPECT_TRUE(d->get_isLinkedText());
    b->m_firstVisibleCharacter = 12;
    for (RecordingText* t : {a, b, c, d})
        Effect(t);

    a->set_linkedText(c);
    EXPECT_EQ(c, a->get_linkedText());
    EXPECT_FALSE(b->get_isLinkedText());
    EXPECT_EQ(0, b->get_firstVisibleCharacter());
    EXPECT_EQ(0, b->get_overflowMode());
    EXPECT_EQ(nullptr, b->get_linkedText());
    EXPECT_FALSE(d->get_isLinkedText());  // the chain behind B is released too
    EXPECT_TRUE(c->get_isLinkedText());
    EXPECT_EQ("PS- VL", Effect(c));
    EXPECT_EQ("PS- VL", Effect(a));

    // The same link again still marks the component.
    a->set_linkedText(c);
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
    label->m_currentFontAsset = font;
    label->set_fontSize(45);
    EXPECT_EQ(0.5f, label->get_pixelsPerUnit());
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
        Codes out;
        auto* buffer = text->m_inputBuffer.Get();
        if (buffer == nullptr)
            return {-2};
        for (int64_t i = 0; i < buffer->Length(); ++i)
        {
            if ((*buffer)[i].unicode == 0)
                return out;
            out.push_back((*buffer)[i].unicode);
        }
        out.push_back(-1);
        return out;
    }
    Codes CodesOf(const std::u16string& s)
    {
        return Codes(s.begin(), s.end());
    }
    System::String* Str(const std::u16string& s)
    {
        return ostrel::NewStringUTF16(s.data(), int32_t(s.size()));
    }
    ostrel::Array<char16_t>* Units(const std::u16string& s)
    {
        auto* array = ostrel::Array<char16_t>::New(int64_t(s.size()));
        std::copy(s.begin(), s.end(), array->Data());
        return array;
    }
}

TEST_F(FontrixTextTest, TheInputBufferIsBuiltFromStringsEscapesTagsAndArrays)
{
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
        text->set_parseEscapes(row.escapes);
        text->set_richText(row.rich);
        switch (row.source)
        {
            case Stored:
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
    text->PrepareInputBuffer();
    EXPECT_FALSE(text->m_parseRequired);
    EXPECT_EQ(CodesOf(u"abc"), BufferCodes(text));
    EXPECT_EQ(1, text->sizedArrays);

    // Ranges of arrays; a range past the array's end keeps to the array.
    text->SetCharArray(Units(u"hello"), 1, 3);
    EXPECT_EQ(CodesOf(u"ell"), BufferCodes(text));
    text->SetCharArray(Units(u"hello"), 3, 100);
    EXPECT_EQ(CodesOf(u"lo"), BufferCodes(text));
    auto* points = ostrel::Array<int32_t>::New(3);
    (*points)[0] = 0x1F600;
    (*points)[1] = '\\';
    (*points)[2] = 'n';
    text->SetCharArray(points, 0, 10);
    EXPECT_EQ((Codes{0x1F600, 10}), BufferCodes(text));
    text->SetCharArray(static_cast<ostrel::Array<char16_t>*>(nullptr));
    EXPECT_EQ(Codes{}, BufferCodes(text));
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
        text->m_inputSource = 0;
        text->SetText(builder);
        EXPECT_EQ(2, text->m_inputSource);
        EXPECT_EQ(c.codes, BufferCodes(text));
    }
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
    text->SetText(ostrel::NewString("12345678"));
    EXPECT_EQ(16, text->m_inputBuffer->Length());
    EXPECT_EQ(CodesOf(u"12345678"), BufferCodes(text));
    text->SetText(ostrel::NewString("ab"));  // it never shrinks
    EXPECT_EQ(16, text->m_inputBuffer->Length());
    text->SetText(static_cast<System::String*>(nullptr));
    EXPECT_EQ(Codes{}, BufferCodes(text));

    const std::vector<std::pair<int32_t, int32_t>> sizes = {{0, 1}, {1, 1}, {5, 8}, {1024, 1024}, {1025, 1281}};
    for (const auto& [count, size] : sizes)
        EXPECT_EQ(size, FNX_Text::RequestedArraySize(count)) << count;
}

TEST_F(FontrixTextTest, FormattedTextWritesNumbersWithTheirDecimals)
{
    struct Row
    {
        const char16_t* format;
        float a, b;
        const char16_t* written;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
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
        const std::u16string written(text->m_formatBuffer->Data(), size_t(text->m_formatLength));
        EXPECT_EQ(expected, written) << std::string(expected.begin(), expected.end());
        EXPECT_EQ(1, text->m_inputSource);
        EXPECT_EQ("PSI VL", Effect(text));
        text->PrepareInputBuffer();
        EXPECT_EQ(CodesOf(expected), BufferCodes(text));
    }

    // Output past the format buffer is cut, keeping the terminator.
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    text->SetFormattedText(Str(std::u16string(300, u'x')), 1.0f);
    EXPECT_EQ(255, text->m_formatLength);
    EXPECT_EQ(u'\0', (*text->m_formatBuffer)[255]);
}

namespace
{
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
    FNX_StyleSheet::SetInstance(sheet);
    EXPECT_EQ(Fontrix::FNX_TextUtilities::HashString(ostrel::NewString("H1")),
        FNX_StyleSheet::GetStyle(int32_t((uint32_t('H') * 33u) ^ uint32_t('1')))->get_hashCode());

    struct Row
    {
        const char16_t* input;
        const char16_t* converted;
    };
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
    FNX_StyleSheet::SetInstance(nullptr);
    LudexEngine::Object::DestroyImmediate(sheet);
}

TEST_F(FontrixTextTest, TheActiveStyleSheetComesFromTheSettingsAndIsRefreshed)
{
    using Fontrix::FNX_StyleSheet;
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
    FNX_StyleSheet::RefreshStyles();
    EXPECT_EQ(preset, FNX_StyleSheet::get_instance());
    EXPECT_EQ(3, FNX_StyleSheet::GetStyle(empty)->get_openingTagArray()->Length());

    // Moving a style to a new hash; a hash already taken refuses.
    preset->UpdateStyleDictionaryKey(empty, 77);
    EXPECT_EQ(nullptr, FNX_StyleSheet::GetStyle(empty));
    EXPECT_EQ(style, FNX_StyleSheet::GetStyle(77));
    preset->UpdateStyleDictionaryKey(12345, 78);
    EXPECT_EQ(nullptr, FNX_StyleSheet::GetStyle(78));
    preset->m_styleList->Add(NewStyle(u"Second", u"", u""));
    preset->BuildLookup();
    EXPECT_THROW(preset->UpdateStyleDictionaryKey(Fontrix::FNX_TextUtilities::HashString(Str(u"Second")), empty),
        ostrel::ManagedException);

    FNX_StyleSheet::SetInstance(nullptr);
    Fontrix::FNX_Settings::SetInstance(nullptr);
    LudexEngine::Object::DestroyImmediate(preset);
    LudexEngine::Object::DestroyImmediate(other);
}

TEST_F(FontrixTextTest, TheTagStackKeepsItsDefault)
{
    auto* stack = ostrel::New<Fontrix::FNX_TagStack<int32_t>>(3);
    EXPECT_EQ(0, stack->Current());
    stack->SetDefault(7);
    stack->Push(1);
    stack->Push(2);
    stack->Push(3);  // full: ignored
    EXPECT_EQ(3, stack->get_Count());
    EXPECT_EQ(2, stack->Current());
    EXPECT_EQ(1, stack->Pop());
    EXPECT_EQ(7, stack->Pop());
    EXPECT_EQ(7, stack->Pop());  // item 0 stays
    EXPECT_EQ(1, stack->get_Count());
    stack->Clear();
    EXPECT_EQ(0, stack->get_Count());
    EXPECT_EQ(7, stack->Current());
}

TEST_F(FontrixTextTest, TextInfoRecordsClearAndKeepTheirArrays)
{
    using Fontrix::FNX_TextInfo;
    auto* loose = ostrel::New<FNX_TextInfo>();
    EXPECT_EQ(16, loose->wordInfo->Length());
    EXPECT_EQ(1, loose->meshInfo->Length());
    EXPECT_EQ(nullptr, (*loose->meshInfo)[0].mesh.Get());
    EXPECT_EQ(0, loose->materialCount);

    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    text->m_mesh = ostrel::New<LudexEngine::Mesh>();
    auto* info = ostrel::New<FNX_TextInfo>(static_cast<FNX_Text*>(text));
    EXPECT_EQ(text->m_mesh.Get(), (*info->meshInfo)[0].mesh.Get());
    EXPECT_EQ(1, info->materialCount);
    EXPECT_EQ(8, info->characterInfo->Length());
    EXPECT_EQ(4, info->wordInfo->Length());

    info->characterCount = info->wordCount = info->lineCount = 3;
    (*info->characterInfo)[2].character = u'z';
    (*info->meshInfo)[0].vertexCount = 12;
    info->Clear();
    EXPECT_EQ(0, info->characterCount + info->wordCount + info->lineCount + (*info->meshInfo)[0].vertexCount);
    EXPECT_EQ(u'z', (*info->characterInfo)[2].character);
    EXPECT_EQ(1, info->materialCount);

    (*info->lineInfo)[1].firstCharacterIndex = 5;
    (*info->lineInfo)[1].wordCount = 2;
    info->ClearLineInfo();
    EXPECT_EQ(0, (*info->lineInfo)[1].wordCount);
    EXPECT_EQ(5, (*info->lineInfo)[1].firstCharacterIndex);
    EXPECT_EQ(-32767.0f, (*info->lineInfo)[1].ascender);
    EXPECT_EQ(32767.0f, (*info->lineInfo)[1].lineExtentsMin.x);
    info->lineInfo = nullptr;
    info->ClearLineInfo();
    EXPECT_EQ(2, info->lineInfo->Length());

    // Volumetric text lays every mesh entry out with eight vertices per quad, keeping its quads.
    (*info->meshInfo)[0].Create(text->m_mesh, 3);
    text->m_textInfo = info;
    text->set_volumetric(true);
    EXPECT_EQ(24, (*info->meshInfo)[0].vertices->Length());
    EXPECT_EQ(108, (*info->meshInfo)[0].triangles->Length());
    text->set_volumetric(false);
    EXPECT_EQ(12, (*info->meshInfo)[0].vertices->Length());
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
    info->characterCount = 3;
    LudexEngine::Bounds bounds = text->get_textBounds();
    EXPECT_EQ(15.5f, bounds.center.x);
    EXPECT_EQ(29.0f, text->get_renderedWidth());       // 1 .. 30
    EXPECT_EQ(10.0f, text->get_renderedHeight());      // -2 .. 8
    EXPECT_EQ(12.0f, text->GetRenderedSize(false).y);  // every character: -3 .. 9
    EXPECT_EQ(30.0f, text->GetRenderedSize(false).x);  // from the first origin
    EXPECT_EQ(30.0f, text->GetRenderedWidth(false));
    EXPECT_EQ(12.0f, text->GetRenderedHeight(false));
    text->m_maxVisibleLines = 0;
    EXPECT_EQ(10.0f, text->GetRenderedSize(true).x);  // stops at line 1

    info->characterCount = 9;  // more than its records: empty
    EXPECT_EQ(0.0f, text->get_renderedHeight());
    EXPECT_EQ(0.0f, text->get_bounds().extents.x);  // no mesh
}

TEST_F(FontrixTextTest, MutatedInputNeverBreaksTheBuffer)
{
    std::mt19937 random(198);
    for (const std::vector<uint8_t>& seed : FontrixFuzz::InputFuzzSeeds())
    {
        EXPECT_TRUE(FontrixFuzz::RunInputFuzz(seed.data(), seed.size()));
        for (int round = 0; round < 200; ++round)
        {
            std::vector<uint8_t> mutated = seed;
            fuzz_support::Mutate(mutated, random);
            EXPECT_TRUE(FontrixFuzz::RunInputFuzz(mutated.data(), mutated.size()));
        }
    }
    Fontrix::FNX_StyleSheet::SetInstance(nullptr);
}

// Preferred sizes run the preferred-size pass at the query's size, parse first when asked, and cache
// until the layout is dirtied; without the package settings they are 0.
TEST_F(FontrixTextTest, PreferredSizesMeasureAtTheQuerySizeAndCache)
{
    RecordingText* text = NewText();
    text->set_text(ostrel::NewString("abc"));
    Effect(text);
    EXPECT_EQ(0.0f, text->get_preferredWidth());
    EXPECT_EQ("--- ", Effect(text)) << "no settings: no pass";

    auto* settings = ostrel::New<Fontrix::FNX_Settings>();
    Fontrix::FNX_Settings::SetInstance(settings);
    text->m_parseRequired = true;
    const int32_t sized = text->sizedArrays;
    EXPECT_EQ(72.0f, text->get_preferredWidth());
    EXPECT_EQ(sized + 1, text->sizedArrays) << "parsed first";
    EXPECT_TRUE(text->m_measuring);
    EXPECT_EQ("--- [36 2.14748e+09 2.14748e+09 1 0 0]", Effect(text));
    EXPECT_EQ(72.0f, text->get_preferredWidth());
    EXPECT_EQ("--- ", Effect(text)) << "cached";

    // Auto-size measures at the maximum, the height within the margin width and with the flag inverted.
    text->set_autoSize(true);
    text->set_autoSizeMax(50);
    text->set_autoSizeMin(10);
    text->m_marginWidth = 120;
    Effect(text);
    text->m_preferredHeightDirty = true;
    EXPECT_EQ(150.0f, text->get_preferredHeight());
    EXPECT_EQ("--- [50 120 32767 0 50 10]", Effect(text));

    // A given area, and a given string converted into the buffer.
    EXPECT_EQ(100.0f, text->GetPreferredSize(30, 40).x);
    EXPECT_EQ("--- [50 30 40 1 50 10][50 30 40 1 50 10]", Effect(text));
    const LudexEngine::Vector2 measured = text->GetPreferredSize(ostrel::NewString("xy"));
    EXPECT_EQ(150.0f, measured.y);
    EXPECT_EQ(uint32_t('x'), (*text->m_inputBuffer)[0].unicode);
    EXPECT_EQ(int32_t(Fontrix::FNX_TextInputSource::Converted), text->m_inputSource);
    // Its escapes are read only where the text's own parse would read them: for stored text.
    for (auto [source, second] : {std::pair{Fontrix::FNX_TextInputSource::Property, uint32_t('\\')},
             std::pair{Fontrix::FNX_TextInputSource::Stored, 10u}})
    {
        text->m_inputSource = int32_t(source);
        text->GetPreferredSize(ostrel::NewString("a\\nb"));
        EXPECT_EQ(second, (*text->m_inputBuffer)[1].unicode) << int32_t(source);
    }
    Fontrix::FNX_Settings::SetInstance(nullptr);
}

// Material references: one entry per material, sprites taking entry 0's font asset.
TEST_F(FontrixTextTest, MaterialReferencesAreAddedOncePerMaterial)
{
    RecordingText* text = NewText();
    ASSERT_EQ(32, text->m_materialReferences->Length());
    auto* font = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_FontAsset>();
    auto* own = ostrel::New<LudexEngine::Material>(ostrel::NewString(""));
    auto* other = ostrel::New<LudexEngine::Material>(ostrel::NewString(""));
    font->m_material = own;
    auto* sprites = LudexEngine::ScriptableObject::CreateInstanceFromType<Fontrix::FNX_SpriteAsset>();
    using Fontrix::FNX_MaterialReference;

    // A sprite entry added first takes whatever font asset entry 0 held.
    (*text->m_materialReferences)[0].fontAsset = font;
    EXPECT_EQ(0,
        FNX_MaterialReference::AddMaterialReference(other, sprites, text->m_materialReferences,
            text->m_materialReferenceLookup));
    EXPECT_EQ(font, (*text->m_materialReferences)[0].fontAsset.Get());
    EXPECT_TRUE((*text->m_materialReferences)[0].isDefaultMaterial);

    EXPECT_EQ(1,
        FNX_MaterialReference::AddMaterialReference(own, font, text->m_materialReferences,
            text->m_materialReferenceLookup));
    EXPECT_TRUE((*text->m_materialReferences)[1].isDefaultMaterial);
    (*text->m_materialReferences)[1].padding = 3;
    EXPECT_EQ(1,
        FNX_MaterialReference::AddMaterialReference(own, font, text->m_materialReferences,
            text->m_materialReferenceLookup));
    EXPECT_EQ(0, (*text->m_materialReferences)[1].referenceCount);
    EXPECT_EQ(3.0f, (*text->m_materialReferences)[1].padding);
    EXPECT_EQ(0,
        FNX_MaterialReference::AddMaterialReference(other, font, text->m_materialReferences,
            text->m_materialReferenceLookup));

    FNX_MaterialReference record;
    record._ctor(2, font, nullptr, other, 1.5f);
    EXPECT_FALSE(record.isDefaultMaterial);
    EXPECT_THROW(record._ctor(2, font, nullptr, nullptr, 0), ostrel::ManagedException);
}

TEST_F(FontrixTextTest, MaterialInstancesCopyTheSourceWithItsKeywordsAndASuffix)
{
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    // Keywords need a shader that declares them: the UI shader's clip keyword.
    struct Device
    {
        ShaderTestDevice device;
        Shader* shader = nullptr;
        Device()
        {
            SetGfxDevice(&device);
            SetRealGfxDevice(&device);
            shader = MakeBuiltinShader(kBuiltinShaderUIDefault).CreateShader();
        }
        ~Device()
        {
            Object::DestroyObject(shader);
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
    } gfx;
    Shader* shader = gfx.shader;
    ::Material* native = ::Material::CreateMaterial(shader, 0);
    auto* source = reinterpret_cast<LudexEngine::Material*>(Scripting::GetManagedWrapper(native));
    source->set_name(ostrel::NewString("Face"));
    source->EnableKeyword(ostrel::NewString("LUDEX_UI_CLIP_RECT"));
    ASSERT_EQ(1, source->get_shaderKeywords()->Length());

    LudexEngine::Material* instance = text->CreateMaterialInstance(source);
    ASSERT_NE(nullptr, instance);
    EXPECT_NE(source->GetInstanceID(), instance->GetInstanceID());
    EXPECT_EQ("Face (Instance)", Narrow(instance->get_name()));
    auto* keywords = instance->get_shaderKeywords();
    ASSERT_NE(nullptr, keywords);
    std::vector<std::string> names;
    for (int32_t i = 0; i < keywords->Length(); ++i)
        names.push_back(Narrow((*keywords)[i]));
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::string>{"LUDEX_UI_CLIP_RECT"}), names);

    // No source, or a destroyed one, gives no instance.
    EXPECT_EQ(nullptr, text->CreateMaterialInstance(nullptr));
    LudexEngine::Object::DestroyImmediate(source);
    EXPECT_EQ(nullptr, text->CreateMaterialInstance(source));

    // The component's own bodies of the material and corner operations give nothing.
    EXPECT_EQ(0.0f, text->ComputeMaterialPadding(instance));
    EXPECT_EQ(nullptr, text->ComputeLocalCorners());
    LudexEngine::Object::DestroyImmediate(instance);
}

TEST_F(FontrixTextTest, CrossFadesRunTheGraphicsFadeThenTheComponentsOwn)
{
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    // Called as a graphic, the way selectables and toggles call them.
    LudexEngine::UI::Graphic* graphic = text;
    graphic->CrossFadeColor(LudexEngine::Color{1, 0, 0, 0.5f}, 0.25f, true, false);
    graphic->CrossFadeAlpha(0.0f, 0.1f, false);
    EXPECT_EQ("[c 0.5 0.25 1 0][a 0 0.1 0]", Calls(text));
}

TEST_F(FontrixTextTest, ShiftingALineLowersItsCharactersAndTheVerticesOfTheVisibleOnes)
{
    using Fontrix::FNX_CharacterInfo;
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    text->m_textInfo = ostrel::New<Fontrix::FNX_TextInfo>(static_cast<FNX_Text*>(text));
    auto& records = *text->m_textInfo->characterInfo;
    for (int32_t i = 0; i < records.Length(); ++i)
    {
        FNX_CharacterInfo& c = records[i];
        c = FNX_CharacterInfo{};
        c.isVisible = i != 2;
        c.bottomLeft = c.topLeft = c.topRight = c.bottomRight = LudexEngine::Vector3{float(i), 10, 1};
        c.vertex0.position = c.vertex1.position = c.vertex2.position = c.vertex3.position = LudexEngine::Vector3{
            float(i), 20, 1};
        c.ascender = 30;
        c.baseLine = 25;
        c.descender = 22;
    }
    struct Row
    {
        int32_t first, last;
        float delta;
        // Per record: the corner y and the vertex y after the shift.
        std::vector<std::pair<float, float>> expected;
    };
    const std::vector<std::pair<float, float>> unchanged(8, {10.0f, 20.0f});
    const Row rows[] = {
        // Records 1 to 3 move; record 2 is invisible, so its vertices stay.
        {1, 3, 4.0f, {{10, 20}, {6, 16}, {6, 20}, {6, 16}, {10, 20}, {10, 20}, {10, 20}, {10, 20}}},
        // A negative delta raises; a range running past the records keeps to them.
        {6, 40, -2.0f, {{10, 20}, {10, 20}, {10, 20}, {10, 20}, {10, 20}, {10, 20}, {12, 22}, {12, 22}}},
        // An empty or wholly outside range changes nothing.
        {5, 4, 3.0f, unchanged},
        {-5, -1, 3.0f, unchanged},
    };
    for (const Row& row : rows)
    {
        auto saved = std::vector<FNX_CharacterInfo>(records.Data(), records.Data() + records.Length());
        text->ShiftLineVertically(row.first, row.last, row.delta);
        for (int32_t i = 0; i < records.Length(); ++i)
        {
            const FNX_CharacterInfo& c = records[i];
            const float lowered = 10.0f - c.bottomLeft.y;
            EXPECT_EQ(row.expected[i].first, c.bottomLeft.y) << row.first << ".." << row.last << " #" << i;
            EXPECT_EQ(c.bottomLeft.y, c.topLeft.y);
            EXPECT_EQ(c.bottomLeft.y, c.topRight.y);
            EXPECT_EQ(c.bottomLeft.y, c.bottomRight.y);
            EXPECT_EQ(float(i), c.bottomLeft.x);
            EXPECT_EQ(1.0f, c.bottomLeft.z);
            EXPECT_EQ(30.0f - lowered, c.ascender);
            EXPECT_EQ(25.0f - lowered, c.baseLine);
            EXPECT_EQ(22.0f - lowered, c.descender);
            EXPECT_EQ(row.expected[i].second, c.vertex0.position.y) << row.first << ".." << row.last << " #" << i;
            EXPECT_EQ(c.vertex0.position.y, c.vertex1.position.y);
            EXPECT_EQ(c.vertex0.position.y, c.vertex2.position.y);
            EXPECT_EQ(c.vertex0.position.y, c.vertex3.position.y);
        }
        std::copy(saved.begin(), saved.end(), records.Data());
    }
    // Without text info there is nothing to move.
    text->m_textInfo = nullptr;
    text->ShiftLineVertically(0, 3, 1.0f);
}

TEST_F(FontrixTextTest, TheLayoutElementIsFoundOnceAddedAndThenKept)
{
    GameObject* go = NewObject("Text");
    auto* text = AddTest<RecordingText>(go, "RecordingText");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(nullptr, text->get_layoutElement());
    auto* element = Add<LudexEngine::UI::LayoutElement>(go, "LudexEngine.UI.dll", "LudexEngine.UI", "LayoutElement");
    ASSERT_NE(nullptr, element);
    EXPECT_EQ(element, text->get_layoutElement());
    EXPECT_EQ(element, text->m_layoutElement.Get());
    // The transforms are the object's, cached once found.
    EXPECT_EQ(text->LudexEngine::Component::get_transform(), text->get_transform());
    EXPECT_EQ(text->get_transform(), text->m_transform.Get());
    EXPECT_EQ(text->GetRectTransform(), text->get_rectTransform());
}

// Tag value parsers: hexadecimal colours, numbers and number lists.
TEST_F(FontrixTextTest, TagValuesParseAsColoursNumbersAndLists)
{
    auto units = [](const char* s) {
        const int32_t n = int32_t(std::strlen(s));
        auto* array = ostrel::Array<char16_t>::New(n);
        for (int32_t i = 0; i < n; ++i)
            (*array)[i] = char16_t(s[i]);
        return array;
    };
    auto rgba = [](LudexEngine::Color32 c) { return std::vector<int>{c.r, c.g, c.b, c.a}; };
    for (char16_t unit : {u'g', u'G', u':', u' ', u'/', u'@'})
        EXPECT_EQ(15, FNX_Text::HexDigitValue(unit)) << char(unit);
    EXPECT_EQ(0, FNX_Text::HexDigitValue(u'0'));
    EXPECT_EQ(10, FNX_Text::HexDigitValue(u'a'));
    EXPECT_EQ(15, FNX_Text::HexDigitValue(u'F'));

    const struct
    {
        const char* value;
        int32_t count;
        std::vector<int> color;
    } colors[] = {
        {"#f08", 4, {255, 0, 136, 255}},
        {"#f008", 5, {255, 0, 0, 136}},
        {"#f008", 6, {255, 255, 255, 255}},  // no six-unit form
        {"#12ab9f", 7, {0x12, 0xab, 0x9f, 255}},
        {"#12AB9F80", 9, {0x12, 0xab, 0x9f, 0x80}},
        {"color=#0f0", 10, {0, 255, 0, 255}},
        {"color=#0f08", 11, {0, 255, 0, 136}},
        {"color=#102030", 13, {0x10, 0x20, 0x30, 255}},
        {"color=#10203040", 15, {0x10, 0x20, 0x30, 0x40}},
        {"#zz0000", 7, {255, 0, 0, 255}},  // non-digits read as 15 each
        {"#", 4, {255, 255, 255, 255}},    // a count past the units reads no further
        {"#fff", 0, {255, 255, 255, 255}},
    };
    for (const auto& c : colors)
        EXPECT_EQ(c.color, rgba(FNX_Text::HexToColor(units(c.value), c.count))) << c.value << " " << c.count;
    EXPECT_EQ((std::vector<int>{0x12, 0x34, 0x56, 255}), rgba(FNX_Text::HexRangeToColor(units("xx#123456"), 2, 7)));
    EXPECT_EQ((std::vector<int>{0x12, 0x34, 0x56, 0x78}), rgba(FNX_Text::HexRangeToColor(units("x#12345678"), 1, 9)));
    EXPECT_EQ((std::vector<int>{255, 255, 255, 255}), rgba(FNX_Text::HexRangeToColor(units("x#1234"), 1, 5)));

    const struct
    {
        const char* text;
        int32_t start, count;
        float value;
        int32_t last;
    } numbers[] = {
        {"=1.5, 2", 1, 6, 1.5f, 5},  // last at the space after the comma
        {"=1.5,2", 1, 5, 1.5f, 4}, {"=-12.25", 1, 6, -12.25f, 7}, {"=+7", 1, 2, 7.0f, 3}, {"=-", 1, 1, 0.0f, 2},
        {"=4em", 1, 3, 4.0f, 4},                            // other units are ignored
        {"=3.1.4", 1, 5, 3.14f, 6},                         // a second point changes nothing
        {"=12345", 1, 3, 123.0f, 4},                        // the range ends the number
        {"9", 0, 1, -9999.0f, 0}, {"=5", 1, 40, 5.0f, 41},  // a range past the units keeps to them
    };
    for (const auto& n : numbers)
    {
        int32_t last = -1;
        EXPECT_NEAR(n.value, FNX_Text::ParseNumber(units(n.text), n.start, n.count, &last), 1e-5f) << n.text;
        EXPECT_EQ(n.last, last) << n.text;
    }

    auto* values = ostrel::Array<float>::New(3);
    EXPECT_EQ(2, FNX_Text::ParseAttributeList(units("=1.5, 2"), 1, 6, values));
    EXPECT_EQ(1.5f, (*values)[0]);
    EXPECT_EQ(2.0f, (*values)[1]);
    // The array bounds the list; an empty range stores nothing.
    EXPECT_EQ(3, FNX_Text::ParseAttributeList(units("=1,2,3,4,5"), 1, 9, values));
    EXPECT_EQ(3.0f, (*values)[2]);
    EXPECT_EQ(0, FNX_Text::ParseAttributeList(units("=1"), 1, 0, values));
}

TEST_F(FontrixTextTest, HashesPackingColoursAndCharacterReplacement)
{
    using Fontrix::FNX_TextUtilities;
    const struct
    {
        const char16_t* text;
        int32_t hash;
    } hashes[] = {{u"", 0}, {u"c", 99}, {u"ab", 3299}, {u"\xffff\xffff\xffff\xffff\xffff\xffff\xffff", -361604193}};
    for (const auto& h : hashes)
    {
        System::String* s = ostrel::NewStringUTF16(h.text, int32_t(std::char_traits<char16_t>::length(h.text)));
        EXPECT_EQ(h.hash, FNX_TextUtilities::HashString(s));
        EXPECT_EQ(h.hash, Fontrix::FNX_ParsingUtilities::get_Instance()->HashString(s));
    }

    EXPECT_EQ(2093567.0f, FNX_Text::PackUV(1, 1));
    EXPECT_EQ(255.0f * 4096 + 127, FNX_Text::PackUV(0.5f, 0.25f));
    EXPECT_EQ(-255.0f * 4096, FNX_Text::PackUV(-0.5f, 0.001f));  // truncated toward zero
    const LudexEngine::Vector2 scaled = FNX_Text::PackUV(1, 0, 1.5f);
    EXPECT_EQ(511.0f * 4096, scaled.x);
    EXPECT_EQ(1.5f, scaled.y);

    const LudexEngine::Color32 a{255, 128, 51, 0}, b{255, 255, 5, 255};
    const LudexEngine::Color32 product = Fontrix::FNX_Color32Multiply(a, b);
    EXPECT_EQ((std::vector<int>{255, 128, 1, 0}), (std::vector<int>{product.r, product.g, product.b, product.a}));
    EXPECT_TRUE(Fontrix::FNX_Color32Equal(a, a));
    EXPECT_FALSE(Fontrix::FNX_Color32Equal(a, LudexEngine::Color32{255, 128, 51, 1}));

    auto* codes = ostrel::Array<int32_t>::New(6);
    for (int32_t i = 0; i < 6; ++i)
        (*codes)[i] = i + 1;
    FNX_Text::ReplaceWithCharacter(codes, 1, 3, 9);
    EXPECT_EQ((std::vector<int32_t>{1, 9, 5, 6, 5, 6}), std::vector<int32_t>(&(*codes)[0], &(*codes)[0] + 6));
    // A length below one replaces the code and moves nothing.
    FNX_Text::ReplaceWithCharacter(codes, 5, 0, 7);
    EXPECT_EQ((std::vector<int32_t>{1, 9, 5, 6, 5, 7}), std::vector<int32_t>(&(*codes)[0], &(*codes)[0] + 6));
}

// The settings asset from the resources: null-safe getters, plain ones that refuse without it, the
// line-breaking sets and the defaults a new component takes.
TEST_F(FontrixTextTest, SettingsLoadFromTheResourcesAndGiveTheComponentDefaults)
{
    using Fontrix::FNX_Settings;
    FNX_Settings::SetInstance(nullptr);
    EXPECT_EQ(nullptr, FNX_Settings::GetSettings());
    EXPECT_EQ(nullptr, FNX_Settings::LoadDefaultSettings());
    EXPECT_EQ(nullptr, FNX_Settings::GetFontAsset());
    EXPECT_EQ(nullptr, FNX_Settings::GetStyleSheet());
    EXPECT_EQ(nullptr, FNX_Settings::get_lineBreakingRules());
    EXPECT_THROW(FNX_Settings::get_kerningDefault(), ostrel::ManagedException);
    EXPECT_THROW(FNX_Settings::set_missingGlyphCodePoint(1), ostrel::ManagedException);

    auto* settings = ostrel::New<FNX_Settings>();
    EXPECT_TRUE(settings->m_raycastTargetDefault && settings->m_fontFeaturesAtRunTime);
    EXPECT_FALSE(settings->m_kerningDefault || settings->m_wordWrappingDefault);
    auto* native = reinterpret_cast<::Object*>(settings->m_CachedPtr.value);
    ASSERT_NE(nullptr, native);
    ResourceManager* resources = GetResourceManager();
    const bool own = resources == nullptr;
    if (own)
    {
        resources = static_cast<ResourceManager*>(Object::Produce(TypeOf<ResourceManager>(), TypeOf<ResourceManager>(),
            0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInContext(kResourceManager, resources);
    }
    auto entry = resources->m_Container.insert({"fontrix settings", PPtr<Object>(native)});
    EXPECT_EQ(settings, FNX_Settings::get_instance());
    resources->m_Container.erase(entry);

    settings->m_defaultFontSize = 20;
    settings->m_autoSizeMinRatio = 0.5f;
    settings->m_autoSizeMaxRatio = 2;
    settings->m_kerningDefault = settings->m_wordWrappingDefault = settings->m_escapeParsingDefault = true;
    settings->m_raycastTargetDefault = false;
    settings->m_meshTextContainerSize = LudexEngine::Vector2{20, 5};
    settings->m_uiTextContainerSize = LudexEngine::Vector2{200, 50};
    EXPECT_EQ(9633, FNX_Settings::MissingGlyph());
    FNX_Settings::set_missingGlyphCodePoint(63);
    EXPECT_EQ(63, FNX_Settings::MissingGlyph());

    // Repeated units make one entry each; a missing text asset is refused.
    auto* leading = static_cast<TextAsset*>(
        Object::Produce(TypeOf<TextAsset>(), TypeOf<TextAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    leading->SetText(")]))!");
    settings->m_leadingCharactersText = reinterpret_cast<LudexEngine::TextAsset*>(
        Scripting::GetManagedWrapper(leading));
    EXPECT_THROW(FNX_Settings::get_lineBreakingRules(), ostrel::ManagedException);
    EXPECT_EQ(nullptr, settings->m_linebreakingRules.Get()) << "no half-built table";
    settings->m_followingCharactersText = settings->m_leadingCharactersText;
    Fontrix::FNX_LineBreakingTable* rules = FNX_Settings::get_lineBreakingRules();
    ASSERT_NE(nullptr, rules);
    EXPECT_EQ(3, rules->leadingCharacters->get_Count());
    EXPECT_TRUE(rules->followingCharacters->ContainsKey(u']'));
    EXPECT_EQ(rules, FNX_Settings::get_lineBreakingRules());  // built once

    // A component waking without text takes the defaults: a 3-D one the 3-D container size.
    auto rectObject = [this](const char* name) {
        GameObject& go = CreateGameObject(name, "RectTransform", nullptr);
        m_Objects.push_back(go.GetInstanceID());
        return &go;
    };
    auto* text = AddTest<RecordingText>(rectObject("Mesh"), "RecordingText");
    ASSERT_NE(nullptr, text);
    text->ApplyDefaultSettings();
    EXPECT_TRUE(text->m_kerning && text->m_wordWrap && text->m_parseEscapes);
    EXPECT_EQ(20.0f, text->m_fontSize);
    EXPECT_EQ(20.0f, text->m_fontSizeBase);
    EXPECT_EQ(10.0f, text->m_autoSizeMin);
    EXPECT_EQ(40.0f, text->m_autoSizeMax);
    EXPECT_FALSE(text->GetRaycastTarget());
    EXPECT_EQ(20.0f, text->get_rectTransform()->get_sizeDelta().x);
    // With text and nothing pending it keeps its values.
    text->m_text = ostrel::NewString("kept");
    text->m_fontSize = 12;
    text->ApplyDefaultSettings();
    EXPECT_EQ(12.0f, text->m_fontSize);
    // Only the UI text component takes the UI size: another kind with a canvas renderer keeps to the 3-D
    // size. Either takes its own auto-size container when asked.
    GameObject* ui = rectObject("UI");
    AddComponent(*ui, TypeOf<UI::CanvasRenderer>());
    auto* uiText = AddTest<RecordingText>(ui, "RecordingText");
    ASSERT_NE(nullptr, uiText);
    uiText->ApplyDefaultSettings();
    EXPECT_EQ(20.0f, uiText->get_rectTransform()->get_sizeDelta().x);
    settings->m_autoSizeContainer = true;
    uiText->m_defaultsPending = true;
    uiText->ApplyDefaultSettings();
    EXPECT_TRUE(uiText->m_autoSizeContainer);

    FNX_Settings::SetInstance(nullptr);
    Object::DestroyObject(leading);
    if (own)
    {
        SetManagerInContext(kResourceManager, nullptr);
        Object::DestroyObject(resources);
    }
}

// The underline and ellipsis characters, the highlight quad drawn with the underline's glyph, the
// typeface for a weight and the processed text.
TEST_F(FontrixTextTest, SpecialCharactersHighlightQuadsTypefacesAndProcessedText)
{
    using Fontrix::FNX_FontAsset;
    using LudexEngine::TextCore::Glyph;
    auto plain = [](std::initializer_list<uint32_t> codes, const char* name) {
        auto* asset = LudexEngine::ScriptableObject::CreateInstanceFromType<FNX_FontAsset>();
        asset->set_name(ostrel::NewString(name));
        for (uint32_t code : codes)
        {
            Glyph* glyph = ostrel::New<Glyph>(code, LudexEngine::TextCore::GlyphMetrics{5, 7, 1, 6, 6},
                LudexEngine::TextCore::GlyphRect{10, 20, 5, 3}, 1.0f, int32_t(0));
            asset->m_glyphTable->Add(glyph);
            asset->m_characterTable->Add(ostrel::New<Fontrix::FNX_Character>(code, glyph));
        }
        asset->m_version = Fontrix::FNX_Settings::get_version();
        asset->m_atlasWidth = 100;
        asset->m_atlasHeight = 50;
        return asset;
    };
    RecordingText* text = NewText();
    ASSERT_NE(nullptr, text);
    FNX_FontAsset* fallback = plain({0x2026}, "Fallback");
    FNX_FontAsset* font = plain({'_', 'A'}, "Main");
    font->m_fallbackFontAssetTable = ostrel::New<System::Collections::Generic::List<FNX_FontAsset*>>();
    font->m_fallbackFontAssetTable->Add(fallback);
    text->FindSpecialCharacters(font);
    ASSERT_NE(nullptr, text->m_underlineCharacter.Get());
    EXPECT_EQ(uint32_t('_'), text->m_underlineCharacter->m_unicode);
    ASSERT_NE(nullptr, text->m_ellipsisCharacter.Get());
    EXPECT_EQ(0x2026u, text->m_ellipsisCharacter->m_unicode);
    EXPECT_TRUE(m_Log.Messages().empty());
    // Missing everywhere: a warning naming the asset and the component.
    FNX_FontAsset* bare = plain({'A'}, "Bare");
    text->FindSpecialCharacters(bare);
    EXPECT_EQ(nullptr, text->m_ellipsisCharacter.Get());
    ASSERT_EQ(2u, m_Log.Messages().size());
    EXPECT_NE(std::string::npos, m_Log.Messages()[1].find("font asset Bare")) << m_Log.Messages()[1];
    EXPECT_NE(std::string::npos, m_Log.Messages()[1].find("text object Text")) << m_Log.Messages()[1];

    // No underline: a warning and no quad.
    text->m_fontAsset = font;
    text->m_textInfo = ostrel::New<Fontrix::FNX_TextInfo>(static_cast<FNX_Text*>(text));
    Fontrix::FNX_MeshInfo& mesh = (*text->m_textInfo->meshInfo)[0];
    mesh.Create(ostrel::New<LudexEngine::Mesh>(), 2);
    int32_t index = 8;
    text->DrawHighlightQuad(&index, LudexEngine::Vector3{1, 2, 0}, LudexEngine::Vector3{4, 6, 0},
        LudexEngine::Color32{9, 8, 7, 200});
    EXPECT_EQ(8, index);
    EXPECT_EQ(3u, m_Log.Messages().size());
    // With one: the mesh of 8 vertices grows to three quads and the quad runs clockwise from start.
    text->FindSpecialCharacters(font);
    text->m_fontColor32 = LudexEngine::Color32{255, 255, 255, 100};
    text->DrawHighlightQuad(&index, LudexEngine::Vector3{1, 2, 0}, LudexEngine::Vector3{4, 6, 0},
        LudexEngine::Color32{9, 8, 7, 200});
    EXPECT_EQ(12, index);
    ASSERT_EQ(12, mesh.vertices->Length());
    const float corners[4][2] = {{1, 2}, {1, 6}, {4, 6}, {4, 2}};
    for (int32_t k = 0; k < 4; ++k)
    {
        EXPECT_EQ(corners[k][0], (*mesh.vertices)[8 + k].x) << k;
        EXPECT_EQ(corners[k][1], (*mesh.vertices)[8 + k].y) << k;
        // The glyph rectangle's centre: x + width / 2 in whole texels, y + height / 2.
        EXPECT_EQ(12.0f / 100, (*mesh.uv0)[8 + k].x);
        EXPECT_EQ(21.5f / 50, (*mesh.uv0)[8 + k].y);
        EXPECT_EQ(1.0f, (*mesh.uv2)[8 + k].y);
        EXPECT_EQ(100, (*mesh.colors)[8 + k].a) << "the font colour's lower alpha";
        EXPECT_EQ(9, (*mesh.colors)[8 + k].r);
    }

    // Typefaces: entry weight / 100, italic from the style in effect or the component's style.
    FNX_FontAsset* bold = plain({'A'}, "Bold");
    FNX_FontAsset* boldItalic = plain({'A'}, "Bold Italic");
    (*font->m_fontWeightTable)[7] = Fontrix::FNX_FontWeightPair{bold, boldItalic};
    text->m_currentFontAsset = font;
    EXPECT_EQ(bold, text->FontAssetForWeight(750));
    text->m_styleInEffect = 2;
    EXPECT_EQ(boldItalic, text->FontAssetForWeight(700));
    text->m_styleInEffect = 0;
    text->m_fontStyle = 2;
    EXPECT_EQ(boldItalic, text->FontAssetForWeight(700));
    EXPECT_EQ(nullptr, text->FontAssetForWeight(400));
    EXPECT_THROW(text->FontAssetForWeight(1000), ostrel::ManagedException);

    text->m_textInfo->characterCount = 2;
    (*text->m_textInfo->characterInfo)[0].character = u'h';
    (*text->m_textInfo->characterInfo)[1].character = u'i';
    (*text->m_textInfo->characterInfo)[2].character = u'!';
    EXPECT_EQ("hi", Narrow(text->GetProcessedText()));
    text->m_textInfo = nullptr;
    EXPECT_EQ("", Narrow(text->GetProcessedText()));
}

TEST_F(FontrixTextTest, MutatedTagValuesKeepToTheBuffer)
{
    std::mt19937 random(199);
    for (const std::vector<uint8_t>& seed : FontrixFuzz::TagValueFuzzSeeds())
    {
        EXPECT_TRUE(FontrixFuzz::RunTagValueFuzz(seed.data(), seed.size()));
        for (int round = 0; round < 300; ++round)
        {
            std::vector<uint8_t> mutated = seed;
            fuzz_support::Mutate(mutated, random);
            bool kept = false;
            EXPECT_NO_THROW(kept = FontrixFuzz::RunTagValueFuzz(mutated.data(), mutated.size()));
            EXPECT_TRUE(kept);
        }
    }
}
