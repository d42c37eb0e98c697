/*
 * Works out once per call what lies under the pointer and tells those objects about presses,
 * clicks, holds and hovering. DoSendMouseEvents clears the current hits, lets each eligible camera
 * fill them through HitTestCamera, then runs SendEvents on each slot. The static arrays carry
 * state between calls: lastHit drives the hover messages and mouseDownHit remembers where button 0
 * went down. Messages run receivers' code at once, so existence is tested again between
 * consecutive messages to one object.
 */
#include "Managed/LudexEngine.InputLegacyModule/SendMouseEvents.h"

#include <cmath>

#include "Managed/LudexEngine.CoreModule/Display.h"
#include "Managed/LudexEngine.CoreModule/GUILayer.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/Screen.h"
#include "Managed/LudexEngine.InputLegacyModule/CameraRaycastHelper.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"
#include "Platform/Ostrel/OstrelDeclare.h"

namespace LudexEngine::InputLegacyModule
{
    bool SendMouseEvents::HitInfo::exists() const
    {
        // Both halves must be alive: a hit whose camera has been destroyed counts as no hit even
        // if its target remains.
        return LudexEngine::Object::op_Implicit(target.Get()) && LudexEngine::Object::op_Implicit(camera.Get());
    }
    bool SendMouseEvents::HitInfo::Compare(const HitInfo& a, const HitInfo& b)
    {
        // The camera is part of the identity, so the same object seen through another camera
        // counts as a different hit.
        return LudexEngine::Object::op_Equality(a.target.Get(), b.target.Get()) &&
            LudexEngine::Object::op_Equality(a.camera.Get(), b.camera.Get());
    }
    void SendMouseEvents::HitInfo::SendMessage(const char* name) const
    {
        // The target is used without a check, so callers test exists() first. Objects without a
        // handler for the message are acceptable.
        target->SendMessage(ostrel::NewString(name), nullptr, SendMessageOptions::DontRequireReceiver);
    }

    void SendMouseEvents::_cctor()
    {
        // The camera array is not made here; DoSendMouseEvents allocates it once the camera count
        // is known.
        mouseUsed = false;
        lastHit = ostrel::Array<HitInfo>::New(kHitSlotCount);
        mouseDownHit = ostrel::Array<HitInfo>::New(kHitSlotCount);
        currentHit = ostrel::Array<HitInfo>::New(kHitSlotCount);
    }

    void SendMouseEvents::SetMouseMoved()
    {
        // Static initialisation must come first, since running it later would reset the flag to
        // false.
        ostrel::ClassInit<SendMouseEvents>();
        mouseUsed = true;
    }

    void SendMouseEvents::DoSendMouseEvents(int32_t skipRTCameras)
    {
        ostrel::ClassInit<SendMouseEvents>();
        const Vector3 mousePosition = Input::get_mousePosition();
        const int32_t count = Camera::get_allCamerasCount();
        // The array is kept between calls and replaced only when the number of cameras changes.
        if (cameras.Get() == nullptr || cameras->Length() != count)
            cameras = ostrel::Array<ostrel::Ref<Camera>>::New(count);
        Camera::GetAllCameras(cameras);
        for (int32_t i = 0; i < kHitSlotCount; ++i)
            (*currentHit)[i] = HitInfo();
        // When the pointer was claimed, the slots stay empty but the events below still run, so
        // hovering ends and a held button can still be released.
        if (!mouseUsed)
        {
            for (int64_t i = 0; i < cameras->Length(); ++i)
            {
                Camera* camera = (*cameras)[i];
                if (!LudexEngine::Object::op_Implicit(camera))
                    continue;
                // A nonzero argument leaves out cameras that draw into a texture.
                if (skipRTCameras != 0 && LudexEngine::Object::op_Implicit(camera->get_targetTexture()))
                    continue;
                // Cameras are tested in array order, and a later one may overwrite or clear the
                // hits of an earlier one.
                HitTestCamera(camera, mousePosition);
            }
        }
        for (int32_t i = 0; i < kHitSlotCount; ++i)
            SendEvents(i, (*currentHit)[i]);
        // The claim lasts for one call only.
        mouseUsed = false;
    }

