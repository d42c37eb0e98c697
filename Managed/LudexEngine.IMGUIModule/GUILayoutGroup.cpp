#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/LudexEngine.IMGUIModule/GUILayoutInternal.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        // Nearest whole number, halves to the even neighbour.
        float RoundHalfEven(float value)
        {
            return std::nearbyint(value);
        }
    }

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
}

// clang-format off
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
// clang-format on
