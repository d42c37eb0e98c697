/*
 * Turns the generated type tree of a real class into seed inputs and passes each fuzz input to the
 * shared driver. The seed function brings up the runtime itself, because it needs a live object to
 * generate the tree from.
 */
#include "Runtime/Serialize/Fuzz/TypeTreeFuzzDriver.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    // The generated tree of a class with strings, arrays and references, in every stored form.
    fuzz_support::Seeds TreeSeeds()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        Object* object = Object::Produce(TypeOf<PreloadData>(), TypeOf<PreloadData>(), 0, kMemBaseObject,
            kCreateObjectDefault);
        TypeTree tree;
        fuzz_support::Seeds seeds;
        if (!GenerateTypeTree(object, 0, tree))
            return seeds;
        // Twelve selectors cover the driver's twelve formats, each in both byte orders, for 24
        // seeds.
        for (uint8_t selector = 0; selector < 12; ++selector)
            for (bool swap : {false, true})
            {
                std::vector<uint8_t> bytes;
                SerializedFileWriter::WriteTypeTree(tree, type_tree_fuzz::FormatFor(selector), swap, bytes);
                // The prefix is what the driver decodes: the selector in the low seven bits, the
                // swap in the top one. Selector 3 swapped is 0x83.
                seeds.push_back(fuzz_support::Prefixed(uint8_t(selector | (swap ? 0x80 : 0)), bytes));
            }
        Object::DestroyObject(object);
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(TreeSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Volatile, so the driver's result counts as used.
    volatile size_t sink = type_tree_fuzz::Run(data, size);
    (void)sink;
    return 0;
}
