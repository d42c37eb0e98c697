// Opening a serialized file and reading every object from arbitrary bytes. Even first bytes take
// the input as the whole file; odd ones apply it as byte edits and a cut to a well-formed file
// from the writer (version and byte order picked by the first byte), which reaches the object
// reads far more often than raw bytes do.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Testing/FuzzSupport.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    // One object with scalar, string, container, reference, raw byte and streamed fields, so that
    // a single read goes through many transfer paths.
    class FuzzFileObject : public Object
    {
        LUDEX_DECLARE_OBJECT(FuzzFileObject, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        FuzzFileObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        int32_t value = 0;
        float ratio = 0;
        int16_t small = 0;
        core::string name;
        std::vector<core::string> names;
        std::map<core::string, int32_t> table;
        dynamic_array<int16_t> shorts;
        PPtr<Object> other;
        dynamic_array<uint8_t> blob;
        StreamingInfo stream;
        StreamedResource resource;
    };
}

LUDEX_IMPLEMENT_CLASS(FuzzFileObject, Object, 920101, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(FuzzFileObject)

template<class TransferFunction>
void FuzzFileObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(value, "value");
    transfer.Transfer(ratio, "ratio");
    transfer.Transfer(small, "small");
    // The value before is two bytes wide, so the position is realigned before the string; the
    // array of shorts below needs the same, since an odd count ends off alignment.
    transfer.Align();
    transfer.Transfer(name, "name");
    transfer.Transfer(names, "names");
    transfer.Transfer(table, "table");
    transfer.Transfer(shorts, "shorts");
    transfer.Align();
    transfer.Transfer(other, "other");
    // Writing sends the blob's current size; reading replaces the count with the stored one. The
    // blob therefore has to be resized between the header and the data, before its data pointer is
    // taken.
    int32_t count = int32_t(blob.size());
    transfer.TransferTypelessDataHeader(count, "blob");
    if constexpr (TransferFunction::kIsReading)
        blob.resize_initialized(size_t(count));
    transfer.TransferTypelessDataData(count, blob.data());
    transfer.TransferStreamingInfo(stream, "stream");
    transfer.Transfer(resource, "resource");
}

namespace
{
    // The object is the shared target of every read, and the seeds are the well-formed files that
    // odd inputs edit.
    struct State
    {
        FuzzFileObject* object = nullptr;
        std::vector<std::vector<uint8_t>> seeds;
    };

    // Order matters: thread and memory set-up come before the initializers, and the classes are
    // registered before the type table is built, all of it before an object is produced. The state
    // is not deleted, so it lasts as long as the process.
    State* Start()
    {
        SetMainThreadID();
        GetMemoryManager().InitializeMainThread();
        RunAllInitializers();
        TypeManager::Get().RegisterAllStaticClasses();
        TypeManager::Get().BuildRuntimeTypeTable();
        State* state = new State();
        state->object = static_cast<FuzzFileObject*>(Object::Produce(TypeOf<FuzzFileObject>(), TypeOf<FuzzFileObject>(),
            0, kMemBaseObject, kCreateObjectDefault));
        FuzzFileObject& o = *state->object;
        // The containers and strings get contents, so the written files hold lengths and elements
        // for the edits to hit.
        o.value = 3;
        o.name = "abc";
        o.names = {core::string("x"), core::string("yy")};
        o.table[core::string("k")] = 4;
        o.shorts.push_back(5);
        o.blob.push_back(6);
        o.stream.path = "p";
        o.resource.m_Source = "r";
        // Six versions in two byte orders give twelve seed files.
        static const int kVersions[] = {5, 9, 11, 15, 17, 20};
        for (int version : kVersions)
            for (int bigEndian = 0; bigEndian < 2; ++bigEndian)
            {
                SerializedFileWriter writer;
                writer.version = version;
                writer.bigEndian = bigEndian;
                // The same object is stored under two IDs, so the file's object list has more than
                // one entry to go through.
                writer.AddObject(o, 1);
                writer.AddObject(o, 2);
                state->seeds.push_back(writer.Write());
            }
        return state;
    }

    State& GetState()
    {
        // Start runs once, on the first call, whether that comes from the seed list or from the
        // first input.
        static State* state = Start();
        return *state;
    }

    // Each written file whole (even first byte) and picked unchanged for edits (odd first byte).
    fuzz_support::Seeds FileSeeds()
    {
        fuzz_support::Seeds seeds;
        const std::vector<std::vector<uint8_t>>& files = GetState().seeds;
        for (size_t i = 0; i < files.size(); ++i)
        {
            seeds.push_back(fuzz_support::Prefixed(0, files[i]));
            // The inverse of the choice made in the fuzz target: file 5 gives byte 11, and 11 >> 1
            // is 5 again. With no bytes after it, the file is neither cut nor edited.
            seeds.push_back({uint8_t(2 * i + 1)});
        }
        return seeds;
    }
}

LUDEX_FUZZ_SEEDS(FileSeeds())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    State* state = &GetState();
    if (size == 0)
        return 0;
    std::vector<uint8_t> bytes;
    if ((data[0] & 1) == 0)
    {
        bytes.assign(data + 1, data + size);
    }
    else
    {
        // A copy, so edits don't carry over to later inputs. The modulo accepts every odd byte:
        // 129 >> 1 is 64, which picks file 4 of the twelve.
        bytes = state->seeds[(data[0] >> 1) % state->seeds.size()];
        size_t i = 1;
        if (i + 2 <= size)
        {
            // Two bytes, high one first, give the new length: 0x01 0x00 keeps 256 bytes. Zero, or
            // a length not below the file's, keeps the whole file.
            const size_t cut = (size_t(data[i]) << 8 | data[i + 1]);
            if (cut != 0 && cut < bytes.size())
                bytes.resize(cut);
            i += 2;
        }
        // Each edit takes three bytes: a 16-bit position, high byte first and wrapped to the
        // file's length, then the new value. One or two bytes left at the end are ignored, and the
        // check for an empty file keeps the modulo from dividing by zero.
        for (; i + 3 <= size && !bytes.empty(); i += 3)
            bytes[(size_t(data[i]) << 8 | data[i + 1]) % bytes.size()] = data[i + 2];
    }
    SerializedFile* file = new SerializedFile();
    // Zero means the file opened, and only then are its objects read. Each entry goes into the
    // same object, whatever the entry says about itself, so fields can still hold values from an
    // earlier read.
    if (file->InitializeReadFromMemory("fuzz.assets", bytes.data(), bytes.size(), 0) == 0)
        for (const SerializedObjectEntry& e : file->GetObjects())
            file->ReadObject(e.localID, 1, true, nullptr, nullptr, *state->object);
    // Reached on both outcomes, so a file that failed to open is released too.
    file->Release();
    return 0;
}
