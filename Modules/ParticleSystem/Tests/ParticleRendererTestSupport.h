// Particle renderer fixtures shared by the renderer's test files: renderers on root objects of a
// scene, drawn through a device that records the last draw.
#pragma once

#include <vector>

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemGeometryJob.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/Tests/ParticleTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Testing/RecordingGfxDevice.h"
#include "Tools/SerializedFileWriter/ShaderFixtureWriter.h"

namespace ParticleTests
{
    // Supplies the scene fixtures and the recording device on which particle renderer tests draw.
    // The plain fixture only makes renderers; the drawing fixture adds a device, and a test then
    // attaches a system to a renderer, fills it with particles, schedules geometry and reads what
    // the device recorded. The device is installed after the scene is set up and destroyed after
    // the scene is torn down, so renderers never outlive it.
    class ParticleRendererTest : public ParticleTests::SceneTest
    {
    protected:
        ParticleSystemRenderer& NewRenderer() { return NewRootWith<ParticleSystemRenderer>("renderer"); }
    };

    class ParticleDrawDevice : public RecordingGfxDevice
    {
    public:
        // Keeps the latest draw only, while drawCount runs on. The ranges are copied, so they can
        // be read after the caller's array is gone.
        void DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int,
            const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration*) override
        {
            drawnIndex = indexBuffer;
            drawnVertex = vertexBuffers[0];
            drawnStride = strides[0];
            drawnRanges.assign(ranges, ranges + rangeCount);
            ++drawCount;
        }
        // Borrowed from the draw, not owned; they stay null until something has been drawn.
        GfxBuffer* drawnIndex = nullptr;
        GfxBuffer* drawnVertex = nullptr;
        uint32_t drawnStride = 0;
        std::vector<DrawBuffersRange> drawnRanges;
        int drawCount = 0;
    };

    // Renderers drawn through a device of the draw-recording type, with a system each.
    class ParticleRendererDrawTest : public ParticleRendererTest
    {
    protected:
        void SetUp() override
        {
            ParticleRendererTest::SetUp();
            device = LUDEX_NEW(ParticleDrawDevice, kMemGfxDevice)();
            SetGfxDevice(device);
            SetRealGfxDevice(device);
        }
        // Jobs finish before the scene goes, and the buffer pool gives up its buffers while the
        // device still exists.
        void TearDown() override
        {
            SyncParticleGeometryJobs();
            ParticleRendererTest::TearDown();
            m_Roots.clear();
            ParticleGeometryBufferPool::Shutdown(*device);
            DestroyGfxDevice();
        }
        // Attaches the system to the renderer's own game object, which is how the two belong
        // together. Call it once per renderer.
        ParticleSystem& NewSystemOn(ParticleSystemRenderer& renderer)
        {
            return *static_cast<ParticleSystem*>(AddComponent(*renderer.GetGameObjectPtr(), TypeOf<ParticleSystem>()));
        }
        // A shader of one pass whose program does nothing.
        static Shader* NewShader(const char* name)
        {
            ShaderFixtureWriter writer(name, 5);
            SerializedPass& pass = writer.Pass(writer.SubShader(), "Main");
            writer.Variant(pass, "#version 300 es\nvoid main(){}\n");
            return writer.CreateShader();
        }
        // `count` particles standing 5 units in front of the origin, unit sized, white, mid-life.
        static void AddStillParticles(ParticleSystem& system, size_t count)
        {
            ParticleSystemParticles& ps = system.GetParticles();
            // Room for one group of four, so count must not exceed 4.
            ps.ArrayReserve(4);
            ps.ArrayResize(count);
            // Fills all four slots whatever the count: with 3 particles the fourth slot is padding
            // and holds the same values.
            for (size_t i = 0; i < 4; ++i)
            {
                for (int c = 0; c < 3; ++c)
                    ps.position[c].data()[i] = ps.velocity[c].data()[i] = ps.animatedVelocity[c].data()[i] = 0.0f;
                ps.position[2].data()[i] = -5.0f;
                ps.startSize[0].data()[i] = 1.0f;
                ps.color.data()[i] = 0xFFFFFFFFu;
                ps.agePercent.data()[i] = 10.0f;
                ps.invStartLifetime.data()[i] = 1.0f;
            }
        }
        // Valid from the end of SetUp until TearDown destroys the device.
        ParticleDrawDevice* device = nullptr;
    };
}
