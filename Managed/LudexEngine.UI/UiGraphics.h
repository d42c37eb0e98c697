// "LudexEngine.UI.dll", namespace LudexEngine.UI: the drawing side of the UI. Pools and the unique
// list, the canvas update registry and its rebuild contract, the vertex helper, graphics with their
// colour tweens, the registry of graphics per canvas, and the graphic raycaster.
#pragma once

#include <algorithm>

#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/Mesh.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.UI/EventSystems.h"
#include "Managed/LudexEngine.UIModule/UIModule.h"

namespace LudexEngine
{
    namespace UI
    {
        using ostrel::Ref;
        using UIModule::Canvas;
        using UIModule::CanvasRenderer;
        template<typename T>
        using List = System::Collections::Generic::List<T>;

        using UIModule::CanvasGroup;
        using UIModule::IRaycastLocationFilter;
        using UIModule::UISystemProfilerApi;

        // Temporary lists of every item type, shared by the UI package; a released list is cleared.
        struct ListPool : System::Object
        {
            static inline Ref<List<System::Object*>> s_Free;

            template<typename T>
            static List<T>* Get()
            {
                if (s_Free.Get() != nullptr)
                    for (int32_t i = s_Free->get_Count() - 1; i >= 0; --i)
                        if (auto* list = ostrel::As<List<T>>(s_Free->get_Item(i)))
                        {
                            s_Free->RemoveAt(i);
                            return list;
                        }
                return ostrel::New<List<T>>();
            }
            template<typename T>
            static void Release(List<T>* list)
            {
                list->Clear();
                if (s_Free.Get() == nullptr)
                    s_Free = ostrel::New<List<System::Object*>>();
                s_Free->Add(list);
            }
        };

        // A pooled list returned on every way out of a scope, exceptions included.
        template<typename T>
        struct PooledList
        {
            List<T>* list = ListPool::Get<T>();
            PooledList() = default;
            PooledList(const PooledList&) = delete;
            PooledList& operator=(const PooledList&) = delete;
            ~PooledList() { ListPool::Release(list); }
        };

        // An ordered list whose items occur once, with an index from item (by Equals and
        // GetHashCode) to position. Removal moves the last item into the gap.
        template<typename T>
        struct UniqueList : System::Object
        {
            Ref<List<T>> m_List;
            Ref<ostrel::Array<T>> m_Keys;
            Ref<ostrel::Array<int32_t>> m_Positions;
            int32_t m_Used;

            OSTREL_GENERIC(UniqueList, T)

            void _ctor()
            {
                m_List = ostrel::New<List<T>>();
                m_Keys = ostrel::Array<T>::New(8);
                m_Positions = ostrel::Array<int32_t>::New(8);
                m_Used = 0;
            }
            int32_t get_Count() { return m_List->get_Count(); }
            T get_Item(int32_t index) { return m_List->get_Item(index); }
            void set_Item(int32_t index, T item)
            {
                RefuseNull(item);
                T old = m_List->get_Item(index);
                IndexRemove(old);
                m_List->set_Item(index, item);
                IndexPut(item, index);
            }
            bool Contains(T item) { return Find(item) >= 0; }
            int32_t IndexOf(T item)
            {
                const int32_t slot = Find(item);
                return slot >= 0 ? (*m_Positions)[slot] : -1;
            }
            bool AddUnique(T item)
            {
                if (Contains(item))
                    return false;
                Add(item);
                return true;
            }
            void Add(T item)
            {
                RefuseNull(item);
                m_List->Add(item);
                IndexPut(item, m_List->get_Count() - 1);
            }
            bool Remove(T item)
            {
                const int32_t index = IndexOf(item);
                if (index < 0)
                    return false;
                RemoveAt(index);
                return true;
            }
            void RemoveAt(int32_t index)
            {
                T item = m_List->get_Item(index);
                IndexRemove(item);
                const int32_t last = m_List->get_Count() - 1;
                if (index != last)
                {
                    T moved = m_List->get_Item(last);
                    m_List->set_Item(index, moved);
                    (*m_Positions)[Find(moved)] = index;
                }
                m_List->RemoveAt(last);
            }
            void Insert(int32_t, T)
            {
                ostrel::ThrowNew("System", "NotSupportedException", "A unique list has no insertion at a position.");
            }
            void Clear()
            {
                m_List->Clear();
                for (int64_t i = 0; i < m_Keys->Length(); ++i)
                    (*m_Keys)[i] = T();
                m_Used = 0;
            }
            // The list's unstable sort, then every position recorded again.
            template<typename Less>
            void Sort(Less less)
            {
                const int32_t count = m_List->get_Count();
                T* items = m_List->_items->Data();
                std::sort(items, items + count, less);
                for (int32_t i = 0; i < count; ++i)
                    (*m_Positions)[Find(items[i])] = i;
            }
            template<typename Predicate>
            void RemoveAll(Predicate accept)
            {
                int32_t i = 0;
                while (i < m_List->get_Count())
                {
                    T item = m_List->get_Item(i);
                    if (accept(item))
                        Remove(item);
                    else
                        ++i;
                }
            }

