// LudexEngine.SendMouseEvents: called by the engine once a frame, turns the pointer into mouse
// messages to the game objects under it, one slot each for the GUI layer, 3D physics and 2D
// physics hits of the cameras.
#pragma once

#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/CoreModule.h"

namespace LudexEngine
{
    namespace InputLegacyModule
    {
        struct SendMouseEvents : System::Object
        {
            // What a camera's pointer hit: both engine objects alive, or no hit.
            struct HitInfo
            {
                ostrel::Ref<GameObject> target;
                ostrel::Ref<Camera> camera;

                bool exists() const;  // its truth value
                static bool Compare(const HitInfo& a, const HitInfo& b);
                void SendMessage(const char* name) const;
            };

            static const int32_t kHitSlotCount = 3;

            static inline bool mouseUsed;
            static inline ostrel::Ref<ostrel::Array<HitInfo>> lastHit;
            static inline ostrel::Ref<ostrel::Array<HitInfo>> mouseDownHit;
            static inline ostrel::Ref<ostrel::Array<HitInfo>> currentHit;
            static inline ostrel::Ref<ostrel::Array<ostrel::Ref<Camera>>> cameras;

            static void _cctor();
            // The pointer went to a GUI control: the next call finds nothing under it.
            static void SetMouseMoved();
            static void DoSendMouseEvents(int32_t skipRTCameras);
            // The messages of one slot's hit, given button 0's state this frame.
            static void SendEvents(int32_t slot, HitInfo hit, bool down, bool held);
            // The element of the camera's GUI layer under the point, or no hit; without a layer the
            // slot keeps what it had.
            static void HitTestLegacyGUI(Camera* camera, Vector3 mousePosition, HitInfo& hit);

        private:
            static void HitTestCamera(Camera* camera, Vector3 mousePosition);
            static void SendEvents(int32_t slot, HitInfo hit);
        };
    }

    using InputLegacyModule::SendMouseEvents;
}
