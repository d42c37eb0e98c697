// "LudexEngine.UI.dll", namespace LudexEngine.UI: stencil masking and rectangular clipping. The
// maskable graphic, Mask and the shared stencil material copies; RectMask2D, the clipper registry
// and the helpers that find masks and intersect their rectangles.
#pragma once

#include "Managed/LudexEngine.CoreModule/Events.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"

namespace LudexEngine
{
    namespace UI
    {
        struct RectMask2D;

        // Told when a stencil mask above the component changed.
        struct IMaskable : System::Object
        {
            OSTREL_DISPATCH(RecalculateMasking) void RecalculateMaskingImpl();
        };

        // Something a RectMask2D clips and culls.
        struct IClippable : System::Object
        {
            OSTREL_DISPATCH(GetGameObject) GameObject* GetGameObjectImpl();
            OSTREL_DISPATCH(RecalculateClipping) void RecalculateClippingImpl();
            OSTREL_DISPATCH(GetRectTransform) RectTransform* GetRectTransformImpl();
            OSTREL_DISPATCH(Cull) void CullImpl(Rect clipRect, bool validRect);
            OSTREL_DISPATCH(SetClipRect) void SetClipRectImpl(Rect clipRect, bool validRect);
        };

        // Clips its targets once per frame.
        struct IClipper : System::Object
        {
            OSTREL_DISPATCH(PerformClipping) void PerformClippingImpl();
        };

        // Raised with the new cull state of a maskable graphic: the engine's one-argument event for a bool.
        struct CullStateChangedEvent : Events::LudexEventBase
        {
            Ref<Events::ArgumentArray> invokeArray;

            void _ctor() { LudexEventBase::_ctor(); }
            void AddListener(Events::Generic::LudexEventCallback<bool>* call);
            void RemoveListener(Events::Generic::LudexEventCallback<bool>* call);
            System::IntPtr FindMethod_ImplImpl(System::String* name, System::Object* targetObj);
            Events::InvokableCallBase* GetDelegateImpl(System::Object* target, System::IntPtr theFunction);
            void Invoke(bool arg0);
        };

        // Stencil operations, comparisons and colour masks as the stencil materials store them.
        namespace StencilValues
        {
            constexpr int32_t kOpKeep = 0;
            constexpr int32_t kOpZero = 1;
            constexpr int32_t kOpReplace = 2;
            constexpr int32_t kCompareEqual = 3;
            constexpr int32_t kCompareAlways = 8;
            constexpr int32_t kColorWriteNone = 0;
            constexpr int32_t kColorWriteAll = 15;
        }

        // A graphic that stencil masks and rect masks apply to: it swaps its material for a
        // stencil-testing copy and is clipped and culled by its nearest RectMask2D.
        struct MaskableGraphic : Graphic
        {
            bool m_Maskable;
            Ref<CullStateChangedEvent> m_OnCullStateChanged;
            bool m_ShouldRecalculateStencil;
            int32_t m_StencilValue;
            Ref<Material> m_MaskMaterial;
            Ref<RectMask2D> m_ParentMask;
            Ref<ostrel::Array<Vector3>> m_Corners;

            void _ctor();

            CullStateChangedEvent* GetOnCullStateChanged() { return m_OnCullStateChanged; }
            void SetOnCullStateChanged(CullStateChangedEvent* value) { m_OnCullStateChanged = value; }
            bool GetMaskable() { return m_Maskable; }
            void SetMaskable(bool value);

            // The stencil-testing copy of the material while the graphic is inside active masks.
            OSTREL_DISPATCH(ModifyMaterial) Material* ModifyMaterialImpl(Material* baseMaterial);
            // Culled when the clip rectangle is not valid or does not overlap the graphic.
            OSTREL_DISPATCH(Cull) void CullImpl(Rect clipRect, bool validRect);
            OSTREL_DISPATCH(SetClipRect) void SetClipRectImpl(Rect clipRect, bool validRect);
            void RecalculateClipping() { UpdateClipParent(); }
            void RecalculateMasking();
            GameObject* GetGameObject() { return get_gameObject(); }
            // The bounding box of the rect transform's corners in the root canvas's space.
            Rect GetRootCanvasRect();
            void UpdateCull(bool cull);
            void UpdateClipParent();

            void OnEnable();
            void OnDisable();
            void OnTransformParentChanged();
            void OnCanvasHierarchyChanged();
        };

        // Turns the graphic on its object into a stencil writer: its children draw only inside it.
        struct Mask : EventSystems::UiBehaviour
        {
            bool m_ShowMaskGraphic;
            Ref<RectTransform> m_RectTransform;
            Ref<Graphic> m_Graphic;
            Ref<Material> m_MaskMaterial;
            Ref<Material> m_UnmaskMaterial;

            void _ctor();

