// The singleton that knows every root-level canvas in render order, the renderers that changed
// per canvas, and drives the canvases from the frame: rect transforms, batch updates, overlays.
#pragma once

#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/dynamic_array.h"

class Camera;

namespace UI
{
    class Canvas;
    class CanvasRenderer;

    class IUISystem
    {
    public:
        virtual void Unused() {}
        virtual ~IUISystem() = default;
    };

    class CanvasManager : public IUISystem
    {
    public:
        // The renderers recorded for a canvas: appended, then put in address order without
        // repeats when read, so recording stays cheap.
        struct RendererSet
        {
            dynamic_array<CanvasRenderer*> items{kMemRenderer};
            void Normalize();
        };
        typedef std::map<Canvas*, RendererSet, std::less<Canvas*>,
            stl_allocator<std::pair<Canvas* const, RendererSet>, kMemRendererId>>
            DirtyMap;

        // Told about each camera after the canvases emitted their geometry for it.
        typedef void (*EmitCallback)(Camera* camera);
        enum
        {
            kMaxEmitCallbacks = 128
        };

        CanvasManager();

        static void Initialize();
        static void Cleanup();
        // The manager; null outside Initialize .. Cleanup.
        static CanvasManager* Get();

        void AddCanvas(Canvas& canvas);
        void RemoveCanvas(Canvas& canvas);
        void SortCanvases();
        int GetRenderOrder(const Canvas& canvas) const;
        const dynamic_array<Canvas*>& GetCanvases() const { return m_Canvases; }
        static bool CompareCanvases(const Canvas* a, const Canvas* b);

        void AddDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer);
        void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer);
        void RemoveDirtyCanvas(Canvas* canvas);
        void SyncDirtyRenderers(Canvas* canvas);
        size_t GetDirtyRendererCount(Canvas* canvas);

        // The "has work" word of the rect-transform steps and the geometry emit step: true while
        // the manager holds a canvas or an emit callback (each of those steps does nothing
        // otherwise).
        static const bool* GetCanvasesWord();

        // Frame hooks.
        void UpdateCanvasRectTransforms();
        // Every listed camera canvas is put back in front of its camera (the batch-update hook runs it first).
        void AlignCanvasesWithCamera();
        void UpdateBatches();
        void RenderOverlays(int display);
        // Camera and world canvases as batch renderers of one camera (forced even when it is off).
        void EmitGeometryForCamera(Camera* camera);
        // Flags: 1 the on-screen cameras, 2 the off-screen ones; display -1 matches every display.
        void EmitWorldScreenspaceCameraGeometry(int flags, int display);
        // An overlay canvas drawn while a VR device renders is not seen: warned about once, until reset.
        void WarnOverlayInVR(Canvas& canvas);
        void ResetVRWarning() { m_VRWarningGiven = false; }
        bool RegisterEmitCallback(EmitCallback callback);
        void UnregisterEmitCallback(EmitCallback callback);

    private:
        void InvokeEmitCallbacks(Camera* camera);
        void RefreshCanvasesWord() const;

        void BeginOverlayRendering(int display);
        void EndOverlayRendering();

        dynamic_array<Canvas*> m_Canvases{kMemRenderer};
        DirtyMap m_DirtyRenderers;
        EmitCallback m_EmitCallbacks[kMaxEmitCallbacks] = {};
        int m_EmitCallbackCount = 0;
        bool m_VRWarningGiven = false;
    };
}
