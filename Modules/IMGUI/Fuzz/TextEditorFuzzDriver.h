// Arbitrary bytes as the events of one GUI text field and its editor: key events with their
// modifiers, typed UTF-16 units (lone surrogates included), mouse presses, drags and releases with
// click counts, repaints, the clipboard's text (any bytes) and the editor's operations by code, each
// event one GUI pass of a behaviour-like object on display 0. Header: flags (multiline, masked,
// skin and its click settings, starting focus), the maximum length, then the field's starting text
// (a unit count and the units); the rest is commands of four bytes. After every pass: no managed
// exception left the field, the pass ended, the editor's indices lie in its text and split no
// surrogate pair, and the field's text keeps to its maximum length. Shared by the fuzz target and
// the mutation test; the caller starts the engine, the IMGUI module and a scripting manager over
// the GUI's assemblies first, and makes the field once (MakeField).
//
// A run leaves behind what it made on the managed heap only: the state objects and the clipboard are
// emptied at its end, so it ends with as many native blocks as it started with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Managed/LudexEngine.IMGUIModule/TextEditor.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Modules/IMGUI/Public/IMGUIModule.h"
#include "Modules/TextRendering/Fuzz/TextLayoutFuzzDriver.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Player/SystemClipboard.h"
#include "Runtime/Scripting/Scripting.h"

namespace TextEditorFuzz
{
    namespace IM = LudexEngine::IMGUIModule;

    // The GUI method of the fuzzed field: one text field, or one editor operation, per pass.
    struct FieldBox : System::Object
    {
        static inline ostrel::Ref<IM::GUIStyle> s_Style;
        static inline ostrel::Ref<IM::GUISkin> s_Skin;
        static inline ostrel::Ref<IM::GUIContent> s_Content;
        static inline bool s_UseSkin = false;
        static inline bool s_Multiline = false;
        static inline bool s_Masked = false;
        static inline int32_t s_MaxLength = -1;
        // -1: the field; else an editor call (see RunEditorCall) with its two argument bytes.
        static inline int32_t s_EditorCall = -1;
        static inline uint8_t s_A = 0, s_B = 0;
        static inline int32_t s_FieldID = 0;
        static inline const char* s_Failure = nullptr;
        static inline std::string s_Thrown;

        static LudexEngine::Rect FieldRect()
        {
            return LudexEngine::Rect{0.0f, 0.0f, 100.0f, s_Multiline ? 60.0f : 20.0f};
        }

        static void RunEditorCall(IM::TextEditor* editor)
        {
            const char16_t unit = char16_t(s_A | (s_B << 8));
            switch (s_EditorCall)
            {
                case 0: editor->PerformOperation(IM::TextEditOperation(s_A % 50)); break;
                case 1: editor->SelectCurrentWord(); break;
                case 2: editor->SelectCurrentParagraph(); break;
                case 3: editor->set_cursorIndex(int8_t(s_A)); break;
                case 4: editor->set_selectIndex(int8_t(s_A)); break;
                case 5: editor->Insert(unit); break;
                case 6: editor->ReplaceSelection(ostrel::NewStringUTF16(&unit, s_B % 2)); break;
                default: editor->DeleteSelection(); break;
            }
        }

        void OnGUI()
        {
            try
            {
                if (s_UseSkin)
                    IM::GUI::set_skin(s_Skin);
                const LudexEngine::Rect rect = FieldRect();
                s_FieldID = IM::GUIUtility::GetControlID(0, IM::FocusType::Keyboard, rect);
                if (s_EditorCall >= 0)
                {
                    RunEditorCall(IM::StateObjectCache::GetStateObject<IM::TextEditor>(s_FieldID));
                    return;
                }
                IM::GUI::DoTextField(rect, s_FieldID, s_Content, s_Multiline, s_MaxLength, s_Style,
                    s_Masked ? s_Content->get_text() : nullptr, u'*');
            }
            catch (const ostrel::ManagedException& exception)
            {
                System::Object* thrown = exception.Get();
                if (thrown != nullptr && ostrel::As<IM::ExitGUIException>(thrown) != nullptr)
                    throw;
                s_Thrown = thrown != nullptr ? ostrel_api_class_name(thrown->klass) : "(null)";
                s_Failure = "a managed exception left the field";
            }
        }
    };
}

namespace text_editor_fuzz
{
    namespace IM = LudexEngine::IMGUIModule;
    using TextEditorFuzz::FieldBox;

    // The objects that outlive the runs: the style (the layout target's fixed font), the skin and
    // the GUI object with its control-ID list.
    struct Field
    {
        ostrel::Ref<FieldBox> box;
        ObjectGUIState* ids = nullptr;
        ScriptingMethodPtr onGUI = nullptr;
        int32_t skinID = 0;
    };

    // Key codes the bindings use, and a few they do not.
    constexpr uint16_t kKeys[] = {276, 275, 273, 274, 278, 279, 280, 281, 8, 127, 13, 271, 9, 27, 277, 97, 99, 118, 120,
        122, 121, 32, 0, 48, 282};

