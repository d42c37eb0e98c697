// Opening a 100,000-object serialized file and reading every object through the streamed reader,
// against reading the same file's bytes, in the same run.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/File/FileVFS.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
    // Holds a mix of field sizes, including a bool that leaves the stream unaligned. y and z are
    // written but stay 0, since only the other fields are filled in.
    class BenchObject : public Object
    {
        LUDEX_DECLARE_OBJECT(BenchObject, Object)
        LUDEX_DECLARE_OBJECT_SERIALIZE()
    public:
        BenchObject(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
        int32_t id = 0;
        float x = 0, y = 0, z = 0;
        bool enabled = false;
        int64_t value = 0;
    };
}

LUDEX_IMPLEMENT_CLASS(BenchObject, Object, 920201, "")
LUDEX_IMPLEMENT_OBJECT_SERIALIZE(BenchObject)

template<class TransferFunction>
void BenchObject::Transfer(TransferFunction& transfer)
{
    // The base class goes first, so its data comes ahead of these fields. One function describes
    // both writing and reading, which keeps the two in the same order.
    Super::Transfer(transfer);
    transfer.Transfer(id, "id");
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
    transfer.Transfer(enabled, "enabled");
    // The fields above take 4 + 3 * 4 + 1 = 17 bytes; the padding after the bool lets value start
    // on an aligned position again.
    transfer.Align();
    transfer.Transfer(value, "value");
}

namespace
{
    const int kObjects = 100000;
    std::string g_Path;
    // A single object serves as the source for each entry written and as the target of each read,
    // so creating objects is not part of the timing.
    BenchObject* g_Object = nullptr;

    void WriteFile()
    {
        SerializedFileWriter writer;
        writer.version = 20;
        writer.objectAlignment = 4;
        for (int i = 0; i < kObjects; ++i)
        {
            // Entry 3 gets id 3, x 3.0, enabled true and value 9, and is stored under local id 4.
            // The object is filled anew before each AddObject, which therefore has to take its
            // contents during the call.
            g_Object->id = i;
            g_Object->x = float(i);
            g_Object->enabled = (i & 1) != 0;
            g_Object->value = int64_t(i) * 3;
            writer.AddObject(*g_Object, i + 1);
        }
        // A writable array and not a pointer to a literal, because mkstemp replaces the six X
        // characters in place.
        char path[] = "/tmp/ludex_bench_sfXXXXXX";
        const int fd = mkstemp(path);
        close(fd);
        g_Path = path;
        writer.WriteToFile(path);
    }

    // Opens the file from scratch in each iteration, so reading its object table is timed along
    // with the objects.
    void BM_OpenAndReadEveryObject(benchmark::State& state)
    {
        int64_t sum = 0;
        for (auto _ : state)
        {
            SerializedFile* file = new SerializedFile();
            if (file->InitializeRead(g_Path.c_str(), nullptr, 7168, false, 0) != 0)
                state.SkipWithError("the file did not load");
            else
                for (const SerializedObjectEntry& e : file->GetObjects())
                {
                    file->ReadObject(e.localID, 1, true, nullptr, nullptr, *g_Object);
                    // Adds up to 3 * (0 + ... + 99,999) = 14,999,850,000 per iteration, which is
                    // beyond 32 bits. Using the value keeps the reads from being seen as dead.
                    sum += g_Object->value;
                }
            // Reached after a failed open as well, so each file object made by new is given up
            // once per iteration.
            file->Release();
        }
        benchmark::DoNotOptimize(sum);
        state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
    }

    // The lower bound for the benchmark above: the same file is brought into memory, but nothing
    // in it is interpreted.
    void BM_ReadFileBytes(benchmark::State& state)
    {
        size_t total = 0;
        for (auto _ : state)
        {
            // A new array in each iteration, so allocating and freeing the buffer counts towards
            // the time.
            dynamic_array<uint8_t> bytes(kMemTempAlloc);
            ReadFileToArray(bytes, g_Path.c_str());
            benchmark::DoNotOptimize(bytes.data());
            total += bytes.size();
        }
        // This side reports bytes per second and the other objects per second, so the two are best
        // compared by their time per iteration, which covers the whole file in both.
        state.SetBytesProcessed(int64_t(total));
    }
}

BENCHMARK(BM_OpenAndReadEveryObject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    // The classes are registered before the type table is built from them, and both steps come
    // before Produce, which needs the type of BenchObject.
    TypeManager::Get().RegisterAllStaticClasses();
    TypeManager::Get().BuildRuntimeTypeTable();
    CreateVirtualFileSystem();
    CreateAsyncReadManager();
    g_Object = static_cast<BenchObject*>(
        Object::Produce(TypeOf<BenchObject>(), TypeOf<BenchObject>(), 0, kMemBaseObject, kCreateObjectDefault));
    // Needs g_Object, which it fills and writes, and sets g_Path for both benchmarks.
    WriteFile();
    RunWarmBenchmarks(&argc, argv);
    // The file is removed only after the runs, since each iteration opens it again by its path.
    unlink(g_Path.c_str());
    return 0;
}
