// The package's rebuild queues and its text-changed event.
#include <unordered_set>

#include "Managed/Fontrix/FontrixUpdateManager.h"

namespace Fontrix
{
    // Holds canvas elements until an engine callback rebuilds them. A queue is a list, which keeps
    // the order, paired with a lookup of IDs, which keeps duplicates out; Enqueue and Dequeue
    // change the two together. The manager and the registry are created on first use, and their
    // constructors subscribe the callbacks, so no rebuild runs before something asks for the
    // instance. Each has its own pair of queues, and an element may wait in both.
    void FNX_RebuildQueues::_ctor()
    {
        m_layoutRebuildQueue = ostrel::New<List<ICanvasElement*>>();
        m_layoutQueueLookup = ostrel::New<FNX_Lookup<int32_t>>();
        m_graphicRebuildQueue = ostrel::New<List<ICanvasElement*>>();
        m_graphicQueueLookup = ostrel::New<FNX_Lookup<int32_t>>();
    }

    // Engine objects are keyed by instance ID, other elements by hash code, and null by 0.
    int32_t FNX_RebuildQueues::IdOf(System::Object* element)
    {
        if (auto* object = ostrel::As<LudexEngine::Object>(element))
            return object->GetInstanceID();
        return element == nullptr ? 0 : element->GetHashCode();
    }

    namespace
    {
        template<typename T>
        void RemoveItem(List<T>* list, T item)
        {
            for (int32_t i = 0; i < list->get_Count(); ++i)
                if (list->get_Item(i) == item)
                {
                    list->RemoveAt(i);
                    return;
                }
        }

        bool Enqueue(List<ICanvasElement*>* queue, FNX_Lookup<int32_t>* index, ICanvasElement* element)
        {
            const int32_t id = FNX_RebuildQueues::IdOf(element);
            // The lookup answers the duplicate test without a walk through the list. A negative ID
            // wraps to a large unsigned key, -2 to 4294967294, so the same cast must be used
            // wherever the lookup is read or changed.
            if (index->ContainsKey(uint32_t(id)))
                return false;
            index->set_Item(uint32_t(id), id);
            queue->Add(element);
            return true;
        }

        void Dequeue(List<ICanvasElement*>* queue, FNX_Lookup<int32_t>* index, ICanvasElement* element)
        {
            const int32_t id = FNX_RebuildQueues::IdOf(element);
            // An ID missing from the lookup ends the call here, before the linear search of the
            // list.
            if (!index->Remove(uint32_t(id)))
                return;
            RemoveItem(queue, element);
        }

        // The queue's length is read again on every step, so elements queued during the pass run in it. An
        // element leaves the index when it is first rebuilt, so that it may queue itself again once in the
        // same pass (not for ever: the second time it is still indexed).
        void RunQueue(List<ICanvasElement*>* queue, FNX_Lookup<int32_t>* index,
            LudexEngine::UI::CanvasUpdateStage stage)
        {
            // Traced for one element that queues itself whenever it is rebuilt: at i = 0 its ID
            // leaves the index, so Rebuild can append it and the count becomes 2; at i = 1 the
            // insert fails, the index keeps the ID, the new request is refused and the loop ends.
            std::unordered_set<int32_t> rebuilt;
            for (int32_t i = 0; i < queue->get_Count(); ++i)
            {
                ICanvasElement* element = queue->get_Item(i);
                const int32_t id = FNX_RebuildQueues::IdOf(element);
                // This must come before Rebuild, or a request made inside Rebuild would find the
                // ID still indexed and be dropped.
                if (rebuilt.insert(id).second)
                    index->Remove(uint32_t(id));
                element->Rebuild(stage);
            }
            if (queue->get_Count() > 0)
            {
                queue->Clear();
                // The index still holds elements that were queued again during the pass; left
                // there, they would be refused by later Enqueue calls.
                index->Clear();
            }
        }
    }

    bool FNX_RebuildQueues::AddLayout(ICanvasElement* element)
    {
        return Enqueue(m_layoutRebuildQueue, m_layoutQueueLookup, element);
    }

    bool FNX_RebuildQueues::AddGraphic(ICanvasElement* element)
    {
        return Enqueue(m_graphicRebuildQueue, m_graphicQueueLookup, element);
    }

    void FNX_RebuildQueues::RemoveLayout(ICanvasElement* element)
    {
        Dequeue(m_layoutRebuildQueue, m_layoutQueueLookup, element);
    }

    void FNX_RebuildQueues::RemoveGraphic(ICanvasElement* element)
    {
        Dequeue(m_graphicRebuildQueue, m_graphicQueueLookup, element);
    }

    void FNX_RebuildQueues::RunQueues()
    {
        using LudexEngine::UI::CanvasUpdateStage;
        RunQueue(m_layoutRebuildQueue, m_layoutQueueLookup, CanvasUpdateStage::BeforeLayout);
        // Runs second, so graphics queued by a layout rebuild are handled in this call, while a
        // layout queued by a graphic rebuild waits for the next one.
        RunQueue(m_graphicRebuildQueue, m_graphicQueueLookup, CanvasUpdateStage::BeforeRender);
    }

