// Layout groups: horizontal and vertical lines and the grid.
#include <climits>
#include <cmath>
#include <limits>

#include "Managed/LudexEngine.CoreModule/Coroutines.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiLayoutGroups.h"
#include "Managed/LudexEngine.UI/UiSelectable.h"

namespace LudexEngine::UI
{
    namespace
    {
        // Goes through the engine's own object-to-bool conversion, so callers share one liveness
        // test instead of comparing pointers with null themselves.
        bool GroupAlive(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // The upper bound is applied first and the lower one last, which is what lets the lower
        // one win: value 50 with low 80 and high 60 gives 80. SetChildrenAlongAxis counts on this
        // to keep a child at its minimum size in a group that is too small.
        float GroupClamp(float value, float low, float high)
        {
            // The lower bound wins when it exceeds the upper one.
            if (value > high)
                value = high;
            if (value < low)
                value = low;
            return value;
        }

        float GroupClamp01(float value)
        {
            return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
        }

        // A whole number out of int's range (a cell or spacing of zero divides by zero) or not a
        // number gives int's lowest value, as the managed conversion does on this hardware.
        int32_t GroupWhole(double value)
        {
            // Written as a negated range test because a not-a-number value fails both comparisons
            // and so lands in this branch too. The cast below would be undefined behaviour for
            // such values.
            if (!(value >= -2147483648.0 && value < 2147483648.0))
                return std::numeric_limits<int32_t>::min();
            return int32_t(value);
        }

        int32_t GroupCeil(float value)
        {
            return GroupWhole(std::ceil(double(value)));
        }

        // Rounds towards minus infinity, where a plain cast would round towards zero: -0.5 gives
        // -1, not 0.
        int32_t GroupFloor(float value)
        {
            return GroupWhole(std::floor(double(value)));
        }
    }

    // ---- records ------------------------------------------------------------------------------

    bool RectOffset::EqualsImpl(System::Object* obj)
    {
        // A null or an object of another type leaves this pointer null and compares unequal.
        // Equality is by the four sides, so two separate objects can be equal, and set_padding
        // relies on that.
        auto* other = ostrel::As<RectOffset>(obj);
        return other != nullptr && other->m_Left == m_Left && other->m_Right == m_Right && other->m_Top == m_Top &&
            other->m_Bottom == m_Bottom;
    }

    // The two lists run in parallel: entry i of one belongs to entry i of the other. Add and Clear
    // touch both together to keep them the same length.
    void DrivenRectTransformTracker::_ctor()
    {
        m_Rects = ostrel::New<List<RectTransform*>>();
        m_Masks = ostrel::New<List<int32_t>>();
    }

    // The driving object is accepted but not stored. The same rect may be added several times,
    // since the horizontal and vertical passes each record their own entry; DrivenOf merges them.
    void DrivenRectTransformTracker::Add(LudexEngine::Object*, RectTransform* rect, int32_t mask)
    {
        m_Rects->Add(rect);
        m_Masks->Add(mask);
    }

    void DrivenRectTransformTracker::Clear()
    {
        m_Rects->Clear();
        m_Masks->Clear();
    }

    // Scans every entry and joins the masks recorded for the rect. A child sized on both axes has
    // 0x1F02 and 0x2F04, which give 0x3F06. A rect that was not added gives 0.
    int32_t DrivenRectTransformTracker::DrivenOf(RectTransform* rect)
    {
        int32_t mask = 0;
        for (int32_t i = 0; i < m_Rects->get_Count(); ++i)
            if (m_Rects->get_Item(i) == rect)
                mask |= m_Masks->get_Item(i);
        return mask;
    }

    // ---- base group ---------------------------------------------------------------------------

    void LayoutGroup::_ctor()
    {
        // The layout methods use these three objects without a null check, so this must run before
        // any of them.
        m_Padding = ostrel::New<RectOffset>();
        m_Tracker = ostrel::New<DrivenRectTransformTracker>();
        m_RectChildren = ostrel::New<List<RectTransform*>>();
    }

    // An offset with equal sides counts as no change, and the old object stays in place. Editing
    // the sides of the held object and assigning it again also stops at the first test, because
    // the pointers match.
    void LayoutGroup::set_padding(RectOffset* value)
    {
        RectOffset* current = m_Padding;
        if (current == value || (current != nullptr && value != nullptr && current->Equals(value)))
            return;
        m_Padding = value;
        SetDirty();
    }

    // Marks the layout dirty only when SetStruct reports that the stored value changed.
    void LayoutGroup::set_childAlignment(TextAnchor value)
    {
        if (SetPropertyUtility::SetStruct(m_ChildAlignment, value))
            SetDirty();
    }

    // Looks the transform up on first use and keeps it in m_Rect; later calls return the kept one.
    RectTransform* LayoutGroup::get_rectTransform()
    {
        if (m_Rect.Get() == nullptr)
            m_Rect = ostrel::As<RectTransform>(get_transform());
        return m_Rect;
    }

