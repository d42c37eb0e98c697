/*
 * Turns what happens to transforms into lines of text in g_Log, so that a test can compare a whole
 * sequence of notifications with a list of strings. Messages reach a recorder component through
 * callbacks registered for its class in InitializeClass, while hierarchy events reach
 * HierarchyEventProbe through three systems of the change dispatch. Both routes append to the same
 * log, so it also shows how the two kinds interleave. The log is shared by every recorder and
 * probe, and a test clears it before the operation it wants to see.
 */
#include "Runtime/Transform/Tests/TransformMessageRecorder.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace TransformTests
{
    std::vector<std::string> g_Log;

    namespace
    {
        // The label is a template argument, so each label gives a separate function with the plain
        // callback signature and no user data has to be passed. This needs labels with static
        // storage, which the constexpr arrays below have.
        template<const char* Label>
        void Record(void* receiver, int32_t, MessageArgument&)
        {
            TransformMessageRecorder* self = static_cast<TransformMessageRecorder*>(receiver);
            g_Log.push_back(std::string(Label) + " " + self->GetName());
            // Of the five message labels only "dimensions" starts with d, so the first letter is
            // enough to pick the message that runs the hook. The log line is already in place, so
            // anything the hook causes is logged after it.
            if (Label[0] == 'd' && self->onDimensionsChange)
                self->onDimensionsChange();
        }
        constexpr char kBefore[] = "before";
        constexpr char kParent[] = "parent";
        constexpr char kChildren[] = "children";
        constexpr char kDimensions[] = "dimensions";
        constexpr char kRemoved[] = "removed";

        template<const char* Label>
        void RecordHierarchy(const TransformAccess* accesses, uint32_t count)
        {
            std::string e = Label;
            // One call makes one log line however many transforms it reports: accesses for a1 and
            // a2 under kAccess give "h-access a1 a2".
            for (uint32_t i = 0; i < count; ++i)
                e += std::string(" ") + accesses[i].hierarchy->owners[accesses[i].index]->GetName();
            g_Log.push_back(e);
        }
        constexpr char kAccess[] = "h-access";
        constexpr char kHChildren[] = "h-children";
        constexpr char kHParent[] = "h-parent";
    }

    void TransformMessageRecorder::InitializeClass()
    {
        MessageHandler& h = GetMessageHandler();
        h.RegisterMessageCallback(TypeOf<TransformMessageRecorder>(), kOnBeforeTransformParentChanged, &Record<kBefore>,
            nullptr);
        h.RegisterMessageCallback(TypeOf<TransformMessageRecorder>(), kOnTransformParentChanged, &Record<kParent>,
            nullptr);
        h.RegisterMessageCallback(TypeOf<TransformMessageRecorder>(), kOnTransformChildrenChanged, &Record<kChildren>,
            nullptr);
        h.RegisterMessageCallback(TypeOf<TransformMessageRecorder>(), kOnRectTransformDimensionsChange,
            &Record<kDimensions>, nullptr);
        h.RegisterMessageCallback(TypeOf<TransformMessageRecorder>(), kOnRectTransformRemoved, &Record<kRemoved>,
            nullptr);
    }

    LUDEX_IMPLEMENT_CLASS_FULL(TransformMessageRecorder, Component, 900401, "",
        &ProduceObjectOfType<TransformMessageRecorder>, false, false, &TransformMessageRecorder::InitializeClass,
        nullptr, nullptr)

    TransformMessageRecorder* AddRecorder(GameObject& go)
    {
        return static_cast<TransformMessageRecorder*>(AddComponent(go, TypeOf<TransformMessageRecorder>()));
    }

    HierarchyEventProbe::HierarchyEventProbe()
    {
        TransformHierarchyChangeDispatch& d = GetTransformHierarchyChangeDispatch();
        systems[0] = d.RegisterSystem("probeAccess", kHierarchyEventAccessChanged, &RecordHierarchy<kAccess>);
        systems[1] = d.RegisterSystem("probeChildren", kHierarchyEventChildrenChanged, &RecordHierarchy<kHChildren>);
        systems[2] = d.RegisterSystem("probeParent", kHierarchyEventParentChanged, &RecordHierarchy<kHParent>);
    }

    HierarchyEventProbe::~HierarchyEventProbe()
    {
        // The registered systems point at functions that write to g_Log, so they last only as long
        // as the probe.
        for (int32_t& s : systems)
            GetTransformHierarchyChangeDispatch().UnregisterSystem(s);
    }

    void HierarchyEventProbe::Watch(Transform& root)
    {
        TransformAccess a = root.GetTransformAccess();
        // Entry 0 is the start of the traversal list and -1 its end, so the whole tree is covered
        // even if root is not its topmost transform. Only entries present now are visited, so the
        // tree has to be built first.
        for (int32_t e = 0; e != -1; e = a.hierarchy->nextInOrder[e])
            for (int32_t s : systems)
                GetTransformHierarchyChangeDispatch().SetSystemInterested(*a.hierarchy, e, s, true);
    }
}
