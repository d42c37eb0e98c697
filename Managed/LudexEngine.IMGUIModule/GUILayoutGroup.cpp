/*
 * Measures and places the children of a layout group. The same code serves both directions: a
 * GUILayoutAxis picks the width or height fields, and the group's orientation decides whether
 * children are handled along that axis or across it. Measuring goes up the tree, as each child is
 * measured before its limits are combined, and placing goes down, as each group divides the size
 * it was given. The order is widths, horizontal placing, heights, vertical placing, because
 * word-wrapped entries need their width before their height. Placing relies on the child totals,
 * stretch count and margins that measuring left in the group.
 */
#include "Managed/LudexEngine.IMGUIModule/GUILayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "Managed/LudexEngine.IMGUIModule/GUILayoutInternal.h"

namespace LudexEngine::IMGUIModule
{
    namespace
    {
        // Nearest whole number, halves to the even neighbour.
        float RoundHalfEven(float value)
        {
            // nearbyint follows the current rounding mode, which by default sends 2.5 to 2 and 3.5
            // to 4; std::round would give 3 and 4.
            return std::nearbyint(value);
        }

        // One direction of the layout: the sizes, stretch, margins and padding along it.
        struct GUILayoutAxis
        {
            bool horizontal;
            // Children stacked across this direction count their margins in the group's limits (only
            // across the width).
            bool acrossCountsMargins;

            // These accessors return references, so the functions below write the group's own
            // limits through them as well as read those of a child.
            float& Min(GUILayoutEntry* e) const { return horizontal ? e->minWidth : e->minHeight; }
            float& Max(GUILayoutEntry* e) const { return horizontal ? e->maxWidth : e->maxHeight; }
            int32_t& Stretch(GUILayoutEntry* e) const { return horizontal ? e->stretchWidth : e->stretchHeight; }
            // Goes through the virtual getters: a plain entry answers from its style, a group from
            // its own margin fields.
            int32_t MarginStart(GUILayoutEntry* e) const { return horizontal ? e->marginLeft() : e->marginTop(); }
            int32_t MarginEnd(GUILayoutEntry* e) const { return horizontal ? e->marginRight() : e->marginBottom(); }
            int32_t Margins(GUILayoutEntry* e) const
            {
                return horizontal ? e->get_marginHorizontal() : e->get_marginVertical();
            }
            // The virtual call is what makes measuring recursive, as a nested group measures its
            // own children here.
            void Calc(GUILayoutEntry* e) const
            {
                if (horizontal)
                    e->CalcWidth();
                else
                    e->CalcHeight();
            }
            void Place(GUILayoutEntry* e, float position, float size) const
            {
                if (horizontal)
                    e->SetHorizontal(position, size);
                else
                    e->SetVertical(position, size);
            }

            float& ChildMin(GUILayoutGroup* g) const { return horizontal ? g->childMinWidth : g->childMinHeight; }
            float& ChildMax(GUILayoutGroup* g) const { return horizontal ? g->childMaxWidth : g->childMaxHeight; }
            int32_t& Stretchable(GUILayoutGroup* g) const
            {
                return horizontal ? g->stretchableCountX : g->stretchableCountY;
            }
            // Direct access to the stored margins of a group, which CalcSize can replace with
            // those of its children.
            int32_t& OwnMarginStart(GUILayoutGroup* g) const { return horizontal ? g->m_MarginLeft : g->m_MarginTop; }
            int32_t& OwnMarginEnd(GUILayoutGroup* g) const { return horizontal ? g->m_MarginRight : g->m_MarginBottom; }
            // A group without a style takes its children's margins unless an option of the other
            // direction was given.
            bool OtherOptionGiven(GUILayoutGroup* g) const
            {
                return horizontal ? g->heightOptionGiven : g->widthOptionGiven;
            }

            int32_t PaddingStart(const GUIRectOffset& p) const { return horizontal ? p.left : p.top; }
            int32_t PaddingEnd(const GUIRectOffset& p) const { return horizontal ? p.right : p.bottom; }
            int32_t Paddings(const GUIRectOffset& p) const { return horizontal ? p.horizontal() : p.vertical(); }
            bool StyleStretches(GUIStyle* s) const
            {
                return horizontal ? s->get_stretchWidth() : s->get_stretchHeight();
            }
            float StyleFixed(GUIStyle* s) const { return horizontal ? s->get_fixedWidth() : s->get_fixedHeight(); }
        };

