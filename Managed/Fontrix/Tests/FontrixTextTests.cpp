// The text component core: setters compare, store, raise flags and mark the graphic dirty; overflow
// linking; the input buffer built from strings, escapes, styles, arrays and formatted numbers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixText.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
#include "Modules/UI/Canvas.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

namespace UiEventTests
{
    // A text component that records its dirty calls ("V", "L", "M", "A") and the font and
    // material operations the setters call.
    struct RecordingText : Fontrix::FNX_Text
    {
        ostrel::Ref<System::String> calls;
        int32_t sizedArrays;

        void _ctor() { FNX_Text::_ctor(); }
        void Note(const char* what)
        {
            calls = System::String::Concat(calls, ostrel::NewString(what));
        }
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
        int32_t SizeArraysImpl(ostrel::Array<Fontrix::FNX_InputChar>*)
        {
            ++sizedArrays;
            return 0;
        }
    };
}

OSTREL_CLASS(UiEventTests::RecordingText, Fontrix::FNX_Text)
{
    OSTREL_FIELDS(calls, sizedArrays)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(SetAllDirty, SetVerticesDirty, SetLayoutDirty, SetMaterialDirty, ApplyFontAsset,
        SetSharedMaterial, SizeArrays)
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
        {"color", [](RecordingText* t) { t->set_color(Color{1, 0, 0, 1}); }, "P-- V", "--- "},
        {"alpha", [](RecordingText* t) { t->set_alpha(0.5f); }, "P-- V", "--- "},
        {"faceColor", [](RecordingText* t) { t->set_faceColor(Color32{1, 2, 3, 4}); }, "P-- VM", "--- "},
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
        {"margin", [](RecordingText* t) { t->set_margin(Vector4{1, 2, 3, 4}); }, "P-- V", "--- "},
        {"volumetric", [](RecordingText* t) { t->set_volumetric(true); }, "--I VL", "--- "},
        {"fontSharedMaterial", [](RecordingText* t) { t->set_fontSharedMaterial(nullptr); }, "--- ", "--- "},
        // No equality test: the same value marks dirty again.
        {"geometrySortingOrder", [](RecordingText* t) { t->set_geometrySortingOrder(1); }, "P-- V", "P-- V"},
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
