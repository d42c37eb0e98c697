// "LudexEngine.XRModule.dll": the managed halves of the XR subsystem manager's descriptors and
// instances, the lists that track them, and the manager's reload notifications. Native code keeps
// these lists current through the XR scripting-classes record (Modules/XR/ScriptBindings); a
// managed object's native pointer is null once its native counterpart is gone.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine::XRModule
{
    using ostrel::Ref;

    struct IntegratedSubsystem;

    // A native descriptor's managed half.
    struct IntegratedSubsystemDescriptor : System::Object
    {
        System::IntPtr m_Ptr;

        void _ctor() {}
        System::IntPtr get_ptr() { return m_Ptr; }
        void set_ptr(System::IntPtr value) { m_Ptr = value; }
        // The descriptor's id; null once the native descriptor is gone.
        System::String* get_id();
        // A running instance is not made twice: the existing one is answered. Null when the
        // native descriptor is gone or the instance could not be created.
        IntegratedSubsystem* Create();
    };

    // A native instance's managed half.
    struct IntegratedSubsystem : System::Object
    {
        System::IntPtr m_Ptr;
        Ref<IntegratedSubsystemDescriptor> m_SubsystemDescriptor;

        void _ctor() {}
        // Binds the native instance of this object to `inst` (its managed handle).
        void SetHandle(IntegratedSubsystem* inst);
        // Each does nothing once the native instance is gone.
        void Start();
        void Stop();
        void Destroy();
        bool get_running();
    };

    // A descriptor made by managed code alone.
    struct SubsystemDescriptor : System::Object
    {
        Ref<System::String> m_Id;

        void _ctor() {}
        System::String* get_id() { return m_Id; }
        void set_id(System::String* value) { m_Id = value; }
    };

    using IntegratedDescriptorList = System::Collections::Generic::List<IntegratedSubsystemDescriptor*>;
    using StandaloneDescriptorList = System::Collections::Generic::List<SubsystemDescriptor*>;
    using IntegratedInstanceList = System::Collections::Generic::List<IntegratedSubsystem*>;
    using StandaloneInstanceList = System::Collections::Generic::List<System::Object*>;

    struct Internal_SubsystemDescriptors : System::Object
    {
        static inline Ref<IntegratedDescriptorList> s_IntegratedSubsystemDescriptors;
        static inline Ref<StandaloneDescriptorList> s_StandaloneSubsystemDescriptors;

        static void _cctor();
        // False when the descriptor is already listed; else listed and reported to analytics.
        static bool Internal_AddDescriptor(SubsystemDescriptor* descriptor);
        static void Internal_InitializeManagedDescriptor(System::IntPtr ptr, IntegratedSubsystemDescriptor* desc);
        static void Internal_ClearManagedDescriptors();
    };

    struct Internal_SubsystemInstances : System::Object
    {
        static inline Ref<IntegratedInstanceList> s_IntegratedSubsystemInstances;
        static inline Ref<StandaloneInstanceList> s_StandaloneSubsystemInstances;

        static void _cctor();
        static void Internal_InitializeManagedInstance(System::IntPtr ptr, IntegratedSubsystem* inst);
        static void Internal_ClearManagedInstances();
        // Every listed instance of that native pointer is cleared and dropped.
        static void Internal_RemoveInstanceByPtr(System::IntPtr ptr);
    };

    struct SubsystemManagerCallback : System::MulticastDelegate
    {
        void Invoke() { ostrel::InvokeDelegate<void>(this); }
        OSTREL_DELEGATE_ASYNC
    };

    struct SubsystemManager : System::Object
    {
        static inline Ref<SubsystemManagerCallback> reloadSubsystemsStarted;
        static inline Ref<SubsystemManagerCallback> reloadSubsystemsCompleted;

        // Announces the native descriptors.
        static void _cctor();
        static void add_reloadSubsystemsStarted(SubsystemManagerCallback* value);
        static void remove_reloadSubsystemsStarted(SubsystemManagerCallback* value);
        static void add_reloadSubsystemsCompleted(SubsystemManagerCallback* value);
        static void remove_reloadSubsystemsCompleted(SubsystemManagerCallback* value);
        // Appends the integrated descriptors, then the standalone ones, to `descriptors` (cleared first).
        static void GetSubsystemDescriptors(System::Collections::Generic::List<System::Object*>* descriptors);
        // Appends the integrated instances, then the standalone ones, to `instances` (cleared first).
        static void GetInstances(System::Collections::Generic::List<System::Object*>* instances);
        static void Internal_ReloadSubsystemsStarted();
        static void Internal_ReloadSubsystemsCompleted();
        static void ReportSingleSubsystemAnalytics(System::String* id);
        static void StaticConstructScriptingClassMap();
    };
}

namespace LudexEngine
{
    using XRModule::IntegratedSubsystem;
    using XRModule::IntegratedSubsystemDescriptor;
    using XRModule::SubsystemManager;
}
