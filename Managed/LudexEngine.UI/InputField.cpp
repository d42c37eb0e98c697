// The input field: its construction, properties, content presets and lifecycle, and its class declaration.
#include "Managed/LudexEngine.UI/InputFieldInternal.h"
#include "Managed/LudexEngine.UI/UiFormerKey.h"
#include "Managed/LudexEngine.UI/UiObsolete.h"

namespace LudexEngine::UI
{
    // Runs the base constructor after the field's own defaults are stored, so whatever
    // Selectable::_ctor() does finds them in place. EnforceTextHOverflow() comes last because it
    // reads the line type, and it does nothing while there is no live text component.
    void InputField::_ctor()
    {
        m_AsteriskChar = u'*';
        // The colours are written as bytes over 255 because Color takes floats from 0 to 1: 50 /
        // 255 is about 0.196, and the selection's alpha of 192 / 255 is about 0.753, so text under
        // a highlight still shows through.
        m_CaretColor = Color{50.0f / 255.0f, 50.0f / 255.0f, 50.0f / 255.0f, 1.0f};
        m_SelectionColor = Color{168.0f / 255.0f, 206.0f / 255.0f, 1.0f, 192.0f / 255.0f};
        // Text and its pre-edit copy start as empty strings rather than null, so code that reads
        // their length needs no special case on a new field.
        m_Text = ostrel::NewString("");
        m_TextBeforeEdit = ostrel::NewString("");
        m_CaretBlinkRate = 0.85f;
        m_CaretWidth = 1;
        // Both event objects exist from construction, so handlers can be added without creating
        // the event first.
        m_OnEndEdit = ostrel::New<SubmitEvent>();
        m_OnValueChanged = ostrel::New<OnChangeEvent>();
        Selectable::_ctor();
        EnforceTextHOverflow();
    }

    std::u16string InputField::TextChars()
    {
        return StringUnits(m_Text);
    }

    // Replaces the string and does nothing else: it raises no event, does not refresh the label
    // and does not clamp the caret positions. A caller that shortens the text has to see to those
    // itself.
    void InputField::StoreText(const std::u16string& text)
    {
        m_Text = UnitsString(text);
    }

    // Limits a position to 0 through length inclusive, since a caret may stand after the last
    // character. With the text "abc", -2 gives 0, 3 stays 3 and 9 gives 3. Null text counts as
    // length 0, so every input then gives 0. Positions count UTF-16 units, so a character stored
    // as a surrogate pair takes up two of them.
    int32_t InputField::ClampPos(int32_t pos)
    {
        const int32_t length = m_Text.Get() != nullptr ? m_Text->length : 0;
        return pos < 0 ? 0 : (pos > length ? length : pos);
    }

    // The clipboard is the system's copy buffer, shared with the immediate-mode GUI's text editors.
    System::String* InputField::get_clipboard()
    {
        // A null buffer is turned into an empty string, so callers can use the result without a
        // null test.
        System::String* text = GUIUtility::get_systemCopyBuffer();
        return text != nullptr ? text : ostrel::NewString("");
    }

    void InputField::set_clipboard(System::String* value)
    {
        // This overwrites the buffer for the whole system, not just for this field, and the value
        // is passed on as it is, null included.
        GUIUtility::set_systemCopyBuffer(value);
    }

    bool InputField::get_shouldHideMobileInput()
    {
        // The stored flag counts only on the three platform values tested here; everywhere else
        // the answer is true whatever was set. With the flag false, platform 8 gives false and any
        // value outside the three gives true.
        const int32_t platform = Application::get_platform();
        if (platform == 8 || platform == 11 || platform == 31)
            return m_HideMobileInput;
        return true;
    }

    // ---- properties ---------------------------------------------------------------------------

