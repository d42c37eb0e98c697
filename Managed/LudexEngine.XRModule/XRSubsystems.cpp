/*
 * Keeps the managed halves of XR descriptors and instances in step with their native counterparts.
 * An integrated object carries a native pointer and does its work through internal calls, and a
 * null pointer marks it as dead. Two holder classes keep static lists, integrated and standalone,
 * of descriptors and of instances. The Internal_ methods fill and empty the integrated lists, and
 * SubsystemManager copies both kinds out to callers. Static constructors create the lists, so
 * entry points that touch them run ClassInit first.
 */
#include "Managed/LudexEngine.XRModule/XRSubsystems.h"
#include "Managed/InternalCall.h"

namespace LudexEngine::XRModule
{
    namespace
    {
        LUDEX_ICALL_STUB(s_XRReportSingleSubsystemAnalytics, LudexEngine_SubsystemManager,
            ReportSingleSubsystemAnalytics)
        LUDEX_ICALL_STUB(s_XRStaticConstructScriptingClassMap, LudexEngine_SubsystemManager,
            StaticConstructScriptingClassMap)
        LUDEX_ICALL_STUB(s_XRSetHandle, LudexEngine_IntegratedSubsystem, SetHandle)
        LUDEX_ICALL_STUB(s_XRSubsystemStart, LudexEngine_IntegratedSubsystem, StartNative)
        LUDEX_ICALL_STUB(s_XRSubsystemStop, LudexEngine_IntegratedSubsystem, StopNative)
        LUDEX_ICALL_STUB(s_XRSubsystemDestroy, LudexEngine_IntegratedSubsystem, DestroyNative)
        LUDEX_ICALL_STUB(s_XRSubsystemRunning, LudexEngine_IntegratedSubsystem, IsRunningNative)
        LUDEX_ICALL_STUB(s_XRDescriptorId, LudexEngine_IntegratedSubsystemDescriptor, GetIdNative)
        LUDEX_ICALL_STUB(s_XRDescriptorCreate, LudexEngine_IntegratedSubsystemDescriptor, CreateNative)

        using XRObjectList = System::Collections::Generic::List<System::Object*>;

        // The source lists have different element types, so the template lets each pointer convert
        // to System::Object* as it is added. The count is read again on every pass, so `out` must
        // not be the list being read.
        template<typename List>
        void AppendXRList(XRObjectList* out, List* items)
        {
            for (int32_t i = 0; i < items->get_Count(); ++i)
                out->Add(items->get_Item(i));
        }
    }

    System::String* IntegratedSubsystemDescriptor::get_id()
    {
        // The pointer is tested before the call, so the native side is not asked about a
        // descriptor that Internal_ClearManagedDescriptors has already detached.
        return m_Ptr.value != nullptr ? static_cast<System::String*>(s_XRDescriptorId(m_Ptr)) : nullptr;
    }

    IntegratedSubsystem* IntegratedSubsystemDescriptor::Create()
    {
        // The result is cast with no type test, so the native side must answer either an
        // IntegratedSubsystem or null.
        return m_Ptr.value != nullptr ? static_cast<IntegratedSubsystem*>(s_XRDescriptorCreate(m_Ptr)) : nullptr;
    }

    // Unlike the other instance calls, this one hands over the object itself rather than m_Ptr and
    // has no null guard. Internal_InitializeManagedInstance therefore stores the pointer before
    // calling it.
    void IntegratedSubsystem::SetHandle(IntegratedSubsystem* inst)
    {
        s_XRSetHandle(this, inst);
    }

    void IntegratedSubsystem::Start()
    {
        // A cleared pointer makes this return silently, so the caller gets no sign that nothing
        // was started.
        if (m_Ptr.value != nullptr)
            s_XRSubsystemStart(m_Ptr);
    }

    void IntegratedSubsystem::Stop()
    {
        if (m_Ptr.value != nullptr)
            s_XRSubsystemStop(m_Ptr);
    }

    void IntegratedSubsystem::Destroy()
    {
        // The value is copied first because m_Ptr can be cleared while the native call is still
        // running.
        System::IntPtr ptr = m_Ptr;
        if (ptr.value == nullptr)
            return;
        // The native removal clears this object's pointer through the instance list.
        s_XRSubsystemDestroy(ptr);
        // Removal by pointer clears only instances found in the list. This write covers an object
        // that is not listed, and it makes a second Destroy return early.
        m_Ptr.value = nullptr;
    }

    bool IntegratedSubsystem::get_running()
    {
        return m_Ptr.value != nullptr && s_XRSubsystemRunning(m_Ptr) != 0;
    }

    void Internal_SubsystemDescriptors::_cctor()
    {
        s_IntegratedSubsystemDescriptors = ostrel::New<IntegratedDescriptorList>();
        s_StandaloneSubsystemDescriptors = ostrel::New<StandaloneDescriptorList>();
    }

