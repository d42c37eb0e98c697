// Graphic: dirty marking, geometry and material rebuilds, raycast filters, pixel snapping and
// colour cross-fades; the registry of graphics per canvas; the colour and float tweens and their runner.
#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.UI/UiFormerKey.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiLayout.h"
#include "Managed/LudexEngine.UI/UiObsolete.h"
#include "Managed/LudexEngine.UI/UiTweenRunner.h"

namespace LudexEngine::UI
{
    namespace
    {
        // A non-null pointer may refer to a destroyed object, so liveness is decided by the
        // engine's conversion and not by a null test.
        bool IsLiveObject(LudexEngine::Object* object)
        {
            return LudexEngine::Object::op_Implicit(object);
        }

        // Exact comparison with no tolerance: the smallest difference in one channel counts as a
        // change.
        bool SameColor(Color a, Color b)
        {
            return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
        }

        // Clamping comes first because converting an out-of-range float to uint8_t is undefined in
        // C++. The fraction is dropped, not rounded: 0.5 gives 127.5 and so 127, while 1.0 gives
        // 255.
        uint8_t ToByte(float channel)
        {
            return uint8_t(Mathf::Clamp01(channel) * 255.0f);
        }

        // One helper serves all graphics that build a mesh here. Its content lasts only until the
        // next graphic fills it, so populate code has to clear it first.
        VertexHelper* SharedVertexHelper()
        {
            if (Graphic::s_VertexHelper.Get() == nullptr)
                Graphic::s_VertexHelper = ostrel::New<VertexHelper>();
            return Graphic::s_VertexHelper;
        }
    }

    // ---- colour tween -------------------------------------------------------------------------

    void ColorTween::TweenValue(float t)
    {
        if (!ValidTarget())
            return;
        // Progress outside 0 to 1 is clamped, so an overshooting clock ends exactly on the target.
        // A channel going from 0.2 to 0.8 reads 0.5 at t = 0.5 and 0.8 at t = 1.3.
        t = Mathf::Clamp01(t);
        Color value{m_StartColor.r + (m_TargetColor.r - m_StartColor.r) * t,
            m_StartColor.g + (m_TargetColor.g - m_StartColor.g) * t,
            m_StartColor.b + (m_TargetColor.b - m_StartColor.b) * t,
            m_StartColor.a + (m_TargetColor.a - m_StartColor.a) * t};
        // All four channels were interpolated above; the mode now puts the start value back in
        // those that must not move. Alpha mode restores red, green and blue, RGB mode restores
        // alpha, and All keeps the full result.
        if (m_TweenMode == ColorTweenMode::Alpha)
        {
            value.r = m_StartColor.r;
            value.g = m_StartColor.g;
            value.b = m_StartColor.b;
        }
        else if (m_TweenMode == ColorTweenMode::RGB)
            value.a = m_StartColor.a;
        m_Target->Invoke(value);
    }

    void ColorTween::AddOnChangedCallback(ColorTweenCallback* callback)
    {
        // Combine returns a delegate that holds the old targets as well as the new one, so the
        // result has to be stored; callbacks added earlier keep firing.
        m_Target = static_cast<ColorTweenCallback*>(System::Delegate::Combine(m_Target.Get(), callback));
    }

    void FloatTween::TweenValue(float t)
    {
        if (!ValidTarget())
            return;
        // Same clamp as the colour tween, but with a single value and no mode: from 10 to 20 at t
        // = 0.25 gives 12.5.
        t = Mathf::Clamp01(t);
        m_Target->Invoke(m_StartValue + (m_TargetValue - m_StartValue) * t);
    }

    void FloatTween::AddOnChangedCallback(FloatTweenCallback* callback)
    {
        m_Target = static_cast<FloatTweenCallback*>(System::Delegate::Combine(m_Target.Get(), callback));
    }

    // ---- tween runner -------------------------------------------------------------------------

    template struct TweenRunner<ColorTween>;
    // Explicit instantiation generates the runner's members for these two tween types here, so
    // using the runner with a third type needs its own line or a visible template definition.
    template struct TweenRunner<FloatTween>;

    // ---- graphic ------------------------------------------------------------------------------

    void Graphic::_cctor()
    {
        // Creates the shared helper at class initialisation; the accessor still tests for null, so
        // earlier use works as well.
        SharedVertexHelper();
    }

    void Graphic::_ctor()
    {
        m_Color = Color{1.0f, 1.0f, 1.0f, 1.0f};
        m_RaycastTarget = true;
        // New graphics start on the Mesh-based path; UpdateGeometryImpl reads this flag on each
        // geometry rebuild.
        m_UseLegacyMeshGeneration = true;
        // The fade methods use the runner without a null test, so it must exist and be bound to
        // this graphic before the constructor ends.
        m_ColorTweenRunner = ostrel::New<TweenRunner<ColorTween>>();
        m_ColorTweenRunner->Init(this);
    }

