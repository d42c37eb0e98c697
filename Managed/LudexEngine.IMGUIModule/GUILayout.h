// The automatic layout of the immediate-mode GUI: in a Layout event every GUILayout control adds an
// entry with its size limits to the open group; when the event ends the tree is measured (widths,
// then heights) and placed, and the later events of the frame replay the same calls and read back
// their rectangles.
#pragma once

#include "Managed/Corlib/Corlib.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"

namespace LudexEngine
{
    namespace IMGUIModule
    {
        // A size or stretch limit given to a GUILayout control; the value is boxed (float or int32).
        struct GUILayoutOption : System::Object
        {
            enum Type : int32_t
            {
                fixedWidth = 0,
                fixedHeight = 1,
                minWidth = 2,
                maxWidth = 3,
                minHeight = 4,
                maxHeight = 5,
                stretchWidth = 6,
                stretchHeight = 7,
                spacing = 13,
            };

            int32_t type;
            ostrel::Ref<System::Object> value;

            void _ctor(int32_t type_, System::Object* value_)
            {
                type = type_;
                value = value_;
            }
        };

        using GUILayoutOptions = ostrel::Array<ostrel::Ref<GUILayoutOption>>;

        // One control's place in the tree: its limits, stretch weights and placed rectangle.
        struct GUILayoutEntry : System::Object
        {
            float minWidth, maxWidth, minHeight, maxHeight;
            Rect rect;
            int32_t stretchWidth, stretchHeight;
            bool usesMargins;
            ostrel::Ref<GUIStyle> m_Style;

            void _ctor(float minWidth_, float maxWidth_, float minHeight_, float maxHeight_, GUIStyle* style);
            void _ctor(float minWidth_, float maxWidth_, float minHeight_, float maxHeight_, GUIStyle* style,
                GUILayoutOptions* options);

            GUIStyle* get_style() { return m_Style; }
            void set_style(GUIStyle* value);
            int32_t get_marginHorizontal();
            int32_t get_marginVertical();

            OSTREL_DISPATCH(marginLeft) int32_t marginLeftImpl() { return m_Style->GetMarginOffsets().left; }
            OSTREL_DISPATCH(marginRight) int32_t marginRightImpl() { return m_Style->GetMarginOffsets().right; }
            OSTREL_DISPATCH(marginTop) int32_t marginTopImpl() { return m_Style->GetMarginOffsets().top; }
            OSTREL_DISPATCH(marginBottom) int32_t marginBottomImpl() { return m_Style->GetMarginOffsets().bottom; }
            OSTREL_DISPATCH(CalcWidth) void CalcWidthImpl() {}
            OSTREL_DISPATCH(CalcHeight) void CalcHeightImpl() {}
            OSTREL_DISPATCH(SetHorizontal) void SetHorizontalImpl(float x, float width);
            OSTREL_DISPATCH(SetVertical) void SetVerticalImpl(float y, float height);
            OSTREL_DISPATCH(ApplyStyleSettings) void ApplyStyleSettingsImpl(GUIStyle* style);
            OSTREL_DISPATCH(ApplyOptions) void ApplyOptionsImpl(GUILayoutOptions* options);
            // One debugging line: indentation, style, class, rectangle and limits ("+" where it stretches).
            System::String* ToStringImpl();

            // Spaces before each line of the text form; groups raise it for their children.
            static inline int32_t indent = 0;
        };

        // Entries stacked top to bottom (vertical) or left to right, with spacing and margins that
        // collapse between neighbours.
        struct GUILayoutGroup : GUILayoutEntry
        {
            ostrel::Ref<System::Collections::Generic::List<GUILayoutEntry*>> entries;
            bool isVertical;
            bool resetCoordinates;
            float spacing;
            bool isWindow;
            int32_t windowID;
            int32_t cursor;
            int32_t stretchableCountX, stretchableCountY;
            bool heightOptionGiven, widthOptionGiven;
            float childMinWidth, childMaxWidth, childMinHeight, childMaxHeight;
            int32_t m_MarginLeft, m_MarginRight, m_MarginTop, m_MarginBottom;

            void _ctor();
            void Add(GUILayoutEntry* entry) { entries->Add(entry); }
            void ResetCursor() { cursor = 0; }
            // The next child of a replay event; raises when a control was added or left out since
            // the Layout event.
            GUILayoutEntry* GetNext();

            int32_t marginLeftImpl() { return m_MarginLeft; }
            int32_t marginRightImpl() { return m_MarginRight; }
            int32_t marginTopImpl() { return m_MarginTop; }
            int32_t marginBottomImpl() { return m_MarginBottom; }
            void ApplyStyleSettingsImpl(GUIStyle* style);
            void ApplyOptionsImpl(GUILayoutOptions* options);
            void CalcWidthImpl();
            void CalcHeightImpl();
            void SetHorizontalImpl(float x, float width);
            void SetVerticalImpl(float y, float height);
            // Its entry line and children's height, then a line per child, indented further.
            System::String* ToStringImpl();
        };

