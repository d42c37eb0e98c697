// Test support for the OpenGL ES device: a fixture with its own surfaceless EGL context (the test
// is skipped, with the reason, where the machine has no EGL display), and spies that record the
// calls of chosen GL entry points while forwarding them to the driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/FrameBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"

// The calls the spies saw, as "name(arg, arg, ...)" with integers in decimal and pointers as "p".
class GLCallLog
{
public:
    static GLCallLog& Get();
    void Record(std::string call) { m_Calls.push_back(std::move(call)); }
    const std::vector<std::string>& Calls() const { return m_Calls; }
    // Calls of that name, or of exactly that text when it has arguments.
    size_t Count(const std::string& nameOrCall) const;
    void Clear() { m_Calls.clear(); }

private:
    std::vector<std::string> m_Calls;
};

namespace gles_test
{
    template<typename T>
    void AppendArgument(std::string& out, T value)
    {
        if constexpr (std::is_pointer_v<T>)
            out += "p";
        else if constexpr (std::is_floating_point_v<T>)
            out += std::to_string(value);
        else
            out += std::to_string(static_cast<long long>(value));
    }

    template<typename Tag, typename R, typename... Args>
    struct Spy
    {
        static inline R(GL_APIENTRY* real)(Args...) = nullptr;
        static R GL_APIENTRY Call(Args... args)
        {
            std::string text = Tag::Name();
            text += "(";
            bool first = true;
            ((text += first ? "" : ", ", first = false, AppendArgument(text, args)), ...);
            text += ")";
            GLCallLog::Get().Record(text);
            if (real == nullptr)
                return R();
            return real(args...);
        }
    };

    template<typename Tag, typename R, typename... Args>
    void SpyOn(R(GL_APIENTRY*& slot)(Args...))
    {
        Spy<Tag, R, Args...>::real = slot;
        slot = &Spy<Tag, R, Args...>::Call;
    }
}

// Records every call of api.fn and forwards it (nothing happens for an empty slot).
#define GLES_SPY(api, fn) \
    do \
    { \
        struct SpyTag \
        { \
            static const char* Name() { return #fn; } \
        }; \
        ::gles_test::SpyOn<SpyTag>((api).fn); \
    } while (0)

// The expected text of a call, for comparisons with the log.
template<typename... Args>
std::string GLCall(const char* name, Args... args)
{
    std::string text = name;
    text += "(";
    bool first = true;
    ((text += first ? "" : ", ", first = false, gles_test::AppendArgument(text, args)), ...);
    text += ")";
    return text;
}

class GLESTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the API at the level and makes the main context current (which resets the shadow).
    // Quietly keeps the capability report off the console.
    void InitApi(int level = kGfxLevelES32, bool quiet = true);
    // Makes the native context's record current as the device does: reset, queued mips, default framebuffer.
    void ActivateContext(ContextHandleGLES context);
    // Makes the process arguments these ("-name" each) until the test ends.
    void SetCommandLine(std::initializer_list<const char*> arguments);

    ApiGLES& Api() { return *m_Api; }
    ContextRegistryGLES& Registry() { return *m_Registry; }
    FrameBufferGLES& FrameBuffer() { return *m_Registry->GetFrameBuffer(); }
    int Level() const { return m_Level; }

    void* m_Context = nullptr;
    ApiGLES* m_Api = nullptr;
    ContextRegistryGLES* m_Registry = nullptr;
    AutoMipQueueGLES m_MipQueue;
    int m_Level = 0;

private:
    GraphicsCaps m_SavedCaps;
    std::vector<std::string> m_SavedArguments;
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_ArgumentPointers;
    bool m_ChangedArguments = false;
};

// A test device, installed as both device globals while it lives, that deletes textures the way the
// OpenGL ES device does: the sparse record, the map slot, the GL texture and the record.
class ScopedTextureDeletingDevice
{
public:
    ScopedTextureDeletingDevice();
    ~ScopedTextureDeletingDevice();
    ScopedTextureDeletingDevice(const ScopedTextureDeletingDevice&) = delete;
    ScopedTextureDeletingDevice& operator=(const ScopedTextureDeletingDevice&) = delete;

    class RecordingGfxDevice& Device();

private:
    class RecordingGfxDevice* m_Device;
};

// Deletes a texture id's GL texture and record, as the device does.
void DeleteTextureGLESForTest(TextureID id);
