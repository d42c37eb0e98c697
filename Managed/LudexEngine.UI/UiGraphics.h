// "LudexEngine.UI.dll", namespace LudexEngine.UI: the part of the UI graphics the graphic raycaster
// reads (a graphic's canvas, renderer, rect transform, depth and raycast-target flag, and the
// registry of graphics per canvas), and the graphic raycaster itself.
#pragma once

#include "Managed/LudexEngine.CoreModule/Camera.h"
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

        // A UI element drawn by the canvas renderer on its object. While enabled and active it is
        // registered with the canvas it draws on.
        struct Graphic : EventSystems::UiBehaviour
        {
            bool m_RaycastTarget;
            Ref<RectTransform> m_RectTransform;
            Ref<CanvasRenderer> m_CanvasRenderer;
            Ref<Canvas> m_Canvas;

            void _ctor() { m_RaycastTarget = true; }
            bool get_raycastTarget() { return m_RaycastTarget; }
            void set_raycastTarget(bool value) { m_RaycastTarget = value; }
            // The canvas renderer's absolute depth; -1 while the canvas has not drawn it.
            int32_t get_depth();
            RectTransform* get_rectTransform();
            CanvasRenderer* get_canvasRenderer();
            Canvas* get_canvas();
            // False unless the graphic is active and enabled.
            bool Raycast(Vector2 screenPoint, Camera* eventCamera);

            void OnEnable();
            void OnDisable();
            void OnTransformParentChanged();
            void OnCanvasHierarchyChanged();

        private:
            // The first active and enabled canvas on the object or above it; keeps the previous one
            // when none is, and forgets it when there is no canvas at all.
            void CacheCanvas();
        };

        struct GraphicRegistryEntry : System::Object
        {
            Ref<Canvas> canvas;
            Ref<List<Graphic*>> graphics;
        };

        // The graphics of each canvas, in registration order.
        struct GraphicRegistry : System::Object
        {
            static inline Ref<GraphicRegistry> s_Instance;
            static inline Ref<List<Graphic*>> s_EmptyList;
            Ref<List<GraphicRegistryEntry*>> m_Graphics;

            void _ctor();
            static GraphicRegistry* GetInstance();
            static void RegisterGraphicForCanvas(Canvas* c, Graphic* graphic);
            static void UnregisterGraphicForCanvas(Canvas* c, Graphic* graphic);
            // The canvas's list, or a shared empty one; read it only.
            static List<Graphic*>* GetGraphicsForCanvas(Canvas* canvas);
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
                List<Graphic*>* foundGraphics, List<Graphic*>* results);
        };
    }
}
