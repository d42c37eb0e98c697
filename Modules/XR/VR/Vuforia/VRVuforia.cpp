/*
 * Connects the Vuforia wrapper library to the engine's table of VR device callbacks.
 * RegisterVuforiaDevice offers a definition whose Initialize entry loads the wrapper's functions
 * and then fills the device data with defaults and pointers to the callbacks here. Those callbacks
 * share the single state in s_Vuforia and test it before use, because they can still be reached
 * after the shutdown event has freed it. Distortion passes through in two steps: the change query
 * fetches new records from the wrapper, and the mesh callback copies them into the engine's grid.
 */
#include "Modules/XR/VR/Vuforia/VRVuforia.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Modules/XR/Public/XRModule.h"
#include "Modules/XR/VR/VRDeviceData.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
    // One instance exists at a time. The loaded flag stays false until the wrapper functions are
    // filled in, and the callbacks use it, through VuforiaLoaded, as their permission to call the
    // wrapper. The two distortion records are owned here.
    struct VRVuforiaState
    {
        VRDeviceData* deviceData = nullptr;
        VuforiaWrapperFunctions wrapper = {};
        VuforiaDistortionRecord* leftDistortion = nullptr;
        VuforiaDistortionRecord* rightDistortion = nullptr;
        bool loaded = false;
    };

    const char* const kVuforiaSource = "Modules/VR/Vuforia/VRVuforia";
    VRVuforiaState* s_Vuforia = nullptr;
    PluginInterfaceRegistry* s_VuforiaRegistry = nullptr;
    constexpr float kVuforiaRadiansToDegrees = 360.0f / (2.0f * 3.14159265358979f);

    bool VuforiaLoaded()
    {
        return s_Vuforia != nullptr && s_Vuforia->loaded;
    }

    // Frees the two record structs alone; the vertex, uv and index arrays they point to are not
    // freed here. Clearing the pointers makes a repeated call harmless and lets the mesh callback
    // see that there is no data.
    void FreeDistortionRecords()
    {
        if (s_Vuforia == nullptr)
            return;
        LUDEX_FREE(kMemVR, s_Vuforia->leftDistortion);
        LUDEX_FREE(kMemVR, s_Vuforia->rightDistortion);
        s_Vuforia->leftDistortion = nullptr;
        s_Vuforia->rightDistortion = nullptr;
    }

    // Zeroed memory matters: if the wrapper fills nothing in, the array pointers stay null and
    // VuforiaGetDistortionMesh leaves the grid alone.
    VuforiaDistortionRecord* NewDistortionRecord()
    {
        void* memory = LUDEX_MALLOC(kMemVR, sizeof(VuforiaDistortionRecord));
        memset(memory, 0, sizeof(VuforiaDistortionRecord));
        return static_cast<VuforiaDistortionRecord*>(memory);
    }

    // The records go first because FreeDistortionRecords reaches them through s_Vuforia. Callbacks
    // arriving later find a null state and take their failure path.
    void FreeVuforiaState()
    {
        FreeDistortionRecords();
        LUDEX_DELETE(s_Vuforia, kMemVR);
        s_Vuforia = nullptr;
    }

    // False until VRVuforiaInitialize has succeeded, and also when the wrapper does not supply the
    // query.
    bool VuforiaConnected()
    {
        return VuforiaLoaded() && s_Vuforia->wrapper.isConnected != nullptr && s_Vuforia->wrapper.isConnected();
    }

    void VuforiaOnEvent(int32_t event, intptr_t)
    {
        if (event == kVREventShutdown)
            FreeVuforiaState();
    }

    // On shutdown this runs the two plug-in render helpers back to back, with no drawing between
    // them. It does not touch s_Vuforia, which VuforiaOnEvent frees. Either helper may be absent.
    void VuforiaOnRenderThreadEvent(int32_t event, intptr_t, const RenderThreadHelpers* helpers)
    {
        if (event != kVRRenderEventShutdown || helpers == nullptr)
            return;
        if (helpers->beforePluginRender != nullptr)
            helpers->beforePluginRender();
        if (helpers->afterPluginRender != nullptr)
            helpers->afterPluginRender();
    }

    void FillVuforiaNode(VRNodeState& node, int32_t index, const char* name, const float* position,
        const float* rotation)
    {
        // Clearing the node first gives the name its terminator, since strncpy copies at most one
        // byte less than the field holds.
        memset(&node, 0, sizeof(node));
        strncpy(node.name, name, sizeof(node.name) - 1);
        // The index serves as both id and node type, so the order of the names in
        // VuforiaUpdateNodeStates decides which node is which: 0 left, 1 right, 2 centre.
        node.uniqueId = index;
        node.nodeType = index;
        node.availableFeatures = 3;
        node.tracked = 1;
        memcpy(node.position, position, sizeof(node.position));
        memcpy(node.rotation, rotation, sizeof(node.rotation));
    }

    void VuforiaUpdateNodeStates(VRNodeState* nodes, int32_t count)
    {
        if (!VuforiaLoaded())
        {
            LUDEX_LOG_AT(kLogModeError, kVuforiaSource, __LINE__,
                "VRVuforia: Update tracking failed, can't update tracking from VRVuforia.");
            return;
        }
        const char* const names[3] = {"Left Eye", "Right Eye", "Center Eye"};
        // Writes at most three nodes: a smaller count cuts the list short, and entries beyond the
        // third are left as they were.
        for (int32_t index = 0; index < 3 && index < count; ++index)
        {
            // A pose is seven floats, three of position and then a four-part rotation, which is
            // why the rotation pointer is the pose plus 3. The starting values mean the origin
            // with no rotation, and they stand when the wrapper has no getEyePoses.
            float poses[2][7] = {{0, 0, 0, 0, 0, 0, 1}, {0, 0, 0, 0, 0, 0, 1}};
            if (s_Vuforia->wrapper.getEyePoses != nullptr)
                s_Vuforia->wrapper.getEyePoses(poses[0], poses[0] + 3, poses[1], poses[1] + 3);
            // The centre eye does not come from the wrapper; it stays at the origin without
            // rotation.
            const float centre[7] = {0, 0, 0, 0, 0, 0, 1};
            const float* pose = index < 2 ? poses[index] : centre;
            FillVuforiaNode(nodes[index], index, names[index], pose, pose + 3);
        }
    }

    void VuforiaUpdateDeviceInfo(VRDeviceData* data)
    {
        if (!VuforiaLoaded() || data == nullptr)
        {
            LUDEX_LOG_AT(kLogModeError, kVuforiaSource, __LINE__,
                "VRVuforia: Update device info failed, can't update device info from VRVuforia.");
            return;
        }
        const VuforiaWrapperFunctions& wrapper = s_Vuforia->wrapper;
        memset(data->deviceInfo, 0, sizeof(data->deviceInfo));
        strcpy(reinterpret_cast<char*>(data->deviceInfo), "Vuforia");
        int32_t size[2] = {0, 0};
        if (wrapper.getDisplaySize != nullptr)
            wrapper.getDisplaySize(size);
        // A zero height gives an aspect ratio of 0, which in turn makes the field of view 0
        // instead of dividing by zero.
        data->aspectRatio = size[1] != 0 ? float(size[0]) / float(size[1]) : 0.0f;
        float angles[2] = {0.0f, 0.0f};
        if (wrapper.getFieldOfView != nullptr)
            wrapper.getFieldOfView(angles);
        // Averages the two angles, in radians, as a half-angle across the width, converts it to
        // the height by dividing its tangent by the aspect ratio, then doubles it into degrees.
        // With 1920 by 1080 and both angles at 45 degrees, the tangent 1 becomes 0.5625, a
        // half-angle of about 29.4 and a result of about 58.7 degrees.
        data->fieldOfView = data->aspectRatio != 0.0f
            ? 2.0f * std::atan(std::tan((angles[0] + angles[1]) * 0.5f) / data->aspectRatio) * kVuforiaRadiansToDegrees
            : 0.0f;
        // Must follow the field of view calculation, whose result is passed in. Without this
        // function the grid keeps the size it already has, 20 by 20 from FillVuforiaData.
        if (wrapper.getDistortionGridSize != nullptr)
            wrapper.getDistortionGridSize(&data->distortionGridWidth, &data->distortionGridHeight, data->fieldOfView,
                360);
        if (wrapper.prepareRendering != nullptr)
            wrapper.prepareRendering();
        if (wrapper.setRenderingMode != nullptr)
            wrapper.setRenderingMode(1);
        data->supportedEyeTextureLayouts = 1;
        // The display size replaces the 1024 by 1024 eye texture set at initialisation.
        data->eyeTextureWidth = size[0];
        data->eyeTextureHeight = size[1];
        data->eyeTextureSetCount = 1;
        data->eyeTextureFlags = 0;
    }

    bool VuforiaGetEyeProjection(int32_t eye, float* matrix, float, float)
    {
        if (!VuforiaLoaded() || (eye != 0 && eye != 1) || matrix == nullptr ||
            s_Vuforia->wrapper.getEyeProjection == nullptr)
            return false;
        // The wrapper writes to a local matrix, so a failed call leaves the caller's matrix as it
        // was. The two unnamed float parameters are not used.
        Matrix4x4f projection = Matrix4x4f::identity;
        if (!s_Vuforia->wrapper.getEyeProjection(eye, projection.GetPtr()))
            return false;
        memcpy(matrix, projection.GetPtr(), sizeof(float) * 16);
        return true;
    }

    // Each eye's transform from the wrapper applied to that eye's projection.
    bool VuforiaGetCullingParameters(float* first, float* second)
    {
        if (!VuforiaLoaded() || s_Vuforia->wrapper.getEyeTransforms == nullptr)
            return false;
        // Both transforms are fetched before any output is written, so a failure here leaves first
        // and second unchanged.
        Matrix4x4f transforms[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
        if (!s_Vuforia->wrapper.getEyeTransforms(transforms[0].GetPtr(), transforms[1].GetPtr()))
            return false;
        float* outputs[2] = {first, second};
        for (int eye = 0; eye < 2; ++eye)
        {
            Matrix4x4f projection = Matrix4x4f::identity;
            // Without getEyeProjection the projection stays identity and the product is the eye's
            // transform alone.
            if (s_Vuforia->wrapper.getEyeProjection != nullptr)
                s_Vuforia->wrapper.getEyeProjection(eye, projection.GetPtr());
            Matrix4x4f product;
            MultiplyMatrices4x4(transforms[eye], projection, product);
            // Either output may be null when the caller wants just one eye.
            if (outputs[eye] != nullptr)
                memcpy(outputs[eye], product.GetPtr(), sizeof(float) * 16);
        }
        return true;
    }

    bool VuforiaGetDistortionMesh(int32_t eye, int32_t w, int32_t h, float* positions, float* uvs, int32_t* indices)
    {
        if (!VuforiaLoaded())
        {
            LUDEX_LOG_AT(kLogModeError, kVuforiaSource, __LINE__,
                "VRVuforia: Get distortion mesh failed, can't get distortion mesh from VRVuforia.");
            return false;
        }
        const VuforiaDistortionRecord* record = eye == 0 ? s_Vuforia->leftDistortion : s_Vuforia->rightDistortion;
        // Having no distortion data is not treated as a failure: the result is true and the
        // caller's buffers stay as they were.
        if (record == nullptr || record->vertices == nullptr || record->uvs == nullptr)
            return true;
        // A record smaller than the grid leaves the rest of the grid as it is.
        const int32_t n = std::min(w * h, record->vertexCount);
        // The record holds three floats per vertex and the grid two, so the third is dropped.
        // Positions are remapped from the range -1 to 1 onto 0 to 1: -1 becomes 0, 0 becomes 0.5
        // and 1 stays 1. The uvs are copied unchanged.
        for (int32_t k = 0; k < n; ++k)
        {
            uvs[k * 2] = record->uvs[k * 2];
            uvs[k * 2 + 1] = record->uvs[k * 2 + 1];
            positions[k * 2] = record->vertices[k * 3] * 0.5f + 0.5f;
            positions[k * 2 + 1] = record->vertices[k * 3 + 1] * 0.5f + 0.5f;
        }
        // A grid cell takes six indices, so a record with fewer is ignored. The copy is also
        // capped at what the grid can hold: 20 by 20 points make 19 by 19 cells, or 2166 indices.
        if (record->indexCount > 5 && record->indices != nullptr)
        {
            const int32_t count = std::min(record->indexCount, 6 * (w - 1) * (h - 1));
            for (int32_t i = 0; i < count; ++i)
                indices[i] = record->indices[i];
        }
        if (s_Vuforia->wrapper.endDistortion != nullptr)
            s_Vuforia->wrapper.endDistortion(positions, uvs, indices);
        return true;
    }

    // More than a query: when the wrapper reports a change, this replaces both records before
    // returning true, so the mesh callback should be called afterwards to pick up the new data.
    bool VuforiaHasDistortionChanged(void*, void*)
    {
        if (!VuforiaLoaded())
            return false;
        const VuforiaWrapperFunctions& wrapper = s_Vuforia->wrapper;
        if (wrapper.hasDistortionChanged == nullptr || wrapper.hasDistortionChanged() == 0)
            return false;
        // The wrapper releases its distortion data before the records describing it are freed. New
        // zeroed records must then exist before getDistortionData, which receives them to fill in.
        if (wrapper.releaseDistortion != nullptr)
            wrapper.releaseDistortion();
        FreeDistortionRecords();
        s_Vuforia->leftDistortion = NewDistortionRecord();
        s_Vuforia->rightDistortion = NewDistortionRecord();
        if (wrapper.getDistortionData != nullptr)
            wrapper.getDistortionData(s_Vuforia->leftDistortion, s_Vuforia->rightDistortion);
        if (wrapper.beginDistortion != nullptr)
            wrapper.beginDistortion();
        return true;
    }

    // Called once the wrapper has loaded. The grid and eye texture sizes are starting values that
    // VuforiaUpdateDeviceInfo can replace later. No provider context is needed, because the
    // callbacks find their state in s_Vuforia.
    void FillVuforiaData(VRDeviceData& data)
    {
        data.distortionGridWidth = 20;
        data.distortionGridHeight = 20;
        data.supportedEyeTextureLayouts = 1;
        data.eyeTextureWidth = 1024;
        data.eyeTextureHeight = 1024;
        data.eyeTextureSetCount = 1;
        data.eyeTextureFlags = 0;
        data.mirrorBlitMode = 5;
        data.mirrorBlitModeLocked = 0;
        data.frameSyncMode = 2;
        data.noSkyboxPerEye = 1;
        data.overridesCameraFieldOfView = 1;
        data.overridesStereoSeparation = 1;
        data.flipEyeSeparation = 0;
        data.camerasFollowTrackedNodes = 1;
        data.useDeviceEyeAspect = 1;
        data.mirrorRectsValid = 0;
        data.pausePlayerInBackground = 0;
        data.cannotBeUnloaded = 0;
        data.providerContext = nullptr;
        data.onEvent = &VuforiaOnEvent;
        data.onRenderThreadEvent = &VuforiaOnRenderThreadEvent;
        data.updateNodeStates = &VuforiaUpdateNodeStates;
        data.updateDeviceInfo = &VuforiaUpdateDeviceInfo;
        data.getEyeProjection = &VuforiaGetEyeProjection;
        data.getCullingParameters = &VuforiaGetCullingParameters;
        data.getDistortionMesh = &VuforiaGetDistortionMesh;
        data.hasDistortionChanged = &VuforiaHasDistortionChanged;
    }
}

