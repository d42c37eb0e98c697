// What the command-buffer tests share: a buffer held for one test, byte reads of its stream, a device
// that keeps the resource commands it is given, and a fixture that makes game objects.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/RenderSurface.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Testing/RecordingGfxDevice.h"

namespace CommandBufferTests
{
    // Owns one reference to a fresh buffer for the length of a scope. Reference counts the tests
    // read therefore include the holder's own: a buffer added to one event list counts 2, and 1
    // again once the list lets go. Pass a holder by reference, since its destructor releases
    // whatever pointer it carries.
    struct BufferHolder
    {
        explicit BufferHolder(const char* name) : buffer(RenderingCommandBuffer::Create(kMemRenderer))
        {
            buffer->SetName(name);
        }
        ~BufferHolder() { buffer->Release(); }
        RenderingCommandBuffer* operator->() { return buffer; }
        RenderingCommandBuffer* buffer;
    };

    // Copies the bytes out instead of casting the pointer, so the offset need not be aligned for
    // T. The caller keeps offset + sizeof(T) within the stream; nothing here checks it.
    template<class T>
    T At(const RenderingCommandBuffer& buffer, size_t offset)
    {
        T value;
        std::memcpy(&value, buffer.GetStream().GetData() + offset, sizeof(T));
        return value;
    }

    // The shift sits in row 0, column 3, so one float read back with Get(0, 3) tells which of
    // several matrices a device holds.
    inline Matrix4x4f Translation(float x)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 3) = x;
        return m;
    }

    // rfind with position 0 can match at the start alone, which makes it a prefix test. The
    // recorded order is kept. Including the parenthesis, as in "Clear(", keeps out calls whose
    // longer names begin the same way.
    inline std::vector<std::string> CallsStartingWith(RecordingGfxDevice& device, const std::string& prefix)
    {
        std::vector<std::string> out;
        for (const std::string& call : device.Calls())
            if (call.rfind(prefix, 0) == 0)
                out.push_back(call);
        return out;
    }

    struct CommandBufferFixture : ::testing::Test
    {
        void SetUp() override { ObjectModelTests::EnsureObjectModelStarted(); }
        // The object goes on the list that TearDown destroys.
        GameObject& Make(const char* name, const char* component)
        {
            GameObject& go = CreateGameObject(name, "Transform", component, nullptr);
            m_Made.push_back(&go);
            return go;
        }
        // Destroys whatever is still listed. A test that destroys an object itself must clear
        // m_Made first, or the same pointer would be destroyed a second time here.
        void TearDown() override
        {
            for (GameObject* go : m_Made)
                DestroyObjectHighLevel(go);
        }
        std::vector<GameObject*> m_Made;
    };

    // Keeps the copies and random-write bindings a run issues.
    class ResourceDevice : public RecordingGfxDevice
    {
    public:
        void CopyTexture(TextureID, TextureID) override { calls.push_back("CopyTexture"); }
        void CopyTextureElement(TextureID, int sourceElement, int sourceMip, TextureID, int destinationElement,
            int destinationMip) override
        {
            calls.push_back("CopyTextureElement(" + std::to_string(sourceElement) + "," + std::to_string(sourceMip) +
                "," + std::to_string(destinationElement) + "," + std::to_string(destinationMip) + ")");
        }
        void CopyTextureRegion(TextureID, int, int, int sourceX, int sourceY, int width, int height, TextureID, int,
            int, int destinationX, int destinationY) override
        {
            calls.push_back("CopyTextureRegion(" + std::to_string(sourceX) + "," + std::to_string(sourceY) + "," +
                std::to_string(width) + "," + std::to_string(height) + "," + std::to_string(destinationX) + "," +
                std::to_string(destinationY) + ")");
        }
        void SetRandomWriteTargetTexture(int index, TextureID id) override
        {
            // The texture's ID is reduced to set or not set, so expectations do not depend on
            // which ID a texture was given.
            calls.push_back("RandomWriteTexture(" + std::to_string(index) + "," + (id ? "texture" : "0") + ")");
        }
        void SetRandomWriteTargetBuffer(int index, uint32_t bufferID) override
        {
            calls.push_back("RandomWriteBuffer(" + std::to_string(index) + "," + std::to_string(bufferID) + ")");
        }
        // Each call overwrites the one before, so a test sees the last targets of a run.
        void SetRenderTargets(const GfxRenderTargetSetup& setup) override { lastTargets = setup; }
        void IssuePluginCustomTextureUpdate(GfxPluginEventCallback callback, void* params) override
        {
            // Calls back at once on the calling thread, with -1 as the event, so the effect is
            // visible as soon as the run returns.
            callback(-1, params);
        }
        void WaitOnGPUFence(GPUFence*, int stage) override
        {
            calls.push_back("WaitOnGPUFence(" + std::to_string(stage) + ")");
        }
        void SetFrameFenceBase(GPUFence* fence) override
        {
            calls.push_back("SetFrameFenceBase");
            // A fixed value a test can recognise in the fence it handed over.
            fence->frameFence.value = 7;
        }
        std::vector<std::string> calls;
        GfxRenderTargetSetup lastTargets{};
    };

    // Makes a square target and leaves it to the caller, who must destroy it.
    inline RenderTexture* MakeTarget(int size, bool randomWrite)
    {
        RenderTexture* texture = ObjectModelTests::NewTestObject<RenderTexture>();
        texture->SetWidth(size);
        texture->SetHeight(size);
        texture->SetDescFlag(kRTFlagEnableRandomWrite, randomWrite);
        return texture;
    }
}
