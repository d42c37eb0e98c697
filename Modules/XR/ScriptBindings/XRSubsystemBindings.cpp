/*
 * Joins native XR subsystems to their managed objects, in both directions. Outwards,
 * InstallXRScriptingHooks sets the hooks and event handlers, which build managed objects and raise
 * managed events. Inwards, the functions in XRSubsystemBindings take native pointers from scripts
 * and look them up in the manager's lists before use. The link between the two sides is a weak GC
 * handle kept on the native instance: SetHandle creates it, the event handlers resolve it, and the
 * clear and remove hooks release it.
 */
#include "Modules/XR/ScriptBindings/XRSubsystemBindings.h"

#include "Modules/XR/Subsystems/Camera/XRCameraSubsystem.h"
#include "Modules/XR/Subsystems/Display/XRDisplaySubsystem.h"
#include "Modules/XR/Subsystems/Events/XRExperienceSubsystem.h"
#include "Modules/XR/Subsystems/Events/XRGestureSubsystem.h"
#include "Modules/XR/Subsystems/Session/XRSessionSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRDepthSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRPlaneSubsystem.h"
#include "Modules/XR/Subsystems/Trackables/XRReferencePointSubsystem.h"
#include "Modules/XR/XRSubsystemManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Export/Scripting/BindingsFrame.h"
#include "Runtime/Scripting/Scripting.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "artifacts/iOS/codegenerator/XRScriptingClasses.h"
#include "artifacts/iOS/codegenerator/XRScriptingProxies.h"

namespace
{
    const char* const kXRModuleAssembly = "LudexEngine.XRModule.dll";
    // The kinds' managed namespaces: the input kind's, then the others'.
    const char* const kXRKindNamespaces[] = {"LudexEngine.XR", "LudexEngine.Experimental.XR"};

    // The record is built only once the assembly is there, so a player without it logs nothing.
    bool XRManagedLayerLoaded()
    {
        return Scripting::FindClassInAssembly(kXRModuleAssembly, "LudexEngine", "SubsystemManager") != nullptr;
    }

    // The class of that name in a kind namespace when it derives from `base`, else null.
    ScriptingClassPtr FindXRKindClass(const char* className, ScriptingClassPtr base)
    {
        if (className == nullptr || base == nullptr)
            return nullptr;
        for (const char* namespaze : kXRKindNamespaces)
        {
            ScriptingClassPtr klass = Scripting::FindClassInAssembly(kXRModuleAssembly, namespaze, className);
            // The first namespace that has the name decides: a class there with the wrong base
            // gives null, and the next namespace is not tried.
            if (klass != nullptr)
                return ScriptingApi::ClassIsSubclassOf(klass, base) ? klass : nullptr;
        }
        return nullptr;
    }

    // Gives null when the class is not found, does not derive from the base, or its constructor
    // throws. The exception goes no further, so callers only test for null.
    ScriptingObjectPtr NewXRKindObject(const char* className, ScriptingClassPtr base)
    {
        ScriptingClassPtr klass = FindXRKindClass(className, base);
        if (klass == nullptr)
            return nullptr;
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr object = ScriptingApi::NewObjectConstructed(klass, &exception);
        return exception == nullptr ? object : nullptr;
    }

    // The managed handle of an instance is a weak GC handle owned by the instance's entry here.
    ScriptingGCHandle* XRInstanceHandle(XRSubsystem* instance)
    {
        return static_cast<ScriptingGCHandle*>(instance->GetManagedHandle());
    }

    // Frees both the GC handle and the native object that holds it. Clearing the pointer makes a
    // second call do nothing, which matters because several paths can release the same instance.
    void ReleaseXRInstanceHandle(XRSubsystem* instance)
    {
        if (ScriptingGCHandle* handle = XRInstanceHandle(instance))
        {
            handle->Release();
            LUDEX_DELETE(handle, kMemVR);
            instance->SetManagedHandle(nullptr);
        }
    }

