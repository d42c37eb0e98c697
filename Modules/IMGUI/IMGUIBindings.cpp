// The native halves of the GUI's internal calls. Event and style calls take the address of the
// native record that the managed object owns (its managed side raises for a released one).
#include <cstddef>
#include <type_traits>

#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/IMGUIResources.h"
#include "Modules/IMGUI/IMGUIStyleDrawing.h"
#include "Modules/IMGUI/IMGUIStyleMeasuring.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Player/SystemClipboard.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Threads/Mutex.h"
#include "artifacts/iOS/codegenerator/IMGUIScriptingProxies.h"

namespace
{
    // The records made for managed events and styles, listed from their creation until their object
    // releases them: records of objects still alive at exit stay reachable from here. Releases come
    // from the runtime's finaliser thread too.
    Mutex s_RecordsLock;

    template<class T>
    struct ListedRecord
    {
        T value;
        ListedRecord* prev = nullptr;
        ListedRecord* next = nullptr;

        static inline ListedRecord* s_Head = nullptr;

        static T* Create(MemLabelId label, int32_t displayIndex)
        {
            ListedRecord* record;
            // An event record reports the allocation site of the event bindings.
            if constexpr (std::is_same_v<T, InputEvent>)
                record = ::ludex_memory_detail::LabelledNew<ListedRecord>{label, "Modules/IMGUI/Event.bindings", 12}(
                    displayIndex);
            else
                record = LUDEX_NEW(ListedRecord, label)();
            Mutex::AutoLock lock(s_RecordsLock);
            record->next = s_Head;
            if (s_Head != nullptr)
                s_Head->prev = record;
            s_Head = record;
            return &record->value;
        }
        static void Destroy(MemLabelId label, void* address)
        {
            if (address == nullptr)
                return;
            ListedRecord* record = reinterpret_cast<ListedRecord*>(address);
            {
                Mutex::AutoLock lock(s_RecordsLock);
                if (record->prev != nullptr)
                    record->prev->next = record->next;
                else
                    s_Head = record->next;
                if (record->next != nullptr)
                    record->next->prev = record->prev;
            }
            LUDEX_DELETE(record, label);
        }

        ListedRecord() = default;
        explicit ListedRecord(int32_t displayIndex) : value(displayIndex) {}
    };
    static_assert(offsetof(ListedRecord<GUIStyle>, value) == 0, "a record's address is its value's");

