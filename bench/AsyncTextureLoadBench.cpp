// Loading 64 textures (256x256 RGBA32 with mips) onto the OpenGL ES device (Mesa's EGL, surfaceless),
// measured as main-thread time per frame:
// - synchronously: each texture's pixels are in its serialized object; the main thread reads the
//   file and uploads every texture in one frame (SerializedFile::ReadObject + AwakeFromLoad);
// - asynchronously: the pixels are in a resource file; the objects are read first (the loading
//   thread's part, timed apart), then every frame the main thread runs the upload manager's time
//   slice (2 ms, the quality default) while the read thread reads, and integrates the textures whose
//   upload is done (AwakeFromLoad). 1 ms passes between frames: the rest of a frame's work.
// Counters: frames per load, the longest and the mean main-thread time of a frame (ms, wall clock),
// the longest upload update alone (ms), the longest frame in the main thread's own CPU time (ms),
// and the object reads of the asynchronous side (ms per load). Each iteration ends with glFinish and destroys the textures.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/File/AsyncReadManagerThreaded.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Graphics/AsyncUploadUpdate.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PlatformTime.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "Tools/SerializedFileWriter/StreamedTextureWriter.h"
#include "bench/BenchGLES.h"

namespace
{
    constexpr int kCount = 64;
    constexpr int kSize = 256;
    constexpr float kTimeSliceMs = 2.0f;
    GfxDeviceGLES* g_Device = nullptr;
    std::string g_InlinePath, g_StreamedPath, g_ResourcePath;

    Texture2D* NewTexture()
    {
        return static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    }

    double NowMs()
    {
        return TicksToSeconds(GetHighPrecisionTicks()) * 1000.0;
    }

    // The main thread's own CPU time: what preemption by the read thread or other load does not add.
    double ThreadCpuMs()
    {
        timespec now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
    }

    SerializedFile* OpenFile(const std::string& path)
    {
        SerializedFile* file = new SerializedFile();
        if (file->InitializeRead(path.c_str(), nullptr, 0, false, 0) != 0)
        {
            file->Release();
            return nullptr;
        }
        return file;
    }

    struct MainThreadFrames
    {
        int frames = 0;
        double longest = 0, total = 0, longestSlice = 0, longestCpu = 0;
        void Add(double ms, double sliceMs, double cpuMs)
        {
            ++frames;
            longest = std::max(longest, ms);
            longestCpu = std::max(longestCpu, cpuMs);
            longestSlice = std::max(longestSlice, sliceMs);
            total += ms;
        }
    };

    void Report(benchmark::State& state, const MainThreadFrames& stats)
    {
        state.counters["frames_per_load"] = benchmark::Counter(double(stats.frames),
            benchmark::Counter::kAvgIterations);
        state.counters["max_frame_ms"] = stats.longest;
        state.counters["max_upload_ms"] = stats.longestSlice;
        state.counters["max_frame_cpu_ms"] = stats.longestCpu;
        state.counters["mean_frame_ms"] = stats.frames ? stats.total / stats.frames : 0.0;
    }

    bool Setup()
    {
        g_Device = CreateBenchDeviceGLES();
        if (g_Device == nullptr)
            return false;
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = std::string(tmp ? tmp : "/tmp") + "/ludex-async-texture-bench-" +
            std::to_string(getpid());
        g_InlinePath = base + "-inline.assets";
        g_StreamedPath = base + "-streamed.assets";
        g_ResourcePath = base + ".resS";
        SerializedFileWriter inlineWriter, streamedWriter;
        std::vector<uint8_t> resource;
        for (int i = 0; i < kCount; ++i)
        {
            Texture2D* texture = NewTexture();
            texture->InitTexture(kSize, kSize, kTexFormatRGBA32, Texture2D::kMipmapMask);
            SharedTextureData* data = texture->AcquireSharedTextureData();
            for (size_t b = 0; b < data->m_Data.size(); ++b)
                data->m_Data[b] = uint8_t(b * 31 + size_t(i) * 7 + (b >> 12));
            data->Release();
            texture->SetIsReadable(false);
            inlineWriter.AddObject(*texture, i + 1);
            AddStreamedTexture(streamedWriter, *texture, i + 1, g_ResourcePath.c_str(), resource);
            Object::DestroyObject(texture);
        }
        return WriteWholeFile(g_InlinePath, inlineWriter.Write()) &&
            WriteWholeFile(g_StreamedPath, streamedWriter.Write()) && WriteWholeFile(g_ResourcePath, resource);
    }