            RectTransform* GetRectTransform();
            Graphic* GetGraphic();
            bool GetShowMaskGraphic() { return m_ShowMaskGraphic; }
            void SetShowMaskGraphic(bool value);
            OSTREL_DISPATCH(MaskEnabled) bool MaskEnabledImpl();
            OSTREL_DISPATCH(AcceptsRaycastAt) bool AcceptsRaycastAtImpl(Vector2 screenPoint, Camera* eventCamera);
            OSTREL_DISPATCH(ModifyMaterial) Material* ModifyMaterialImpl(Material* baseMaterial);

            void OnEnable();
            void OnDisable();
        };

        // One shared stencil copy of a material and how many hold it.
        struct StencilMaterialEntry : System::Object
        {
            Ref<Material> baseMat;
            Ref<Material> customMat;
            int32_t count;
            int32_t stencilId;
            int32_t operation;
            int32_t compareFunction;
            int32_t readMask;
            int32_t writeMask;
            bool useAlphaClip;
            int32_t colorMask;

            void _ctor() { compareFunction = StencilValues::kCompareAlways; }
        };

        // The process-wide cache of stencil copies of materials, with reference counts.
        struct StencilMaterial : System::Object
        {
            static inline Ref<List<StencilMaterialEntry*>> m_List;

            static void _cctor();
            // Obsolete form: always null.
            static Material* Add(Material* baseMat, int32_t stencilID);
            static Material* Add(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction,
                int32_t colorWriteMask);
            static Material* Add(Material* baseMat, int32_t stencilID, int32_t operation, int32_t compareFunction,
                int32_t colorWriteMask, int32_t readMask, int32_t writeMask);
            static void Remove(Material* customMat);
            static void ClearAll();
        };

        // Finds masks and canvases above components and tells components below a mask that it changed.
        struct MaskUtilities : System::Object
        {
            static void NotifyStencilStateChanged(Component* mask);
            static void Notify2DMaskStateChanged(Component* mask);
            // The nearest canvas that overrides sorting, else the top-most one; null without a canvas.
            static Transform* FindRootSortOverrideCanvas(Transform* start);
            static int32_t GetStencilDepth(Transform* transform, Transform* stopAfter);
            static bool IsDescendantOrSelf(Transform* father, Transform* child);
            static RectMask2D* GetRectMaskForClippable(IClippable* clippable);
            // The enabled rect masks from the top-most down to the clipper.
            static void GetRectMasksForClip(RectMask2D* clipper, List<RectMask2D*>* masks);
        };

        // Every enabled clipper, run once per frame by the canvas update.
        struct ClipperRegistry : System::Object
        {
            static inline Ref<ClipperRegistry> s_Instance;
            Ref<UniqueList<IClipper*>> m_Clippers;

            void _ctor();
            static ClipperRegistry* GetInstance();
            void Cull();
            static void Register(IClipper* c);
            static void Unregister(IClipper* c);
        };

        struct Clipping : System::Object
        {
            // The intersection of the masks' canvas rectangles; validRect is false when it is empty.
            static Rect FindCullAndClipWorldRect(List<RectMask2D*>* rectMaskParents, bool* validRect);
        };

        // A rect transform's rectangle in a canvas's space.
        struct RectangularVertexClipper : System::Object
        {
            Ref<ostrel::Array<Vector3>> m_WorldCorners;
            Ref<ostrel::Array<Vector3>> m_CanvasCorners;

            void _ctor();
            Rect GetCanvasRect(RectTransform* t, Canvas* c);
        };

        // Clips the maskable graphics below it to its rectangle (and those of the rect masks
        // above it), without stencil or extra materials.
        struct RectMask2D : EventSystems::UiBehaviour
        {
            Ref<RectangularVertexClipper> m_VertexClipper;
            Ref<RectTransform> m_RectTransform;
            Ref<UniqueList<MaskableGraphic*>> m_MaskableTargets;
            Ref<UniqueList<IClippable*>> m_ClipTargets;
            bool m_ShouldRecalculateClipRects;
            Ref<List<RectMask2D*>> m_Clippers;
            Rect m_LastClipRectCanvasSpace;
            bool m_ForceClip;
            Ref<Canvas> m_Canvas;
            Ref<ostrel::Array<Vector3>> m_Corners;

            void _ctor();

            RectTransform* GetRectTransform();
            // The top-most canvas above the mask, searched again while there is none.
            Canvas* GetCanvas();
            Rect GetCanvasRect();
            Rect GetRootCanvasRect();
            OSTREL_DISPATCH(AcceptsRaycastAt) bool AcceptsRaycastAtImpl(Vector2 screenPoint, Camera* eventCamera);
            void AddClippable(IClippable* clippable);
            void RemoveClippable(IClippable* clippable);
            OSTREL_DISPATCH(PerformClipping) void PerformClippingImpl();

            void OnEnable();
            void OnDisable();
            void OnTransformParentChanged();
            void OnCanvasHierarchyChanged();
        };
    }
}
