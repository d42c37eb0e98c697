/*
 * Keeps the ordered list of canvases and, for each canvas, the renderers recorded as changed, and
 * runs the per-frame steps over them. Canvases enter and leave through AddCanvas and RemoveCanvas,
 * while SortCanvases puts the whole list in render order. Renderers are recorded cheaply as they
 * change, then made unique and handed back in SyncDirtyRenderers. In a frame, UpdateBatches first
 * lets managed code rebuild, then updates each canvas; overlays are drawn per display, and the
 * other render modes emit their geometry per camera, followed by the registered callbacks. A
 * static flag mirrors whether the manager holds a canvas or a callback, so each change to either
 * must refresh it.
 */
#include "Modules/UI/CanvasManager.h"

#include <algorithm>

#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Modules/UI/Public/UIModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/BuiltinShaderParamsNames.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/VR/VRDevice.h"
#include "artifacts/iOS/codegenerator/UIScriptingClasses.h"

namespace UI
{
    namespace
    {
        CanvasManager* s_Manager = nullptr;
        // Kept outside the manager so that its address stays valid before Initialize and after
        // Cleanup; a caller may hold on to the pointer from GetCanvasesWord.
        bool s_AnyCanvasOrEmitCallback = false;

        void SetGUIZTestMode(float mode)
        {
            // Static, so the name is resolved once. The value goes into the global property sheet
            // and stays there until the next call, which is why overlay rendering sets it at both
            // ends.
            static FastPropertyName name("ludex_GUIZTestMode");
            GetGlobalPassContext().properties.SetFloat(name.index, mode);
        }

        // Canvas.SendWillRenderCanvases from the module's record; null without the module's assembly.
        ScriptingMethodPtr WillRenderCanvasesMethod()
        {
            return GetScriptingManager().IsAssemblyLoaded("LudexEngine.UIModule.dll")
                ? GetUIScriptingClasses().canvas_SendWillRenderCanvases
                : nullptr;
        }

        // Leaving play gives the overlay-in-VR warning again.
        void ResetVRWarningOnExitPlay()
        {
            if (s_Manager != nullptr)
                s_Manager->ResetVRWarning();
        }
    }

    CanvasManager::CanvasManager() = default;

    void CanvasManager::Initialize()
    {
        // A repeated call changes nothing, so the exit-play callback is registered once per
        // manager.
        if (s_Manager == nullptr)
        {
            s_Manager = LUDEX_NEW(CanvasManager, kMemRenderer)();
            GlobalCallbacks::Get().exitPlayMode.Register(&ResetVRWarningOnExitPlay);
        }
    }

    void CanvasManager::Cleanup()
    {
        if (s_Manager != nullptr)
        {
            GlobalCallbacks::Get().exitPlayMode.Unregister(&ResetVRWarningOnExitPlay);
            LUDEX_DELETE(s_Manager, kMemRenderer);
        }
        s_Manager = nullptr;
        // Cleared directly, because RefreshCanvasesWord works from a live manager's list and there
        // is none any more.
        s_AnyCanvasOrEmitCallback = false;
    }

    CanvasManager* CanvasManager::Get()
    {
        return s_Manager;
    }

    const bool* CanvasManager::GetCanvasesWord()
    {
        return &s_AnyCanvasOrEmitCallback;
    }

    void CanvasManager::RefreshCanvasesWord() const
    {
        // The constructor is public, so another instance can exist; only the singleton may write
        // the shared flag.
        if (this == s_Manager)
            s_AnyCanvasOrEmitCallback = !m_Canvases.empty() || m_EmitCallbackCount > 0;
    }

