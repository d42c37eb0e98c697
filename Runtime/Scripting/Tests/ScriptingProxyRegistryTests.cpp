// The proxy registry's walks over registry instances of the tests' own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Scripting/ScriptingManagedProxySupport.h"

namespace
{
    // Init, Cleanup and InitThatRegisters append here, since the registry calls them without
    // arguments and they can't report otherwise. It outlives a single test, so each test clears it
    // before reading it.
    std::vector<std::string> s_Calls;
    // The registry InitThatRegisters adds to. It must be set before InitAll reaches that function.
    ScriptingProxyRegistry* s_Growing = nullptr;

    template<int N>
    void Init()
    {
        s_Calls.push_back("init " + std::to_string(N));
    }
    template<int N>
    void Cleanup()
    {
        s_Calls.push_back("cleanup " + std::to_string(N));
    }
    // Appends an entry while the pass runs.
    void InitThatRegisters()
    {
        s_Calls.push_back("init registers");
        ScriptingProxyRegistry::Add(s_Growing, "late", &Init<99>, nullptr);
    }

    template<size_t... N>
    void AddNumbered(ScriptingProxyRegistry& registry, std::index_sequence<N...>)
    {
        (ScriptingProxyRegistry::Add(&registry, "numbered", &Init<int(N)>, &Cleanup<int(N)>), ...);
    }
}

TEST(ScriptingProxyRegistry, KeepsRegistrationOrderPastItsFirstBlock)
{
    ScriptingProxyRegistry registry(kMemDynamicArray);
    s_Calls.clear();
    ScriptingProxyRegistry::InitAll(&registry);  // empty: nothing happens
    EXPECT_TRUE(s_Calls.empty());

    AddNumbered(registry, std::make_index_sequence<200>());
    ASSERT_EQ(200u, registry.GetEntries().size());
    ScriptingProxyRegistry::InitAll(&registry);
    ScriptingProxyRegistry::CleanupAll(&registry);
    // 200 inits and then 200 cleanups: init 5 is at index 5 and cleanup 5 at 205. Cleanup runs in
    // registration order too, not in reverse.
    ASSERT_EQ(400u, s_Calls.size());
    for (int i = 0; i < 200; ++i)
    {
        EXPECT_EQ("init " + std::to_string(i), s_Calls[size_t(i)]);
        EXPECT_EQ("cleanup " + std::to_string(i), s_Calls[size_t(200 + i)]);
    }
}

TEST(ScriptingProxyRegistry, SkipsNullFunctionsAndRunsEntriesAddedDuringThePass)
{
    ScriptingProxyRegistry registry(kMemDynamicArray);
    s_Growing = &registry;
    ScriptingProxyRegistry::Add(&registry, "no init", nullptr, &Cleanup<1>);
    ScriptingProxyRegistry::Add(&registry, "registers", &InitThatRegisters, &Cleanup<2>);
    s_Calls.clear();
    ScriptingProxyRegistry::InitAll(&registry);
    // The entry added by the second init is reached in the same pass, so a walk that fixed its
    // count at the start would miss "init 99".
    EXPECT_EQ((std::vector<std::string>{"init registers", "init 99"}), s_Calls);
    s_Calls.clear();
    ScriptingProxyRegistry::CleanupAll(&registry);
    // The late entry has a null cleanup and leaves no trace here.
    EXPECT_EQ((std::vector<std::string>{"cleanup 1", "cleanup 2"}), s_Calls);
    // The registry is a local of this test, so the pointer must not outlast it.
    s_Growing = nullptr;

    ScriptingProxyRegistry::InitAll(nullptr);  // no registry: nothing to do
    ScriptingProxyRegistry::Add(nullptr, "lost", &Init<0>, nullptr);
}
