/*
 * Keeps the size limits, stretch weights and rectangle of one control in the layout tree.
 * Construction stores the limits, then takes stretch weights from the style, and then lets the
 * caller's options override both. The measuring pass of the parent group reads these values, and
 * its placing pass stores the rectangle through SetHorizontal and SetVertical. Groups override the
 * virtual steps, so calls made here without the Impl suffix may land in GUILayoutGroup.
 */
#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

#include <algorithm>
#include <cstdio>

#include "Managed/LudexEngine.IMGUIModule/GUILayoutInternal.h"

namespace LudexEngine::IMGUIModule
{
    void GUILayoutEntry::_ctor(float minWidth_, float maxWidth_, float minHeight_, float maxHeight_, GUIStyle* style)
    {
        minWidth = minWidth_;
        maxWidth = maxWidth_;
        minHeight = minHeight_;
        maxHeight = maxHeight_;
        rect = Rect{};
        usesMargins = true;
        // A null style becomes the shared empty style, which the groups recognise by address. This
        // runs last because it dispatches to ApplyStyleSettings.
        set_style(style != nullptr ? style : GUIStyle::get_none());
    }

    void GUILayoutEntry::_ctor(float minWidth_, float maxWidth_, float minHeight_, float maxHeight_, GUIStyle* style,
        GUILayoutOptions* options)
    {
        // The style is taken as given: its settings are read at once, so null raises.
        if (style == nullptr)
            ostrel_aot_throw_null_reference();
        _ctor(minWidth_, maxWidth_, minHeight_, maxHeight_, style);
        // Options follow the style so that they win: with a stretching style, a width option of 80
        // gives limits 80-80 and resets the stretch weight to 0.
        ApplyOptions(options);
    }

    std::string LayoutEntryLine(GUILayoutEntry* entry)
    {
        // A negative indent is raised to 0 first, since the cast to size_t would turn it into a
        // huge length.
        std::string line(size_t(std::max(GUILayoutEntry::indent, 0)), ' ');
        GUIStyle* style = entry->m_Style;
        line += style != nullptr ? ostrel::ToUTF8(style->get_name()) : std::string("<no style>");
        line += " ";
        line += ostrel::ToUTF8(entry->GetType()->get_Name());
        const Rect& r = entry->rect;
        char limits[192];
        // The first four numbers are left, right, top and bottom edges, not x, y, width and
        // height.
        std::snprintf(limits, sizeof(limits), " (%g, %g, %g, %g) - W: %g-%g%s, H: %g-%g%s", r.x, r.x + r.width, r.y,
            r.y + r.height, entry->minWidth, entry->maxWidth, entry->stretchWidth != 0 ? " +" : "", entry->minHeight,
            entry->maxHeight, entry->stretchHeight != 0 ? " +" : "");
        return line + limits;
    }

    System::String* GUILayoutEntry::ToStringImpl()
    {
        return ostrel::NewString(LayoutEntryLine(this).c_str());
    }

    int32_t GUILayoutEntry::get_marginHorizontal()
    {
        return marginLeft() + marginRight();
    }

    int32_t GUILayoutEntry::get_marginVertical()
    {
        return marginTop() + marginBottom();
    }

    void GUILayoutEntry::set_style(GUIStyle* value)
    {
        m_Style = value;
        ApplyStyleSettings(value);
    }

    void GUILayoutEntry::SetHorizontalImpl(float x, float width)
    {
        rect.x = x;
        rect.width = width;
    }

    void GUILayoutEntry::SetVerticalImpl(float y, float height)
    {
        rect.y = y;
        rect.height = height;
    }

    void GUILayoutEntry::ApplyStyleSettingsImpl(GUIStyle* style)
    {
        // A fixed size in the style rules out stretching in that direction, even if the style also
        // asks to stretch.
        stretchWidth = style->get_fixedWidth() == 0.0f && style->get_stretchWidth() ? 1 : 0;
        stretchHeight = style->get_fixedHeight() == 0.0f && style->get_stretchHeight() ? 1 : 0;
        m_Style = style;
    }

    void GUILayoutEntry::ApplyOptionsImpl(GUILayoutOptions* options)
    {
        if (options == nullptr)
            return;
        // Options apply in array order and later ones win: fixedWidth followed by stretchWidth 1
        // leaves the weight at 1, while the reverse order leaves it at 0.
        for (int64_t i = 0; i < options->Length(); ++i)
        {
            GUILayoutOption* option = OptionAt(options, i);
            switch (option->type)
            {
                case GUILayoutOption::fixedWidth:
                    minWidth = maxWidth = ostrel::Unbox<float>(option->value);
                    stretchWidth = 0;
                    break;
                case GUILayoutOption::fixedHeight:
                    minHeight = maxHeight = ostrel::Unbox<float>(option->value);
                    stretchHeight = 0;
                    break;
                case GUILayoutOption::minWidth:
                    // A minimum pushes the maximum up: limits 20-60 with a minimum of 100 become
                    // 100-100.
                    minWidth = ostrel::Unbox<float>(option->value);
                    maxWidth = std::max(maxWidth, minWidth);
                    break;
                case GUILayoutOption::maxWidth:
                    // A maximum pulls the minimum down and ends stretching: limits 50-200 with a
                    // maximum of 40 become 40-40.
                    maxWidth = ostrel::Unbox<float>(option->value);
                    minWidth = std::min(minWidth, maxWidth);
                    stretchWidth = 0;
                    break;
                case GUILayoutOption::minHeight:
                    minHeight = ostrel::Unbox<float>(option->value);
                    maxHeight = std::max(maxHeight, minHeight);
                    break;
                case GUILayoutOption::maxHeight:
                    maxHeight = ostrel::Unbox<float>(option->value);
                    minHeight = std::min(minHeight, maxHeight);
                    stretchHeight = 0;
                    break;
                // The value is a weight, not a flag: along the group's direction, a child with 3
                // gets three times the spare room of a child with 1.
                case GUILayoutOption::stretchWidth: stretchWidth = ostrel::Unbox<int32_t>(option->value); break;
                case GUILayoutOption::stretchHeight: stretchHeight = ostrel::Unbox<int32_t>(option->value); break;
                // Group options such as spacing fall through here; GUILayoutGroup handles them in
                // its own loop.
                default: break;
            }
        }
        // A maximum of 0 is left alone because the group measuring takes it as "no maximum given".
        // Otherwise the minimum wins, so limits of 50-30 become 50-50.
        if (maxWidth != 0.0f && maxWidth < minWidth)
            maxWidth = minWidth;
        if (maxHeight != 0.0f && maxHeight < minHeight)
            maxHeight = minHeight;
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::IMGUIModule::GUILayoutEntry, System::Object)
{
    OSTREL_FIELDS(minWidth, maxWidth, minHeight, maxHeight, rect, stretchWidth, stretchHeight, usesMargins)
    OSTREL_FIELD(m_Style, Private)
    OSTREL_CTOR(void(float, float, float, float, LudexEngine::IMGUIModule::GUIStyle*))
    OSTREL_CTOR(void(float, float, float, float, LudexEngine::IMGUIModule::GUIStyle*,
        LudexEngine::IMGUIModule::GUILayoutOptions*))
    OSTREL_METHODS(get_style, set_style, get_marginHorizontal, get_marginVertical)
    OSTREL_VIRTUALS(marginLeft, marginRight, marginTop, marginBottom, CalcWidth, CalcHeight, SetHorizontal, SetVertical,
        ApplyStyleSettings, ApplyOptions)
    OSTREL_OVERRIDES(ToString)
}
// clang-format on
