// The runtime shims: classes by name, protocol method descriptions and the running OS version.
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "Platform/Metal/Metal.h"

namespace mtl
{
    namespace
    {
        template<typename T>
        Ref<Object> MakeInstance()
        {
            return Make<T>();
        }

        // Descriptor classes the stand-in models get their own kind; the others are plain objects.
        const Class kMetalClasses[] = {
            {"MTLDepthStencilDescriptor", &MakeInstance<DepthStencilDescriptor>},
            {"MTLStencilDescriptor", &MakeInstance<StencilDescriptor>},
            {"MTLRenderPipelineDescriptor", &MakeInstance<RenderPipelineDescriptor>},
            {"MTLComputePipelineDescriptor", &MakeInstance<ComputePipelineDescriptor>},
            {"MTLRenderPipelineColorAttachmentDescriptor", &MakeInstance<RenderPipelineColorAttachmentDescriptor>},
            {"MTLRenderPassDescriptor", &MakeInstance<RenderPassDescriptor>},
            {"MTLRenderPassAttachmentDescriptor", &MakeInstance<RenderPassAttachmentDescriptor>},
            {"MTLRenderPassColorAttachmentDescriptor", &MakeInstance<RenderPassColorAttachmentDescriptor>},
            {"MTLRenderPassDepthAttachmentDescriptor", &MakeInstance<RenderPassDepthAttachmentDescriptor>},
            {"MTLRenderPassStencilAttachmentDescriptor", &MakeInstance<RenderPassStencilAttachmentDescriptor>},
            {"MTLSamplerDescriptor", &MakeInstance<Object>},
            {"MTLVertexDescriptor", &MakeInstance<VertexDescriptor>},
            {"MTLVertexAttributeDescriptor", &MakeInstance<Object>},
            {"MTLVertexBufferLayoutDescriptor", &MakeInstance<Object>},
            {"MTLTextureDescriptor", &MakeInstance<TextureDescriptor>},
            {"MTLCompileOptions", &MakeInstance<CompileOptions>},
            {"MTLStageInputOutputDescriptor", &MakeInstance<StageInputOutputDescriptor>},
            {"MTLHeapDescriptor", &MakeInstance<HeapDescriptor>},
            {"MTLBufferLayoutDescriptor", &MakeInstance<Object>},
            {"MTLAttributeDescriptor", &MakeInstance<Object>},
            {"MTLCaptureManager", &MakeInstance<Object>},
        };

        std::mutex& RuntimeMutex()
        {
            static std::mutex* mutex = new std::mutex();
            return *mutex;
        }

        std::set<std::pair<std::string, std::string>>& ProtocolMethods()
        {
            static auto* methods = new std::set<std::pair<std::string, std::string>>{
                {"MTLFunction", "setLabel:"},
                {"MTLBlitCommandEncoder", "optimizeContentsForGPUAccess:"},
            };
            return *methods;
        }

        std::atomic<int> s_OSVersionNumber{120000};
    }

    const Class* classNamed(const char* name)
    {
        if (name == nullptr)
            return nullptr;
        for (const Class& metalClass : kMetalClasses)
        {
            if (std::strcmp(metalClass.name, name) == 0)
                return &metalClass;
        }
        return nullptr;
    }

    bool protocolDeclaresRequiredInstanceMethod(const char* protocol, const char* selector)
    {
        if (protocol == nullptr || selector == nullptr)
            return false;
        std::lock_guard<std::mutex> lock(RuntimeMutex());
        return ProtocolMethods().count({protocol, selector}) != 0;
    }

    void SetProtocolMethod(const char* protocol, const char* selector, bool declared)
    {
        std::lock_guard<std::mutex> lock(RuntimeMutex());
        if (declared)
            ProtocolMethods().insert({protocol, selector});
        else
            ProtocolMethods().erase({protocol, selector});
    }

    void SetOSVersion(int major, int minor, int patch)
    {
        s_OSVersionNumber.store(major * 10000 + minor * 100 + patch);
    }

    bool IsOSVersionAtLeast(int major, int minor)
    {
        return s_OSVersionNumber.load() >= major * 10000 + minor * 100;
    }

    int GetOSVersionNumber()
    {
        return s_OSVersionNumber.load();
    }
}
