// "LudexEngine.UI.dll", namespace LudexEngine.UI: the text entry control. A text model with a caret
// anchor and focus, content presets, per-character validation, a character limit, key editing,
// queued key events, input-method composition, drag selection and the on-screen keyboard's two-way
// text; it writes the visible part of its text into a separate text graphic and draws its caret or
// selection on a child object beside it.
#pragma once

#include <string>

#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/SystemInfo.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"
#include "Managed/LudexEngine.UI/UiTextGraphic.h"

namespace LudexEngine
{
    namespace IMGUIModule
    {
        struct Event;
    }

    namespace UI
    {
        // The input field's events, with its text: at the end of editing, and at each change.
        struct SubmitEvent : Events::Generic::LudexEvent<System::String*>
        {
            void _ctor() { LudexEvent::_ctor(); }
        };
        struct OnChangeEvent : Events::Generic::LudexEvent<System::String*>
        {
            void _ctor() { LudexEvent::_ctor(); }
        };

        // The character a validator lets in for (text, index, added character); 0 refuses it.
        struct OnValidateInput : System::MulticastDelegate
        {
            char16_t Invoke(System::String* text, int32_t charIndex, char16_t addedChar)
            {
                return ostrel::InvokeDelegate<char16_t>(this, text, charIndex, addedChar);
            }
            OSTREL_DELEGATE_ASYNC
        };

        // One key press as the field handles it: the engine's key code, modifier bits (1 shift,
        // 2 control, 4 alt, 8 command) and the character it types.
        struct InputFieldKey
        {
            int32_t keyCode;
            int32_t modifiers;
            char16_t character;
        };

        struct InputField : Selectable
        {
            enum class ContentType : int32_t
            {
                Standard = 0,
                Autocorrected = 1,
                IntegerNumber = 2,
                DecimalNumber = 3,
                Alphanumeric = 4,
                Name = 5,
                EmailAddress = 6,
                Password = 7,
                Pin = 8,
                Custom = 9,
            };
            enum class InputType : int32_t
            {
                Standard = 0,
                AutoCorrect = 1,
                Password = 2,
            };
            enum class CharacterValidation : int32_t
            {
                None = 0,
                Integer = 1,
                Decimal = 2,
                Alphanumeric = 3,
                Name = 4,
                EmailAddress = 5,
            };
            enum class LineType : int32_t
            {
                SingleLine = 0,
                MultiLineSubmit = 1,
                MultiLineNewline = 2,
            };
            enum class EditState : int32_t
            {
                Continue = 0,
                Finish = 1,
            };

            // Texts never grow past this many UTF-16 units through typing.
            static const int32_t kMaxTypedLength = 16382;

            Ref<Text> m_TextComponent;
            Ref<Graphic> m_Placeholder;
            ContentType m_ContentType;
            InputType m_InputType;
            char16_t m_AsteriskChar;
            int32_t m_KeyboardType;
            LineType m_LineType;
            bool m_HideMobileInput;
            CharacterValidation m_CharacterValidation;
            int32_t m_CharacterLimit;
            Ref<SubmitEvent> m_OnEndEdit;
            Ref<OnChangeEvent> m_OnValueChanged;
            Ref<OnValidateInput> m_OnValidateInput;
            Color m_CaretColor;
            bool m_CustomCaretColor;
            Color m_SelectionColor;
            Ref<System::String> m_Text;
            float m_CaretBlinkRate;
            int32_t m_CaretWidth;
            bool m_ReadOnly;

            static constexpr const char* kCaretSuffix = " Input Caret";