    Material* Graphic::GetDefaultGraphicMaterial()
    {
        // Fetched once and then shared by graphics that have no live material of their own.
        if (s_DefaultUiMaterial.Get() == nullptr)
            s_DefaultUiMaterial = Canvas::GetDefaultCanvasMaterial();
        return s_DefaultUiMaterial;
    }

    void Graphic::SetColorImpl(Color value)
    {
        // Assigning the same colour returns before marking anything, so code that sets the colour
        // each frame costs no mesh rebuild. A real change needs new vertices because the colour is
        // stored per vertex.
        if (SameColor(m_Color, value))
            return;
        m_Color = value;
        SetVerticesDirty();
    }

    void Graphic::SetAllDirtyImpl()
    {
        // The two skip flags work once: each suppresses its own mark in one SetAllDirty call and
        // is reset by that call. Vertices have no such flag and are marked on each call.
        if (m_SkipLayoutDirty)
            m_SkipLayoutDirty = false;
        else
            SetLayoutDirty();
        if (m_SkipMaterialDirty)
            m_SkipMaterialDirty = false;
        else
            SetMaterialDirty();
        SetVerticesDirty();
    }

    void Graphic::SetLayoutDirtyImpl()
    {
        // Marks on an inactive graphic are dropped, not queued. OnEnable makes up for this by
        // calling SetAllDirty.
        if (!IsActive())
            return;
        LayoutRebuilder::MarkForRebuild(GetRectTransform());
        if (DirtyCallback* callback = m_DirtyLayoutCallback)
            callback->Invoke();
    }

    void Graphic::SetVerticesDirtyImpl()
    {
        if (!IsActive())
            return;
        // The flag tells Rebuild what to do and the registration makes sure Rebuild is called;
        // either one alone would leave the old mesh in place.
        m_VerticesDirty = true;
        CanvasUpdateRegistry::RegisterForGraphicRebuild(ostrel::As<ICanvasElement>(this));
        if (DirtyCallback* callback = m_DirtyVerticesCallback)
            callback->Invoke();
    }

    void Graphic::SetMaterialDirtyImpl()
    {
        if (!IsActive())
            return;
        // Kept apart from the vertex flag so that a material change does not regenerate the mesh,
        // and the reverse.
        m_MaterialDirty = true;
        CanvasUpdateRegistry::RegisterForGraphicRebuild(ostrel::As<ICanvasElement>(this));
        if (DirtyCallback* callback = m_DirtyMaterialCallback)
            callback->Invoke();
    }

    int32_t Graphic::GetDepth()
    {
        CanvasRenderer* renderer = GetCanvasRenderer();
        // A depth of -1 means there is no live renderer to ask.
        return IsLiveObject(renderer) ? renderer->get_absoluteDepth() : -1;
    }

    RectTransform* Graphic::GetRectTransform()
    {
        // The transform is looked up once and kept, since it is needed in each geometry and layout
        // step.
        if (m_RectTransform.Get() == nullptr)
            m_RectTransform = ostrel::As<RectTransform>(get_transform());
        return m_RectTransform;
    }

    Ref<CanvasRenderer> Graphic::GetCanvasRenderer()
    {
        // While no renderer has been found the field stays null, so each call searches again; once
        // found, it is reused.
        if (m_CanvasRenderer.Get() == nullptr)
            m_CanvasRenderer = GetComponent<CanvasRenderer>();
        return m_CanvasRenderer;
    }

    void Graphic::CacheCanvas()
    {
        PooledList<Canvas*> canvases;
        get_gameObject()->GetComponentsInParent<Canvas>(false, canvases.list);
        if (canvases.list->get_Count() == 0)
        {
            m_Canvas = nullptr;
            return;
        }
        // The first canvas in the list that is active and enabled wins, so disabled canvases
        // between the graphic and that one are passed over.
        for (int32_t i = 0; i < canvases.list->get_Count(); ++i)
        {
            Canvas* found = canvases.list->get_Item(i);
            if (found->get_isActiveAndEnabled())
            {
                m_Canvas = found;
                return;
            }
        }
    }

    Canvas* Graphic::GetCanvas()
    {
        // The lookup repeats only when the cached canvas is no longer live. A move to a different
        // live canvas would go unnoticed here, which is why the hierarchy callbacks reset
        // m_Canvas.
        if (!IsLiveObject(m_Canvas))
            CacheCanvas();
        return m_Canvas;
    }