        // Word-wrapped content: its width limits come from the style, its height from the width the
        // horizontal placement gave it.
        struct GUIWordWrapEntry : GUILayoutEntry
        {
            ostrel::Ref<GUIContent> content;
            float forcedMinHeight, forcedMaxHeight;

            void _ctor(GUIStyle* style, GUIContent* content_, GUILayoutOptions* options);
            void CalcWidthImpl();
            void CalcHeightImpl();
        };

        // A group whose content may be larger than its area: it measures the content freely, reports
        // a small minimum and tells whether a horizontal scrollbar is needed.
        struct GUIScrollGroup : GUILayoutGroup
        {
            float calcMinWidth, calcMaxWidth, calcMinHeight, calcMaxHeight;
            float clientWidth, clientHeight;
            bool allowHorizontalScroll, allowVerticalScroll;
            bool needsHorizontalScrollbar, needsVerticalScrollbar;
            ostrel::Ref<GUIStyle> horizontalScrollbarStyle, verticalScrollbarStyle;

            void _ctor();
            void CalcWidthImpl();
            void SetHorizontalImpl(float x, float width);
            void CalcHeightImpl();
            void SetVerticalImpl(float y, float height);
        };

        // The tree of one GUI behaviour (or window).
        struct LayoutCache : System::Object
        {
            int32_t id;
            ostrel::Ref<GUILayoutGroup> topLevel;
            ostrel::Ref<System::Collections::Generic::List<GUILayoutGroup*>> layoutGroups;
            ostrel::Ref<GUILayoutGroup> windows;

            void _ctor();
        };

        struct GUILayoutUtility : System::Object
        {
            static inline ostrel::Ref<System::Collections::Generic::List<LayoutCache*>> s_StoredLayouts;
            static inline ostrel::Ref<System::Collections::Generic::List<LayoutCache*>> s_StoredWindows;
            static inline ostrel::Ref<LayoutCache> s_Current;
            static inline ostrel::Ref<GUIStyle> s_SpaceStyle;

            static LayoutCache* get_current();
            // Finds or makes the cache of the ID and copies its references into the current one.
            static LayoutCache* SelectLayoutCache(int32_t id, bool isWindow);
            static void Begin(int32_t instanceID);
            // As Begin for a window's cache; in a Layout event the new top level takes the style, the
            // window ID and the options.
            static void BeginWindow(int32_t windowID, GUIStyle* style, GUILayoutOptions* options);
            // Opens a group of class G (GUILayoutGroup or derived): added to the tree in a Layout or
            // Used event, taken from it in the others.
            template<typename G>
            static G* BeginLayoutGroup(GUIStyle* style, GUILayoutOptions* options)
            {
                return static_cast<G*>(BeginLayoutGroup(style, options, [] { return CreateGroupOfType<G>(); }));
            }
            static void EndLayoutGroup();
            // (0, 0, 1, 1) while the Layout event collects entries; the placed rectangle afterwards.
            static Rect GetRect(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
            static Rect GetRect(float width, float height, GUIStyle* style, GUILayoutOptions* options);
            static void Layout();
            static void LayoutToScreen();
            static void LayoutWindows(GUILayoutGroup* windows);
            static void LayoutWindowGroup(GUILayoutGroup* group);
            template<typename G>
            static GUILayoutGroup* CreateGroupOfType()
            {
                static_assert(std::is_base_of_v<GUILayoutGroup, G>, "layout groups derive from GUILayoutGroup");
                return ostrel::New<G>();
            }
            static GUIStyle* get_spaceStyle();

        private:
            static GUILayoutGroup* BeginLayoutGroup(GUIStyle* style, GUILayoutOptions* options,
                GUILayoutGroup* (*create)());
        };

        struct GUILayout : System::Object
        {
            static void Label(System::String* text, GUILayoutOptions* options);
            static bool Button(System::String* text, GUILayoutOptions* options);
            // A multi-line field in the skin's text area style, with no length limit; answers the edited text.
            static System::String* TextArea(System::String* text, GUILayoutOptions* options);
            static void Space(float pixels);
            static void BeginHorizontal(GUILayoutOptions* options);
            static void BeginHorizontal(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
            static void EndHorizontal();
            static GUILayoutOption* Width(float width);
            static GUILayoutOption* Height(float height);
            static GUILayoutOption* ExpandHeight(bool expand);
        };
    }

    using IMGUIModule::GUILayout;
    using IMGUIModule::GUILayoutGroup;
    using IMGUIModule::GUILayoutOption;
    using IMGUIModule::GUILayoutUtility;
}
