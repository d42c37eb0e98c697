#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        OSTREL_ICALL(s_LayoutGetWindowRect,
            "LudexEngine.GUILayoutUtility::Internal_GetWindowRect_Injected(System.Int32,LudexEngine.Rect&)",
            void(int32_t, Rect*))
        OSTREL_ICALL(s_LayoutMoveWindow,
            "LudexEngine.GUILayoutUtility::Internal_MoveWindow_Injected(System.Int32,LudexEngine.Rect&)",
            void(int32_t, const Rect*))

        const Rect kPlaceholderRect{0.0f, 0.0f, 1.0f, 1.0f};

        // Nearest whole number, halves to the even neighbour.
        float RoundHalfEven(float value)
        {
            return std::nearbyint(value);
        }

        float Clamp(float value, float min, float max)
        {
            return value < min ? min : (value > max ? max : value);
        }

        Event* LayoutEvent()
        {
            Event* current = Event::get_current();
            if (current == nullptr)
                ostrel_aot_throw_null_reference();
            return current;
        }

        GUILayoutOption* OptionAt(GUILayoutOptions* options, int64_t i)
        {
            GUILayoutOption* option = (*options)[i].Get();
            if (option == nullptr)
                ostrel_aot_throw_null_reference();
            return option;
        }

        GUILayoutOptions* OneOption(GUILayoutOption* option)
        {
            GUILayoutOptions* options = GUILayoutOptions::New(1);
            (*options)[0] = option;
            return options;
        }
    }

    // ---- entry ----

    void GUILayoutEntry::_ctor(float minWidth_, float maxWidth_, float minHeight_, float maxHeight_, GUIStyle* style)
    {
        minWidth = minWidth_;
        maxWidth = maxWidth_;
        minHeight = minHeight_;
        maxHeight = maxHeight_;
        rect = Rect{};
        usesMargins = true;
        set_style(style != nullptr ? style : GUIStyle::get_none());
    }

    void GUILayoutEntry::_ctor(float minWidth_, float maxWidth_, float minHeight_, float maxHeight_, GUIStyle* style,
        GUILayoutOptions* options)
    {
        _ctor(minWidth_, maxWidth_, minHeight_, maxHeight_, style);
        ApplyOptions(options);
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
        stretchWidth = style->get_fixedWidth() == 0.0f && style->get_stretchWidth() ? 1 : 0;
        stretchHeight = style->get_fixedHeight() == 0.0f && style->get_stretchHeight() ? 1 : 0;
        m_Style = style;
    }

    void GUILayoutEntry::ApplyOptionsImpl(GUILayoutOptions* options)
    {
        if (options == nullptr)
            return;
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
                    minWidth = ostrel::Unbox<float>(option->value);
                    maxWidth = std::max(maxWidth, minWidth);
                    break;
                case GUILayoutOption::maxWidth:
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
                case GUILayoutOption::stretchWidth: stretchWidth = ostrel::Unbox<int32_t>(option->value); break;
                case GUILayoutOption::stretchHeight: stretchHeight = ostrel::Unbox<int32_t>(option->value); break;
                default: break;
            }
        }
        if (maxWidth != 0.0f && maxWidth < minWidth)
            maxWidth = minWidth;
        if (maxHeight != 0.0f && maxHeight < minHeight)
            maxHeight = minHeight;
    }

    // ---- group ----

    void GUILayoutGroup::_ctor()
    {
        entries = ostrel::New<System::Collections::Generic::List<GUILayoutEntry*>>();
        isVertical = true;
        resetCoordinates = false;
        spacing = 0.0f;
        isWindow = false;
        windowID = -1;
        cursor = 0;
        stretchableCountX = stretchableCountY = 100;
        heightOptionGiven = widthOptionGiven = false;
        childMinWidth = childMaxWidth = childMinHeight = childMaxHeight = 100.0f;
        m_MarginLeft = m_MarginRight = m_MarginTop = m_MarginBottom = 0;
        GUILayoutEntry::_ctor(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::get_none());
    }

    GUILayoutEntry* GUILayoutGroup::GetNext()
    {
        const int32_t count = entries->get_Count();
        if (cursor < count)
            return entries->get_Item(cursor++);
        const std::string message = "Getting control " + std::to_string(cursor) + "'s position in a group with only " +
            std::to_string(count) + " controls when doing " + EventTypeName(LayoutEvent()->get_rawType(), "Unknown") +
            ": a control was added or left out since the Layout event";
        ostrel::ThrowNew("System", "ArgumentException", message.c_str());
    }

    void GUILayoutGroup::ApplyStyleSettingsImpl(GUIStyle* style)
    {
        GUILayoutEntry::ApplyStyleSettingsImpl(style);
        const GUIRectOffset margin = style->GetMarginOffsets();
        m_MarginLeft = margin.left;
        m_MarginRight = margin.right;
        m_MarginTop = margin.top;
        m_MarginBottom = margin.bottom;
    }

    void GUILayoutGroup::ApplyOptionsImpl(GUILayoutOptions* options)
    {
        if (options == nullptr)
            return;
        GUILayoutEntry::ApplyOptionsImpl(options);
        for (int64_t i = 0; i < options->Length(); ++i)
        {
            GUILayoutOption* option = OptionAt(options, i);
            switch (option->type)
            {
                case GUILayoutOption::fixedWidth:
                case GUILayoutOption::minWidth:
                case GUILayoutOption::maxWidth: widthOptionGiven = true; break;
                case GUILayoutOption::fixedHeight:
                case GUILayoutOption::minHeight:
                case GUILayoutOption::maxHeight: heightOptionGiven = true; break;
                case GUILayoutOption::spacing: spacing = float(ostrel::Unbox<int32_t>(option->value)); break;
                default: break;
            }
        }
    }

    // Children side by side across the measured direction: the widest child with its margins, less
    // the margins every child shares.
    void GUILayoutGroup::CalcStackedWidth(float& leftMargin, float& rightMargin)
    {
        bool first = true;
        int32_t left = 0, right = 0;
        for (int32_t i = 0; i < entries->get_Count(); ++i)
        {
            GUILayoutEntry* child = entries->get_Item(i);
            child->CalcWidth();
            if (child->usesMargins)
            {
                const int32_t l = child->marginLeft(), r = child->marginRight();
                left = first ? l : std::min(left, l);
                right = first ? r : std::min(right, r);
                first = false;
                childMinWidth = std::max(childMinWidth, child->minWidth + float(child->get_marginHorizontal()));
                childMaxWidth = std::max(childMaxWidth, child->maxWidth + float(child->get_marginHorizontal()));
            }
            stretchableCountX += child->stretchWidth;
        }
        childMinWidth -= float(left + right);
        childMaxWidth -= float(left + right);
        leftMargin = float(left);
        rightMargin = float(right);
    }

    // Children in a row: their widths, the spacing and the larger of each pair of touching margins.
    void GUILayoutGroup::CalcRowWidth(float& leftMargin, float& rightMargin)
    {
        int32_t lastMargin = 0;
        bool first = true;
        for (int32_t i = 0; i < entries->get_Count(); ++i)
        {
            GUILayoutEntry* child = entries->get_Item(i);
            child->CalcWidth();
            if (child->usesMargins)
            {
                const float margin = first ? 0.0f : float(std::max(lastMargin, child->marginLeft()));
                first = false;
                childMinWidth += child->minWidth + spacing + margin;
                childMaxWidth += child->maxWidth + spacing + margin;
                lastMargin = child->marginRight();
            }
            else
            {
                childMinWidth += child->minWidth;
                childMaxWidth += child->maxWidth;
            }
            stretchableCountX += child->stretchWidth;
        }
        childMinWidth -= spacing;
        childMaxWidth -= spacing;
        leftMargin = float(entries->get_Item(0)->marginLeft());
        rightMargin = float(lastMargin);
    }

    void GUILayoutGroup::CalcWidthImpl()
    {
        GUIStyle* style = m_Style;
        if (entries->get_Count() == 0)
        {
            minWidth = maxWidth = float(style->GetPaddingOffsets().horizontal());
            return;
        }
        childMinWidth = childMaxWidth = 0.0f;
        stretchableCountX = 0;
        float leftMargin = 0.0f, rightMargin = 0.0f;
        if (isVertical)
            CalcStackedWidth(leftMargin, rightMargin);
        else
            CalcRowWidth(leftMargin, rightMargin);
        float leftPadding = 0.0f, rightPadding = 0.0f;
        if (style == GUIStyle::get_none() && !heightOptionGiven)
        {
            m_MarginLeft = int32_t(leftMargin);
            m_MarginRight = int32_t(rightMargin);
        }
        else
        {
            const GUIRectOffset padding = style->GetPaddingOffsets();
            leftPadding = std::max(float(padding.left), leftMargin);
            rightPadding = std::max(float(padding.right), rightMargin);
        }
        minWidth = std::max(minWidth, childMinWidth + leftPadding + rightPadding);
        if (maxWidth == 0.0f)
        {
            stretchWidth += stretchableCountX + (style->get_stretchWidth() ? 1 : 0);
            maxWidth = childMaxWidth + leftPadding + rightPadding;
        }
        else
            stretchWidth = 0;
        maxWidth = std::max(maxWidth, minWidth);
        if (const float fixedWidth = style->get_fixedWidth(); fixedWidth != 0.0f)
        {
            minWidth = maxWidth = fixedWidth;
            stretchWidth = 0;
        }
    }

    // Children in a column: their heights, the spacing and the larger of touching margins.
    void GUILayoutGroup::CalcStackedHeight(float& topMargin, float& bottomMargin)
    {
        int32_t lastMargin = 0;
        bool first = true;
        for (int32_t i = 0; i < entries->get_Count(); ++i)
        {
            GUILayoutEntry* child = entries->get_Item(i);
            child->CalcHeight();
            if (child->usesMargins)
            {
                const float margin = first ? 0.0f : float(std::max(lastMargin, child->marginTop()));
                first = false;
                childMinHeight += child->minHeight + spacing + margin;
                childMaxHeight += child->maxHeight + spacing + margin;
                lastMargin = child->marginBottom();
            }
            else
            {
                childMinHeight += child->minHeight;
                childMaxHeight += child->maxHeight;
            }
            stretchableCountY += child->stretchHeight;
        }
        childMinHeight -= spacing;
        childMaxHeight -= spacing;
        topMargin = float(entries->get_Item(0)->marginTop());
        bottomMargin = float(lastMargin);
    }

    // Children side by side: the tallest child; the smallest shared margins are still tracked.
    void GUILayoutGroup::CalcRowHeight(float& topMargin, float& bottomMargin)
    {
        bool first = true;
        int32_t top = 0, bottom = 0;
        for (int32_t i = 0; i < entries->get_Count(); ++i)
        {
            GUILayoutEntry* child = entries->get_Item(i);
            child->CalcHeight();
            if (child->usesMargins)
            {
                const int32_t t = child->marginTop(), b = child->marginBottom();
                top = first ? t : std::min(top, t);
                bottom = first ? b : std::min(bottom, b);
                first = false;
                childMinHeight = std::max(childMinHeight, child->minHeight);
                childMaxHeight = std::max(childMaxHeight, child->maxHeight);
            }
            stretchableCountY += child->stretchHeight;
        }
        topMargin = float(top);
        bottomMargin = float(bottom);
    }

    void GUILayoutGroup::CalcHeightImpl()
    {
        GUIStyle* style = m_Style;
        if (entries->get_Count() == 0)
        {
            minHeight = maxHeight = float(style->GetPaddingOffsets().vertical());
            return;
        }
        childMinHeight = childMaxHeight = 0.0f;
        stretchableCountY = 0;
        float topMargin = 0.0f, bottomMargin = 0.0f;
        if (isVertical)
            CalcStackedHeight(topMargin, bottomMargin);
        else
            CalcRowHeight(topMargin, bottomMargin);
        float topPadding = 0.0f, bottomPadding = 0.0f;
        if (style == GUIStyle::get_none() && !widthOptionGiven)
        {
            m_MarginTop = int32_t(topMargin);
            m_MarginBottom = int32_t(bottomMargin);
        }
        else
        {
            const GUIRectOffset padding = style->GetPaddingOffsets();
            topPadding = std::max(float(padding.top), topMargin);
            bottomPadding = std::max(float(padding.bottom), bottomMargin);
        }
        minHeight = std::max(minHeight, childMinHeight + topPadding + bottomPadding);
        if (maxHeight == 0.0f)
        {
            stretchHeight += stretchableCountY + (style->get_stretchHeight() ? 1 : 0);
            maxHeight = childMaxHeight + topPadding + bottomPadding;
        }
        else
            stretchHeight = 0;
        maxHeight = std::max(maxHeight, minHeight);
        if (const float fixedHeight = style->get_fixedHeight(); fixedHeight != 0.0f)
        {
            minHeight = maxHeight = fixedHeight;
            stretchHeight = 0;
        }
    }

    // A column placed across: every child gets the group's width less the larger of its margin and
    // the padding (a group without a style lets its children's margins reach its own margins).
    void GUILayoutGroup::PlaceAcrossHorizontally(float x, float width)
    {
        GUIStyle* style = m_Style;
        const bool styled = style != GUIStyle::get_none();
        const GUIRectOffset padding = styled ? style->GetPaddingOffsets() : GUIRectOffset{};
        const float outerX = x - float(m_MarginLeft);
        const float outerWidth = width + float(m_MarginLeft + m_MarginRight);
        for (int32_t i = 0; i < entries->get_Count(); ++i)
        {
            GUILayoutEntry* child = entries->get_Item(i);
            float childX, childWidth;
            if (styled)
            {
                const float left = float(std::max(child->marginLeft(), padding.left));
                const float right = float(std::max(child->marginRight(), padding.right));
                childX = x + left;
                childWidth = width - right - left;
            }
            else
            {
                childX = outerX + float(child->marginLeft());
                childWidth = outerWidth - float(child->get_marginHorizontal());
            }
            if (child->stretchWidth == 0)
                childWidth = Clamp(childWidth, child->minWidth, child->maxWidth);
            child->SetHorizontal(childX, childWidth);
        }
    }

    void GUILayoutGroup::PlaceAcrossVertically(float y, float height)
    {
        GUIStyle* style = m_Style;
        const bool styled = style != GUIStyle::get_none();
        const GUIRectOffset padding = styled ? style->GetPaddingOffsets() : GUIRectOffset{};
        const float outerY = y - float(m_MarginTop);
        const float outerHeight = height + float(m_MarginTop + m_MarginBottom);
        for (int32_t i = 0; i < entries->get_Count(); ++i)
        {
            GUILayoutEntry* child = entries->get_Item(i);
            float childY, childHeight;
            if (styled)
            {
                const float top = float(std::max(child->marginTop(), padding.top));
                const float bottom = float(std::max(child->marginBottom(), padding.bottom));
                childY = y + top;
                childHeight = height - bottom - top;
            }
            else
            {
                childY = outerY + float(child->marginTop());
                childHeight = outerHeight - float(child->get_marginVertical());
            }
            if (child->stretchHeight == 0)
                childHeight = Clamp(childHeight, child->minHeight, child->maxHeight);
            child->SetVertical(childY, childHeight);
        }
    }

    // A row placed along: every child between its minimum and maximum at the same fraction, the
    // room past the maxima shared by stretch weight; positions and sizes rounded half to even.
    void GUILayoutGroup::PlaceAlongHorizontally(float x, float width)
    {
        const int32_t count = entries->get_Count();
        if (GUIStyle* style = m_Style; style != GUIStyle::get_none())
        {
            const GUIRectOffset padding = style->GetPaddingOffsets();
            float padLeft = float(padding.left), padRight = float(padding.right);
            if (count > 0)
            {
                padLeft = std::max(padLeft, float(entries->get_Item(0)->marginLeft()));
                padRight = std::max(padRight, float(entries->get_Item(count - 1)->marginRight()));
            }
            width -= padLeft + padRight;
            x += padLeft;
        }
        width -= spacing * float(count - 1);
        const float t = childMinWidth == childMaxWidth
            ? 0.0f
            : Clamp((width - childMinWidth) / (childMaxWidth - childMinWidth), 0.0f, 1.0f);
        const float extra = width > childMaxWidth && stretchableCountX >= 1
            ? (width - childMaxWidth) / float(stretchableCountX)
            : 0.0f;
        int32_t lastMargin = 0;
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = entries->get_Item(i);
            float w = child->minWidth + (child->maxWidth - child->minWidth) * t;
            if (child->usesMargins)
            {
                const int32_t margin = first ? 0 : child->marginLeft();
                first = false;
                x += float(std::max(lastMargin, margin));
                lastMargin = child->marginRight();
            }
            w += extra * float(child->stretchWidth);
            child->SetHorizontal(RoundHalfEven(x), RoundHalfEven(w));
            x += w + spacing;
        }
    }

    void GUILayoutGroup::PlaceAlongVertically(float y, float height)
    {
        const int32_t count = entries->get_Count();
        if (GUIStyle* style = m_Style; style != GUIStyle::get_none())
        {
            const GUIRectOffset padding = style->GetPaddingOffsets();
            float padTop = float(padding.top), padBottom = float(padding.bottom);
            if (count > 0)
            {
                padTop = std::max(padTop, float(entries->get_Item(0)->marginTop()));
                padBottom = std::max(padBottom, float(entries->get_Item(count - 1)->marginBottom()));
            }
            height -= padTop + padBottom;
            y += padTop;
        }
        height -= spacing * float(count - 1);
        const float t = childMinHeight == childMaxHeight
            ? 0.0f
            : Clamp((height - childMinHeight) / (childMaxHeight - childMinHeight), 0.0f, 1.0f);
        const float extra = height > childMaxHeight && stretchableCountY >= 1
            ? (height - childMaxHeight) / float(stretchableCountY)
            : 0.0f;
        int32_t lastMargin = 0;
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            GUILayoutEntry* child = entries->get_Item(i);
            float h = child->minHeight + (child->maxHeight - child->minHeight) * t;
            if (child->usesMargins)
            {
                const int32_t margin = first ? 0 : child->marginTop();
                first = false;
                y += float(std::max(lastMargin, margin));
                lastMargin = child->marginBottom();
            }
            h += extra * float(child->stretchHeight);
            child->SetVertical(RoundHalfEven(y), RoundHalfEven(h));
            y += h + spacing;
        }
    }

    void GUILayoutGroup::SetHorizontalImpl(float x, float width)
    {
        GUILayoutEntry::SetHorizontalImpl(x, width);
        if (resetCoordinates)
            x = 0.0f;
        if (isVertical)
            PlaceAcrossHorizontally(x, width);
        else
            PlaceAlongHorizontally(x, width);
    }

    void GUILayoutGroup::SetVerticalImpl(float y, float height)
    {
        GUILayoutEntry::SetVerticalImpl(y, height);
        if (entries->get_Count() == 0)
            return;
        if (resetCoordinates)
            y = 0.0f;
        if (isVertical)
            PlaceAlongVertically(y, height);
        else
            PlaceAcrossVertically(y, height);
    }

    // ---- word-wrapping entry ----

    void GUIWordWrapEntry::_ctor(GUIStyle* style, GUIContent* content_, GUILayoutOptions* options)
    {
        GUILayoutEntry::_ctor(0.0f, 0.0f, 0.0f, 0.0f, style, options);
        content = ostrel::New<GUIContent>(content_);
        forcedMinHeight = minHeight;
        forcedMaxHeight = maxHeight;
    }

    void GUIWordWrapEntry::CalcWidthImpl()
    {
        if (minWidth != 0.0f && maxWidth != 0.0f)
            return;
        float min = 0.0f, max = 0.0f;
        m_Style->CalcMinMaxWidth(content, &min, &max);
        if (minWidth == 0.0f)
            minWidth = std::ceil(min);
        if (maxWidth == 0.0f)
            maxWidth = std::ceil(max);
    }

    void GUIWordWrapEntry::CalcHeightImpl()
    {
        if (forcedMinHeight != 0.0f && forcedMaxHeight != 0.0f)
            return;
        const float height = m_Style->CalcHeight(content, rect.width);
        minHeight = forcedMinHeight != 0.0f ? forcedMinHeight : height;
        maxHeight = forcedMaxHeight != 0.0f ? forcedMaxHeight : height;
    }

    // ---- scroll group ----

    void GUIScrollGroup::_ctor()
    {
        calcMinWidth = calcMaxWidth = calcMinHeight = calcMaxHeight = 0.0f;
        clientWidth = clientHeight = 0.0f;
        allowHorizontalScroll = allowVerticalScroll = true;
        needsHorizontalScrollbar = needsVerticalScrollbar = false;
        GUILayoutGroup::_ctor();
    }

    void GUIScrollGroup::CalcWidthImpl()
    {
        const float givenMin = minWidth, givenMax = maxWidth;
        if (allowHorizontalScroll)
            minWidth = maxWidth = 0.0f;
        GUILayoutGroup::CalcWidthImpl();
        calcMinWidth = minWidth;
        calcMaxWidth = maxWidth;
        if (!allowHorizontalScroll)
            return;
        if (minWidth > 32.0f)
            minWidth = 32.0f;
        if (givenMin != 0.0f)
            minWidth = givenMin;
        if (givenMax != 0.0f)
        {
            maxWidth = givenMax;
            stretchWidth = 0;
        }
    }

    void GUIScrollGroup::SetHorizontalImpl(float x, float width)
    {
        float client = width;
        if (needsVerticalScrollbar)
            client -= verticalScrollbarStyle->get_fixedWidth() + float(verticalScrollbarStyle->GetMarginOffsets().left);
        if (allowHorizontalScroll && client < calcMinWidth)
        {
            needsHorizontalScrollbar = true;
            minWidth = calcMinWidth;
            maxWidth = calcMaxWidth;
            GUILayoutGroup::SetHorizontalImpl(x, calcMinWidth);
            rect.width = width;
            clientWidth = calcMinWidth;
            return;
        }
        needsHorizontalScrollbar = false;
        if (allowHorizontalScroll)
        {
            minWidth = calcMinWidth;
            maxWidth = calcMaxWidth;
        }
        GUILayoutGroup::SetHorizontalImpl(x, client);
        rect.width = width;
        clientWidth = client;
    }

    void GUIScrollGroup::CalcHeightImpl()
    {
        const float givenMin = minHeight, givenMax = maxHeight;
        if (allowVerticalScroll)
            minHeight = maxHeight = 0.0f;
        GUILayoutGroup::CalcHeightImpl();
        calcMinHeight = minHeight;
        calcMaxHeight = maxHeight;
        if (needsHorizontalScrollbar)
        {
            const float bar = horizontalScrollbarStyle->get_fixedHeight() +
                float(horizontalScrollbarStyle->GetMarginOffsets().top);
            minHeight += bar;
            maxHeight += bar;
        }
        if (!allowVerticalScroll)
            return;
        if (minHeight > 32.0f)
            minHeight = 32.0f;
        if (givenMin != 0.0f)
            minHeight = givenMin;
        if (givenMax != 0.0f)
        {
            maxHeight = givenMax;
            stretchHeight = 0;
        }
    }

    void GUIScrollGroup::SetVerticalImpl(float y, float height)
    {
        float client = height;
        if (needsHorizontalScrollbar)
            client -= horizontalScrollbarStyle->get_fixedHeight() +
                float(horizontalScrollbarStyle->GetMarginOffsets().top);
        if (allowVerticalScroll && client < calcMinHeight)
        {
            if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
            {
                clientWidth = std::max(rect.width - verticalScrollbarStyle->get_fixedWidth() -
                        float(verticalScrollbarStyle->GetMarginOffsets().left),
                    calcMinWidth);
                const float placedWidth = rect.width;
                SetHorizontalImpl(rect.x, clientWidth);
                CalcHeightImpl();
                rect.width = placedWidth;
            }
            const float keptMin = minHeight, keptMax = maxHeight;
            minHeight = calcMinHeight;
            maxHeight = calcMaxHeight;
            GUILayoutGroup::SetVerticalImpl(y, calcMinHeight);
            minHeight = keptMin;
            maxHeight = keptMax;
            rect.height = height;
            clientHeight = calcMinHeight;
            return;
        }
        if (allowVerticalScroll)
        {
            minHeight = calcMinHeight;
            maxHeight = calcMaxHeight;
        }
        GUILayoutGroup::SetVerticalImpl(y, client);
        rect.height = height;
        clientHeight = client;
    }

    // ---- caches ----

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

    // ---- GUILayout ----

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

    void GUILayout::Space(float pixels)
    {
        GUIUtility::CheckOnGUI();
        LayoutCache* current = GUILayoutUtility::get_current();
        if (current->topLevel->isVertical)
            GUILayoutUtility::GetRect(0.0f, pixels, GUILayoutUtility::get_spaceStyle(), OneOption(Height(pixels)));
        else
            GUILayoutUtility::GetRect(pixels, 0.0f, GUILayoutUtility::get_spaceStyle(), OneOption(Width(pixels)));
        if (LayoutEvent()->get_type() == EventType::Layout)
        {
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
        return ostrel::New<GUILayoutOption>(int32_t(GUILayoutOption::fixedWidth), ostrel::Box(width));
    }

    GUILayoutOption* GUILayout::Height(float height)
    {
        return ostrel::New<GUILayoutOption>(int32_t(GUILayoutOption::fixedHeight), ostrel::Box(height));
    }

    GUILayoutOption* GUILayout::ExpandHeight(bool expand)
    {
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
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUILayoutGroup, LudexEngine::IMGUIModule::GUILayoutEntry)
{
    OSTREL_FIELDS(entries, isVertical, resetCoordinates, spacing, isWindow, windowID, cursor, stretchableCountX,
        stretchableCountY, heightOptionGiven, widthOptionGiven, childMinWidth, childMaxWidth, childMinHeight,
        childMaxHeight)
    OSTREL_FIELD(m_MarginLeft, Private)
    OSTREL_FIELD(m_MarginRight, Private)
    OSTREL_FIELD(m_MarginTop, Private)
    OSTREL_FIELD(m_MarginBottom, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(Add, ResetCursor, GetNext)
    OSTREL_OVERRIDES(marginLeft, marginRight, marginTop, marginBottom, ApplyStyleSettings, ApplyOptions, CalcWidth,
        CalcHeight, SetHorizontal, SetVertical)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUIWordWrapEntry, LudexEngine::IMGUIModule::GUILayoutEntry, Sealed)
{
    OSTREL_FIELDS(content, forcedMinHeight, forcedMaxHeight)
    OSTREL_CTOR(void(LudexEngine::IMGUIModule::GUIStyle*, LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUILayoutOptions*))
    OSTREL_OVERRIDES(CalcWidth, CalcHeight)
}

OSTREL_CLASS(LudexEngine::IMGUIModule::GUIScrollGroup, LudexEngine::IMGUIModule::GUILayoutGroup, Sealed)
{
    OSTREL_FIELDS(calcMinWidth, calcMaxWidth, calcMinHeight, calcMaxHeight, clientWidth, clientHeight,
        allowHorizontalScroll, allowVerticalScroll, needsHorizontalScrollbar, needsVerticalScrollbar,
        horizontalScrollbarStyle, verticalScrollbarStyle)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(CalcWidth, SetHorizontal, CalcHeight, SetVertical)
}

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

OSTREL_CLASS(LudexEngine::IMGUIModule::GUILayout, System::Object)
{
    OSTREL_METHODS(Label, Button, Space, EndHorizontal, Width, Height, ExpandHeight)
    OSTREL_STATIC_OVERLOAD(BeginHorizontal, void(LudexEngine::IMGUIModule::GUILayoutOptions*))
    OSTREL_STATIC_OVERLOAD(BeginHorizontal, void(LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUIStyle*, LudexEngine::IMGUIModule::GUILayoutOptions*))
}
// clang-format on
