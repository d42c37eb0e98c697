// The render texture tests' device, which keeps the targets it is given, and their fixture.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/ColorSpace.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/RenderFormatSelection.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeCache.h"
#include "Testing/InstalledGlobals.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace RenderTextureTests
{
    // Keeps the targets it is given, so that activation and release can be checked.
    class TargetTrackingDevice : public RecordingGfxDevice
    {
    public:
        // Slots past colorCount are set to null, so going from four targets to one leaves no old
        // pointer in active[1] to active[3].
        void SetRenderTargets(const GfxRenderTargetSetup& setup) override
        {
            RecordingGfxDevice::SetRenderTargets(setup);
            last = setup;
            activeCount = int(setup.colorCount);
            for (int i = 0; i < kMaxSupportedRenderTargets; ++i)
                active[i] = i < activeCount ? setup.colors[i] : nullptr;
            activeDepth = setup.depthSurface;
        }
        RenderSurfaceHandle GetActiveRenderColorSurface(int index) const override
        {
            // An index below zero, or at or past activeCount, gives a handle with a null object.
            return RenderSurfaceHandle(index >= 0 && index < activeCount ? active[index] : nullptr);
        }
        RenderSurfaceHandle GetActiveRenderDepthSurface() const override { return RenderSurfaceHandle(activeDepth); }
        int GetActiveRenderTargetCount() const override { return activeCount; }
        // resolves and resolveScopes grow together: entry i of one belongs to entry i of the
        // other, and the scope is the marker open at the moment of the call.
        void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override
        {
            RecordingGfxDevice::ResolveColorSurface(source, destination);
            resolves.push_back({source.object, destination.object});
            resolveScopes.push_back(scope);
        }
        void DiscardContents(RenderSurfaceHandle& surface) override
        {
            RecordingGfxDevice::DiscardContents(surface);
            discarded.push_back(surface.object);
        }
        // scope holds one name and is not a stack, so ending an inner event leaves it empty even
        // while an outer one is open.
        void BeginProfileEvent(const ProfilerMarker* marker) override { scope = marker->GetName(); }
        void EndProfileEvent(const ProfilerMarker*) override { scope.clear(); }

        // The surface pointers kept here are not owned and are valid only as long as their
        // surfaces. Tests may write the active fields to stage a state, and they clear the vectors
        // themselves before counting.
        GfxRenderTargetSetup last = {};
        RenderSurfaceBase* active[kMaxSupportedRenderTargets] = {};
        RenderSurfaceBase* activeDepth = nullptr;
        int activeCount = 0;
        std::vector<RenderSurfaceBase*> discarded;
        std::vector<std::pair<RenderSurfaceBase*, RenderSurfaceBase*>> resolves;
        std::string scope;  // the device profiling scope now open
        std::vector<std::string> resolveScopes;
    };

    // Objects made by Object::Produce are taken down through Object::DestroyObject in place of a
    // plain delete.
    struct RTDeleter
    {
        void operator()(Object* o) const { Object::DestroyObject(o); }
    };
    using RTPtr = std::unique_ptr<RenderTexture, RTDeleter>;

    // Produces the object, completes its load and then sets the size. It does not call Create, so
    // the setters still work on the result and the test decides when surfaces are made.
    inline RTPtr MakeRT(int width = 256, int height = 256)
    {
        RTPtr rt(static_cast<RenderTexture*>(Object::Produce(TypeOf<RenderTexture>(), TypeOf<RenderTexture>(), 0,
            kMemBaseObject, kCreateObjectDefault)));
        rt->AwakeFromLoad(4);
        rt->SetWidth(width);
        rt->SetHeight(height);
        return rt;
    }

    // usage is a bit index and has to be below 32.
    constexpr uint32_t Bit(uint32_t usage)
    {
        return 1u << usage;
    }

    // The capabilities and the installed devices are process-wide, so SetUp saves them before
    // changing them and TearDown puts them back. A test can therefore alter GetGraphicsCaps
    // without restoring it.
    class RenderTextureTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_SavedCaps = GetGraphicsCaps();
            GraphicsCaps& caps = GetGraphicsCaps();
            // The creation test relies on this limit: a width of 3000 is too large, and 4096 comes
            // down to 2048.
            caps.maxRenderTextureSize = 2048;
            caps.hasNPOT = 2;
            caps.hasMSAA = true;
            caps.hasDepthTextures = true;
            caps.hasShadowSamplers = true;
            caps.hasDepthCubemaps = true;
            caps.has3DRenderTextures = true;
            caps.has3DRenderTexturesWithoutRandomWrite = true;
            // Array render targets off, whatever an earlier test in this process left.
            caps.shaderCaps &= ~((1u << 10) | (1u << 13));
            const uint32_t msaa = Bit(kUsageMSAA2x) | Bit(kUsageMSAA4x) | Bit(kUsageMSAA8x);
            caps.formatUsage[8] = Bit(kUsageSample) | Bit(kUsageLinear) | Bit(kUsageRender) | msaa;
            caps.formatUsage[4] = caps.formatUsage[8];
            caps.formatUsage[90] = Bit(kUsageSample) | Bit(kUsageRender) | msaa;
            caps.formatUsage[92] = caps.formatUsage[90];
            // The two automatic formats get no multisample bits.
            caps.formatUsage[kFormatShadowAuto] = Bit(kUsageSample) | Bit(kUsageRender);
            caps.formatUsage[kFormatDepthAuto] = Bit(kUsageSample) | Bit(kUsageRender);
            m_Previous = InstalledGfxDevice();
            m_PreviousReal = InstalledRealGfxDevice();
            m_Device = new TargetTrackingDevice();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            // This size is the viewport that tests expect once no texture is active.
            RenderSurfaceBase back = {};
            back.width = 640;
            back.height = 480;
            back.isColor = 1;
            RenderSurfaceBase backDepth = {};
            backDepth.width = 640;
            backDepth.height = 480;
            m_Device->SetBackBufferColorDepthSurface(&back, &backDepth);
        }
        void TearDown() override
        {
            // The pool goes first, while the test's device is still installed, because freeing its
            // textures and buffers calls into that device. The device is deleted after the
            // previous ones are back, so the installed pointers do not refer to a deleted object.
            DestroyRenderBufferManager();
            SetGfxDevice(m_Previous);
            SetRealGfxDevice(m_PreviousReal);
            delete m_Device;
            GetGraphicsCaps() = m_SavedCaps;
        }

        // Created in SetUp and deleted in TearDown, which runs after the RTPtr locals of the test
        // body are gone.
        TargetTrackingDevice* m_Device = nullptr;
        GfxDevice* m_Previous = nullptr;
        GfxDevice* m_PreviousReal = nullptr;
        GraphicsCaps m_SavedCaps;
    };
}