    // Orders by render mode first, then by a key that depends on the mode. Camera canvases go from
    // far to near, so one at plane distance 100 comes before one at 10 and is covered by it;
    // overlays go by rising sorting order. The instance ID settles what is left, so the result
    // does not depend on the order in which canvases were added.
    bool CanvasManager::CompareCanvases(const Canvas* a, const Canvas* b)
    {
        const int modeA = a->GetRenderMode(), modeB = b->GetRenderMode();
        if (modeA != modeB)
            return modeA < modeB;
        if (modeA == kRenderModeScreenSpaceCamera && a->GetPlaneDistance() != b->GetPlaneDistance())
            return a->GetPlaneDistance() > b->GetPlaneDistance();
        if (modeA == kRenderModeScreenSpaceOverlay && a->GetSortingOrder() != b->GetSortingOrder())
            return int16_t(a->GetSortingOrder()) < int16_t(b->GetSortingOrder());
        return a->GetInstanceID() < b->GetInstanceID();
    }

    void CanvasManager::AddCanvas(Canvas& canvas)
    {
        if (std::find(m_Canvases.begin(), m_Canvases.end(), &canvas) != m_Canvases.end())
            return;
        if (canvas.GetRenderMode() == kRenderModeScreenSpaceOverlay)
        {
            const int order = canvas.GetSortingOrder();
            // An overlay goes in front of the first listed canvas with a greater sorting order,
            // whatever that canvas's mode. With orders 0, 2, 5 listed, a new 2 lands between the
            // old 2 and the 5, so equal orders keep their order of arrival. Other modes are
            // appended; the full ordering needs SortCanvases.
            auto where = std::find_if(m_Canvases.begin(), m_Canvases.end(), [order](const Canvas* listed) {
                return listed->GetSortingOrder() > order;
            });
            m_Canvases.insert(where, &canvas);
        }
        else
            m_Canvases.push_back(&canvas);
        RefreshCanvasesWord();
    }

    void CanvasManager::RemoveCanvas(Canvas& canvas)
    {
        auto found = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
        if (found != m_Canvases.end())
            m_Canvases.erase(found);
        // Done even when the canvas was not listed. The map is keyed by address, so an entry left
        // behind could later be taken for that of a new canvas at the same address.
        m_DirtyRenderers.erase(&canvas);
        RefreshCanvasesWord();
    }

    void CanvasManager::SortCanvases()
    {
        std::stable_sort(m_Canvases.begin(), m_Canvases.end(), &CanvasManager::CompareCanvases);
    }

    int CanvasManager::GetRenderOrder(const Canvas& canvas) const
    {
        // A linear search. A canvas that is not listed gets the list's size, one past the last
        // valid order.
        auto found = std::find(m_Canvases.begin(), m_Canvases.end(), &canvas);
        return int(found - m_Canvases.begin());
    }