    void SendMouseEvents::HitTestCamera(Camera* camera, Vector3 mousePosition)
    {
        const int32_t display = camera->get_targetDisplay();
        Vector3 position = Display::RelativeMouseAt(mousePosition);
        // A zero vector means no display-relative position; the raw mouse position is then used
        // and the display check is skipped.
        if (Vector3::op_Inequality(position, Vector3{0, 0, 0}))
        {
            // Here z carries the display index, which must be the camera's own.
            if (int32_t(position.z) != display)
                return;
            float width = float(Screen::get_width());
            float height = float(Screen::get_height());
            if (display >= 1 && Display::displays.Get() != nullptr && display < Display::displays->Length())
            {
                width = float((*Display::displays)[display]->get_systemWidth());
                height = float((*Display::displays)[display]->get_systemHeight());
            }
            // Scaled to 0..1 to reject points outside the display: x 2000 on a width of 1920 gives
            // about 1.04 and ends the test.
            const float x = position.x / width, y = position.y / height;
            if (x < 0.0f || x > 1.0f || y < 0.0f || y > 1.0f)
                return;
        }
        else
            position = mousePosition;
        if (!camera->get_pixelRect().Contains(position))
            return;
        HitTestLegacyGUI(camera, position, (*currentHit)[0]);
        // An event mask of 0 skips both physics tests, but the GUI hit just recorded stays.
        if (camera->get_eventMask() == 0)
            return;
        const Ray ray = camera->ScreenPointToRay(position);
        const float z = ray.direction.z;
        // The clip range is divided by the ray's z: planes at 1 and 101 with z 0.5 give 200. A z
        // near zero would blow up the division, so the ray is unbounded instead.
        const float distance = Mathf::Approximately(0.0f, z)
            ? INFINITY
            : std::fabs((camera->get_farClipPlane() - camera->get_nearClipPlane()) / z);
        // A camera that clears to skybox or colour also wipes earlier cameras' physics hits when
        // it misses; any other camera leaves them in place.
        const bool clears = camera->get_clearFlags() == CameraClearFlags::Skybox ||
            camera->get_clearFlags() == CameraClearFlags::SolidColor;
        GameObject* hit3D = CameraRaycastHelper::RaycastTry(camera, ray, distance,
            camera->get_cullingMask() & camera->get_eventMask());
        if (hit3D != nullptr)
            (*currentHit)[1] = HitInfo{hit3D, camera};
        else if (clears)
            (*currentHit)[1] = HitInfo();
        GameObject* hit2D = CameraRaycastHelper::RaycastTry2D(camera, ray, distance,
            camera->get_cullingMask() & camera->get_eventMask());
        if (hit2D != nullptr)
            (*currentHit)[2] = HitInfo{hit2D, camera};
        else if (clears)
            (*currentHit)[2] = HitInfo();
    }

    void SendMouseEvents::HitTestLegacyGUI(Camera* camera, Vector3 mousePosition, HitInfo& hit)
    {
        ostrel::Ref<GUILayer> layer = camera->GetComponent<GUILayer>();
        if (!layer)
            return;
        ostrel::Ref<GUIElement> element = layer->HitTest(mousePosition);
        hit = element ? HitInfo{element->get_gameObject(), camera} : HitInfo();
    }

    void SendMouseEvents::SendEvents(int32_t slot, HitInfo hit)
    {
        const bool down = Input::GetMouseButtonDown(0);
        SendEvents(slot, hit, down, Input::GetMouseButton(0));
    }

    void SendMouseEvents::SendEvents(int32_t slot, HitInfo hit, bool down, bool held)
    {
        ostrel::ClassInit<SendMouseEvents>();
        // A reference into the array, so assignments below persist to the next call.
        HitInfo& pressed = (*mouseDownHit)[slot];
        if (down)
        {
            if (hit.exists())
            {
                pressed = hit;
                pressed.SendMessage("OnMousePress");
            }
        }
        else if (!held)
        {
            // Button up. Press on A, drag to B, release: A gets OnMouseRelease but no
            // OnMouseClick, because the hit no longer matches.
            if (pressed.exists())
            {
                if (HitInfo::Compare(hit, pressed))
                    pressed.SendMessage("OnMouseClick");
                // The click's receiver may have destroyed the object.
                if (pressed.exists())
                    pressed.SendMessage("OnMouseRelease");
                pressed = HitInfo();
            }
        }
        else if (pressed.exists())
            pressed.SendMessage("OnMouseHeld");

        HitInfo& last = (*lastHit)[slot];
        if (HitInfo::Compare(hit, last))
        {
            if (hit.exists())
                hit.SendMessage("OnMouseHover");
        }
        else
        {
            if (last.exists())
                last.SendMessage("OnMouseHoverEnd");
            if (hit.exists())
            {
                hit.SendMessage("OnMouseHoverStart");
                // The hover-start receiver may have destroyed the object.
                if (hit.exists())
                    hit.SendMessage("OnMouseHover");
            }
        }
        // Stored even when empty, so that re-entering the same object later starts a new hover.
        last = hit;
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::InputLegacyModule::SendMouseEvents::HitInfo)
{
    OSTREL_FIELDS(target, camera)
}

OSTREL_CLASS(LudexEngine::InputLegacyModule::SendMouseEvents, System::Object)
{
    // The three hit arrays are assigned only in _cctor, whereas cameras is reassigned and so is
    // not read-only.
    OSTREL_FIELD(mouseUsed, Private)
    OSTREL_FIELD(lastHit, Private | ReadOnly)
    OSTREL_FIELD(mouseDownHit, Private | ReadOnly)
    OSTREL_FIELD(currentHit, Private | ReadOnly)
    OSTREL_FIELD(cameras, Private)
    OSTREL_CCTOR(_cctor)
    OSTREL_METHODS(SetMouseMoved, DoSendMouseEvents)
}