    // Only the standalone list is searched, and by object identity: two different descriptors with
    // the same id are both listed, while the same object added twice is listed and reported once.
    bool Internal_SubsystemDescriptors::Internal_AddDescriptor(SubsystemDescriptor* descriptor)
    {
        ostrel::ClassInit<Internal_SubsystemDescriptors>();
        StandaloneDescriptorList* list = s_StandaloneSubsystemDescriptors;
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (list->get_Item(i) == descriptor)
                return false;
        list->Add(descriptor);
        SubsystemManager::ReportSingleSubsystemAnalytics(descriptor != nullptr ? descriptor->get_id() : nullptr);
        return true;
    }

    void Internal_SubsystemDescriptors::Internal_InitializeManagedDescriptor(System::IntPtr ptr,
        IntegratedSubsystemDescriptor* desc)
    {
        // This may be the first use of the class, and without the initialisation the list below
        // would not exist yet.
        ostrel::ClassInit<Internal_SubsystemDescriptors>();
        if (desc == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("desc"));
        // The pointer is set before the object is listed, so a descriptor found in the list can
        // already answer get_id and Create. No duplicate search is made here, unlike in
        // Internal_AddDescriptor.
        desc->set_ptr(ptr);
        s_IntegratedSubsystemDescriptors->Add(desc);
    }

    void Internal_SubsystemDescriptors::Internal_ClearManagedDescriptors()
    {
        ostrel::ClassInit<Internal_SubsystemDescriptors>();
        IntegratedDescriptorList* list = s_IntegratedSubsystemDescriptors;
        // Managed code may still hold these descriptors after the list is emptied. Clearing each
        // pointer first turns their get_id and Create into null answers instead of calls on a
        // stale native address. Standalone descriptors have no native pointer and stay listed.
        for (int32_t i = 0; i < list->get_Count(); ++i)
            list->get_Item(i)->set_ptr(System::IntPtr{nullptr});
        list->Clear();
    }

    void Internal_SubsystemInstances::_cctor()
    {
        s_IntegratedSubsystemInstances = ostrel::New<IntegratedInstanceList>();
        s_StandaloneSubsystemInstances = ostrel::New<StandaloneInstanceList>();
    }

    void Internal_SubsystemInstances::Internal_InitializeManagedInstance(System::IntPtr ptr, IntegratedSubsystem* inst)
    {
        ostrel::ClassInit<Internal_SubsystemInstances>();
        if (inst == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("inst"));
        // The pointer goes in first, so the object passed to SetHandle already carries its native
        // instance. Listing comes last, once the binding is made.
        inst->m_Ptr = ptr;
        inst->SetHandle(inst);
        s_IntegratedSubsystemInstances->Add(inst);
    }

    void Internal_SubsystemInstances::Internal_ClearManagedInstances()
    {
        ostrel::ClassInit<Internal_SubsystemInstances>();
        IntegratedInstanceList* list = s_IntegratedSubsystemInstances;
        // Each pointer is cleared before the list lets go of its object, so Start, Stop and
        // Destroy on a reference kept elsewhere do nothing.
        for (int32_t i = 0; i < list->get_Count(); ++i)
            list->get_Item(i)->m_Ptr.value = nullptr;
        list->Clear();
        // Standalone instances are held as plain objects with no pointer to clear, so dropping
        // them is enough. The descriptor counterpart leaves its standalone list alone.
        s_StandaloneSubsystemInstances->Clear();
    }

    void Internal_SubsystemInstances::Internal_RemoveInstanceByPtr(System::IntPtr ptr)
    {
        ostrel::ClassInit<Internal_SubsystemInstances>();
        IntegratedInstanceList* list = s_IntegratedSubsystemInstances;
        // Walks backwards because RemoveAt shifts later entries down. With matches at 1 and 2, a
        // forward walk would remove 1, move the other match into its place and step past it.
        for (int32_t i = list->get_Count() - 1; i >= 0; --i)
        {
            IntegratedSubsystem* instance = list->get_Item(i);
            if (instance->m_Ptr.value == ptr.value)
            {
                instance->m_Ptr.value = nullptr;
                list->RemoveAt(i);
            }
        }
    }

    void SubsystemManager::_cctor()
    {
        // Has the native side announce its descriptors, which arrive through
        // Internal_InitializeManagedDescriptor.
        s_XRStaticConstructScriptingClassMap();
    }

    void SubsystemManager::add_reloadSubsystemsStarted(SubsystemManagerCallback* value)
    {
        ostrel::AddHandler(reloadSubsystemsStarted, value);
    }

    void SubsystemManager::remove_reloadSubsystemsStarted(SubsystemManagerCallback* value)
    {
        ostrel::RemoveHandler(reloadSubsystemsStarted, value);
    }

    void SubsystemManager::add_reloadSubsystemsCompleted(SubsystemManagerCallback* value)
    {
        ostrel::AddHandler(reloadSubsystemsCompleted, value);
    }

    void SubsystemManager::remove_reloadSubsystemsCompleted(SubsystemManagerCallback* value)
    {
        ostrel::RemoveHandler(reloadSubsystemsCompleted, value);
    }

