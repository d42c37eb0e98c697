// The "Vuforia" VR device: a head-mounted display driven through the wrapper library the platform's
// integration class loads. The provider fills the device's data block with fixed eye-texture
// settings and forwards tracking, projections, device information and distortion meshes.
#pragma once

#include <cstdint>

struct PluginInterfaceRegistry;
struct VRDeviceData;

// One eye's distortion data as the wrapper fills it (48 bytes).
struct VuforiaDistortionRecord
{
    float* vertices;
    float* uvs;
    uint16_t* indices;
    int32_t indexCount;
    int32_t vertexCount;
    uint8_t reserved[16];
};
static_assert(sizeof(VuforiaDistortionRecord) == 48, "distortion record");

// The wrapper's functions, in the order the integration class fills them.
struct VuforiaWrapperFunctions
{
    bool (*isConnected)();
    void (*getEyePoses)(float* leftPosition, float* leftRotation, float* rightPosition, float* rightRotation);
    bool (*getEyeProjection)(int32_t eye, float* matrix);
    bool (*getEyeTransforms)(float* left, float* right);
    void (*getDisplaySize)(int32_t* size);
    void (*getFieldOfView)(float* angles);
    void (*getDistortionGridSize)(int32_t* width, int32_t* height, float verticalFieldOfView, int32_t degrees);
    int32_t (*hasDistortionChanged)();
    void (*getDistortionData)(VuforiaDistortionRecord* left, VuforiaDistortionRecord* right);
    void (*releaseDistortion)();
    void (*beginDistortion)();
    void (*endDistortion)(const float* positions, const float* uvs, const int32_t* indices);
    void (*prepareRendering)();
    void (*setRenderingMode)(int32_t mode);
};

constexpr const char* kVuforiaWrapperLibrary = "VuforiaWrapper";

// Registers the "Vuforia" definition; answers the name.
const char* RegisterVuforiaDevice(PluginInterfaceRegistry* registry);
bool VRVuforiaInitialize(VRDeviceData* data);
// Whether a provider state exists (between a successful initialisation and shutdown).
bool VRVuforiaIsLoaded();
