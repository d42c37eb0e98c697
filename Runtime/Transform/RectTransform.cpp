/*
 * Keeps two descriptions of an interface rectangle in step: the layout values on one side, the
 * transform's local position and a cached rectangle on the other. A layout setter first absorbs
 * pending transform moves, stores its value, then recomputes position and rectangle and, if the
 * rectangle changed, the child rectangles. In the other direction, a move made through the
 * transform leaves a change bit in the hierarchy, which a later read, setter call or global pass
 * converts into an anchored position. InitializeClass has to run first, because without a
 * registered change system no pending move is collected.
 */
#include "Runtime/Transform/RectTransform.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace UI
{
    LUDEX_IMPLEMENT_CLASS_FULL(RectTransform, Transform, 224, "UI", &ProduceObjectOfType<RectTransform>, false, true,
        &RectTransform::InitializeClass, nullptr, &RectTransform::CleanupClass)
    LUDEX_IMPLEMENT_OBJECT_SERIALIZE(RectTransform)
}

namespace
{
    // Nested RectTransform operations; only the outermost one applies pending transform moves.
    int32_t gRectTransformUpdateDepth = 0;
    // Ids given out by the two change dispatches. A negative id means not registered, and the code
    // that looks for pending moves tests for that first.
    int32_t s_TransformChangeSystem = -1;
    int32_t s_ParentHierarchyChangeSystem = -1;
    UI::RectTransform::ReapplyDrivenPropertiesCallback s_ReapplyCallback = nullptr;
    UI::RectTransform::NativeSizeCallback s_NativeSizeCallback = nullptr;

    // Tied to the scope so that early returns also restore the depth. Entry points open it before
    // calling ApplyPendingTransformChanges, so the outermost call sees depth 1 and a nested one 2
    // or more.
    struct DepthScope
    {
        DepthScope() { ++gRectTransformUpdateDepth; }
        ~DepthScope() { --gRectTransformUpdateDepth; }
    };

    uint64_t OwnSystemMask()
    {
        // Id 3, for example, gives mask 8. Without a registration the mask is 0, so a position
        // write excludes no system.
        return s_TransformChangeSystem >= 0 ? uint64_t(1) << s_TransformChangeSystem : 0;
    }

    // Within 10 units in the last place; floats of different sign only when they compare equal.
    bool AlmostEqualUlps(float a, float b)
    {
        uint32_t ia, ib;
        std::memcpy(&ia, &a, 4);
        std::memcpy(&ib, &b, 4);
        // +0 and -0 have distant bit patterns, so differing signs need the ordinary comparison,
        // which treats the two zeros as equal.
        if ((ia ^ ib) & 0x80000000u)
            return a == b;
        // Without the sign, neighbouring floats have neighbouring integer patterns, so the
        // difference counts representable steps. Just above 1.0 a step is about 1.2e-7, so ten
        // steps allow about 1.2e-6.
        const int64_t distance = int64_t(ia & 0x7FFFFFFFu) - int64_t(ib & 0x7FFFFFFFu);
        return std::llabs(distance) <= 10;
    }

    UI::RectTransform* AsRect(Transform* t)
    {
        return dynamic_ludex_cast<UI::RectTransform>(t);
    }

    void OnBeforeParentChanged(void*, int32_t, MessageArgument&)
    {
        // An anchored position is measured from anchors in the parent's rectangle, so pending
        // moves have to be converted while the old parent is still in place.
        UI::RectTransform::ApplyAllPendingTransformChanges();
    }

    struct SerializedVector2
    {
        LUDEX_DECLARE_SERIALIZE(Vector2f)
        float x, y;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(x, "x");
            transfer.Transfer(y, "y");
        }
    };

    template<class TransferFunction>
    void TransferVector2(TransferFunction& transfer, Vector2f& v, const char* name)
    {
        // The value passes through a temporary and is copied back only when the transfer reads;
        // writing leaves v alone.
        SerializedVector2 s{v.x, v.y};
        transfer.Transfer(s, name);
        if constexpr (TransferFunction::kIsReading)
            v = Vector2f(s.x, s.y);
    }
}