        constexpr GUILayoutAxis kHorizontal{true, true};
        constexpr GUILayoutAxis kVertical{false, false};

        // Children side by side across the measured direction: the largest child (across the width,
        // only children that use margins, with their margins less the margins every child shares;
        // across the height, every child as it is); the smallest shared margins are tracked.
        void CalcAcross(GUILayoutGroup* g, const GUILayoutAxis& axis, float& startMargin, float& endMargin)
        {
            // The flag keeps the initial zeros out of the minimum; otherwise the shared margins
            // could not rise above 0.
            bool first = true;
            int32_t start = 0, end = 0;
            for (int32_t i = 0; i < g->entries->get_Count(); ++i)
            {
                GUILayoutEntry* child = g->entries->get_Item(i);
                // Measure before reading margins: a nested group without a style may take over its
                // children's margins during this call.
                axis.Calc(child);
                if (child->usesMargins)
                {
                    const int32_t s = axis.MarginStart(child), e = axis.MarginEnd(child);
                    start = first ? s : std::min(start, s);
                    end = first ? e : std::min(end, e);
                    first = false;
                }
                if (!axis.acrossCountsMargins)
                {
                    axis.ChildMin(g) = std::max(axis.ChildMin(g), axis.Min(child));
                    axis.ChildMax(g) = std::max(axis.ChildMax(g), axis.Max(child));
                }
                else if (child->usesMargins)
                {
                    // Two children 100 wide with margins 4/4 and 10/6 need 108 and 116. The shared
                    // margins are 4 and 4, so the group's content is 116 - 8 = 108 wide.
                    const float margins = float(axis.Margins(child));
                    axis.ChildMin(g) = std::max(axis.ChildMin(g), axis.Min(child) + margins);
                    axis.ChildMax(g) = std::max(axis.ChildMax(g), axis.Max(child) + margins);
                }
                axis.Stretchable(g) += axis.Stretch(child);
            }
            if (axis.acrossCountsMargins)
            {
                // The shared part is handed back through startMargin and endMargin, so leaving it
                // in the content size would count it twice.
                axis.ChildMin(g) -= float(start + end);
                axis.ChildMax(g) -= float(start + end);
            }
            startMargin = float(start);
            endMargin = float(end);
        }

        // Children one after another along the measured direction: their sizes, the spacing and the
        // larger of each pair of touching margins.
        void CalcAlong(GUILayoutGroup* g, const GUILayoutAxis& axis, float& startMargin, float& endMargin)
        {
            // Expects at least one entry, since the start margin is read from entry 0; CalcSize
            // returns earlier for an empty group.
            int32_t lastMargin = 0;
            bool first = true;
            for (int32_t i = 0; i < g->entries->get_Count(); ++i)
            {
                GUILayoutEntry* child = g->entries->get_Item(i);
                axis.Calc(child);
                if (child->usesMargins)
                {
                    // The first margin stays out of the sum because it is reported as the start
                    // margin. Heights of 20 and 30 with margins 4/4 and 6/2 add up to 20 + 30 +
                    // max(4, 6) = 56, with 4 and 2 left for the outer edges.
                    const float margin = first ? 0.0f : float(std::max(lastMargin, axis.MarginStart(child)));
                    first = false;
                    axis.ChildMin(g) += axis.Min(child) + g->spacing + margin;
                    axis.ChildMax(g) += axis.Max(child) + g->spacing + margin;
                    lastMargin = axis.MarginEnd(child);
                }
                else
                {
                    // A child without margins, such as a Space, leaves lastMargin as it was, so
                    // the margins on either side of it still collapse with each other.
                    axis.ChildMin(g) += axis.Min(child);
                    axis.ChildMax(g) += axis.Max(child);
                }
                axis.Stretchable(g) += axis.Stretch(child);
            }
            // Spacing was added once per child with margins, but it belongs between children: 20
            // and 30 with spacing 5 and no margins make 60, less 5 is 55.
            axis.ChildMin(g) -= g->spacing;
            axis.ChildMax(g) -= g->spacing;
            startMargin = float(axis.MarginStart(g->entries->get_Item(0)));
            endMargin = float(lastMargin);
        }