    // Rebuilds the list of children that take part in layout, in sibling order. The size
    // calculation and the placement both walk this list, so a child left out here is neither
    // counted nor moved.
    void LayoutGroup::CollectRectChildren()
    {
        m_RectChildren->Clear();
        RectTransform* rect = get_rectTransform();
        PooledList<Component*> ignorers;
        const int32_t count = rect->get_childCount();
        for (int32_t i = 0; i < count; ++i)
        {
            auto* child = ostrel::As<RectTransform>(rect->GetChild(i));
            // Children without a RectTransform, dead ones and those inactive in the hierarchy take
            // no space in the group.
            if (child == nullptr || !GroupAlive(child) || !child->get_gameObject()->get_activeInHierarchy())
                continue;
            child->GetComponents(ostrel::TypeObjectOf<ILayoutIgnorer>(), ignorers.list);
            // A child without an ignorer component is taken at once. Otherwise one ignorer that
            // answers false is enough, and the loop stops there: answers of true and false
            // together still take the child.
            bool take = ignorers.list->get_Count() == 0;
            for (int32_t j = 0; j < ignorers.list->get_Count() && !take; ++j)
                take = !ostrel::As<ILayoutIgnorer>(ignorers.list->get_Item(j))->GetIgnoreLayout();
            if (take)
                m_RectChildren->Add(child);
        }
        // Drops the records of the previous pass; the placement calls add new ones. Without this
        // the tracker would grow with every layout pass.
        m_Tracker->Clear();
    }

    // Reads the anchor as a cell of a three by three table numbered row by row from the upper
    // left, and returns 0, 0.5 or 1. MiddleRight is 5: column 2 gives 1 horizontally, row 1 gives
    // 0.5 vertically.
    float LayoutGroup::GetAlignmentOnAxis(int32_t axis)
    {
        const int32_t alignment = int32_t(m_ChildAlignment);
        const int32_t column = alignment % 3;
        const int32_t row = alignment / 3;
        return float(axis == 0 ? column : row) * 0.5f;
    }

    // Gives the distance from the group's left or top edge to the start of the content. Width 200,
    // left and right padding 10 each and content 100 leave a surplus of 80; centred, that starts
    // at 10 + 40 = 50. Padding is added here, so callers must pass the content size without it.
    float LayoutGroup::GetStartOffset(int32_t axis, float requiredSpaceWithoutPadding)
    {
        RectOffset* padding = m_Padding;
        const float required = requiredSpaceWithoutPadding +
            float(axis == 0 ? padding->get_horizontal() : padding->get_vertical());
        const float available = get_rectTransform()->get_rect().get_size().get_Item(axis);
        // May be negative when the content is larger than the group. Centred content then spills
        // over both ends equally, and right or bottom aligned content spills over the start.
        const float surplus = available - required;
        return float(axis == 0 ? padding->m_Left : padding->m_Top) + surplus * GetAlignmentOnAxis(axis);
    }

    // Axis 0 is width and axis 1 is height. The totals stored here are read back by
    // SetChildrenAlongAxis, so the calculation for an axis has to run before the placement on it.
    void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int32_t axis)
    {
        m_TotalMinSize.set_Item(axis, totalMin);
        m_TotalPreferredSize.set_Item(axis, totalPreferred);
        m_TotalFlexibleSize.set_Item(axis, totalFlexible);
    }