    void InputField::set_textComponent(Text* value)
    {
        // The same component again keeps its handlers: dropping them would leave its changes unseen.
        if (value == m_TextComponent.Get())
            return;
        // The old component has to be released before SetClass overwrites the field, because the
        // field is the only reference to it here. Otherwise it would go on calling this input
        // field after being replaced.
        UnregisterTextCallbacks(m_TextComponent);
        if (!SetPropertyUtility::SetClass(m_TextComponent, value))
            return;
        // The overflow mode lives on the text component, so a newly assigned one must be given the
        // mode that fits the current line type. This runs before the callbacks are attached, so
        // changes it makes to the component do not call back into this field.
        EnforceTextHOverflow();
        RegisterTextCallbacks(m_TextComponent);
    }

    // Ties this field to changes in its text component: dirty vertices mark the caret geometry
    // dirty and refresh the label, and a dirty material refreshes the caret's material. Each call
    // must be paired with one to UnregisterTextCallbacks, or the handlers would be attached twice;
    // OnEnable and OnDisable form one such pair, and set_textComponent moves the handlers from the
    // old component to the new.
    void InputField::RegisterTextCallbacks(Text* text)
    {
        if (text == nullptr)
            return;
        text->RegisterDirtyVerticesCallback(ostrel::NewDelegate<DirtyCallback, &InputField::MarkGeometryAsDirty>(this));
        text->RegisterDirtyVerticesCallback(ostrel::NewDelegate<DirtyCallback, &InputField::UpdateLabel>(this));
        text->RegisterDirtyMaterialCallback(ostrel::NewDelegate<DirtyCallback, &InputField::UpdateCaretMaterial>(this));
    }

    // Builds new delegates instead of keeping the registered ones, so removal relies on delegates
    // being matched by target and method rather than by identity. A handler added in
    // RegisterTextCallbacks must be added here too, with the same delegate type.
    void InputField::UnregisterTextCallbacks(Text* text)
    {
        if (text == nullptr)
            return;
        text->UnregisterDirtyVerticesCallback(
            ostrel::NewDelegate<DirtyCallback, &InputField::MarkGeometryAsDirty>(this));
        text->UnregisterDirtyVerticesCallback(ostrel::NewDelegate<DirtyCallback, &InputField::UpdateLabel>(this));
        text->UnregisterDirtyMaterialCallback(
            ostrel::NewDelegate<DirtyCallback, &InputField::UpdateCaretMaterial>(this));
    }

    // Walks from the current event system to its active module to that module's input source. It
    // gives null when there is no event system or no active module, so callers must test the
    // result, as get_compositionString does.
    EventSystems::InputSource* InputField::get_input()
    {
        EventSystems::EventSystem* system = EventSystems::EventSystem::GetCurrent();
        if (system == nullptr)
            return nullptr;
        EventSystems::InputModuleBase* module = system->get_currentInputModule();
        return module != nullptr ? module->get_input() : nullptr;
    }

    System::String* InputField::get_compositionString()
    {
        // The event system's source takes precedence, so a module that supplies its own input also
        // decides what is being composed. The global Input is asked only when there is no such
        // source.
        if (EventSystems::InputSource* source = get_input())
            return source->get_compositionString();
        // Without an input manager (a player that has not set up input) nothing is composed.
        return GetInputState().IsRegistered() ? Input::get_compositionString() : nullptr;
    }

    // Folds "no composition" and "empty composition" into 0, so the position setters need a single
    // test to know whether an input method is in the middle of a character.
    int32_t InputField::CompositionLength()
    {
        System::String* composition = get_compositionString();
        return composition != nullptr ? composition->length : 0;
    }

    // The anchor is the fixed end of the selection and is kept in m_CaretPosition; the moving end
    // is kept in m_CaretSelectPosition. Each setter changes its own end only, so setting one can
    // open, resize or close a selection.
    void InputField::set_selectionAnchorPosition(int32_t value)
    {
        // While text is being composed the request is dropped, not queued, so a caller that needs
        // the move has to ask again once composition has ended.
        if (CompositionLength() != 0)
            return;
        m_CaretPosition = ClampPos(value);
    }

