/*
 * Offers the GUI controls that need no rectangle from the caller. Label, Button and TextArea put
 * their text into the shared temporary content, take a style from the current skin, ask
 * GUILayoutUtility for a rectangle and pass all of it to the matching GUI call. Space and the
 * horizontal group calls shape the open layout group instead, and Width, Height and ExpandHeight
 * build the options that its entries read. Calls have to come in the same order in each event of a
 * frame, since rectangles are matched to controls by position.
 */
#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.IMGUIModule/GUILayoutInternal.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        GUILayoutOptions* OneOption(GUILayoutOption* option)
        {
            GUILayoutOptions* options = GUILayoutOptions::New(1);
            (*options)[0] = option;
            return options;
        }
    }

    void GUILayout::Label(System::String* text, GUILayoutOptions* options)
    {
        GUIContent* content = GUIContent::Temp(text);
        GUIStyle* style = GUI::get_skin()->label;
        GUI::Label(GUILayoutUtility::GetRect(content, style, options), content, style);
    }

    bool GUILayout::Button(System::String* text, GUILayoutOptions* options)
    {
        GUIContent* content = GUIContent::Temp(text);
        GUIStyle* style = GUI::get_skin()->button;
        return GUI::Button(GUILayoutUtility::GetRect(content, style, options), content, style);
    }

    System::String* GUILayout::TextArea(System::String* text, GUILayoutOptions* options)
    {
        const int32_t id = GUIUtility::GetControlID(0, FocusType::Keyboard, Rect{});
        const bool focused = GUIUtility::get_keyboardControl() == id;
        // The focused area is measured with the text being composed.
        GUIContent* content = GUIContent::Temp(
            focused ? System::String::Concat(text, GUIUtility::get_compositionString()) : text);
        GUIStyle* style = GUI::get_skin()->textArea;
        const Rect rect = GUILayoutUtility::GetRect(content, style, options);
        // Measuring used the text with the composition appended. The shared content is refilled
        // with the plain text before editing, or the unfinished composition would become part of
        // the result.
        if (focused)
            content = GUIContent::Temp(text);
        GUI::DoTextField(rect, id, content, true, -1, style);
        // The result is read back from the content, so it has to be fetched before another Temp
        // call refills it.
        return content->get_text();
    }

    void GUILayout::Space(float pixels)
    {
        GUIUtility::CheckOnGUI();
        LayoutCache* current = GUILayoutUtility::get_current();
        // The gap runs along the open group: Space(10) is 10 high in a vertical group and 10 wide
        // in a horizontal one, with 0 in the other direction.
        if (current->topLevel->isVertical)
            GUILayoutUtility::GetRect(0.0f, pixels, GUILayoutUtility::get_spaceStyle(), OneOption(Height(pixels)));
        else
            GUILayoutUtility::GetRect(pixels, 0.0f, GUILayoutUtility::get_spaceStyle(), OneOption(Width(pixels)));
        if (LayoutEvent()->get_type() == EventType::Layout)
        {
            // GetRect has just appended the space, so it is the last entry. Without margins it
            // adds to the gap of its neighbours: two buttons with margins of 4 around Space(10)
            // end up 10 + 4 = 14 apart.
            GUILayoutGroup* top = current->topLevel;
            top->entries->get_Item(top->entries->get_Count() - 1)->usesMargins = false;
        }
    }

    void GUILayout::BeginHorizontal(GUILayoutOptions* options)
    {
        BeginHorizontal(GUIContent::get_none(), GUIStyle::get_none(), options);
    }

    void GUILayout::BeginHorizontal(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
    {
        GUILayoutGroup* group = GUILayoutUtility::BeginLayoutGroup<GUILayoutGroup>(style, options);
        // A new group starts out vertical, so the direction has to be set before children are
        // added or placed.
        group->isVertical = false;
        if (style != GUIStyle::get_none() || content != GUIContent::get_none())
            GUI::Box(group->rect, content, style);
    }

    void GUILayout::EndHorizontal()
    {
        GUILayoutUtility::EndLayoutGroup();
    }

    GUILayoutOption* GUILayout::Width(float width)
    {
        // Boxed as float, because ApplyOptionsImpl unboxes a fixed size as float.
        return ostrel::New<GUILayoutOption>(int32_t(GUILayoutOption::fixedWidth), ostrel::Box(width));
    }

    GUILayoutOption* GUILayout::Height(float height)
    {
        return ostrel::New<GUILayoutOption>(int32_t(GUILayoutOption::fixedHeight), ostrel::Box(height));
    }

    GUILayoutOption* GUILayout::ExpandHeight(bool expand)
    {
        // Stretch options are unboxed as int32_t, so the bool is turned into a weight of 1 or 0
        // rather than boxed as it is.
        return ostrel::New<GUILayoutOption>(int32_t(GUILayoutOption::stretchHeight),
            ostrel::Box(int32_t(expand ? 1 : 0)));
    }
}

// clang-format off
OSTREL_NAMESPACE(LudexEngine::IMGUIModule, "LudexEngine.IMGUIModule.dll", "LudexEngine")

OSTREL_CLASS(LudexEngine::IMGUIModule::GUILayoutOption, System::Object, Sealed)
{
    OSTREL_FIELD(type, Internal)
    OSTREL_FIELD(value, Internal)
    OSTREL_CTOR(void(int32_t, System::Object*))
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUILayout, System::Object)
{
    OSTREL_METHODS(Label, Button, TextArea, Space, EndHorizontal, Width, Height, ExpandHeight)
    OSTREL_STATIC_OVERLOAD(BeginHorizontal, void(LudexEngine::IMGUIModule::GUILayoutOptions*))
    OSTREL_STATIC_OVERLOAD(BeginHorizontal, void(LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUIStyle*, LudexEngine::IMGUIModule::GUILayoutOptions*))
}
// clang-format on
