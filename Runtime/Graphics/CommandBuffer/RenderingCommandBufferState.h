// The state of one command-buffer run (the buffer's objects resolved once), the cursor over its
// stream and what the commands tell the restore step.
#pragma once

#include <cstring>

#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/RenderTexture.h"

class GfxDevice;
class Texture;
class Material;
struct SharedMaterialData;

class RenderingCommandBufferState
{
public:
    RenderingCommandBufferState(const RenderingCommandBuffer& buffer,
        dynamic_array<RenderingCommandBuffer::TempRT>* callerTemporaries, RenderTexture* cameraTargetOverride);
    ~RenderingCommandBufferState();
    RenderingCommandBufferState(const RenderingCommandBufferState&) = delete;
    RenderingCommandBufferState& operator=(const RenderingCommandBufferState&) = delete;

    // Resolves a target reference whose table entry (or null) the caller put into inOut first; false
    // (with its warning) when a built-in or temporary target is not there.
    bool GetAndCheckRT(int32_t builtinType, int32_t nameID, const char* context, RenderTexture*& inOut);
    // The oldest temporary pair of the name, or null.
    RenderingCommandBuffer::TempRT* FindTempRTPair(int32_t nameID);
    dynamic_array<RenderingCommandBuffer::TempRT>& GetTemporaries() { return *m_Temporaries; }

    RenderTexture* GetRenderTexture(int32_t index) const;
    Texture* GetTexture(int32_t index) const;
    // The material's shared data (properties, keywords, shader); null for a missing material.
    SharedMaterialData* GetMaterialData(int32_t index) const;
    Material* GetMaterial(int32_t index) const;
    const RenderingCommandBuffer& GetBuffer() const { return m_Buffer; }

    // Adds a render node to the queue for each draw request of the buffer.
    void PrepareDrawRequests(RenderNodeQueue& queue);
    // The request's node in the queue, or -1.
    int32_t GetNodeIndex(int32_t request) const;
    RenderNodeQueue* GetQueue() const { return m_Queue; }

private:
    const RenderingCommandBuffer& m_Buffer;
    bool m_SetUp;
    dynamic_array<RenderingCommandBuffer::TempRT>* m_Temporaries;
    dynamic_array<RenderingCommandBuffer::TempRT> m_OwnTemporaries;
    RenderTexture* m_Builtins[kBuiltinRTCount];
    dynamic_array<RenderTexture*> m_RenderTextures;
    dynamic_array<Texture*> m_Textures;
    dynamic_array<Material*> m_Materials;
    dynamic_array<SharedMaterialData*> m_MaterialData;  // one reference each
    RenderNodeQueue* m_Queue = nullptr;
    dynamic_array<int32_t> m_NodeIndices;

    int32_t AddRequestNode(RenderNodeQueue& queue, const RenderCommandDrawRequest& request);
};

// Reads commands from a stream: type words at 4-aligned offsets, records at their alignment.
class RenderCommandWalk
{
public:
    RenderCommandWalk(const char* data, size_t size) : m_Data(data), m_Size(size), m_Offset(0) {}

    bool NextType(uint32_t& type)
    {
        Align(4);
        return Read(&type, sizeof(type));
    }
    void Align(size_t alignment) { m_Offset = (m_Offset + alignment - 1) & ~(alignment - 1); }
    // Copies the next bytes; false (and nothing read) when the stream ends first.
    bool Read(void* out, size_t size)
    {
        if (m_Offset > m_Size || size > m_Size - m_Offset)
            return false;
        if (size)
            std::memcpy(out, m_Data + m_Offset, size);
        m_Offset += size;
        return true;
    }
    template<class T>
    bool Read(T& out)
    {
        return Read(&out, sizeof(T));
    }
    size_t GetOffset() const { return m_Offset; }

private:
    const char* m_Data;
    size_t m_Size;
    size_t m_Offset;
};

struct RenderCommandEffects
{
    bool renderTargetsChanged = false;
    bool scissorChanged = false;
    // The render texture of the last shadow sampling mode that took effect, with its filter mode.
    RenderTexture* shadowSampled = nullptr;
    int shadowFilterMode = 0;
};

// The don't-care actions of a target record (load action 2, store action 3) for each surface the
// activation binds: they become the surfaces' pending actions, which the activation takes, so only
// the action the record names changes. A memoryless surface, which keeps its pending actions, gets
// its own back when this goes.
class RenderCommandTargetActions
{
public:
    RenderCommandTargetActions() = default;
    RenderCommandTargetActions(const RenderCommandTargetActions&) = delete;
    RenderCommandTargetActions& operator=(const RenderCommandTargetActions&) = delete;
    ~RenderCommandTargetActions();
    void Mark(RenderSurfaceBase* surface, uint8_t load, uint8_t store);

private:
    struct Kept
    {
        RenderSurfaceBase* surface;
        uint8_t load, store;
    };
    Kept m_Kept[kMaxSupportedRenderTargets + 1] = {};
    int m_Count = 0;
};

// What a command's run works on.
struct RenderCommandRun
{
    RenderCommandWalk& walk;
    RenderingCommandBufferState& state;
    ShaderPassContext& context;
    GfxDevice& device;
    RenderCommandEffects& effects;
};

// The material draws (types 0 to 7), the resource commands (copies, targets, compute, plug-ins,
// fences, readbacks); false when the record is cut short or the type is not theirs.
bool ApplyRenderDrawCommand(uint32_t type, RenderCommandRun& run);
bool ApplyRenderResourceCommand(uint32_t type, RenderCommandRun& run);

// Applies the command whose type was just read; false when its record is cut short.
bool ApplyRenderCommand(uint32_t type, RenderCommandWalk& walk, RenderingCommandBufferState& state,
    ShaderPassContext& context, GfxDevice& device, RenderCommandEffects& effects);

// The object of the instance ID when it is a T (null for 0, a missing object or another class).
template<class T>
T* ResolveRenderCommandObject(int32_t instanceID);

// The text of a property name ID for messages.
const char* RenderCommandPropertyName(int32_t nameID);
// Logs the text only the first time it comes with the same mode and instance ID.
void LogRenderCommandOnce(int32_t mode, int32_t instanceID, const core::string& text);