    void InputField::set_selectionFocusPosition(int32_t value)
    {
        if (CompositionLength() != 0)
            return;
        m_CaretSelectPosition = ClampPos(value);
    }

    void InputField::set_characterLimit(int32_t value)
    {
        // Negative limits are stored as 0, so setting -5 on a field whose limit is already 0
        // changes nothing and returns early. The text itself is not shortened in this method.
        if (!SetPropertyUtility::SetStruct(m_CharacterLimit, value > 0 ? value : 0))
            return;
        UpdateLabel();
        if (m_Keyboard.Get() != nullptr)
            m_Keyboard->set_characterLimit(value);
    }

    void InputField::set_contentType(ContentType value)
    {
        // The preset is applied only when the type really changes. Setting the current type again
        // therefore does not restore settings that were altered in some other way.
        if (SetPropertyUtility::SetStruct(m_ContentType, value))
            EnforceContentType();
    }

    void InputField::set_lineType(LineType value)
    {
        if (!SetPropertyUtility::SetStruct(m_LineType, value))
            return;
        // The Standard and Autocorrected presets leave the line type open, so they stay valid
        // after this change. The other presets require a single line, so a Password field set to
        // MultiLineNewline becomes Custom. Custom has no preset row, which is why the line type
        // just stored is not overwritten.
        SetToCustomIfContentTypeIsNot(ContentType::Standard, ContentType::Autocorrected);
        EnforceTextHOverflow();
    }

    void InputField::set_inputType(InputType value)
    {
        // Once one of the preset's settings is changed by hand, the content type no longer
        // describes the field, so it becomes Custom. The value just stored survives because Custom
        // applies no preset. The keyboard type and validation setters follow the same rule.
        if (SetPropertyUtility::SetStruct(m_InputType, value))
            SetToCustom();
    }

    void InputField::set_keyboardType(int32_t value)
    {
        if (SetPropertyUtility::SetStruct(m_KeyboardType, value))
            SetToCustom();
    }

    void InputField::set_characterValidation(CharacterValidation value)
    {
        if (SetPropertyUtility::SetStruct(m_CharacterValidation, value))
            SetToCustom();
    }

    void InputField::set_asteriskChar(char16_t value)
    {
        // The mask character affects only what is displayed, so refreshing the label is enough;
        // m_Text keeps the real characters.
        if (SetPropertyUtility::SetStruct(m_AsteriskChar, value))
            UpdateLabel();
    }

    Color InputField::get_caretColor()
    {
        // Without a custom colour the caret follows the text component's current colour, read at
        // each call, so recolouring the text recolours the caret. The stored colour also serves as
        // the fallback when there is no live text component to ask.
        if (m_CustomCaretColor || !FieldAlive(m_TextComponent.Get()))
            return m_CaretColor;
        return m_TextComponent->GetColor();
    }

    void InputField::set_caretBlinkRate(float value)
    {
        // The rate is stored in any case, but the caret is reactivated only while the field
        // accepts input, so changing the rate on an idle field does not start its caret.
        if (SetPropertyUtility::SetStruct(m_CaretBlinkRate, value) && m_AllowInput)
            SetCaretActive();
    }

    // ---- presets ------------------------------------------------------------------------------

