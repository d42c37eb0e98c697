// "LudexEngine.IMGUIModule.dll": the immediate-mode GUI as scripts see it: the current event, GUI
// content, styles with their font size, the GUI colour and labels at explicit rectangles, and the
// utility steps the native GUI manager runs around each GUI callback.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Graphics.h"
#include "Managed/LudexEngine.CoreModule/Quaternion.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/RectOffset.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.TextRenderingModule/TextRenderingModule.h"

namespace LudexEngine
{
    namespace IMGUIModule
    {
        // Event types as scripts read them.
        enum class EventType : int32_t
        {
            MouseDown = 0,
            MouseUp = 1,
            MouseMove = 2,
            MouseDrag = 3,
            KeyDown = 4,
            KeyUp = 5,
            ScrollWheel = 6,
            Repaint = 7,
            Layout = 8,
            Ignore = 11,
            Used = 12,
            ValidateCommand = 13,
            ExecuteCommand = 14,
            ContextClick = 16,
            MouseEnterWindow = 20,
            MouseLeaveWindow = 21,
        };

        // The type's name; unnamed for a value without one.
        const char* EventTypeName(EventType type, const char* unnamed);

        // A GUI event over its native record (m_Ptr, released by the finaliser).
        struct Event : System::Object
        {
            System::IntPtr m_Ptr;
            static inline ostrel::Ref<Event> s_Current;
            static inline ostrel::Ref<Event> s_MasterEvent;

            void _ctor() { _ctor(0); }
            void _ctor(int32_t displayIndex);
            void Finalize();

            EventType get_rawType();
            Vector2 get_mousePosition();
            int32_t get_modifiers();
            void set_modifiers(int32_t value);
            bool get_shift() { return (get_modifiers() & 1) != 0; }
            bool get_control() { return (get_modifiers() & 2) != 0; }
            bool get_alt() { return (get_modifiers() & 4) != 0; }
            bool get_command() { return (get_modifiers() & 8) != 0; }
            int32_t get_clickCount();
            char16_t get_character();
            void set_character(char16_t value);
            int32_t get_keyCode();
            void set_keyCode(int32_t value);
            System::String* get_commandName();
            bool get_isKey();
            bool get_isMouse();
            // Moves the oldest queued input event into the given event; false when none is queued.
            static bool PopEvent(Event* outEvent);
            // Filtered by the GUI state of the event's display.
            EventType get_type();
            void set_type(EventType value);
            void set_displayIndex(int32_t value);
            // Marks the event used; a warning for Repaint and Layout, which must not be used.
            void Use();

            static Event* get_current() { return s_Current.Get(); }
            static void set_current(Event* value) { s_Current = value; }
            // Binds the display's GUI state to the master event and makes it current.
            static void Internal_MakeMasterEventCurrent(int32_t displayIndex);

            // A key-down event from a description: modifier prefixes ('#' Shift, '^' Control, '&' Alt,
            // '%' Command) and a key name, a single character or a key code's name. An unknown name
            // is logged and leaves key code 0.
            static Event* FromKeyDescription(System::String* description);
            // Same filtered type and modifiers (bit 0x20 aside), and the same key code (key events)
            // or mouse position (mouse events); events of other types equal only themselves.
            bool EqualsImpl(System::Object* other);
            int32_t GetHashCodeImpl();
            System::String* ToStringImpl();
        };

        // Which controls take keyboard focus (Tab) and which only take an ID.
        enum class FocusType : int32_t
        {
            Keyboard = 1,
            Passive = 2,
        };

        struct GUIContent : System::Object
        {
            ostrel::Ref<System::String> m_Text;
            ostrel::Ref<Texture> m_Image;
            ostrel::Ref<System::String> m_Tooltip;
            static inline ostrel::Ref<GUIContent> s_Text;
            static inline ostrel::Ref<GUIContent> s_None;

