// The maskable graphic, Mask, the stencil material cache and the stencil half of MaskUtilities.
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiMasking.h"
#include "Managed/LudexEngine.UI/UiObsolete.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"

namespace LudexEngine::UI
{
    namespace
    {
        // The engine's own truth test rather than a pointer comparison: it is false for null and
        // also for an object that has been destroyed while a reference to it remains.
        bool IsLive(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // The shader properties and keyword the UI shaders share with the stencil copies.
        const char* const kStencilProperties[] = {"_Stencil", "_StencilOp", "_StencilComp", "_StencilReadMask",
            "_StencilWriteMask", "_ColorMask"};
        // StencilMaterial::Add writes this property and switches the keyword below together, so
        // the two agree on a copy. Neither belongs to the required set above: a base material is
        // not rejected for lacking them.
        const char* const kAlphaClipProperty = "_UseUIAlphaClip";
        const char* const kAlphaClipKeyword = "UI_ALPHACLIP";
    }

    // ---- cull state event ---------------------------------------------------------------------

    void CullStateChangedEvent::AddListener(Events::Generic::LudexEventCallback<bool>* call)
    {
        AddCall(ostrel::New<Events::Generic::InvokableCall<bool>>(call));
    }

    // Unpacks the callback into its target and method, since those two are what the base class
    // takes to find the stored call. The callback is dereferenced here, so null is raised as a
    // managed null reference first.
    void CullStateChangedEvent::RemoveListener(Events::Generic::LudexEventCallback<bool>* call)
    {
        if (call == nullptr)
            ostrel_aot_throw_null_reference();
        LudexEventBase::RemoveListener(call->_target.Get(), call->_method);
    }

    // Resolves a listener stored by name. The one-element type array restricts the lookup to a
    // method taking a single bool, matching the argument that Invoke passes.
    System::IntPtr CullStateChangedEvent::FindMethod_ImplImpl(System::String* name, System::Object* targetObj)
    {
        Events::TypeArray* types = Events::TypeArray::New(1);
        (*types)[0] = static_cast<System::Type*>(
            ostrel_api_type_object(ostrel_api_class_type(ostrel::ArgClassOf<bool>())));
        return GetValidMethodInfo(targetObj, name, types);
    }

    Events::InvokableCallBase* CullStateChangedEvent::GetDelegateImpl(System::Object* target,
        System::IntPtr theFunction)
    {
        return ostrel::New<Events::Generic::InvokableCall<bool>>(target, theFunction);
    }

    // Runs the prepared calls in list order, choosing the cheapest route for each entry: a typed
    // call gets the bool directly, a plain InvokableCall runs without the argument, and anything
    // else goes through the object array.
    void CullStateChangedEvent::Invoke(bool arg0)
    {
        Events::CallList::CallListItems* calls = PrepareInvoke();
        if (calls == nullptr)
            ostrel_aot_throw_null_reference();
        for (int32_t i = 0; i < calls->get_Count(); ++i)
        {
            Events::InvokableCallBase* entry = calls->get_Item(i);
            if (auto* typed = ostrel::As<Events::Generic::InvokableCall<bool>>(entry))
                typed->InvokeTyped(arg0);
            else if (auto* plain = ostrel::As<Events::InvokableCall>(entry))
                plain->InvokeNoArgs();
            else
            {
                // The argument array is created on first need and then reused by later
                // invocations, so slot 0 has to be refilled before the call.
                if (invokeArray.Get() == nullptr)
                    invokeArray = Events::ArgumentArray::New(1);
                (*invokeArray)[0] = Events::Generic::EventArgumentObject(arg0);
                entry->Invoke(invokeArray.Get());
            }
        }
    }

    // ---- maskable graphic ---------------------------------------------------------------------

    void MaskableGraphic::_ctor()
    {
        // The fields are set ahead of the base constructor, the order managed field initialisers
        // follow, so code reached from Graphic::_ctor already finds them filled.
        m_Maskable = true;
        m_OnCullStateChanged = ostrel::New<CullStateChangedEvent>();
        // Starting out stale makes the first ModifyMaterial measure the mask depth instead of
        // trusting the zero in m_StencilValue.
        m_ShouldRecalculateStencil = true;
        m_Corners = ostrel::Array<Vector3>::New(4);
        Graphic::_ctor();
    }

