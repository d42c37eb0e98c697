// The recording device, fixture and node reader of the sprite job tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/SharedPropertySheet.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteRendererJobs.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Testing/LogCapture.h"
#include "Testing/RecordingGfxDevice.h"

namespace SpriteJobsTesting
{
    // Lets sprite job tests run without a real GPU by recording draws, property sheets, stencil
    // states and buffer writes. The fixture installs this device, owns the texture, sprites and
    // game objects it makes, and collects render nodes in one queue, either one renderer at a time
    // or by a preparation pass. ReadSpriteNodeDrawState then looks into a prepared node without
    // drawing it. The device's records grow for the whole test, so a test that draws more than
    // once has to reset or subtract them itself.
    class SpriteDrawCountingDevice : public RecordingGfxDevice
    {
    public:
        void DrawBuffers(GfxBuffer*, GfxBuffer* const*, const uint32_t* strides, int, const DrawBuffersRange* ranges,
            int rangeCount, VertexDeclaration*) override
        {
            ++draws;
            stride = strides ? strides[0] : 0;
            for (int i = 0; i < rangeCount; ++i)
            {
                // Summed over ranges without multiplying the two: one range of 6 indices drawn for
                // 10 instances adds 6 and 10, not 60.
                indices += ranges[i].indexCount;
                instances += ranges[i].instanceCount;
            }
        }
        DeviceStencilState* CreateStencilState(const GfxStencilState& state) override
        {
            // A new entry on each call, even for an equal state, so equal pointers mean the very
            // same created state.
            made.push_back(DeviceStencilState{state});
            return &made.back();
        }
        void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override
        {
            void* p = RecordingGfxDevice::BeginBufferWrite(buffer, offset, size);
            // Kept in call order, for reading the written bytes after the draw.
            writes.push_back(static_cast<const uint8_t*>(p));
            return p;
        }
        VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& channels) override
        {
            declared = channels;
            return RecordingGfxDevice::GetVertexDeclaration(channels);
        }
        void SetShaderPropertiesShared(const ShaderPropertySheet& properties) override
        {
            // Only the address is stored. It tells which sheet was set and in what order, but can
            // be read through only while that sheet lives.
            sheets.push_back(&properties);
        }
        void SetStencilState(const DeviceStencilState* state, int stencilRef) override
        {
            // Both lists grow together, so the same index in each describes one call.
            stencils.push_back(state);
            stencilRefs.push_back(stencilRef);
        }
        int draws = 0;
        uint32_t indices = 0;
        uint32_t instances = 0;
        std::vector<const ShaderPropertySheet*> sheets;
        std::vector<const uint8_t*> writes;
        VertexChannelsInfo declared = {};
        uint32_t stride = 0;
        std::vector<const DeviceStencilState*> stencils;
        std::vector<int> stencilRefs;
        // A deque, because appending leaves its elements where they are; in a vector, growth would
        // invalidate the pointers already handed out.
        std::deque<DeviceStencilState> made;
    };

    class SpriteJobsTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            ObjectModelTests::EnsureObjectModelStarted();
            m_Device = LUDEX_NEW(SpriteDrawCountingDevice, kMemGfxDevice)();
            SetGfxDevice(m_Device);
            SetRealGfxDevice(m_Device);
            m_Texture = static_cast<Texture2D*>(
                Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Texture->InitTexture(16, 16, kTexFormatRGBA32);
            // Comes after the texture, which MakeSprite builds the sprite from.
            m_Sprite = MakeSprite();
        }
        void TearDown() override
        {
            // The nodes go while their renderers still exist, and the device goes after all the
            // objects made under it. m_Sprite needs no line of its own, since MakeSprite has put
            // it in m_Sprites.
            m_Queue.Clear();
            for (GameObject* go : m_Objects)
                DestroyObjectHighLevel(go);
            for (Sprite* sprite : m_Sprites)
                Object::DestroyObject(sprite);
            Object::DestroyObject(m_Texture);
            DestroyGfxDevice();
        }
        Sprite* MakeSprite()
        {
            Sprite* sprite = static_cast<Sprite*>(
                Object::Produce(TypeOf<Sprite>(), TypeOf<Sprite>(), 0, kMemBaseObject, kCreateObjectDefault));
            sprite->Initialize(m_Texture, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 0, 0, Vector4f(), false, 16.0f,
                -1.0f, nullptr, nullptr, false, nullptr);
            m_Sprites.push_back(sprite);
            return sprite;
        }
        // A renderer of the sprite; its node index, or -1.
        int32_t AddNode(Sprite* sprite, int32_t maskInteraction = 0)
        {
            GameObject& go = CreateGameObject("sprite", "Transform", "SpriteRenderer", nullptr);
            // Registered at once, so TearDown destroys the object even if no node comes of it.
            m_Objects.push_back(&go);
            SpriteRenderer& renderer = *go.QueryComponent<SpriteRenderer>();
            renderer.SetSprite(sprite);
            renderer.SetMaskInteraction(maskInteraction);
            // The result is not checked here; a test that needs the node has to compare the index
            // itself.
            return renderer.AddAsRenderNode(m_Queue);
        }
        // The queue emptied and filled again by one main-thread preparation pass over the renderers.
        void PrepareAgain(BaseRenderer** renderers, int32_t count)
        {
            m_Queue.Clear();
            // Only the renderers, their count and the queue are filled in; the other fields stay
            // as the context starts out.
            SpriteNodePrepareContext context;
            context.renderers = renderers;
            context.count = count;
            context.queue = &m_Queue;
            PrepareSpriteRenderNodes(context);
        }
        // The indices 0 to size - 1 in queue order, empty for an empty queue.
        std::vector<int32_t> AllNodes() const
        {
            std::vector<int32_t> nodes;
            for (size_t i = 0; i < m_Queue.size(); ++i)
                nodes.push_back(int32_t(i));
            return nodes;
        }

        SpriteDrawCountingDevice* m_Device = nullptr;
        Texture2D* m_Texture = nullptr;
        Sprite* m_Sprite = nullptr;
        std::vector<Sprite*> m_Sprites;
        std::vector<GameObject*> m_Objects;
        RenderNodeQueue m_Queue;
    };

    // What a prepared sprite node will draw with: tint, "_MainTex" and its texel size.
    struct SpriteNodeDrawState
    {
        ColorRGBAf color;
        // 0 when the node has no property sheet or the sheet has no such texture.
        uint32_t texture;
        Vector4f texelSize;
    };

    // The node must come from a sprite renderer, because its custom data is cast without a check.
    // The tint is read from that data and the rest from the property sheet.
    inline SpriteNodeDrawState ReadSpriteNodeDrawState(const RenderNode& node)
    {
        const SpriteRenderNodeData& data = *static_cast<const SpriteRenderNodeData*>(node.customData);
        SpriteNodeDrawState state = {data.color, 0, Vector4f(0, 0, 0, 0)};
        // Without a sheet the tint is still valid, while the texture stays 0 and the texel size
        // all zeros.
        if (data.properties == nullptr)
            return state;
        const ShaderPropertySheet& sheet = *data.properties;
        const int texture = sheet.Find(kShaderPropTexture, PropertyIdFromName("_MainTex"));
        // Find gives a negative index for a missing property. Texture and texel size are looked up
        // separately, so one can be present without the other.
        if (texture >= 0)
            state.texture = sheet.GetTexture(texture).textureId;
        const int texel = sheet.Find(kShaderPropVector, PropertyIdFromName("_MainTex_TexelSize"));
        if (texel >= 0)
            state.texelSize = sheet.GetVectorAt(texel);
        return state;
    }
}