    inline Field MakeField()
    {
        Field field;
        FieldBox::s_Style = ostrel::New<IM::GUIStyle>();
        static_cast<::GUIStyle*>(FieldBox::s_Style->m_Ptr.value)->font =
            text_layout_fuzz::Fonts().fixed->GetInstanceID();
        IM::GUISkin* skin = LudexEngine::ScriptableObject::CreateInstanceFromType<IM::GUISkin>();
        FieldBox::s_Skin = skin;
        field.skinID = skin->GetInstanceID();
        FieldBox::s_Content = ostrel::New<IM::GUIContent>();
        field.box = ostrel::New<FieldBox>();
        field.ids = GetIMGUIModule().CreateGUIState();
        field.onGUI = ScriptingApi::ClassFindMethod(
            reinterpret_cast<ScriptingClassPtr>(ostrel::DeclaredClassOf<FieldBox>()), "OnGUI");
        IM::Event::Internal_MakeMasterEventCurrent(0);
        // The key bindings are built once, by the first key event an editor handles.
        ostrel::New<IM::TextEditor>()->HandleKeyEvent(IM::Event::FromKeyDescription(ostrel::NewString("a")));
        return field;
    }

    inline void DestroyField(Field& field)
    {
        GetIMGUIModule().DestroyGUIState(field.ids);
        field.ids = nullptr;
        if (Object* skin = Object::IDToPointer(field.skinID))
            DestroyObjectHighLevel(skin);
        FieldBox::s_Skin = nullptr;
        FieldBox::s_Style = nullptr;
        FieldBox::s_Content = nullptr;
    }

    inline std::vector<std::vector<uint8_t>> Seeds()
    {
        auto seed = [](std::vector<uint8_t> header, const char* text, std::vector<uint8_t> commands) {
            header.push_back(uint8_t(std::strlen(text)));
            for (const char* p = text; *p; ++p)
            {
                header.push_back(uint8_t(*p));
                header.push_back(0);
            }
            header.insert(header.end(), commands.begin(), commands.end());
            return header;
        };
        return {
            // Focus, type, select a word back, copy, put bytes on the clipboard, paste, repaint.
            seed({0x20, 0xFF}, "hello world",
                {1, '!', 0, 0, 0, 0, 3, 0, 0, 16, 2, 0, 6, 'a', 'b', 3, 0, 17, 2, 0, 5, 0, 0, 0}),
            // A multiline field: a double click on a word (the skin allows it), a release, a drag, a
            // word deleted back, Return typed, repaint.
            seed({0x0D, 0xFF}, "one two\nthree",
                {2, 60, 40, 1, 4, 0, 0, 0, 3, 20, 60, 0, 4, 0, 0, 0, 0, 8, 2, 0, 0, 10, 0, 1, 5, 0, 0, 0}),
            // Surrogate halves typed into a masked field of maximum length 6; focus given back, all
            // selected, a half typed over it, backspace.
            seed({0x22, 6}, "ab",
                {1, 0x3D, 0xD8, 0, 1, 0x00, 0xDE, 0, 0, 0, 0, 0, 7, 3, 0, 0, 0, 15, 2, 0, 1, 0x3D, 0xD8, 0, 0, 8, 0,
                    0}),
            // Editor calls: unbound operation codes, word and paragraph selection, indices out of the
            // text, a typed unit, a paste.
            seed({0x20, 0xFF}, "x don't",
                {8, 8, 0, 0, 8, 0, 1, 0, 8, 24, 0, 0, 8, 43, 0, 0, 8, 0, 2, 0, 8, 250, 3, 0, 8, 1, 4, 0, 8, 'z', 5, 0}),
        };
    }

    inline bool SplitsAPair(const System::String* text, int32_t index)
    {
        auto high = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
        auto low = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
        return index > 0 && index < text->length && high(text->chars[index - 1]) && low(text->chars[index]);
    }

    // One GUI pass with the current event as the command made it.
    inline const char* Pass(Field& field)
    {
        GUIState* state = GUIState::GetForDisplay(0);
        GetIMGUIModule().DoGUI(0, *field.ids, 0, 0, field.onGUI, reinterpret_cast<ScriptingObjectPtr>(field.box.Get()),
            0);
        if (FieldBox::s_Failure != nullptr)
            return FieldBox::s_Failure;
        if (state->m_OnGUIDepth != 0)
            return "the GUI pass did not end";
        IM::TextEditor* editor = IM::StateObjectCache::GetStateObject<IM::TextEditor>(FieldBox::s_FieldID);
        System::String* text = editor->get_text();
        const int32_t cursor = editor->get_cursorIndex(), select = editor->get_selectIndex();
        if (cursor < 0 || cursor > text->length || select < 0 || select > text->length)
            return "an editor index outside its text";
        if (SplitsAPair(text, cursor) || SplitsAPair(text, select))
            return "an editor index inside a surrogate pair";
        System::String* shown = FieldBox::s_Content->get_text();
        if (FieldBox::s_MaxLength >= 0 && shown != nullptr && shown->length > FieldBox::s_MaxLength)
            return "the field's text past its maximum length";
        return nullptr;
    }