    // An unchanged value returns early and costs no material rebuild. A changed one also
    // invalidates the cached depth, because ModifyMaterial treats an unmaskable graphic as depth
    // 0.
    void MaskableGraphic::SetMaskable(bool value)
    {
        if (value == m_Maskable)
            return;
        m_Maskable = value;
        m_ShouldRecalculateStencil = true;
        SetMaterialDirty();
    }

    // Turns the number of enclosing masks into a stencil test. The depth is measured again only
    // when the flag is set, so whatever alters the masks above this graphic must set
    // m_ShouldRecalculateStencil as well as dirty the material; dirtying alone reuses the old
    // depth.
    Material* MaskableGraphic::ModifyMaterialImpl(Material* baseMaterial)
    {
        if (m_ShouldRecalculateStencil)
        {
            Transform* root = MaskUtilities::FindRootSortOverrideCanvas(get_transform());
            m_StencilValue = m_Maskable ? MaskUtilities::GetStencilDepth(get_transform(), root) : 0;
            m_ShouldRecalculateStencil = false;
        }
        // A graphic that carries an active Mask itself gets the base material back unchanged,
        // because Mask::ModifyMaterialImpl on the same object builds the stencil setup for it.
        Mask* mask = GetComponent<Mask>();
        if (m_StencilValue > 0 && (!IsLive(mask) || !mask->IsActive()))
        {
            // One bit is set for each enclosing mask. At depth 3 this is (1 << 3) - 1 = 7, so
            // pixels pass only where the low three stencil bits are all set. The Keep operation
            // and write mask 0 leave the buffer as the masks wrote it.
            const int32_t bits = (1 << m_StencilValue) - 1;
            Material* material = StencilMaterial::Add(baseMaterial, bits, StencilValues::kOpKeep,
                StencilValues::kCompareEqual, StencilValues::kColorWriteAll, bits, 0);
            // The old material is released after the new one is acquired. If both are the same
            // cache entry, its count goes 1, 2, 1; the reverse order would drop it to 0, destroy
            // the copy and build it again.
            StencilMaterial::Remove(m_MaskMaterial);
            m_MaskMaterial = material;
            return material;
        }
        return baseMaterial;
    }

    void MaskableGraphic::CullImpl(Rect clipRect, bool validRect)
    {
        // An invalid clip rectangle means nothing can be visible, so it culls without computing
        // the graphic's own rectangle. The comparison is made in root canvas space, so clipRect
        // has to be given in that space too. The final true allows rectangles with negative width
        // or height.
        const bool cull = !validRect || !clipRect.Overlaps(GetRootCanvasRect(), true);
        UpdateCull(cull);
    }

    // Clipping has to be switched off explicitly for an invalid rectangle; otherwise the renderer
    // would go on using the last one it was given.
    void MaskableGraphic::SetClipRectImpl(Rect clipRect, bool validRect)
    {
        CanvasRenderer* renderer = GetCanvasRenderer();
        if (!IsLive(renderer))
            return;
        if (validRect)
            renderer->EnableRectClipping(clipRect);
        else
            renderer->DisableRectClipping();
    }

    // Called through IMaskable when a mask higher up changes. It gives the cached material back at
    // once and leaves the new depth to be computed in the next ModifyMaterial, so several
    // notifications in a row cost no repeated hierarchy walks.
    void MaskableGraphic::RecalculateMasking()
    {
        StencilMaterial::Remove(m_MaskMaterial);
        m_MaskMaterial = nullptr;
        m_ShouldRecalculateStencil = true;
        SetMaterialDirty();
    }

    // Computes the axis-aligned bounds of the graphic in the root canvas's local space, reusing
    // m_Corners as scratch storage so that no array is allocated per call. Without a live canvas
    // the corners stay in world space.
    Rect MaskableGraphic::GetRootCanvasRect()
    {
        GetRectTransform()->FillWorldCorners(m_Corners);
        Canvas* canvas = GetCanvas();
        if (IsLive(canvas))
        {
            const Matrix4x4 toLocal = canvas->get_rootCanvas()->get_transform()->get_worldToLocalMatrix();
            for (int32_t i = 0; i < 4; ++i)
                (*m_Corners)[i] = toLocal.MultiplyPoint((*m_Corners)[i]);
        }
        // Bounds start from corner 0 rather than from zero, which would stretch a rectangle lying
        // away from the origin. A rotated square with corners (1,0), (0,1), (1,2) and (2,1) gives
        // min (0,0), max (2,2) and so a 2 by 2 rectangle at the origin.
        Vector2 min{(*m_Corners)[0].x, (*m_Corners)[0].y};
        Vector2 max = min;
        for (int32_t i = 1; i < 4; ++i)
        {
            const Vector3 c = (*m_Corners)[i];
            min.x = std::min(min.x, c.x);
            min.y = std::min(min.y, c.y);
            max.x = std::max(max.x, c.x);
            max.y = std::max(max.y, c.y);
        }
        return Rect{min.x, min.y, max.x - min.x, max.y - min.y};
    }

