// "Fontrix.dll": the package's own rebuild queues. The update manager rebuilds 3-D text before each
// camera culls and when a render pipeline begins a frame; the update registry is a second pair of
// queues run by the canvas will-render event; the event manager holds the text-changed event.
#pragma once

#include "Managed/Fontrix/FontrixText.h"
#include "Managed/LudexEngine.CoreModule/RenderPipeline.h"

namespace Fontrix
{
    using LudexEngine::UI::ICanvasElement;

    // A layout queue and a graphic queue of canvas elements, each held once by instance ID.
    struct FNX_RebuildQueues : System::Object
    {
        Ref<List<ICanvasElement*>> m_layoutRebuildQueue;
        Ref<FNX_Lookup<int32_t>> m_layoutQueueLookup;
        Ref<List<ICanvasElement*>> m_graphicRebuildQueue;
        Ref<FNX_Lookup<int32_t>> m_graphicQueueLookup;

        void _ctor();
        static int32_t IdOf(System::Object* element);
        // True when the element was added, false when it was queued already.
        bool AddLayout(ICanvasElement* element);
        bool AddGraphic(ICanvasElement* element);
        void RemoveLayout(ICanvasElement* element);
        void RemoveGraphic(ICanvasElement* element);
        // Layout rebuilds (stage 0), then graphic rebuilds (stage 3); elements queued during a pass
        // are rebuilt in the same pass.
        void RunQueues();
    };

    struct FNX_UpdateManager : FNX_RebuildQueues
    {
        static inline Ref<FNX_UpdateManager> s_Instance;
        Ref<List<FNX_Text*>> m_updateList;
        Ref<FNX_Lookup<int32_t>> m_updateIndex;

        void _ctor();
        static FNX_UpdateManager* get_Instance();

        // Each fetches the instance first.
        static void RegisterForUpdate(FNX_Text* component);
        static bool RegisterForLayoutRebuild(ICanvasElement* element) { return get_Instance()->AddLayout(element); }
        static bool RegisterForGraphicRebuild(ICanvasElement* element) { return get_Instance()->AddGraphic(element); }
        static void UnregisterForUpdate(FNX_Text* component);
        // Out of the graphic queue, the layout queue and the update list.
        static void UnregisterAll(ICanvasElement* element);

        // Every registered text's per-frame update, then the layout and graphic queues.
        void RunRebuilds();
        static void OnCameraPreCull(LudexEngine::Camera* camera);
        static void OnBeginFrameRendering(LudexEngine::Rendering::ScriptableRenderContext context,
            ostrel::Array<Ref<LudexEngine::Camera>>* cameras);
    };

    struct FNX_UpdateRegistry : FNX_RebuildQueues
    {
        static inline Ref<FNX_UpdateRegistry> s_Instance;

        void _ctor();
        static FNX_UpdateRegistry* get_Instance();
        static bool RegisterForLayoutRebuild(ICanvasElement* element) { return get_Instance()->AddLayout(element); }
        static bool RegisterForGraphicRebuild(ICanvasElement* element) { return get_Instance()->AddGraphic(element); }
        // Out of both queues.
        static void Unregister(ICanvasElement* element);
        static void OnWillRenderCanvases();
    };

    struct FNX_TextChangedCallback : System::MulticastDelegate
    {
        void Invoke(System::Object* text) { ostrel::InvokeDelegate<void>(this, text); }
        OSTREL_DELEGATE_ASYNC
    };

    // The package's static events; listeners run in the order they were added.
    struct FNX_EventManager : System::Object
    {
        static inline Ref<FNX_TextChangedCallback> s_textChanged;

        static void add_textChanged(FNX_TextChangedCallback* handler) { ostrel::AddHandler(s_textChanged, handler); }
        static void remove_textChanged(FNX_TextChangedCallback* handler)
        {
            ostrel::RemoveHandler(s_textChanged, handler);
        }
        static void RaiseTextChanged(System::Object* component);
    };
}