namespace UI
{
    RectTransform::RectTransform(MemLabelId label, ObjectCreationMode mode)
        : Transform(label, mode)
        , m_CachedRect(0.0f, 0.0f, 0.0f, 0.0f)
        , m_AnchorMin(0.5f, 0.5f)
        , m_AnchorMax(0.5f, 0.5f)
        , m_AnchoredPosition(0.0f, 0.0f)
        , m_SizeDelta(100.0f, 100.0f)
        , m_Pivot(0.5f, 0.5f)
        , m_InAwakeFromLoad(false)
        , m_RectDirty(true)
    {
    }

    RectTransform::~RectTransform() {}

    void RectTransform::InitializeClass()
    {
        // The first system watches translation, from which anchored positions are derived. The
        // second calls back after a parent change to recompute the layout, while the message
        // callback below runs before the change to absorb moves under the old parent.
        if (s_TransformChangeSystem < 0)
            s_TransformChangeSystem = GetTransformChangeDispatch().RegisterSystemForClass(
                "gRectTransformGlobalTChangeSystem", TypeOf<RectTransform>(), 1u << kInterestTranslation);
        if (s_ParentHierarchyChangeSystem < 0)
            s_ParentHierarchyChangeSystem = GetTransformHierarchyChangeDispatch().RegisterSystemForClass(
                "gRectTransformParentHierarchyChangeSystem", TypeOf<RectTransform>(), kHierarchyEventParentChanged,
                &OnParentHierarchyChanged);
        GetMessageHandler().RegisterMessageCallback(TypeOf<RectTransform>(), kOnBeforeTransformParentChanged,
            &OnBeforeParentChanged, nullptr);
        RectTransformAnimationBinding::Initialize();
    }

    void RectTransform::CleanupClass()
    {
        RectTransformAnimationBinding::Cleanup();
        GetTransformChangeDispatch().UnregisterSystem(s_TransformChangeSystem);
        GetTransformHierarchyChangeDispatch().UnregisterSystem(s_ParentHierarchyChangeSystem);
    }

    int32_t RectTransform::GetTransformChangeSystem()
    {
        return s_TransformChangeSystem;
    }
    int32_t RectTransform::GetParentHierarchyChangeSystem()
    {
        return s_ParentHierarchyChangeSystem;
    }

    void RectTransform::SetReapplyDrivenPropertiesCallback(ReapplyDrivenPropertiesCallback callback)
    {
        s_ReapplyCallback = callback;
    }
    RectTransform::ReapplyDrivenPropertiesCallback RectTransform::GetReapplyDrivenPropertiesCallback()
    {
        return s_ReapplyCallback;
    }
    void RectTransform::SetNativeSizeCallback(NativeSizeCallback callback)
    {
        s_NativeSizeCallback = callback;
    }

    void RectTransform::SendReapplyDrivenProperties()
    {
        if (s_ReapplyCallback)
            s_ReapplyCallback(*this);
    }

    RectTransform::Anchors RectTransform::CalculateAnchorPoints()
    {
        // Without a rectangle as parent, both anchor points fall on the origin whatever their
        // fractions, so the anchored position equals the local x and y.
        Rectf p(0.0f, 0.0f, 0.0f, 0.0f);
        if (RectTransform* parent = AsRect(GetParent()))
        {
            // The parent has to be current before its rectangle is read. UpdateRect clears its
            // dirty flag before the children are visited, so the walk coming back to this object
            // does not enter the parent again.
            if (parent->m_RectDirty)
                parent->UpdateRectAndChildren(false);
            p = parent->m_CachedRect;
        }
        Anchors a;
        // Anchors are fractions of the parent's rectangle. In (-100, -50, 200, 100) the fractions
        // (0.25, 1) give the point (-100 + 200 * 0.25, -50 + 100 * 1) = (-50, 50).
        a.min = Vector2f(p.x + p.width * m_AnchorMin.x, p.y + p.height * m_AnchorMin.y);
        a.max = Vector2f(p.x + p.width * m_AnchorMax.x, p.y + p.height * m_AnchorMax.y);
        return a;
    }

    Vector2f RectTransform::CalculatePivotPosition(const Anchors& a) const
    {
        // This is where the local position belongs. With anchor points at x -100 and 100, pivot
        // 0.5 and anchored x 4, it is -100 + 4 + 200 * 0.5 = 4.
        return Vector2f(a.min.x + m_AnchoredPosition.x + (a.max.x - a.min.x) * m_Pivot.x,
            a.min.y + m_AnchoredPosition.y + (a.max.y - a.min.y) * m_Pivot.y);
    }