        private:
            // Before the list changes, so that every listed item stays indexed.
            static void RefuseNull(T item)
            {
                if (item == nullptr)
                    ostrel::ThrowNew("System", "ArgumentNullException", "item");
            }
            static int32_t HashOf(T item)
            {
                return item == nullptr ? 0 : static_cast<System::Object*>(item)->GetHashCode();
            }
            static bool Same(T a, T b)
            {
                if (a == b)
                    return true;
                return a != nullptr && b != nullptr && static_cast<System::Object*>(a)->Equals(b);
            }
            int32_t Home(T item) const
            {
                const uint32_t hash = uint32_t(HashOf(item)) * 2654435761u;
                return int32_t(hash & uint32_t(m_Keys->Length() - 1));
            }
            // The slot of the item, or -1.
            int32_t Find(T item)
            {
                if (item == nullptr)
                    return -1;
                const int32_t mask = int32_t(m_Keys->Length() - 1);
                for (int32_t slot = Home(item);; slot = (slot + 1) & mask)
                {
                    T key = (*m_Keys)[slot];
                    if (key == nullptr)
                        return -1;
                    if (Same(key, item))
                        return slot;
                }
            }
            void IndexPut(T item, int32_t position)
            {
                if ((m_Used + 1) * 2 > int32_t(m_Keys->Length()))
                {
                    // The item is in the list already, so the growth indexed it.
                    Grow();
                    const int32_t found = Find(item);
                    if (found >= 0)
                    {
                        (*m_Positions)[found] = position;
                        return;
                    }
                }
                const int32_t mask = int32_t(m_Keys->Length() - 1);
                int32_t slot = Home(item);
                while ((*m_Keys)[slot] != nullptr)
                    slot = (slot + 1) & mask;
                (*m_Keys)[slot] = item;
                (*m_Positions)[slot] = position;
                ++m_Used;
            }
            // Backward-shift deletion keeps every probe chain unbroken.
            void IndexRemove(T item)
            {
                int32_t hole = Find(item);
                if (hole < 0)
                    return;
                const int32_t mask = int32_t(m_Keys->Length() - 1);
                for (int32_t next = (hole + 1) & mask; (*m_Keys)[next] != nullptr; next = (next + 1) & mask)
                {
                    const int32_t home = Home((*m_Keys)[next]);
                    const bool between = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
                    if (between)
                        continue;
                    (*m_Keys)[hole] = (*m_Keys)[next];
                    (*m_Positions)[hole] = (*m_Positions)[next];
                    hole = next;
                }
                (*m_Keys)[hole] = T();
                --m_Used;
            }
            void Grow()
            {
                const int64_t size = m_Keys->Length() * 2;
                m_Keys = ostrel::Array<T>::New(size);
                m_Positions = ostrel::Array<int32_t>::New(size);
                m_Used = 0;
                for (int32_t i = 0; i < m_List->get_Count(); ++i)
                    IndexPut(m_List->get_Item(i), i);
            }
        };

        enum class CanvasUpdateStage : int32_t
        {
            BeforeLayout = 0,
            Layout = 1,
            AfterLayout = 2,
            BeforeRender = 3,
            LateBeforeRender = 4,
        };

        // The rebuild contract of everything the canvas update registry rebuilds.
        struct ICanvasElement : System::Object
        {
            OSTREL_DISPATCH(Rebuild) void RebuildImpl(CanvasUpdateStage stage);
            OSTREL_DISPATCH(GetTransform) Transform* GetTransformImpl();
            OSTREL_DISPATCH(OnLayoutRebuildDone) void OnLayoutRebuildDoneImpl();
            OSTREL_DISPATCH(OnGraphicRebuildDone) void OnGraphicRebuildDoneImpl();
            OSTREL_DISPATCH(IsDestroyed) bool IsDestroyedImpl();
        };

