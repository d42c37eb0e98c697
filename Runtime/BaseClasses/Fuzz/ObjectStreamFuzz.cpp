// Streamed reads of a named object with a value and a reference from arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/SerializationCaching/MemoryCacheReader.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"

namespace
{
    class FuzzAsset : public NamedObject
    {
        LUDEX_DECLARE_OBJECT(FuzzAsset, NamedObject)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        FuzzAsset(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}
        int32_t value = 0;
        PPtr<NamedObject> other;
    };
}

LUDEX_IMPLEMENT_CLASS(FuzzAsset, NamedObject, 920001, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(FuzzAsset)

template<class TransferFunction>
void FuzzAsset::Transfer(TransferFunction& transfer)
{
    // The base's fields go first, and reads and writes share this order; changing it shifts which
    // bytes of existing inputs feed which field.
    Super::Transfer(transfer);
    transfer.Transfer(value, "value");
    transfer.Transfer(other, "other");
}

namespace
{
    FuzzAsset* Start()
    {
        // The order matters: the main thread and its memory come before the initializers, and
        // classes are registered before the type table is built from them. Produce comes last
        // because it needs the finished type.
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        return static_cast<FuzzAsset*>(
            Object::Produce(TypeOf<FuzzAsset>(), TypeOf<FuzzAsset>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    FuzzAsset& Asset()
    {
        // Start runs once per process, at the first call. Every input reuses this one object, so
        // values left by one run are still there when the next begins.
        static FuzzAsset* asset = Start();
        return *asset;
    }

    // The asset written with names of odd and even length (the first byte picks the reference form).
    fuzz_support::Seeds AssetSeeds()
    {
        fuzz_support::Seeds seeds;
        FuzzAsset& asset = Asset();
        for (const char* name : {"Crate", "Wheel-0", "ab", ""})
        {
            asset.SetName(name);
            // Gives -1, 999, 1999 and 2999 for the four names, so the seeds include a negative
            // value.
            asset.value = int32_t(seeds.size()) * 1000 - 1;
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            MemoryCacheWriter sink(bytes);
            StreamedWriteTransfer write(0);
            write.GetCachedWriter().InitWrite(sink);
            asset.VirtualTransfer(write);
            write.GetCachedWriter().CompleteWriting();
            seeds.emplace_back(bytes.begin(), bytes.end());
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(AssetSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzAsset* asset = &Asset();
    // The size test keeps an empty input from reading data[0]. The byte is only peeked at and
    // stays part of the stream: a first byte of 5 selects persistent references, 2 doesn't.
    const uint32_t flags = size > 0 && (data[0] & 1) ? TransferInstructionFlags::PersistentReferences : 0;
    dynamic_array<uint8_t> input(kMemTempAlloc);
    input.assign(data, data + size);
    MemoryCacheReader source(input);
    StreamedReadTransfer read(flags, asset->GetMemoryLabel());
    read.GetCachedReader().InitRead(source, 0, size);
    asset->VirtualTransfer(read);
    read.GetCachedReader().End();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter sink(bytes);
    // Uses the flags of the read, so references go back out in the form they came in, and whatever
    // values the bytes produced also pass through the write path.
    StreamedWriteTransfer write(flags);
    write.GetCachedWriter().InitWrite(sink);
    asset->VirtualTransfer(write);
    write.GetCachedWriter().CompleteWriting();
    return 0;
}