    Material* Graphic::GetMaterialImpl()
    {
        // A material that was never set or has been destroyed falls back to the default, so
        // callers need not handle either case.
        return IsLiveObject(m_Material) ? m_Material.Get() : GetDefaultMaterial();
    }

    void Graphic::SetMaterialImpl(Material* value)
    {
        if (LudexEngine::Object::op_Equality(m_Material, value))
            return;
        m_Material = value;
        SetMaterialDirty();
    }

    Material* Graphic::GetMaterialForRenderingImpl()
    {
        PooledList<IMaterialModifier*> modifiers;
        GetComponents<IMaterialModifier>(modifiers.list);
        Material* current = GetMaterial();
        // Modifiers form a chain in component order: the second receives what the first returned.
        // The graphic's own m_Material stays untouched, and with no modifiers the result is simply
        // GetMaterial.
        for (int32_t i = 0; i < modifiers.list->get_Count(); ++i)
            current = modifiers.list->get_Item(i)->ModifyMaterial(current);
        return current;
    }

    void Graphic::RegisterDirtyLayoutCallback(DirtyCallback* action)
    {
        // Delegates are combined and removed by value, so the result replaces the field each time.
        // Unregistering the last action leaves null, which the SetDirty methods test before
        // invoking.
        m_DirtyLayoutCallback = static_cast<DirtyCallback*>(System::Delegate::Combine(m_DirtyLayoutCallback, action));
    }
    void Graphic::UnregisterDirtyLayoutCallback(DirtyCallback* action)
    {
        m_DirtyLayoutCallback = static_cast<DirtyCallback*>(System::Delegate::Remove(m_DirtyLayoutCallback, action));
    }
    void Graphic::RegisterDirtyVerticesCallback(DirtyCallback* action)
    {
        m_DirtyVerticesCallback = static_cast<DirtyCallback*>(
            System::Delegate::Combine(m_DirtyVerticesCallback, action));
    }
    void Graphic::UnregisterDirtyVerticesCallback(DirtyCallback* action)
    {
        m_DirtyVerticesCallback = static_cast<DirtyCallback*>(
            System::Delegate::Remove(m_DirtyVerticesCallback, action));
    }
    void Graphic::RegisterDirtyMaterialCallback(DirtyCallback* action)
    {
        m_DirtyMaterialCallback = static_cast<DirtyCallback*>(
            System::Delegate::Combine(m_DirtyMaterialCallback, action));
    }
    void Graphic::UnregisterDirtyMaterialCallback(DirtyCallback* action)
    {
        m_DirtyMaterialCallback = static_cast<DirtyCallback*>(
            System::Delegate::Remove(m_DirtyMaterialCallback, action));
    }

    void Graphic::OnCullingChangedImpl()
    {
        CanvasRenderer* renderer = GetCanvasRenderer();
        // Rebuild skips culled graphics but keeps their flags set. When culling ends, this
        // registers the graphic again so that the postponed work is done; with no flag set there
        // is nothing to catch up on.
        if (IsLiveObject(renderer) && !renderer->get_cull() && (m_VerticesDirty || m_MaterialDirty))
            CanvasUpdateRegistry::RegisterForGraphicRebuild(ostrel::As<ICanvasElement>(this));
    }

    void Graphic::RebuildImpl(CanvasUpdateStage update)
    {
        CanvasRenderer* renderer = GetCanvasRenderer();
        // Work happens in the BeforeRender stage only. The early return leaves both flags
        // untouched, so a rebuild missed through culling is not lost.
        if (!IsLiveObject(renderer) || renderer->get_cull() || update != CanvasUpdateStage::BeforeRender)
            return;
        if (m_VerticesDirty)
        {
            UpdateGeometry();
            // The flag is cleared after the update, so a vertex mark made while the geometry is
            // being generated does not survive it.
            m_VerticesDirty = false;
        }
        if (m_MaterialDirty)
        {
            UpdateMaterial();
            m_MaterialDirty = false;
        }
    }

    void Graphic::UpdateMaterialImpl()
    {
        if (!IsActive())
            return;
        Ref<CanvasRenderer> renderer = GetCanvasRenderer();
        // The slot count is set before slot 0 is written.
        renderer->set_materialCount(1);
        renderer->SetMaterial(GetMaterialForRendering(), 0);
        renderer->SetTexture(GetMainTexture());
    }

    void Graphic::UpdateGeometryImpl()
    {
        if (m_UseLegacyMeshGeneration)
            GenerateMeshLegacy();
        else
            GenerateMesh();
    }

