// The "cardboard" VR device: phone viewers driven through the viewer library the platform's
// integration class loads. The provider fills the device's data block, answers poses, projections,
// device information and distortion meshes, and on OpenGL ES renders the eyes into the library's
// swap chain.
#pragma once

#include <cstdint>

struct PluginInterfaceRegistry;
struct VRDeviceData;

// One buffer of a swap chain the library is asked to make.
struct GoogleVRBufferSpec
{
    int32_t width;
    int32_t height;
    int32_t samples;
    // 0 RGBA8, 1 RGB565.
    int32_t colorFormat;
    // 255: none.
    int32_t depthStencilFormat;
    // 2 with multiview, else 1.
    int32_t layers;
};

// The library's functions, in the order the integration class fills them. Matrices are 16 floats,
// row-major, head-from-world; field-of-view angles are left, right, bottom and top in degrees.
struct GoogleVRFunctions
{
    void* (*createContext)();
    void (*destroyContext)(void* context);
    int64_t (*getTimeNanos)();
    void (*getHeadPose)(void* context, int64_t timeNanos, float* matrix);
    void (*applyNeckModel)(void* context, const float* pose, float factor, float* result);
    void (*getEyeFromHead)(void* context, int32_t eye, float* matrix);
    void (*getRecommendedFieldOfView)(void* context, int32_t eye, float* angles);
    const char* (*getViewerVendor)(void* context);
    const char* (*getViewerModel)(void* context);
    void (*getMaxRenderTargetSize)(void* context, int32_t* width, int32_t* height);
    void* (*createViewports)(void* context);
    void (*destroyViewports)(void* viewports);
    void (*refreshViewports)(void* context, void* viewports);
    void (*setSourceRect)(void* viewports, int32_t eye, const float* rect);
    void (*getViewportFieldOfView)(void* viewports, int32_t eye, float* angles);
    void* (*createSwapChain)(void* context, const GoogleVRBufferSpec* buffers, int32_t count);
    void (*destroySwapChain)(void* swapChain);
    // Null while no frame is free.
    void* (*acquireFrame)(void* swapChain);
    void (*bindFrame)(void* frame, int32_t buffer);
    uint32_t (*getFramebuffer)(void* frame, int32_t buffer);
    void (*submitFrame)(void* frame, void* viewports, const float* headPose);
    void (*initializeGL)(void* context);
    bool (*isMultiviewSupported)(void* context);
    void (*pauseTracking)(void* context);
    void (*resumeTracking)(void* context);
    void (*refresh)(void* context);
    void (*recenterTracking)(void* context);
    // The three channels' distorted points (x, y each) of a point of the eye's texture.
    void (*distort)(void* context, int32_t eye, const float* point, float* channels);
};

constexpr const char* kGoogleVRLibrary = "gvr";

// Registers the "cardboard" definition; answers the name.
const char* RegisterCardboardDevice(PluginInterfaceRegistry* registry);
bool VRGoogleVRInitialize(VRDeviceData* data, bool daydream);
// Whether a provider state exists (from the first successful initialisation to shutdown).
bool VRGoogleVRIsLoaded();

// The distortion grid of one eye: the texture coordinates, the undistorted positions and six
// indices a cell, for the library's distortion function.
void BuildGoogleVRDistortionMesh(void (*distort)(int32_t eye, const float* point, float* channels), int32_t eye,
    int32_t width, int32_t height, float* positions, float* uvs, int32_t* indices);
// The point whose distorted image (second channel) is the target, by a damped secant search per axis.
void FindUndistortedPoint(void (*distort)(int32_t eye, const float* point, float* channels), int32_t eye,
    const float* target, float* result);