            Ref<TouchScreenKeyboard> m_Keyboard;
            int32_t m_CaretPosition;
            int32_t m_CaretSelectPosition;
            int32_t m_DrawStart;
            int32_t m_DrawEnd;
            bool m_AllowInput;
            bool m_ShouldActivateNextUpdate;
            bool m_UpdateDrag;
            bool m_DragPositionOutOfBounds;
            bool m_CaretVisible;
            bool m_WasCanceled;
            bool m_HasDoneFocusTransition;
            bool m_TouchKeyboardAllowsInPlaceEditing;
            bool m_PreventFontCallback;
            Ref<System::Collections::IEnumerator> m_BlinkCoroutine;
            Ref<System::Collections::IEnumerator> m_DragCoroutine;
            float m_BlinkStartTime;
            Ref<System::String> m_TextBeforeEdit;
            Ref<WaitForSecondsRealtime> m_WaitForSecondsRealtime;
            Ref<RectTransform> m_CaretRectTrans;
            Ref<CanvasRenderer> m_CachedInputRenderer;
            Ref<ostrel::Array<UIVertex>> m_CursorVerts;
            Ref<TextGenerator> m_InputTextCache;
            Ref<Mesh> m_Mesh;

            void _ctor();

            System::String* get_text() { return m_Text; }
            void set_text(System::String* value) { SetText(value, true); }
            void SetTextWithoutNotify(System::String* value) { SetText(value, false); }
            Text* get_textComponent() { return m_TextComponent; }
            void set_textComponent(Text* value);
            Graphic* get_placeholder() { return m_Placeholder; }
            void set_placeholder(Graphic* value) { SetPropertyUtility::SetClass(m_Placeholder, value); }
            int32_t get_characterLimit() { return m_CharacterLimit; }
            void set_characterLimit(int32_t value);
            ContentType get_contentType() { return m_ContentType; }
            void set_contentType(ContentType value);
            LineType get_lineType() { return m_LineType; }
            void set_lineType(LineType value);
            InputType get_inputType() { return m_InputType; }
            void set_inputType(InputType value);
            int32_t get_keyboardType() { return m_KeyboardType; }
            void set_keyboardType(int32_t value);
            CharacterValidation get_characterValidation() { return m_CharacterValidation; }
            void set_characterValidation(CharacterValidation value);
            bool get_readOnly() { return m_ReadOnly; }
            void set_readOnly(bool value) { m_ReadOnly = value; }
            char16_t get_asteriskChar() { return m_AsteriskChar; }
            void set_asteriskChar(char16_t value);
            bool get_multiLine() { return m_LineType != LineType::SingleLine; }
            bool get_isFocused() { return m_AllowInput; }
            bool get_wasCanceled() { return m_WasCanceled; }
            TouchScreenKeyboard* get_touchScreenKeyboard() { return m_Keyboard; }
            SubmitEvent* get_onEndEdit() { return m_OnEndEdit; }
            void set_onEndEdit(SubmitEvent* value) { SetPropertyUtility::SetClass(m_OnEndEdit, value); }
            OnChangeEvent* get_onValueChanged() { return m_OnValueChanged; }
            void set_onValueChanged(OnChangeEvent* value) { SetPropertyUtility::SetClass(m_OnValueChanged, value); }
            // The former name of onValueChanged.
            OnChangeEvent* get_onValueChange() { return get_onValueChanged(); }
            void set_onValueChange(OnChangeEvent* value) { set_onValueChanged(value); }
            OnValidateInput* get_onValidateInput() { return m_OnValidateInput; }
            void set_onValidateInput(OnValidateInput* value) { SetPropertyUtility::SetClass(m_OnValidateInput, value); }
            bool get_shouldHideMobileInput();
            void set_shouldHideMobileInput(bool value) { SetPropertyUtility::SetStruct(m_HideMobileInput, value); }
            bool get_shouldActivateOnSelect() { return Application::get_platform() != 31; }
            float get_caretBlinkRate() { return m_CaretBlinkRate; }
            void set_caretBlinkRate(float value);
            int32_t get_caretWidth() { return m_CaretWidth; }
            void set_caretWidth(int32_t value)
            {
                if (SetPropertyUtility::SetStruct(m_CaretWidth, value))
                    MarkGeometryAsDirty();
            }
            // The text's colour unless a custom caret colour is chosen.
            Color get_caretColor();
            void set_caretColor(Color value)
            {
                if (SetPropertyUtility::SetColor(m_CaretColor, value))
                    MarkGeometryAsDirty();
            }
            bool get_customCaretColor() { return m_CustomCaretColor; }
            void set_customCaretColor(bool value)
            {
                if (m_CustomCaretColor == value)
                    return;
                m_CustomCaretColor = value;
                MarkGeometryAsDirty();
            }
            Color get_selectionColor() { return m_SelectionColor; }
            void set_selectionColor(Color value)
            {
                if (SetPropertyUtility::SetColor(m_SelectionColor, value))
                    MarkGeometryAsDirty();
            }