            void _ctor();
            void _ctor(System::String* text);
            void _ctor(System::String* text, Texture* image, System::String* tooltip);
            void _ctor(GUIContent* source);
            System::String* get_text() { return m_Text; }
            void set_text(System::String* value) { m_Text = value; }
            void set_image(Texture* value) { m_Image = value; }
            System::String* get_tooltip() { return m_Tooltip; }
            void set_tooltip(System::String* value) { m_Tooltip = value; }
            // The shared content for a text, valid until the next Temp or the end of the GUI pass.
            static GUIContent* Temp(System::String* text);
            static void ClearTempContents();
            // The shared empty content; groups compare against it by identity.
            static GUIContent* get_none();
        };

        // Read access to the native clip stack.
        struct GUIClip : System::Object
        {
            // The visible part of the innermost clip, in its own coordinates.
            static Rect get_visibleRect();
            // The position out of the current clip, in screen coordinates.
            static Vector2 Unclip(Vector2 position);
            static Matrix4x4 GetMatrix();
            // A matrix without inverse is refused (logged) by the native side.
            static void SetMatrix(Matrix4x4 m);
        };

        // A style's margin or padding as plain values, for the layout's hot paths.
        struct GUIRectOffset
        {
            int32_t left, right, top, bottom;
            int32_t horizontal() const { return left + right; }
            int32_t vertical() const { return top + bottom; }
        };

        struct GUIStyle;

        // A background and text colour of a style (m_SourceStyle set: a part of that style's record),
        // or a state of its own.
        struct GUIStyleState : System::Object
        {
            System::IntPtr m_Ptr;
            ostrel::Ref<GUIStyle> m_SourceStyle;

            void _ctor();
            void _ctor(GUIStyle* style, System::IntPtr source);
            static GUIStyleState* FromStyle(GUIStyle* style, System::IntPtr source);
            void Finalize();
            Color get_textColor();
            void set_textColor(Color value);
        };

        // How a control looks; the data lives in the native record m_Ptr points to.
        struct GUIStyle : System::Object
        {
            System::IntPtr m_Ptr;
            ostrel::Ref<GUIStyleState> m_Normal;
            ostrel::Ref<RectOffset> m_Margin;
            ostrel::Ref<RectOffset> m_Padding;

            static inline ostrel::Ref<GUIStyle> s_None;
            static inline bool showKeyboardFocus = true;

            void _ctor();
            void Finalize();
            void set_fontSize(int32_t value);
            System::String* get_name();
            void set_name(System::String* value);
            TextRenderingModule::Font* get_font();
            // The native line height rounded to the nearest integer, halves to even.
            float get_lineHeight();
            float get_fixedWidth();
            float get_fixedHeight();
            bool get_stretchWidth();
            void set_stretchWidth(bool value);
            bool get_stretchHeight();
            void set_stretchHeight(bool value);
            bool get_wordWrap();
            int32_t get_imagePosition();
            Vector2 get_contentOffset();
            void set_contentOffset(Vector2 value);
            void set_Internal_clipOffset(Vector2 value);
            // The normal state, margin and padding: wrappers over parts of the record, made once.
            GUIStyleState* get_normal();
            RectOffset* get_margin();
            RectOffset* get_padding();
            GUIRectOffset GetMarginOffsets();
            GUIRectOffset GetPaddingOffsets();
            // Fixed height 0, word wrap on and an image position other than image-only.
            bool get_heightDependsOnWidth();
            Vector2 CalcSize(GUIContent* content);
            Vector2 CalcSizeWithConstraints(GUIContent* content, Vector2 constraints);
            float CalcHeight(GUIContent* content, float width);
            void CalcMinMaxWidth(GUIContent* content, float* minWidth, float* maxWidth);
            Vector2 GetCursorPixelPosition(Rect position, GUIContent* content, int32_t cursorStringIndex);
            int32_t GetCursorStringIndex(Rect position, GUIContent* content, Vector2 cursorPixelPosition);
            // The text between the two indices (in either order) as drawn.
            System::String* GetSelectedRenderedText(Rect position, GUIContent* content, int32_t first, int32_t last);
            // Draws the content in the current GUI state; only during Repaint.
            void Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
            // With a control ID other than -1 the native side derives hover, active and focus from it.
            void Draw(Rect position, GUIContent* content, int32_t controlID, bool isHover, bool isActive, bool on,
                bool hasKeyboardFocus);
            void Draw(Rect position, GUIContent* content, int32_t controlID);
            void Draw(Rect position, GUIContent* content, int32_t controlID, bool on);
            void Draw(Rect position, GUIContent* content, int32_t controlID, bool on, bool hover);
            // The text cursor before the character, blinking by the current skin's settings; Repaint only.
            void DrawCursor(Rect position, GUIContent* content, int32_t controlID, int32_t character);
            void DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID,
                int32_t firstSelectedCharacter, int32_t lastSelectedCharacter);
            void DrawWithTextSelection(Rect position, GUIContent* content, int32_t controlID,
                int32_t firstSelectedCharacter, int32_t lastSelectedCharacter, bool drawSelectionAsComposition);
            System::String* ToStringImpl();
            // The shared empty style, made on first use.
            static GUIStyle* get_none();
            static void SetMouseTooltip(System::String* tooltip, Rect screenRect);
            static void SetDefaultFont(TextRenderingModule::Font* font);
        };

