// What the XR scripting tests share: the managed runtime with the XR assembly loaded over the test
// provider's plug-in folder, the managed lists, and the text of managed strings and exceptions.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Managed/LudexEngine.XRModule/XRKinds.h"
#include "Managed/LudexEngine.XRModule/XRSubsystems.h"
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Modules/XR/ScriptBindings/XRSubsystemBindings.h"
#include "Modules/XR/Subsystems/Session/XRSessionSubsystem.h"
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Runtime/Mono/MonoManager.h"
#include "Testing/LogCapture.h"

using XRScriptObjectList = System::Collections::Generic::List<System::Object*>;

// Gives managed text as a std::string that gtest can compare and print. Every UTF-16 unit is
// narrowed to one char, so only ASCII text comes through unchanged. A null string gives "", the
// same result as an empty one.
inline std::string XRScriptText(System::String* text)
{
    std::string out;
    if (text != nullptr)
        for (int32_t i = 0; i < text->length; ++i)
            out += char(text->chars[i]);
    return out;
}

// "Class: message" of the managed exception the action raised, or "(none)".
template<typename Action>
std::string XRScriptRaised(Action&& action)
{
    // Only a managed exception becomes text. A C++ exception of another type passes through to the
    // caller.
    try
    {
        action();
    }
    catch (const ostrel::ManagedException& exception)
    {
        auto* ex = static_cast<System::Exception*>(exception.Get());
        // A null _message leaves just the class name followed by ": ", because XRScriptText turns
        // null into "".
        return std::string(ex->klass->name) + ": " + XRScriptText(ex->_message.Get());
    }
    return "(none)";
}

// Fixture that brings up the XR managed module for each test and takes it down again. SetUp
// discovers a plug-in folder holding the test provider, and the helper methods read the result
// back through the managed API.
struct XRScriptingApiTest : ::testing::Test
{
    // The runtime is started for the whole suite, while SetUp makes a new MonoManager for each
    // test.
    static void SetUpTestSuite() { Physics2DTests::EnsureManagedRuntimeStarted(); }

    void SetUp() override
    {
        m_Mono = Physics2DTests::NewModuleMonoManager("LudexEngine.XRModule.dll");
        // The hooks go in before discovery, because discovery calls the reload hooks when it
        // starts and when it ends.
        InstallXRScriptingHooks();
        // The folder has to exist before the next call, which is the one that reads the manifests.
        m_Folder = plugins.Add("provider", Manifest(), "XRTestProvider");
        XRSubsystemManager::RegisterInterfacesAndDiscover();
        // A managed exception raised here becomes readable text in the assertion, instead of an
        // uncaught C++ exception.
        const std::string raised = XRScriptRaised([] {
            LudexEngine::XRModule::SubsystemManager::StaticConstructScriptingClassMap();
        });
        ASSERT_EQ(raised, "(none)");
    }

    void TearDown() override
    {
        // Instances go before descriptors, since an instance points at its descriptor.
        GetXRSubsystemManager().DestroyAllInstances();
        GetXRSubsystemManager().ClearDescriptors();
        // Descriptors scripts added live in a managed static, which only a domain unload empties.
        using LudexEngine::XRModule::Internal_SubsystemDescriptors;
        // The list can still be null here, so it is checked before it is cleared.
        if (Internal_SubsystemDescriptors::s_StandaloneSubsystemDescriptors.Get() != nullptr)
            Internal_SubsystemDescriptors::s_StandaloneSubsystemDescriptors->Clear();
        SetXRManagedHooks(nullptr);
        XRSessionSubsystem::SetTrackingStateChangedHandler(nullptr);
        // This comes last: the static list cleared above belongs to the managed side, and the
        // hooks have to be gone before the manager is.
        Object::DestroyObject(m_Mono);
    }

    XRScriptObjectList* Descriptors()
    {
        XRScriptObjectList* list = ostrel::New<XRScriptObjectList>();
        LudexEngine::XRModule::SubsystemManager::GetSubsystemDescriptors(list);
        return list;
    }
    XRScriptObjectList* Instances()
    {
        XRScriptObjectList* list = ostrel::New<XRScriptObjectList>();
        LudexEngine::XRModule::SubsystemManager::GetInstances(list);
        return list;
    }
    // Finds a descriptor by id in a freshly fetched list and returns null when none matches. The
    // ids are compared as narrowed text, so id should be ASCII.
    LudexEngine::XRModule::IntegratedSubsystemDescriptor* Descriptor(const char* id)
    {
        XRScriptObjectList* list = Descriptors();
        for (int32_t i = 0; i < list->get_Count(); ++i)
        {
            auto* d = static_cast<LudexEngine::XRModule::IntegratedSubsystemDescriptor*>(list->get_Item(i));
            if (XRScriptText(d->get_id()) == id)
                return d;
        }
        return nullptr;
    }
    // Null until the provider library has been loaded, which happens when its first subsystem is
    // created and not at discovery.
    XRTestProviderState* Provider() { return XRPluginFolder::ProviderState(m_Folder, "XRTestProvider"); }
    // A derived fixture can override this to discover other descriptors. SetUp calls it after
    // construction, so the override takes effect.
    virtual std::string Manifest() const { return XRTestProviderManifest(); }

    XRPluginFolder plugins;
    LogCapture log;
    std::string m_Folder;
    MonoManager* m_Mono = nullptr;
};