    // Moves the child but leaves its size alone; the overload with a size argument also resizes
    // it. Both ignore the child's scale by passing 1.
    void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos)
    {
        if (!GroupAlive(rect))
            return;
        SetChildAlongAxisWithScale(rect, axis, pos, 1.0f);
    }

    void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int32_t axis, float pos, float size)
    {
        if (!GroupAlive(rect))
            return;
        SetChildAlongAxisWithScale(rect, axis, pos, size, 1.0f);
    }

    // Places the child on one axis and keeps its present size, which still matters for finding
    // where the pivot goes.
    void LayoutGroup::SetChildAlongAxisWithScale(RectTransform* rect, int32_t axis, float pos, float scaleFactor)
    {
        if (!GroupAlive(rect))
            return;
        m_Tracker->Add(this, rect, axis == 0 ? 0x0F02 : 0x0F04);
        // Both anchors sit on the parent's top left corner, so sizeDelta is the child's full size
        // and anchoredPosition is the offset of its pivot from that corner.
        rect->set_anchorMin(Vector2{0.0f, 1.0f});
        rect->set_anchorMax(Vector2{0.0f, 1.0f});
        const float size = rect->get_sizeDelta().get_Item(axis);
        Vector2 position = rect->get_anchoredPosition();
        const Vector2 pivot = rect->get_pivot();
        // Turns the position of the child's near edge into that of its pivot. Layout positions
        // grow downwards while the y axis points up, hence the negation and 1 - pivot.y. With pos
        // 10, size 40, pivot.y 0.25 and scale 1, y becomes -10 - 30 = -40.
        position.set_Item(axis,
            axis == 0 ? pos + size * pivot.x * scaleFactor : -pos - size * (1.0f - pivot.y) * scaleFactor);
        rect->set_anchoredPosition(position);
    }

    void LayoutGroup::SetChildAlongAxisWithScale(RectTransform* rect, int32_t axis, float pos, float size,
        float scaleFactor)
    {
        if (!GroupAlive(rect))
            return;
        // Each of these masks holds one bit more than its counterpart in the overload that leaves
        // the size alone.
        m_Tracker->Add(this, rect, axis == 0 ? 0x1F02 : 0x2F04);
        rect->set_anchorMin(Vector2{0.0f, 1.0f});
        rect->set_anchorMax(Vector2{0.0f, 1.0f});
        // The whole vector is read and only one component replaced, so the size on the other axis
        // survives.
        Vector2 sizeDelta = rect->get_sizeDelta();
        sizeDelta.set_Item(axis, size);
        // The size is written unscaled; the scale factor only enters the pivot offset below,
        // because the child's own transform scales what is drawn.
        rect->set_sizeDelta(sizeDelta);
        Vector2 position = rect->get_anchoredPosition();
        const Vector2 pivot = rect->get_pivot();
        position.set_Item(axis,
            axis == 0 ? pos + size * pivot.x * scaleFactor : -pos - size * (1.0f - pivot.y) * scaleFactor);
        rect->set_anchoredPosition(position);
    }

    // Only the direct parent is examined. A group with no live parent, or whose parent carries no
    // layout group component, is a root.
    bool LayoutGroup::IsRootLayoutGroup()
    {
        Transform* parent = get_transform()->get_parent();
        if (!GroupAlive(parent))
            return true;
        PooledList<Component*> groups;
        parent->GetComponents(ostrel::TypeObjectOf<ILayoutGroup>(), groups.list);
        return groups.list->get_Count() == 0;
    }

    void LayoutGroup::OnDisable()
    {
        m_Tracker->Clear();
        // Calls the rebuilder directly because SetDirty returns early when IsActive is false.
        LayoutRebuilder::MarkForRebuild(get_rectTransform());
    }

    // A nested group does not mark itself when its size changes; only a root group starts a
    // rebuild from here.
    void LayoutGroup::OnRectTransformDimensionsChange()
    {
        if (IsRootLayoutGroup())
            SetDirty();
    }

    // Inactive groups are not marked. During a running layout rebuild the mark is put off through
    // a coroutine instead of being made at once.
    void LayoutGroup::SetDirty()
    {
        if (!IsActive())
            return;
        if (!CanvasUpdateRegistry::IsRebuildingLayout())
            LayoutRebuilder::MarkForRebuild(get_rectTransform());
        else
            StartCoroutine(DelayedSetDirty(get_rectTransform()));
    }

    // The first yield hands control back before anything is marked, so the mark is made when the
    // coroutine is resumed, not inside the rebuild that started it.
    ostrel::Coroutine LayoutGroup::DelayedSetDirty(RectTransform* rectTransform)
    {
        co_yield nullptr;
        LayoutRebuilder::MarkForRebuild(rectTransform);
    }

    // ---- horizontal and vertical --------------------------------------------------------------

    void HorizontalOrVerticalLayoutGroup::_ctor()
    {
        // The base step is called by hand and creates the padding, tracker and child list. The
        // flags set after it make a new group size its children and stretch them on both axes; the
        // scale flags are not touched here.
        LayoutGroup::_ctor();
        m_ChildForceExpandWidth = true;
        m_ChildForceExpandHeight = true;
        m_ChildControlWidth = true;
        m_ChildControlHeight = true;
    }

    namespace
    {
        // Shared by all the setters below: stores the value and marks the group dirty only on a
        // real change. Field and value must have exactly the same type for T to be deduced.
        template<typename T>
        void GroupSet(HorizontalOrVerticalLayoutGroup* group, T& field, T value)
        {
            if (SetPropertyUtility::SetStruct(field, value))
                group->SetDirty();
        }
    }

    // No lower limit is applied, so a negative spacing makes neighbours overlap.
    void HorizontalOrVerticalLayoutGroup::set_spacing(float value)
    {
        GroupSet(this, m_Spacing, value);
    }
    // Forcing expansion raises each child's flexible size on this axis to at least 1 in
    // GetChildSizes, so every child claims a share of spare space.
    void HorizontalOrVerticalLayoutGroup::set_childForceExpandWidth(bool value)
    {
        GroupSet(this, m_ChildForceExpandWidth, value);
    }
    void HorizontalOrVerticalLayoutGroup::set_childForceExpandHeight(bool value)
    {
        GroupSet(this, m_ChildForceExpandHeight, value);
    }
    // When control is off the child keeps its own width, and the group only decides where to put
    // it.
    void HorizontalOrVerticalLayoutGroup::set_childControlWidth(bool value)
    {
        GroupSet(this, m_ChildControlWidth, value);
    }
    void HorizontalOrVerticalLayoutGroup::set_childControlHeight(bool value)
    {
        GroupSet(this, m_ChildControlHeight, value);
    }
    // When on, the child's local scale counts in the totals and in the advance from one child to
    // the next.
    void HorizontalOrVerticalLayoutGroup::set_childScaleWidth(bool value)
    {
        GroupSet(this, m_ChildScaleWidth, value);
    }
    void HorizontalOrVerticalLayoutGroup::set_childScaleHeight(bool value)
    {
        GroupSet(this, m_ChildScaleHeight, value);
    }

    // Yields the three sizes that both the calculation and the placement work from. Sharing it
    // keeps the totals and the later positions in agreement.
    void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int32_t axis, bool controlSize,
        bool childForceExpand, float* min, float* preferred, float* flexible)
    {
        // An uncontrolled child offers its present size as both minimum and preferred, so
        // shrinking the group never reduces the slot it gets.
        if (!controlSize)
        {
            *min = child->get_sizeDelta().get_Item(axis);
            *preferred = *min;
            *flexible = 0.0f;
        }
        else
        {
            *min = LayoutUtility::GetMinSize(child, axis);
            *preferred = LayoutUtility::GetPreferredSize(child, axis);
            *flexible = LayoutUtility::GetFlexibleSize(child, axis);
        }
        // Lifts small values only: flexible sizes 0 and 3 become 1 and 3. This also applies to
        // uncontrolled children, whose slot then grows while they keep their size.
        if (childForceExpand && *flexible < 1.0f)
            *flexible = 1.0f;
    }

    // Adds sizes up along the line's own direction and takes the largest across it. Children with
    // minimum 50 and 70, spacing 10 and combined padding 20 give 20 + 50 + 10 + 70 = 150 along the
    // line and 70 + 20 = 90 across it.
    void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int32_t axis, bool isVertical)
    {
        RectOffset* padding = m_Padding;
        const float combinedPadding = float(axis == 0 ? padding->get_horizontal() : padding->get_vertical());
        const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
        const bool useScale = axis == 0 ? m_ChildScaleWidth : m_ChildScaleHeight;
        const bool forceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
        // Starting from the padding means a group without children asks for its padding alone.
        float totalMin = combinedPadding;
        float totalPreferred = combinedPadding;
        float totalFlexible = 0.0f;
        // True for the height of a horizontal line and the width of a vertical one.
        const bool alongOtherAxis = isVertical ^ (axis == 1);
        const int32_t count = m_RectChildren->get_Count();
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = m_RectChildren->get_Item(i);
            float min = 0, preferred = 0, flexible = 0;
            GetChildSizes(child, axis, controlSize, forceExpand, &min, &preferred, &flexible);
            if (useScale)
            {
                const float scale = child->get_localScale().get_Item(axis);
                min *= scale;
                preferred *= scale;
                // The flexible share is scaled as well, so a child at half scale adds half its
                // weight to the total.
                flexible *= scale;
            }
            if (alongOtherAxis)
            {
                // Padding is added to each candidate because the running maximum already contains
                // it.
                totalMin = Mathf::Max(min + combinedPadding, totalMin);
                totalPreferred = Mathf::Max(preferred + combinedPadding, totalPreferred);
                totalFlexible = Mathf::Max(flexible, totalFlexible);
            }
            else
            {
                totalMin += min + m_Spacing;
                totalPreferred += preferred + m_Spacing;
                totalFlexible += flexible;
            }
        }
        if (!alongOtherAxis && count > 0)
        {
            // The loop adds one spacing per child but there is one gap fewer. The count test keeps
            // an empty group from subtracting a spacing that was never added.
            totalMin -= m_Spacing;
            totalPreferred -= m_Spacing;
        }
        // Keeps the preferred total from falling below the minimum, so the divisor used for
        // interpolation in SetChildrenAlongAxis is not negative.
        totalPreferred = Mathf::Max(totalMin, totalPreferred);
        SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
    }

    // Places the children on one axis from the group's current size and the totals CalcAlongAxis
    // stored for that axis. Across the line each child is fitted alone; along it the children
    // share the space in order.
    void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int32_t axis, bool isVertical)
    {
        RectOffset* padding = m_Padding;
        const float size = get_rectTransform()->get_rect().get_size().get_Item(axis);
        const bool controlSize = axis == 0 ? m_ChildControlWidth : m_ChildControlHeight;
        const bool useScale = axis == 0 ? m_ChildScaleWidth : m_ChildScaleHeight;
        const bool forceExpand = axis == 0 ? m_ChildForceExpandWidth : m_ChildForceExpandHeight;
        const float alignment = GetAlignmentOnAxis(axis);
        const bool alongOtherAxis = isVertical ^ (axis == 1);
        const float combinedPadding = float(axis == 0 ? padding->get_horizontal() : padding->get_vertical());
        const int32_t count = m_RectChildren->get_Count();
        if (alongOtherAxis)
        {
            const float innerSize = size - combinedPadding;
            for (int32_t i = 0; i < count; ++i)
            {
                RectTransform* child = m_RectChildren->get_Item(i);
                float min = 0, preferred = 0, flexible = 0;
                GetChildSizes(child, axis, controlSize, forceExpand, &min, &preferred, &flexible);
                const float scale = useScale ? child->get_localScale().get_Item(axis) : 1.0f;
                // A flexible child fills the inner size, another stops at its preferred size, and
                // neither goes below its minimum. With size 200, padding 20, minimum 40 and
                // preferred 120, the result is 180 if flexible and 120 if not.
                const float required = GroupClamp(innerSize, min, flexible > 0.0f ? size : preferred);
                // The scaled size is what the child really covers, so alignment has to work with
                // that.
                const float start = GetStartOffset(axis, required * scale);
                if (controlSize)
                    SetChildAlongAxisWithScale(child, axis, start, required, scale);
                else
                {
                    // Aligns a child that keeps its own size inside its slot: slot 180, own size
                    // 100 and alignment 0.5 move it by 40.
                    const float offset = (required - child->get_sizeDelta().get_Item(axis)) * alignment;
                    SetChildAlongAxisWithScale(child, axis, start + offset, scale);
                }
            }
            return;
        }

        float pos = float(axis == 0 ? padding->m_Left : padding->m_Top);
        float itemFlexibleMultiplier = 0.0f;
        // Space beyond the preferred total is used in one of two ways. With no flexible children
        // the whole line is shifted by the alignment; otherwise the surplus is split per flexible
        // unit, so 90 over a total of 3 gives 30 a unit and a child with 2 gains 60.
        const float surplus = size - GetTotalPreferredSize(axis);
        if (surplus > 0.0f)
        {
            if (GetTotalFlexibleSize(axis) == 0.0f)
                pos = GetStartOffset(axis, GetTotalPreferredSize(axis) - combinedPadding);
            else if (GetTotalFlexibleSize(axis) > 0.0f)
                itemFlexibleMultiplier = surplus / GetTotalFlexibleSize(axis);
        }
        // Says how far every child moves from minimum towards preferred size. Group size 150
        // between totals 100 and 200 gives 0.5, so a child with 40 and 80 becomes 60. Equal totals
        // keep 0, which avoids dividing by zero.
        float minMaxLerp = 0.0f;
        if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
            minMaxLerp = GroupClamp01(
                (size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)));
        for (int32_t i = 0; i < count; ++i)
        {
            RectTransform* child = m_RectChildren->get_Item(i);
            float min = 0, preferred = 0, flexible = 0;
            GetChildSizes(child, axis, controlSize, forceExpand, &min, &preferred, &flexible);
            const float scale = useScale ? child->get_localScale().get_Item(axis) : 1.0f;
            float childSize = min + (preferred - min) * minMaxLerp;
            childSize += flexible * itemFlexibleMultiplier;
            if (controlSize)
                SetChildAlongAxisWithScale(child, axis, pos, childSize, scale);
            else
            {
                const float offset = (childSize - child->get_sizeDelta().get_Item(axis)) * alignment;
                SetChildAlongAxisWithScale(child, axis, pos + offset, scale);
            }
            // The next child starts after the scaled size of this one; the spacing itself is not
            // scaled.
            pos += childSize * scale + m_Spacing;
        }
    }

    // ---- grid ---------------------------------------------------------------------------------

    void GridLayoutGroup::_ctor()
    {
        // The base step comes first because it creates the objects the grid's layout methods use.
        // The other grid fields are not assigned here.
        LayoutGroup::_ctor();
        m_CellSize = Vector2{100.0f, 100.0f};
        m_ConstraintCount = 2;
    }

    namespace
    {
        // The grid's counterpart of GroupSet: a rebuild is requested only when the stored value
        // really changes.
        template<typename T>
        void GridSet(GridLayoutGroup* group, T& field, T value)
        {
            if (SetPropertyUtility::SetStruct(field, value))
                group->SetDirty();
        }
    }

    void GridLayoutGroup::set_startCorner(Corner value)
    {
        GridSet(this, m_StartCorner, value);
    }
    void GridLayoutGroup::set_startAxis(Axis value)
    {
        GridSet(this, m_StartAxis, value);
    }
    void GridLayoutGroup::set_cellSize(Vector2 value)
    {
        GridSet(this, m_CellSize, value);
    }
    void GridLayoutGroup::set_spacing(Vector2 value)
    {
        GridSet(this, m_Spacing, value);
    }
    void GridLayoutGroup::set_constraint(Constraint value)
    {
        GridSet(this, m_Constraint, value);
    }
    // Values below 1 are stored as 1, so setting 0 on a grid that already holds 1 changes nothing
    // and requests no rebuild.
    void GridLayoutGroup::set_constraintCount(int32_t value)
    {
        GridSet(this, m_ConstraintCount, value > 1 ? value : 1);
    }

    namespace
    {
        // A stored count below 1 counts as 1.
        int32_t GridCount(int32_t stored)
        {
            // The field is serialized and can hold a value that did not pass through the setter.
            // The count is used as a divisor, so zero must not get through.
            return stored > 1 ? stored : 1;
        }
    }

    // Asks for a width from the number of columns. A flexible grid can live with a single column
    // but prefers a roughly square shape: 10 children give a square root of about 3.16, hence 4
    // columns.
    void GridLayoutGroup::CalculateHorizontalInputImpl()
    {
        // Runs before the child list is read. The vertical calculation has no such call and works
        // with the list as it stands.
        LayoutGroup::CalculateHorizontalInputImpl();
        const int32_t n = m_RectChildren->get_Count();
        const int32_t c = GridCount(m_ConstraintCount);
        int32_t minColumns = 0;
        int32_t preferredColumns = 0;
        if (m_Constraint == Constraint::FixedColumnCount)
            minColumns = preferredColumns = c;
        else if (m_Constraint == Constraint::FixedRowCount)
            minColumns = preferredColumns = GroupCeil(float(n) / float(c) - 0.001f);
        else
        {
            minColumns = 1;
            preferredColumns = GroupCeil(std::sqrt(float(n)));
        }
        // Every column brings a cell and a spacing, and one spacing is taken off for the missing
        // last gap. Three columns of 100 with spacing 10 and padding 20 need 20 + 330 - 10 = 340.
        const float horizontal = float(m_Padding->get_horizontal());
        SetLayoutInputForAxis(horizontal + (m_CellSize.x + m_Spacing.x) * float(minColumns) - m_Spacing.x,
            horizontal + (m_CellSize.x + m_Spacing.x) * float(preferredColumns) - m_Spacing.x, -1.0f, 0);
    }

    // Asks for a height from the number of rows. Without a fixed count the rows depend on the
    // group's current width, so the width has to be settled before this runs.
    void GridLayoutGroup::CalculateVerticalInputImpl()
    {
        const int32_t n = m_RectChildren->get_Count();
        const int32_t c = GridCount(m_ConstraintCount);
        int32_t rows = 0;
        // The small amount taken off before rounding up keeps a tiny float error from adding a
        // row: 6 children in 3 columns give 1.999 and so 2 rows, while 7 give about 2.332 and so
        // 3.
        if (m_Constraint == Constraint::FixedColumnCount)
            rows = GroupCeil(float(n) / float(c) - 0.001f);
        else if (m_Constraint == Constraint::FixedRowCount)
            rows = c;
        else
        {
            const float width = get_rectTransform()->get_rect().get_width();
            // One spacing is added to the free width because the last column needs none after it.
            // Width 340, padding 20, cell 100 and spacing 10 give 330 / 110, so 3 columns.
            int32_t columns = GroupFloor(
                (width - float(m_Padding->get_horizontal()) + m_Spacing.x + 0.001f) / (m_CellSize.x + m_Spacing.x));
            // Also catches the lowest int that GroupWhole returns when cell and spacing add up to
            // zero, so the division below has a valid divisor.
            columns = columns > 1 ? columns : 1;
            rows = GroupCeil(float(n) / float(columns));
        }
        // Minimum and preferred height are the same, since the row count is already decided.
        const float minSpace = float(m_Padding->get_vertical()) + (m_CellSize.y + m_Spacing.y) * float(rows) -
            m_Spacing.y;
        SetLayoutInputForAxis(minSpace, minSpace, -1.0f, 1);
    }

    namespace
    {
        // Counts the cells that fit in a length, at least one. The small addition keeps an exact
        // fit from being rounded down to one cell fewer.
        int32_t GridCellsThatFit(float space, int32_t padding, float cell, float spacing)
        {
            // Cells that do not advance would fit without end. The caller later cuts this huge
            // count down to the number of children.
            if (cell + spacing <= 0.0f)
                return INT32_MAX;
            const float fit = std::floor((space - float(padding) + spacing + 0.001f) / (cell + spacing));
            // Far too many cells to count are as good as unlimited.
            if (!(fit < 2147483520.0f))
                return INT32_MAX;
            return fit > 1.0f ? int32_t(fit) : 1;
        }

        // Here an upper bound below the lower one can win, unlike in GroupClamp: value 1 between 1
        // and 0 gives 0. That occurs for a grid without children, where nothing is placed
        // afterwards.
        int32_t GridClampInt(int32_t value, int32_t low, int32_t high)
        {
            return value < low ? low : (value > high ? high : value);
        }
    }

    // The axis 0 call only sets anchors and cell sizes; the axis 1 call works out both
    // coordinates, because the cell counts may depend on both width and height. Both calls are
    // needed, with axis 0 first.
    void GridLayoutGroup::SetCellsAlongAxis(int32_t axis)
    {
        const int32_t n = m_RectChildren->get_Count();
        if (axis == 0)
        {
            for (int32_t i = 0; i < n; ++i)
            {
                RectTransform* rect = m_RectChildren->get_Item(i);
                if (!GroupAlive(rect))
                    continue;
                // This mask is the union of the two that the sizing overload of
                // SetChildAlongAxisWithScale records for single axes.
                m_Tracker->Add(this, rect, 0x3F06);
                rect->set_anchorMin(Vector2{0.0f, 1.0f});
                rect->set_anchorMax(Vector2{0.0f, 1.0f});
                rect->set_sizeDelta(m_CellSize);
            }
            return;
        }

        const Rect own = get_rectTransform()->get_rect();
        const float width = own.get_width();
        const float height = own.get_height();
        const int32_t c = GridCount(m_ConstraintCount);
        int32_t cellCountX = 1;
        int32_t cellCountY = 1;
        if (m_Constraint == Constraint::FixedColumnCount)
        {
            cellCountX = c;
            // Whole number division rounded up: 7 children in 3 columns give 2 + 1 = 3 rows. With
            // no more children than columns, the row count stays 1.
            if (n > cellCountX)
                cellCountY = n / cellCountX + (n % cellCountX > 0 ? 1 : 0);
        }
        else if (m_Constraint == Constraint::FixedRowCount)
        {
            cellCountY = c;
            if (n > cellCountY)
                cellCountX = n / cellCountY + (n % cellCountY > 0 ? 1 : 0);
        }
        else
        {
            cellCountX = GridCellsThatFit(width, m_Padding->get_horizontal(), m_CellSize.x, m_Spacing.x);
            cellCountY = GridCellsThatFit(height, m_Padding->get_vertical(), m_CellSize.y, m_Spacing.y);
        }

        // Splits the corner number into a right flag and a lower flag, so LowerRight, which is 3,
        // sets both. This depends on the order of the Corner values.
        const int32_t cornerX = int32_t(m_StartCorner) % 2;
        const int32_t cornerY = int32_t(m_StartCorner) / 2;
        int32_t cellsPerMainAxis = 0;
        int32_t actualCellCountX = 0;
        int32_t actualCellCountY = 0;
        // The actual counts describe the block of cells in use, which is what gets aligned. If 5
        // columns fit but there are 3 children, the block is 3 wide and 1 high. The unreduced
        // count stays the divisor for finding cells.
        if (m_StartAxis == Axis::Horizontal)
        {
            cellsPerMainAxis = cellCountX;
            actualCellCountX = GridClampInt(cellCountX, 1, n);
            actualCellCountY = GridClampInt(cellCountY, 1, GroupCeil(float(n) / float(cellsPerMainAxis)));
        }
        else
        {
            cellsPerMainAxis = cellCountY;
            actualCellCountY = GridClampInt(cellCountY, 1, n);
            actualCellCountX = GridClampInt(cellCountX, 1, GroupCeil(float(n) / float(cellsPerMainAxis)));
        }

        // Padding is left out because GetStartOffset adds it. Three cells of 100 with spacing 10
        // need 300 + 20 = 320.
        const Vector2 requiredSpace{float(actualCellCountX) * m_CellSize.x + float(actualCellCountX - 1) * m_Spacing.x,
            float(actualCellCountY) * m_CellSize.y + float(actualCellCountY - 1) * m_Spacing.y};
        const Vector2 startOffset{GetStartOffset(0, requiredSpace.x), GetStartOffset(1, requiredSpace.y)};
        for (int32_t i = 0; i < n; ++i)
        {
            int32_t positionX = 0;
            int32_t positionY = 0;
            // Remainder and quotient give the place within a line and the line itself. With 3
            // cells per line, child 4 lands at column 1, row 1, and child 5 at column 2, row 1; a
            // vertical start axis swaps the two.
            if (m_StartAxis == Axis::Horizontal)
            {
                positionX = i % cellsPerMainAxis;
                positionY = i / cellsPerMainAxis;
            }
            else
            {
                positionX = i / cellsPerMainAxis;
                positionY = i % cellsPerMainAxis;
            }
            // Mirrors the index inside the used block, so with 3 columns the first child goes to
            // column 2 instead of 0.
            if (cornerX == 1)
                positionX = actualCellCountX - 1 - positionX;
            if (cornerY == 1)
                positionY = actualCellCountY - 1 - positionY;
            RectTransform* child = m_RectChildren->get_Item(i);
            // A dead child is skipped inside this call but still uses up its cell, because the
            // position comes from the list index.
            SetChildAlongAxis(child, 0, startOffset.x + (m_CellSize.x + m_Spacing.x) * float(positionX), m_CellSize.x);
            SetChildAlongAxis(child, 1, startOffset.y + (m_CellSize.y + m_Spacing.y) * float(positionY), m_CellSize.y);
        }
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::RectOffset, System::Object, Serializable)
{
    // These four sides are the whole serialized state and the same four that equality compares;
    // the horizontal and vertical sums are exposed as methods.
    OSTREL_FIELD(m_Left, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Right, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Top, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Bottom, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(int32_t, int32_t, int32_t, int32_t))
    OSTREL_METHODS(get_left, set_left, get_right, set_right, get_top, set_top, get_bottom, set_bottom,
        get_horizontal, get_vertical)
    OSTREL_OVERRIDES(Equals, GetHashCode)
}