    // Acts on changes only, so listeners are not called again while the state stays the same. The
    // renderer is updated before the event fires, which lets a listener that reads the cull flag
    // see the new value.
    void MaskableGraphic::UpdateCull(bool cull)
    {
        CanvasRenderer* renderer = GetCanvasRenderer();
        if (!IsLive(renderer) || renderer->get_cull() == cull)
            return;
        renderer->set_cull(cull);
        UISystemProfilerApi::AddMarker(ostrel::NewString("MaskableGraphic.CullingChanged"), this);
        m_OnCullStateChanged->Invoke(cull);
        OnCullingChanged();
    }

    // Moves this graphic from its old rect mask to the one that now applies. An unmaskable or
    // inactive graphic resolves to no parent, so the same method also serves to unregister it.
    void MaskableGraphic::UpdateClipParent()
    {
        RectMask2D* newParent = m_Maskable && IsActive()
            ? MaskUtilities::GetRectMaskForClippable(ostrel::As<IClippable>(this))
            : nullptr;
        // The old mask is left when it differs from the new one, and also when it is the same mask
        // but no longer active.
        if (IsLive(m_ParentMask) && (m_ParentMask.Get() != newParent || !IsLive(newParent) || !newParent->IsActive()))
        {
            m_ParentMask->RemoveClippable(ostrel::As<IClippable>(this));
            // Culling set by the mask being left has to be undone here, since that mask will not
            // update this graphic again and it could stay hidden.
            UpdateCull(false);
        }
        if (IsLive(newParent) && newParent->IsActive())
            newParent->AddClippable(ostrel::As<IClippable>(this));
        m_ParentMask = newParent;
    }

    void MaskableGraphic::OnEnable()
    {
        Graphic::OnEnable();
        m_ShouldRecalculateStencil = true;
        UpdateClipParent();
        SetMaterialDirty();
        // GetStencilDepth counts a mask only while its graphic is active. Enabling this graphic
        // can therefore raise the depth of everything below it, even though the Mask component
        // itself did not change.
        if (IsLive(GetComponent<Mask>()))
            MaskUtilities::NotifyStencilStateChanged(this);
    }

    void MaskableGraphic::OnDisable()
    {
        Graphic::OnDisable();
        m_ShouldRecalculateStencil = true;
        SetMaterialDirty();
        // With the graphic no longer active, this finds no new parent, unregisters from the
        // current rect mask and lifts its culling.
        UpdateClipParent();
        // Gives back this graphic's share of the cached material, then clears the field so that a
        // later Remove cannot lower the count a second time.
        StencilMaterial::Remove(m_MaskMaterial);
        m_MaskMaterial = nullptr;
        if (IsLive(GetComponent<Mask>()))
            MaskUtilities::NotifyStencilStateChanged(this);
    }

    void MaskableGraphic::OnTransformParentChanged()
    {
        Graphic::OnTransformParentChanged();
        // A disabled graphic can skip this work, because OnEnable performs the same three steps
        // when it comes back.
        if (!get_isActiveAndEnabled())
            return;
        m_ShouldRecalculateStencil = true;
        UpdateClipParent();
        SetMaterialDirty();
    }

    void MaskableGraphic::OnCanvasHierarchyChanged()
    {
        Graphic::OnCanvasHierarchyChanged();
        if (!get_isActiveAndEnabled())
            return;
        // A changed canvas can move the point where the depth count stops, for instance when a
        // canvas in between starts overriding sorting, so the depth is stale although no mask
        // changed.
        m_ShouldRecalculateStencil = true;
        UpdateClipParent();
        SetMaterialDirty();
    }