        // The text cursor and selection settings of a skin.
        struct GUISettings : System::Object
        {
            bool doubleClickSelectsWord;
            bool tripleClickSelectsLine;
            Color cursorColor;
            float cursorFlashSpeed;
            Color selectionColor;

            void _ctor();
            bool get_doubleClickSelectsWord() { return doubleClickSelectsWord; }
            bool get_tripleClickSelectsLine() { return tripleClickSelectsLine; }
            Color get_cursorColor() { return cursorColor; }
            // A negative stored speed reads the native default.
            float get_cursorFlashSpeed();
            Color get_selectionColor() { return selectionColor; }
        };

        using GUIStyles = ostrel::Array<ostrel::Ref<GUIStyle>>;

        // A font, twenty built-in styles, custom styles and the settings, stored as a data object; the
        // default skin is one ("GameSkin/GameSkin.guiskin"). Styles are found by name (ignoring case)
        // in a cache rebuilt whenever a member is set.
        struct GUISkin : ScriptableObject
        {
            static constexpr int32_t kBuiltinStyleCount = 20;
            struct SkinChangedCallback : System::MulticastDelegate
            {
                void Invoke() { ostrel::InvokeDelegate<void>(this); }
                OSTREL_DELEGATE_ASYNC
            };

            ostrel::Ref<TextRenderingModule::Font> font;
            ostrel::Ref<GUIStyle> box, button, reservedStyle3, label, textField, textArea;
            ostrel::Ref<GUIStyle> reservedStyle7, reservedStyle8, reservedStyle9, reservedStyle10, reservedStyle11,
                reservedStyle12, reservedStyle13, reservedStyle14, reservedStyle15, reservedStyle16, reservedStyle17,
                reservedStyle18, reservedStyle19, reservedStyle20;
            ostrel::Ref<GUIStyles> m_CustomStyles;
            ostrel::Ref<GUISettings> settings;
            // The cache: names and styles at the same indices.
            ostrel::Ref<System::Collections::Generic::List<System::String*>> m_StyleCacheNames;
            ostrel::Ref<System::Collections::Generic::List<GUIStyle*>> m_StyleCacheStyles;

            static inline ostrel::Ref<GUIStyle> s_ErrorStyle;
            static inline ostrel::Ref<SkinChangedCallback> m_SkinChanged;
            static void set_skinChanged(SkinChangedCallback* value) { m_SkinChanged = value; }
            static inline ostrel::Ref<GUISkin> s_Current;

            // Walks the cached styles as they stood when the walk began.
            struct Enumerator : System::Object
            {
                ostrel::Ref<System::Collections::Generic::List<GUIStyle*>> styles;
                int32_t currentIndex;