        // Collects the elements that need a layout or a graphic rebuild and rebuilds them once per
        // frame, before the canvases are drawn: layout, then clipping, then graphics.
        struct CanvasUpdateRegistry : System::Object
        {
            static inline Ref<CanvasUpdateRegistry> s_Instance;
            Ref<UniqueList<ICanvasElement*>> m_LayoutQueue;
            Ref<UniqueList<ICanvasElement*>> m_GraphicQueue;
            bool m_RebuildingLayout;
            bool m_RebuildingGraphics;

            void _ctor();
            static CanvasUpdateRegistry* GetInstance();

            static void RegisterForLayoutRebuild(ICanvasElement* element) { TryRegisterForLayoutRebuild(element); }
            static bool TryRegisterForLayoutRebuild(ICanvasElement* element);
            static void RegisterForGraphicRebuild(ICanvasElement* element) { TryRegisterForGraphicRebuild(element); }
            static bool TryRegisterForGraphicRebuild(ICanvasElement* element);
            // Out of the layout queue, then out of the graphic queue.
            static void UnregisterElement(ICanvasElement* element);
            static bool IsRebuildingLayout() { return GetInstance()->m_RebuildingLayout; }
            static bool IsRebuildingGraphics() { return GetInstance()->m_RebuildingGraphics; }
            // The number of parents above the transform; 0 for none.
            static int32_t CountAncestors(Transform* transform);
            static int32_t CompareByDepth(ICanvasElement* a, ICanvasElement* b);

            void RemoveFromLayoutQueue(ICanvasElement* element);
            void RemoveFromGraphicQueue(ICanvasElement* element);
            // The will-render handler.
            void RunCanvasUpdate();
            static bool IsElementValid(ICanvasElement* element);
            void CleanInvalidElements();
            void RunStage(UniqueList<ICanvasElement*>* queue, CanvasUpdateStage stage);
        };

        // A parameterless callback.
        struct DirtyCallback : System::MulticastDelegate
        {
            void Invoke() { ostrel::InvokeDelegate<void>(this); }
            OSTREL_DELEGATE_ASYNC
        };

        struct VertexHelper;

        // Rewrites the geometry of the graphic on its object.
        struct IMeshModifier : System::Object
        {
            OSTREL_DISPATCH(ModifyMesh) void ModifyMeshImpl(Mesh* mesh);
            OSTREL_DISPATCH(ModifyMeshHelper) void ModifyMeshHelperImpl(VertexHelper* verts);
        };

        // Replaces the material the graphic on its object renders with.
        struct IMaterialModifier : System::Object
        {
            OSTREL_DISPATCH(ModifyMaterial) Material* ModifyMaterialImpl(Material* baseMaterial);
        };

        // The interleaved UI vertex, shared with the canvas renderer's stream conversions.
        using UIModule::UIVertex;

        // The geometry builder of every graphic: one list per vertex stream, and triangles. The
        // lists come from the list pool on first need.
        struct VertexHelper : System::Object
        {
            static inline Vector3 s_DefaultNormal;
            static inline Vector4 s_DefaultTangent;

            Ref<List<Vector3>> m_Positions;
            Ref<List<Color32>> m_Colors;
            Ref<List<Vector2>> m_Uv0S;
            Ref<List<Vector2>> m_Uv1S;
            Ref<List<Vector2>> m_Uv2S;
            Ref<List<Vector2>> m_Uv3S;
            Ref<List<Vector3>> m_Normals;
            Ref<List<Vector4>> m_Tangents;
            Ref<List<int32_t>> m_Indices;
            bool m_ListsInitialized;