    // ---- mask ---------------------------------------------------------------------------------

    void Mask::_ctor()
    {
        m_ShowMaskGraphic = true;
    }

    // The component is looked up on first use and cached. A lookup that found nothing is repeated
    // on the next call.
    RectTransform* Mask::GetRectTransform()
    {
        if (m_RectTransform.Get() == nullptr)
            m_RectTransform = GetComponent<RectTransform>();
        return m_RectTransform;
    }

    Graphic* Mask::GetGraphic()
    {
        if (m_Graphic.Get() == nullptr)
            m_Graphic = GetComponent<Graphic>();
        return m_Graphic;
    }

    // Visibility affects only the colour mask in this mask's own material. The stencil bits stay
    // the same, so the graphics below need no notification.
    void Mask::SetShowMaskGraphic(bool value)
    {
        if (m_ShowMaskGraphic == value)
            return;
        m_ShowMaskGraphic = value;
        if (IsLive(GetGraphic()))
            GetGraphic()->SetMaterialDirty();
    }

    // A mask needs a graphic because it is the drawing of that graphic which writes the stencil
    // bits. A true result also guarantees callers that GetGraphic returns a live object.
    bool Mask::MaskEnabledImpl()
    {
        return IsActive() && IsLive(GetGraphic());
    }

    // Filters raycasts by the rectangle, not by the drawn shape, so transparent parts of the
    // graphic inside it still accept hits. A disabled mask accepts every point and so blocks
    // nothing.
    bool Mask::AcceptsRaycastAtImpl(Vector2 screenPoint, Camera* eventCamera)
    {
        if (!get_isActiveAndEnabled())
            return true;
        return UIModule::RectTransformUtility::RectangleContainsScreenPoint(GetRectTransform(), screenPoint,
            eventCamera);
    }

    // Builds two materials from the base: one that adds this mask's stencil bit when its graphic
    // is drawn, and one that the renderer uses as pop material to take the bit away after the
    // children. Each nesting level owns one bit, and children test for the combined bits of their
    // ancestors.
    Material* Mask::ModifyMaterialImpl(Material* baseMaterial)
    {
        using namespace StencilValues;
        if (!MaskEnabled())
            return baseMaterial;
        Transform* root = MaskUtilities::FindRootSortOverrideCanvas(get_transform());
        const int32_t depth = MaskUtilities::GetStencilDepth(get_transform(), root);
        // The stencil buffer has eight bits, so depths 0 to 7 use bits 1 to 128, and depth 8 would
        // need 256. The base material is returned and the graphic draws unmasked.
        if (depth >= 8)
        {
            Debug::LogWarning(
                ostrel::NewString("A mask inside eight or more masks writes no stencil bit and has no effect."),
                get_gameObject());
            return baseMaterial;
        }
        const int32_t bit = 1 << depth;
        // Hiding the mask graphic suppresses its colour output only. It is still drawn, because
        // the stencil write depends on that.
        const int32_t colorMask = m_ShowMaskGraphic ? kColorWriteAll : kColorWriteNone;
        Material* unmaskMaterial = nullptr;
        if (bit == 1)
        {
            // An outermost mask has no ancestors to respect, so it writes 1 wherever it draws and
            // the pop material zeroes the same area. The short Add form supplies 255 for both the
            // read and the write mask.
            Material* maskMaterial = StencilMaterial::Add(baseMaterial, 1, kOpReplace, kCompareAlways, colorMask);
            StencilMaterial::Remove(m_MaskMaterial);
            m_MaskMaterial = maskMaterial;
            unmaskMaterial = StencilMaterial::Add(baseMaterial, 1, kOpZero, kCompareAlways, kColorWriteNone);
        }
        else
        {
            // A nested mask writes only inside its ancestors. At depth 2, bit is 4 and bit - 1 is
            // 3: the reference is 7, the read mask 3 limits the test to the two parent bits, and
            // where they are both set the write mask 7 stores 7.
            Material* maskMaterial = StencilMaterial::Add(baseMaterial, bit | (bit - 1), kOpReplace, kCompareEqual,
                colorMask, bit - 1, bit | (bit - 1));
            StencilMaterial::Remove(m_MaskMaterial);
            m_MaskMaterial = maskMaterial;
            if (CanvasRenderer* renderer = GetGraphic()->GetCanvasRenderer(); IsLive(renderer))
                renderer->set_hasPopInstruction(true);
            // The pop material restores the parents' state. For the depth 2 case the reference is
            // 3, compared under read mask 3 and written under write mask 7, so a stored 7 becomes
            // 3 again and bit 4 is cleared.
            unmaskMaterial = StencilMaterial::Add(baseMaterial, bit - 1, kOpReplace, kCompareEqual, kColorWriteNone,
                bit - 1, bit | (bit - 1));
        }
        StencilMaterial::Remove(m_UnmaskMaterial);
        m_UnmaskMaterial = unmaskMaterial;
        CanvasRenderer* renderer = GetGraphic()->GetCanvasRenderer();
        if (IsLive(renderer))
        {
            // The count comes first so that slot 0 exists by the time the material is assigned to
            // it.
            renderer->set_popMaterialCount(1);
            renderer->SetPopMaterial(m_UnmaskMaterial, 0);
        }
        return m_MaskMaterial;
    }

