// Loading a 2048x2048 RGBA32 Texture2D from a serialized file and uploading it to the OpenGL ES
// device, against reading the same pixel bytes with read() and one glTexImage2D, in the same run on
// Mesa's EGL (surfaceless, llvmpipe). Each iteration ends with glFinish and deletes the texture.
// The engine reads the file through the serialized file's reader; the earlier form, where the caller
// reads the file and hands it over as memory, runs beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "Platform/EGL/ContextEGL.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureIdMapGLES.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/VirtualFileSystem/VirtualFileSystem.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"
#include "bench/BenchMain.h"
#include "bench/BenchWarmUp.h"

namespace
{
    const int kSize = 2048;
    GfxDeviceGLES* g_Device = nullptr;
    std::string g_AssetsPath, g_RawPath;

    Texture2D* NewTexture()
    {
        return static_cast<Texture2D*>(
            Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
    }

    std::vector<uint8_t> ReadWholeFile(const std::string& path)
    {
        std::vector<uint8_t> bytes;
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0)
            return bytes;
        const off_t size = lseek(fd, 0, SEEK_END);
        lseek(fd, 0, SEEK_SET);
        bytes.resize(size_t(size));
        size_t done = 0;
        while (done < bytes.size())
        {
            const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        close(fd);
        return bytes;
    }

    bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size)
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && ok;
    }

    Texture2D* LoadThroughSerializedFile()
    {
        SerializedFile* file = new SerializedFile();
        file->InitializeRead(g_AssetsPath.c_str(), nullptr, 0, false, 0);
        Texture2D* texture = NewTexture();
        file->ReadObject(1, 1, true, nullptr, nullptr, *texture);
        file->Release();
        texture->AwakeFromLoad(0);
        return texture;
    }

    // The timed load must really upload: its level 0 is read back once and compared with the raw bytes.
    bool LoadedTexelsMatch()
    {
        Texture2D* texture = LoadThroughSerializedFile();
        const TextureRecordGLES* record = TextureIdMapGLES::FindRecord(texture->GetTextureID());
        bool same = false;
        if (record != nullptr)
        {
            ApiGLES& api = g_Device->GetApi();
            std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4, 0);
            GLuint framebuffer = 0;
            api.glGenFramebuffers(1, &framebuffer);
            api.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
            api.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, record->texture, 0);
            api.glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            api.glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            api.glDeleteFramebuffers(1, &framebuffer);
            g_Device->InvalidateState();
            same = pixels == ReadWholeFile(g_RawPath);
        }
        Object::DestroyObject(texture);
        return same;
    }

    bool Setup()
    {
        core::string reason;
        if (!InitializeDisplayEGL(&reason))
        {
            std::fprintf(stderr, "skipped: %s\n", reason.c_str());
            return false;
        }
        g_Device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
        if (g_Device == nullptr)
            return false;
        SetGfxDevice(g_Device);
        SetRealGfxDevice(g_Device);

        const char* tmp = std::getenv("TMPDIR");
        const std::string folder = tmp ? tmp : "/tmp";
        g_AssetsPath = folder + "/ludex-texture-bench-" + std::to_string(getpid()) + ".assets";
        g_RawPath = folder + "/ludex-texture-bench-" + std::to_string(getpid()) + ".raw";
        Texture2D* texture = NewTexture();
        texture->InitTexture(kSize, kSize, kTexFormatRGBA32, Texture2D::kDontInitializeData);
        SharedTextureData* data = texture->AcquireSharedTextureData();
        for (size_t i = 0; i < size_t(data->m_ImageSize); ++i)
            data->m_Data[i] = uint8_t(i * 31 + (i >> 12));
        SerializedFileWriter writer;
        writer.AddObject(*texture, 1);
        const std::vector<uint8_t> file = writer.Write();
        const bool ok = WriteWholeFile(g_AssetsPath, file.data(), file.size()) &&
            WriteWholeFile(g_RawPath, data->m_Data.data(), size_t(data->m_ImageSize));
        data->Release();
        Object::DestroyObject(texture);
        if (ok && !LoadedTexelsMatch())
        {
            std::fprintf(stderr, "the loaded texture's texels differ from the written ones\n");
            return false;
        }
        return ok;
    }
}