                void _ctor(System::Collections::Generic::List<GUIStyle*>* cached)
                {
                    styles = cached;
                    currentIndex = -1;
                }
                bool MoveNext() { return ++currentIndex < styles->get_Count(); }
                System::Object* get_Current();
                void Reset() { currentIndex = -1; }
            };

            void _ctor();
            void OnEnable() { Apply(); }
            TextRenderingModule::Font* get_font() { return font; }
            // Also the styles' default font while this is the current skin.
            void set_font(TextRenderingModule::Font* value);
            GUIStyle* get_box() { return box; }
            void set_box(GUIStyle* value) { SetStyle(box, value); }
            GUIStyle* get_button() { return button; }
            void set_button(GUIStyle* value) { SetStyle(button, value); }
            GUIStyle* get_label() { return label; }
            void set_label(GUIStyle* value) { SetStyle(label, value); }
            GUIStyle* get_textField() { return textField; }
            void set_textField(GUIStyle* value) { SetStyle(textField, value); }
            GUIStyle* get_textArea() { return textArea; }
            void set_textArea(GUIStyle* value) { SetStyle(textArea, value); }
            // The slots without a control of their own: stored and cached like the others.
            // NOLINTBEGIN(bugprone-macro-parentheses): n is pasted into names
#define LUDEX_SKIN_RESERVED_STYLE(n) \
    GUIStyle* get_reservedStyle##n() \
    { \
        return reservedStyle##n; \
    } \
    void set_reservedStyle##n(GUIStyle* value) \
    { \
        SetStyle(reservedStyle##n, value); \
    }
            LUDEX_SKIN_RESERVED_STYLE(3)
            LUDEX_SKIN_RESERVED_STYLE(7)
            LUDEX_SKIN_RESERVED_STYLE(8)
            LUDEX_SKIN_RESERVED_STYLE(9)
            LUDEX_SKIN_RESERVED_STYLE(10)
            LUDEX_SKIN_RESERVED_STYLE(11)
            LUDEX_SKIN_RESERVED_STYLE(12)
            LUDEX_SKIN_RESERVED_STYLE(13)
            LUDEX_SKIN_RESERVED_STYLE(14)
            LUDEX_SKIN_RESERVED_STYLE(15)
            LUDEX_SKIN_RESERVED_STYLE(16)
            LUDEX_SKIN_RESERVED_STYLE(17)
            LUDEX_SKIN_RESERVED_STYLE(18)
            LUDEX_SKIN_RESERVED_STYLE(19)
            LUDEX_SKIN_RESERVED_STYLE(20)
#undef LUDEX_SKIN_RESERVED_STYLE
            // NOLINTEND(bugprone-macro-parentheses)
            // The style of a built-in slot, 1 to 20.
            GUIStyle* GetBuiltinStyle(int32_t slot);
            void SetBuiltinStyle(int32_t slot, GUIStyle* value);
            GUIStyles* get_customStyles()
            {
                return m_CustomStyles;
            }
            void set_customStyles(GUIStyles* value);
            GUISettings* get_settings()
            {
                return settings;
            }
            void Apply();
            void BuildStyleCache();
            // The style of the name (any letter case), or null.
            GUIStyle* FindStyle(System::String* styleName);
            // Never null: an unknown name is logged and gives the error style.
            GUIStyle* GetStyle(System::String* styleName);
            // The cached styles, in cache order (a style under two names comes twice).
            System::Collections::Generic::List<GUIStyle*>* GetStyles();
            // The cached styles one by one, as GetStyles lists them.
            System::Collections::IEnumerator* GetEnumerator();
            // Makes this the current skin and its font the styles' default font.
            void MakeCurrent();
            static void ResetStatics();
            // Red text and stretching height; given for names a skin lacks.
            static GUIStyle* get_error();
            static const char* BuiltinStyleName(int32_t slot);

        private:
            void SetStyle(ostrel::Ref<GUIStyle>& slot, GUIStyle* value);
            ostrel::Ref<GUIStyle>& BuiltinSlot(int32_t slot);
            void SetCacheEntry(System::String* name, GUIStyle* style);
        };