    // The graphic needs a new material to start writing its bit, and the graphics below need a new
    // depth. Dirtying covers the first and the notification the second, as NotifyBelow skips the
    // mask's own object.
    void Mask::OnEnable()
    {
        if (IsLive(GetGraphic()))
        {
            if (CanvasRenderer* renderer = GetGraphic()->GetCanvasRenderer(); IsLive(renderer))
                renderer->set_hasPopInstruction(true);
            GetGraphic()->SetMaterialDirty();
        }
        MaskUtilities::NotifyStencilStateChanged(this);
    }

    void Mask::OnDisable()
    {
        if (IsLive(GetGraphic()))
        {
            GetGraphic()->SetMaterialDirty();
            if (CanvasRenderer* renderer = GetGraphic()->GetCanvasRenderer(); IsLive(renderer))
            {
                // Without this the renderer would keep popping with a material that is released
                // just below.
                renderer->set_hasPopInstruction(false);
                renderer->set_popMaterialCount(0);
            }
        }
        StencilMaterial::Remove(m_MaskMaterial);
        m_MaskMaterial = nullptr;
        StencilMaterial::Remove(m_UnmaskMaterial);
        m_UnmaskMaterial = nullptr;
        MaskUtilities::NotifyStencilStateChanged(this);
    }

    // ---- stencil material cache ---------------------------------------------------------------

    void StencilMaterial::_cctor()
    {
        m_List = ostrel::New<List<StencilMaterialEntry*>>();
    }

    // The obsolete two-argument form creates nothing and returns null.
    Material* StencilMaterial::Add(Material*, int32_t)
    {
        return nullptr;
    }

    Material* StencilMaterial::Add(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction,
        int32_t colorWriteMask)
    {
        return Add(baseMat, stencilID, operation, compareFunction, colorWriteMask, 255, 255);
    }

