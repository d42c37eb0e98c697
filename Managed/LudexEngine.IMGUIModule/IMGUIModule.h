// "LudexEngine.IMGUIModule.dll": the immediate-mode GUI as scripts see it: the current event, GUI
// content, styles with their font size, the GUI colour and labels at explicit rectangles, and the
// utility steps the native GUI manager runs around each GUI callback.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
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
        };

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
        };

        struct GUIContent : System::Object
        {
            ostrel::Ref<System::String> m_Text;
            ostrel::Ref<Texture> m_Image;
            ostrel::Ref<System::String> m_Tooltip;
            static inline ostrel::Ref<GUIContent> s_Text;

            void _ctor() {}
            void _ctor(System::String* text) { m_Text = text; }
            System::String* get_text() { return m_Text; }
            void set_text(System::String* value) { m_Text = value; }
            // The shared content for a text, valid until the next Temp or the end of the GUI pass.
            static GUIContent* Temp(System::String* text);
            static void ClearStaticCache();
        };

        // How a control looks; the data lives in the native record m_Ptr points to.
        struct GUIStyle : System::Object
        {
            System::IntPtr m_Ptr;

            void _ctor();
            void Finalize();
            void set_fontSize(int32_t value);
            // Draws the content in the current GUI state; only during Repaint.
            void Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
        };

        // A font and the styles of the built-in controls, stored as a data object; the default skin
        // is one ("GameSkin/GameSkin.guiskin"). Only its first styles are here so far.
        struct GUISkin : ScriptableObject
        {
            ostrel::Ref<TextRenderingModule::Font> font;
            ostrel::Ref<GUIStyle> box;
            ostrel::Ref<GUIStyle> button;
            ostrel::Ref<GUIStyle> reservedStyle3;
            ostrel::Ref<GUIStyle> label;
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

            // The displays of the method's target attribute; -1 when the method has none (this
            // runtime keeps no attributes that scripts could read, so every method answers -1).
            static int32_t GetGUITargetAttrValue(System::Type* klass, System::String* methodName);
        };

        struct GUIUtility : System::Object
        {
            static inline int32_t s_SkinMode;
            static inline int32_t s_OriginalID;

            static int32_t get_guiDepth();
            // Raises ArgumentException outside a GUI callback.
            static void CheckOnGUI();

            static void BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout);
            static void EndGUI(int32_t layoutType);
            static bool EndGUIFromException(System::Exception* exception);
            static bool EndContainerGUIFromException(System::Exception*) { return false; }
            static bool ProcessEvent(int32_t, System::IntPtr) { return false; }
            static void MarkGUIChanged() {}
            static void TakeCapture() {}
            static void RemoveCapture() {}
            static bool IsExitGUIException(System::Exception* exception);
            static void Internal_ExitGUI();
        };

        struct GUI : System::Object
        {
            static Color get_color();
            static void set_color(Color value);
            static void set_changed(bool value);

            static void Label(Rect position, System::String* text, GUIStyle* style);
            static void Label(Rect position, GUIContent* content, GUIStyle* style);
            // GUI windows are not built: there is no window to call.
            static void CallWindowDelegate(System::Object*, int32_t, int32_t, System::Object*, int32_t, float, float,
                System::Object*)
            {
            }
        };
    }

    using IMGUIModule::Event;
    using IMGUIModule::EventType;
    using IMGUIModule::GUI;
    using IMGUIModule::GUIContent;
    using IMGUIModule::GUISkin;
    using IMGUIModule::GUIStyle;
    using IMGUIModule::GUIUtility;
}
