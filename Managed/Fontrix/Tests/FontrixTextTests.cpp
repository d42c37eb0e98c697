// The text component core: setters compare, store, raise flags and mark the graphic dirty; overflow
// linking; the input buffer built from strings, escapes, styles, arrays and formatted numbers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Managed/Fontrix/FontrixText.h"
#include "Managed/LudexEngine.UI/Tests/UiEventTestSupport.h"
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