    void FNX_UpdateManager::_ctor()
    {
        // An ordinary method call, not a C++ base constructor: without it the four queue
        // references would stay unset.
        FNX_RebuildQueues::_ctor();
        m_updateList = ostrel::New<List<FNX_Text*>>();
        m_updateIndex = ostrel::New<FNX_Lookup<int32_t>>();
        using LudexEngine::Camera;
        // Combine returns a delegate that holds the earlier handlers as well, so the result has to
        // be stored back.
        Camera::onPreCull = static_cast<Camera::CameraCallback*>(System::Delegate::Combine(Camera::onPreCull.Get(),
            ostrel::NewDelegate<Camera::CameraCallback, &FNX_UpdateManager::OnCameraPreCull>()));
        using LudexEngine::Rendering::FrameRenderingCallback;
        LudexEngine::Rendering::RenderPipelineManager::add_beginFrameRendering(
            ostrel::NewDelegate<FrameRenderingCallback, &FNX_UpdateManager::OnBeginFrameRendering>());
    }

    FNX_UpdateManager* FNX_UpdateManager::get_Instance()
    {
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<FNX_UpdateManager>();
        return s_Instance;
    }

    void FNX_UpdateManager::RegisterForUpdate(FNX_Text* component)
    {
        FNX_UpdateManager* self = get_Instance();
        const int32_t id = component->GetInstanceID();
        // A text already registered is skipped, since a second list entry would have it updated
        // twice in each pass.
        if (self->m_updateIndex->ContainsKey(uint32_t(id)))
            return;
        self->m_updateIndex->set_Item(uint32_t(id), id);
        self->m_updateList->Add(component);
    }

    void FNX_UpdateManager::UnregisterForUpdate(FNX_Text* component)
    {
        FNX_UpdateManager* self = get_Instance();
        RemoveItem(self->m_updateList.Get(), component);
        self->m_updateIndex->Remove(uint32_t(component->GetInstanceID()));
    }

    // Clears the manager's own queues only; an element queued in FNX_UpdateRegistry has to leave
    // through Unregister there. The update list holds texts alone, hence the cast.
    void FNX_UpdateManager::UnregisterAll(ICanvasElement* element)
    {
        FNX_UpdateManager* self = get_Instance();
        self->RemoveGraphic(element);
        self->RemoveLayout(element);
        if (auto* text = ostrel::As<FNX_Text>(element))
            UnregisterForUpdate(text);
    }

    // Texts go first, so whatever their update queues on this manager is rebuilt in the same call.
    // The update list isn't emptied, unlike the queues: when two cameras cull, each text is
    // updated twice, while the second call finds the queues empty unless something was queued in
    // between.
    void FNX_UpdateManager::RunRebuilds()
    {
        for (int32_t i = 0; i < m_updateList->get_Count(); ++i)
            m_updateList->get_Item(i)->UpdateTextObject();
        RunQueues();
    }

    void FNX_UpdateManager::OnCameraPreCull(LudexEngine::Camera*)
    {
        get_Instance()->RunRebuilds();
    }

    // The cameras passed in are ignored, so this event brings one pass however many of them there
    // are.
    void FNX_UpdateManager::OnBeginFrameRendering(LudexEngine::Rendering::ScriptableRenderContext,
        ostrel::Array<Ref<LudexEngine::Camera>>*)
    {
        get_Instance()->RunRebuilds();
    }

    void FNX_UpdateRegistry::_ctor()
    {
        FNX_RebuildQueues::_ctor();
        using LudexEngine::UIModule::Canvas;
        Canvas::add_willRenderCanvases(
            ostrel::NewDelegate<Canvas::WillRenderCanvases, &FNX_UpdateRegistry::OnWillRenderCanvases>());
    }

    FNX_UpdateRegistry* FNX_UpdateRegistry::get_Instance()
    {
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<FNX_UpdateRegistry>();
        return s_Instance;
    }

    void FNX_UpdateRegistry::Unregister(ICanvasElement* element)
    {
        FNX_UpdateRegistry* self = get_Instance();
        self->RemoveLayout(element);
        self->RemoveGraphic(element);
    }

    void FNX_UpdateRegistry::OnWillRenderCanvases()
    {
        get_Instance()->RunQueues();
    }

    void FNX_EventManager::RaiseTextChanged(System::Object* component)
    {
        // The delegate is null until a listener is added, and then there is nobody to call.
        if (s_textChanged.Get() != nullptr)
            s_textChanged->Invoke(component);
    }
}

// clang-format off
OSTREL_CLASS(Fontrix::FNX_RebuildQueues, System::Object)
{
    OSTREL_FIELDS(m_layoutRebuildQueue, m_layoutQueueLookup, m_graphicRebuildQueue, m_graphicQueueLookup)
    OSTREL_CTOR()
    OSTREL_METHODS(IdOf, AddLayout, AddGraphic, RemoveLayout, RemoveGraphic, RunQueues)
}

OSTREL_CLASS(Fontrix::FNX_UpdateManager, Fontrix::FNX_RebuildQueues, Sealed)
{
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_FIELD(m_updateList, Private)
    OSTREL_FIELD(m_updateIndex, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Instance, RegisterForUpdate, RegisterForLayoutRebuild, RegisterForGraphicRebuild,
        UnregisterForUpdate, UnregisterAll, RunRebuilds, OnCameraPreCull, OnBeginFrameRendering)
}

OSTREL_CLASS(Fontrix::FNX_UpdateRegistry, Fontrix::FNX_RebuildQueues, Sealed)
{
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_Instance, RegisterForLayoutRebuild, RegisterForGraphicRebuild, Unregister, OnWillRenderCanvases)
}

OSTREL_CLASS(Fontrix::FNX_TextChangedCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(Fontrix::FNX_EventManager, System::Object, Abstract | Sealed)
{
    OSTREL_FIELD(s_textChanged, Private)
    OSTREL_METHODS(add_textChanged, remove_textChanged, RaiseTextChanged)
}
// clang-format on