    void CanvasManager::AddDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer)
    {
        if (canvas == nullptr)
            return;
        GameObject* go = canvas->GetGameObjectPtr();
        if (go == nullptr || !go->IsActive())
            return;
        // Creates the entry on first use. Looking only at the last item keeps recording
        // constant-time and stops a renderer that changes several times in a row from growing the
        // list; other repeats stay until Normalize.
        dynamic_array<CanvasRenderer*>& items = m_DirtyRenderers[canvas].items;
        if (items.empty() || items.back() != &renderer)
            items.push_back(&renderer);
    }

    void CanvasManager::RendererSet::Normalize()
    {
        // Sorting makes repeats neighbours, which std::unique needs: a, b, a becomes a, a, b and
        // then a, b. std::less gives a defined order even for pointers to unrelated objects.
        std::sort(items.begin(), items.end(), std::less<CanvasRenderer*>());
        items.resize_uninitialized(size_t(std::unique(items.begin(), items.end()) - items.begin()));
    }

    void CanvasManager::RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer& renderer)
    {
        if (canvas == nullptr)
            return;
        auto found = m_DirtyRenderers.find(canvas);
        if (found != m_DirtyRenderers.end())
        {
            dynamic_array<CanvasRenderer*>& items = found->second.items;
            // Removes every copy, since the list may not be normalized yet. The map entry stays,
            // even when its list becomes empty.
            items.resize_uninitialized(size_t(std::remove(items.begin(), items.end(), &renderer) - items.begin()));
        }
    }

    void CanvasManager::RemoveDirtyCanvas(Canvas* canvas)
    {
        if (canvas != nullptr)
            m_DirtyRenderers.erase(canvas);
    }

    size_t CanvasManager::GetDirtyRendererCount(Canvas* canvas)
    {
        auto found = m_DirtyRenderers.find(canvas);
        if (found == m_DirtyRenderers.end())
            return 0;
        // Repeats must go first, or a renderer recorded twice would count as two.
        found->second.Normalize();
        return found->second.items.size();
    }

    void CanvasManager::SyncDirtyRenderers(Canvas* canvas)
    {
        if (canvas == nullptr)
            return;
        auto found = m_DirtyRenderers.find(canvas);
        if (found == m_DirtyRenderers.end())
            return;
        // A sync may record renderers again: work on a copy, in address order.
        found->second.Normalize();
        dynamic_array<CanvasRenderer*>& items = found->second.items;
        dynamic_array<CanvasRenderer*> renderers(items, kMemTempAlloc);
        // Emptied before the loop rather than after it, so renderers recorded again during the
        // sync are kept for the next one. The map entry stays in place.
        items.resize_uninitialized(0);
        for (CanvasRenderer* renderer : renderers)
            renderer->SyncToCanvas();
    }

    void CanvasManager::UpdateCanvasRectTransforms()
    {
        for (size_t i = 0; i < m_Canvases.size(); ++i)
            m_Canvases[i]->UpdateCanvasRectTransform(false);
    }

    void CanvasManager::AlignCanvasesWithCamera()
    {
        for (size_t i = 0; i < m_Canvases.size(); ++i)
            if (m_Canvases[i]->GetRenderMode() == kRenderModeScreenSpaceCamera)
                m_Canvases[i]->AlignWithCamera();
    }

    void CanvasManager::UpdateBatches()
    {
        // The managed graphics rebuild first; an exception is reported by the invocation. With no
        // handler the event would do nothing.
        const bool handlers = GetWillRenderHandlersProbe().HasHandlers();
        if (ScriptingMethodPtr method = handlers ? WillRenderCanvasesMethod() : nullptr)
        {
            ScriptingInvocation willRender(method);
            ScriptingExceptionPtr exception = nullptr;
            willRender.Invoke(&exception);
        }
        // Tested after the managed event, because its handlers can add or remove canvases.
        if (m_Canvases.empty())
            return;
        // Copied: a canvas update may change the list.
        dynamic_array<Canvas*> canvases(m_Canvases, kMemTempAlloc);
        // Each pointer is looked up in the live list before use, so a canvas removed by an earlier
        // update in this loop is not touched. One added meanwhile waits for the next call.
        for (Canvas* canvas : canvases)
            if (std::find(m_Canvases.begin(), m_Canvases.end(), canvas) != m_Canvases.end())
                canvas->UpdateBatches(false);
    }

    void CanvasManager::BeginOverlayRendering(int display)
    {
        GfxDevice& device = GetGfxDevice();
        // Only the stencil is cleared: the colour and depth arguments have no effect with this
        // flag, and what the cameras drew stays under the overlays.
        device.Clear(kGfxClearStencil, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        const Vector2f size = GetTargetDisplaySize(display);
        const RectInt viewport = RectfToRectInt(Rectf(0.0f, 0.0f, size.x, size.y));
        device.SetViewport(viewport);
        const float w = float(viewport.width), h = float(viewport.height);
        int index = -1;
        if (FindBuiltinVector("_ScreenParams", &index))
        {
            BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
            // Holds the width, the height and one plus the reciprocal of each: 1000 by 500 gives
            // 1000, 500, 1.001, 1.002. A zero size gives 1 instead of dividing by zero.
            values.SetVectorParam(index,
                Vector4f(w, h, w != 0.0f ? 1.0f + 1.0f / w : 1.0f, h != 0.0f ? 1.0f + 1.0f / h : 1.0f));
            values.SetDirty(true);
        }
        // Stays in force for the overlay canvases drawn next, until EndOverlayRendering replaces
        // it.
        SetGUIZTestMode(8.0f);
    }

    void CanvasManager::EndOverlayRendering()
    {
        SetGUIZTestMode(4.0f);
    }

    void CanvasManager::RenderOverlays(int display)
    {
        static const ProfilerMarker s_RenderOverlaysMarker(27, "LGUI.Rendering.RenderOverlays");
        s_RenderOverlaysMarker.Begin();
        GetGfxDevice().BeginProfileEvent(&s_RenderOverlaysMarker);
        bool begun = false;
        for (size_t i = 0; i < m_Canvases.size(); ++i)
        {
            Canvas& canvas = *m_Canvases[i];
            if (canvas.GetTargetDisplay() != display || canvas.GetRenderMode() != kRenderModeScreenSpaceOverlay)
                continue;
            // The setup waits for the first overlay of this display, so a display without one
            // keeps its stencil and viewport.
            if (!begun)
            {
                BeginOverlayRendering(display);
                begun = true;
            }
            WarnOverlayInVR(canvas);
            canvas.RenderOverlays();
        }
        // Runs even if nothing was drawn, so the global test mode is 4 on return in either case.
        EndOverlayRendering();
        GetGfxDevice().EndProfileEvent(&s_RenderOverlaysMarker);
        s_RenderOverlaysMarker.End();
    }

    void CanvasManager::WarnOverlayInVR(Canvas& canvas)
    {
        IVRDevice& vr = GetVRDevice();
        // The flag belongs to the manager, not to the canvas: the first overlay drawn under VR is
        // the one named, and later ones stay silent until ResetVRWarning.
        if (!vr.IsRegistered() || !vr.IsActive() || m_VRWarningGiven)
            return;
        GameObject* go = canvas.GetGameObjectPtr();
        const char* name = go != nullptr ? go->GetName() : nullptr;
        const int32_t mode = kLogModeScriptingWarning | kLogModeDontExtractStacktrace;
        const int32_t context = go != nullptr ? go->GetInstanceID() : 0;
        if (name != nullptr)
            LogFormattedWithMode(mode, __FILE__, 948, context,
                "A Canvas named \"%s\" with a render mode of ScreenSpaceOverlay is being used while VR is also "
                "enabled. This Canvas will continue to incur a rendering cost, but will not be visible while in VR. "
                "Is this intentional?",
                name);
        else
            LogFormattedWithMode(mode, __FILE__, 952, context,
                "A Canvas with a render mode of ScreenSpaceOverlay is being used while VR is also enabled. This "
                "Canvas will continue to incur a rendering cost, but will not be visible while in VR. Is this "
                "intentional?");
        m_VRWarningGiven = true;
    }

    bool CanvasManager::RegisterEmitCallback(EmitCallback callback)
    {
        // Fails on null or when all 128 slots are taken. The same callback may be registered
        // twice; it is then called twice per camera and needs two calls to unregister.
        if (callback == nullptr || m_EmitCallbackCount >= kMaxEmitCallbacks)
            return false;
        m_EmitCallbacks[m_EmitCallbackCount++] = callback;
        RefreshCanvasesWord();
        return true;
    }

    void CanvasManager::UnregisterEmitCallback(EmitCallback callback)
    {
        for (int i = 0; i < m_EmitCallbackCount; ++i)
            if (m_EmitCallbacks[i] == callback)
            {
                // Closes the gap so that the used slots stay contiguous and in order of
                // registration: A, B, C without A becomes B, C, null. Only the first match goes,
                // and an unknown callback changes nothing.
                for (int j = i + 1; j < m_EmitCallbackCount; ++j)
                    m_EmitCallbacks[j - 1] = m_EmitCallbacks[j];
                m_EmitCallbacks[--m_EmitCallbackCount] = nullptr;
                RefreshCanvasesWord();
                return;
            }
    }

    void CanvasManager::InvokeEmitCallbacks(Camera* camera)
    {
        for (int i = 0; i < m_EmitCallbackCount; ++i)
            m_EmitCallbacks[i](camera);
    }

    namespace
    {
        Camera* EmitCameraFromID(int32_t id)
        {
            // Gives null when the ID no longer leads to an object or the object is not a camera,
            // so callers must test the result.
            return dynamic_ludex_cast<Camera>(Object::IDToPointerThreadSafe(id, false));
        }
    }

    void CanvasManager::EmitGeometryForCamera(Camera* camera)
    {
        uint16_t counter = 0;
        // Works on a copy, so a change to the list during an emit does not disturb the loop.
        dynamic_array<Canvas*> canvases(m_Canvases, kMemTempAlloc);
        for (Canvas* canvas : canvases)
        {
            const int mode = canvas->GetRenderMode();
            // World canvases emit for whatever camera is given, even null; camera canvases only
            // for their own. Overlays are left to RenderOverlays.
            if (mode == kRenderModeWorldSpace ||
                (mode == kRenderModeScreenSpaceCamera && camera != nullptr && canvas->GetWorldCamera() == camera))
                canvas->EmitBatchesForCamera(camera, counter, true);
        }
        InvokeEmitCallbacks(camera);
    }

    void CanvasManager::EmitWorldScreenspaceCameraGeometry(int flags, int display)
    {
        // Only canvases drawn by a camera and the emit callbacks emit anything.
        bool anyCameraCanvas = false;
        for (const Canvas* canvas : m_Canvases)
        {
            const int mode = canvas->GetRenderMode();
            if (mode == kRenderModeScreenSpaceCamera || mode == kRenderModeWorldSpace)
            {
                anyCameraCanvas = true;
                break;
            }
        }
        // Without camera canvases the callbacks still need their cameras, so the early return
        // requires both to be missing.
        if (!anyCameraCanvas && m_EmitCallbackCount == 0)
            return;
        RenderManager& renderManager = GetRenderManager();
        uint16_t counter = 0;
        auto matches = [display](const Camera* camera) {
            return camera != nullptr && (display == -1 || camera->GetTargetDisplay() == display);
        };
        // Left empty when there are only overlays, which skips the canvas loop and goes straight
        // to the callbacks.
        dynamic_array<Canvas*> canvases(kMemTempAlloc);
        if (anyCameraCanvas)
            canvases.assign(m_Canvases.begin(), m_Canvases.end());
        for (Canvas* canvas : canvases)
        {
            const int mode = canvas->GetRenderMode();
            if (mode != kRenderModeScreenSpaceCamera && mode != kRenderModeWorldSpace)
                continue;
            // Pass 0 takes the off-screen cameras and pass 1 the on-screen ones. With flags 3, a
            // world canvas facing two off-screen cameras and one on-screen camera emits three
            // times, off-screen first.
            for (int list = 0; list < 2; ++list)
            {
                if ((list == 0 && (flags & 2) == 0) || (list == 1 && (flags & 1) == 0))
                    continue;
                const dynamic_array<int32_t>& ids = list == 0
                    ? renderManager.GetOffScreenCameraIDs()
                    : renderManager.GetOnScreenCameraIDs();
                for (int32_t id : ids)
                {
                    Camera* camera = EmitCameraFromID(id);
                    if (!matches(camera))
                        continue;
                    // A camera canvas emits only for the camera it is bound to; a world canvas
                    // goes on to every matching one.
                    if (mode == kRenderModeScreenSpaceCamera && canvas->GetWorldCamera() != camera)
                        continue;
                    canvas->EmitBatchesForCamera(camera, counter, false);
                }
            }
        }
        // The callbacks get a single list: the on-screen cameras whenever bit 1 is set, otherwise
        // the off-screen ones. With flags 3 they hear of the on-screen cameras alone, though the
        // canvases emitted for both lists.
        const dynamic_array<int32_t>& ids = (flags & 1) != 0
            ? renderManager.GetOnScreenCameraIDs()
            : renderManager.GetOffScreenCameraIDs();
        for (int32_t id : ids)
        {
            Camera* camera = EmitCameraFromID(id);
            if (matches(camera))
                InvokeEmitCallbacks(camera);
        }
    }
}