    // The event of one command into the current event; false for a command that is not an event.
    inline bool MakeEvent(InputEvent& event, const uint8_t* command)
    {
        const uint8_t a = command[1], b = command[2], c = command[3];
        event = InputEvent(0);
        event.mousePosition = Vector2f(float(a) - 20.0f, float(b) / 4.0f - 8.0f);
        event.clickCount = 1;
        switch (command[0] % 9)
        {
            case 0:
                event.type = InputEvent::kKeyDown;
                event.keyCode = kKeys[a % (sizeof(kKeys) / sizeof(kKeys[0]))];
                event.modifiers = b & 0x7F;
                event.character = (c & 1) != 0 ? int16_t(event.keyCode < 128 ? event.keyCode : 0) : 0;
                return true;
            case 1:
                event.type = InputEvent::kKeyDown;
                event.character = int16_t(uint16_t(a | (b << 8)));
                event.modifiers = c & 0x7F;
                return true;
            case 2:
                event.type = InputEvent::kMouseDown;
                event.clickCount = 1 + c % 3;
                event.modifiers = (c >> 2) & 1;
                return true;
            case 3:
                event.type = InputEvent::kMouseDrag;
                event.modifiers = c & 1;
                return true;
            case 4: event.type = InputEvent::kMouseUp; return true;
            case 5: event.type = InputEvent::kRepaint; return true;
            default: return false;
        }
    }

    // Null when every check holds, else what failed.
    inline const char* Run(Field& field, const uint8_t* data, size_t size)
    {
        if (size < 3)
            return nullptr;
        const uint8_t flags = data[0];
        FieldBox::s_Multiline = (flags & 0x01) != 0;
        FieldBox::s_Masked = (flags & 0x02) != 0;
        FieldBox::s_UseSkin = (flags & 0x04) != 0;
        FieldBox::s_Skin->get_settings()->doubleClickSelectsWord = (flags & 0x08) != 0;
        FieldBox::s_Skin->get_settings()->tripleClickSelectsLine = (flags & 0x10) != 0;
        FieldBox::s_MaxLength = data[1] == 0xFF ? -1 : data[1] % 64;
        const size_t units = std::min<size_t>(data[2] % 32, (size - 3) / 2);
        std::vector<char16_t> text(units);
        if (units > 0)
            std::memcpy(text.data(), data + 3, units * 2);
        FieldBox::s_Content->set_text(ostrel::NewStringUTF16(text.data(), int32_t(units)));
        FieldBox::s_Failure = nullptr;
        FieldBox::s_EditorCall = -1;
        // A fresh editor and no focus, hot control or clipboard text from an earlier run.
        if (IM::StateObjectCache::s_IDs.Get() != nullptr)
        {
            IM::StateObjectCache::s_IDs->Clear();
            IM::StateObjectCache::s_Objects->Clear();
        }
        IM::GUI::s_TextInputPath = 0;
        IM::GUI::s_HotTextField = -1;
        LudexEngine::GUIUtility::set_hotControl(0);
        LudexEngine::GUIUtility::set_keyboardControl(0);
        SetSystemClipboard(core::string());
        IM::Event::Internal_MakeMasterEventCurrent(0);
        InputEvent& current = *GUIState::GetForDisplay(0)->m_CurrentEvent;

        current = InputEvent(0);
        current.type = InputEvent::kLayout;
        const char* failure = Pass(field);
        if (failure == nullptr && (flags & 0x20) != 0)
            LudexEngine::GUIUtility::set_keyboardControl(FieldBox::s_FieldID);
        const size_t start = 3 + units * 2;
        for (size_t at = start; failure == nullptr && at + 4 <= size && at < start + 64 * 4; at += 4)
        {
            const uint8_t* command = data + at;
            FieldBox::s_EditorCall = -1;
            if (command[0] % 9 == 6)
            {
                std::string clipboard;
                for (int i = 0; i < command[3] % 5; ++i)
                    clipboard.append({char(command[1]), char(command[2])});
                SetSystemClipboard(core::string(clipboard.c_str(), clipboard.size()));
                continue;
            }
            if (command[0] % 9 == 7)
            {
                LudexEngine::GUIUtility::set_keyboardControl((command[1] & 1) != 0 ? FieldBox::s_FieldID : 0);
                continue;
            }
            if (!MakeEvent(current, command))
            {
                current = InputEvent(0);
                current.type = InputEvent::kLayout;
                FieldBox::s_EditorCall = command[2] % 8;
                FieldBox::s_A = command[1];
                FieldBox::s_B = command[3];
            }
            failure = Pass(field);
        }
        SetSystemClipboard(core::string());
        return failure;
    }
}

// clang-format off
OSTREL_NAMESPACE(TextEditorFuzz, "TextEditorFuzz.dll")

OSTREL_CLASS(TextEditorFuzz::FieldBox, System::Object)
{
    OSTREL_FIELD(s_Style, Private)
    OSTREL_FIELD(s_Skin, Private)
    OSTREL_FIELD(s_Content, Private)
    OSTREL_METHODS(OnGUI)
}
// clang-format on