            // The input source of the current event system's module, or null.
            EventSystems::InputSource* get_input();
            // The pending input-method composition: never part of the text, shown at the anchor.
            System::String* get_compositionString();
            int32_t CompositionLength();

            // The positions counting a pending composition; the setters store the value clamped.
            int32_t get_caretPositionInternal() { return m_CaretPosition + CompositionLength(); }
            void set_caretPositionInternal(int32_t value) { m_CaretPosition = ClampPos(value); }
            int32_t get_caretSelectPositionInternal() { return m_CaretSelectPosition + CompositionLength(); }
            void set_caretSelectPositionInternal(int32_t value) { m_CaretSelectPosition = ClampPos(value); }
            bool get_hasSelection() { return m_CaretPosition != m_CaretSelectPosition; }
            int32_t get_caretPosition() { return get_caretSelectPositionInternal(); }
            void set_caretPosition(int32_t value)
            {
                set_selectionAnchorPosition(value);
                set_selectionFocusPosition(value);
            }
            // Ignored while a composition is pending.
            int32_t get_selectionAnchorPosition() { return get_caretPositionInternal(); }
            void set_selectionAnchorPosition(int32_t value);
            int32_t get_selectionFocusPosition() { return get_caretSelectPositionInternal(); }
            void set_selectionFocusPosition(int32_t value);
            bool get_InPlaceEditing()
            {
                return !TouchScreenKeyboard::get_isSupported() || m_TouchKeyboardAllowsInPlaceEditing;
            }
            static System::String* get_clipboard();
            static void set_clipboard(System::String* value);

            int32_t ClampPos(int32_t pos);
            void SetText(System::String* value, bool sendCallback);
            char16_t Validate(System::String* text, int32_t pos, char16_t ch);
            // The same rules on a text being built.
            char16_t ValidateChars(const std::u16string& text, int32_t pos, char16_t ch);
            OSTREL_DISPATCH(Append) void AppendImpl(System::String* input);
            OSTREL_DISPATCH(AppendChar) void AppendCharImpl(char16_t input);
            void Insert(char16_t c);
            void Delete();
            void Backspace();
            void ForwardSpace();
            System::String* GetSelectedString();
            void UpdateTouchKeyboardFromEditChanges();
            EditState KeyPressed(InputFieldKey key);
            bool ProcessEvent(InputFieldKey key) { return KeyPressed(key) == EditState::Finish; }
            // A script's key event: its key code, modifiers and character, as a queued one is handled.
            void ProcessEvent(IMGUIModule::Event* e);
            bool IsValidChar(char16_t c);

            void MoveLeft(bool shift, bool ctrl);
            void MoveRight(bool shift, bool ctrl);
            void MoveUp(bool shift) { MoveUp(shift, true); }
            void MoveUp(bool shift, bool goToFirstChar);
            void MoveDown(bool shift) { MoveDown(shift, true); }
            void MoveDown(bool shift, bool goToLastChar);
            void MoveTextStart(bool shift);
            void MoveTextEnd(bool shift);
            void SelectAll();
            int32_t FindNextWordBegin();
            int32_t FindPrevWordBegin();