    InputEvent& EventSelf(void* self)
    {
        if (self == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        return *static_cast<InputEvent*>(self);
    }

    GUIStyle& StyleSelf(void* self)
    {
        if (self == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        return *static_cast<GUIStyle*>(self);
    }

    GUIStyleState& StyleStateSelf(void* self)
    {
        if (self == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        return *static_cast<GUIStyleState*>(self);
    }

    ScriptingStringPtr NewGUIString(const core::string& text)
    {
        return ScriptingApi::NewString(text.c_str());
    }

    core::string GUIStringArgument(ScriptingStringPtr text)
    {
        if (text == nullptr)
            return core::string();
        return GUITextToUtf8(reinterpret_cast<const uint16_t*>(ScriptingApi::StringChars(text)),
            ScriptingApi::StringLength(text));
    }

    ScriptingObjectPtr WrapperOfInstanceID(int32_t instanceID)
    {
        return instanceID != 0 ? Scripting::GetManagedWrapperForInstanceID(instanceID) : nullptr;
    }

    ScriptingObjectPtr WrapperOfObject(Object* object)
    {
        return object != nullptr ? Scripting::GetManagedWrapper(object) : nullptr;
    }

    // ---- event ----

    void* Event_Internal_Create(int32_t displayIndex)
    {
        return ListedRecord<InputEvent>::Create(kMemEditorGui, displayIndex);
    }
    void Event_Internal_Destroy(void* event)
    {
        ListedRecord<InputEvent>::Destroy(kMemEditorGui, event);
    }
    void Event_Internal_SetNativeEvent(void* event)
    {
        InputEvent& record = EventSelf(event);
        if (GUIState* state = GUIState::GetForDisplay(record.displayIndex))
            state->SetNativeEvent(&record);
    }
    int32_t Event_get_rawType(void* self)
    {
        return int32_t(EventSelf(self).type);
    }
    int32_t Event_get_type(void* self)
    {
        InputEvent& event = EventSelf(self);
        GUIState* state = GUIState::GetForDisplay(event.displayIndex);
        return int32_t(state != nullptr ? state->GetFilteredEventType(event) : event.type);
    }
    void Event_set_type(void* self, int32_t type)
    {
        EventSelf(self).type = int64_t(type);
    }
    void Event_get_mousePosition_Injected(void* self, Vector2f* out)
    {
        InputEvent& event = EventSelf(self);
        if (out != nullptr)
            *out = event.mousePosition;
    }
    int32_t Event_get_modifiers(void* self)
    {
        return EventSelf(self).modifiers;
    }
    void Event_set_modifiers(void* self, int32_t modifiers)
    {
        EventSelf(self).modifiers = modifiers;
    }
    int32_t Event_get_clickCount(void* self)
    {
        return EventSelf(self).clickCount;
    }
    uint16_t Event_get_character(void* self)
    {
        return uint16_t(EventSelf(self).character);
    }
    void Event_set_character(void* self, uint16_t character)
    {
        EventSelf(self).character = int16_t(character);
    }
    uint16_t Event_get_keyCode(void* self)
    {
        return EventSelf(self).keyCode;
    }
    void Event_set_keyCode(void* self, uint16_t keyCode)
    {
        EventSelf(self).keyCode = keyCode;
    }
    void Event_set_displayIndex(void* self, int32_t displayIndex)
    {
        EventSelf(self).displayIndex = displayIndex;
    }
    ScriptingStringPtr Event_get_commandName(void* self)
    {
        const InputEvent& event = EventSelf(self);
        return ScriptingApi::NewString(event.commandName != nullptr ? event.commandName : "");
    }
    void Event_Internal_Use(void* self)
    {
        EventSelf(self).type = kGUIEventUsed;
    }
    uint8_t Event_PopEvent(void* self)
    {
        InputEvent& event = EventSelf(self);
        return GetGUIEventManager().PopEvent(event) ? 1 : 0;
    }

    float GUISettings_Internal_GetCursorFlashSpeed()
    {
        return 2.0f;
    }

    // ---- style states ----

    void* GUIStyleState_Init()
    {
        return ListedRecord<GUIStyleState>::Create(kMemEditorGui, 0);
    }
    void GUIStyleState_Cleanup(void* self)
    {
        ListedRecord<GUIStyleState>::Destroy(kMemEditorGui, &StyleStateSelf(self));
    }
    void GUIStyleState_get_textColor_Injected(void* self, ColorRGBAf* out)
    {
        GUIStyleState& state = StyleStateSelf(self);
        if (out != nullptr)
            *out = state.textColor;
    }
    void GUIStyleState_set_textColor_Injected(void* self, const ColorRGBAf* color)
    {
        GUIStyleState& state = StyleStateSelf(self);
        if (color != nullptr)
            state.textColor = *color;
    }

    // ---- style ----

    // The content of a call: converted into the next temporary slot.
    const GUIContent& ContentArgument(ScriptingObjectPtr content)
    {
        return GetTemporaryGUIContent(content);
    }

    void* GUIStyle_Internal_Create(ScriptingObjectPtr)
    {
        return ListedRecord<GUIStyle>::Create(kMemEditorGui, 0);
    }
    void GUIStyle_Internal_Destroy(void* style)
    {
        ListedRecord<GUIStyle>::Destroy(kMemEditorGui, style);
    }
    ScriptingStringPtr GUIStyle_get_name(void* self)
    {
        return NewGUIString(StyleSelf(self).name);
    }
    void GUIStyle_set_name(void* self, ScriptingStringPtr name)
    {
        StyleSelf(self).name = GUIStringArgument(name);
    }
    ScriptingObjectPtr GUIStyle_get_font(void* self)
    {
        return WrapperOfInstanceID(StyleSelf(self).font);
    }
    int32_t GUIStyle_get_imagePosition(void* self)
    {
        return StyleSelf(self).imagePosition;
    }
    uint8_t GUIStyle_get_wordWrap(void* self)
    {
        return StyleSelf(self).wordWrap ? 1 : 0;
    }
    void GUIStyle_get_contentOffset_Injected(void* self, Vector2f* out)
    {
        GUIStyle& style = StyleSelf(self);
        if (out != nullptr)
            *out = style.contentOffset;
    }
    void GUIStyle_set_contentOffset_Injected(void* self, const Vector2f* value)
    {
        GUIStyle& style = StyleSelf(self);
        if (value != nullptr)
            style.contentOffset = *value;
    }
    void GUIStyle_set_Internal_clipOffset_Injected(void* self, const Vector2f* value)
    {
        GUIStyle& style = StyleSelf(self);
        if (value != nullptr)
            style.clipOffset = *value;
    }
    float GUIStyle_get_fixedWidth(void* self)
    {
        return StyleSelf(self).fixedWidth;
    }
    float GUIStyle_get_fixedHeight(void* self)
    {
        return StyleSelf(self).fixedHeight;
    }
    uint8_t GUIStyle_get_stretchWidth(void* self)
    {
        return StyleSelf(self).stretchWidth ? 1 : 0;
    }
    void GUIStyle_set_stretchWidth(void* self, uint32_t value)
    {
        StyleSelf(self).stretchWidth = value != 0;
    }
    uint8_t GUIStyle_get_stretchHeight(void* self)
    {
        return StyleSelf(self).stretchHeight ? 1 : 0;
    }
    void GUIStyle_set_stretchHeight(void* self, uint32_t value)
    {
        StyleSelf(self).stretchHeight = value != 0;
    }
    void GUIStyle_set_fontSize(void* self, int32_t size)
    {
        StyleSelf(self).fontSize = size;
    }
    // An index past the record's states or offsets gives null rather than an address outside it.
    void* GUIStyle_GetStyleStatePtr(void* self, int32_t index)
    {
        GUIStyle& style = StyleSelf(self);
        return index >= 0 && index < GUIStyle::kStateCount ? &style.states[index] : nullptr;
    }
    void* GUIStyle_GetRectOffsetPtr(void* self, int32_t index)
    {
        GUIStyle& style = StyleSelf(self);
        RectOffset* offsets[] = {&style.border, &style.margin, &style.padding, &style.overflow};
        return index >= 0 && index < 4 ? offsets[index] : nullptr;
    }
    float GUIStyle_Internal_GetLineHeight(void* style)
    {
        return style != nullptr ? GetGUIStyleLineHeight(*static_cast<GUIStyle*>(style)) : 0.0f;
    }
    void GUIStyle_Internal_Draw_Injected(void* self, const Rectf* position, ScriptingObjectPtr content,
        uint32_t isHover, uint32_t isActive, uint32_t on, uint32_t hasKeyboardFocus)
    {
        GUIStyle& style = StyleSelf(self);
        const GUIContent& native = ContentArgument(content);
        if (position != nullptr)
            DrawGUIStyle(style, GetGUIState(), *position, native, isHover != 0, isActive != 0, on != 0,
                hasKeyboardFocus != 0);
    }
    void GUIStyle_Internal_Draw2_Injected(void* self, const Rectf* position, ScriptingObjectPtr content,
        int32_t controlID, uint32_t on)
    {
        GUIStyle& style = StyleSelf(self);
        const GUIContent& native = ContentArgument(content);
        if (position != nullptr)
            DrawGUIStyle2(style, GetGUIState(), *position, native, controlID, on != 0);
    }
    void GUIStyle_Internal_DrawCursor_Injected(void* self, const Rectf* position, ScriptingObjectPtr content,
        int32_t index, const ColorRGBAf* color)
    {
        GUIStyle& style = StyleSelf(self);
        const GUIContent& native = ContentArgument(content);
        if (position != nullptr && color != nullptr)
            DrawGUIStyleCursor(style, GetGUIState(), *position, native, index, *color);
    }
    void GUIStyle_Internal_DrawWithTextSelection_Injected(void* self, const Rectf* position, ScriptingObjectPtr content,
        uint32_t isHover, uint32_t isActive, uint32_t on, uint32_t hasKeyboardFocus, uint32_t asComposition,
        int32_t first, int32_t last, const ColorRGBAf* cursorColor, const ColorRGBAf* selectionColor)
    {
        GUIStyle& style = StyleSelf(self);
        const GUIContent& native = ContentArgument(content);
        if (position != nullptr && cursorColor != nullptr && selectionColor != nullptr)
            DrawGUIStyleWithTextSelection(style, GetGUIState(), *position, native, isHover != 0, isActive != 0, on != 0,
                hasKeyboardFocus != 0, asComposition != 0, first, last, *cursorColor, *selectionColor);
    }
    void GUIStyle_Internal_GetCursorPixelPosition_Injected(void* self, const Rectf* position,
        ScriptingObjectPtr content, int32_t index, Vector2f* out)
    {
        GUIStyle& style = StyleSelf(self);
        const GUIContent& native = ContentArgument(content);
        if (position != nullptr && out != nullptr)
            *out = GetGUIStyleCursorPixelPosition(style, GetGUIState(), *position, native, index);
    }
    int32_t GUIStyle_Internal_GetCursorStringIndex_Injected(void* self, const Rectf* position,
        ScriptingObjectPtr content, const Vector2f* point)
    {
        GUIStyle& style = StyleSelf(self);
        const GUIContent& native = ContentArgument(content);
        if (position == nullptr || point == nullptr)
            return 0;
        return GetGUIStyleCursorStringIndex(style, GetGUIState(), *position, native, *point);
    }
    ScriptingStringPtr GUIStyle_Internal_GetSelectedRenderedText_Injected(void* self, const Rectf* position,
        ScriptingObjectPtr content, int32_t first, int32_t last)
    {
        GUIStyle& style = StyleSelf(self);
        const GUIContent& native = ContentArgument(content);
        if (position == nullptr)
            return NewGUIString(core::string());
        return NewGUIString(GetGUIStyleSelectedRenderedText(style, GetGUIState(), *position, native, first, last));
    }
    void GUIStyle_Internal_CalcSize_Injected(void* self, ScriptingObjectPtr content, Vector2f* out)
    {
        GUIStyle& style = StyleSelf(self);
        const GUIContent& native = ContentArgument(content);
        if (out != nullptr)
            *out = CalcGUIStyleSize(style, GetGUIState(), native);
    }
    void GUIStyle_Internal_CalcSizeWithConstraints_Injected(void* self, ScriptingObjectPtr content,
        const Vector2f* constraints, Vector2f* out)
    {
        GUIStyle& style = StyleSelf(self);
        const GUIContent& native = ContentArgument(content);
        if (out != nullptr)
            *out = CalcGUIStyleSizeWithConstraints(style, GetGUIState(), native,
                constraints != nullptr ? *constraints : Vector2f(0.0f, 0.0f));
    }
    float GUIStyle_Internal_CalcHeight(void* self, ScriptingObjectPtr content, float width)
    {
        GUIStyle& style = StyleSelf(self);
        return CalcGUIStyleHeight(style, GetGUIState(), ContentArgument(content), width);
    }
    void GUIStyle_Internal_CalcMinMaxWidth_Injected(void* self, ScriptingObjectPtr content, Vector2f* out)
    {
        GUIStyle& style = StyleSelf(self);
        const GUIContent& native = ContentArgument(content);
        float minWidth = 0.0f, maxWidth = 0.0f;
        if (out != nullptr && CalcGUIStyleMinMaxWidth(style, GetGUIState(), native, minWidth, maxWidth))
            *out = Vector2f(minWidth, maxWidth);
    }
    void GUIStyle_SetMouseTooltip_Injected(ScriptingStringPtr text, const Rectf*)
    {
        GetGUIState().SetMouseTooltip(GUIStringArgument(text));
    }
    float GUIStyle_Internal_GetCursorFlashOffset()
    {
        GUIManager* manager = GetGUIManagerPtr();
        return manager != nullptr ? manager->GetLastInputTime(GetCurrentGUIDisplay()) : 0.0f;
    }
    void GUIStyle_SetDefaultFont(ScriptingObjectPtr font)
    {
        SetGUIUserDefaultFont(Scripting::GetInstanceIDFromScriptingWrapper(font));
    }

    // ---- GUI ----

    void GUI_get_color_Injected(ColorRGBAf* out)
    {
        if (out != nullptr)
            *out = GetGUIState().m_Color;
    }
    void GUI_set_color_Injected(const ColorRGBAf* color)
    {
        if (color != nullptr)
            GetGUIState().m_Color = *color;
    }
    void GUI_set_backgroundColor_Injected(const ColorRGBAf* color)
    {
        if (color != nullptr)
            GetGUIState().m_BackgroundColor = *color;
    }
    void GUI_set_changed(uint32_t changed)
    {
        GUIState& state = GetGUIState();
        const int32_t value = changed != 0 ? 1 : 0;
        const bool differs = state.m_Changed != value;
        state.m_Changed = value;
        if (differs && Scripting::LudexEngine::GUIUtilityProxy::Get().klass != nullptr)
            Scripting::LudexEngine::GUIUtilityProxy::MarkGUIChanged();
    }
    ScriptingObjectPtr GUI_get_blendMaterial()
    {
        return WrapperOfObject(GetGUIBlendMaterial());
    }
    ScriptingObjectPtr GUI_get_blitMaterial()
    {
        return WrapperOfObject(GetGUIBlitMaterial());
    }
    ScriptingObjectPtr GUI_get_roundedRectMaterial()
    {
        return WrapperOfObject(GetGUIRoundedRectMaterial());
    }
    void GUI_GrabMouseControl(int32_t id)
    {
        GetGUIState().SetHotControl(id);
    }
    uint8_t GUI_HasMouseControl(int32_t id)
    {
        return GetGUIState().m_Shared->m_HotControl == id ? 1 : 0;
    }
    void GUI_ReleaseMouseControl()
    {
        GetGUIState().SetHotControl(0);
    }

    // ---- clip ----

    void GUIClip_get_visibleRect_Injected(Rectf* out)
    {
        if (out != nullptr)
            *out = GetGUIState().GetClipState().visibleRect;
    }
    void GUIClip_Unclip_Vector2_Injected(const Vector2f* point, Vector2f* out)
    {
        if (point != nullptr && out != nullptr)
            *out = GUIClip::Unclip(GetGUIState().GetClipState(), *point);
    }
    void GUIClip_GetMatrix_Injected(Matrix4x4f* out)
    {
        if (out != nullptr)
            *out = GetGUIState().GetClipState().userMatrix;
    }
    void GUIClip_SetMatrix_Injected(const Matrix4x4f* matrix)
    {
        if (matrix == nullptr)
            return;
        GUIState& state = GetGUIState();
        GUIClip::SetMatrix(state.GetClipState(), *state.m_CurrentEvent, *matrix);
    }

    void GUILayoutUtility_Internal_GetWindowRect_Injected(int32_t windowID, Rectf* out)
    {
        if (out != nullptr)
            *out = GUIWindows::GetWindowRect(windowID);
    }
    void GUILayoutUtility_Internal_MoveWindow_Injected(int32_t windowID, const Rectf* rect)
    {
        if (rect != nullptr)
            GUIWindows::MoveWindow(windowID, *rect);
    }

    // ---- utility ----

    float GUIUtility_get_pixelsPerPoint()
    {
        return GetGUIState().m_PixelsPerPoint;
    }
    int32_t GUIUtility_get_guiDepth()
    {
        return GetGUIState().m_OnGUIDepth;
    }
    int32_t GUIUtility_GetControlID_Injected(int32_t hint, int32_t focusType, const Rectf* rect)
    {
        return GetGUIState().GetControlID(hint, focusType, rect != nullptr ? *rect : Rectf(), rect != nullptr);
    }
    int32_t GUIUtility_Internal_GetHotControl()
    {
        return GetSharedGUIState().m_HotControl;
    }
    void GUIUtility_Internal_SetHotControl(int32_t id)
    {
        GetGUIState().SetHotControl(id);
    }
    int32_t GUIUtility_Internal_GetKeyboardControl()
    {
        return GetGUIState().GetKeyboardControl();
    }
    void GUIUtility_Internal_SetKeyboardControl(int32_t id)
    {
        GUIState& state = GetGUIState();
        if (state.GetKeyboardControl() != (id == -1 ? 0 : id))
            state.SetKeyboardControl(id);
    }
    ScriptingObjectPtr GUIUtility_Internal_GetDefaultSkin(int32_t)
    {
        return GetGUIDefaultSkin();
    }
    void GUIUtility_Internal_ExitGUI() {}
    ScriptingStringPtr GUIUtility_get_systemCopyBuffer()
    {
        return NewGUIString(GetSystemClipboard());
    }
    void GUIUtility_set_systemCopyBuffer(ScriptingStringPtr text)
    {
        SetSystemClipboard(GUIStringArgument(text));
    }
    ScriptingStringPtr GUIUtility_get_compositionString()
    {
        return NewGUIString(GetInputState().IsRegistered() ? GetInputManager().GetCompositionString() : core::string());
    }
    void GUIUtility_set_compositionCursorPos_Injected(const Vector2f* position)
    {
        if (position != nullptr)
            GetInputState().SetCompositionCursorPos(*position);
    }
    void GUIUtility_set_textFieldInput(uint32_t value)
    {
        GetInputState().SetTextFieldInput(value != 0);
    }
}

#define LUDEX_EVENT_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_Event, member, &Event_##member)
LUDEX_EVENT_BINDING(Internal_Create)
LUDEX_EVENT_BINDING(Internal_Destroy)
LUDEX_EVENT_BINDING(Internal_SetNativeEvent)
LUDEX_EVENT_BINDING(get_rawType)
LUDEX_EVENT_BINDING(get_type)
LUDEX_EVENT_BINDING(set_type)
LUDEX_EVENT_BINDING(get_mousePosition_Injected)
LUDEX_EVENT_BINDING(get_modifiers)
LUDEX_EVENT_BINDING(set_modifiers)
LUDEX_EVENT_BINDING(get_clickCount)
LUDEX_EVENT_BINDING(get_character)
LUDEX_EVENT_BINDING(set_character)
LUDEX_EVENT_BINDING(get_keyCode)
LUDEX_EVENT_BINDING(set_keyCode)
LUDEX_EVENT_BINDING(set_displayIndex)
LUDEX_EVENT_BINDING(get_commandName)
LUDEX_EVENT_BINDING(Internal_Use)
LUDEX_EVENT_BINDING(PopEvent)
#undef LUDEX_EVENT_BINDING
LUDEX_BINDING_REGISTRATION(LudexEngine_GUISettings, Internal_GetCursorFlashSpeed,
    &GUISettings_Internal_GetCursorFlashSpeed)
#define LUDEX_GUISTYLESTATE_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_GUIStyleState, member, &GUIStyleState_##member)
LUDEX_GUISTYLESTATE_BINDING(Init)
LUDEX_GUISTYLESTATE_BINDING(Cleanup)
LUDEX_GUISTYLESTATE_BINDING(get_textColor_Injected)
LUDEX_GUISTYLESTATE_BINDING(set_textColor_Injected)
#undef LUDEX_GUISTYLESTATE_BINDING
#define LUDEX_GUISTYLE_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_GUIStyle, member, &GUIStyle_##member)
LUDEX_GUISTYLE_BINDING(Internal_Create)
LUDEX_GUISTYLE_BINDING(Internal_Destroy)
LUDEX_GUISTYLE_BINDING(get_name)
LUDEX_GUISTYLE_BINDING(set_name)
LUDEX_GUISTYLE_BINDING(get_font)
LUDEX_GUISTYLE_BINDING(get_imagePosition)
LUDEX_GUISTYLE_BINDING(get_wordWrap)
LUDEX_GUISTYLE_BINDING(get_contentOffset_Injected)
LUDEX_GUISTYLE_BINDING(set_contentOffset_Injected)
LUDEX_GUISTYLE_BINDING(set_Internal_clipOffset_Injected)
LUDEX_GUISTYLE_BINDING(get_fixedWidth)
LUDEX_GUISTYLE_BINDING(get_fixedHeight)
LUDEX_GUISTYLE_BINDING(get_stretchWidth)
LUDEX_GUISTYLE_BINDING(set_stretchWidth)
LUDEX_GUISTYLE_BINDING(get_stretchHeight)
LUDEX_GUISTYLE_BINDING(set_stretchHeight)
LUDEX_GUISTYLE_BINDING(set_fontSize)
LUDEX_GUISTYLE_BINDING(GetStyleStatePtr)
LUDEX_GUISTYLE_BINDING(GetRectOffsetPtr)
LUDEX_GUISTYLE_BINDING(Internal_GetLineHeight)
LUDEX_GUISTYLE_BINDING(Internal_Draw_Injected)
LUDEX_GUISTYLE_BINDING(Internal_Draw2_Injected)
LUDEX_GUISTYLE_BINDING(Internal_DrawCursor_Injected)
LUDEX_GUISTYLE_BINDING(Internal_DrawWithTextSelection_Injected)
LUDEX_GUISTYLE_BINDING(Internal_GetCursorPixelPosition_Injected)
LUDEX_GUISTYLE_BINDING(Internal_GetCursorStringIndex_Injected)
LUDEX_GUISTYLE_BINDING(Internal_GetSelectedRenderedText_Injected)
LUDEX_GUISTYLE_BINDING(Internal_CalcSize_Injected)
LUDEX_GUISTYLE_BINDING(Internal_CalcSizeWithConstraints_Injected)
LUDEX_GUISTYLE_BINDING(Internal_CalcHeight)
LUDEX_GUISTYLE_BINDING(Internal_CalcMinMaxWidth_Injected)
LUDEX_GUISTYLE_BINDING(SetMouseTooltip_Injected)
LUDEX_GUISTYLE_BINDING(Internal_GetCursorFlashOffset)
LUDEX_GUISTYLE_BINDING(SetDefaultFont)
#undef LUDEX_GUISTYLE_BINDING
#define LUDEX_GUI_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_GUI, member, &GUI_##member)
LUDEX_GUI_BINDING(get_color_Injected)
LUDEX_GUI_BINDING(set_color_Injected)
LUDEX_GUI_BINDING(set_backgroundColor_Injected)
LUDEX_GUI_BINDING(set_changed)
LUDEX_GUI_BINDING(get_blendMaterial)
LUDEX_GUI_BINDING(get_blitMaterial)
LUDEX_GUI_BINDING(get_roundedRectMaterial)
LUDEX_GUI_BINDING(GrabMouseControl)
LUDEX_GUI_BINDING(HasMouseControl)
LUDEX_GUI_BINDING(ReleaseMouseControl)
#undef LUDEX_GUI_BINDING
#define LUDEX_GUICLIP_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_GUIClip, member, &GUIClip_##member)
LUDEX_GUICLIP_BINDING(get_visibleRect_Injected)
LUDEX_GUICLIP_BINDING(Unclip_Vector2_Injected)
LUDEX_GUICLIP_BINDING(GetMatrix_Injected)
LUDEX_GUICLIP_BINDING(SetMatrix_Injected)
#undef LUDEX_GUICLIP_BINDING
#define LUDEX_GUILAYOUTUTILITY_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_GUILayoutUtility, member, &GUILayoutUtility_##member)
LUDEX_GUILAYOUTUTILITY_BINDING(Internal_GetWindowRect_Injected)
LUDEX_GUILAYOUTUTILITY_BINDING(Internal_MoveWindow_Injected)
#undef LUDEX_GUILAYOUTUTILITY_BINDING
#define LUDEX_GUIUTILITY_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_GUIUtility, member, &GUIUtility_##member)
LUDEX_GUIUTILITY_BINDING(get_pixelsPerPoint)
LUDEX_GUIUTILITY_BINDING(get_guiDepth)
LUDEX_GUIUTILITY_BINDING(GetControlID_Injected)
LUDEX_GUIUTILITY_BINDING(Internal_GetHotControl)
LUDEX_GUIUTILITY_BINDING(Internal_SetHotControl)
LUDEX_GUIUTILITY_BINDING(Internal_GetKeyboardControl)
LUDEX_GUIUTILITY_BINDING(Internal_SetKeyboardControl)
LUDEX_GUIUTILITY_BINDING(Internal_GetDefaultSkin)
LUDEX_GUIUTILITY_BINDING(Internal_ExitGUI)
LUDEX_GUIUTILITY_BINDING(get_systemCopyBuffer)
LUDEX_GUIUTILITY_BINDING(set_systemCopyBuffer)
LUDEX_GUIUTILITY_BINDING(get_compositionString)
LUDEX_GUIUTILITY_BINDING(set_compositionCursorPos_Injected)
LUDEX_GUIUTILITY_BINDING(set_textFieldInput)
#undef LUDEX_GUIUTILITY_BINDING