        void CalcSize(GUILayoutGroup* g, const GUILayoutAxis& axis)
        {
            GUIStyle* style = g->m_Style;
            if (g->entries->get_Count() == 0)
            {
                // An empty group is exactly as large as its padding. Leaving here also keeps
                // CalcAlong away from a missing first entry.
                axis.Min(g) = axis.Max(g) = float(axis.Paddings(style->GetPaddingOffsets()));
                return;
            }
            // Both helpers accumulate into these fields, so values from construction or an earlier
            // pass have to go first.
            axis.ChildMin(g) = axis.ChildMax(g) = 0.0f;
            axis.Stretchable(g) = 0;
            float startMargin = 0.0f, endMargin = 0.0f;
            // A vertical group stacks its children across the width and along the height.
            if (g->isVertical != axis.horizontal)
                CalcAlong(g, axis, startMargin, endMargin);
            else
                CalcAcross(g, axis, startMargin, endMargin);
            float startPadding = 0.0f, endPadding = 0.0f;
            // Without a style the outer margins of the children move out to become the group's
            // own, where they can collapse with those of its neighbours. Otherwise they stay
            // inside as padding.
            if (style == GUIStyle::get_none() && !axis.OtherOptionGiven(g))
            {
                axis.OwnMarginStart(g) = int32_t(startMargin);
                axis.OwnMarginEnd(g) = int32_t(endMargin);
            }
            else
            {
                const GUIRectOffset padding = style->GetPaddingOffsets();
                // Padding and margin overlap instead of adding up: a padding of 3 beside a child
                // margin of 4 gives 4.
                startPadding = std::max(float(axis.PaddingStart(padding)), startMargin);
                endPadding = std::max(float(axis.PaddingEnd(padding)), endMargin);
            }
            // A minimum from the options is a floor that larger content can exceed: a minimum of
            // 100 with content of 120 becomes 120.
            axis.Min(g) = std::max(axis.Min(g), axis.ChildMin(g) + startPadding + endPadding);
            // A maximum of 0 means that none was set, and just then does the group inherit its
            // children's stretch weights. This pass leaves a measured maximum behind, so measuring
            // the same group again would normally take the other branch and drop the stretch.
            if (axis.Max(g) == 0.0f)
            {
                axis.Stretch(g) += axis.Stretchable(g) + (axis.StyleStretches(style) ? 1 : 0);
                axis.Max(g) = axis.ChildMax(g) + startPadding + endPadding;
            }
            else
                axis.Stretch(g) = 0;
            // Content that cannot shrink beats a maximum from the options: limits 120-80 become
            // 120-120.
            axis.Max(g) = std::max(axis.Max(g), axis.Min(g));
            // The style's fixed size comes last so that it overrides the content, the options and
            // the stretching.
            if (const float fixedSize = axis.StyleFixed(style); fixedSize != 0.0f)
            {
                axis.Min(g) = axis.Max(g) = fixedSize;
                axis.Stretch(g) = 0;
            }
        }

