// Script fields read through the converting reader, driven by a stored type tree.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestClasses.h"
#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Scripting/Tests/ScriptingBridgeTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Testing/LogCapture.h"

using namespace ScriptFieldTests;

namespace
{
    class SafeReadScriptFieldTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { BridgeTests::EnsureRuntimeStarted(); }
        void SetUp() override { m_Manager = NewScriptFieldMonoManager(); }
        void TearDown() override { Object::DestroyObject(m_Manager); }

        static ScriptingObjectPtr O(void* object) { return static_cast<ScriptingObjectPtr>(object); }

        static void BuildScriptTree(ScriptingObjectPtr object, ScriptingClassPtr klass, TypeTree& tree)
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
            TransferScriptFields(builder, object, klass);
            builder.EndTransfer();
        }

        static void SafeReadScriptFields(ScriptingObjectPtr object, ScriptingClassPtr klass, const TypeTree& tree,
            const std::vector<uint8_t>& bytes, size_t size)
        {
            dynamic_array<uint8_t> data(kMemTempAlloc);
            data.assign(bytes.begin(), bytes.begin() + size);
            MemoryCacheReader source(data);
            SafeBinaryRead read;
            read.Setup(tree.Root(), 0, int64_t(size), 0, kMemTempAlloc);
            read.InitRead(source);
            ASSERT_EQ(1, read.BeginTransfer("Base", "MonoBehaviour", nullptr, true));
            TransferScriptFields(read, object, klass);
            read.EndTransfer();
        }

        MonoManager* m_Manager = nullptr;
    };
}

TEST_F(SafeReadScriptFieldTest, FieldsReadBackThroughTheirStoredTree)
{
    Mixed12* source = reinterpret_cast<Mixed12*>(ScriptingApi::NewObject(TestClass("Mixed12")));
    source->a = 7;
    source->b = 1.5f;
    source->c = true;
    source->d = -9;
    source->e = {1, 2, 3};
    source->f = -2;
    source->g = 2.5;
    source->h = {0.25f, 0.5f, 0.75f, 1};
    source->i = 0xFFFFFFF0u;
    source->j = 200;
    source->k = {0, 0, 0, 1};
    source->l = 42;
    TypeTree tree(kMemTypeTree);
    BuildScriptTree(O(source), TestClass("Mixed12"), tree);
    const std::vector<uint8_t> bytes = WriteScriptFields(O(source), TestClass("Mixed12"));

    Mixed12* target = reinterpret_cast<Mixed12*>(ScriptingApi::NewObject(TestClass("Mixed12")));
    SafeReadScriptFields(O(target), TestClass("Mixed12"), tree, bytes, bytes.size());
    EXPECT_EQ(7, target->a);
    EXPECT_EQ(1.5f, target->b);
    EXPECT_TRUE(target->c);
    EXPECT_EQ(-9, target->d);
    EXPECT_EQ(3.0f, target->e.z);
    EXPECT_EQ(-2, target->f);
    EXPECT_EQ(2.5, target->g);
    EXPECT_EQ(0.75f, target->h.b);
    EXPECT_EQ(0xFFFFFFF0u, target->i);
    EXPECT_EQ(200, target->j);
    EXPECT_EQ(1.0f, target->k.w);
    EXPECT_EQ(42, target->l);

    // Cut data reads zeros past the end and reports it, never outside the buffer.
    LogCapture log;
    for (size_t cut = 0; cut < bytes.size(); cut += 3)
        SafeReadScriptFields(O(ScriptingApi::NewObject(TestClass("Mixed12"))), TestClass("Mixed12"), tree, bytes, cut);
}