    Mesh* Graphic::GetWorkerMesh()
    {
        // A single mesh serves as scratch space for all graphics on both generation paths, so it
        // holds the geometry of whichever graphic was generated last. Do not keep it as one
        // graphic's own data.
        if (s_WorkerMesh.Get() == nullptr)
        {
            Mesh* mesh = ostrel::New<Mesh>();
            mesh->set_name(ostrel::NewString("Shared UI Mesh"));
            mesh->set_hideFlags(HideFlags::HideAndDontSave);
            s_WorkerMesh = mesh;
        }
        return s_WorkerMesh;
    }

    namespace
    {
        // Zero width or height still counts as drawable; only negative sizes are refused. A rect
        // of width -5 therefore yields an empty mesh, not a mirrored quad.
        bool HasDrawableSize(RectTransform* rect)
        {
            if (!IsLiveObject(rect))
                return false;
            const Rect r = rect->get_rect();
            return r.width >= 0.0f && r.height >= 0.0f;
        }
    }

    void Graphic::GenerateMesh()
    {
        VertexHelper* helper = SharedVertexHelper();
        // The helper may still hold another graphic's vertices. Without the Clear branch, a
        // graphic with no drawable size would show that geometry.
        if (HasDrawableSize(GetRectTransform()))
            OnPopulateMesh(helper);
        else
            helper->Clear();
        {
            // Modifiers run after population and before FillMesh, so their edits reach the mesh.
            // They also run on an empty helper and must cope with zero vertices.
            PooledList<IMeshModifier*> modifiers;
            GetComponents<IMeshModifier>(modifiers.list);
            for (int32_t i = 0; i < modifiers.list->get_Count(); ++i)
                modifiers.list->get_Item(i)->ModifyMeshHelper(helper);
        }
        Mesh* mesh = GetWorkerMesh();
        helper->FillMesh(mesh);
        GetCanvasRenderer()->SetMesh(mesh);
    }

    void Graphic::GenerateMeshLegacy()
    {
        Mesh* mesh = GetWorkerMesh();
        // Mirrors GenerateMesh, except that the mesh itself is populated and handed to the
        // modifiers through ModifyMesh instead of ModifyMeshHelper.
        if (HasDrawableSize(GetRectTransform()))
            OnPopulateMeshLegacy(mesh);
        else
            mesh->Clear();
        {
            PooledList<IMeshModifier*> modifiers;
            GetComponents<IMeshModifier>(modifiers.list);
            for (int32_t i = 0; i < modifiers.list->get_Count(); ++i)
                modifiers.list->get_Item(i)->ModifyMesh(mesh);
        }
        GetCanvasRenderer()->SetMesh(mesh);
    }

    void Graphic::OnPopulateMeshLegacyImpl(Mesh* m)
    {
        // Bridges the two paths: a type that overrides only OnPopulateMesh also works when legacy
        // generation is on, because its vertices are copied from the helper into the mesh.
        VertexHelper* helper = SharedVertexHelper();
        OnPopulateMesh(helper);
        helper->FillMesh(m);
    }

