// The older layout component of the text package: it keeps a rectangle with a pivot and margins and pushes
// them into the object's rect transform and text component. The rect transform does its work now.
#pragma once

#include "Managed/Fontrix/FontrixText.h"
#include "Managed/LudexEngine.UI/EventSystems.h"

namespace Fontrix
{
    // The first nine values number a three by three grid row by row, so value / 3 is the row and
    // value % 3 the column: Right = 5 gives row 1, column 2. Custom = 9 lies outside that grid, so
    // code that divides this way has to test for it first.
    enum class TextContainerAnchors : int32_t
    {
        TopLeft = 0,
        Top = 1,
        TopRight = 2,
        Left = 3,
        Middle = 4,
        Right = 5,
        BottomLeft = 6,
        Bottom = 7,
        BottomRight = 8,
        Custom = 9,
    };

    struct TextContainer : LudexEngine::EventSystems::UiBehaviour
    {
        // Holds 100 by 100 once _cctor has run; code that reads it earlier does not see that size.
        static inline LudexEngine::Vector2 k_defaultSize;

        // Reading the flag through get_hasChanged does not clear it. A caller that polls for
        // changes resets it with set_hasChanged(false).
        bool m_hasChanged;
        LudexEngine::Vector2 m_pivot;
        TextContainerAnchors m_anchorPosition;
        LudexEngine::Rect m_rect;
        bool m_isDefaultWidth;
        bool m_isDefaultHeight;
        bool m_isAutoFitting;
        // get_corners and get_worldCorners hand out these arrays themselves, not copies, so a
        // caller that writes to an element changes the container's own data.
        Ref<ostrel::Array<LudexEngine::Vector3>> m_corners;
        Ref<ostrel::Array<LudexEngine::Vector3>> m_worldCorners;
        LudexEngine::Vector4 m_margins;
        Ref<LudexEngine::RectTransform> m_rectTransform;
        Ref<FNX_Text> m_textComponent;
        // Set while the container writes to its rect transform, whose size message then changes nothing.
        bool m_isNotifying;

        static void _cctor() { k_defaultSize = LudexEngine::Vector2{100.0f, 100.0f}; }
        void _ctor();

        bool get_hasChanged() { return m_hasChanged; }
        void set_hasChanged(bool value) { m_hasChanged = value; }
        LudexEngine::Vector2 get_pivot() { return m_pivot; }
        void set_pivot(LudexEngine::Vector2 value);
        TextContainerAnchors get_anchorPosition() { return m_anchorPosition; }
        void set_anchorPosition(TextContainerAnchors value);
        LudexEngine::Rect get_rect() { return m_rect; }
        void set_rect(LudexEngine::Rect value);
        // Carries the extent without the rectangle's x and y; get_rect is the getter that includes
        // the position.
        LudexEngine::Vector2 get_size() { return LudexEngine::Vector2{m_rect.width, m_rect.height}; }
        void set_size(LudexEngine::Vector2 value);
        float get_width() { return m_rect.width; }
        void set_width(float value);
        float get_height() { return m_rect.height; }
        void set_height(float value);
        bool get_isDefaultWidth() { return m_isDefaultWidth; }
        bool get_isDefaultHeight() { return m_isDefaultHeight; }
        bool get_isAutoFitting() { return m_isAutoFitting; }
        // Stores the flag and does nothing more, so this call alone starts no new layout.
        void set_isAutoFitting(bool value) { m_isAutoFitting = value; }
        ostrel::Array<LudexEngine::Vector3>* get_corners() { return m_corners; }
        ostrel::Array<LudexEngine::Vector3>* get_worldCorners() { return m_worldCorners; }
        LudexEngine::Vector4 get_margins() { return m_margins; }
        void set_margins(LudexEngine::Vector4 value);
        LudexEngine::RectTransform* get_rectTransform();
        FNX_Text* get_textComponent();

        static LudexEngine::Vector2 GetPivot(TextContainerAnchors anchor);
        static TextContainerAnchors GetAnchorPosition(LudexEngine::Vector2 pivot);

        void Awake();
        // Enabling takes the same path as a change to the container, while disabling undoes
        // nothing.
        void OnEnable() { OnContainerChanged(); }
        void OnDisable() {}
        void OnRectTransformDimensionsChange();
        void OnContainerChanged();

    private:
        void Changed();
    };
}
