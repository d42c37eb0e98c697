#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

#include <algorithm>

namespace LudexEngine::IMGUIModule
{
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
}

// clang-format off
OSTREL_CLASS(LudexEngine::IMGUIModule::GUIScrollGroup, LudexEngine::IMGUIModule::GUILayoutGroup, Sealed)
{
    OSTREL_FIELDS(calcMinWidth, calcMaxWidth, calcMinHeight, calcMaxHeight, clientWidth, clientHeight,
        allowHorizontalScroll, allowVerticalScroll, needsHorizontalScrollbar, needsVerticalScrollbar,
        horizontalScrollbarStyle, verticalScrollbarStyle)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(CalcWidth, SetHorizontal, CalcHeight, SetVertical)
}
// clang-format on
