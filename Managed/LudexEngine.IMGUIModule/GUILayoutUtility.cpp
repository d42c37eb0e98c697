#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/InternalCall.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.IMGUIModule/GUILayoutInternal.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_LayoutGetWindowRect, LudexEngine_GUILayoutUtility, Internal_GetWindowRect_Injected)
        LUDEX_ICALL_STUB(s_LayoutMoveWindow, LudexEngine_GUILayoutUtility, Internal_MoveWindow_Injected)

        const Rect kPlaceholderRect{0.0f, 0.0f, 1.0f, 1.0f};
    }

    void LayoutCache::_ctor()
    {
        id = 0;
        topLevel = ostrel::New<GUILayoutGroup>();
        layoutGroups = ostrel::New<System::Collections::Generic::List<GUILayoutGroup*>>();
        layoutGroups->Add(topLevel);
        windows = ostrel::New<GUILayoutGroup>();
    }

    LayoutCache* GUILayoutUtility::get_current()
    {
        if (s_Current.Get() == nullptr)
            s_Current = ostrel::New<LayoutCache>();
        return s_Current;
    }

    LayoutCache* GUILayoutUtility::SelectLayoutCache(int32_t id, bool isWindow)
    {
        ostrel::Ref<System::Collections::Generic::List<LayoutCache*>>& stored = isWindow
            ? s_StoredWindows
            : s_StoredLayouts;
        if (stored.Get() == nullptr)
            stored = ostrel::New<System::Collections::Generic::List<LayoutCache*>>();
        LayoutCache* cache = nullptr;
        for (int32_t i = 0; i < stored->get_Count() && cache == nullptr; ++i)
            if (stored->get_Item(i)->id == id)
                cache = stored->get_Item(i);
        if (cache == nullptr)
        {
            cache = ostrel::New<LayoutCache>();
            cache->id = id;
            stored->Add(cache);
        }
        LayoutCache* current = get_current();
        current->topLevel = cache->topLevel;
        current->layoutGroups = cache->layoutGroups;
        current->windows = cache->windows;
        return cache;
    }

    void GUILayoutUtility::Begin(int32_t instanceID)
    {
        LayoutCache* cache = SelectLayoutCache(instanceID, false);
        if (LayoutEvent()->get_type() != EventType::Layout)
            return;
        LayoutCache* current = get_current();
        cache->topLevel = current->topLevel = ostrel::New<GUILayoutGroup>();
        cache->layoutGroups->Clear();
        cache->layoutGroups->Add(cache->topLevel);
        cache->windows = current->windows = ostrel::New<GUILayoutGroup>();
    }

    void GUILayoutUtility::BeginWindow(int32_t windowID, GUIStyle* style, GUILayoutOptions* options)
    {
        LayoutCache* cache = SelectLayoutCache(windowID, true);
        if (LayoutEvent()->get_type() != EventType::Layout)
            return;
        LayoutCache* current = get_current();
        cache->topLevel = current->topLevel = ostrel::New<GUILayoutGroup>();
        GUILayoutGroup* top = cache->topLevel;
        top->set_style(style);
        top->windowID = windowID;
        if (options != nullptr)
            top->ApplyOptions(options);
        cache->layoutGroups->Clear();
        cache->layoutGroups->Add(top);
        cache->windows = current->windows = ostrel::New<GUILayoutGroup>();
    }

    GUILayoutGroup* GUILayoutUtility::BeginLayoutGroup(GUIStyle* style, GUILayoutOptions* options,
        GUILayoutGroup* (*create)())
    {
        LayoutCache* current = get_current();
        const EventType type = LayoutEvent()->get_type();
        GUILayoutGroup* group = nullptr;
        if (type == EventType::Layout || type == EventType::Used)
        {
            group = create();
            group->set_style(style);
            if (options != nullptr)
                group->ApplyOptions(options);
            current->topLevel->Add(group);
        }
        else
        {
            group = ostrel::As<GUILayoutGroup>(current->topLevel->GetNext());
            if (group == nullptr)
                ostrel::ThrowNew("System", "ArgumentException",
                    (std::string("GUILayout: Mismatched LayoutGroup.") + EventTypeName(type, "Unknown")).c_str());
            group->ResetCursor();
        }
        current->layoutGroups->Add(group);
        current->topLevel = group;
        return group;
    }

    void GUILayoutUtility::EndLayoutGroup()
    {
        LayoutCache* current = get_current();
        const int32_t count = current->layoutGroups->get_Count();
        if (count == 0)
        {
            Debug::LogError(ostrel::NewString(
                "EndLayoutGroup: BeginLayoutGroup must be called first (a group was closed that was never opened)"));
            return;
        }
        current->layoutGroups->RemoveAt(count - 1);
        if (count > 1)
            current->topLevel = current->layoutGroups->get_Item(count - 2);
        else
            current->topLevel = ostrel::New<GUILayoutGroup>();
    }

    Rect GUILayoutUtility::GetRect(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
    {
        GUIUtility::CheckOnGUI();
        const EventType type = LayoutEvent()->get_type();
        if (type == EventType::Used)
            return kPlaceholderRect;
        LayoutCache* current = get_current();
        if (type != EventType::Layout)
            return current->topLevel->GetNext()->rect;
        if (style == nullptr)
            ostrel_aot_throw_null_reference();
        if (style->get_heightDependsOnWidth())
        {
            current->topLevel->Add(ostrel::New<GUIWordWrapEntry>(style, content, options));
            return kPlaceholderRect;
        }
        Vector2 constraints{0.0f, 0.0f};
        for (int64_t i = 0; options != nullptr && i < options->Length(); ++i)
        {
            GUILayoutOption* option = OptionAt(options, i);
            if (option->type == GUILayoutOption::maxWidth)
                constraints.x = ostrel::Unbox<float>(option->value);
            else if (option->type == GUILayoutOption::maxHeight)
                constraints.y = ostrel::Unbox<float>(option->value);
        }
        const Vector2 size = style->CalcSizeWithConstraints(content, constraints);
        const float width = std::ceil(size.x), height = std::ceil(size.y);
        current->topLevel->Add(ostrel::New<GUILayoutEntry>(width, width, height, height, style, options));
        return kPlaceholderRect;
    }

    Rect GUILayoutUtility::GetRect(float width, float height, GUIStyle* style, GUILayoutOptions* options)
    {
        const EventType type = LayoutEvent()->get_type();
        if (type == EventType::Used)
            return kPlaceholderRect;
        LayoutCache* current = get_current();
        if (type != EventType::Layout)
            return current->topLevel->GetNext()->rect;
        current->topLevel->Add(ostrel::New<GUILayoutEntry>(width, width, height, height, style, options));
        return kPlaceholderRect;
    }

    void GUILayoutUtility::Layout()
    {
        LayoutCache* current = get_current();
        GUILayoutGroup* top = current->topLevel;
        if (top->windowID == -1)
        {
            const float pixelsPerPoint = GUIUtility::get_pixelsPerPoint();
            top->CalcWidth();
            top->SetHorizontal(0.0f, std::min(float(Screen::get_width()) / pixelsPerPoint, top->maxWidth));
            top->CalcHeight();
            top->SetVertical(0.0f, std::min(float(Screen::get_height()) / pixelsPerPoint, top->maxHeight));
        }
        else
            LayoutWindowGroup(top);
        LayoutWindows(current->windows);
    }

    void GUILayoutUtility::LayoutToScreen()
    {
        LayoutCache* current = get_current();
        GUILayoutGroup* top = current->topLevel.Get();
        if (top == nullptr)
        {
            Debug::LogError(ostrel::NewString("GUILayout state invalid: there is no top-level group to lay out"));
            return;
        }
        const float pixelsPerPoint = GUIUtility::get_pixelsPerPoint();
        top->CalcWidth();
        top->SetHorizontal(0.0f, float(Screen::get_width()) / pixelsPerPoint);
        top->CalcHeight();
        top->SetVertical(0.0f, float(Screen::get_height()) / pixelsPerPoint);
        LayoutWindows(current->windows);
    }

    void GUILayoutUtility::LayoutWindows(GUILayoutGroup* windows)
    {
        for (int32_t i = 0; i < windows->entries->get_Count(); ++i)
        {
            auto* group = ostrel::As<GUILayoutGroup>(windows->entries->get_Item(i));
            if (group == nullptr)
                ostrel_aot_throw_invalid_cast();
            LayoutWindowGroup(group);
        }
        windows->ResetCursor();
    }

    void GUILayoutUtility::LayoutWindowGroup(GUILayoutGroup* group)
    {
        if (!group->isWindow)
        {
            const float keptMinWidth = group->minWidth, keptMaxWidth = group->maxWidth;
            group->CalcWidth();
            group->SetHorizontal(group->rect.x, Clamp(group->maxWidth, keptMinWidth, keptMaxWidth));
            const float keptMinHeight = group->minHeight, keptMaxHeight = group->maxHeight;
            group->CalcHeight();
            group->SetVertical(group->rect.y, Clamp(group->maxHeight, keptMinHeight, keptMaxHeight));
            return;
        }
        group->CalcWidth();
        Rect window{};
        s_LayoutGetWindowRect(group->windowID, &window);
        group->SetHorizontal(window.x, Clamp(window.width, group->minWidth, group->maxWidth));
        group->CalcHeight();
        group->SetVertical(window.y, Clamp(window.height, group->minHeight, group->maxHeight));
        s_LayoutMoveWindow(group->windowID, &group->rect);
    }

    GUIStyle* GUILayoutUtility::get_spaceStyle()
    {
        if (s_SpaceStyle.Get() == nullptr)
            s_SpaceStyle = ostrel::New<GUIStyle>();
        s_SpaceStyle->set_stretchWidth(false);
        return s_SpaceStyle;
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::IMGUIModule::LayoutCache, System::Object, Sealed)
{
    OSTREL_FIELDS(id, topLevel, layoutGroups, windows)
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUILayoutUtility, System::Object)
{
    OSTREL_FIELD(s_StoredLayouts, Private)
    OSTREL_FIELD(s_StoredWindows, Private)
    OSTREL_FIELD(s_Current, Private)
    OSTREL_FIELD(s_SpaceStyle, Private)
    OSTREL_METHOD(SelectLayoutCache, Internal)
    OSTREL_METHOD(Begin, Internal)
    OSTREL_METHOD(EndLayoutGroup, Internal)
    OSTREL_STATIC_OVERLOAD(GetRect, LudexEngine::Rect(LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUIStyle*, LudexEngine::IMGUIModule::GUILayoutOptions*))
    OSTREL_STATIC_OVERLOAD(GetRect, LudexEngine::Rect(float, float, LudexEngine::IMGUIModule::GUIStyle*,
        LudexEngine::IMGUIModule::GUILayoutOptions*))
    OSTREL_METHOD(Layout, Internal)
    OSTREL_METHOD(LayoutToScreen, Internal)
    OSTREL_METHODS(get_spaceStyle)
}
// clang-format on