    Rectf RectTransform::CalculateRectInParentSpace(const Anchors& a) const
    {
        // The left edge is the pivot position minus width times pivot; the anchor span cancels
        // out, leaving the size delta in the product. With anchor points -100 and 100, size delta
        // -20, pivot 0.5 and anchored x 4, the edge is -100 + 4 + 10 = -86 and the width 180.
        return Rectf(a.min.x + m_AnchoredPosition.x - m_SizeDelta.x * m_Pivot.x,
            a.min.y + m_AnchoredPosition.y - m_SizeDelta.y * m_Pivot.y, m_SizeDelta.x + (a.max.x - a.min.x),
            m_SizeDelta.y + (a.max.y - a.min.y));
    }

    uint32_t RectTransform::UpdateRect()
    {
        uint32_t result = 0;
        const Anchors a = CalculateAnchorPoints();
        const Vector2f pivot = CalculatePivotPosition(a);
        const Vector3f local = GetLocalPosition();
        if (pivot.x != local.x || pivot.y != local.y)
        {
            // The layout does not decide z, so the old value is kept. The own system is excluded
            // because this position comes from the layout; marked, it would later be taken for an
            // outside move.
            SetLocalPositionExcluding(TransformFloat4(pivot.x, pivot.y, local.z, 0.0f), OwnSystemMask());
            QueueChanges();
            result |= 1;
        }
        const float width = m_SizeDelta.x + (a.max.x - a.min.x);
        const float height = m_SizeDelta.y + (a.max.y - a.min.y);
        // Relative to the pivot, so a new pivot changes the rectangle even at constant size: a
        // width of 100 starts at 0 with pivot 0 and at -50 with pivot 0.5.
        const Rectf rect(-width * m_Pivot.x, -height * m_Pivot.y, width, height);
        if (rect.x != m_CachedRect.x || rect.y != m_CachedRect.y || rect.width != m_CachedRect.width ||
            rect.height != m_CachedRect.height)
        {
            m_CachedRect = rect;
            result |= 2;
        }
        m_RectDirty = false;
        return result;
    }

    void RectTransform::UpdateRectAndChildren(bool sendMessages)
    {
        // Children depend on the rectangle, not on where it sits in its parent, so a pure move
        // ends here without messages.
        if ((UpdateRect() & 2) == 0)
            return;
        const TransformComList& children = GetChildren();
        // Rectangles below a plain transform are skipped with it: they see their parent as empty,
        // so this size cannot affect them.
        for (size_t i = 0; i < children.size(); ++i)
            if (RectTransform* child = AsRect(children[i]))
                child->UpdateRectAndChildren(sendMessages);
        // Sent after the recursion, so a handler finds the child rectangles already laid out.
        if (sendMessages)
        {
            MessageArgument argument;
            SendMessageAny(kOnRectTransformDimensionsChange, argument);
        }
    }

    const Rectf& RectTransform::GetRect()
    {
        DepthScope depth;
        // Has to precede the recompute, which would otherwise overwrite a moved local position
        // with one from the old anchored position.
        ApplyPendingTransformChanges(true);
        if (m_RectDirty)
            UpdateRectAndChildren(false);
        return m_CachedRect;
    }

    const Vector2f& RectTransform::GetAnchoredPosition()
    {
        DepthScope depth;
        ApplyPendingTransformChanges(true);
        return m_AnchoredPosition;
    }

    bool RectTransform::SetLayoutValue(Vector2f& field, const Vector2f& value)
    {
        DepthScope depth;
        // Pending moves may change the very field being set, and the recompute below would undo
        // them if they were still unconverted.
        ApplyPendingTransformChanges(true);
        // An ignored value is not stored, so tiny steps in a row are measured from the last stored
        // value and take effect once their sum passes the tolerance.
        if (AlmostEqualUlps(field.x, value.x) && AlmostEqualUlps(field.y, value.y))
            return false;
        field = value;
        UpdateRectAndChildren(true);
        return true;
    }