        // Placed across: every child gets the group's size less the larger of its margin and the
        // padding (a group without a style lets its children's margins reach its own margins).
        void PlaceAcross(GUILayoutGroup* g, const GUILayoutAxis& axis, float position, float size)
        {
            GUIStyle* style = g->m_Style;
            const bool styled = style != GUIStyle::get_none();
            const GUIRectOffset padding = styled ? style->GetPaddingOffsets() : GUIRectOffset{};
            // Undoes the margins that CalcSize moved outwards. With own margins of 4/4, position
            // 20 and size 108, the outer span starts at 16 and is 116 wide; a child with margins
            // 10/6 then lands at 26 with a width of 100.
            const float outerPosition = position - float(axis.OwnMarginStart(g));
            const float outerSize = size + float(axis.OwnMarginStart(g) + axis.OwnMarginEnd(g));
            for (int32_t i = 0; i < g->entries->get_Count(); ++i)
            {
                GUILayoutEntry* child = g->entries->get_Item(i);
                float childPosition, childSize;
                if (styled)
                {
                    // In a group at 0 with size 200 and padding 5, a child with margins 3 starts
                    // at 5 and gets 200 - 5 - 5 = 190.
                    const float start = float(std::max(axis.MarginStart(child), axis.PaddingStart(padding)));
                    const float end = float(std::max(axis.MarginEnd(child), axis.PaddingEnd(padding)));
                    childPosition = position + start;
                    childSize = size - end - start;
                }
                else
                {
                    childPosition = outerPosition + float(axis.MarginStart(child));
                    childSize = outerSize - float(axis.Margins(child));
                }
                // A child that does not stretch keeps to its limits: offered 190, one with limits
                // 50-100 gets 100. Offered 30, it gets 50 and reaches past the group's content
                // area.
                if (axis.Stretch(child) == 0)
                    childSize = Clamp(childSize, axis.Min(child), axis.Max(child));
                axis.Place(child, childPosition, childSize);
            }
        }

        // Placed along: every child between its minimum and maximum at the same fraction, the room
        // past the maxima shared by stretch weight; positions and sizes rounded half to even.
        void PlaceAlong(GUILayoutGroup* g, const GUILayoutAxis& axis, float position, float size)
        {
            const int32_t count = g->entries->get_Count();
            // A group without a style skips this, as it has no padding of its own to take off.
            if (GUIStyle* style = g->m_Style; style != GUIStyle::get_none())
            {
                const GUIRectOffset padding = style->GetPaddingOffsets();
                float padStart = float(axis.PaddingStart(padding)), padEnd = float(axis.PaddingEnd(padding));
                if (count > 0)
                {
                    // Just the outermost children touch the padding, so the first start margin and
                    // the last end margin are weighed against it, as measuring did.
                    padStart = std::max(padStart, float(axis.MarginStart(g->entries->get_Item(0))));
                    padEnd = std::max(padEnd, float(axis.MarginEnd(g->entries->get_Item(count - 1))));
                }
                size -= padStart + padEnd;
                position += padStart;
            }
            size -= g->spacing * float(count - 1);
            const float childMin = axis.ChildMin(g), childMax = axis.ChildMax(g);
            const int32_t stretchable = axis.Stretchable(g);
            // Children limited to 20-40 and 30-60 total 50-100. A size of 75 gives t = 0.5, hence
            // 30 and 45. Equal totals are caught first, as they would divide by zero; the clamp
            // keeps sizes at the minima or maxima when the group is smaller or larger.
            const float t = childMin == childMax ? 0.0f : Clamp((size - childMin) / (childMax - childMin), 0.0f, 1.0f);
            // With a maximum total of 100, a size of 160 and weights 1 and 2, each unit of weight
            // gets 60 / 3 = 20, so the children grow by 20 and 40. Without stretchable children
            // the rest stays empty.
            const float extra = size > childMax && stretchable >= 1 ? (size - childMax) / float(stretchable) : 0.0f;
            int32_t lastMargin = 0;
            bool first = true;
            for (int32_t i = 0; i < count; ++i)
            {
                GUILayoutEntry* child = g->entries->get_Item(i);
                float s = axis.Min(child) + (axis.Max(child) - axis.Min(child)) * t;
                if (child->usesMargins)
                {
                    // Has to collapse margins the same way as CalcAlong, or the children would not
                    // fill the size that was measured for them.
                    const int32_t margin = first ? 0 : axis.MarginStart(child);
                    first = false;
                    position += float(std::max(lastMargin, margin));
                    lastMargin = axis.MarginEnd(child);
                }
                s += extra * float(axis.Stretch(child));
                // Rounding applies to what the child receives, while the running position stays
                // exact so that errors do not build up: three children of 33.3 start at 0, 33 and
                // 67.
                axis.Place(child, RoundHalfEven(position), RoundHalfEven(s));
                position += s + g->spacing;
            }
        }

        void Place(GUILayoutGroup* g, const GUILayoutAxis& axis, float position, float size)
        {
            // Children then count from the group's own origin. The group's rectangle keeps its
            // real position, as it was stored before this call.
            if (g->resetCoordinates)
                position = 0.0f;
            if (g->isVertical != axis.horizontal)
                PlaceAlong(g, axis, position, size);
            else
                PlaceAcross(g, axis, position, size);
        }
    }

