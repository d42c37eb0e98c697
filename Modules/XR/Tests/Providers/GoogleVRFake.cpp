// The tests' stand-in for the viewer library of the "cardboard" VR device, loaded with the dynamic
// loader as the real one would be: fixed fields of view, a head pose and eye offsets, a barrel
// distortion, and a swap chain of one frame whose buffers are OpenGL ES framebuffers with a colour
// texture each. A submission reads the buffers back. GL comes from the client library the process
// has loaded.
#include <GLES3/gl3.h>
#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "Modules/XR/Tests/Providers/GoogleVRFakeState.h"
#include "Modules/XR/VR/Daydream/VRDaydream.h"

// C linkage keeps the names unmangled so that dlsym finds them as written; default visibility
// exports them even when the build hides symbols.
#define GVR_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
    // The one state of the library: a test sets the answers in it and reads the records from it
    // through gvr_fake_state.
    GoogleVRFakeState g_State;
    // This and the next variable serve only by their addresses, as non-null handles for the
    // context and the viewports.
    int g_Context = 0;
    int g_Viewports = 0;

    // The entry points are looked up in what the process has loaded, so the library needs no link
    // to GL. decltype takes each type from the header's declaration without referring to the
    // function itself.
    struct GL
    {
        decltype(&glGenFramebuffers) genFramebuffers = nullptr;
        decltype(&glDeleteFramebuffers) deleteFramebuffers = nullptr;
        decltype(&glBindFramebuffer) bindFramebuffer = nullptr;
        decltype(&glFramebufferTexture2D) framebufferTexture2D = nullptr;
        decltype(&glGenTextures) genTextures = nullptr;
        decltype(&glDeleteTextures) deleteTextures = nullptr;
        decltype(&glBindTexture) bindTexture = nullptr;
        decltype(&glTexImage2D) texImage2D = nullptr;
        decltype(&glTexParameteri) texParameteri = nullptr;
        decltype(&glReadPixels) readPixels = nullptr;
        decltype(&glGetIntegerv) getIntegerv = nullptr;

        template<typename Function>
        static void Load(Function& slot, const char* name)
        {
            slot = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
        }
        // genFramebuffers marks the table as loaded. While it is null each call looks everything
        // up again, so a call made before GL is loaded does not spoil a later one. Both
        // gvr_initialize_gl and gvr_create_swap_chain call this, so either may come first.
        bool Ready()
        {
            if (genFramebuffers != nullptr)
                return true;
            Load(genFramebuffers, "glGenFramebuffers");
            Load(deleteFramebuffers, "glDeleteFramebuffers");
            Load(bindFramebuffer, "glBindFramebuffer");
            Load(framebufferTexture2D, "glFramebufferTexture2D");
            Load(genTextures, "glGenTextures");
            Load(deleteTextures, "glDeleteTextures");
            Load(bindTexture, "glBindTexture");
            Load(texImage2D, "glTexImage2D");
            Load(texParameteri, "glTexParameteri");
            Load(readPixels, "glReadPixels");
            Load(getIntegerv, "glGetIntegerv");
            return genFramebuffers != nullptr && readPixels != nullptr && getIntegerv != nullptr;
        }
    } g_GL;

    struct Buffer
    {
        GLuint framebuffer = 0;
        GLuint texture = 0;
    };

    struct Frame
    {
        Buffer buffers[2];
        int32_t count = 0;
        int32_t width = 0;
        int32_t height = 0;
        bool acquired = false;
    };

    // The frame is part of the chain, so a frame handle points into the chain and is valid only
    // until gvr_destroy_swap_chain.
    struct SwapChain
    {
        Frame frame;
    };

    void Identity(float* m)
    {
        // Multiples of 5 are the diagonal of a 4 x 4 matrix: 0, 5, 10 and 15.
        for (int i = 0; i < 16; ++i)
            m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }

    // The bound texture and framebuffer are put back after the library's own GL work.
    struct Restore
    {
        GLint framebuffer = 0;
        GLint texture = 0;
        // Calls through the loaded entry points, so Ready must have succeeded before a Restore is
        // made. The texture binding it saves is that of the active texture unit.
        Restore()
        {
            g_GL.getIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
            g_GL.getIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        }
        ~Restore()
        {
            g_GL.bindFramebuffer(GL_FRAMEBUFFER, GLuint(framebuffer));
            g_GL.bindTexture(GL_TEXTURE_2D, GLuint(texture));
        }
    };

    Buffer MakeBuffer(int32_t width, int32_t height)
    {
        Buffer buffer;
        // Made before the first bind, so that its destructor puts back the caller's bindings on
        // return.
        const Restore restore;
        g_GL.genTextures(1, &buffer.texture);
        g_GL.bindTexture(GL_TEXTURE_2D, buffer.texture);
        // Null data allocates the storage without filling it.
        g_GL.texImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The default minifying filter samples mipmaps; with level 0 alone the texture would be
        // incomplete for sampling.
        g_GL.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        g_GL.genFramebuffers(1, &buffer.framebuffer);
        g_GL.bindFramebuffer(GL_FRAMEBUFFER, buffer.framebuffer);
        g_GL.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, buffer.texture, 0);
        return buffer;
    }
}

