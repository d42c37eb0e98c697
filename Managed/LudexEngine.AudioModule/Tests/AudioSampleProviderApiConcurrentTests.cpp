// Sample providers as scripts see them: disposal forgets the script object and removes only
// providers no engine object owns, a collected provider always removes its own, and the engine's
// frame notices reach the events. Providers have finalizers, whose thread the runtime starts.
#include <mutex>
#include <string>
#include <vector>

#include "Managed/LudexEngine.AudioModule/AudioModule.h"
#include "Managed/LudexEngine.CoreModule/Tests/FakeEngineNatives.h"

using namespace CoreModuleTests;
using Provider = LudexEngine::AudioModule::Experimental::Audio::AudioSampleProvider;

namespace
{
    // Guards both the sink pointer and the vector behind it, because a finalizer may record a call
    // on the runtime's thread while the test thread reads or clears the list.
    std::mutex s_ProviderCallsLock;
    // Points at the running fixture's m_Calls between SetUp and TearDown and is null otherwise, so
    // a finalizer that runs late records nothing instead of writing into a destroyed fixture.
    std::vector<std::string>* s_ProviderCalls = nullptr;

    void NoteProviderCall(const std::string& call)
    {
        std::lock_guard<std::mutex> guard(s_ProviderCallsLock);
        if (s_ProviderCalls)
            s_ProviderCalls->push_back(call);
    }
    bool FakeProviderRemove(uint32_t id)
    {
        NoteProviderCall("Remove(" + std::to_string(id) + ")");
        return true;
    }
    void FakeProviderSetScriptingPtr(uint32_t id, System::Object* provider)
    {
        // The pointer is reduced to provider or null, so the expected strings do not depend on
        // object addresses.
        NoteProviderCall("SetScriptingPtr(" + std::to_string(id) + (provider ? ",provider)" : ",null)"));
    }
    void NoteFrames(Provider* provider, uint32_t count)
    {
        NoteProviderCall("frames(" + std::to_string(provider->get_id()) + "," + std::to_string(count) + ")");
    }

    class AudioSampleProviderApiConcurrent : public CoreModuleTest
    {
    protected:
        static void SetUpTestSuite()
        {
            CoreModuleTest::SetUpTestSuite();
            ostrel_api_add_internal_call("LudexEngine.Experimental.Audio.AudioSampleProvider::InternalRemove",
                reinterpret_cast<const void*>(&FakeProviderRemove));
            ostrel_api_add_internal_call("LudexEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr",
                reinterpret_cast<const void*>(&FakeProviderSetScriptingPtr));
        }
        void SetUp() override
        {
            CoreModuleTest::SetUp();
            std::lock_guard<std::mutex> guard(s_ProviderCallsLock);
            s_ProviderCalls = &m_Calls;
        }
        void TearDown() override
        {
            {
                // The inner block releases the lock before the base teardown, so a finalizer that
                // records a call meanwhile can take it and finds a null sink.
                std::lock_guard<std::mutex> guard(s_ProviderCallsLock);
                s_ProviderCalls = nullptr;
            }
            CoreModuleTest::TearDown();
        }
        std::string Calls()
        {
            // Joins the calls with single spaces and empties the list, so each expectation sees
            // only what happened since the one before it.
            std::lock_guard<std::mutex> guard(s_ProviderCallsLock);
            std::string text;
            for (const std::string& call : m_Calls)
                text += (text.empty() ? "" : " ") + call;
            m_Calls.clear();
            return text;
        }
        std::vector<std::string> m_Calls;
    };
}

TEST_F(AudioSampleProviderApiConcurrent, DisposeForgetsTheScriptObjectAndRemovesOnlyUnownedProviders)
{
    // Lookup itself registers the script object with the engine, which is why
    // SetScriptingPtr(5,provider) heads the expected calls.
    Provider* own = Provider::Lookup(5);
    own->Dispose();
    own->Dispose();  // only keeps the finalizer from running
    EXPECT_EQ(0u, own->get_id());
    EXPECT_EQ("SetScriptingPtr(5,provider) SetScriptingPtr(5,null) Remove(5)", Calls());

    Provider* owned = Provider::Lookup(6);
    // With an owner set, Dispose still clears the script pointer, but no Remove(6) may follow.
    owned->set_owner(NewBound<LudexEngine::AudioModule::AudioClip>());
    owned->Dispose();
    EXPECT_EQ("SetScriptingPtr(6,provider) SetScriptingPtr(6,null)", Calls());

    // A collected provider removes its engine provider even when owned.
    Provider* collected = Provider::Lookup(7);
    collected->set_owner(NewBound<LudexEngine::AudioModule::AudioClip>());
    // Finalize is called directly, so the test need not wait for a collection and the order of
    // calls is fixed.
    collected->Finalize();
    EXPECT_EQ(nullptr, collected->get_owner());
    EXPECT_EQ("SetScriptingPtr(7,provider) SetScriptingPtr(7,null) Remove(7)", Calls());

    // The finalized provider is used again under a hand-set id, which the handler prints with each
    // frame count.
    collected->set_id(8);
    collected->InvokeSampleFramesAvailable(64);  // no handler: nothing
    // One delegate serves both events, so only the counts, 64 and 3, tell which event reached it.
    auto* handler = ostrel::NewDelegate<Provider::SampleFramesHandler, &NoteFrames>();
    collected->add_sampleFramesAvailable(handler);
    collected->add_sampleFramesOverflow(handler);
    collected->InvokeSampleFramesAvailable(64);
    collected->InvokeSampleFramesOverflow(3);
    EXPECT_EQ("frames(8,64) frames(8,3)", Calls());
    collected->remove_sampleFramesAvailable(handler);
    collected->remove_sampleFramesOverflow(handler);
    // The same notices are repeated after both removals, to check that each event dropped its
    // handler.
    collected->InvokeSampleFramesAvailable(64);
    collected->InvokeSampleFramesOverflow(3);
    EXPECT_EQ("", Calls());
}
