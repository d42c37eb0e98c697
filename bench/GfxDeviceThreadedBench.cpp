// The threaded device against direct calls: 100,000 small state commands recorded by the client
// (main-thread cost alone, and until the render thread has replayed them) against the same calls
// made on the device directly, and against a device that also appends each command's bytes to a
// plain buffer (the floor of recording: the device's work and the command written); a 64 MiB texture upload through the command ring in 4 KiB chunks
// against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchRatioReporter.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "bench/BenchMain.h"

namespace
{
    constexpr int kCommandCount = 100000;
    constexpr size_t kUploadBytes = size_t(64) << 20;

    // A device that keeps the state it is given and copies uploads into memory of its own.
    class StateDevice : public GfxThreadableDevice
    {
    public:
        StateDevice() : GfxThreadableDevice(kMemGfxDevice) {}

        void Clear(uint32_t, const ColorRGBAf&, float, uint32_t) override {}
        DeviceBlendState* CreateBlendState(const GfxBlendState&) override { return nullptr; }
        DeviceDepthState* CreateDepthState(const GfxDepthState&) override { return nullptr; }
        DeviceStencilState* CreateStencilState(const GfxStencilState&) override { return nullptr; }
        DeviceRasterState* CreateRasterState(const GfxRasterState&) override { return nullptr; }
        void SetBlendState(const DeviceBlendState*) override {}
        void SetRasterState(const DeviceRasterState*) override {}
        void SetDepthState(const DeviceDepthState*) override {}
        void SetStencilState(const DeviceStencilState*, int) override {}
        void SetStencilRef(int) override {}
        void SetSRGBWrite(bool enable) override { m_SRGB = enable; }
        bool GetSRGBWrite() override { return m_SRGB; }
        void SetBackfaceMode(bool backface) override { m_Backface = backface; }
        void SetForceCullMode(int mode) override { m_Cull = mode; }
        void SetWireframe(bool wireframe) override { m_Wireframe = wireframe; }
        bool GetWireframe() const override { return m_Wireframe; }
        void SetOddNegativeScale(bool odd) override { m_Odd = odd; }
        void SetViewport(const RectInt& rect) override { m_Viewport = rect; }
        RectInt GetViewport() const override { return m_Viewport; }
        void SetScissorRect(const RectInt& rect) override { m_Scissor = rect; }
        void DisableScissor() override {}
        bool IsScissorEnabled() const override { return false; }
        RectInt GetScissorRect() const override { return m_Scissor; }
        void SetTextures(ShaderType, int, const GfxTextureParam*) override {}
        void SetTextureParams(TextureID, const GfxTextureParams&) override {}
        void SetShaderPropertiesCopied(const ShaderPropertySheet&) override {}
        bool IsShaderActive(ShaderType) const override { return false; }
        void DestroyGpuProgramParameters(GpuProgramParameters*) override {}
        GfxBuffer* CreateBuffer(const GfxBufferDesc&) override { return nullptr; }
        void UpdateBuffer(GfxBuffer*, const void*, uint32_t) override {}
        void UpdateBufferReallocate(GfxBuffer*, const void*, uint32_t) override {}
        void* BeginBufferWrite(GfxBuffer*, size_t, size_t) override { return nullptr; }
        void EndBufferWrite(GfxBuffer*, size_t) override {}
        void DeleteBuffer(GfxBuffer*) override {}
        void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
        void DiscardContents(RenderSurfaceHandle&) override {}
        RenderSurfaceHandle GetActiveRenderColorSurface(int) const override { return RenderSurfaceHandle(); }
        RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return RenderSurfaceHandle(); }
        int GetActiveRenderTargetCount() const override { return 0; }
        size_t GetRenderSurfaceSize(bool) const override { return sizeof(RenderSurfaceBase); }
        bool CreateColorSurfaceResource(RenderSurfaceBase*, uint32_t) override { return true; }
        bool CreateDepthSurfaceResource(RenderSurfaceBase*, uint32_t) override { return true; }
        void DestroyRenderSurfaceResource(RenderSurfaceBase*) override {}
        void UploadTexture2D(TextureID, int, const uint8_t* data, size_t dataSize, int, int, int, int,
            uint32_t) override
        {
            pixels.resize(dataSize);
            std::memcpy(pixels.data(), data, dataSize);
        }
        void UploadTextureSubData2D(TextureID, const uint8_t*, size_t, int, int, int, int, int, int, uint32_t) override
        {
        }
        void UploadTextureCube(TextureID, const uint8_t*, size_t, size_t, int, int, int, uint32_t) override {}
        void UploadTexture3D(TextureID, const uint8_t*, size_t, int, int, int, int, int, uint32_t) override {}
        void DeleteTexture(TextureID) override {}
        bool IsDeviceReady() const override { return true; }
        void BeginFrame() override {}
        void EndFrame() override {}
        void PresentFrame() override {}
        void AcquireThreadOwnership() override {}
        bool ReadbackImageNative(int, int, int, int, uint8_t*) override { return false; }
        bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }
        void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
        void BeforeDrawCall() override {}
        void SetRenderTargets(const GfxRenderTargetSetup&) override {}

        std::vector<uint8_t> pixels;

    private:
        RectInt m_Viewport{};
        RectInt m_Scissor{};
        int m_Cull = 0;
        bool m_SRGB = false;
        bool m_Backface = false;
        bool m_Wireframe = false;
        bool m_Odd = false;
    };

    // The direct device's work, then the command's bytes as the stream stores them (id, then
    // 4-byte items) appended to a plain 8 MiB buffer, as the client writes them from its setters.
    class AppendingStateDevice : public StateDevice
    {
    public:
        void SetWireframe(bool wireframe) override
        {
            StateDevice::SetWireframe(wireframe);
            Append(kGfxCmd_SetWireframe, uint32_t(wireframe));
        }
        void SetForceCullMode(int mode) override
        {
            StateDevice::SetForceCullMode(mode);
            Append(kGfxCmd_SetForceCullMode, mode);
        }
        void SetViewport(const RectInt& rect) override
        {
            StateDevice::SetViewport(rect);
            Append(kGfxCmd_SetViewport, rect);
        }
        void SetScissorRect(const RectInt& rect) override
        {
            StateDevice::SetScissorRect(rect);
            Append(kGfxCmd_SetScissorRect, rect);
        }

    private:
        static constexpr uint32_t kBytes = uint32_t(8) << 20;

        template<typename T>
        void Append(uint32_t id, const T& value)
        {
            constexpr uint32_t kSize = 4 + sizeof(T);
            if (m_Cursor + kSize > kBytes)
                m_Cursor = 0;
            uint8_t* out = m_Bytes.data() + m_Cursor;
            std::memcpy(out, &id, 4);
            std::memcpy(out + 4, &value, sizeof(T));
            m_Cursor += kSize;
        }

        std::vector<uint8_t> m_Bytes = std::vector<uint8_t>(kBytes);
        uint32_t m_Cursor = 0;
    };

    StateDevice* s_Real = nullptr;

    GfxDevice* MakeStateDevice(int)
    {
        s_Real = LUDEX_NEW(StateDevice, kMemGfxDevice)();
        return s_Real;
    }

    GfxDevice* MakeAppendingStateDevice(int)
    {
        s_Real = LUDEX_NEW(AppendingStateDevice, kMemGfxDevice)();
        return s_Real;
    }

    GfxDevice* CreateDevice(GfxThreadingMode mode, GfxDevice* (*factory)(int) = &MakeStateDevice)
    {
        SetRealGfxDeviceFactoryOverride(factory);
        SetGfxThreadingMode(mode);
        GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
        SetGfxDevice(device);
        return device;
    }

    void DestroyDevice()
    {
        DestroyGfxDevice();
        SetRealGfxDeviceFactoryOverride(nullptr);
    }

    // Four kinds of small state command, as a frame's state changes mix them.
    void IssueStateCommands(GfxDevice& device)
    {
        for (int i = 0; i < kCommandCount; i += 4)
        {
            device.SetViewport(RectInt(0, 0, i & 1023, 64));
            device.SetWireframe((i & 4) != 0);
            device.SetForceCullMode(i & 3);
            device.SetScissorRect(RectInt(i & 7, 0, 8, 8));
        }
    }

    void BM_Baseline_Direct100kStateCommands(benchmark::State& state)
    {
        GfxDevice* device = CreateDevice(kGfxThreadingModeDirect);
        for (auto _ : state)
        {
            IssueStateCommands(*device);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kCommandCount);
        DestroyDevice();
    }

    void BM_Baseline_DirectAndAppend100kStateCommands(benchmark::State& state)
    {
        GfxDevice* device = CreateDevice(kGfxThreadingModeDirect, &MakeAppendingStateDevice);
        for (auto _ : state)
        {
            IssueStateCommands(*device);
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kCommandCount);
        DestroyDevice();
    }

    // The main thread's part only: the wait for the render thread is not timed.
    void BM_Recorded100kStateCommands_MainThread(benchmark::State& state)
    {
        GfxDevice* device = CreateDevice(kGfxThreadingModeThreaded);
        for (auto _ : state)
        {
            IssueStateCommands(*device);
            state.PauseTiming();
            device->AcquireThreadOwnership();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kCommandCount);
        DestroyDevice();
    }

    // Recorded and replayed: until the render thread has executed every command.
    void BM_Recorded100kStateCommands_EndToEnd(benchmark::State& state)
    {
        GfxDevice* device = CreateDevice(kGfxThreadingModeThreaded);
        for (auto _ : state)
        {
            IssueStateCommands(*device);
            device->AcquireThreadOwnership();
        }
        state.SetItemsProcessed(state.iterations() * kCommandCount);
        DestroyDevice();
    }

    std::vector<uint8_t>& UploadSource()
    {
        static std::vector<uint8_t> bytes = [] {
            std::vector<uint8_t> v(kUploadBytes);
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = static_cast<uint8_t>(i * 31);
            return v;
        }();
        return bytes;
    }

    void BM_Baseline_Memcpy64MiB(benchmark::State& state)
    {
        std::vector<uint8_t>& source = UploadSource();
        std::vector<uint8_t> target(kUploadBytes);
        for (auto _ : state)
        {
            std::memcpy(target.data(), source.data(), kUploadBytes);
            benchmark::ClobberMemory();
        }
        state.SetBytesProcessed(state.iterations() * kUploadBytes);
    }

    // More than half the 8 MiB ring: the pixels travel in 4 KiB chunks while the render thread
    // gathers them, then the device copies them once more (as memcpy does once).
    void BM_Upload64MiBThroughRing(benchmark::State& state)
    {
        std::vector<uint8_t>& source = UploadSource();
        GfxDevice* device = CreateDevice(kGfxThreadingModeThreaded);
        for (auto _ : state)
        {
            device->UploadTexture2D(1, 2, source.data(), kUploadBytes, 4096, 4096, 4, 1, 0);
            device->AcquireThreadOwnership();
        }
        if (s_Real->pixels != source)
            state.SkipWithError("upload corrupted");
        state.SetBytesProcessed(state.iterations() * kUploadBytes);
        DestroyDevice();
    }
}

BENCHMARK(BM_Baseline_Direct100kStateCommands)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_DirectAndAppend100kStateCommands)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Recorded100kStateCommands_MainThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Recorded100kStateCommands_EndToEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_Memcpy64MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload64MiBThroughRing)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    SetMainThreadID();
    GetMemoryManager().InitializeMainThread();
    RunAllInitializers();
    RunWarmBenchmarks(&argc, argv,
        {
            {"BM_Recorded100kStateCommands_MainThread", "BM_Baseline_Direct100kStateCommands"},
            {"BM_Baseline_DirectAndAppend100kStateCommands", "BM_Baseline_Direct100kStateCommands"},
            {"BM_Recorded100kStateCommands_MainThread", "BM_Baseline_DirectAndAppend100kStateCommands"},
            {"BM_Recorded100kStateCommands_EndToEnd", "BM_Baseline_Direct100kStateCommands"},
            {"BM_Upload64MiBThroughRing", "BM_Baseline_Memcpy64MiB"},
        });
    RunAllCleanups();
    GetMemoryManager().ThreadCleanup();
    return 0;
}