// The tracker stores its masks as plain integers, and the layout code passes numeric literals
// instead of these names.
OSTREL_ENUM(LudexEngine::UI::DrivenTransformProperties)
{
    OSTREL_ENUM_VALUES(None, AnchoredPositionX, AnchoredPositionY, Anchors, SizeDeltaX, SizeDeltaY)
}

// Not marked Serializable, unlike RectOffset; its lists are refilled by each placement pass.
OSTREL_CLASS(LudexEngine::UI::DrivenRectTransformTracker, System::Object)
{
    OSTREL_FIELD(m_Rects, Private)
    OSTREL_FIELD(m_Masks, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(Add, Clear, DrivenOf, get_Count)
}

// The order matters: GetAlignmentOnAxis gets column and row by dividing the value by 3, so the
// names must stay in rows of three from the upper left.
OSTREL_ENUM(LudexEngine::UI::TextAnchor)
{
    OSTREL_ENUM_VALUES(UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft,
        LowerCenter, LowerRight)
}

// Only the padding and the child alignment are saved. The cached rect, tracker, totals and child
// list are marked NotSerialized because layout passes produce them again. Overloaded methods are
// registered with their full signatures, since the name alone would be ambiguous.
OSTREL_CLASS(LudexEngine::UI::LayoutGroup, LudexEngine::EventSystems::UiBehaviour, Abstract)
{
    OSTREL_ATTRIBUTE(LudexEngine::DisallowMultipleComponent)
    OSTREL_ATTRIBUTE(LudexEngine::ExecuteAlways)
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::RectTransform>())
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutElement)
    OSTREL_IMPLEMENTS(LudexEngine::UI::ILayoutGroup)
    OSTREL_FIELD(m_Padding, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ChildAlignment, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Rect, Private | NotSerialized)
    OSTREL_FIELD(m_Tracker, Protected | NotSerialized)
    OSTREL_FIELD(m_TotalMinSize, Private | NotSerialized)
    OSTREL_FIELD(m_TotalPreferredSize, Private | NotSerialized)
    OSTREL_FIELD(m_TotalFlexibleSize, Private | NotSerialized)
    OSTREL_FIELD(m_RectChildren, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_VIRTUALS(CalculateHorizontalInput, CalculateVerticalInput, ApplyHorizontalLayout, ApplyVerticalLayout,
        GetMinWidth, GetPreferredWidth, GetFlexibleWidth, GetMinHeight, GetPreferredHeight, GetFlexibleHeight,
        GetLayoutPriority)
    OSTREL_METHODS(get_padding, set_padding, get_childAlignment, set_childAlignment, get_rectTransform,
        get_rectChildren, get_tracker, CollectRectChildren, GetTotalMinSize, GetTotalPreferredSize,
        GetTotalFlexibleSize, GetStartOffset, GetAlignmentOnAxis, SetLayoutInputForAxis, IsRootLayoutGroup, SetDirty,
        DelayedSetDirty)
    OSTREL_OVERLOAD(SetChildAlongAxis, void(LudexEngine::RectTransform*, int32_t, float))
    OSTREL_OVERLOAD(SetChildAlongAxis, void(LudexEngine::RectTransform*, int32_t, float, float))
    OSTREL_OVERLOAD(SetChildAlongAxisWithScale, void(LudexEngine::RectTransform*, int32_t, float, float))
    OSTREL_OVERLOAD(SetChildAlongAxisWithScale, void(LudexEngine::RectTransform*, int32_t, float, float, float))
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnDidApplyAnimationProperties, Protected)
    OSTREL_METHOD(OnRectTransformDimensionsChange, Protected)
    OSTREL_METHOD(OnTransformChildrenChanged, Protected)
}