    // Returns a shared, reference-counted copy of baseMat with the given stencil state. Each
    // successful call takes one reference that must be returned through Remove. On the early exits
    // the result is baseMat itself, with no reference taken.
    Material* StencilMaterial::Add(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction,
        int32_t colorWriteMask, int32_t readMask, int32_t writeMask)
    {
        // With no stencil reference and full colour output there is nothing to mask, so a copy
        // would only cost an extra draw batch.
        if ((stencilID <= 0 && colorWriteMask == StencilValues::kColorWriteAll) || !IsLive(baseMat))
            return baseMat;
        ostrel::ClassInit<StencilMaterial>();
        // The first missing property ends the attempt with a warning, and the material is then
        // drawn unmasked.
        for (const char* property : kStencilProperties)
            if (!baseMat->HasProperty(ostrel::NewString(property)))
            {
                const std::string text = "The material " + EventSystems::UiText::Utf8(baseMat->get_name()) +
                    " cannot be masked: its shader has no " + property + " property.";
                Debug::LogWarning(ostrel::NewString(text.c_str()), baseMat);
                return baseMat;
            }
        // An entry is shared only when the base and the six stencil settings match. Two graphics
        // at the same depth with one base material thus get one copy with count 2, which keeps
        // them batchable. The alpha clip flag needs no comparison, as it follows from the
        // operation and write mask.
        for (int32_t i = 0; i < m_List->get_Count(); ++i)
        {
            StencilMaterialEntry* entry = m_List->get_Item(i);
            if (LudexEngine::Object::op_Equality(entry->baseMat, baseMat) && entry->stencilId == stencilID &&
                entry->operation == operation && entry->compareFunction == compareFunction &&
                entry->readMask == readMask && entry->writeMask == writeMask && entry->colorMask == colorWriteMask)
            {
                ++entry->count;
                return entry->customMat;
            }
        }

        auto* entry = ostrel::New<StencilMaterialEntry>();
        entry->count = 1;
        entry->baseMat = baseMat;
        Material* copy = ostrel::New<Material>(baseMat);
        // This flag keeps the copy out of saved scenes and exempt from automatic unloading, so it
        // lives until Remove or ClearAll destroys it.
        copy->set_hideFlags(HideFlags::HideAndDontSave);
        entry->customMat = copy;
        entry->stencilId = stencilID;
        entry->operation = operation;
        entry->compareFunction = compareFunction;
        entry->readMask = readMask;
        entry->writeMask = writeMask;
        entry->colorMask = colorWriteMask;
        // Clipping is enabled for materials that change the stencil, since a discarded pixel
        // writes no stencil bits. A Mask's Replace with write mask 255 turns it on; a masked
        // graphic's Keep with write mask 0 leaves it off.
        entry->useAlphaClip = writeMask > 0 && operation != StencilValues::kOpKeep;

        const std::string name = "Stencil id " + std::to_string(stencilID) + ", op " + std::to_string(operation) +
            ", comp " + std::to_string(compareFunction) + ", write mask " + std::to_string(writeMask) + ", read mask " +
            std::to_string(readMask) + ", colour mask " + std::to_string(colorWriteMask) + ", alpha clip " +
            (entry->useAlphaClip ? "1" : "0") + " (" + EventSystems::UiText::Utf8(baseMat->get_name()) + ")";
        copy->set_name(ostrel::NewString(name.c_str()));
        // The order must match kStencilProperties, because the loop pairs the two arrays by index.
        const int32_t values[] = {stencilID, operation, compareFunction, readMask, writeMask, colorWriteMask};
        for (size_t i = 0; i < std::size(values); ++i)
            copy->SetInt(ostrel::NewString(kStencilProperties[i]), values[i]);
        copy->SetInt(ostrel::NewString(kAlphaClipProperty), entry->useAlphaClip ? 1 : 0);
        if (entry->useAlphaClip)
            copy->EnableKeyword(ostrel::NewString(kAlphaClipKeyword));
        else
            copy->DisableKeyword(ostrel::NewString(kAlphaClipKeyword));
        m_List->Add(entry);
        return copy;
    }

    // Returns one reference and destroys the copy when the last one is gone. Null is ignored, so
    // callers can pass a field that was never filled, and a material without an entry, such as a
    // base material that Add handed back, changes nothing.
    void StencilMaterial::Remove(Material* customMat)
    {
        if (customMat == nullptr)
            return;
        ostrel::ClassInit<StencilMaterial>();
        for (int32_t i = 0; i < m_List->get_Count(); ++i)
        {
            StencilMaterialEntry* entry = m_List->get_Item(i);
            if (!LudexEngine::Object::op_Equality(entry->customMat, customMat))
                continue;
            if (--entry->count == 0)
            {
                Misc::DestroyImmediate(entry->customMat);
                entry->baseMat = nullptr;
                // Removing during the loop is harmless to the index because the method returns
                // straight afterwards.
                m_List->RemoveAt(i);
            }
            return;
        }
    }

    // Destroys the copies whatever their counts, so a graphic still holding one must obtain a new
    // material through Add. A later Remove of an old copy finds no entry.
    void StencilMaterial::ClearAll()
    {
        ostrel::ClassInit<StencilMaterial>();
        for (int32_t i = 0; i < m_List->get_Count(); ++i)
        {
            StencilMaterialEntry* entry = m_List->get_Item(i);
            Misc::DestroyImmediate(entry->customMat);
            entry->baseMat = nullptr;
        }
        m_List->Clear();
    }

    // ---- mask utilities, stencil half ---------------------------------------------------------