    // Null when the instance has no handle yet, or when the weak handle's object has been
    // collected. The event handlers then drop their event.
    ScriptingObjectPtr XRInstanceObject(XRSubsystem* instance)
    {
        ScriptingGCHandle* handle = instance != nullptr ? XRInstanceHandle(instance) : nullptr;
        return handle != nullptr ? handle->Resolve() : nullptr;
    }

    void XRHookReloadStarted()
    {
        if (XRManagedLayerLoaded())
            Scripting::LudexEngine::SubsystemManagerProxy::Internal_ReloadSubsystemsStarted();
    }

    void XRHookReloadCompleted()
    {
        if (XRManagedLayerLoaded())
            Scripting::LudexEngine::SubsystemManagerProxy::Internal_ReloadSubsystemsCompleted();
    }

    void XRHookClearDescriptors()
    {
        if (XRManagedLayerLoaded())
            Scripting::LudexEngine::Internal_SubsystemDescriptorsProxy::Internal_ClearManagedDescriptors();
    }

    // Managed instances are cleared first, then each native instance lets go of its handle. The
    // native instances themselves stay in the manager.
    void XRHookClearInstances()
    {
        if (!XRManagedLayerLoaded())
            return;
        Scripting::LudexEngine::Internal_SubsystemInstancesProxy::Internal_ClearManagedInstances();
        // Asks only for an existing manager, as there is nothing to release without one.
        if (XRSubsystemManager* manager = GetXRSubsystemManagerIfExists())
            for (XRSubsystem* instance : manager->GetInstances())
                ReleaseXRInstanceHandle(instance);
    }

    // Builds the managed descriptor of the named class and hands it over with the native address,
    // which scripts later pass back to GetIdNative and CreateNative. If the object cannot be
    // built, the descriptor gets no managed side.
    void XRHookInitializeDescriptor(XRSubsystemDescriptor* descriptor, const char* className)
    {
        if (!XRManagedLayerLoaded())
            return;
        ScriptingObjectPtr object = NewXRKindObject(className, GetXRScriptingClasses().integratedSubsystemDescriptor);
        if (object != nullptr)
            Scripting::LudexEngine::Internal_SubsystemDescriptorsProxy::Internal_InitializeManagedDescriptor(descriptor,
                object);
    }

    // Stores no handle itself: the instance gets one only when managed code calls SetHandle.
    void XRHookInitializeInstance(XRSubsystem* instance, const char* className)
    {
        if (!XRManagedLayerLoaded())
            return;
        ScriptingObjectPtr object = NewXRKindObject(className, GetXRScriptingClasses().integratedSubsystem);
        if (object != nullptr)
            Scripting::LudexEngine::Internal_SubsystemInstancesProxy::Internal_InitializeManagedInstance(instance,
                object);
    }

    void XRHookRemoveInstance(XRSubsystem* instance)
    {
        // Released before the check for the managed layer, so the handle is freed even when that
        // layer is not there.
        ReleaseXRInstanceHandle(instance);
        if (!XRManagedLayerLoaded())
            return;
        ScriptingMethodPtr method = GetXRScriptingClasses().internal_SubsystemInstances_Internal_RemoveInstanceByPtr;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        // The managed side gets the address alone and finds its own entry by it.
        invocation.AddIntPtr(instance);
        ScriptingExceptionPtr exception = nullptr;
        // An exception from the managed method ends here, so removal goes on in native code.
        invocation.Invoke(&exception);
    }

    void XRSessionTrackingStateChanged(XRSessionSubsystem& session, int32_t state)
    {
        if (ScriptingObjectPtr object = XRInstanceObject(&session))
            Scripting::LudexEngine::Experimental::XR::XRSessionSubsystemProxy::InvokeTrackingStateChangedEvent(object,
                state);
    }

    void XRReferencePointUpdated(XRReferencePointSubsystem& points, const XRReferencePoint& point,
        int32_t previousState, const XRPose& previousPose)
    {
        // The proxy takes pointers that are not const, so it gets copies and the caller's point
        // and pose cannot change.
        XRReferencePoint current = point;
        XRPose previous = previousPose;
        if (ScriptingObjectPtr object = XRInstanceObject(&points))
            Scripting::LudexEngine::Experimental::XR::XRReferencePointSubsystemProxy::InvokeReferencePointUpdatedEvent(
                object, &current, previousState, &previous);
    }

