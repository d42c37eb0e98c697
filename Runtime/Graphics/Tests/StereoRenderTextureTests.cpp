/*
 * Checks how many temporary eye textures a stereo render texture takes from the shared render
 * buffer manager, and that it hands them back. The fixture installs a recording graphics device
 * and edits the global caps in SetUp, then undoes both in TearDown. One test walks a table of
 * usage and VR device combinations; the other misuses the allocate and release calls and reads the
 * captured log. Both use the manager's in-use count as proof of who holds what.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/StereoRenderTexture.h"
#include "Runtime/VR/VRDevice.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    class SinglePassVRDevice : public IVRDevice
    {
    public:
        bool IsSinglePassStereo() override { return singlePass; }
        bool singlePass = false;
    };

    class StereoRenderTextureTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_SavedCaps = GetGraphicsCaps();
            GetGraphicsCaps().maxRenderTextureSize = 4096;
            // The bits are OR-ed in, so other usages already set in the entry stay.
            GetGraphicsCaps().formatUsage[8] |= (1u << kUsageRender) | (1u << kUsageSample);
            m_Device = std::make_unique<ScopedRecordingGfxDevice>();
        }
        void TearDown() override
        {
            // The VR device may be a local of the test body, gone by now, so its pointer is
            // dropped first. CleanupAll runs while the recording device still exists, and the caps
            // come back last.
            SetVRDevice(nullptr);
            GetRenderBufferManager().CleanupAll();
            m_Device.reset();
            GetGraphicsCaps() = m_SavedCaps;
        }

        static RenderTextureDesc Desc(int vrUsage)
        {
            RenderTextureDesc desc;
            desc.width = 32;
            desc.height = 16;
            desc.vrUsage = vrUsage;
            return desc;
        }

        std::unique_ptr<ScopedRecordingGfxDevice> m_Device;
        GraphicsCaps m_SavedCaps;
    };

    TEST_F(StereoRenderTextureTest, OneOrTwoEyeTexturesByUsageAndDevice)
    {
        SinglePassVRDevice vr;
        // Usage 3 follows the device: none gives one texture, a multi-pass device two, a
        // single-pass device one again.
        struct Case
        {
            int vrUsage;
            IVRDevice* device;
            bool singlePass;
            bool twoTextures;
        } cases[] = {
            {0, nullptr, false, false},
            {1, nullptr, false, true},
            {3, nullptr, false, false},
            {3, &vr, false, true},
            {3, &vr, true, false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message()
                << "vrUsage " << c.vrUsage << " device " << (c.device != nullptr) << " single pass " << c.singlePass);
            vr.singlePass = c.singlePass;
            SetVRDevice(c.device);
            StereoRenderTexture stereo;
            EXPECT_TRUE(stereo.IsEmpty());
            stereo.AllocateTemp(Desc(c.vrUsage));
            ASSERT_FALSE(stereo.IsEmpty());
            EXPECT_EQ(32, stereo.GetEye(0)->GetWidth());
            // With one texture both eyes return the same pointer.
            EXPECT_EQ(c.twoTextures, stereo.GetEye(0) != stereo.GetEye(1));
            EXPECT_EQ(c.twoTextures ? 2u : 1u, GetRenderBufferManager().GetInUseCount());
            stereo.ReleaseTemp();
            EXPECT_TRUE(stereo.IsEmpty());
            EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
        }
    }

    TEST_F(StereoRenderTextureTest, MisuseIsLoggedAndLeavesThePairAlone)
    {
        LogCapture log;
        {
            StereoRenderTexture stereo;
            stereo.AllocateTemp(Desc(1));
            RenderTexture* left = stereo.GetEye(0);
            RenderTexture* right = stereo.GetEye(1);
            // This asks for a single texture while a pair is held; if it were honoured, the
            // pointers or the count of 2 would change.
            stereo.AllocateTemp(Desc(0));
            EXPECT_TRUE(log.Contains("StereoRenderTexture already allocated."));
            EXPECT_EQ(left, stereo.GetEye(0));
            EXPECT_EQ(right, stereo.GetEye(1));
            EXPECT_EQ(2u, GetRenderBufferManager().GetInUseCount());
            stereo.ReleaseTemp();
            stereo.ReleaseTemp();
            EXPECT_TRUE(log.Contains("Can't release a temp StereoRenderTexture that is not allocated."));
            stereo.AllocateTemp(Desc(0));
        }
        // Destruction returns a pair still allocated.
        EXPECT_EQ(0u, GetRenderBufferManager().GetInUseCount());
        // One message from the second AllocateTemp and one from the second ReleaseTemp; the
        // destructor adds none.
        EXPECT_EQ(2u, log.Count());
    }
}
