// "LudexEngine.UIModule.dll": the canvas, canvas renderer and rectangle utilities as the managed UI
// sees them; every member forwards to the UI module's internal calls.
#pragma once

#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Material.h"
#include "Managed/LudexEngine.CoreModule/Mesh.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/Texture.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    namespace UIModule
    {
        enum class RenderMode : int32_t
        {
            ScreenSpaceOverlay = 0,
            ScreenSpaceCamera = 1,
            WorldSpace = 2
        };

        // A component that may refuse a raycast at a screen point.
        struct IRaycastLocationFilter : System::Object
        {
            OSTREL_DISPATCH(AcceptsRaycastAt) bool AcceptsRaycastAtImpl(Vector2 screenPoint, Camera* eventCamera);
        };

        struct Canvas : Behaviour
        {
            struct WillRenderCanvases : System::MulticastDelegate
            {
                void Invoke() { ostrel::InvokeDelegate<void>(this); }
                OSTREL_DELEGATE_ASYNC
            };

            static inline ostrel::Ref<WillRenderCanvases> willRenderCanvases;

            void _ctor() {}

            RenderMode get_renderMode();
            void set_renderMode(RenderMode value);
            bool get_isRootCanvas();
            float get_scaleFactor();
            void set_scaleFactor(float value);
            float get_referencePixelsPerUnit();
            void set_referencePixelsPerUnit(float value);
            bool get_pixelPerfect();
            int32_t get_renderOrder();
            bool get_overrideSorting();
            void set_overrideSorting(bool value);
            int32_t get_sortingOrder();
            void set_sortingOrder(int32_t value);
            int32_t get_targetDisplay();
            int32_t get_sortingLayerID();
            void set_sortingLayerID(int32_t value);
            int32_t get_additionalShaderChannels();
            void set_additionalShaderChannels(int32_t value);
            Canvas* get_rootCanvas();
            Camera* get_worldCamera();
            static Material* GetDefaultCanvasMaterial();
            static Material* GetETC1SupportedCanvasMaterial();

            static void add_willRenderCanvases(WillRenderCanvases* value);
            static void remove_willRenderCanvases(WillRenderCanvases* value);
            // Called by the engine once per frame before the canvases are drawn.
            static void SendWillRenderCanvases();
            static void ForceUpdateCanvases() { SendWillRenderCanvases(); }
        };

        // The interleaved UI vertex, as the native stream conversions read and write it.
        struct UIVertex
        {
            Vector3 position;
            Vector3 normal;
            Vector4 tangent;
            Color32 color;
            Vector2 uv0;
            Vector2 uv1;
            Vector2 uv2;
            Vector2 uv3;
        };

        struct CanvasRenderer : Component
        {
            template<typename T>
            using List = System::Collections::Generic::List<T>;

            void _ctor() {}

            void set_hasPopInstruction(bool value);
            int32_t get_materialCount();
            void set_materialCount(int32_t value);
            void set_popMaterialCount(int32_t value);
            // -1 while the renderer has no depth in its canvas.
            int32_t get_absoluteDepth();
            bool get_hasMoved();
            bool get_cull();
            void set_cull(bool value);
            void SetColor(Color color);
            Color GetColor();
            void EnableRectClipping(Rect rect);
            void DisableRectClipping();
            void SetMaterial(Material* material, int32_t index);
            // Slot 0 with the texture; the material count becomes at least 1.
            void SetMaterial(Material* material, Texture* texture);
            Material* GetMaterial(int32_t index);
            Material* GetMaterial() { return GetMaterial(0); }
            void SetPopMaterial(Material* material, int32_t index);
            void SetTexture(Texture* texture);
            void SetAlphaTexture(Texture* texture);
            void SetMesh(Mesh* mesh);
            void Clear();

            // The records' fields replace the eight channel lists; indices become 0..n-1.
            static void SplitUIVertexStreams(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector2>* uv2S, List<Vector2>* uv3S,
                List<Vector3>* normals, List<Vector4>* tangents, List<int32_t>* indices);
            // The records' fields replace the eight channel lists; no indices.
            static void AddUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector2>* uv2S, List<Vector2>* uv3S,
                List<Vector3>* normals, List<Vector4>* tangents);
            // One record per index, built from the channel lists at that index.
            static void CreateUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector2>* uv2S, List<Vector2>* uv3S,
                List<Vector3>* normals, List<Vector4>* tangents, List<int32_t>* indices);
        };

        // Fades the UI below it and switches its interaction and raycast blocking.
        struct CanvasGroup : Behaviour
        {
            void _ctor() {}

            float get_alpha();
            void set_alpha(float value);
            bool get_interactable();
            bool get_blocksRaycasts();
            bool get_ignoreParentGroups();
            // The blocks-raycasts flag, wherever the point is.
            bool AcceptsRaycastAt(Vector2 screenPoint, Camera* eventCamera);
        };

        struct UISystemProfilerApi : System::Object
        {
            enum class SampleType : int32_t
            {
                Layout = 0,
                Render = 1
            };
            static void BeginSample(SampleType type);
            static void EndSample(SampleType type);
            static void AddMarker(System::String* name, LudexEngine::Object* obj);
        };

        struct RectTransformUtility : System::Object
        {
            static inline ostrel::Ref<ostrel::Array<Vector3>> s_Corners;

            static void _cctor() { s_Corners = ostrel::Array<Vector3>::New(4); }
            static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas);
            static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas);
            static bool PointInRectangle(Vector2 screenPoint, RectTransform* rect, Camera* cam);
            static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam);
            // From the camera through the point; without one, from (x, y, -100) along +z.
            static Ray ScreenPointToRay(Camera* cam, Vector2 screenPos);
            static bool ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                Vector3* worldPoint);
            static bool ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam,
                Vector2* localPoint);
            static Vector2 WorldToScreenPoint(Camera* cam, Vector3 worldPoint);
            static void FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
            static void FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
            static Vector2 SwapXY(Vector2 v) { return Vector2{v.y, v.x}; }
        };
    }
}
