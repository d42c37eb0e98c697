// Script fields read through the converting reader from an arbitrary stored tree and arbitrary
// bytes. Input: a selector byte (the class; bit 0x80 the other byte order), the stored tree in the
// blob form, then the object's bytes. Shared by the fuzz target and the mutation test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Mono/SerializationBackend_DirectMemoryAccess/Tests/ScriptFieldTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace script_field_safe_read_fuzz
{
    constexpr int kTreeFormat = 19;

    inline const char* ClassFor(uint8_t selector)
    {
        static const char* const kClasses[] = {"Rich", "Graph", "ValueKinds", "LayoutNew", "Mixed12"};
        return kClasses[(selector & 0x7F) % (sizeof(kClasses) / sizeof(kClasses[0]))];
    }

    // The instance's tree and bytes as input for the class picked by selector.
    inline std::vector<uint8_t> MakeInput(uint8_t selector, ScriptingObjectPtr object, ScriptingClassPtr klass)
    {
        TypeTree tree(kMemTypeTree);
        {
            TypeTreeBuilder builder(tree, 0);
            builder.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
            TransferScriptFields(builder, object, klass);
            builder.EndTransfer();
        }
        std::vector<uint8_t> bytes = ScriptFieldTests::WriteScriptFields(object, klass);
        if (selector & 0x80)
            bytes = SerializedFileWriter::SwapObjectBytes(tree, bytes);
        std::vector<uint8_t> input(1, selector);
        SerializedFileWriter::WriteTypeTree(tree, kTreeFormat, false, input);
        input.insert(input.end(), bytes.begin(), bytes.end());
        return input;
    }

    inline void Run(const uint8_t* data, size_t size)
    {
        if (size == 0)
            return;
        TypeTree tree(kMemTypeTree);
        const uint8_t* cursor = data + 1;
        const uint8_t* end = data + size;
        if (!tree.ReadBlob(cursor, end, kTreeFormat, false) || tree.data->nodes.empty())
            return;
        ScriptingClassPtr klass = ScriptFieldTests::TestClass(ClassFor(data[0]));
        ScriptingObjectPtr object = ScriptingApi::NewObject(klass);
        if (!object)
            return;
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(cursor, end);
        MemoryCacheReader source(bytes);
        SafeBinaryRead read;
        read.Setup(tree.Root(), 0, int64_t(bytes.size()),
            (data[0] & 0x80) ? uint32_t(TransferInstructionFlags::SwapByteOrder) : 0u, kMemTempAlloc);
        read.InitRead(source);
        if (read.BeginTransfer(tree.Root().Name(), "MonoBehaviour", nullptr, true) == SafeBinaryRead::kNotFound)
            return;
        TransferScriptFields(read, object, klass);
        read.EndTransfer();
    }
}