// All seven settings are serialized, so loaded values can replace the defaults given in the
// constructor step.
OSTREL_CLASS(LudexEngine::UI::HorizontalOrVerticalLayoutGroup, LudexEngine::UI::LayoutGroup, Abstract)
{
    OSTREL_ATTRIBUTE(LudexEngine::ExecuteAlways)
    OSTREL_FIELD(m_Spacing, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ChildForceExpandWidth, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ChildForceExpandHeight, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ChildControlWidth, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ChildControlHeight, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ChildScaleWidth, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ChildScaleHeight, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_spacing, set_spacing, get_childForceExpandWidth, set_childForceExpandWidth,
        get_childForceExpandHeight, set_childForceExpandHeight, get_childControlWidth, set_childControlWidth,
        get_childControlHeight, set_childControlHeight, get_childScaleWidth, set_childScaleWidth,
        get_childScaleHeight, set_childScaleHeight, CalcAlongAxis, SetChildrenAlongAxis, GetChildSizes)
}

// Adds no fields of its own; it differs from its base only in the four overridden layout steps.
OSTREL_CLASS(LudexEngine::UI::HorizontalLayoutGroup, LudexEngine::UI::HorizontalOrVerticalLayoutGroup)
{
    OSTREL_CTOR()
    OSTREL_OVERRIDES(CalculateHorizontalInput, CalculateVerticalInput, ApplyHorizontalLayout, ApplyVerticalLayout)
}