    void GUILayoutGroup::_ctor()
    {
        entries = ostrel::New<System::Collections::Generic::List<GUILayoutEntry*>>();
        // Vertical is the default; BeginHorizontal changes it after creation.
        isVertical = true;
        resetCoordinates = false;
        spacing = 0.0f;
        isWindow = false;
        windowID = -1;
        cursor = 0;
        // The counts and child sizes of 100 hold until CalcSize replaces them, which it does not
        // do for an empty group.
        stretchableCountX = stretchableCountY = 100;
        heightOptionGiven = widthOptionGiven = false;
        childMinWidth = childMaxWidth = childMinHeight = childMaxHeight = 100.0f;
        m_MarginLeft = m_MarginRight = m_MarginTop = m_MarginBottom = 0;
        // Zero maxima leave the group free to be sized by its content. The call comes last because
        // it applies the style through the virtual ApplyStyleSettings, which overwrites the
        // margins set above.
        GUILayoutEntry::_ctor(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::get_none());
    }

    GUILayoutEntry* GUILayoutGroup::GetNext()
    {
        const int32_t count = entries->get_Count();
        // Children are handed out in the order in which they were added, so the cursor must be
        // back at 0 before each replay. With 3 entries, the fourth request raises.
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
        // Margins are copied out of the style because CalcSize may later store the children's
        // margins in these fields.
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
        // The base call sets limits and stretch weights; the loop below adds what concerns groups
        // alone.
        GUILayoutEntry::ApplyOptionsImpl(options);
        for (int64_t i = 0; i < options->Length(); ++i)
        {
            GUILayoutOption* option = OptionAt(options, i);
            switch (option->type)
            {
                // Records that a width was asked for; CalcSize consults this flag when it measures
                // the height, and the height flag when it measures the width.
                case GUILayoutOption::fixedWidth:
                case GUILayoutOption::minWidth:
                case GUILayoutOption::maxWidth: widthOptionGiven = true; break;
                case GUILayoutOption::fixedHeight:
                case GUILayoutOption::minHeight:
                case GUILayoutOption::maxHeight: heightOptionGiven = true; break;
                // Spacing is boxed as int32_t, unlike the float sizes, and converted after
                // unboxing.
                case GUILayoutOption::spacing: spacing = float(ostrel::Unbox<int32_t>(option->value)); break;
                default: break;
            }
        }
    }

    void GUILayoutGroup::CalcWidthImpl()
    {
        CalcSize(this, kHorizontal);
    }

    void GUILayoutGroup::CalcHeightImpl()
    {
        CalcSize(this, kVertical);
    }

    void GUILayoutGroup::SetHorizontalImpl(float x, float width)
    {
        // The group stores its own rectangle first and then hands the same span to its children,
        // which recurse in turn.
        GUILayoutEntry::SetHorizontalImpl(x, width);
        Place(this, kHorizontal, x, width);
    }

    void GUILayoutGroup::SetVerticalImpl(float y, float height)
    {
        GUILayoutEntry::SetVerticalImpl(y, height);
        Place(this, kVertical, y, height);
    }

    System::String* GUILayoutGroup::ToStringImpl()
    {
        // Taken before indent is raised, so the closing brace lines up with the group's own line.
        const std::string own(size_t(std::max(indent, 0)), ' ');
        char childHeight[48];
        std::snprintf(childHeight, sizeof(childHeight), " children: %g {\n", childMinHeight);
        std::string text = LayoutEntryLine(this) + childHeight;
        // The indent is shared by all entries, so nesting adds up: children of a top group start
        // at 4 spaces, their children at 8. It has to be lowered again by the same amount for the
        // siblings that follow.
        indent += 4;
        for (int32_t i = 0; i < entries->get_Count(); ++i)
            text += ostrel::ToUTF8(entries->get_Item(i)->ToString()) + "\n";
        text += own + "}";
        indent -= 4;
        return ostrel::NewString(text.c_str());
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
        CalcHeight, SetHorizontal, SetVertical, ToString)
}
// clang-format on