    void SubsystemManager::GetSubsystemDescriptors(XRObjectList* descriptors)
    {
        // Initialising the manager first matters: its static constructor brings in the native
        // descriptors, so even the first query sees them. This happens before the argument check.
        ostrel::ClassInit<SubsystemManager>();
        ostrel::ClassInit<Internal_SubsystemDescriptors>();
        if (descriptors == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("descriptors"));
        // The caller's earlier contents are lost. What it receives is a snapshot that does not
        // follow later additions or removals.
        descriptors->Clear();
        // Get() passes the raw list pointer, since template deduction would not see through the
        // Ref wrapper.
        AppendXRList(descriptors, Internal_SubsystemDescriptors::s_IntegratedSubsystemDescriptors.Get());
        AppendXRList(descriptors, Internal_SubsystemDescriptors::s_StandaloneSubsystemDescriptors.Get());
    }

    void SubsystemManager::GetInstances(XRObjectList* instances)
    {
        ostrel::ClassInit<SubsystemManager>();
        ostrel::ClassInit<Internal_SubsystemInstances>();
        if (instances == nullptr)
            ostrel::Throw(ostrel_api_new_argument_null("instances"));
        instances->Clear();
        AppendXRList(instances, Internal_SubsystemInstances::s_IntegratedSubsystemInstances.Get());
        AppendXRList(instances, Internal_SubsystemInstances::s_StandaloneSubsystemInstances.Get());
    }

    void SubsystemManager::Internal_ReloadSubsystemsStarted()
    {
        // The field is null while nobody is subscribed. Testing and invoking one local copy keeps
        // both on the same delegate, even if a handler changes the subscription.
        if (SubsystemManagerCallback* callback = reloadSubsystemsStarted)
            callback->Invoke();
    }

    void SubsystemManager::Internal_ReloadSubsystemsCompleted()
    {
        if (SubsystemManagerCallback* callback = reloadSubsystemsCompleted)
            callback->Invoke();
    }

    void SubsystemManager::ReportSingleSubsystemAnalytics(System::String* id)
    {
        s_XRReportSingleSubsystemAnalytics(id);
    }

    // Repeats the static constructor's native call on demand, since that constructor runs just
    // once.
    void SubsystemManager::StaticConstructScriptingClassMap()
    {
        s_XRStaticConstructScriptingClassMap();
    }
}

OSTREL_NAMESPACE(LudexEngine::XRModule, "LudexEngine.XRModule.dll", "LudexEngine")

OSTREL_CLASS(LudexEngine::XRModule::IntegratedSubsystemDescriptor, System::Object, Abstract)
{
    OSTREL_FIELD(m_Ptr, Internal)
    OSTREL_CTOR()
    OSTREL_METHODS(get_ptr, set_ptr, get_id, Create)
}

OSTREL_CLASS(LudexEngine::XRModule::IntegratedSubsystem, System::Object, Abstract)
{
    OSTREL_FIELD(m_Ptr, Internal)
    OSTREL_FIELD(m_SubsystemDescriptor, Internal)
    OSTREL_CTOR()
    OSTREL_METHODS(SetHandle, Start, Stop, Destroy, get_running)
}

OSTREL_CLASS(LudexEngine::XRModule::SubsystemDescriptor, System::Object)
{
    OSTREL_FIELD(m_Id, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_id, set_id)
}

// OSTREL_CCTOR ties _cctor to the class initialisation that the methods above request before they
// use the lists.
OSTREL_CLASS(LudexEngine::XRModule::Internal_SubsystemDescriptors, System::Object, Sealed)
{
    OSTREL_FIELD(s_IntegratedSubsystemDescriptors, Internal)
    OSTREL_FIELD(s_StandaloneSubsystemDescriptors, Internal)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(Internal_AddDescriptor, Internal_InitializeManagedDescriptor, Internal_ClearManagedDescriptors)
}

OSTREL_CLASS(LudexEngine::XRModule::Internal_SubsystemInstances, System::Object, Sealed)
{
    OSTREL_FIELD(s_IntegratedSubsystemInstances, Internal)
    OSTREL_FIELD(s_StandaloneSubsystemInstances, Internal)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(Internal_InitializeManagedInstance, Internal_ClearManagedInstances, Internal_RemoveInstanceByPtr)
}

OSTREL_CLASS(LudexEngine::XRModule::SubsystemManagerCallback, System::MulticastDelegate, Sealed)
{}

OSTREL_CLASS(LudexEngine::XRModule::SubsystemManager, System::Object, Sealed)
{
    OSTREL_FIELD(reloadSubsystemsStarted, Private)
    OSTREL_FIELD(reloadSubsystemsCompleted, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(add_reloadSubsystemsStarted, remove_reloadSubsystemsStarted, add_reloadSubsystemsCompleted,
        remove_reloadSubsystemsCompleted, GetSubsystemDescriptors, GetInstances, Internal_ReloadSubsystemsStarted,
        Internal_ReloadSubsystemsCompleted, ReportSingleSubsystemAnalytics, StaticConstructScriptingClassMap)
}