    void XRExperienceChanged(XRExperienceSubsystem& experience, bool boundary)
    {
        ScriptingObjectPtr object = XRInstanceObject(&experience);
        if (!object)
            return;
        using Proxy = Scripting::LudexEngine::Experimental::XR::XRExperienceSubsystemProxy;
        if (boundary)
            Proxy::InvokeBoundaryChanged(object);
        else
            Proxy::InvokeExperienceTypeChanged(object);
    }

    // The type chooses the managed event, and a type not named below is delivered as a tap. The
    // payload must therefore have the layout that belongs to its type.
    void XRGestureDelivered(XRGestureSubsystem& gestures, int32_t type, const void* payload)
    {
        ScriptingObjectPtr object = XRInstanceObject(&gestures);
        if (!object)
            return;
        using Proxy = Scripting::LudexEngine::Experimental::XR::XRGestureSubsystemProxy;
        // Unlike the plane and reference point events, the payload is passed on without a copy,
        // since its size is not known here.
        void* event = const_cast<void*>(payload);
        if (type == kLudexXRGestureHold)
            Proxy::InvokeHoldChanged(object, event);
        else if (type == kLudexXRGestureManipulation)
            Proxy::InvokeManipulationChanged(object, event);
        else if (type == kLudexXRGestureNavigation)
            Proxy::InvokeNavigationChanged(object, event);
        else if (type == kLudexXRGestureRecognition)
            Proxy::InvokeRecognitionChanged(object, event);
        else
            Proxy::InvokeTappedChanged(object, event);
    }

    void XRCameraFrameReceived(XRCameraSubsystem& camera)
    {
        if (ScriptingObjectPtr object = XRInstanceObject(&camera))
            Scripting::LudexEngine::Experimental::XR::XRCameraSubsystemProxy::InvokeFrameReceivedEvent(object);
    }

    void XRDepthCloudUpdated(XRDepthSubsystem& depth)
    {
        if (ScriptingObjectPtr object = XRInstanceObject(&depth))
            Scripting::LudexEngine::Experimental::XR::XRDepthSubsystemProxy::InvokePointCloudUpdatedEvent(object);
    }

    void XRPlaneEvent(XRPlaneSubsystem& planes, XRPlaneSubsystem::PlaneEvent event, const XRBoundedPlane& plane)
    {
        ScriptingObjectPtr object = XRInstanceObject(&planes);
        if (!object)
            return;
        // A copy, because the proxy takes a pointer that is not const.
        XRBoundedPlane value = plane;
        using Proxy = Scripting::LudexEngine::Experimental::XR::XRPlaneSubsystemProxy;
        if (event == XRPlaneSubsystem::kPlaneAdded)
            Proxy::InvokePlaneAddedEvent(object, &value);
        else if (event == XRPlaneSubsystem::kPlaneUpdated)
            Proxy::InvokePlaneUpdatedEvent(object, &value);
        else
            Proxy::InvokePlaneRemovedEvent(object, &value);
    }

