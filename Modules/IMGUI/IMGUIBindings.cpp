// The native halves of the GUI's internal calls. Event and style calls take the address of the
// native record that the managed object owns (its managed side raises for a released one).
#include <cstddef>
#include <type_traits>

#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/IMGUIStyleDrawing.h"
#include "Modules/IMGUI/Public/GUIStyle.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Logging/LogAssert.h"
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
            if constexpr (std::is_same_v<T, InputEvent>)
                record = LUDEX_NEW(ListedRecord, label)(displayIndex);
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

    // The text of a managed GUIContent; a null content is warned about and draws nothing.
    ScriptingStringPtr ContentText(ScriptingObjectPtr content)
    {
        if (content == nullptr)
        {
            LUDEX_LOG_AT(kLogModeScriptingWarning, "Modules/IMGUI/GUIContent", 23,
                "GUIContent is null. Use GUIContent.none.");
            return nullptr;
        }
        const int32_t offset = Scripting::LudexEngine::GUIContentProxy::Text().offset;
        if (offset < 0)
            return nullptr;
        return *reinterpret_cast<ScriptingStringPtr*>(reinterpret_cast<char*>(content) + offset);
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
        const int32_t type = int32_t(event.type);
        GUIState* state = GUIState::GetForDisplay(event.displayIndex);
        if (state != nullptr && state->m_Enabled == 0 && type != kGUIEventRepaint && type != kGUIEventLayout &&
            type != kGUIEventUsed)
            return int32_t(kGUIEventIgnore);
        return type;
    }
    void Event_set_type(void* self, int32_t type)
    {
        EventSelf(self).type = int64_t(type);
    }
    void Event_set_displayIndex(void* self, int32_t displayIndex)
    {
        EventSelf(self).displayIndex = displayIndex;
    }
    void Event_Internal_Use(void* self)
    {
        EventSelf(self).type = kGUIEventUsed;
    }

    // ---- style ----

    void* GUIStyle_Internal_Create(ScriptingObjectPtr)
    {
        return ListedRecord<GUIStyle>::Create(kMemEditorGui, 0);
    }
    void GUIStyle_Internal_Destroy(void* style)
    {
        ListedRecord<GUIStyle>::Destroy(kMemEditorGui, style);
    }
    void GUIStyle_set_fontSize(void* self, int32_t size)
    {
        StyleSelf(self).fontSize = size;
    }
    void GUIStyle_Internal_Draw_Injected(void* self, const Rectf* position, ScriptingObjectPtr content, uint8_t isHover,
        uint8_t isActive, uint8_t on, uint8_t hasKeyboardFocus)
    {
        GUIStyle& style = StyleSelf(self);
        ScriptingStringPtr text = ContentText(content);
        if (text == nullptr || position == nullptr)
            return;
        DrawGUIStyle(style, GetGUIState(), *position,
            reinterpret_cast<const uint16_t*>(ScriptingApi::StringChars(text)), ScriptingApi::StringLength(text),
            isHover != 0, isActive != 0, on != 0, hasKeyboardFocus != 0);
    }

    // ---- GUI and utility ----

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
    void GUI_set_changed(uint8_t changed)
    {
        GUIState& state = GetGUIState();
        const int32_t value = changed != 0 ? 1 : 0;
        const bool differs = state.m_Changed != value;
        state.m_Changed = value;
        if (differs)
            Scripting::LudexEngine::GUIUtilityProxy::MarkGUIChanged();
    }
    int32_t GUIUtility_get_guiDepth()
    {
        return GetGUIState().m_OnGUIDepth;
    }
    void GUIUtility_Internal_ExitGUI() {}
}

#define LUDEX_EVENT_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_Event, "LudexEngine.Event", member, &Event_##member)
LUDEX_EVENT_BINDING(Internal_Create)
LUDEX_EVENT_BINDING(Internal_Destroy)
LUDEX_EVENT_BINDING(Internal_SetNativeEvent)
LUDEX_EVENT_BINDING(get_rawType)
LUDEX_EVENT_BINDING(get_type)
LUDEX_EVENT_BINDING(set_type)
LUDEX_EVENT_BINDING(set_displayIndex)
LUDEX_EVENT_BINDING(Internal_Use)
#undef LUDEX_EVENT_BINDING
#define LUDEX_GUISTYLE_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_GUIStyle, "LudexEngine.GUIStyle", member, &GUIStyle_##member)
LUDEX_GUISTYLE_BINDING(Internal_Create)
LUDEX_GUISTYLE_BINDING(Internal_Destroy)
LUDEX_GUISTYLE_BINDING(set_fontSize)
LUDEX_GUISTYLE_BINDING(Internal_Draw_Injected)
#undef LUDEX_GUISTYLE_BINDING
#define LUDEX_GUI_BINDING(member) LUDEX_BINDING_REGISTRATION(LudexEngine_GUI, "LudexEngine.GUI", member, &GUI_##member)
LUDEX_GUI_BINDING(get_color_Injected)
LUDEX_GUI_BINDING(set_color_Injected)
LUDEX_GUI_BINDING(set_changed)
#undef LUDEX_GUI_BINDING
#define LUDEX_GUIUTILITY_BINDING(member) \
    LUDEX_BINDING_REGISTRATION(LudexEngine_GUIUtility, "LudexEngine.GUIUtility", member, &GUIUtility_##member)
LUDEX_GUIUTILITY_BINDING(get_guiDepth)
LUDEX_GUIUTILITY_BINDING(Internal_ExitGUI)
#undef LUDEX_GUIUTILITY_BINDING