static void BM_Baseline_ReadAndTexImage2D(benchmark::State& state)
{
    if (g_Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    ApiGLES& api = g_Device->GetApi();
    for (auto _ : state)
    {
        const std::vector<uint8_t> bytes = ReadWholeFile(g_RawPath);
        GLuint texture = 0;
        api.glGenTextures(1, &texture);
        api.glBindTexture(GL_TEXTURE_2D, texture);
        api.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kSize, kSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        api.glFinish();
        api.glDeleteTextures(1, &texture);
    }
    g_Device->InvalidateState();
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * 4);
}
BENCHMARK(BM_Baseline_ReadAndTexImage2D)->Unit(benchmark::kMillisecond);

// The raw calls the device makes: immutable storage, then the level's pixels.
static void BM_Baseline_ReadAndTexStorage2D(benchmark::State& state)
{
    if (g_Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    ApiGLES& api = g_Device->GetApi();
    for (auto _ : state)
    {
        const std::vector<uint8_t> bytes = ReadWholeFile(g_RawPath);
        GLuint texture = 0;
        api.glGenTextures(1, &texture);
        api.glBindTexture(GL_TEXTURE_2D, texture);
        api.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kSize, kSize);
        api.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        api.glFinish();
        api.glDeleteTextures(1, &texture);
    }
    g_Device->InvalidateState();
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * 4);
}
BENCHMARK(BM_Baseline_ReadAndTexStorage2D)->Unit(benchmark::kMillisecond);

// Loads through the serialized file's own reader (no read manager: the whole file is read into the
// file's buffer), the way a player without asynchronous loading reads a file from disk.
static void BM_Texture2D_LoadAndUpload(benchmark::State& state)
{
    if (g_Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    for (auto _ : state)
    {
        Texture2D* texture = LoadThroughSerializedFile();
        g_Device->GetApi().glFinish();
        Object::DestroyObject(texture);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * 4);
}
BENCHMARK(BM_Texture2D_LoadAndUpload)->Unit(benchmark::kMillisecond);

// The earlier form of the load: the caller reads the file and the serialized file copies it.
static void BM_Texture2D_LoadFromMemoryCopyAndUpload(benchmark::State& state)
{
    if (g_Device == nullptr)
    {
        state.SkipWithError("no OpenGL ES device");
        return;
    }
    for (auto _ : state)
    {
        const std::vector<uint8_t> bytes = ReadWholeFile(g_AssetsPath);
        SerializedFile* file = new SerializedFile();
        file->InitializeReadFromMemory("texture.assets", bytes.data(), bytes.size(), 0);
        Texture2D* texture = NewTexture();
        file->ReadObject(1, 1, true, nullptr, nullptr, *texture);
        file->Release();
        texture->AwakeFromLoad(0);
        g_Device->GetApi().glFinish();
        Object::DestroyObject(texture);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSize) * kSize * 4);
}
BENCHMARK(BM_Texture2D_LoadFromMemoryCopyAndUpload)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("LP_NUM_THREADS", "2", 0);
    // Freed 16 MB blocks stay in the heap for both sides, so the figures compare copies and calls
    // rather than the cost of first-touch page faults, which varies widely on a loaded machine.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    TypeManager::Get().RegisterAllStaticClasses();
    TypeManager::Get().BuildRuntimeTypeTable();
    CreateVirtualFileSystem();
    const bool ready = Setup();
    if (!ready)
        std::fprintf(stderr, "the OpenGL ES device could not be created; the benchmarks are skipped\n");
    RunWarmBenchmarks(&argc, argv,
        {{"BM_Texture2D_LoadAndUpload", "BM_Baseline_ReadAndTexImage2D"},
            {"BM_Texture2D_LoadAndUpload", "BM_Baseline_ReadAndTexStorage2D"},
            {"BM_Texture2D_LoadFromMemoryCopyAndUpload", "BM_Baseline_ReadAndTexImage2D"}});
    std::remove(g_AssetsPath.c_str());
    std::remove(g_RawPath.c_str());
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