    // Goes to a method called without an object, so it needs no handle and managed code is not
    // told which display changed.
    void XRDisplayFocusChanged(XRDisplaySubsystem&, bool focused)
    {
        if (!XRManagedLayerLoaded())
            return;
        ScriptingMethodPtr method = GetXRScriptingClasses().xRDisplaySubsystem_InvokeDisplayFocusChanged;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.AddBoolean(focused);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // The live instance at that address, or null (a stale pointer finds nothing).
    XRSubsystem* FindXRInstance(void* ptr)
    {
        XRSubsystemManager* manager = GetXRSubsystemManagerIfExists();
        if (manager == nullptr || ptr == nullptr)
            return nullptr;
        // Compares addresses only and does not read through the pointer, so a pointer to a
        // destroyed instance can be passed in.
        for (XRSubsystem* instance : manager->GetInstances())
            if (instance == ptr)
                return instance;
        return nullptr;
    }

    // The same lookup for descriptors, over the manager's native descriptors only.
    XRSubsystemDescriptor* FindXRDescriptor(void* ptr)
    {
        XRSubsystemManager* manager = GetXRSubsystemManagerIfExists();
        if (manager == nullptr || ptr == nullptr)
            return nullptr;
        for (XRSubsystemDescriptor* descriptor : manager->GetNativeDescriptors())
            if (descriptor == ptr)
                return descriptor;
        return nullptr;
    }

    // The native pointer field of a managed integrated subsystem.
    void* XRManagedNativePointer(ScriptingObjectPtr object)
    {
        // The field's offset is remembered together with the class it was found in, and looked up
        // again when the class pointer changes.
        static ScriptingClassPtr s_Class = nullptr;
        static int32_t s_Offset = -1;
        ScriptingClassPtr klass = GetXRScriptingClasses().integratedSubsystem;
        if (object == nullptr || klass == nullptr)
            return nullptr;
        if (klass != s_Class)
        {
            ScriptingFieldPtr field = ScriptingApi::ClassFindField(klass, "m_Ptr");
            s_Offset = field != nullptr ? ScriptingApi::FieldOffset(field) : -1;
            // Set even when the field is missing, so a failed lookup is not repeated for the same
            // class. The offset is then -1 and the answer null.
            s_Class = klass;
        }
        // The offset means something only in objects of this class or one derived from it, so the
        // object's class is checked before its memory is read.
        if (s_Offset < 0 || !ScriptingApi::ClassHasAncestor(ScriptingApi::ObjectClass(object), klass))
            return nullptr;
        void* ptr;
        // The offset counts from the start of the object. Copying the bytes avoids reading the
        // field through a pointer of another type.
        __builtin_memcpy(&ptr, reinterpret_cast<const char*>(object) + s_Offset, sizeof(ptr));
        return ptr;
    }
}

namespace XRSubsystemBindings
{
    void ReportSingleSubsystemAnalytics(ScriptingStringPtr id)
    {
        if (id == nullptr)
            return;
        const core::string text = ScriptingApi::StringToUTF8(id);
        XRSubsystemManager::ReportSingleSubsystemInfo(text.c_str());
    }

    void StaticConstructScriptingClassMap()
    {
        GetXRSubsystemManager().UpdateManagedDescriptors();
    }

    // Ties the managed object to the native instance that self points to. The old handle is
    // released first, so calling this again does not leak one, and a null object only removes the
    // link.
    void SetHandle(ScriptingObjectPtr self, ScriptingObjectPtr inst)
    {
        XRSubsystem* instance = FindXRInstance(XRManagedNativePointer(self));
        // The instance is used right below, so this relies on the raise leaving the function.
        if (instance == nullptr)
            Scripting::RaiseArgumentNullException("_ludex_self");
        ReleaseXRInstanceHandle(instance);
        if (inst == nullptr)
            return;
        ScriptingGCHandle* handle = LUDEX_NEW(ScriptingGCHandle, kMemVR)();
        // Weak, so the native instance does not keep its managed object alive.
        handle->AcquireWeak(inst);
        instance->SetManagedHandle(handle);
    }

    // A null or stale pointer is ignored without an error, as in StopNative and DestroyNative.
    void StartNative(void* ptr)
    {
        if (XRSubsystem* instance = FindXRInstance(ptr))
            instance->Start();
    }

    void StopNative(void* ptr)
    {
        if (XRSubsystem* instance = FindXRInstance(ptr))
            instance->Stop();
    }

    void DestroyNative(void* ptr)
    {
        // Destroyed through the manager, whose list the lookups search. The pointer must not be
        // used afterwards.
        if (XRSubsystem* instance = FindXRInstance(ptr))
            GetXRSubsystemManager().DestroySubsystem(instance);
    }

    // An unknown pointer answers 0, the same as a stopped instance.
    uint8_t IsRunningNative(void* ptr)
    {
        XRSubsystem* instance = FindXRInstance(ptr);
        return instance != nullptr && instance->IsRunning() ? 1 : 0;
    }

