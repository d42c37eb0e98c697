/*
 * Sizes a layout entry whose height depends on the width it ends up with. The constructor records
 * the heights fixed by options, the width step fills in the limits still unset, and the height
 * step measures the content at rect.width, so rect.width must be set before it runs.
 */
#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

#include <cmath>

namespace LudexEngine::IMGUIModule
{
    void GUIWordWrapEntry::_ctor(GUIStyle* style, GUIContent* content_, GUILayoutOptions* options)
    {
        // A null style becomes the empty style here, unlike the general entry with options.
        GUILayoutEntry::_ctor(0.0f, 0.0f, 0.0f, 0.0f, style);
        content = ostrel::New<GUIContent>(content_);
        ApplyOptions(options);
        // CalcHeightImpl overwrites minHeight and maxHeight, so without these copies a second pass
        // would take an earlier measurement for a fixed height.
        forcedMinHeight = minHeight;
        forcedMaxHeight = maxHeight;
    }

    void GUIWordWrapEntry::CalcWidthImpl()
    {
        if (minWidth != 0.0f && maxWidth != 0.0f)
            return;
        float min = 0.0f, max = 0.0f;
        m_Style->CalcMinMaxWidth(content, &min, &max);
        // Zero means unset. Rounding up keeps the text from being a fraction too narrow: 41.2
        // becomes 42.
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
}

// clang-format off
OSTREL_CLASS(LudexEngine::IMGUIModule::GUIWordWrapEntry, LudexEngine::IMGUIModule::GUILayoutEntry, Sealed)
{
    OSTREL_FIELDS(content, forcedMinHeight, forcedMaxHeight)
    OSTREL_CTOR(void(LudexEngine::IMGUIModule::GUIStyle*, LudexEngine::IMGUIModule::GUIContent*,
        LudexEngine::IMGUIModule::GUILayoutOptions*))
    OSTREL_OVERRIDES(CalcWidth, CalcHeight)
}
// clang-format on