    void InputField::EnforceContentType()
    {
        // One row holds the settings a content type dictates. A false singleLine means "leave the
        // line type alone", not "make it multi-line": going from Password to Standard keeps
        // SingleLine until someone changes it.
        struct Preset
        {
            bool singleLine;
            InputType input;
            int32_t keyboard;
            CharacterValidation validation;
        };
        // The rows are found by position and must stay in the order of the ContentType values
        // listed near the end of this file: row 2 serves IntegerNumber and row 8 serves Pin. A new
        // content type needs its row at the matching place and a wider range check below.
        static const Preset kPresets[] = {
            {false, InputType::Standard, 0, CharacterValidation::None},
            {false, InputType::AutoCorrect, 0, CharacterValidation::None},
            {true, InputType::Standard, 4, CharacterValidation::Integer},
            {true, InputType::Standard, 2, CharacterValidation::Decimal},
            {true, InputType::Standard, 1, CharacterValidation::Alphanumeric},
            {true, InputType::Standard, 6, CharacterValidation::Name},
            {true, InputType::Standard, 7, CharacterValidation::EmailAddress},
            {true, InputType::Password, 0, CharacterValidation::None},
            {true, InputType::Password, 4, CharacterValidation::Integer},
        };
        const int32_t index = int32_t(m_ContentType);
        // Custom comes after the nine rows and so leaves here with every setting untouched, which
        // the SetToCustom methods depend on. The check also keeps any other out-of-range value
        // from reading outside the table.
        if (index < 0 || index > 8)
            return;
        const Preset& preset = kPresets[index];
        if (preset.singleLine)
            m_LineType = LineType::SingleLine;
        // The fields are written directly rather than through their setters. A setter would call
        // SetToCustom(), and the content type being applied would turn into Custom halfway
        // through.
        m_InputType = preset.input;
        m_KeyboardType = preset.keyboard;
        m_CharacterValidation = preset.validation;
        EnforceTextHOverflow();
    }

    // Copies the single-line or multi-line choice to the text component. It has to run after every
    // change of line type or text component, since nothing else here keeps the two in step.
    void InputField::EnforceTextHOverflow()
    {
        if (FieldAlive(m_TextComponent.Get()))
            m_TextComponent->SetHorizontalOverflow(get_multiLine() ? 0 : 1);
    }

    void InputField::SetToCustom()
    {
        // set_contentType leads to EnforceContentType, which finds no row for Custom and returns,
        // so only the label of the settings changes and not the settings.
        if (m_ContentType != ContentType::Custom)
            set_contentType(ContentType::Custom);
    }

    // Used when a change still fits two of the presets: types a and b are kept, and any other
    // preset gives way to Custom.
    void InputField::SetToCustomIfContentTypeIsNot(ContentType a, ContentType b)
    {
        if (m_ContentType == ContentType::Custom || m_ContentType == a || m_ContentType == b)
            return;
        set_contentType(ContentType::Custom);
    }

    // ---- lifecycle ----------------------------------------------------------------------------

    void InputField::OnEnable()
    {
        Selectable::OnEnable();
        // The text can be null by now despite the constructor, and the length read just below
        // would then fail, so it is replaced with an empty string first.
        if (m_Text.Get() == nullptr)
            m_Text = ostrel::NewString("");
        // The visible range starts out as the whole text, end exclusive: "abcd" gives 0 and 4. It
        // is set before UpdateLabel() so that the label does not work from a range left over from
        // an earlier, perhaps longer, text.
        m_DrawStart = 0;
        m_DrawEnd = m_Text->length;
        // The caret's renderer outlives a disable, which only clears it, so when the field is
        // enabled again it may already exist and need its material set again.
        if (FieldAlive(m_CachedInputRenderer.Get()))
            UpdateCaretMaterial();
        RegisterTextCallbacks(m_TextComponent);
        UpdateLabel();
    }