    void Graphic::OnPopulateMeshImpl(VertexHelper* vh)
    {
        const Rect r = GetPixelAdjustedRect();
        // The rect becomes two opposite corners. For x = -50, y = -25, width 100 and height 50,
        // they are (-50, -25) and (50, 25).
        const float x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
        const Color c = GetColor();
        const Color32 color{ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
        vh->Clear();
        // Vertices go bottom left, top left, top right, bottom right, each with the matching
        // texture corner, so the texture covers the rect exactly once.
        vh->AddVert(Vector3{x0, y0, 0.0f}, color, Vector2{0.0f, 0.0f});
        vh->AddVert(Vector3{x0, y1, 0.0f}, color, Vector2{0.0f, 1.0f});
        vh->AddVert(Vector3{x1, y1, 0.0f}, color, Vector2{1.0f, 1.0f});
        vh->AddVert(Vector3{x1, y0, 0.0f}, color, Vector2{1.0f, 0.0f});
        // The indices rely on the vertex order above. The triangles share the diagonal from vertex
        // 0 to vertex 2 and wind the same way.
        vh->AddTriangle(0, 1, 2);
        vh->AddTriangle(2, 3, 0);
    }

    namespace
    {
        // Snapping applies on a live screen-space canvas with a scale factor that is pixel perfect.
        bool SnapsToPixels(Canvas* canvas)
        {
            return IsLiveObject(canvas) && canvas->get_renderMode() != UIModule::RenderMode::WorldSpace &&
                canvas->get_scaleFactor() != 0.0f && canvas->get_pixelPerfect();
        }
    }

    Vector2 Graphic::PixelAdjustPoint(Vector2 point)
    {
        Canvas* canvas = GetCanvas();
        // Without snapping the point comes back unchanged, so callers can use this on any canvas,
        // or with none.
        if (!SnapsToPixels(canvas))
            return point;
        return UIModule::RectTransformUtility::PixelAdjustPoint(point, get_transform(), canvas);
    }

    Rect Graphic::GetPixelAdjustedRect()
    {
        RectTransform* rect = GetRectTransform();
        Canvas* canvas = GetCanvas();
        // Falls back to the plain rect under the same conditions as PixelAdjustPoint, so points
        // and rects stay consistent with each other.
        if (!SnapsToPixels(canvas))
            return rect->get_rect();
        return UIModule::RectTransformUtility::PixelAdjustRect(rect, canvas);
    }

    bool Graphic::RaycastImpl(Vector2 sp, Camera* eventCamera)
    {
        // A graphic that is disabled or inactive is never hit. Otherwise the answer is true unless
        // a filter on the way up rejects the point, so having no filters means a hit.
        if (!get_isActiveAndEnabled())
            return false;
        PooledList<Component*> components;
        bool ignoreParentGroups = false;
        bool continueWalk = true;
        // Climbs from the graphic's own transform through its parents. A canvas that overrides
        // sorting ends the climb, but the remaining components on that transform are still
        // examined first.
        for (Transform* t = get_transform(); IsLiveObject(t);)
        {
            t->GetComponents<Component>(components.list);
            for (int32_t i = 0; i < components.list->get_Count(); ++i)
            {
                Component* component = components.list->get_Item(i);
                if (auto* canvas = ostrel::As<Canvas>(component))
                    if (canvas->get_overrideSorting())
                        continueWalk = false;
                auto* filter = ostrel::As<IRaycastLocationFilter>(component);
                if (filter == nullptr)
                    continue;
                if (auto* group = ostrel::As<CanvasGroup>(component))
                {
                    // Once a group has asked to ignore its parents, later groups no longer count,
                    // including those on the same transform. Filters that are not groups are still
                    // consulted further up.
                    if (ignoreParentGroups)
                        continue;
                    // The group that sets the flag is itself tested before the flag takes effect.
                    // With groups A on the graphic and B on its parent, where A ignores parents, A
                    // can still reject the point but B cannot.
                    const bool stopsAbove = group->get_ignoreParentGroups();
                    if (!group->AcceptsRaycastAt(sp, eventCamera))
                        return false;
                    if (stopsAbove)
                        ignoreParentGroups = true;
                    continue;
                }
                if (!filter->AcceptsRaycastAt(sp, eventCamera))
                    return false;
            }
            t = continueWalk ? t->GetParent() : nullptr;
        }
        return true;
    }

    void Graphic::CrossFadeColorRGBImpl(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha,
        bool useRGB)
    {
        CanvasRenderer* renderer = GetCanvasRenderer();
        // With neither colour nor alpha selected there is nothing to animate, and a running fade
        // is left alone.
        if (!IsLiveObject(renderer) || (!useRGB && !useAlpha))
            return;
        const Color current = renderer->GetColor();
        // All four channels are compared, even when only some will be animated. If the renderer
        // already shows the target, a running fade is stopped so that it does not carry the colour
        // away again.
        if (SameColor(current, targetColor))
        {
            m_ColorTweenRunner->StopTween();
            return;
        }
        ColorTween tween{};
        // Starts from what the renderer shows now, so a fade that interrupts another continues
        // from the current colour without a jump.
        tween.m_StartColor = current;
        tween.m_TargetColor = targetColor;
        tween.m_Duration = duration;
        tween.m_IgnoreTimeScale = ignoreTimeScale;
        tween.m_TweenMode = useRGB && useAlpha
            ? ColorTweenMode::All
            : (useRGB ? ColorTweenMode::RGB : ColorTweenMode::Alpha);
        // Each step writes to the renderer's colour, not to m_Color. GetColor therefore keeps its
        // value during a fade, and the mesh is not rebuilt for it.
        tween.AddOnChangedCallback(ostrel::NewDelegate<ColorTweenCallback, &CanvasRenderer::SetColor>(renderer));
        m_ColorTweenRunner->StartTween(tween);
    }

    void Graphic::CrossFadeColorImpl(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha)
    {
        CrossFadeColorRGB(targetColor, duration, ignoreTimeScale, useAlpha, true);
    }

    void Graphic::CrossFadeAlphaImpl(float alpha, float duration, bool ignoreTimeScale)
    {
        // The red, green and blue of the temporary colour have no effect on the animation, because
        // Alpha mode holds those channels at their start values.
        CrossFadeColorRGB(CreateColorFromAlpha(alpha), duration, ignoreTimeScale, true, false);
    }

    void Graphic::OnEnable()
    {
        // Refreshes the cached canvas before registering, since the parents may have changed while
        // the graphic was disabled.
        CacheCanvas();
        GraphicRegistry::RegisterGraphicForCanvas(GetCanvas(), this);
        if (s_WhiteTexture.Get() == nullptr)
            s_WhiteTexture = Texture2D::get_whiteTexture();
        // Marks made while inactive were dropped, so layout, material and vertices are requested
        // again here, subject to the skip flags.
        SetAllDirty();
    }

    void Graphic::OnDisable()
    {
        GraphicRegistry::UnregisterGraphicForCanvas(GetCanvas(), this);
        // Removes any pending rebuild, so the registry does not call back into a disabled graphic.
        CanvasUpdateRegistry::UnregisterElement(ostrel::As<ICanvasElement>(this));
        CanvasRenderer* renderer = GetCanvasRenderer();
        if (IsLiveObject(renderer))
            renderer->Clear();
        // Calls the rebuilder directly because SetLayoutDirty does nothing once IsActive is false,
        // and the surrounding layout still has to close the gap.
        LayoutRebuilder::MarkForRebuild(GetRectTransform());
    }

    void Graphic::OnRectTransformDimensionsChange()
    {
        if (!get_gameObject()->get_activeInHierarchy())
            return;
        SetVerticesDirty();
        // During a layout pass the size change may come from that pass itself, so layout is not
        // marked again from inside it. The vertices are marked either way, since the quad depends
        // on the rect.
        if (!CanvasUpdateRegistry::IsRebuildingLayout())
            SetLayoutDirty();
    }

    void Graphic::OnBeforeTransformParentChanged()
    {
        // Has to run before the move, while GetCanvas can still give the old canvas; afterwards
        // the graphic would be looked up under the wrong one. The old parent's layout is marked
        // for the same reason.
        GraphicRegistry::UnregisterGraphicForCanvas(GetCanvas(), this);
        LayoutRebuilder::MarkForRebuild(GetRectTransform());
    }

    void Graphic::OnTransformParentChanged()
    {
        // The cache is dropped even for an inactive graphic, so that the next GetCanvas call
        // searches under the new parent.
        m_Canvas = nullptr;
        if (!IsActive())
            return;
        CacheCanvas();
        GraphicRegistry::RegisterGraphicForCanvas(GetCanvas(), this);
        SetAllDirty();
    }

    void Graphic::OnCanvasHierarchyChanged()
    {
        // The old canvas is remembered before the cache is cleared, because it is the key under
        // which the graphic is registered.
        Canvas* previous = m_Canvas;
        m_Canvas = nullptr;
        if (!IsActive())
            return;
        CacheCanvas();
        // If the lookup gives the same canvas, the registration stays as it is. Otherwise the
        // graphic leaves the old set before it joins the new one, so it is not listed under both.
        if (!LudexEngine::Object::op_Equality(previous, m_Canvas))
        {
            GraphicRegistry::UnregisterGraphicForCanvas(previous, this);
            if (IsActive())
                GraphicRegistry::RegisterGraphicForCanvas(GetCanvas(), this);
        }
    }

    // ---- registry -----------------------------------------------------------------------------

    void GraphicRegistry::_ctor()
    {
        // Two parallel lists act as a map: index i holds a canvas in one and its graphics in the
        // other. Add or remove in both, at the same index.
        m_Canvases = ostrel::New<List<Canvas*>>();
        m_GraphicsByCanvas = ostrel::New<List<UniqueList<Graphic*>*>>();
    }

    GraphicRegistry* GraphicRegistry::GetInstance()
    {
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<GraphicRegistry>();
        return s_Instance;
    }

    namespace
    {
        int32_t CanvasSlot(GraphicRegistry* registry, Canvas* canvas)
        {
            // Linear search by pointer, which costs one pass over the canvases that have graphics;
            // -1 means the canvas is not listed.
            for (int32_t i = 0; i < registry->m_Canvases->get_Count(); ++i)
                if (registry->m_Canvases->get_Item(i) == canvas)
                    return i;
            return -1;
        }
    }

    void GraphicRegistry::RegisterGraphicForCanvas(Canvas* c, Graphic* graphic)
    {
        // A graphic without a live canvas is not recorded. Callers can pass the result of
        // GetCanvas without testing it.
        if (!IsLiveObject(c))
            return;
        GraphicRegistry* registry = GetInstance();
        const int32_t slot = CanvasSlot(registry, c);
        if (slot >= 0)
        {
            // OnEnable and the hierarchy callbacks may register the same graphic repeatedly, so it
            // is added through AddUnique.
            registry->m_GraphicsByCanvas->get_Item(slot)->AddUnique(graphic);
            return;
        }
        auto* graphics = ostrel::New<UniqueList<Graphic*>>();
        graphics->Add(graphic);
        registry->m_Canvases->Add(c);
        registry->m_GraphicsByCanvas->Add(graphics);
    }

    void GraphicRegistry::UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic)
    {
        if (!IsLiveObject(c))
            return;
        GraphicRegistry* registry = GetInstance();
        const int32_t slot = CanvasSlot(registry, c);
        if (slot < 0)
            return;
        UniqueList<Graphic*>* graphics = registry->m_GraphicsByCanvas->get_Item(slot);
        graphics->Remove(graphic);
        // A canvas is listed only while it has graphics. Dropping the pair at the same slot keeps
        // later indices aligned and the search short.
        if (graphics->get_Count() == 0)
        {
            registry->m_Canvases->RemoveAt(slot);
            registry->m_GraphicsByCanvas->RemoveAt(slot);
        }
    }