            void ActivateInputField();
            void ActivateInputFieldInternal();
            void DeactivateInputField();
            void OnSelect(BaseEventData* eventData);
            void OnDeselect(BaseEventData* eventData);
            void OnPointerClick(PointerEventData* eventData);
            void OnSubmit(BaseEventData* eventData);
            // Pops the queued key events and select-all commands while focused.
            void OnUpdateSelected(BaseEventData* eventData);
            bool MayDrag(PointerEventData* eventData);
            void OnPointerDown(PointerEventData* eventData);
            void OnBeginDrag(PointerEventData* eventData);
            void OnDrag(PointerEventData* eventData);
            void OnEndDrag(PointerEventData* eventData);
            ostrel::Coroutine MouseDragOutsideRect(PointerEventData* eventData);
            void DoStateTransitionImpl(SelectionState state, bool instant);
            void LateUpdate();
            void UpdateCaretFromKeyboard();

            void SetCaretVisible();
            void SetCaretActive();
            ostrel::Coroutine CaretBlink();

            void EnforceContentType();
            void EnforceTextHOverflow();
            void SetToCustom();
            void SetToCustomIfContentTypeIsNot(ContentType a, ContentType b);
            void SendOnValueChanged();
            void SendOnEndEdit();
            void UpdateLabel();
            void ForceLabelUpdate() { UpdateLabel(); }
            void MarkGeometryAsDirty();

            // The visible window [m_DrawStart, m_DrawEnd) of the laid-out text around the caret.
            void SetDrawRangeToContainCaretPosition(int32_t caretPos);
            static int32_t DetermineCharacterLine(int32_t charPos, TextGenerator* generator);
            static int32_t GetLineStartPosition(TextGenerator* generator, int32_t line);
            static int32_t GetLineEndPosition(TextGenerator* generator, int32_t line);
            int32_t LineUpCharacterPosition(int32_t originalPos, bool goToFirstChar);
            int32_t LineDownCharacterPosition(int32_t originalPos, bool goToLastChar);

            Vector2 ScreenToLocal(Vector2 screen);
            // An index into the label's visible text for a point in the label's local space.
            int32_t GetCharacterIndexFromPosition(Vector2 pos);
            int32_t GetUnclampedCharacterLineFromPosition(Vector2 pos, TextGenerator* generator);

            void Rebuild(CanvasUpdateStage update);
            void OnLayoutRebuildDone() {}
            void OnGraphicRebuildDone() {}
            Transform* GetTransform() { return get_transform(); }
            void UpdateGeometry();
            void UpdateCaretMaterial();
            void AssignPositioningIfNeeded();
            void OnFillVBO(Mesh* vbo);
            void GenerateCaret(VertexHelper* vbo, Vector2 roundingOffset);
            void GenerateHighlight(VertexHelper* vbo, Vector2 roundingOffset);
            void CreateCursorVerts();
            Mesh* get_mesh();
            TextGenerator* get_cachedInputTextGenerator();

            void CalculateHorizontalInput() {}
            void CalculateVerticalInput() {}
            float GetMinWidth() { return 0.0f; }
            float GetPreferredWidth();
            float GetFlexibleWidth() { return -1.0f; }
            float GetMinHeight() { return 0.0f; }
            float GetPreferredHeight();
            float GetFlexibleHeight() { return -1.0f; }
            int32_t GetLayoutPriority() { return 1; }

            void OnEnable();
            void OnDisable();

        private:
            std::u16string TextChars();
            void StoreText(const std::u16string& text);
            bool HasValidator()
            {
                return m_OnValidateInput.Get() != nullptr || m_CharacterValidation != CharacterValidation::None;
            }
            char16_t RunValidator(const std::u16string& text, char16_t ch);
            void RegisterTextCallbacks(Text* text);
            void UnregisterTextCallbacks(Text* text);
        };
    }
}
