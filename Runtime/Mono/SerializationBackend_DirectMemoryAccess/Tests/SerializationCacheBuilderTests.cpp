// Command lists that modules add for transfer kinds of their own through the builder registry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"

using namespace ScriptFieldTests;

namespace
{
    constexpr uint8_t kBuilderTestKind = 9;
    int g_BuilderTestCalls = 0;

    void BuildBuilderTestKind(ScriptingClassPtr klass, ClassCommandSets* sets, bool* mark)
    {
        ++g_BuilderTestCalls;
        SerializationCache::BuildCommandsForTransferKind({kBuilderTestKind, 0}, klass, sets, mark);
        SerializationCache::BuildCommandsForTransferKind({kBuilderTestKind, 1}, klass, sets, mark);
    }

    std::vector<std::string> BuilderTestNames(const SerializationCommandList& list)
    {
        std::vector<std::string> names;
        for (const SerializationCommand& c : list.commands)
            names.push_back(c.fieldName);
        return names;
    }

    class SerializationCacheBuilderTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override
        {
            m_Manager = NewScriptFieldMonoManager();
            // The kind's executors: the streamed reader's, of which only object references serve
            // the variant.
            RegisterTransferFunctionScriptingTraits(kBuilderTestKind,
                CreateStreamedReadScriptingTraits(GetSerializationScriptingClasses()));
            g_BuilderTestCalls = 0;
        }
        void TearDown() override
        {
            SerializationCache::UnregisterSerializationCacheBuilder(&BuildBuilderTestKind);
            RegisterTransferFunctionScriptingTraits(kBuilderTestKind, nullptr);
            SerializationCache::Clear();
            Object::DestroyObject(m_Manager);
        }
        MonoManager* m_Manager = nullptr;
    };
}

TEST_F(SerializationCacheBuilderTest, RegisteredBuildersAppendTheirListsOncePerNewCache)
{
    SerializationCache::Clear();
    SerializationCache::RegisterSerializationCacheBuilder(&BuildBuilderTestKind);
    SerializationCache::RegisterSerializationCacheBuilder(&BuildBuilderTestKind);  // a set: kept once
    ClassCommandSets* sets = SerializationCache::GetCacheEntry(TestClass("Rich"));
    ASSERT_NE(nullptr, sets);
    EXPECT_EQ(sets, SerializationCache::GetCacheEntry(TestClass("Rich")));
    EXPECT_EQ(1, g_BuilderTestCalls);

    // After the engine's own kinds, in the order the builder added them; the JSON module's builder
    // adds two lists as well, before or after these (builders run in address order).
    ASSERT_EQ(10, sets->count);
    int32_t first = 0;
    while (first < sets->count && sets->slots[first].kind != TransferKindId{kBuilderTestKind, 0})
        ++first;
    ASSERT_LT(first + 1, sets->count);
    EXPECT_LE(6, first);
    EXPECT_EQ((TransferKindId{kBuilderTestKind, 1}), sets->slots[first + 1].kind);
    EXPECT_EQ(BuilderTestNames(sets->slots[0].commands), BuilderTestNames(sets->slots[first].commands));

    // In the variant, fields whose executors do not serve it are left out, and so are nested
    // values and arrays left empty; fixed buffers stay, with their structure.
    EXPECT_EQ((std::vector<std::string>{"target", "fixed", "values", "bytes"}),
        BuilderTestNames(sets->slots[first + 1].commands));
    const dynamic_array<SerializationCommand>& variant = sets->slots[first + 1].commands.commands;
    EXPECT_EQ(2, variant[1].nestedCommandCount);
    EXPECT_EQ(0x8000000u, variant[2].metaFlags & 0x8000000u);

    SerializationCache::UnregisterSerializationCacheBuilder(&BuildBuilderTestKind);
    SerializationCache::Clear();
    sets = SerializationCache::GetCacheEntry(TestClass("Rich"));
    ASSERT_NE(nullptr, sets);
    EXPECT_EQ(9, sets->count);
    EXPECT_EQ(1, g_BuilderTestCalls);
}
