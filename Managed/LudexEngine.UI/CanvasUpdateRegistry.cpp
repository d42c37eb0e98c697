// The canvas update registry: the layout and graphic queues and the per-frame rebuild run.
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiMasking.h"

namespace LudexEngine::UI
{
    namespace
    {
        // The text names the element.
        void LogQueueRefusal(const char* what, ICanvasElement* element)
        {
            // A null element is logged as "null" instead of being asked for its text.
            System::String* name = element != nullptr
                ? static_cast<System::Object*>(element)->ToString()
                : ostrel::NewString("null");
            Debug::LogError(System::String::Concat(ostrel::NewString(what), name));
        }
    }

    void CanvasUpdateRegistry::_ctor()
    {
        m_LayoutQueue = ostrel::New<UniqueList<ICanvasElement*>>();
        m_GraphicQueue = ostrel::New<UniqueList<ICanvasElement*>>();
        // Creating the registry is what ties the rebuild run to the canvases' pre-render event, so
        // nothing is rebuilt until GetInstance has been called once.
        Canvas::add_willRenderCanvases(
            ostrel::NewDelegate<Canvas::WillRenderCanvases, &CanvasUpdateRegistry::RunCanvasUpdate>(this));
    }

    CanvasUpdateRegistry* CanvasUpdateRegistry::GetInstance()
    {
        if (s_Instance.Get() == nullptr)
            s_Instance = ostrel::New<CanvasUpdateRegistry>();
        return s_Instance;
    }

    bool CanvasUpdateRegistry::TryRegisterForLayoutRebuild(ICanvasElement* element)
    {
        CanvasUpdateRegistry* registry = GetInstance();
        // False here means the element is already waiting. Unlike the graphic queue, this one
        // takes new elements while it is being rebuilt, and RunStage still reaches them.
        if (registry->m_LayoutQueue->Contains(element))
            return false;
        return registry->m_LayoutQueue->AddUnique(element);
    }

    bool CanvasUpdateRegistry::TryRegisterForGraphicRebuild(ICanvasElement* element)
    {
        CanvasUpdateRegistry* registry = GetInstance();
        // The graphic queue is closed while it is being walked: the element is refused with an
        // error and has to be registered again after the run.
        if (registry->m_RebuildingGraphics)
        {
            LogQueueRefusal("Trying to add an element to the graphic rebuild queue while the graphics rebuild: ",
                element);
            return false;
        }
        return registry->m_GraphicQueue->AddUnique(element);
    }

    // Each queue decides for itself: during the layout rebuild the layout removal is refused with
    // an error, while the graphic removal still goes through, and the other way round.
    void CanvasUpdateRegistry::UnregisterElement(ICanvasElement* element)
    {
        CanvasUpdateRegistry* registry = GetInstance();
        registry->RemoveFromLayoutQueue(element);
        registry->RemoveFromGraphicQueue(element);
    }

    void CanvasUpdateRegistry::RemoveFromLayoutQueue(ICanvasElement* element)
    {
        // RunStage walks the queue by index, so a removal in the middle of a run could make it
        // miss an element.
        if (m_RebuildingLayout)
        {
            LogQueueRefusal("Trying to remove an element from a rebuild queue while it is rebuilt: ", element);
            return;
        }
        // The element is told even if it was not in the queue, and before it is taken out.
        element->OnLayoutRebuildDone();
        m_LayoutQueue->Remove(element);
    }

    void CanvasUpdateRegistry::RemoveFromGraphicQueue(ICanvasElement* element)
    {
        if (m_RebuildingGraphics)
        {
            LogQueueRefusal("Trying to remove an element from a rebuild queue while it is rebuilt: ", element);
            return;
        }
        element->OnGraphicRebuildDone();
        m_GraphicQueue->Remove(element);
    }

    // Follows the parent links to the top and counts them: a root gives 0, its grandchild 2. A
    // null transform counts as 0 too.
    int32_t CanvasUpdateRegistry::CountAncestors(Transform* transform)
    {
        if (transform == nullptr)
            return 0;
        int32_t count = 0;
        for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
            ++count;
        return count;
    }

    // Negative when a lies nearer the root, as with depths 1 and 3, which give -2. Sorting by it
    // puts parents before their children. Equal depths give 0, even in different trees.
    int32_t CanvasUpdateRegistry::CompareByDepth(ICanvasElement* a, ICanvasElement* b)
    {
        return CountAncestors(a->GetTransform()) - CountAncestors(b->GetTransform());
    }

    bool CanvasUpdateRegistry::IsElementValid(ICanvasElement* element)
    {
        if (element == nullptr)
            return false;
        // An engine object is judged by the engine's own conversion to bool, not by its pointer
        // alone. An element of another kind is valid as soon as it is not null.
        if (auto* engineObject = ostrel::As<LudexEngine::Object>(static_cast<System::Object*>(element)))
            return LudexEngine::Object::op_Implicit(engineObject);
        return true;
    }

