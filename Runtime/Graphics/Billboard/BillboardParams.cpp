/*
 * Computes the vectors that camera-facing billboards need from a view matrix and writes them, with
 * the matching shader keyword, into state the caller passes in. Set does the computing. Save,
 * Override and Restore bracket a temporary change: Save copies the current values, Override runs
 * Set on the same objects and marks the copy, and Restore writes the copy back if it is marked.
 * The keyword is looked up by name, and when no keyword map exists the keyword steps are skipped
 * while the vectors are still written.
 */
#include "Runtime/Graphics/Billboard/BillboardParams.h"

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace BillboardParams
{
    namespace
    {
        // Compared with squared lengths, so for a unit-length axis it means within about 0.001
        // radians of vertical.
        constexpr float kParallelEpsilon = 1e-6f;
        constexpr float kTwoPi = 6.28318530717958647692f;

        Vector3f Row(const Matrix4x4f& m, int row)
        {
            return Vector3f(m.Get(row, 0), m.Get(row, 1), m.Get(row, 2));
        }

        void SetKeyword(ShaderKeywordSet& keywords, bool enabled)
        {
            const int keyword = GetFaceCameraPositionKeyword();
            // A negative index means there was no keyword map to create the keyword in, and must
            // not reach the keyword set.
            if (keyword < 0)
                return;
            if (enabled)
                keywords.Enable(keyword);
            else
                keywords.Disable(keyword);
        }

        // The keyword exists from start-up on, after the shader system's built-in keywords.
        void RegisterFaceCameraPositionKeyword(void*)
        {
            GetFaceCameraPositionKeyword();
        }
        RegisterRuntimeInitializeAndCleanup s_KeywordRegistration(RegisterFaceCameraPositionKeyword, nullptr, 3);
    }

    int GetFaceCameraPositionKeyword()
    {
        // Create hands back the existing index once the name is known.
        ShaderGlobalKeywordMap* map = GetGlobalKeywordMap();
        return map != nullptr ? map->Create("BILLBOARD_FACE_CAMERA_POS", kShaderKeywordTypeDefault) : -1;
    }

    void Set(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values, bool faceCameraPosition,
        const Matrix4x4f& view, const Vector3f& viewerPosition)
    {
        SetKeyword(keywords, faceCameraPosition);
        const Vector3f up(0.0f, 1.0f, 0.0f);
        const Vector3f depth = Row(view, 2);
        // The tangent is horizontal because it is perpendicular to world up. With an identity
        // view, depth is (0, 0, 1), the tangent (-1, 0, 0), the normal (0, 0, 1) and the angle
        // pi/2.
        Vector3f tangent = Cross(depth, up);
        // Looking straight up or down: the view's own right and up axes.
        tangent = SqrMagnitude(tangent) <= kParallelEpsilon ? Row(view, 0) : Normalize(tangent);
        Vector3f normal = Cross(up, tangent);
        // The fallback is taken when the tangent itself is vertical, which can happen once it came
        // from the view's right axis.
        normal = SqrMagnitude(normal) <= kParallelEpsilon ? Row(view, 1) : Normalize(normal);
        float angle = std::atan2(-tangent.x, tangent.z);
        // Moves the negative half of atan2's range up a full turn, so -pi/2 becomes 3pi/2.
        if (angle < 0.0f)
            angle += kTwoPi;
        values.GetWritableVectorParam(kShaderVecBillboardTangent) = Vector4f(tangent.x, tangent.y, tangent.z, 0.0f);
        values.GetWritableVectorParam(kShaderVecBillboardNormal) = Vector4f(normal.x, normal.y, normal.z, 0.0f);
        values.GetWritableVectorParam(
            kShaderVecBillboardCameraParams) = Vector4f(viewerPosition.x, viewerPosition.y, viewerPosition.z, angle);
        values.SetDirty(true);
    }

    // Keeps bare pointers to both arguments, so they must outlive the saved state. Without a later
    // Override, Restore does nothing.
    SavedState Save(ShaderKeywordSet& keywords, BuiltinShaderParamValues& values)
    {
        SavedState saved;
        saved.keywords = &keywords;
        saved.values = &values;
        saved.normal = values.GetVectorParam(kShaderVecBillboardNormal);
        saved.tangent = values.GetVectorParam(kShaderVecBillboardTangent);
        saved.cameraParams = values.GetVectorParam(kShaderVecBillboardCameraParams);
        const int keyword = GetFaceCameraPositionKeyword();
        saved.faceCameraPosition = keyword >= 0 && keywords.IsEnabled(keyword);
        return saved;
    }

    void Override(SavedState& saved, bool faceCameraPosition, const Matrix4x4f& view, const Vector3f& viewerPosition)
    {
        Set(*saved.keywords, *saved.values, faceCameraPosition, view, viewerPosition);
        saved.restoreNeeded = true;
    }

    void Restore(SavedState& saved)
    {
        if (!saved.restoreNeeded)
            return;
        SetKeyword(*saved.keywords, saved.faceCameraPosition);
        saved.values->GetWritableVectorParam(kShaderVecBillboardNormal) = saved.normal;
        saved.values->GetWritableVectorParam(kShaderVecBillboardTangent) = saved.tangent;
        saved.values->GetWritableVectorParam(kShaderVecBillboardCameraParams) = saved.cameraParams;
        saved.values->SetDirty(true);
        // Makes a second Restore a no-op, so it cannot overwrite values set since.
        saved.restoreNeeded = false;
    }
}