    ScriptingStringPtr GetIdNative(void* ptr)
    {
        XRSubsystemDescriptor* descriptor = FindXRDescriptor(ptr);
        return descriptor != nullptr ? ScriptingApi::NewString(descriptor->id.c_str()) : nullptr;
    }

    // The answer comes from the new instance's handle, so a managed object must have been attached
    // through SetHandle by the time CreateSubsystem returns. It is null when creation fails or no
    // object was attached.
    ScriptingObjectPtr CreateNative(void* ptr)
    {
        XRSubsystemDescriptor* descriptor = FindXRDescriptor(ptr);
        if (descriptor == nullptr)
            return nullptr;
        return XRInstanceObject(GetXRSubsystemManager().CreateSubsystem(descriptor));
    }
}

// The hooks and handlers above are private to this source, so native events reach scripts only
// once this has run.
void InstallXRScriptingHooks()
{
    // Zeroed first, so a hook not set below is null. The table is a local, and its address is good
    // only during this call.
    XRManagedHooks hooks = {};
    hooks.reloadSubsystemsStarted = &XRHookReloadStarted;
    hooks.reloadSubsystemsCompleted = &XRHookReloadCompleted;
    hooks.clearManagedDescriptors = &XRHookClearDescriptors;
    hooks.clearManagedInstances = &XRHookClearInstances;
    hooks.initializeManagedDescriptor = &XRHookInitializeDescriptor;
    hooks.initializeManagedInstance = &XRHookInitializeInstance;
    hooks.removeManagedInstance = &XRHookRemoveInstance;
    SetXRManagedHooks(&hooks);
    XRSessionSubsystem::SetTrackingStateChangedHandler(&XRSessionTrackingStateChanged);
    XRDisplaySubsystem::SetFocusChangedHandler(&XRDisplayFocusChanged);
    XRReferencePointSubsystem::SetPointUpdatedHandler(&XRReferencePointUpdated);
    XRPlaneSubsystem::SetPlaneEventHandler(&XRPlaneEvent);
    XRDepthSubsystem::SetCloudUpdatedHandler(&XRDepthCloudUpdated);
    XRCameraSubsystem::SetFrameReceivedHandler(&XRCameraFrameReceived);
    XRExperienceSubsystem::SetChangedHandler(&XRExperienceChanged);
    XRGestureSubsystem::SetGestureHandler(&XRGestureDelivered);
}

// Each entry ties a managed class and method name to its native function, so a rename on either
// side must be made here too.
LUDEX_BINDING_REGISTRATION(LudexEngine_SubsystemManager, ReportSingleSubsystemAnalytics,
    &XRSubsystemBindings::ReportSingleSubsystemAnalytics)
LUDEX_BINDING_REGISTRATION(LudexEngine_SubsystemManager, StaticConstructScriptingClassMap,
    &XRSubsystemBindings::StaticConstructScriptingClassMap)
LUDEX_BINDING_REGISTRATION(LudexEngine_IntegratedSubsystem, SetHandle, &XRSubsystemBindings::SetHandle)
LUDEX_BINDING_REGISTRATION(LudexEngine_IntegratedSubsystem, StartNative, &XRSubsystemBindings::StartNative)
LUDEX_BINDING_REGISTRATION(LudexEngine_IntegratedSubsystem, StopNative, &XRSubsystemBindings::StopNative)
LUDEX_BINDING_REGISTRATION(LudexEngine_IntegratedSubsystem, DestroyNative, &XRSubsystemBindings::DestroyNative)
LUDEX_BINDING_REGISTRATION(LudexEngine_IntegratedSubsystem, IsRunningNative, &XRSubsystemBindings::IsRunningNative)
LUDEX_BINDING_REGISTRATION(LudexEngine_IntegratedSubsystemDescriptor, GetIdNative, &XRSubsystemBindings::GetIdNative)
LUDEX_BINDING_REGISTRATION(LudexEngine_IntegratedSubsystemDescriptor, CreateNative, &XRSubsystemBindings::CreateNative)