GVR_EXPORT GoogleVRFakeState* gvr_fake_state()
{
    return &g_State;
}

GVR_EXPORT void* gvr_create_context()
{
    if (!g_State.contextAvailable)
        return nullptr;
    // Counts live contexts: gvr_destroy_context takes one off, so balanced calls bring it back to
    // 0.
    ++g_State.contexts;
    return &g_Context;
}

GVR_EXPORT void gvr_destroy_context(void*)
{
    --g_State.contexts;
}

GVR_EXPORT int64_t gvr_get_time_nanos()
{
    return g_State.timeNanos;
}

// Head-from-world: the world moved by the head's negated position.
GVR_EXPORT void gvr_get_head_pose(void*, int64_t time, float* matrix)
{
    g_State.lastPoseTime = time;
    Identity(matrix);
    // Elements 3, 7 and 11 are the translation column of a row-major matrix. A head at (1, 2, 3)
    // gives -1, -2 and -3, and the rotation stays the identity.
    matrix[3] = -g_State.headPosition[0];
    matrix[7] = -g_State.headPosition[1];
    matrix[11] = -g_State.headPosition[2];
}

GVR_EXPORT void gvr_apply_neck_model(void*, const float* pose, float, float* result)
{
    // The pose passes through unchanged and the factor is ignored, so results depend on the head
    // position alone.
    std::memcpy(result, pose, 16 * sizeof(float));
}

// Eye-from-head: the left eye sits at -x of the head, the right at +x.
GVR_EXPORT void gvr_get_eye_from_head(void*, int32_t eye, float* matrix)
{
    Identity(matrix);
    // The sign is opposite to the eye's own position, since the matrix moves points from head to
    // eye space: with the default offset, eye 0 gets 0.032 and eye 1 gets -0.032.
    matrix[3] = eye == 0 ? g_State.eyeOffset : -g_State.eyeOffset;
}

GVR_EXPORT void gvr_get_recommended_fov(void*, int32_t eye, float* angles)
{
    // The eye indexes a two-row array, so it must be 0 or 1.
    std::memcpy(angles, g_State.fieldOfView[eye], 4 * sizeof(float));
}

GVR_EXPORT const char* gvr_get_viewer_vendor(void*)
{
    return "Ludex Labs";
}

GVR_EXPORT const char* gvr_get_viewer_model(void*)
{
    return g_State.viewerModelKnown ? "Test Viewer" : nullptr;
}

GVR_EXPORT void gvr_get_max_render_target_size(void*, int32_t* width, int32_t* height)
{
    *width = g_State.renderTargetSize[0];
    *height = g_State.renderTargetSize[1];
}

GVR_EXPORT void* gvr_create_viewports(void*)
{
    return &g_Viewports;
}

GVR_EXPORT void gvr_destroy_viewports(void*) {}

GVR_EXPORT void gvr_refresh_viewports(void*, void*) {}

GVR_EXPORT void gvr_set_source_rect(void*, int32_t, const float* rect)
{
    // Each call overwrites the one before, so after both eyes are set only the later rectangle is
    // left.
    std::memcpy(g_State.lastSourceRect, rect, 4 * sizeof(float));
}

GVR_EXPORT void gvr_get_viewport_fov(void*, int32_t eye, float* angles)
{
    std::memcpy(angles, g_State.fieldOfView[eye], 4 * sizeof(float));
}

