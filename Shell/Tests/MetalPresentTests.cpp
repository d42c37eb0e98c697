// The Metal display surface's present on the stand-in: the drawable the frame took is presented with
// the frame's command buffer after one frame of the engine's target rate, and a frame that took none
// presents nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Platform/Metal/MetalShellHooks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Input/TimeManager.h"
#include "Shell/DisplaySurface.h"
#include "Shell/MetalSurface.h"

namespace
{
    mtl::Ref<mtl::Device> s_Device;
    mtl::Ref<mtl::CommandQueue> s_Queue;

    class MetalPresentTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_SavedCaps = GetGraphicsCaps();
            m_SavedFrameRate = GetTargetFrameRate();
            mtl::SetManualCompletion(true);
            mtl::ClearCommandLog();
            s_Device = mtl::Make<mtl::Device>("Stand-in test GPU");
            s_Queue = s_Device->newCommandQueue();
            MetalShellHooks hooks;
            hooks.getDevice = [] { return s_Device; };
            hooks.getCommandQueue = [] { return s_Queue; };
            SetMetalShellHooks(hooks);
            m_Device = CreateGfxDeviceMetal();
            m_Layer = mtl::Make<mtl::MetalLayer>();
            m_Layer->setDevice(s_Device);
            m_Layer->setDrawableSize(64, 64);
            m_Surface = LudexDisplaySurfaceMTL{};
            m_Surface.api = apiMetal;
            m_Surface.layer = m_Layer.get();
        }
        void TearDown() override
        {
            LUDEX_DELETE(m_Device, kMemGfxDevice);
            mtl::CompleteCommandBuffers(size_t(-1));
            mtl::SetManualCompletion(false);
            SetMetalShellHooks(MetalShellHooks());
            m_Layer = nullptr;
            s_Queue = nullptr;
            s_Device = nullptr;
            mtl::ClearCommandLog();
            SetTargetFrameRate(m_SavedFrameRate);
            GetGraphicsCaps() = m_SavedCaps;
        }

        // The frame took its drawable, as the device's first pass into the back buffer does.
        void TakeDrawable()
        {
            m_Surface.drawable = m_Layer->nextDrawable().get();
            static_cast<mtl::Object*>(m_Surface.drawable)->retain();
        }
        // What the frame's command buffer recorded, once the device committed it.
        std::vector<std::string> CommitFrame()
        {
            static_cast<GfxDeviceMetal*>(m_Device)->GetContext().Commit(0);
            std::vector<std::string> lines;
            for (const mtl::LogEntry& entry : mtl::GetCommandLog())
                if (entry.text.compare(0, 7, "commit ") != 0)
                    lines.push_back(entry.text);
            mtl::ClearCommandLog();
            return lines;
        }

        GraphicsCaps m_SavedCaps;
        int32_t m_SavedFrameRate = -1;
        GfxDevice* m_Device = nullptr;
        mtl::Ref<mtl::MetalLayer> m_Layer;
        LudexDisplaySurfaceMTL m_Surface;
    };
}

TEST_F(MetalPresentTest, TheFramesDrawableWaitsOneFrameOfTheTargetRateAndNoDrawableMeansNoPresent)
{
    SetTargetFrameRate(20);
    TakeDrawable();
    PresentMTL(&m_Surface);
    EXPECT_EQ(nullptr, m_Surface.drawable) << "the drawable is given up once presented";
    EXPECT_EQ(std::vector<std::string>{"presentDrawable:afterMinimumDuration: 0.0500"}, CommitFrame());

    // Unset, the engine's rate is 30 frames a second.
    SetTargetFrameRate(-1);
    TakeDrawable();
    PresentMTL(&m_Surface);
    EXPECT_EQ(std::vector<std::string>{"presentDrawable:afterMinimumDuration: 0.0333"}, CommitFrame());

    PresentMTL(&m_Surface);
    EXPECT_TRUE(CommitFrame().empty()) << "a frame that never took a drawable shows nothing";
}
