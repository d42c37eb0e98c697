#include "Modules/IMGUI/GUIState.h"

#include "Modules/IMGUI/GUIManager.h"
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
    SharedGUIState* s_Shared = nullptr;
    GUIState* s_States[kGUIDisplayCount] = {};
}

SharedGUIState& GetSharedGUIState()
{
    if (s_Shared == nullptr)
        s_Shared = LUDEX_NEW(SharedGUIState, kMemEditorGui)();
    return *s_Shared;
}

void FreeSharedGUIState()
{
    LUDEX_DELETE(s_Shared, kMemEditorGui);
    s_Shared = nullptr;
}

GUIState::GUIState(int32_t displayIndex)
    : m_Shared(&GetSharedGUIState())
    , m_CurrentEvent(LUDEX_NEW(InputEvent, kMemEditorGui)(displayIndex))
    , m_DisplayIndex(displayIndex)
{
    m_CurrentEvent->type = kGUIEventIgnore;
}

GUIState::~GUIState()
{
    if (m_OwnsEvent)
        LUDEX_DELETE(m_CurrentEvent, kMemEditorGui);
}

GUIState* GUIState::CreateForDisplay(int32_t displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return nullptr;
    DestroyForDisplay(displayIndex);
    s_States[displayIndex] = LUDEX_NEW(GUIState, kMemEditorGui)(displayIndex);
    return s_States[displayIndex];
}

void GUIState::DestroyForDisplay(int32_t displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount || s_States[displayIndex] == nullptr)
        return;
    LUDEX_DELETE(s_States[displayIndex], kMemEditorGui);
    s_States[displayIndex] = nullptr;
}

GUIState* GUIState::GetForDisplay(int32_t displayIndex)
{
    return displayIndex >= 0 && displayIndex < kGUIDisplayCount ? s_States[displayIndex] : nullptr;
}

void GUIState::SetNativeEvent(InputEvent* event)
{
    if (event == nullptr || event == m_CurrentEvent)
        return;
    if (m_OwnsEvent)
        LUDEX_DELETE(m_CurrentEvent, kMemEditorGui);
    m_OwnsEvent = false;
    m_CurrentEvent = event;
}

void GUIState::BeginOnGUI(ObjectGUIState& idList)
{
    m_IDList = &idList;
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
    idList.tabState = 1;
    idList.firstFocusable = idList.lastFocusable = idList.previousFocusable = idList.nextFocusable = -1;
    idList.hasKeyboardControl = false;
    idList.cursor = 0;
    ++m_OnGUIDepth;
}

void GUIState::EndOnGUI()
{
    m_IDList = nullptr;
    --m_OnGUIDepth;
}

GUIState& GetGUIState()
{
    GUIState* state = GUIState::GetForDisplay(GetCurrentGUIDisplay());
    if (state == nullptr)
    {
        // Before the module starts (or after it stopped) calls still get a state to read.
        static GUIState s_Fallback(0);
        return s_Fallback;
    }
    return *state;
}