    void DestroyAll(std::vector<Texture2D*>& textures)
    {
        g_Device->GetApi().glFinish();
        for (Texture2D* t : textures)
            Object::DestroyObject(t);
        textures.clear();
    }
}

static void BM_Baseline_SyncLoadOnMainThread(benchmark::State& state)
{
    if (g_Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    MainThreadFrames stats;
    std::vector<Texture2D*> textures;
    for (auto _ : state)
    {
        const double start = NowMs();
        const double cpuStart = ThreadCpuMs();
        SerializedFile* file = OpenFile(g_InlinePath);
        for (int i = 0; i < kCount && file; ++i)
        {
            Texture2D* texture = NewTexture();
            file->ReadObject(i + 1, 1, true, nullptr, nullptr, *texture);
            texture->AwakeFromLoad(0);
            textures.push_back(texture);
        }
        if (file)
            file->Release();
        const double ms = NowMs() - start;
        stats.Add(ms, ms, ThreadCpuMs() - cpuStart);
        DestroyAll(textures);
    }
    Report(state, stats);
}
BENCHMARK(BM_Baseline_SyncLoadOnMainThread)->Unit(benchmark::kMillisecond)->UseRealTime();

static void BM_AsyncLoadTimeSliced(benchmark::State& state)
{
    if (g_Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    MainThreadFrames stats;
    double objectReads = 0;
    int iterations = 0;
    std::vector<Texture2D*> textures;
    AsyncUploadSettings settings;
    for (auto _ : state)
    {
        const double readStart = NowMs();
        SerializedFile* file = OpenFile(g_StreamedPath);
        for (int i = 0; i < kCount && file; ++i)
        {
            Texture2D* texture = NewTexture();
            file->ReadObject(i + 1, 1, true, nullptr, nullptr, *texture);
            texture->AwakeFromLoadThreaded();
            textures.push_back(texture);
        }
        if (file)
            file->Release();
        objectReads += NowMs() - readStart;
        ++iterations;
        std::vector<bool> integrated(textures.size(), false);
        size_t remaining = textures.size();
        for (int frame = 0; remaining > 0 && frame < 100000; ++frame)
        {
            const double start = NowMs();
            const double cpuStart = ThreadCpuMs();
            g_Device->AsyncResourceUpload(kTimeSliceMs, settings);
            const double sliceMs = NowMs() - start;
            for (size_t i = 0; i < textures.size(); ++i)
                if (!integrated[i] && textures[i]->IsUploadDone())
                {
                    textures[i]->AwakeFromLoad(0);
                    integrated[i] = true;
                    --remaining;
                }
            stats.Add(NowMs() - start, sliceMs, ThreadCpuMs() - cpuStart);
            Thread::Sleep(0.001);
        }
        DestroyAll(textures);
    }
    Report(state, stats);
    state.counters["object_reads_ms"] = iterations ? objectReads / iterations : 0.0;
}
BENCHMARK(BM_AsyncLoadTimeSliced)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    TypeManager::Get().RegisterAllStaticClasses();
    TypeManager::Get().BuildRuntimeTypeTable();
    CreateVirtualFileSystem();
    CreateAsyncReadManager();
    const bool ready = Setup();
    InitializeBenchmarks(&argc, argv);
    if (!ready)
        std::fprintf(stderr, "the OpenGL ES device could not be created; the benchmarks are skipped\n");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& path : {g_InlinePath, g_StreamedPath, g_ResourcePath})
        std::remove(path.c_str());
    DestroyAsyncReadManager();
    if (g_Device)
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        LUDEX_DELETE(g_Device, kMemGfxDevice);
    }
    DestroyVirtualFileSystem();
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
