// LudexEngine.Camera: internal-call wrappers over the native camera's settings, viewports and point
// conversions, the main camera and the list of cameras, and the render events the engine fires.
#pragma once

#include "Managed/LudexEngine.CoreModule/Color.h"
#include "Managed/LudexEngine.CoreModule/CommandBuffer.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/RenderTexture.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LudexEngine
{
    // Consecutive values, not bit flags: 3 means Depth, not Skybox combined with SolidColor.
    // Counting starts at 1, so a zeroed variable matches none of the names.
    enum class CameraClearFlags : int32_t
    {
        Skybox = 1,
        SolidColor = 2,
        Depth = 3,
        Nothing = 4
    };

    // The accessors cast these to and from int32_t for the engine, so renumbering them would
    // change which mode is selected.
    enum class TransparencySortMode : int32_t
    {
        Default = 0,
        Perspective = 1,
        Orthographic = 2,
        CustomAxis = 3
    };

    struct Camera : Behaviour
    {
        // Mono is 2, not 0, so a zero-initialised eye means Left; the overloads without an eye
        // pass Mono explicitly.
        enum class MonoOrStereoscopicEye : int32_t
        {
            Left = 0,
            Right = 1,
            Mono = 2
        };

        // Typed front for the delegate call: handlers receive the camera as their single argument
        // and return nothing.
        struct CameraCallback : System::MulticastDelegate
        {
            void Invoke(Camera* camera) { ostrel::InvokeDelegate<void>(this, camera); }
            OSTREL_DELEGATE_ASYNC
        };

        // The events are shared by all cameras, so a handler must look at its argument to learn
        // which one is being processed. As inline statics they have a single instance across every
        // source file that includes this header. They start empty, and firing them then does
        // nothing.
        static inline ostrel::Ref<CameraCallback> onPreCull;
        static inline ostrel::Ref<CameraCallback> onPreRender;
        static inline ostrel::Ref<CameraCallback> onPostRender;

        // Nothing to set up, since the class adds no instance fields of its own.
        void _ctor() {}

        // Each accessor here is a call into the engine rather than a field read, so a value used
        // many times in a loop is better kept in a local.
        float get_nearClipPlane();
        void set_nearClipPlane(float value);
        float get_farClipPlane();
        void set_farClipPlane(float value);
        float get_fieldOfView();
        void set_fieldOfView(float value);
        float get_orthographicSize();
        void set_orthographicSize(float value);
        bool get_orthographic();
        void set_orthographic(bool value);
        TransparencySortMode get_transparencySortMode();
        void set_transparencySortMode(TransparencySortMode value);
        float get_depth();
        void set_depth(float value);
        float get_aspect();
        void set_aspect(float value);
        int32_t get_cullingMask();
        void set_cullingMask(int32_t value);
        int32_t get_eventMask();
        void set_eventMask(int32_t value);
        Color get_backgroundColor();
        void set_backgroundColor(Color value);
        CameraClearFlags get_clearFlags();
        void set_clearFlags(CameraClearFlags value);
        Rect get_rect();
        void set_rect(Rect value);
        Rect get_pixelRect();
        void set_pixelRect(Rect value);
        int32_t get_pixelWidth();
        int32_t get_pixelHeight();
        int32_t get_targetDisplay();
        RenderTexture* get_targetTexture();

        // The event and the buffer are both needed again to remove a single buffer, so the caller
        // should keep them.
        void AddCommandBuffer(Rendering::CameraEvent evt, Rendering::CommandBuffer* buffer);
        void RemoveCommandBuffer(Rendering::CameraEvent evt, Rendering::CommandBuffer* buffer);
        void RemoveCommandBuffers(Rendering::CameraEvent evt);
        void RemoveAllCommandBuffers();
        int32_t get_commandBufferCount();

        Vector3 WorldToScreenPoint(Vector3 position, MonoOrStereoscopicEye eye);
        Vector3 WorldToViewportPoint(Vector3 position, MonoOrStereoscopicEye eye);
        Vector3 ViewportToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye);
        Vector3 ScreenToWorldPoint(Vector3 position, MonoOrStereoscopicEye eye);
        // The single-argument forms only fill in the eye and rely on the two-argument overload for
        // the work, so a change there reaches both.
        Vector3 WorldToScreenPoint(Vector3 position)
        {
            return WorldToScreenPoint(position, MonoOrStereoscopicEye::Mono);
        }
        Vector3 WorldToViewportPoint(Vector3 position)
        {
            return WorldToViewportPoint(position, MonoOrStereoscopicEye::Mono);
        }
        Vector3 ViewportToWorldPoint(Vector3 position)
        {
            return ViewportToWorldPoint(position, MonoOrStereoscopicEye::Mono);
        }
        Vector3 ScreenToWorldPoint(Vector3 position)
        {
            return ScreenToWorldPoint(position, MonoOrStereoscopicEye::Mono);
        }
        Vector3 ScreenToViewportPoint(Vector3 position);
        Ray ScreenPointToRay(Vector2 position, MonoOrStereoscopicEye eye);
        Ray ScreenPointToRay(Vector3 position, MonoOrStereoscopicEye eye);
        // Goes through two steps: this adds Mono, then the Vector3 overload narrows the position
        // to a Vector2 and calls the form that enters the engine.
        Ray ScreenPointToRay(Vector3 position) { return ScreenPointToRay(position, MonoOrStereoscopicEye::Mono); }

        static Camera* get_main();
        // Size the array for GetAllCameras from this; a larger array is accepted too.
        static int32_t get_allCamerasCount();
        // Raises NullReferenceException for a null array and ArgumentException for a short one.
        static int32_t GetAllCameras(ostrel::Array<ostrel::Ref<Camera>>* cameras);
        // The camera is handed to the handlers as it is, without a null check.
        static void FireOnPreCull(Camera* camera);
        static void FireOnPreRender(Camera* camera);
        static void FireOnPostRender(Camera* camera);
    };
}
