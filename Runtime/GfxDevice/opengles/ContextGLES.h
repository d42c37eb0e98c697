// One record per native GL context, holding the objects that live in that context: its framebuffer
// manager and its default vertex array. The registry makes a context's record current.
#pragma once

#include <map>

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

class FrameBufferGLES;
class AutoMipQueueGLES;

struct ContextGLES
{
    ContextHandleGLES nativeContext;
    ApiGLES* api;
    FrameBufferGLES* frameBuffer;
    VertexArrayNameGLES defaultVertexArray;
};

class ContextRegistryGLES
{
public:
    // The value that stands for the main context.
    static constexpr ContextHandleGLES kMainContext = 1;

    explicit ContextRegistryGLES(AutoMipQueueGLES* mipQueue = nullptr);
    ~ContextRegistryGLES();
    ContextRegistryGLES(const ContextRegistryGLES&) = delete;
    ContextRegistryGLES& operator=(const ContextRegistryGLES&) = delete;

    // Makes the native context's record current (creating it on first use) and resets the GL state
    // shadow for it. kMainContext names the first registered context.
    ContextGLES* MakeCurrent(ApiGLES& api, ContextHandleGLES nativeContext);
    // The current context's framebuffer manager; null before the first MakeCurrent.
    FrameBufferGLES* GetFrameBuffer() const;
    // The current context's default vertex array, made again when the driver lost it.
    VertexArrayNameGLES GetDefaultVertexArray(ApiGLES& api);
    FramebufferNameGLES GetDefaultFramebufferName() const;

    template<typename Function>
    void ForEachContext(Function function)
    {
        for (auto& entry : m_Contexts)
            function(*entry.second);
    }
    ContextGLES* GetCurrent() const { return m_Current; }
    ContextGLES* GetMain() const { return m_Main; }
    size_t GetContextCount() const { return m_Contexts.size(); }

private:
    typedef std::map<ContextHandleGLES, ContextGLES*, std::less<ContextHandleGLES>,
        stl_allocator<std::pair<const ContextHandleGLES, ContextGLES*>, kMemGfxDeviceId>>
        ContextMap;

    ContextGLES* CreateContext(ApiGLES& api, ContextHandleGLES nativeContext);

    ContextMap m_Contexts;
    ContextHandleGLES m_CurrentKey;
    ContextGLES* m_Current;
    ContextHandleGLES m_MainKey;
    ContextGLES* m_Main;
    AutoMipQueueGLES* m_MipQueue;
};