        // Raised by a script to leave the GUI pass at once; not logged.
        struct ExitGUIException : System::Exception
        {
            void _ctor() { System::Exception::_ctor(nullptr); }
        };

        // Marks a GUI method with the displays it runs on.
        struct GUITargetAttribute : System::Attribute
        {
            int32_t displayMask;

            // The mask of the first attribute of exactly this class on the named instance method
            // (searched from the class up); -1 when there is no such method or attribute.
            static int32_t GetGUITargetAttrValue(System::Type* klass, System::String* methodName);
        };

        struct GUIUtility : System::Object
        {
            static inline int32_t s_SkinMode;
            static inline int32_t s_OriginalID;

            static int32_t get_guiDepth();
            static float get_pixelsPerPoint();
            static int32_t get_hotControl();
            static void set_hotControl(int32_t value);
            static int32_t get_keyboardControl();
            // -1 is stored as 0.
            static void set_keyboardControl(int32_t value);
            // IDs stay the same from pass to pass while the same calls come in the same order; -1 on
            // a used event.
            static int32_t GetControlID(int32_t hint, FocusType focus, Rect position);
            static int32_t GetControlID(int32_t hint, FocusType focus) { return GetControlID(hint, focus, Rect{}); }
            static int32_t GetControlID(FocusType focus, Rect position) { return GetControlID(0, focus, position); }
            static int32_t GetControlID(FocusType focus) { return GetControlID(0, focus, Rect{}); }
            // The built-in skin of the skin mode, or null when it is not a GUISkin.
            static GUISkin* GetDefaultSkin();
            // Raises ArgumentException outside a GUI callback.
            static void CheckOnGUI();
            // The state object kept for the control ID when its class is exactly the type; else a new one
            // made with the type's parameterless constructor, replacing what was kept.
            static System::Object* GetStateObject(System::Type* type, int32_t controlID);

            static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
            static void EndGUI(int32_t layoutType);
            static bool EndGUIFromException(System::Exception* exception);
            static bool EndContainerGUIFromException(System::Exception*) { return false; }
            static bool ProcessEvent(int32_t, System::IntPtr) { return false; }
            static void MarkGUIChanged() {}
            static void TakeCapture() {}
            static void RemoveCapture() {}
            // Also through the exceptions a reflective call wraps around its callee's.
            static bool IsExitGUIException(System::Exception* exception);
            // Rotates the GUI matrix by the angle in degrees about the pivot (in GUI coordinates).
            static void RotateAroundPivot(float angle, Vector2 pivotPoint);
            static void Internal_ExitGUI();
            // The system copy buffer, as text.
            static System::String* get_systemCopyBuffer();
            static void set_systemCopyBuffer(System::String* value);
            // The text the input method is composing; empty when none.
            static System::String* get_compositionString();
            static void set_compositionCursorPos(Vector2 value);
            // Tells the input layer that a text field has keyboard focus this frame.
            static void set_textFieldInput(bool value);
        };

        // How GUI.DrawTexture fits a texture into its rectangle.
        enum class TextureScaleMode : int32_t
        {
            Stretch = 0,
            Crop = 1,
            Fit = 2,
        };

        struct GUI : System::Object
        {
            static constexpr int32_t kBoxControlHint = 0x426f7820;     // "Box "
            static constexpr int32_t kButtonControlHint = 0x42746e20;  // "Btn "
            static inline ostrel::Ref<GUISkin> s_Skin;

            static GUISkin* get_skin();
            // Null or a destroyed skin selects the default skin.
            static void set_skin(GUISkin* value);
            static void GrabMouseControl(int32_t id);
            static bool HasMouseControl(int32_t id);
            static void ReleaseMouseControl();
            static Color get_color();
            static void set_color(Color value);
            static void set_backgroundColor(Color value);
            static Matrix4x4 get_matrix() { return GUIClip::GetMatrix(); }
            static void set_matrix(Matrix4x4 value) { GUIClip::SetMatrix(value); }
            static void set_changed(bool value);