    bool RectTransform::SetAnchorMin(const Vector2f& value)
    {
        return SetLayoutValue(m_AnchorMin, value);
    }
    bool RectTransform::SetAnchorMax(const Vector2f& value)
    {
        return SetLayoutValue(m_AnchorMax, value);
    }
    bool RectTransform::SetAnchoredPosition(const Vector2f& value)
    {
        return SetLayoutValue(m_AnchoredPosition, value);
    }
    bool RectTransform::SetSizeDelta(const Vector2f& value)
    {
        return SetLayoutValue(m_SizeDelta, value);
    }
    bool RectTransform::SetPivot(const Vector2f& value)
    {
        return SetLayoutValue(m_Pivot, value);
    }

    void RectTransform::ApplyPendingTransformChanges(bool throughSetter)
    {
        // At depth 2 or more an outer operation is still running, so a nested read gets the stored
        // values instead of starting a walk in the middle of it.
        if (gRectTransformUpdateDepth > 1 || !HasHierarchy() || s_TransformChangeSystem < 0)
            return;
        const TransformAccess access = GetTransformAccess();
        TransformHierarchy& h = *access.hierarchy;
        const uint64_t bit = OwnSystemMask();
        int32_t start = access.index;
        // Climbs while the direct parent is marked too, so that a moved parent is converted before
        // its children. The climb ends at the first unmarked parent.
        while (h.parentIndex[start] != -1 && (h.changedSystems[h.parentIndex[start]] & bit) != 0)
            start = h.parentIndex[start];
        const int32_t n = h.subtreeSize[start];
        int32_t e = start;
        for (int32_t k = 0; k < n; ++k, e = h.nextInOrder[e])
        {
            const bool wasSet = (h.changedSystems[e] & bit) != 0;
            // Cleared before the conversion and for plain transforms as well, so one mark is
            // handled once.
            h.changedSystems[e] &= ~bit;
            Transform* owner = h.owners[e];
            if (wasSet && owner && owner->GetType() == TypeOf<RectTransform>())
                static_cast<RectTransform*>(owner)->UpdateAnchoredPositionFromLocalPosition(throughSetter);
        }
        QueueChanges();
    }

    void RectTransform::UpdateAnchoredPositionFromLocalPosition(bool throughSetter)
    {
        // During an awake the loaded layout has priority: the local position is set from it first,
        // so the conversion below yields the stored anchored position again.
        if (m_InAwakeFromLoad)
        {
            const Vector2f pivot = CalculatePivotPosition(CalculateAnchorPoints());
            SetLocalPositionExcluding(TransformFloat4(pivot.x, pivot.y, GetLocalPosition().z, 0.0f), OwnSystemMask());
            m_InAwakeFromLoad = false;
        }
        const Anchors a = CalculateAnchorPoints();
        const Vector3f local = GetLocalPosition();
        // Solves CalculatePivotPosition for the anchored position. Local x 40 with anchor points
        // -50 and 0 and pivot 0.5 gives 40 - (-50 + 25) = 65.
        const Vector2f anchored(local.x - (a.min.x + (a.max.x - a.min.x) * m_Pivot.x),
            local.y - (a.min.y + (a.max.y - a.min.y) * m_Pivot.y));
        if (throughSetter)
            SetAnchoredPosition(anchored);
        else
            m_AnchoredPosition = anchored;
    }

    void RectTransform::ApplyAllPendingTransformChanges()
    {
        if (s_TransformChangeSystem < 0)
            return;
        dynamic_array<TransformAccess> changed(kMemTempAlloc);
        GetTransformChangeDispatch().GetChangedTransforms(s_TransformChangeSystem, changed);
        for (const TransformAccess& a : changed)
        {
            RectTransform* rect = AsRect(a.hierarchy->owners[a.index]);
            if (!rect)
                continue;
            rect->UpdateAnchoredPositionFromLocalPosition(true);
            rect->QueueChanges();
        }
    }

    void RectTransform::SaveStateBeforeReparent(Vector3f& worldPosition, Vector2f& size)
    {
        DepthScope depth;
        ApplyPendingTransformChanges(true);
        // Has to run under the old parent. The computed size is saved because the same size delta
        // can mean another size under a new parent.
        const Rectf& rect = GetRect();
        size = Vector2f(rect.width, rect.height);
        worldPosition = GetPosition();
    }