    namespace
    {
        // Every interface-implementing component at or below the mask, except on the mask's own object.
        template<typename Interface, typename Call>
        void NotifyBelow(Component* mask, Call call)
        {
            PooledList<Component*> components;
            // Inactive objects are left out; a MaskableGraphic among them marks its depth stale in
            // its own OnEnable.
            mask->get_gameObject()->GetComponentsInChildren<Component>(false, components.list);
            GameObject* own = mask->get_gameObject();
            for (int32_t i = 0; i < components.list->get_Count(); ++i)
            {
                Component* component = components.list->get_Item(i);
                // Liveness is tested as each entry is reached, because an earlier callback may
                // have destroyed a component already in the list.
                if (!IsLive(component) || component->get_gameObject().Get() == own)
                    continue;
                if (auto* target = ostrel::As<Interface>(component))
                    call(target);
            }
        }
    }

    // Reaches the whole subtree rather than direct children, because a mask switching on or off
    // shifts the stencil depth of everything nested below it.
    void MaskUtilities::NotifyStencilStateChanged(Component* mask)
    {
        NotifyBelow<IMaskable>(mask, [](IMaskable* target) { target->RecalculateMasking(); });
    }

    void MaskUtilities::Notify2DMaskStateChanged(Component* mask)
    {
        NotifyBelow<IClippable>(mask, [](IClippable* target) { target->RecalculateClipping(); });
    }

    // Finds where mask counting ends. The search runs upward and stops at the first canvas that
    // overrides sorting; if none does, the last one examined, the topmost, is used. With no canvas
    // at all the result is null.
    Transform* MaskUtilities::FindRootSortOverrideCanvas(Transform* start)
    {
        PooledList<Canvas*> canvases;
        start->get_gameObject()->GetComponentsInParent<Canvas>(false, canvases.list);
        Canvas* canvas = nullptr;
        for (int32_t i = 0; i < canvases.list->get_Count(); ++i)
        {
            canvas = canvases.list->get_Item(i);
            if (canvas->get_overrideSorting())
                break;
        }
        return canvas != nullptr ? canvas->get_transform() : nullptr;
    }