OSTREL_CLASS(LudexEngine::UI::VerticalLayoutGroup, LudexEngine::UI::HorizontalOrVerticalLayoutGroup)
{
    OSTREL_CTOR()
    OSTREL_OVERRIDES(CalculateHorizontalInput, CalculateVerticalInput, ApplyHorizontalLayout, ApplyVerticalLayout)
}

// SetCellsAlongAxis takes the value apart with remainder and division by 2, so left and right must
// alternate and the upper pair must come first.
OSTREL_ENUM(LudexEngine::UI::GridLayoutGroup::Corner)
{
    OSTREL_ENUM_VALUES(UpperLeft, UpperRight, LowerLeft, LowerRight)
}

OSTREL_ENUM(LudexEngine::UI::GridLayoutGroup::Axis)
{
    OSTREL_ENUM_VALUES(Horizontal, Vertical)
}

// Flexible is the case handled by the final else branch in the grid's calculations; there the
// constraint count has no influence.
OSTREL_ENUM(LudexEngine::UI::GridLayoutGroup::Constraint)
{
    OSTREL_ENUM_VALUES(Flexible, FixedColumnCount, FixedRowCount)
}

// The six settings are serialized, while cell counts and positions are worked out again in each
// pass and not stored.
OSTREL_CLASS(LudexEngine::UI::GridLayoutGroup, LudexEngine::UI::LayoutGroup)
{
    OSTREL_FIELD(m_StartCorner, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_StartAxis, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CellSize, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Spacing, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Constraint, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ConstraintCount, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_CTOR()
    OSTREL_METHODS(get_startCorner, set_startCorner, get_startAxis, set_startAxis, get_cellSize, set_cellSize,
        get_spacing, set_spacing, get_constraint, set_constraint, get_constraintCount, set_constraintCount,
        SetCellsAlongAxis)
    OSTREL_OVERRIDES(CalculateHorizontalInput, CalculateVerticalInput, ApplyHorizontalLayout, ApplyVerticalLayout)
}