            static void Label(Rect position, System::String* text);
            static void Label(Rect position, System::String* text, GUIStyle* style);
            static void Label(Rect position, GUIContent* content, GUIStyle* style);
            static void Box(Rect position, System::String* text);
            static void Box(Rect position, GUIContent* content, GUIStyle* style);
            // True on the event that completes a click: the release inside after a press inside, or
            // Space, Return or keypad Enter without modifiers while the button has keyboard focus.
            static bool Button(Rect position, System::String* text);
            static bool Button(Rect position, GUIContent* content, GUIStyle* style);
            static bool DoButtonControl(int32_t id, bool on, bool hover, GUIContent* content, GUIStyle* style,
                Rect position);
            static Material* get_blendMaterial();
            static Material* get_blitMaterial();
            static Material* get_roundedRectMaterial();
            // Stretched, alpha-blended, at the texture's own aspect, in the GUI colour.
            static void DrawTexture(Rect position, Texture* image);
            static void DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode);
            static void DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend);
            static void DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend,
                float imageAspect);
            // One border width and corner radius for all four sides and corners.
            static void DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend,
                float imageAspect, Color color, float borderWidth, float borderRadius);
            static void DrawTexture(Rect position, Texture* image, TextureScaleMode scaleMode, bool alphaBlend,
                float imageAspect, Color color, Vector4 borderWidths, Vector4 borderRadiuses);
            // The drawn rectangle and its source in texture coordinates; false for an unknown mode.
            static bool ComputeScaledTextureRects(Rect position, TextureScaleMode scaleMode, float imageAspect,
                Rect* screenRect, Rect* sourceRect);
            // The callback of a window: its content, given the window's ID.
            struct WindowFunction : System::MulticastDelegate
            {
                void Invoke(int32_t id) { ostrel::InvokeDelegate<void>(this, id); }
                OSTREL_DELEGATE_ASYNC
            };
            // Runs a window's function in the window's layout cache and skin: with forceRect the top
            // level is fixed at width x height in the Layout event, which also lays the window out.
            static void CallWindowDelegate(WindowFunction* func, int32_t id, int32_t instanceID, GUISkin* skin,
                int32_t forceRect, float width, float height, GUIStyle* style);

            // The text field whose editor holds the open on-screen keyboard; -1 when none.
            static inline int32_t s_HotTextField = -1;
            // Which input path text fields take: -1 asks the platform (touch where it has an
            // on-screen keyboard), 0 the mouse and keys, 1 the on-screen keyboard.
            static inline int32_t s_TextInputPath = -1;
            static int32_t get_hotTextFieldId() { return s_HotTextField; }
            static void set_hotTextFieldId(int32_t value) { s_HotTextField = value; }
            // A single-line field; the text after this event.
            static System::String* TextField(Rect position, System::String* text);
            // Edits the content's text; a maxLength below 0 means no limit. With maskedText the field
            // shows mask characters and the keyboard opens in secure mode.
            static void DoTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                GUIStyle* style, System::String* maskedText, char16_t maskCharacter);
            static void DoTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                GUIStyle* style);
            // Mask characters as long as the text during Repaint and MouseDown, else the text itself.
            static System::String* MaskedText(System::String* text, char16_t maskCharacter);
        };
    }

    using IMGUIModule::Event;
    using IMGUIModule::EventType;
    using IMGUIModule::FocusType;
    using IMGUIModule::GUI;
    using IMGUIModule::GUIClip;
    using IMGUIModule::GUIContent;
    using IMGUIModule::GUISettings;
    using IMGUIModule::GUISkin;
    using IMGUIModule::GUIStyle;
    using IMGUIModule::GUIStyleState;
    using IMGUIModule::GUIUtility;
    using IMGUIModule::TextureScaleMode;
}
