// The tests' stand-in for the Vuforia wrapper library, loaded with the dynamic loader as the real
// one would be: fixed eye poses and projections, a display size and field of view, and a small
// distortion grid for each eye.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Modules/XR/Tests/Providers/VuforiaWrapperFakeState.h"
#include "Modules/XR/VR/Vuforia/VRVuforia.h"

namespace
{
    VuforiaWrapperFakeState g_State;

    // The arrays handed out, freed when the provider releases them or the library goes away.
    struct Blocks
    {
        std::vector<void*> list;
        // Clearing the list keeps a second call, such as the destructor's after a release, from
        // freeing a block twice.
        void FreeAll()
        {
            for (void* block : list)
                std::free(block);
            list.clear();
        }
        ~Blocks() { FreeAll(); }
    } g_Blocks;

    template<typename T>
    T* Allocate(size_t count)
    {
        // The memory comes zeroed, which FillRecord relies on. The list owns the block: callers
        // must not free it, and it is valid until FreeAll.
        void* block = std::calloc(count, sizeof(T));
        g_Blocks.list.push_back(block);
        return static_cast<T*>(block);
    }

    // A 3 x 2 grid: vertices in [-1, 1], texture coordinates in [0, 1], two cells of two triangles.
    void FillRecord(VuforiaDistortionRecord* record, float shift)
    {
        const int w = 3, h = 2;
        // Counts vertices, not floats: 6 vertices take 18 position floats and 12 texture
        // coordinates.
        record->vertexCount = w * h;
        record->vertices = Allocate<float>(size_t(w) * size_t(h) * 3);
        record->uvs = Allocate<float>(size_t(w) * size_t(h) * 2);
        record->indexCount = 12;
        record->indices = Allocate<uint16_t>(12);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j)
            {
                // Vertices go row by row: i = 1, j = 2 gives k = 5, which with no shift is the
                // position (1, 1) and the texture coordinate (1, 1). The third position element is
                // not written and stays zero from the allocation.
                const int k = i * w + j;
                record->vertices[k * 3] = -1.0f + float(j) + shift;
                record->vertices[k * 3 + 1] = -1.0f + 2.0f * float(i);
                record->uvs[k * 2] = float(j) * 0.5f;
                record->uvs[k * 2 + 1] = float(i);
            }
        // The first six indices cover the left cell (vertices 0, 1, 3, 4), the last six the right
        // one (1, 2, 4, 5). All four triangles run clockwise with y up; a changed order could turn
        // one away under face culling.
        const uint16_t indices[12] = {4, 1, 0, 0, 3, 4, 5, 2, 1, 1, 4, 5};
        std::memcpy(record->indices, indices, sizeof(indices));
    }
}

extern "C"
{
    __attribute__((visibility("default"))) VuforiaWrapperFakeState* vuforia_fake_state()
    {
        return &g_State;
    }
    __attribute__((visibility("default"))) bool vuforia_isConnected()
    {
        return g_State.connected;
    }
    __attribute__((visibility("default"))) void vuforia_getEyePoses(float* lp, float* lr, float* rp, float* rr)
    {
        ++g_State.poseQueries;
        // Each stored pose is seven floats, three of position followed by four of rotation, and is
        // split here into the caller's two arrays.
        std::memcpy(lp, g_State.leftPose, 3 * sizeof(float));
        std::memcpy(lr, g_State.leftPose + 3, 4 * sizeof(float));
        std::memcpy(rp, g_State.rightPose, 3 * sizeof(float));
        std::memcpy(rr, g_State.rightPose + 3, 4 * sizeof(float));
    }
    // A projection whose first element tells the eyes apart.
    __attribute__((visibility("default"))) bool vuforia_getEyeProjection(int32_t eye, float* matrix)
    {
        for (int i = 0; i < 16; ++i)
            matrix[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        matrix[0] = eye == 0 ? 1.5f : 2.5f;
        return true;
    }
    __attribute__((visibility("default"))) bool vuforia_getEyeTransforms(float* left, float* right)
    {
        // Both eyes get the same matrix, with 2 on the diagonal, the last element included, so it
        // cannot be mistaken for an identity.
        for (float* m : {left, right})
            for (int i = 0; i < 16; ++i)
                m[i] = (i % 5 == 0) ? 2.0f : 0.0f;
        return true;
    }
    __attribute__((visibility("default"))) void vuforia_getDisplaySize(int32_t* size)
    {
        size[0] = g_State.displaySize[0];
        size[1] = g_State.displaySize[1];
    }
    __attribute__((visibility("default"))) void vuforia_getFieldOfView(float* angles)
    {
        angles[0] = g_State.fieldOfView[0];
        angles[1] = g_State.fieldOfView[1];
    }
    __attribute__((visibility("default"))) void vuforia_getDistortionGridSize(int32_t* w, int32_t* h, float fov,
        int32_t)
    {
        ++g_State.gridQueries;
        // Keeps the angle that was asked for; the size answered does not depend on it.
        g_State.gridFieldOfView = fov;
        *w = g_State.gridSize[0];
        *h = g_State.gridSize[1];
    }
    __attribute__((visibility("default"))) int32_t vuforia_hasDistortionChanged()
    {
        // Reading clears the flag, so a change is reported once, and the next call answers 0 until
        // a test sets it again.
        const int32_t changed = g_State.distortionChanged;
        g_State.distortionChanged = 0;
        return changed;
    }
    __attribute__((visibility("default"))) void vuforia_getDistortionData(VuforiaDistortionRecord* left,
        VuforiaDistortionRecord* right)
    {
        // The two records add six blocks to the list. Arrays from an earlier call are not freed
        // here and stay valid until vuforia_releaseDistortion.
        FillRecord(left, 0.0f);
        FillRecord(right, 0.0f);
    }
    __attribute__((visibility("default"))) void vuforia_releaseDistortion()
    {
        ++g_State.releases;
        // Frees the arrays of both eyes from every call so far; the pointers in the filled records
        // must not be read afterwards.
        g_Blocks.FreeAll();
    }
    __attribute__((visibility("default"))) void vuforia_beginDistortion()
    {
        // Counted apart from the ends, so that a test can compare the two and see whether the
        // calls came in pairs.
        ++g_State.begins;
    }
    __attribute__((visibility("default"))) void vuforia_endDistortion(const float*, const float*, const int32_t*)
    {
        ++g_State.ends;
    }
    __attribute__((visibility("default"))) void vuforia_prepareRendering()
    {
        ++g_State.prepares;
    }
    __attribute__((visibility("default"))) void vuforia_setRenderingMode(int32_t mode)
    {
        g_State.renderingMode = mode;
    }
}
