// The built-in vectors and keyword that camera-facing billboard shaders read: the billboards'
// tangent and normal, the viewer's position and heading angle, and whether billboards turn towards
// the camera position ("BILLBOARD_FACE_CAMERA_POS" set) or stay parallel to the view.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class BuiltinShaderParamValues;
class Matrix4x4f;
struct ShaderKeywordSet;

namespace BillboardParams
{
    // The state around a shadow view's override.
    struct SavedState
    {
        ShaderKeywordSet* keywords = nullptr;
        BuiltinShaderParamValues* values = nullptr;
        Vector4f normal;
        Vector4f tangent;
        Vector4f cameraParams;
        bool faceCameraPosition = false;
        bool restoreNeeded = false;
    };

    // The keyword's index in the global keyword map.
    int GetFaceCameraPositionKeyword();

    void Set(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
        const Matrix4x4f& view, const Vector3f& viewerPosition);
    SavedState Save(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values);
    // Shadow views pass faceCameraPosition false and the viewer position (0, 0, 0).
    void Override(SavedState& saved, bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& viewerPosition);
    void Restore(SavedState& saved);
}