            static void _cctor();
            void _ctor() {}
            // The mesh's streams and the indices of its sub-mesh 0.
            void _ctor(Mesh* m);
            void Dispose();
            void Clear();
            int32_t GetCurrentVertCount();
            int32_t GetCurrentIndexCount();
            void PopulateUIVertex(UIVertex* vertex, int32_t i);
            void SetUIVertex(UIVertex vertex, int32_t i);
            // Fails with an argument error at 65,000 vertices or more; the mesh is then left empty.
            void FillMesh(Mesh* mesh);
            void AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector2 uv2, Vector2 uv3,
                Vector3 normal, Vector4 tangent);
            void AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal, Vector4 tangent);
            void AddVert(Vector3 position, Color32 color, Vector2 uv0);
            void AddVert(UIVertex v);
            void AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2);
            void AddUIVertexQuad(ostrel::Array<UIVertex>* verts);
            // The records replace the vertex streams; the indices (when given) are appended unchanged.
            void AddUIVertexStream(List<UIVertex>* verts, List<int32_t>* indices);
            // The records replace the vertex streams, and every three of them form a triangle.
            void AddUIVertexTriangleStream(List<UIVertex>* verts);
            // One record per index into the stream, shared vertices expanded.
            void GetUIVertexStream(List<UIVertex>* stream);
            void InitializeListIfRequired();
        };

        enum class ColorTweenMode : int32_t
        {
            All = 0,
            RGB = 1,
            Alpha = 2,
        };

        struct ColorTweenCallback : System::MulticastDelegate
        {
            void Invoke(Color color) { ostrel::InvokeDelegate<void>(this, color); }
            OSTREL_DELEGATE_ASYNC
        };

        // A colour fade from a start to a target colour over a duration.
        struct ColorTween
        {
            Ref<ColorTweenCallback> m_Target;
            Color m_StartColor;
            Color m_TargetColor;
            ColorTweenMode m_TweenMode;
            float m_Duration;
            bool m_IgnoreTimeScale;

            // Progress t (clamped to 0..1) from start to target, then to the callback.
            void TweenValue(float t);
            void AddOnChangedCallback(ColorTweenCallback* callback);
            bool ValidTarget() { return m_Target.Get() != nullptr; }
        };

        struct FloatTweenCallback : System::MulticastDelegate
        {
            void Invoke(float value) { ostrel::InvokeDelegate<void>(this, value); }
            OSTREL_DELEGATE_ASYNC
        };

        // A float fade from a start to a target value over a duration.
        struct FloatTween
        {
            Ref<FloatTweenCallback> m_Target;
            float m_StartValue;
            float m_TargetValue;
            float m_Duration;
            bool m_IgnoreTimeScale;

            // Progress t (clamped to 0..1) from start to target, then to the callback.
            void TweenValue(float t);
            void AddOnChangedCallback(FloatTweenCallback* callback);
            bool ValidTarget() { return m_Target.Get() != nullptr; }
        };

        // Runs at most one tween (ColorTween or FloatTween) as a coroutine of its owner.
        template<typename T>
        struct TweenRunner : System::Object
        {
            Ref<MonoBehaviour> m_CoroutineContainer;
            Ref<System::Collections::IEnumerator> m_Tween;

            OSTREL_GENERIC(TweenRunner, T)

            void _ctor() {}
            void Init(MonoBehaviour* coroutineContainer) { m_CoroutineContainer = coroutineContainer; }
            // Stops the running tween; applies the target at once when the owner is inactive.
            void StartTween(T info);
            void StopTween();
            // Moves the tween one frame's delta time per resumption; progress 1 once the duration is over.
            static ostrel::Coroutine Start(T tweenInfo);
        };

        extern template struct TweenRunner<ColorTween>;
        extern template struct TweenRunner<FloatTween>;

        // A UI element drawn by the canvas renderer on its object: colour, material, raycast
        // target, dirty marking and the rebuild of its geometry and material.
        struct Graphic : EventSystems::UiBehaviour
        {
            static inline Ref<Material> s_DefaultUiMaterial;
            static inline Ref<Texture2D> s_WhiteTexture;
            static inline Ref<Mesh> s_WorkerMesh;
            static inline Ref<VertexHelper> s_VertexHelper;

            Ref<Material> m_Material;
            Color m_Color;
            bool m_RaycastTarget;
            bool m_SkipLayoutDirty;
            bool m_SkipMaterialDirty;
            Ref<RectTransform> m_RectTransform;
            Ref<CanvasRenderer> m_CanvasRenderer;
            Ref<Canvas> m_Canvas;
            bool m_VerticesDirty;
            bool m_MaterialDirty;
            Ref<DirtyCallback> m_DirtyLayoutCallback;
            Ref<DirtyCallback> m_DirtyVerticesCallback;
            Ref<DirtyCallback> m_DirtyMaterialCallback;
            Ref<TweenRunner<ColorTween>> m_ColorTweenRunner;
            bool m_UseLegacyMeshGeneration;

            static void _cctor();
            void _ctor();

            OSTREL_DISPATCH(GetColor) Color GetColorImpl() { return m_Color; }
            OSTREL_DISPATCH(SetColor) void SetColorImpl(Color value);
            OSTREL_DISPATCH(GetRaycastTarget) bool GetRaycastTargetImpl() { return m_RaycastTarget; }
            OSTREL_DISPATCH(SetRaycastTarget) void SetRaycastTargetImpl(bool value) { m_RaycastTarget = value; }
            bool GetUseLegacyMeshGeneration() { return m_UseLegacyMeshGeneration; }
            void SetUseLegacyMeshGeneration(bool value) { m_UseLegacyMeshGeneration = value; }
            OSTREL_DISPATCH(SetAllDirty) void SetAllDirtyImpl();
            OSTREL_DISPATCH(SetLayoutDirty) void SetLayoutDirtyImpl();
            OSTREL_DISPATCH(SetVerticesDirty) void SetVerticesDirtyImpl();
            OSTREL_DISPATCH(SetMaterialDirty) void SetMaterialDirtyImpl();

            // The canvas renderer's absolute depth; -1 while the canvas has not drawn it.
            int32_t GetDepth();
            RectTransform* GetRectTransform();
            Canvas* GetCanvas();
            // Null when the object has none (a damaged scene): a call through it raises
            // NullReferenceException.
            Ref<CanvasRenderer> GetCanvasRenderer();
            OSTREL_DISPATCH(GetDefaultMaterial) Material* GetDefaultMaterialImpl()
            {
                return GetDefaultGraphicMaterial();
            }
            OSTREL_DISPATCH(GetMaterial) Material* GetMaterialImpl();
            OSTREL_DISPATCH(SetMaterial) void SetMaterialImpl(Material* value);
            OSTREL_DISPATCH(GetMaterialForRendering) Material* GetMaterialForRenderingImpl();
            OSTREL_DISPATCH(GetMainTexture) Texture* GetMainTextureImpl() { return s_WhiteTexture.Get(); }
            static Material* GetDefaultGraphicMaterial();

            void RegisterDirtyLayoutCallback(DirtyCallback* action);
            void UnregisterDirtyLayoutCallback(DirtyCallback* action);
            void RegisterDirtyVerticesCallback(DirtyCallback* action);
            void UnregisterDirtyVerticesCallback(DirtyCallback* action);
            void RegisterDirtyMaterialCallback(DirtyCallback* action);
            void UnregisterDirtyMaterialCallback(DirtyCallback* action);

            OSTREL_DISPATCH(OnCullingChanged) void OnCullingChangedImpl();
            OSTREL_DISPATCH(Rebuild) void RebuildImpl(CanvasUpdateStage update);
            Transform* GetTransform() { return get_transform(); }
            OSTREL_DISPATCH(OnLayoutRebuildDone) void OnLayoutRebuildDoneImpl() {}
            OSTREL_DISPATCH(OnGraphicRebuildDone) void OnGraphicRebuildDoneImpl() {}
            OSTREL_DISPATCH(UpdateMaterial) void UpdateMaterialImpl();
            OSTREL_DISPATCH(UpdateGeometry) void UpdateGeometryImpl();
            OSTREL_DISPATCH(OnFillVertexList) void OnFillVertexListImpl(List<UIVertex>*) {}
            OSTREL_DISPATCH(OnPopulateMeshLegacy) void OnPopulateMeshLegacyImpl(Mesh* m);
            OSTREL_DISPATCH(OnPopulateMesh) void OnPopulateMeshImpl(VertexHelper* vh);
            OSTREL_DISPATCH(SetNativeSize) void SetNativeSizeImpl() {}
            // The filters of the object and its parents (until a canvas that overrides sorting) all
            // accept the point.
            OSTREL_DISPATCH(Raycast) bool RaycastImpl(Vector2 sp, Camera* eventCamera);
            static Mesh* GetWorkerMesh();
            void GenerateMesh();
            void GenerateMeshLegacy();

            Vector2 PixelAdjustPoint(Vector2 point);
            Rect GetPixelAdjustedRect();

            OSTREL_DISPATCH(CrossFadeColor)
            void CrossFadeColorImpl(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha);
            // The canvas renderer's colour (never m_Color) fades to the target.
            OSTREL_DISPATCH(CrossFadeColorRGB)
            void CrossFadeColorRGBImpl(Color targetColor, float duration, bool ignoreTimeScale, bool useAlpha,
                bool useRGB);
            OSTREL_DISPATCH(CrossFadeAlpha) void CrossFadeAlphaImpl(float alpha, float duration, bool ignoreTimeScale);
            static Color CreateColorFromAlpha(float alpha) { return Color{0.0f, 0.0f, 0.0f, alpha}; }

            void OnEnable();
            void OnDisable();
            void OnDestroy() {}
            void OnRectTransformDimensionsChange();
            void OnBeforeTransformParentChanged();
            void OnTransformParentChanged();
            void OnDidApplyAnimationProperties() { SetAllDirty(); }
            void OnCanvasHierarchyChanged();

            // The first active and enabled canvas on the object or above it; keeps the previous one
            // when none is, and forgets it when there is no canvas at all.
            void CacheCanvas();
        };

        // The graphics of each canvas, as a map from canvas to list.
        struct GraphicRegistry : System::Object
        {
            static inline Ref<GraphicRegistry> s_Instance;
            static inline Ref<UniqueList<Graphic*>> s_EmptyGraphicList;
            Ref<List<Canvas*>> m_Canvases;
            Ref<List<UniqueList<Graphic*>*>> m_GraphicsByCanvas;

            void _ctor();
            static GraphicRegistry* GetInstance();
            static void RegisterGraphicForCanvas(Canvas* c, Graphic* graphic);
            static void UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic);
            // The canvas's list, or a shared empty one; read it only.
            static UniqueList<Graphic*>* GetGraphicsForCanvas(Canvas* canvas);
        };

        enum class BlockingObjects : int32_t
        {
            None = 0,
            TwoD = 1,
            ThreeD = 2,
            All = 3
        };

        // The raycaster of a canvas: the canvas's graphics under the pointer, front first.
        struct GraphicRaycaster : EventSystems::RaycasterBase
        {
            bool m_IgnoreReversedGraphics;
            BlockingObjects m_BlockingObjects;
            int32_t m_BlockingMask;
            Ref<Canvas> m_Canvas;
            Ref<List<Graphic*>> m_RaycastResults;

            static inline Ref<List<Graphic*>> s_SortedGraphics;

            void _ctor();
            bool get_ignoreReversedGraphics() { return m_IgnoreReversedGraphics; }
            void set_ignoreReversedGraphics(bool value) { m_IgnoreReversedGraphics = value; }
            BlockingObjects get_blockingObjects() { return m_BlockingObjects; }
            void set_blockingObjects(BlockingObjects value) { m_BlockingObjects = value; }
            int32_t get_blockingMask() { return m_BlockingMask; }
            void set_blockingMask(int32_t value) { m_BlockingMask = value; }

            Canvas* get_canvas();
            LudexEngine::Object* get_eventCameraImpl();
            int32_t get_sortOrderPriorityImpl();
            int32_t get_renderOrderPriorityImpl();
            void RaycastImpl(EventSystems::PointerEventData* eventData, List<EventSystems::RaycastResult>* results);
            // The candidates under the pointer, highest depth first, appended to results.
            static void RaycastGraphics(Canvas* canvas, Camera* eventCamera, Vector2 pointerPosition,
                UniqueList<Graphic*>* foundGraphics, List<Graphic*>* results);
        };
    }
}

OSTREL_GENERIC_MEMBERS(LudexEngine::UI::UniqueList)
{
    OSTREL_FIELD(m_List, Private)
    OSTREL_FIELD(m_Keys, Private)
    OSTREL_FIELD(m_Positions, Private)
    OSTREL_FIELD(m_Used, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Count, get_Item, set_Item, Contains, IndexOf, AddUnique, Add, Remove, RemoveAt, Insert, Clear)
}

OSTREL_GENERIC_MEMBERS(LudexEngine::UI::TweenRunner)
{
    OSTREL_FIELD(m_CoroutineContainer, Private)
    OSTREL_FIELD(m_Tween, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(Init, StartTween, StopTween, Start)
}