    void CanvasUpdateRegistry::CleanInvalidElements()
    {
        // Walking from the end means a removal cannot move an entry that is still to be checked.
        // Destroyed elements are told that the rebuild is over, after they have left the queue;
        // null entries are simply dropped.
        for (int32_t i = m_LayoutQueue->get_Count() - 1; i >= 0; --i)
        {
            ICanvasElement* element = m_LayoutQueue->get_Item(i);
            if (element == nullptr)
            {
                m_LayoutQueue->RemoveAt(i);
                continue;
            }
            if (element->IsDestroyed())
            {
                m_LayoutQueue->RemoveAt(i);
                element->OnLayoutRebuildDone();
            }
        }
        for (int32_t i = m_GraphicQueue->get_Count() - 1; i >= 0; --i)
        {
            ICanvasElement* element = m_GraphicQueue->get_Item(i);
            if (element == nullptr)
            {
                m_GraphicQueue->RemoveAt(i);
                continue;
            }
            if (element->IsDestroyed())
            {
                m_GraphicQueue->RemoveAt(i);
                element->OnGraphicRebuildDone();
            }
        }
    }

    // The count is read afresh each step: an element queued during the walk takes part.
    void CanvasUpdateRegistry::RunStage(UniqueList<ICanvasElement*>* queue, CanvasUpdateStage stage)
    {
        for (int32_t i = 0; i < queue->get_Count(); ++i)
        {
            ICanvasElement* element = queue->get_Item(i);
            // Tested again in each stage, because an earlier rebuild in the same run may have
            // destroyed the element.
            if (!IsElementValid(element))
                continue;
            // A managed exception is logged and the walk goes on. If it escaped, the rebuilding
            // flag would stay set and later removals from that queue would be refused.
            try
            {
                element->Rebuild(stage);
            }
            catch (const ostrel::ManagedException& e)
            {
                Transform* context = element->GetTransform();
                Debug::LogException(static_cast<System::Exception*>(e.Get()), context);
            }
        }
    }

    void CanvasUpdateRegistry::RunCanvasUpdate()
    {
        UISystemProfilerApi::BeginSample(UISystemProfilerApi::SampleType::Layout);
        // Done before either flag is set, so the callbacks it makes may still change the queues.
        CleanInvalidElements();

        m_RebuildingLayout = true;
        m_LayoutQueue->Sort([](ICanvasElement* a, ICanvasElement* b) { return CompareByDepth(a, b) < 0; });
        // The whole queue finishes one stage before the next begins, parents first within the
        // sorted part. Elements queued during the walk come in after the sort.
        for (int32_t stage = int32_t(CanvasUpdateStage::BeforeLayout); stage <= int32_t(CanvasUpdateStage::AfterLayout);
             ++stage)
            RunStage(m_LayoutQueue, CanvasUpdateStage(stage));
        // The flag stays set through these calls, so a callback cannot take entries out of the
        // list being walked.
        for (int32_t i = 0; i < m_LayoutQueue->get_Count(); ++i)
            m_LayoutQueue->get_Item(i)->OnLayoutRebuildDone();
        m_LayoutQueue->Clear();
        m_RebuildingLayout = false;

        // Culling comes after the layout has settled and before the graphics are rebuilt. Neither
        // flag is set here, so elements can still be queued for the graphic stages that follow.
        ClipperRegistry::GetInstance()->Cull();

        m_RebuildingGraphics = true;
        // This queue is not sorted by depth; its elements are rebuilt in queue order.
        for (int32_t stage = int32_t(CanvasUpdateStage::BeforeRender);
             stage <= int32_t(CanvasUpdateStage::LateBeforeRender); ++stage)
            RunStage(m_GraphicQueue, CanvasUpdateStage(stage));
        for (int32_t i = 0; i < m_GraphicQueue->get_Count(); ++i)
            m_GraphicQueue->get_Item(i)->OnGraphicRebuildDone();
        m_GraphicQueue->Clear();
        m_RebuildingGraphics = false;
        // The one layout sample also spans the culling and the graphic stages.
        UISystemProfilerApi::EndSample(UISystemProfilerApi::SampleType::Layout);
    }
}

// clang-format off
OSTREL_ENUM(LudexEngine::UI::CanvasUpdateStage)
{
    // RunCanvasUpdate steps through these as integers: the first three on the layout queue, the
    // last two on the graphic queue. A new stage has to fall inside the right range to be run.
    OSTREL_ENUM_VALUES(BeforeLayout, Layout, AfterLayout, BeforeRender, LateBeforeRender)
}

OSTREL_INTERFACE(LudexEngine::UI::ICanvasElement)
{
    OSTREL_ABSTRACTS(Rebuild, GetTransform, OnLayoutRebuildDone, OnGraphicRebuildDone, IsDestroyed)
}

OSTREL_CLASS(LudexEngine::UI::CanvasUpdateRegistry, System::Object)
{
    OSTREL_FIELD(s_Instance, Private)
    OSTREL_FIELD(m_LayoutQueue, Private | ReadOnly)
    OSTREL_FIELD(m_GraphicQueue, Private | ReadOnly)
    OSTREL_FIELD(m_RebuildingLayout, Private)
    OSTREL_FIELD(m_RebuildingGraphics, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(GetInstance, RegisterForLayoutRebuild, TryRegisterForLayoutRebuild, RegisterForGraphicRebuild,
        TryRegisterForGraphicRebuild, UnregisterElement, IsRebuildingLayout, IsRebuildingGraphics, CountAncestors,
        CompareByDepth, RemoveFromLayoutQueue, RemoveFromGraphicQueue, RunCanvasUpdate, IsElementValid,
        CleanInvalidElements, RunStage)
}
