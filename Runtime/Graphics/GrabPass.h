// Grab passes: copies of what has been rendered so far into temporary render textures that later
// passes sample. The default name "_GrabTexture" grabs at every use; a named texture is grabbed once
// and reused until the grab textures are released.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Rect.h"

struct ShaderPassContext;
class ShaderPass;

// What a grab needs of the camera now rendering.
struct GrabCameraState
{
    RectInt pixelViewport;
    int32_t targetColorFormat = 8;        // the format the camera renders into
    int32_t hdrTargetColorFormat = 8;     // the format an HDR camera would render into
    bool allowDynamicResolution = false;  // the camera allows it and the device supports it
    // The camera renders stereo through the VR device: prepared grabs take the whole eye texture.
    bool rendersVRStereo = false;
    RectInt eyeTextureRect;
};
// Answers false when no camera is rendering. Installed by the camera code; none: no camera.
typedef bool (*GrabCurrentCameraFunction)(GrabCameraState& out);
void SetGrabCurrentCameraFunction(GrabCurrentCameraFunction function);
GrabCurrentCameraFunction GetGrabCurrentCameraFunction();

RenderTexture* GetGrabTexture(const GrabCameraState& camera, int32_t propertyID, bool isDefault, bool grabNow,
    uint8_t& alreadyGrabbed);
// The immediate grab of a pass applied without render-loop records; id -1 is the default name.
void GrabNow(int32_t propertyID, ShaderPassContext& context);

// A render loop's record of one grab texture.
struct GrabRecord
{
    GrabRecord() : sheet(kMemShader) {}
    ShaderPropertySheet sheet;
    RenderSurfaceBase* source = nullptr;
    RectInt rect;
    RenderTextureDesc desc;
    uint32_t textureID = 0;
    int32_t dimension = 0;
    uint32_t flags = 0;  // 1 default name, 2 grabbed
};
typedef std::map<int32_t, GrabRecord> GrabRecordMap;

bool PrepareGrab(GrabRecordMap& records, int32_t grabTextureName, ShaderPassContext& context);
void UsePreparedGrab(int32_t grabTextureName, ShaderPassContext& context, GrabRecordMap& records);

// Returns every grab texture to the pool / forgets them after the pool destroyed its textures.
void ReleaseGrabTextures();
void ResetGrabTextures();
int32_t GetDefaultGrabTextureName();