    UniqueList<Graphic*>* GraphicRegistry::GetGraphicsForCanvas(Canvas* canvas)
    {
        GraphicRegistry* registry = GetInstance();
        const int32_t slot = CanvasSlot(registry, canvas);
        // This is the registry's own set, not a copy. Enabling, disabling or moving a graphic
        // while walking it changes the set under the caller.
        if (slot >= 0)
            return registry->m_GraphicsByCanvas->get_Item(slot);
        // An unknown canvas gives one shared empty list instead of null, so callers can loop
        // without a test. They must not add to it, as later callers would see those items.
        if (s_EmptyGraphicList.Get() == nullptr)
            s_EmptyGraphicList = ostrel::New<UniqueList<Graphic*>>();
        return s_EmptyGraphicList;
    }
}

// clang-format off
OSTREL_GENERIC_CLASS(LudexEngine::UI::UniqueList, System::Object, Sealed)

OSTREL_CLASS(LudexEngine::UI::ListPool, System::Object, Abstract | Sealed)
{
    OSTREL_FIELD(s_Free, Private)
}

OSTREL_ENUM(LudexEngine::UI::ColorTweenMode)
{
    OSTREL_ENUM_VALUES(All, RGB, Alpha)
}

OSTREL_CLASS(LudexEngine::UI::ColorTweenCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::UI::DirtyCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_STRUCT(LudexEngine::UI::ColorTween)
{
    // ValidTarget guards TweenValue, so a tween with no callback attached does nothing when
    // stepped.
    OSTREL_FIELDS(m_Target, m_StartColor, m_TargetColor, m_TweenMode, m_Duration, m_IgnoreTimeScale)
    OSTREL_METHODS(TweenValue, AddOnChangedCallback, ValidTarget)
}

OSTREL_CLASS(LudexEngine::UI::FloatTweenCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_STRUCT(LudexEngine::UI::FloatTween)
{
    OSTREL_FIELDS(m_Target, m_StartValue, m_TargetValue, m_Duration, m_IgnoreTimeScale)
    OSTREL_METHODS(TweenValue, AddOnChangedCallback, ValidTarget)
}

OSTREL_GENERIC_CLASS(LudexEngine::UI::TweenRunner, System::Object)

OSTREL_INTERFACE(LudexEngine::UI::IMeshModifier)
{
    // The two forms share the name ModifyMesh in this table: GenerateMeshLegacy calls the one
    // taking a mesh, GenerateMesh the one taking a vertex helper.
    OSTREL_ABSTRACT(ModifyMesh)
    ostrel_b.template Abstract<&Self::OstrelDispatches_ModifyMeshHelper, decltype(&Self::ModifyMeshHelperImpl)>(
        "ModifyMesh");
}

OSTREL_INTERFACE(LudexEngine::UI::IMaterialModifier)
{
    OSTREL_ABSTRACT(ModifyMaterial)
}

OSTREL_CLASS(LudexEngine::UI::Graphic, LudexEngine::EventSystems::UiBehaviour, Abstract)
{
    // Material, colour and raycast target are the saved state. Fields marked NotSerialized are
    // caches, flags, callbacks and the runner, which the constructor, OnEnable or first use must
    // set up again.
    OSTREL_IMPLEMENTS(LudexEngine::UI::ICanvasElement)
    OSTREL_FIELD(s_DefaultUiMaterial, Private)
    OSTREL_FIELD(s_WhiteTexture, Private)
    OSTREL_FIELD(s_WorkerMesh, Private)
    OSTREL_FIELD(s_VertexHelper, Private)
    OSTREL_FIELD(m_Material, Protected) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    UI_FORMER_KEY("m_Mat")
    OSTREL_FIELD(m_Color, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_RaycastTarget, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SkipLayoutDirty, Protected | NotSerialized)
    OSTREL_FIELD(m_SkipMaterialDirty, Protected | NotSerialized)
    OSTREL_FIELD(m_RectTransform, Private | NotSerialized)
    OSTREL_FIELD(m_CanvasRenderer, Private | NotSerialized)
    OSTREL_FIELD(m_Canvas, Private | NotSerialized)
    OSTREL_FIELD(m_VerticesDirty, Private | NotSerialized)
    OSTREL_FIELD(m_MaterialDirty, Private | NotSerialized)
    OSTREL_FIELD(m_DirtyLayoutCallback, Protected | NotSerialized)
    OSTREL_FIELD(m_DirtyVerticesCallback, Protected | NotSerialized)
    OSTREL_FIELD(m_DirtyMaterialCallback, Protected | NotSerialized)
    OSTREL_FIELD(m_ColorTweenRunner, Private | NotSerialized)
    OSTREL_FIELD(m_UseLegacyMeshGeneration, Private | NotSerialized)
    OSTREL_CCTOR(_cctor)
    OSTREL_CTOR()
    OSTREL_VIRTUAL(GetColor)
    OSTREL_VIRTUAL(SetColor)
    OSTREL_VIRTUAL(GetRaycastTarget)
    OSTREL_VIRTUAL(SetRaycastTarget)
    OSTREL_METHODS(GetUseLegacyMeshGeneration, SetUseLegacyMeshGeneration)
    OSTREL_VIRTUAL(SetAllDirty)
    OSTREL_VIRTUAL(SetLayoutDirty)
    OSTREL_VIRTUAL(SetVerticesDirty)
    OSTREL_VIRTUAL(SetMaterialDirty)
    OSTREL_METHODS(GetDepth, GetRectTransform, GetCanvas, GetCanvasRenderer)
    OSTREL_VIRTUAL(GetDefaultMaterial)
    OSTREL_VIRTUAL(GetMaterial)
    OSTREL_VIRTUAL(SetMaterial)
    OSTREL_VIRTUAL(GetMaterialForRendering)
    OSTREL_VIRTUAL(GetMainTexture)
    OSTREL_METHODS(GetDefaultGraphicMaterial, RegisterDirtyLayoutCallback, UnregisterDirtyLayoutCallback,
        RegisterDirtyVerticesCallback, UnregisterDirtyVerticesCallback, RegisterDirtyMaterialCallback,
        UnregisterDirtyMaterialCallback)
    OSTREL_VIRTUAL(OnCullingChanged)
    OSTREL_VIRTUAL(Rebuild)
    OSTREL_METHOD(GetTransform)
    OSTREL_VIRTUAL(OnLayoutRebuildDone)
    OSTREL_VIRTUAL(OnGraphicRebuildDone)
    OSTREL_VIRTUAL(UpdateMaterial, Protected)
    OSTREL_VIRTUAL(UpdateGeometry, Protected)
    OSTREL_VIRTUAL(OnFillVertexList, Protected)
    UI_OBSOLETE("Use OnPopulateMesh instead.")
    OSTREL_VIRTUAL(OnPopulateMeshLegacy, Protected)
    UI_OBSOLETE("Use OnPopulateMesh(VertexHelper vh) instead.")
    OSTREL_VIRTUAL(OnPopulateMesh, Protected)
    OSTREL_VIRTUAL(SetNativeSize)
    OSTREL_VIRTUAL(Raycast)
    OSTREL_METHODS(GetWorkerMesh, GenerateMesh, GenerateMeshLegacy, PixelAdjustPoint, GetPixelAdjustedRect)
    OSTREL_VIRTUAL(CrossFadeColor)
    ostrel_b.template Virtual<&Self::OstrelDispatches_CrossFadeColorRGB, &Self::CrossFadeColorRGBImpl>("CrossFadeColor");
    OSTREL_VIRTUAL(CrossFadeAlpha)
    OSTREL_METHODS(CreateColorFromAlpha, OnEnable, OnDisable, OnDestroy, OnRectTransformDimensionsChange,
        OnBeforeTransformParentChanged, OnTransformParentChanged, OnDidApplyAnimationProperties,
        OnCanvasHierarchyChanged, CacheCanvas)
}

OSTREL_CLASS(LudexEngine::UI::GraphicRegistry, System::Object)
{
    // The instance and the empty list are statics created on demand; the two map lists belong to
    // the instance and come from its constructor.
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_FIELD(s_EmptyGraphicList, Private)
    OSTREL_FIELD(m_Canvases, Private)
    OSTREL_FIELD(m_GraphicsByCanvas, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(GetInstance, RegisterGraphicForCanvas, UnregisterGraphicForCanvas, GetGraphicsForCanvas)
}
