// Buffer draws through the threaded client: every draw is recorded, and the device refuses a bad
// one where it is drawn, with the error (or the silence) and the calls of the same draw on the device
// driven directly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DrawBuffersChecks.h"
#include "Runtime/GfxDevice/GfxBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace
{
    // Refuses draws as the devices do, and records the ones it makes.
    class RefusingDrawDevice : public RecordingGfxDevice
    {
    public:
        // The check has to come first: the code below dereferences every vertex buffer up to
        // streamCount. A refused draw returns before Record, so it leaves no call behind, and this
        // method logs nothing itself. A null index buffer, null strides and zero ranges are all
        // accepted.
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
            int streamCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) override
        {
            if (!CheckDrawBuffersArguments("DrawBuffers", vertexBuffers, streamCount, rangeCount))
                return;
            std::string call = "DrawBuffers(" + std::to_string(indexBuffer != nullptr) + "," +
                std::to_string(streamCount) + "," + std::to_string(rangeCount) + ")";
            // Sizes stand in for buffer identity in the recorded text. A stride is added only when
            // strides were given, so a 64-byte buffer reads "64:12" with stride 12 and plain "64"
            // without.
            for (int i = 0; i < streamCount; ++i)
                call += " " + std::to_string(vertexBuffers[i]->GetSize()) +
                    (strides ? ":" + std::to_string(strides[i]) : "");
            for (int r = 0; r < rangeCount; ++r)
                call += " [" + std::to_string(ranges[r].firstIndexByte) + "," + std::to_string(ranges[r].indexCount) +
                    "," + std::to_string(ranges[r].vertexCount) + "]";
            Record(call);
        }
        // The strides are left unnamed and out of the record, so this test does not compare them
        // for indirect draws. The arguments buffer must pass the check before its size is read.
        void DrawBuffersIndirect(GfxBuffer* indexBuffer, int topology, GfxBuffer* const* vertexBuffers, const uint32_t*,
            int streamCount, GfxBuffer* argsBuffer, uint32_t argsOffset, VertexDeclaration*) override
        {
            if (!CheckDrawBuffersIndirectArguments(vertexBuffers, streamCount, argsBuffer))
                return;
            Record("DrawBuffersIndirect(" + std::to_string(indexBuffer != nullptr) + "," + std::to_string(topology) +
                "," + std::to_string(streamCount) + "," + std::to_string(argsBuffer->GetSize()) + "," +
                std::to_string(argsOffset) + ")");
        }
    };

    // Set by the factory each time a device is created. The test reads recorded calls through it,
    // because the device returned by CreateGfxDevice in threaded mode need not be this object.
    RefusingDrawDevice* s_RefusingDevice = nullptr;
    GfxDevice* MakeRefusingDrawDevice(int)
    {
        s_RefusingDevice = LUDEX_NEW(RefusingDrawDevice, kMemGfxDevice)();
        return s_RefusingDevice;
    }

    // What a single draw left behind in one mode: the log messages and the recorded draw calls.
    // Equal outcomes in both modes are what the test demands.
    struct DrawOutcome
    {
        std::vector<std::string> errors;
        std::vector<std::string> draws;
    };

    TEST(GfxDeviceClientDrawRefusalConcurrent, BadDrawsAreRefusedByTheDeviceAsWhenDrivenDirectly)
    {
        const GfxThreadingMode mode = GetGfxThreadingMode();
        SetRealGfxDeviceFactoryOverride(&MakeRefusingDrawDevice);
        using Draw = std::function<void(GfxDevice&, GfxBuffer* const*, GfxBuffer*)>;
        // Static, like the strides, so that the captureless lambdas can use it. The recorder
        // prints it as [6,3,3]: first index byte 6, three indices, three vertices.
        static const DrawBuffersRange range = {0, 6, 3, 0, 0, 3, 1, 0};
        // One element more than the limit, with the unset ones zero, so the draw with too many
        // streams still has a stride for each.
        static const uint32_t strides[kMaxDrawStreams + 1] = {12, 16};
        const Draw draws[] = {
            // Good draws.
            [](GfxDevice& d, GfxBuffer* const* s, GfxBuffer* i) {
                d.DrawBuffers(i, s, strides, 2, &range, 1, nullptr);
            },
            [](GfxDevice& d, GfxBuffer* const* s, GfxBuffer*) {
                // No ranges is not an error: the device still records one call,
                // "DrawBuffers(0,1,0) 64".
                d.DrawBuffers(nullptr, s, nullptr, 1, nullptr, 0, nullptr);
            },
            [](GfxDevice& d, GfxBuffer* const* s, GfxBuffer* i) {
                d.DrawBuffersIndirect(i, 2, s, strides, 2, s[1], 16, nullptr);
            },
            // Bad ones.
            [](GfxDevice& d, GfxBuffer* const* s, GfxBuffer*) {
                // A count of 3 reaches the null entry at index 2, which the error names.
                d.DrawBuffers(nullptr, s, nullptr, 3, &range, 1, nullptr);
            },
            [](GfxDevice& d, GfxBuffer* const*, GfxBuffer*) {
                // With no stream array at all, the error names buffer 0.
                d.DrawBuffers(nullptr, nullptr, nullptr, 1, &range, 1, nullptr);
            },
            [](GfxDevice& d, GfxBuffer* const* s, GfxBuffer*) {
                // This array has the null entry too, yet the expected error is about the count, so
                // the range test must come before the search for missing buffers.
                d.DrawBuffers(nullptr, s, strides, kMaxDrawStreams + 1, &range, 1, nullptr);
            },
            [](GfxDevice& d, GfxBuffer* const* s, GfxBuffer*) {
                d.DrawBuffers(nullptr, s, nullptr, 1, &range, -2, nullptr);
            },
            [](GfxDevice& d, GfxBuffer* const* s, GfxBuffer*) {
                d.DrawBuffers(nullptr, s, nullptr, -1, &range, 1, nullptr);
            },
            [](GfxDevice& d, GfxBuffer* const* s, GfxBuffer*) {
                d.DrawBuffersIndirect(nullptr, 0, s, nullptr, 1, nullptr, 0, nullptr);
            },
            [](GfxDevice& d, GfxBuffer* const* s, GfxBuffer*) {
                // An arguments buffer is given here, so the missing stream is the only reason to
                // refuse and an error is expected.
                d.DrawBuffersIndirect(nullptr, 0, s, nullptr, 3, s[0], 0, nullptr);
            },
        };
        // Splits the table: draws before this index must succeed, and draw i from here on is
        // matched with refusals[i - kGood]. Keep the good draws first and change this count with
        // them.
        const size_t kGood = 3;
        const GfxThreadingMode modes[2] = {kGfxThreadingModeDirect, kGfxThreadingModeThreaded};
        // Index 0 holds the direct results, which serve as the reference, and index 1 the threaded
        // ones.
        std::vector<DrawOutcome> outcomes[2];
        for (int m = 0; m < 2; ++m)
        {
            SetGfxThreadingMode(modes[m]);
            GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, 0);
            ASSERT_NE(nullptr, device);
            SetGfxDevice(device);
            GfxBufferDesc desc;
            desc.size = 64;
            // The three sizes differ, so a swapped buffer would show up in the recorded text.
            GfxBuffer* first = device->CreateBuffer(desc);
            desc.size = 96;
            GfxBuffer* second = device->CreateBuffer(desc);
            desc.size = 32;
            GfxBuffer* indices = device->CreateBuffer(desc);
            // The third stream is missing; the rest repeat the first so that a count past the limit reads
            // only given buffers.
            GfxBuffer* streams[kMaxDrawStreams + 1] = {first, second, nullptr};
            for (int i = 3; i <= kMaxDrawStreams; ++i)
                streams[i] = first;
            for (const Draw& draw : draws)
            {
                LogCapture log;
                // Drops earlier calls, so that what is collected below belongs to this draw alone.
                s_RefusingDevice->ClearCalls();
                draw(*device, streams, indices);
                // Messages and calls are read only while this thread owns the device, since in
                // threaded mode the draw is carried out, and refused, on the device's side.
                device->AcquireThreadOwnership();
                DrawOutcome outcome;
                outcome.errors = log.Messages();
                // The prefix also matches DrawBuffersIndirect. Other recorded calls are left out,
                // so they cannot make the modes differ.
                for (const std::string& call : s_RefusingDevice->Calls())
                    if (call.rfind("DrawBuffers", 0) == 0)
                        outcome.draws.push_back(call);
                device->ReleaseThreadOwnership();
                outcomes[m].push_back(outcome);
            }
            for (GfxBuffer* buffer : {first, second, indices})
                device->DeleteBuffer(buffer);
            DestroyGfxDevice();
        }
        SetRealGfxDeviceFactoryOverride(nullptr);
        SetGfxThreadingMode(mode);

        const char* const refusals[] = {
            "DrawBuffers: vertex buffer 2 is missing",
            "DrawBuffers: vertex buffer 0 is missing",
            "DrawBuffers: stream count 17 or range count 1 is out of range",
            "DrawBuffers: stream count 1 or range count -2 is out of range",
            "DrawBuffers: stream count -1 or range count 1 is out of range",
            nullptr,  // no arguments buffer: skipped silently
            "DrawBuffersIndirect: vertex buffer 2 is missing",
        };
        ASSERT_EQ(std::size(draws), outcomes[1].size());
        for (size_t i = 0; i < std::size(draws); ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(outcomes[0][i].errors, outcomes[1][i].errors);
            EXPECT_EQ(outcomes[0][i].draws, outcomes[1][i].draws);
            if (i < kGood)
            {
                EXPECT_TRUE(outcomes[1][i].errors.empty());
                EXPECT_EQ(1u, outcomes[1][i].draws.size());
                continue;
            }
            EXPECT_TRUE(outcomes[1][i].draws.empty());
            // Draw 8 maps to refusals[5], the null entry: the missing arguments buffer must give
            // neither a call nor an error.
            if (refusals[i - kGood] == nullptr)
            {
                EXPECT_TRUE(outcomes[1][i].errors.empty());
                continue;
            }
            // Fatal, because the next line indexes the first message. That line looks for a
            // substring, so text around the expected wording is allowed.
            ASSERT_EQ(1u, outcomes[1][i].errors.size());
            EXPECT_NE(std::string::npos, outcomes[1][i].errors[0].find(refusals[i - kGood]));
        }
        EXPECT_EQ("DrawBuffers(1,2,1) 64:12 96:16 [6,3,3]", outcomes[1][0].draws[0]);
        // The second stream doubles as the arguments buffer, hence size 96, followed by offset 16.
        EXPECT_EQ("DrawBuffersIndirect(1,2,2,96,16)", outcomes[1][2].draws[0]);
    }
}