    // Counts the masked ancestors up to and including stopAfter. For a canvas holding mask A, a
    // plain B inside it, mask D inside B and a graphic inside D, the graphic gets 2 and D gets 1.
    // A null stopAfter lets the walk continue to the top of the hierarchy.
    int32_t MaskUtilities::GetStencilDepth(Transform* transform, Transform* stopAfter)
    {
        int32_t depth = 0;
        // When the transform is itself the boundary, its ancestors lie outside the counted range
        // and must not contribute.
        if (transform == stopAfter)
            return depth;
        PooledList<Mask*> masks;
        // The walk starts at the parent, so a mask does not count itself; Mask::ModifyMaterialImpl
        // relies on that to pick its own bit.
        for (Transform* t = transform->GetParent(); IsLive(t); t = t->GetParent())
        {
            t->GetComponents<Mask>(masks.list);
            for (int32_t i = 0; i < masks.list->get_Count(); ++i)
            {
                Mask* mask = masks.list->get_Item(i);
                // MaskEnabled has to be tested before GetGraphic is dereferenced, as it
                // establishes that the graphic is alive.
                if (IsLive(mask) && mask->MaskEnabled() && mask->GetGraphic()->IsActive())
                {
                    ++depth;
                    // Several masks on one object share one graphic and therefore count as a
                    // single level.
                    break;
                }
            }
            if (t == stopAfter)
                break;
        }
        return depth;
    }
}

// clang-format off
OSTREL_INTERFACE(LudexEngine::UI::IMaskable)
{
    OSTREL_ABSTRACT(RecalculateMasking)
}

OSTREL_INTERFACE(LudexEngine::UI::IClippable)
{
    OSTREL_ABSTRACTS(GetGameObject, RecalculateClipping, GetRectTransform, Cull, SetClipRect)
}

OSTREL_INTERFACE(LudexEngine::UI::IClipper)
{
    OSTREL_ABSTRACT(PerformClipping)
}

OSTREL_CLASS(LudexEngine::UI::CullStateChangedEvent, LudexEngine::Events::LudexEventBase, Serializable)
{
    OSTREL_FIELD(invokeArray, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(AddListener, RemoveListener)
    OSTREL_OVERRIDES(FindMethod_Impl, GetDelegate)
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::UI::MaskableGraphic, LudexEngine::UI::Graphic, Abstract)
{
    // The three interfaces are the routes by which masks reach a graphic: NotifyBelow finds it
    // through IMaskable or IClippable. Of the fields, the maskable flag and the event are
    // serialized; stencil depth, material and parent mask are runtime state rebuilt after loading.
    OSTREL_IMPLEMENTS(LudexEngine::UI::IClippable)
    OSTREL_IMPLEMENTS(LudexEngine::UI::IMaskable)
    OSTREL_IMPLEMENTS(LudexEngine::UI::IMaterialModifier)
    OSTREL_FIELD(m_Maskable, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_OnCullStateChanged, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ShouldRecalculateStencil, Protected | NotSerialized)
    OSTREL_FIELD(m_StencilValue, Protected | NotSerialized)
    OSTREL_FIELD(m_MaskMaterial, Protected | NotSerialized)
    OSTREL_FIELD(m_ParentMask, Private | NotSerialized)
    OSTREL_FIELD(m_Corners, Private | NotSerialized | ReadOnly)
    OSTREL_CTOR()
    OSTREL_METHODS(GetOnCullStateChanged, SetOnCullStateChanged, GetMaskable, SetMaskable)
    OSTREL_VIRTUAL(ModifyMaterial)
    OSTREL_VIRTUAL(Cull)
    OSTREL_VIRTUAL(SetClipRect)
    OSTREL_METHODS(RecalculateClipping, RecalculateMasking, GetGameObject, GetRootCanvasRect)
    OSTREL_METHOD(UpdateCull, Private)
    OSTREL_METHOD(UpdateClipParent, Private)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
    OSTREL_METHOD(OnTransformParentChanged, Protected)
    OSTREL_METHOD(OnCanvasHierarchyChanged, Protected)
}

OSTREL_CLASS(LudexEngine::UI::Mask, LudexEngine::EventSystems::UiBehaviour)
{
    // Requiring a RectTransform ensures that AcceptsRaycastAt has a rectangle to test.
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent,
        attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::RectTransform>())
    OSTREL_IMPLEMENTS(LudexEngine::UIModule::IRaycastLocationFilter)
    OSTREL_IMPLEMENTS(LudexEngine::UI::IMaterialModifier)
    OSTREL_FIELD(m_ShowMaskGraphic, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_RectTransform, Private | NotSerialized)
    OSTREL_FIELD(m_Graphic, Private | NotSerialized)
    OSTREL_FIELD(m_MaskMaterial, Private | NotSerialized)
    OSTREL_FIELD(m_UnmaskMaterial, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(GetRectTransform, GetGraphic, GetShowMaskGraphic, SetShowMaskGraphic)
    OSTREL_VIRTUAL(MaskEnabled)
    OSTREL_VIRTUAL(AcceptsRaycastAt)
    OSTREL_VIRTUAL(ModifyMaterial)
    OSTREL_METHOD(OnEnable, Protected)
    OSTREL_METHOD(OnDisable, Protected)
}

OSTREL_CLASS(LudexEngine::UI::StencilMaterialEntry, System::Object)
{
    OSTREL_FIELDS(baseMat, customMat, count, stencilId, operation, compareFunction, readMask, writeMask,
        useAlphaClip, colorMask)
    OSTREL_CTOR()
}

OSTREL_CLASS(LudexEngine::UI::StencilMaterial, System::Object, Abstract | Sealed)
{
    // The static list is created by the class constructor, which is why the methods that touch it
    // call ClassInit first.
    OSTREL_FIELD(m_List, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_STATIC_OVERLOAD(Add, LudexEngine::Material*(LudexEngine::Material*, int32_t))
    UI_OBSOLETE("Use the Add form that takes the stencil operation, comparison and colour write mask.")
    OSTREL_STATIC_OVERLOAD(Add, LudexEngine::Material*(LudexEngine::Material*, int32_t, int32_t, int32_t, int32_t))
    OSTREL_STATIC_OVERLOAD(Add, LudexEngine::Material*(LudexEngine::Material*, int32_t, int32_t, int32_t, int32_t,
        int32_t, int32_t))
    OSTREL_METHODS(Remove, ClearAll)
}

OSTREL_CLASS(LudexEngine::UI::MaskUtilities, System::Object)
{
    OSTREL_METHODS(NotifyStencilStateChanged, Notify2DMaskStateChanged, FindRootSortOverrideCanvas, GetStencilDepth,
        IsDescendantOrSelf, GetRectMaskForClippable, GetRectMasksForClip)
}