// Tests that the state exists, not its loaded flag. The two agree outside VRVuforiaInitialize,
// since a failed initialisation frees the state.
bool VRVuforiaIsLoaded()
{
    return s_Vuforia != nullptr;
}

bool VRVuforiaInitialize(VRDeviceData* data)
{
    // Initialising again discards the earlier state and its records first, so they do not leak.
    if (s_Vuforia != nullptr)
        FreeVuforiaState();
    s_Vuforia = LUDEX_NEW(VRVuforiaState, kMemVR)();
    s_Vuforia->deviceData = data;
    FreeDistortionRecords();
    // The data pointer is tested first, so the plug-in is not loaded when there is no structure to
    // fill. The const_cast is there because the loader takes the library name as a non-const
    // pointer.
    const bool loaded = data != nullptr &&
        GetVRIntegration().LoadVuforiaPlugin(&s_Vuforia->wrapper, const_cast<char*>(kVuforiaWrapperLibrary)) != 0;
    if (!loaded)
    {
        LUDEX_LOG_AT(kLogModeError, kVuforiaSource, __LINE__, "VRVuforia: Loading Vuforia Plugin failed.");
        LUDEX_LOG_AT(kLogModeError, kVuforiaSource, __LINE__,
            "VRVuforia: Initialization failed, can't initialize VRVuforia.");
        // Freeing the state on failure makes VRVuforiaIsLoaded false again, and the device data
        // has not been written to.
        FreeVuforiaState();
        return false;
    }
    s_Vuforia->loaded = true;
    FillVuforiaData(*data);
    return true;
}

// Needs the registration table to be in the registry already. The name is returned whether or not
// the device could be registered, so the result says nothing about success.
const char* RegisterVuforiaDevice(PluginInterfaceRegistry* registry)
{
    s_VuforiaRegistry = registry;
    const VRDeviceRegistrationInterface* table = registry != nullptr
        ? static_cast<const VRDeviceRegistrationInterface*>(
              registry->FindInterfaceByHalves(kVRDeviceRegistrationGUIDHigh, kVRDeviceRegistrationGUIDLow))
        : nullptr;
    if (table == nullptr || table->RegisterDevice == nullptr)
        return "Vuforia";
    // Starts from zero, so fields not set below are zero or null when the definition is handed
    // over.
    VRDeviceDefinition definition = {};
    strcpy(definition.deviceName, "Vuforia");
    strcpy(definition.displayName, "Vuforia");
    definition.libraryCount = 0;
    definition.capabilities[0] = 1;
    definition.capabilities[1] = 1;
    definition.Initialize = &VRVuforiaInitialize;
    definition.IsDeviceConnected = &VuforiaConnected;
    table->RegisterDevice(definition);
    return "Vuforia";
}
