// Style states, the parts of a style handed out as wrappers, the text-cursor drawing of styles,
// the GUI settings and skins with their by-name style cache.
#include <cmath>

#include "Managed/Corlib/CorlibChar.h"
#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_StateInit, LudexEngine_GUIStyleState, Init)
        LUDEX_ICALL_STUB(s_StateCleanup, LudexEngine_GUIStyleState, Cleanup)
        LUDEX_ICALL_STUB(s_StateGetTextColor, LudexEngine_GUIStyleState, get_textColor_Injected)
        LUDEX_ICALL_STUB(s_StateSetTextColor, LudexEngine_GUIStyleState, set_textColor_Injected)

        LUDEX_ICALL_STUB(s_StyleGetFont, LudexEngine_GUIStyle, get_font)
        LUDEX_ICALL_STUB(s_StyleGetContentOffset, LudexEngine_GUIStyle, get_contentOffset_Injected)
        LUDEX_ICALL_STUB(s_StyleSetContentOffset, LudexEngine_GUIStyle, set_contentOffset_Injected)
        LUDEX_ICALL_STUB(s_StyleSetClipOffset, LudexEngine_GUIStyle, set_Internal_clipOffset_Injected)
        LUDEX_ICALL_STUB(s_StyleGetStyleStatePtr, LudexEngine_GUIStyle, GetStyleStatePtr)
        LUDEX_ICALL_STUB(s_StylePartOffsetPtr, LudexEngine_GUIStyle, GetRectOffsetPtr)
        LUDEX_ICALL_STUB(s_StyleGetCursorPixelPosition, LudexEngine_GUIStyle, Internal_GetCursorPixelPosition_Injected)
        LUDEX_ICALL_STUB(s_StyleGetCursorStringIndex, LudexEngine_GUIStyle, Internal_GetCursorStringIndex_Injected)
        LUDEX_ICALL_STUB(s_StyleDrawCursor, LudexEngine_GUIStyle, Internal_DrawCursor_Injected)
        LUDEX_ICALL_STUB(s_StyleDrawWithTextSelection, LudexEngine_GUIStyle, Internal_DrawWithTextSelection_Injected)
        LUDEX_ICALL_STUB(s_StyleGetCursorFlashOffset, LudexEngine_GUIStyle, Internal_GetCursorFlashOffset)
        LUDEX_ICALL_STUB(s_SettingsGetCursorFlashSpeed, LudexEngine_GUISettings, Internal_GetCursorFlashSpeed)

        // Slot order of the cache (slots 5 and 6 after 7) and the names the skin gives its styles.
        const int32_t kCacheOrder[GUISkin::kBuiltinStyleCount] = {1, 2, 3, 4, 7, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16,
            17, 18, 19, 20};
        const char* const kBuiltinStyleNames[GUISkin::kBuiltinStyleCount] = {"box", "button", "reservedStyle3", "label",
            "textfield", "textarea", "reservedStyle7", "reservedStyle8", "reservedStyle9", "reservedStyle10",
            "reservedStyle11", "reservedStyle12", "reservedStyle13", "reservedStyle14", "reservedStyle15",
            "reservedStyle16", "reservedStyle17", "reservedStyle18", "reservedStyle19", "reservedStyle20"};

        // Every letter with a simple upper case, not only ASCII ones, as ordinal ignore-case compares.
        char16_t FoldCase(char16_t c)
        {
            return char16_t(System::CharInfo::ToUpper(c));
        }

        // Ordinal comparison ignoring the case of letters.
        bool NamesEqual(System::String* a, System::String* b)
        {
            if (a == nullptr || b == nullptr)
                return a == b;
            if (a->length != b->length)
                return false;
            for (int32_t i = 0; i < a->length; ++i)
                if (FoldCase(a->chars[i]) != FoldCase(b->chars[i]))
                    return false;
            return true;
        }

        // The current skin's settings; null outside a pass that has a skin.
        GUISettings* CurrentSettings()
        {
            GUISkin* skin = GUI::s_Skin.Get();
            return skin != nullptr ? skin->settings.Get() : nullptr;
        }

        // Visible in the first half of each blink period; always with a period of 0.
        Color CursorColor(GUISettings* settings)
        {
            if (settings == nullptr)
                return Color{0.0f, 0.0f, 0.0f, 0.0f};
            const float period = settings->get_cursorFlashSpeed();
            if (period == 0.0f)
                return settings->cursorColor;
            const float phase = std::fmod(Time::get_realtimeSinceStartup() - s_StyleGetCursorFlashOffset(), period);
            return phase / period < 0.5f ? settings->cursorColor : Color{0.0f, 0.0f, 0.0f, 0.0f};
        }
    }

    // ---- style states ----

    void GUIStyleState::_ctor()
    {
        m_Ptr.value = s_StateInit();
    }

    GUIStyleState* GUIStyleState::FromStyle(GUIStyle* style, System::IntPtr source)
    {
        return ostrel::New<GUIStyleState>(style, source);
    }

    void GUIStyleState::_ctor(GUIStyle* style, System::IntPtr source)
    {
        m_Ptr = source;
        m_SourceStyle = style;
    }

    void GUIStyleState::Finalize()
    {
        if (m_SourceStyle.Get() != nullptr)
            return;
        if (void* record = PlainWrapper::Take(m_Ptr))
            s_StateCleanup(record);
    }

    Color GUIStyleState::get_textColor()
    {
        Color color{};
        s_StateGetTextColor(PlainWrapper::SelfOrRaise(m_Ptr), &color);
        return color;
    }

    void GUIStyleState::set_textColor(Color value)
    {
        s_StateSetTextColor(PlainWrapper::SelfOrRaise(m_Ptr), &value);
    }

    // ---- style parts ----

    TextRenderingModule::Font* GUIStyle::get_font()
    {
        return ostrel::As<TextRenderingModule::Font>(s_StyleGetFont(PlainWrapper::SelfOrRaise(m_Ptr)));
    }

    Vector2 GUIStyle::get_contentOffset()
    {
        Vector2 offset{};
        s_StyleGetContentOffset(PlainWrapper::SelfOrRaise(m_Ptr), &offset);
        return offset;
    }

    void GUIStyle::set_contentOffset(Vector2 value)
    {
        s_StyleSetContentOffset(PlainWrapper::SelfOrRaise(m_Ptr), &value);
    }

    void GUIStyle::set_Internal_clipOffset(Vector2 value)
    {
        s_StyleSetClipOffset(PlainWrapper::SelfOrRaise(m_Ptr), &value);
    }

    GUIStyleState* GUIStyle::get_normal()
    {
        if (m_Normal.Get() == nullptr)
            m_Normal = GUIStyleState::FromStyle(this,
                System::IntPtr{s_StyleGetStyleStatePtr(PlainWrapper::SelfOrRaise(m_Ptr), 0)});
        return m_Normal;
    }

    namespace
    {
        RectOffset* StyleOffsetWrapper(GUIStyle* style, ostrel::Ref<RectOffset>& cached, int32_t index)
        {
            if (cached.Get() == nullptr)
                cached = ostrel::New<RectOffset>(static_cast<System::Object*>(style),
                    System::IntPtr{s_StylePartOffsetPtr(PlainWrapper::SelfOrRaise(style->m_Ptr), index)});
            return cached;
        }
    }

    RectOffset* GUIStyle::get_margin()
    {
        return StyleOffsetWrapper(this, m_Margin, 1);
    }

    RectOffset* GUIStyle::get_padding()
    {
        return StyleOffsetWrapper(this, m_Padding, 2);
    }

    Vector2 GUIStyle::GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorStringIndex)
    {
        Vector2 at{};
        s_StyleGetCursorPixelPosition(PlainWrapper::SelfOrRaise(m_Ptr), &position, content, cursorStringIndex, &at);
        return at;
    }

    int32_t GUIStyle::GetCursorStringIndex(Rect position, GUIContent* content, Vector2 cursorPixelPosition)
    {
        return s_StyleGetCursorStringIndex(PlainWrapper::SelfOrRaise(m_Ptr), &position, content, &cursorPixelPosition);
    }

    void GUIStyle::DrawCursor(Rect position, GUIContent* content, int32_t, int32_t character)
    {
        Event* current = Event::get_current();
        if (current == nullptr || current->get_type() != EventType::Repaint)
            return;
        const Color color = CursorColor(CurrentSettings());
        s_StyleDrawCursor(PlainWrapper::SelfOrRaise(m_Ptr), &position, content, character, &color);
    }

    void GUIStyle::DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID,
        int32_t firstSelectedCharacter, int32_t lastSelectedCharacter)
    {
        DrawWithTextSelection(position, content, controlID, firstSelectedCharacter, lastSelectedCharacter, false);
    }

    void GUIStyle::DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID,
        int32_t firstSelectedCharacter, int32_t lastSelectedCharacter, bool drawSelectionAsComposition)
    {
        const bool isActive = controlID == GUIUtility::get_hotControl();
        const bool hasKeyboardFocus = controlID == GUIUtility::get_keyboardControl() && showKeyboardFocus;
        GUISettings* settings = CurrentSettings();
        const Color selection = settings != nullptr ? settings->selectionColor : Color{0.5f, 0.5f, 1.0f, 1.0f};
        const Color cursor = CursorColor(settings);
        Event* current = Event::get_current();
        if (current == nullptr)
            ostrel_aot_throw_null_reference();
        const bool isHover = position.Contains(current->get_mousePosition());
        s_StyleDrawWithTextSelection(PlainWrapper::SelfOrRaise(m_Ptr), &position, content, isHover ? 1u : 0u,
            isActive ? 1u : 0u, 0u, hasKeyboardFocus ? 1u : 0u, drawSelectionAsComposition ? 1u : 0u,
            firstSelectedCharacter, lastSelectedCharacter, &cursor, &selection);
    }

    System::String* GUIStyle::ToStringImpl()
    {
        return ValueText::Format("GUIStyle '{0}'", get_name());
    }

    // ---- settings ----

    void GUISettings::_ctor()
    {
        doubleClickSelectsWord = true;
        tripleClickSelectsLine = true;
        cursorColor = Color{1.0f, 1.0f, 1.0f, 1.0f};
        cursorFlashSpeed = -1.0f;
        selectionColor = Color{0.5f, 0.5f, 1.0f, 1.0f};
    }

    float GUISettings::get_cursorFlashSpeed()
    {
        return cursorFlashSpeed >= 0.0f ? cursorFlashSpeed : s_SettingsGetCursorFlashSpeed();
    }

    // ---- skin ----

    void GUISkin::_ctor()
    {
        settings = ostrel::New<GUISettings>();
        ScriptableObject::_ctor();
        m_CustomStyles = GUIStyles::New(1);
    }

    const char* GUISkin::BuiltinStyleName(int32_t slot)
    {
        return slot >= 1 && slot <= kBuiltinStyleCount ? kBuiltinStyleNames[slot - 1] : nullptr;
    }

    ostrel::Ref<GUIStyle>& GUISkin::BuiltinSlot(int32_t slot)
    {
        ostrel::Ref<GUIStyle>* slots[kBuiltinStyleCount] = {&box, &button, &reservedStyle3, &label, &textField,
            &textArea, &reservedStyle7, &reservedStyle8, &reservedStyle9, &reservedStyle10, &reservedStyle11,
            &reservedStyle12, &reservedStyle13, &reservedStyle14, &reservedStyle15, &reservedStyle16, &reservedStyle17,
            &reservedStyle18, &reservedStyle19, &reservedStyle20};
        if (slot < 1 || slot > kBuiltinStyleCount)
            ostrel::ThrowNew("System", "ArgumentOutOfRangeException", "slot");
        return *slots[slot - 1];
    }

    GUIStyle* GUISkin::GetBuiltinStyle(int32_t slot)
    {
        return BuiltinSlot(slot);
    }

    void GUISkin::SetBuiltinStyle(int32_t slot, GUIStyle* value)
    {
        SetStyle(BuiltinSlot(slot), value);
    }

    void GUISkin::SetStyle(ostrel::Ref<GUIStyle>& slot, GUIStyle* value)
    {
        slot = value;
        Apply();
    }

    void GUISkin::set_font(TextRenderingModule::Font* value)
    {
        if (LudexEngine::Object::op_Equality(s_Current.Get(), this))
            GUIStyle::SetDefaultFont(value);
        font = value;
        Apply();
    }

    void GUISkin::set_customStyles(GUIStyles* value)
    {
        m_CustomStyles = value;
        Apply();
    }

    void GUISkin::Apply()
    {
        if (m_CustomStyles.Get() == nullptr)
            Debug::Log(ostrel::NewString("SkinApply: the skin has no custom style array"));
        BuildStyleCache();
    }

    void GUISkin::SetCacheEntry(System::String* name, GUIStyle* style)
    {
        System::Collections::Generic::List<System::String*>* names = m_StyleCacheNames;
        for (int32_t i = 0; i < names->get_Count(); ++i)
            if (NamesEqual(names->get_Item(i), name))
            {
                m_StyleCacheStyles->set_Item(i, style);
                return;
            }
        names->Add(name);
        m_StyleCacheStyles->Add(style);
    }

    void GUISkin::BuildStyleCache()
    {
        for (int32_t slot = 1; slot <= kBuiltinStyleCount; ++slot)
            if (BuiltinSlot(slot).Get() == nullptr)
                BuiltinSlot(slot) = ostrel::New<GUIStyle>();
        m_StyleCacheNames = ostrel::New<System::Collections::Generic::List<System::String*>>();
        m_StyleCacheStyles = ostrel::New<System::Collections::Generic::List<GUIStyle*>>();
        for (int32_t slot : kCacheOrder)
        {
            System::String* name = ostrel::NewString(BuiltinStyleName(slot));
            GUIStyle* style = BuiltinSlot(slot);
            SetCacheEntry(name, style);
            style->set_name(name);
        }
        if (GUIStyles* custom = m_CustomStyles.Get())
            for (int64_t i = 0; i < custom->Length(); ++i)
                if (GUIStyle* style = (*custom)[i].Get())
                    SetCacheEntry(style->get_name(), style);
        GUIStyle* error = get_error();
        error->set_stretchHeight(true);
        error->get_normal()->set_textColor(Color{1.0f, 0.0f, 0.0f, 1.0f});
    }

    GUIStyle* GUISkin::FindStyle(System::String* styleName)
    {
        if (m_StyleCacheNames.Get() == nullptr)
            BuildStyleCache();
        System::Collections::Generic::List<System::String*>* names = m_StyleCacheNames;
        for (int32_t i = 0; i < names->get_Count(); ++i)
            if (NamesEqual(names->get_Item(i), styleName))
                return m_StyleCacheStyles->get_Item(i);
        return nullptr;
    }

    GUIStyle* GUISkin::GetStyle(System::String* styleName)
    {
        if (GUIStyle* style = FindStyle(styleName))
            return style;
        Event* current = Event::get_current();
        System::String* parts[6] = {ostrel::NewString("Unable to find style '"), styleName,
            ostrel::NewString("' in skin '"), get_name(), ostrel::NewString("' "),
            ostrel::NewString(current != nullptr
                    ? EventTypeName(current->get_type(), "an event of no name")
                    : "<called outside OnGUI>")};
        System::String* text = parts[0];
        for (int i = 1; i < 6; ++i)
            text = System::String::Concat(text, parts[i]);
        Debug::LogWarning(text);
        return get_error();
    }

    System::Collections::Generic::List<GUIStyle*>* GUISkin::GetStyles()
    {
        if (m_StyleCacheStyles.Get() == nullptr)
            BuildStyleCache();
        return m_StyleCacheStyles;
    }

    System::Collections::IEnumerator* GUISkin::GetEnumerator()
    {
        auto* enumerator = ostrel::New<Enumerator>(GetStyles());
        return reinterpret_cast<System::Collections::IEnumerator*>(enumerator);
    }

    System::Object* GUISkin::Enumerator::get_Current()
    {
        return reinterpret_cast<System::Object*>(styles->get_Item(currentIndex));
    }

    void GUISkin::MakeCurrent()
    {
        s_Current = this;
        GUIStyle::SetDefaultFont(font);
        if (SkinChangedCallback* changed = m_SkinChanged.Get())
            changed->Invoke();
    }

    void GUISkin::ResetStatics()
    {
        s_Current = nullptr;
        s_ErrorStyle = nullptr;
    }

    GUIStyle* GUISkin::get_error()
    {
        if (s_ErrorStyle.Get() == nullptr)
        {
            s_ErrorStyle = ostrel::New<GUIStyle>();
            s_ErrorStyle->set_name(ostrel::NewString("StyleNotFoundError"));
        }
        return s_ErrorStyle;
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::IMGUIModule::GUIStyleState, System::Object, Sealed | Serializable)
{
    OSTREL_FIELD(m_Ptr, Internal | NotSerialized)
    OSTREL_FIELD(m_SourceStyle, Private | NotSerialized)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(LudexEngine::IMGUIModule::GUIStyle*, System::IntPtr))
    OSTREL_FINALIZER(Finalize)
    OSTREL_METHOD(FromStyle, Internal)
    OSTREL_METHODS(get_textColor, set_textColor)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUISettings, System::Object, Sealed | Serializable)
{
    OSTREL_FIELD(doubleClickSelectsWord, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(tripleClickSelectsLine, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(cursorColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(cursorFlashSpeed, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(selectionColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_doubleClickSelectsWord, get_tripleClickSelectsLine, get_cursorColor, get_cursorFlashSpeed,
        get_selectionColor)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUISkin::SkinChangedCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUISkin::Enumerator, System::Object, Sealed)
{
    OSTREL_IMPLEMENTS(System::Collections::IEnumerator)
    OSTREL_FIELDS(styles, currentIndex)
    OSTREL_CTOR(void(System::Collections::Generic::List<LudexEngine::IMGUIModule::GUIStyle*>*))
    OSTREL_METHODS(MoveNext, get_Current, Reset)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUISkin, LudexEngine::ScriptableObject, Sealed)
{
    OSTREL_FIELD(font, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(box, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(button, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle3, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(label, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(textField, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(textArea, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle7, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle8, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle9, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle10, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle11, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle12, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle13, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle14, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle15, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle16, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle17, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle18, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle19, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(reservedStyle20, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CustomStyles, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::Serialization::FormerlySerializedAsAttribute,
        attribute->m_oldName = ostrel::NewString("customStyles"))
    OSTREL_FIELD(settings, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_StyleCacheNames, Private | NotSerialized)
    OSTREL_FIELD(m_StyleCacheStyles, Private | NotSerialized)
    OSTREL_FIELD(s_ErrorStyle, Private)
    OSTREL_FIELD(m_SkinChanged, Internal)
    OSTREL_FIELD(s_Current, Internal)
    OSTREL_CTOR()
    OSTREL_METHOD(OnEnable, Internal)
    OSTREL_METHODS(get_font, set_font, get_box, set_box, get_button, set_button, get_label, set_label, get_textField,
        set_textField, get_textArea, set_textArea, get_customStyles, set_customStyles, get_settings, Apply,
        BuildStyleCache, FindStyle, GetStyle, GetStyles, GetEnumerator, MakeCurrent, get_error)
    OSTREL_METHODS(get_reservedStyle3, set_reservedStyle3, get_reservedStyle7, set_reservedStyle7,
        get_reservedStyle8, set_reservedStyle8, get_reservedStyle9, set_reservedStyle9, get_reservedStyle10,
        set_reservedStyle10, get_reservedStyle11, set_reservedStyle11, get_reservedStyle12, set_reservedStyle12,
        get_reservedStyle13, set_reservedStyle13, get_reservedStyle14, set_reservedStyle14)
    OSTREL_METHODS(get_reservedStyle15, set_reservedStyle15, get_reservedStyle16, set_reservedStyle16,
        get_reservedStyle17, set_reservedStyle17, get_reservedStyle18, set_reservedStyle18, get_reservedStyle19,
        set_reservedStyle19, get_reservedStyle20, set_reservedStyle20)
    OSTREL_METHOD(ResetStatics, Internal)
    OSTREL_METHOD(set_skinChanged, Internal)
}
// clang-format on