GVR_EXPORT void* gvr_create_swap_chain(void*, const GoogleVRBufferSpec* buffers, int32_t count)
{
    // Ready comes first because MakeBuffer calls through the loaded entry points. A frame has room
    // for two buffers, so other counts are refused before anything is created or counted.
    if (!g_GL.Ready() || count < 1 || count > 2)
        return nullptr;
    SwapChain* chain = new SwapChain;
    chain->frame.count = count;
    chain->frame.width = buffers[0].width;
    chain->frame.height = buffers[0].height;
    for (int32_t i = 0; i < count; ++i)
    {
        chain->frame.buffers[i] = MakeBuffer(buffers[i].width, buffers[i].height);
        g_State.bufferTextures[i] = chain->frame.buffers[i].texture;
    }
    ++g_State.swapChainsCreated;
    ++g_State.swapChainsLive;
    // Size and format are recorded from the first buffer only.
    g_State.lastBufferCount = count;
    g_State.lastWidth = buffers[0].width;
    g_State.lastHeight = buffers[0].height;
    g_State.lastColorFormat = buffers[0].colorFormat;
    return chain;
}

GVR_EXPORT void gvr_destroy_swap_chain(void* handle)
{
    SwapChain* chain = static_cast<SwapChain*>(handle);
    // The GL names live in the chain, so the objects are deleted before the chain is. The GL
    // context must be current here.
    for (int32_t i = 0; i < chain->frame.count; ++i)
    {
        g_GL.deleteFramebuffers(1, &chain->frame.buffers[i].framebuffer);
        g_GL.deleteTextures(1, &chain->frame.buffers[i].texture);
    }
    --g_State.swapChainsLive;
    delete chain;
}

GVR_EXPORT void* gvr_acquire_frame(void* handle)
{
    Frame& frame = static_cast<SwapChain*>(handle)->frame;
    // There is only one frame: a second acquire before gvr_submit_frame gets null and is not
    // counted.
    if (frame.acquired)
        return nullptr;
    frame.acquired = true;
    ++g_State.acquires;
    return &frame;
}

GVR_EXPORT void gvr_bind_frame(void* handle, int32_t buffer)
{
    // Made without a Restore, because the framebuffer has to stay bound for the caller to draw
    // into.
    g_GL.bindFramebuffer(GL_FRAMEBUFFER, static_cast<Frame*>(handle)->buffers[buffer].framebuffer);
}

GVR_EXPORT uint32_t gvr_get_framebuffer(void* handle, int32_t buffer)
{
    return static_cast<Frame*>(handle)->buffers[buffer].framebuffer;
}

GVR_EXPORT void gvr_submit_frame(void* handle, void*, const float*)
{
    Frame& frame = *static_cast<Frame*>(handle);
    // Frees the frame for the next gvr_acquire_frame.
    frame.acquired = false;
    ++g_State.submits;
    const Restore restore;
    g_State.submittedWidth = frame.width;
    g_State.submittedHeight = frame.height;
    for (int32_t i = 0; i < frame.count; ++i)
    {
        std::vector<uint8_t>& pixels = g_State.submitted[i];
        // Four bytes a pixel: 128 x 64 gives 32768 bytes. The casts make the product size_t, wider
        // than int32_t on 64-bit platforms.
        pixels.assign(size_t(frame.width) * size_t(frame.height) * 4, 0);
        g_GL.bindFramebuffer(GL_FRAMEBUFFER, frame.buffers[i].framebuffer);
        g_GL.readPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
}

GVR_EXPORT void gvr_initialize_gl(void*)
{
    g_GL.Ready();
}

GVR_EXPORT bool gvr_is_multiview_supported(void*)
{
    return g_State.multiviewSupported;
}

GVR_EXPORT void gvr_pause_tracking(void*)
{
    ++g_State.pauses;
}

GVR_EXPORT void gvr_resume_tracking(void*)
{
    ++g_State.resumes;
}

GVR_EXPORT void gvr_refresh(void*) {}

GVR_EXPORT void gvr_recenter_tracking(void*)
{
    ++g_State.recenters;
}

// A barrel distortion about the lens centre, a little stronger for each channel.
GVR_EXPORT void gvr_distort(void*, int32_t, const float* point, float* channels)
{
    // For the point (1.0, 0.5), dx is 0.5, dy is 0 and r2 is 0.25, so the x results are 1.03125,
    // 1.0375 and 1.04375 while y stays 0.5. The centre maps to itself. The output holds an x, y
    // pair for each channel.
    const float dx = point[0] - 0.5f, dy = point[1] - 0.5f;
    const float r2 = dx * dx + dy * dy;
    const float strengths[3] = {0.25f, 0.3f, 0.35f};
    for (int c = 0; c < 3; ++c)
    {
        channels[c * 2] = 0.5f + dx * (1.0f + strengths[c] * r2);
        channels[c * 2 + 1] = 0.5f + dy * (1.0f + strengths[c] * r2);
    }
}