    void RectTransform::RestoreStateAfterReparent(const Vector3f& worldPosition, const Vector2f& size,
        bool sendMessages)
    {
        DepthScope depth;
        // The size lost or gained under the new parent goes into the size delta. Width 180 with
        // delta -20, stretched over a parent 400 wide, comes out as 380, so the delta becomes -20
        // + 180 - 380 = -220.
        const Rectf inParent = CalculateRectInParentSpace(CalculateAnchorPoints());
        m_SizeDelta.x += size.x - inParent.width;
        m_SizeDelta.y += size.y - inParent.height;
        // Places the pivot by the new parent and size, so that the difference taken next is
        // exactly what the anchored position still has to make up.
        UpdateRect();
        const Vector3f delta = worldPosition - GetPosition();
        const Matrix4x4f m = GetParent() ? GetParent()->GetWorldToLocalMatrix() : GetWorldToLocalMatrix();
        const Vector3f local = m.MultiplyVector3(delta);
        m_AnchoredPosition.x += local.x;
        m_AnchoredPosition.y += local.y;
        UpdateRectAndChildren(sendMessages);
    }

    void RectTransform::OnParentHierarchyChanged(const TransformAccess* accesses, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            RectTransform* rect = AsRect(accesses[i].hierarchy->owners[accesses[i].index]);
            if (!rect)
                continue;
            DepthScope depth;
            rect->UpdateRectAndChildren(true);
        }
    }

    void RectTransform::AwakeFromLoad(int32_t awakeMode)
    {
        Super::AwakeFromLoad(awakeMode);
        DepthScope depth;
        // With bit 8 outside moves win: they become the anchored position before the recompute can
        // overwrite them.
        if (awakeMode & 8)
            ApplyPendingTransformChanges(true);
        // 13 combines the bits 1, 4 and 8. Mode 16 has none of them and counts as plain, with
        // messages and reapplication; mode 4 brings neither, mode 8 alone only the reapplication.
        const bool plain = (awakeMode & 13) == 0;
        m_InAwakeFromLoad = true;
        UpdateRectAndChildren(plain);
        m_InAwakeFromLoad = false;
        if (awakeMode == 8 || plain)
            SendReapplyDrivenProperties();
    }

    void RectTransform::Deactivate(int32_t deactivateMode)
    {
        Super::Deactivate(deactivateMode);
        if (deactivateMode == 1)
        {
            MessageArgument argument;
            SendTransformMessage(kOnRectTransformRemoved, argument);
        }
        SendReapplyDrivenProperties();
    }

    void RectTransform::Reset()
    {
        Super::Reset();
        m_AnchorMin = m_AnchorMax = Vector2f(0.5f, 0.5f);
        m_SizeDelta = Vector2f(100.0f, 100.0f);
        m_Pivot = Vector2f(0.5f, 0.5f);
        m_AnchoredPosition = Vector2f(0.0f, 0.0f);
        m_RectDirty = true;
    }

    void RectTransform::ResetLayout()
    {
        Super::ResetLayout();
        m_AnchorMin = m_AnchorMax = Vector2f(0.5f, 0.5f);
        m_SizeDelta = Vector2f(100.0f, 100.0f);
        m_Pivot = Vector2f(0.5f, 0.5f);
        // The anchored position is not assigned here, unlike in Reset.
        m_RectDirty = true;
        // Comes last, since the callback may replace the default size and pivot set above.
        ResetOnCreate();
    }

    void RectTransform::ResetOnCreate()
    {
        Super::ResetOnCreate();
        if (s_NativeSizeCallback)
            s_NativeSizeCallback(*this);
    }

    template<class TransferFunction>
    void RectTransform::Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        // The order of these calls is the field order of the streamed form, and the names identify
        // the fields to a converting reader, so both matter for stored data.
        TransferVector2(transfer, m_AnchorMin, "m_AnchorMin");
        TransferVector2(transfer, m_AnchorMax, "m_AnchorMax");
        TransferVector2(transfer, m_AnchoredPosition, "m_AnchoredPosition");
        TransferVector2(transfer, m_SizeDelta, "m_SizeDelta");
        TransferVector2(transfer, m_Pivot, "m_Pivot");
        // The rectangle is not stored, so it has to be recomputed from the values just read.
        if constexpr (TransferFunction::kIsReading)
            m_RectDirty = true;
    }

    LUDEX_INSTANTIATE_TEMPLATE_TRANSFER(RectTransform)
}