    // Undoes OnEnable in roughly the reverse order, with the base class last. Editing is ended
    // while the text callbacks are still attached, and only then is the field cut off from its
    // text component and from pending canvas rebuilds.
    void InputField::OnDisable()
    {
        m_BlinkCoroutine = nullptr;
        DeactivateInputField();
        UnregisterTextCallbacks(m_TextComponent);
        CanvasUpdateRegistry::UnregisterElement(ostrel::As<ICanvasElement>(this));
        // The renderer is emptied but kept for the next enable, while the mesh is destroyed.
        // Clearing comes first, so the renderer has let go of the caret and highlight before their
        // mesh goes away.
        if (FieldAlive(m_CachedInputRenderer.Get()))
            m_CachedInputRenderer->Clear();
        if (FieldAlive(m_Mesh.Get()))
            LudexEngine::Object::DestroyImmediate(m_Mesh, false);
        // Dropping the reference keeps later code from using the destroyed mesh and lets it be
        // told that a new one is needed.
        m_Mesh = nullptr;
        Selectable::OnDisable();
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::OnValidateInput, System::MulticastDelegate, Sealed)
{
    // Invoke is the one member registered, since a delegate type is used only by being called.
    OSTREL_METHOD(Invoke)
}

// The order matters beyond this list: EnforceContentType uses the value as a row number in its
// preset table. Custom stays last because it has no row.
OSTREL_ENUM(LudexEngine::UI::InputField::ContentType)
{
    OSTREL_ENUM_VALUES(Standard, Autocorrected, IntegerNumber, DecimalNumber, Alphanumeric, Name, EmailAddress,
        Password, Pin, Custom)
}

OSTREL_ENUM(LudexEngine::UI::InputField::InputType)
{
    OSTREL_ENUM_VALUES(Standard, AutoCorrect, Password)
}

OSTREL_ENUM(LudexEngine::UI::InputField::CharacterValidation)
{
    OSTREL_ENUM_VALUES(None, Integer, Decimal, Alphanumeric, Name, EmailAddress)
}

// Only SingleLine is forced by presets; the two multi-line values are reachable only through
// set_lineType or stored data, and only with Standard, Autocorrected or Custom content.
OSTREL_ENUM(LudexEngine::UI::InputField::LineType)
{
    OSTREL_ENUM_VALUES(SingleLine, MultiLineSubmit, MultiLineNewline)
}

OSTREL_ENUM(LudexEngine::UI::InputField::EditState)
{
    OSTREL_ENUM_VALUES(Continue, Finish)
}

// A named, non-generic type over the string event, marked Serializable because m_OnEndEdit, which
// holds it, is a serialized field.
OSTREL_CLASS(LudexEngine::UI::SubmitEvent, LudexEngine::Events::Generic::LudexEvent<System::String*>, Serializable)
{
    OSTREL_CTOR()
}

// Has the same base as SubmitEvent but is a type of its own, so the value-changed and end-edit
// events cannot be assigned to each other by mistake.
OSTREL_CLASS(LudexEngine::UI::OnChangeEvent, LudexEngine::Events::Generic::LudexEvent<System::String*>, Serializable)
{
    OSTREL_CTOR()
}

// Registers the class with the runtime. Fields marked SerializeField are saved settings, and those
// marked NotSerialized are editing state that starts afresh on load. A UI_FORMER_KEY belongs to
// the field above it and names an older key for it; m_OnEndEdit has three, so keep the existing
// ones when renaming a field. MoveUp and MoveDown are listed with their signatures because a bare
// name would not say which overload is meant, and the character form of Append is registered by
// hand beside the plain one for the same reason.
OSTREL_CLASS(LudexEngine::UI::InputField, LudexEngine::UI::Selectable)
{
    // The event interfaces are how clicks, drags, submits and per-frame updates reach the field;
    // ICanvasElement lets it take part in canvas rebuilds, which is the registration OnDisable
    // removes.
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::PointerClickHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::SubmitHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::UpdateSelectedHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::BeginDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::DragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::EventSystems::EndDragHandler)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ICanvasElement)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutElement)
    OSTREL_FIELD_AS("m_TextComponent", m_TextComponent, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("text")
    OSTREL_FIELD(m_Placeholder, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ContentType, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_InputType, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("inputType")
    OSTREL_FIELD(m_AsteriskChar, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("asteriskChar")
    OSTREL_FIELD(m_KeyboardType, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("keyboardType")
    OSTREL_FIELD(m_LineType, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_HideMobileInput, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("hideMobileInput")
    OSTREL_FIELD(m_CharacterValidation, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("validation")
    OSTREL_FIELD(m_CharacterLimit, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("characterLimit")
    OSTREL_FIELD(m_OnEndEdit, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("onSubmit")
    UI_FORMER_KEY("m_OnSubmit")
    UI_FORMER_KEY("m_EndEdit")
    OSTREL_FIELD(m_OnValueChanged, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("onValueChange")
    UI_FORMER_KEY("m_OnValueChange")
    OSTREL_FIELD(m_OnValidateInput, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("onValidateInput")
    OSTREL_FIELD(m_CaretColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("selectionColor")
    OSTREL_FIELD(m_CustomCaretColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SelectionColor, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Text, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("mValue")
    OSTREL_FIELD(m_CaretBlinkRate, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CaretWidth, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ReadOnly, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Keyboard, Protected | NotSerialized)
    OSTREL_FIELD(m_CaretPosition, Protected | NotSerialized)
    OSTREL_FIELD(m_CaretSelectPosition, Protected | NotSerialized)
    OSTREL_FIELD(m_DrawStart, Protected | NotSerialized)
    OSTREL_FIELD(m_DrawEnd, Protected | NotSerialized)
    OSTREL_FIELD(m_AllowInput, Private | NotSerialized)
    OSTREL_FIELD(m_ShouldActivateNextUpdate, Private | NotSerialized)
    OSTREL_FIELD(m_UpdateDrag, Private | NotSerialized)
    OSTREL_FIELD(m_DragPositionOutOfBounds, Private | NotSerialized)
    OSTREL_FIELD(m_CaretVisible, Protected | NotSerialized)
    OSTREL_FIELD(m_WasCanceled, Private | NotSerialized)
    OSTREL_FIELD(m_HasDoneFocusTransition, Private | NotSerialized)
    OSTREL_FIELD(m_TouchKeyboardAllowsInPlaceEditing, Private | NotSerialized)
    OSTREL_FIELD(m_PreventFontCallback, Private | NotSerialized)
    OSTREL_FIELD(m_BlinkCoroutine, Private | NotSerialized)
    OSTREL_FIELD(m_BlinkStartTime, Private | NotSerialized)
    OSTREL_FIELD(m_TextBeforeEdit, Private | NotSerialized)
    OSTREL_FIELD(m_DragCoroutine, Private | NotSerialized)
    OSTREL_FIELD(m_WaitForSecondsRealtime, Private | NotSerialized)
    OSTREL_FIELD(m_CaretRectTrans, Protected | NotSerialized)
    OSTREL_FIELD(m_CachedInputRenderer, Private | NotSerialized)
    OSTREL_FIELD(m_CursorVerts, Protected | NotSerialized)
    OSTREL_FIELD(m_InputTextCache, Private | NotSerialized)
    OSTREL_FIELD(m_Mesh, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(get_text, set_text, SetTextWithoutNotify, get_textComponent, set_textComponent, get_placeholder,
        set_placeholder, get_characterLimit, set_characterLimit, get_contentType, set_contentType, get_lineType,
        set_lineType, get_inputType)
    OSTREL_METHODS(set_inputType, get_keyboardType, set_keyboardType, get_characterValidation,
        set_characterValidation, get_readOnly, set_readOnly, get_asteriskChar, set_asteriskChar, get_multiLine,
        get_isFocused, get_wasCanceled, get_touchScreenKeyboard, get_onEndEdit)
    OSTREL_METHODS(set_onEndEdit, get_onValueChanged, set_onValueChanged)
    OSTREL_METHOD(get_onValueChange)
    UI_OBSOLETE("onValueChange has been renamed to onValueChanged")
    OSTREL_METHOD(set_onValueChange)
    UI_OBSOLETE("onValueChange has been renamed to onValueChanged")
    OSTREL_METHODS(get_onValidateInput, set_onValidateInput,
        get_shouldHideMobileInput, set_shouldHideMobileInput, get_shouldActivateOnSelect, get_caretBlinkRate,
        set_caretBlinkRate, get_caretPosition, set_caretPosition, get_selectionAnchorPosition,
        set_selectionAnchorPosition)
    OSTREL_METHODS(get_selectionFocusPosition, set_selectionFocusPosition, get_clipboard, set_clipboard, ClampPos,
        SetText, Validate, Insert, Delete, Backspace, ForwardSpace, GetSelectedString,
        UpdateTouchKeyboardFromEditChanges)
    OSTREL_OVERLOAD(ProcessEvent, void(LudexEngine::IMGUIModule::Event*))
    OSTREL_OVERLOAD(MoveUp, void(bool))
    OSTREL_OVERLOAD(MoveUp, void(bool, bool))
    OSTREL_OVERLOAD(MoveDown, void(bool))
    OSTREL_OVERLOAD(MoveDown, void(bool, bool))
    OSTREL_METHODS(IsValidChar, MoveLeft, MoveRight, MoveTextStart, MoveTextEnd, SelectAll,
        FindNextWordBegin, FindPrevWordBegin, ActivateInputField, ActivateInputFieldInternal, DeactivateInputField,
        OnSelect)
    OSTREL_METHODS(OnDeselect, OnPointerClick, OnSubmit, UpdateCaretFromKeyboard, SetCaretVisible, SetCaretActive,
        CaretBlink, EnforceContentType, EnforceTextHOverflow, SetToCustom, SetToCustomIfContentTypeIsNot,
        SendOnValueChanged, SendOnEndEdit, UpdateLabel)
    OSTREL_METHODS(ForceLabelUpdate, MarkGeometryAsDirty, Rebuild, OnLayoutRebuildDone, OnGraphicRebuildDone,
        GetTransform, get_caretPositionInternal, set_caretPositionInternal, get_caretSelectPositionInternal,
        set_caretSelectPositionInternal, get_hasSelection, get_InPlaceEditing)
    OSTREL_METHODS(get_input, get_compositionString, OnUpdateSelected, MayDrag, OnPointerDown, OnBeginDrag, OnDrag,
        OnEndDrag, MouseDragOutsideRect, SetDrawRangeToContainCaretPosition, DetermineCharacterLine,
        GetLineStartPosition, GetLineEndPosition, LineUpCharacterPosition)
    OSTREL_METHODS(LineDownCharacterPosition, ScreenToLocal, GetCharacterIndexFromPosition,
        GetUnclampedCharacterLineFromPosition, UpdateGeometry, UpdateCaretMaterial, AssignPositioningIfNeeded,
        OnFillVBO, GenerateCaret, GenerateHighlight, CreateCursorVerts, get_mesh, get_cachedInputTextGenerator)
    OSTREL_METHODS(get_caretWidth, set_caretWidth, get_caretColor, set_caretColor, get_customCaretColor,
        set_customCaretColor, get_selectionColor, set_selectionColor)
    OSTREL_METHODS(CalculateHorizontalInput, CalculateVerticalInput, GetMinWidth, GetPreferredWidth,
        GetFlexibleWidth, GetMinHeight, GetPreferredHeight, GetFlexibleHeight, GetLayoutPriority)
    OSTREL_VIRTUAL(Append)
    ostrel_b.template Virtual<&Self::OstrelDispatches_AppendChar, &Self::AppendCharImpl>("Append");
    // DoStateTransition replaces a method inherited from Selectable, hence the override form.
    // OnEnable and OnDisable are plain entries although Selectable has methods of the same names,
    // so this class's versions must call the base ones themselves.
    OSTREL_OVERRIDE(DoStateTransition)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(LateUpdate, Protected)
}
