/*
 * Turns a pointer position into a list of physics hits for the event system. Raycasters enter a
 * shared static registry while enabled and leave it when disabled. Each cast first asks
 * ComputeRayAndDistance for a ray, a reach and a display index, and gives up if the pointer is not
 * over the camera's view. It then runs a query held by ReflectionMethodsCache, either unlimited or
 * into a reused buffer, and appends one RaycastResult per live collider. The 2D raycaster inherits
 * camera, mask and ray setup, and replaces the query and the way results are filled in.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Managed/LudexEngine.CoreModule/Camera.h"
#include "Managed/LudexEngine.CoreModule/Mathf.h"
#include "Managed/LudexEngine.CoreModule/Renderer.h"
#include "Managed/LudexEngine.CoreModule/ScriptAttributes.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.CoreModule/Sprite.h"
#include "Managed/LudexEngine.UI/EngineQueries.h"
#include "Managed/LudexEngine.UI/EventSystems.h"
#include "Managed/LudexEngine.UI/UiGraphics.h"
#include "Managed/LudexEngine.UI/UiObsolete.h"
#include "Managed/LudexEngine.UI/UiText.h"
#include "Managed/LudexEngine.UI/UiUtilities.h"

namespace LudexEngine::EventSystems
{
    // ---- registry ---------------------------------------------------------------------------

    List<RaycasterBase*>* RaycasterRegistry::GetRaycasters()
    {
        // The list is made on first use, so callers can add, remove or iterate without a null
        // check.
        if (s_Raycasters.Get() == nullptr)
            s_Raycasters = ostrel::New<List<RaycasterBase*>>();
        return s_Raycasters;
    }

    // Scans the list first, so adding a raycaster that is already there changes nothing and it
    // cannot be walked twice.
    void RaycasterRegistry::AddRaycaster(RaycasterBase* raycaster)
    {
        List<RaycasterBase*>* list = GetRaycasters();
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (list->get_Item(i) == raycaster)
                return;
        list->Add(raycaster);
    }

    void RaycasterRegistry::RemoveRaycasters(RaycasterBase* raycaster)
    {
        List<RaycasterBase*>* list = GetRaycasters();
        for (int32_t i = 0; i < list->get_Count(); ++i)
            if (list->get_Item(i) == raycaster)
            {
                // Returning at once matters: RemoveAt shifts later entries down, and AddRaycaster
                // puts in no second copy to look for. A raycaster that is not listed is ignored.
                list->RemoveAt(i);
                return;
            }
    }

    // ---- raycaster base ---------------------------------------------------------------------

    void RaycasterBase::OnEnable()
    {
        RaycasterRegistry::AddRaycaster(this);
    }

    void RaycasterBase::OnDisable()
    {
        RaycasterRegistry::RemoveRaycasters(this);
    }

    RaycasterBase* RaycasterBase::get_rootRaycaster()
    {
        // The answer is cached and looked up again once the cached raycaster is null or destroyed.
        if (!LudexEngine::Object::op_Implicit(m_RootRaycaster))
        {
            // Own object first, then each ancestor: the last one found, the outermost object's last.
            UI::PooledList<RaycasterBase*> raycasters;
            // The query includes this object, so a raycaster with none above it is its own root.
            get_gameObject()->GetComponentsInParent<RaycasterBase>(false, raycasters.list);
            const int32_t count = raycasters.list->get_Count();
            if (count > 0)
                m_RootRaycaster = raycasters.list->get_Item(count - 1);
        }
        return m_RootRaycaster;
    }

    System::String* RaycasterBase::ToStringImpl()
    {
        char text[512];
        // The text is cut at 511 characters plus the terminator, so very long object names shorten
        // the output but cannot overrun the buffer.
        std::snprintf(text, sizeof(text), "Name: %s\neventCamera: %s\nsortOrderPriority: %d\nrenderOrderPriority: %d",
            UiText::NameOf(get_gameObject()).c_str(), UiText::NameOf(get_eventCamera()).c_str(),
            get_sortOrderPriority(), get_renderOrderPriority());
        return ostrel::NewString(text);
    }

    // ---- physics raycasters -----------------------------------------------------------------

    LudexEngine::Object* PhysicsRaycaster::get_eventCameraImpl()
    {
        // The camera on this object is preferred and cached. The main camera is a fallback that is
        // asked for on each call and not stored, so a change of main camera is picked up.
        if (!LudexEngine::Object::op_Implicit(m_EventCamera))
            m_EventCamera = EngineQueries::CameraOn(this);
        if (m_EventCamera.Get() != nullptr)
            return m_EventCamera;
        return EngineQueries::MainCamera();
    }

    int32_t PhysicsRaycaster::get_depth()
    {
        LudexEngine::Object* camera = get_eventCamera();
        // Without a live camera the depth is 0xFFFFFF, which is 16777215. A real camera depth
        // loses its fraction in the cast, so 1.9 becomes 1.
        if (!LudexEngine::Object::op_Implicit(camera))
            return 0xFFFFFF;
        return int32_t(EngineQueries::CameraDepth(camera));
    }

    // A layer must be both drawn by the camera and enabled in m_EventMask: culling mask 0101 and
    // event mask 0110 leave 0100. Without a camera, -1 has every bit set and so filters nothing.
    int32_t PhysicsRaycaster::get_finalEventMask()
    {
        LudexEngine::Object* camera = get_eventCamera();
        if (!LudexEngine::Object::op_Implicit(camera))
            return -1;
        return EngineQueries::CameraCullingMask(camera) & m_EventMask;
    }

    // Returns false when no ray can be cast from this pointer. The output arguments may then be
    // partly written, so callers must check the result before using them.
    bool PhysicsRaycaster::ComputeRayAndDistance(PointerEventData* eventData, Ray& ray, int32_t& displayIndex,
        float& distance)
    {
        LudexEngine::Object* camera = get_eventCamera();
        if (!LudexEngine::Object::op_Implicit(camera))
            return false;
        const Vector3 relative = EngineQueries::RelativeMouseAt(eventData->position);
        Vector3 screenPoint{eventData->position.x, eventData->position.y, 0.0f};
        displayIndex = 0;
        // A near-zero vector means there is no display-relative position. The event's own position
        // is then used with display 0, and the target display check is skipped.
        if (relative.x * relative.x + relative.y * relative.y + relative.z * relative.z >= 1e-10f)
        {
            // The z component carries the display index. A pointer on another display than the one
            // this camera renders to cannot hit anything here.
            displayIndex = int32_t(relative.z);
            if (displayIndex != EngineQueries::CameraTargetDisplay(camera))
                return false;
            screenPoint = relative;
        }
        // A camera may cover just part of the screen, and a pointer outside its pixel rectangle
        // gives no ray.
        if (!EngineQueries::CameraPixelRectContains(camera, screenPoint.x, screenPoint.y))
            return false;
        if (!EngineQueries::CameraScreenPointToRay(camera, screenPoint, ray.origin, ray.direction))
            return false;
        // The clip range is measured along z, while the ray may be slanted and needs more length
        // to cover it: a range of 1000 with direction.z 0.5 gives 2000. A z near zero would make
        // the division blow up, so the reach is infinite instead, and fabs handles rays that point
        // towards negative z.
        if (Mathf::Approximately(ray.direction.z, 0.0f))
            distance = std::numeric_limits<float>::infinity();
        else
            distance = std::fabs(
                (EngineQueries::CameraFarClip(camera) - EngineQueries::CameraNearClip(camera)) / ray.direction.z);
        return true;
    }

    void PhysicsRaycaster::RaycastImpl(PointerEventData* eventData, List<RaycastResult>* results)
    {
        Ray ray{};
        int32_t displayIndex = 0;
        float distance = 0.0f;
        if (!ComputeRayAndDistance(eventData, ray, displayIndex, distance))
            return;
        UI::ReflectionMethodsCache* cache = UI::ReflectionMethodsCache::GetInstance();
        int32_t hitCount = 0;
        // Zero means no limit: the query returns an array sized to its hits. Any other value uses
        // a buffer kept between casts, which avoids an allocation per call.
        if (m_MaxRayIntersections == 0)
        {
            // A null entry in the cache means the query is not available, and the cast ends
            // without results.
            if (cache->raycast3DAll.Get() == nullptr)
                return;
            m_Hits3D = cache->raycast3DAll->Invoke(ray, distance, get_finalEventMask());
            hitCount = m_Hits3D.Get() != nullptr ? int32_t(m_Hits3D->Length()) : 0;
        }
        else
        {
            if (cache->getRaycastNonAlloc.Get() == nullptr)
                return;
            if (m_MaxRayIntersections != m_LastMaxRayIntersections || m_Hits3D.Get() == nullptr)
            {
                // The buffer is rebuilt when the limit differs from the last one used or when
                // there is none yet. A negative limit gives an empty array, so the clamp below
                // brings the hit count down to zero.
                m_Hits3D = ostrel::Array<PhysicsModule::RaycastHit>::New(std::max(m_MaxRayIntersections, 0));
                m_LastMaxRayIntersections = m_MaxRayIntersections;
            }
            hitCount = cache->getRaycastNonAlloc->Invoke(ray, m_Hits3D, distance, get_finalEventMask());
            // Bounding the count by the array length keeps the sort and the loop inside the
            // buffer.
            hitCount = std::min(hitCount, int32_t(m_Hits3D->Length()));
        }
        if (hitCount <= 0)
            return;
        PhysicsModule::RaycastHit* hits = m_Hits3D->Data();
        // Just the first hitCount entries are sorted, since a reused buffer may still hold hits of
        // an earlier cast behind them. The sort has to come before the loop because the order sets
        // each result's index.
        if (hitCount > 1)
            std::sort(hits, hits + hitCount, HitDistanceComparer{});
        for (int32_t i = 0; i < hitCount; ++i)
        {
            // By instance ID as any component: the collider's wrapper may be of a base class.
            auto* collider = ostrel::As<Component>(LudexEngine::Object::FindObjectFromInstanceID(hits[i].m_Collider));
            if (!LudexEngine::Object::op_Implicit(collider))
                continue;
            RaycastResult result{};
            result.gameObject = collider->get_gameObject();
            result.module = this;
            result.distance = hits[i].m_Distance;
            result.worldPosition = hits[i].m_Point;
            result.worldNormal = hits[i].m_Normal;
            result.screenPosition = eventData->position;
            result.displayIndex = displayIndex;
            // The index continues from what is already in the shared list: with three earlier
            // results the first hit here gets 3. Skipped colliders leave no gap.
            result.index = float(results->get_Count());
            results->Add(result);
        }
    }

    // Works like the 3D cast but keeps hits in its own m_Hits array and leaves them in the order
    // the query gave them.
    void Physics2DRaycaster::RaycastImpl(PointerEventData* eventData, List<RaycastResult>* results)
    {
        Ray ray{};
        int32_t displayIndex = 0;
        float distance = 0.0f;
        if (!ComputeRayAndDistance(eventData, ray, displayIndex, distance))
            return;
        // Without the 2D physics assembly the cache holds no 2D queries, and nothing is hit.
        UI::ReflectionMethodsCache* cache = UI::ReflectionMethodsCache::GetInstance();
        int32_t hitCount = 0;
        if (m_MaxRayIntersections == 0)
        {
            if (cache->getRayIntersectionAll.Get() == nullptr)
                return;
            m_Hits = cache->getRayIntersectionAll->Invoke(ray, distance, get_finalEventMask());
            hitCount = m_Hits.Get() != nullptr ? int32_t(m_Hits->Length()) : 0;
        }
        else
        {
            if (cache->getRayIntersectionAllNonAlloc.Get() == nullptr)
                return;
            if (m_MaxRayIntersections != m_LastMaxRayIntersections || m_Hits.Get() == nullptr)
            {
                m_Hits = ostrel::Array<RaycastHit2D>::New(std::max(m_MaxRayIntersections, 0));
                // This field is inherited. It can be shared because this override replaces the
                // base cast, so one object does not run both.
                m_LastMaxRayIntersections = m_MaxRayIntersections;
            }
            hitCount = cache->getRayIntersectionAllNonAlloc->Invoke(ray, m_Hits, distance, get_finalEventMask());
            hitCount = std::min(hitCount, int32_t(m_Hits->Length()));
        }
        if (hitCount == 0)
            return;
        LudexEngine::Object* camera = get_eventCamera();
        // The camera is known to be live here, since ComputeRayAndDistance would have returned
        // false otherwise.
        const Vector3 cameraPosition = static_cast<Component*>(camera)->get_transform()->get_position();
        for (int32_t i = 0; i < hitCount; ++i)
        {
            RaycastHit2D& hit = (*m_Hits)[i];
            // By instance ID as any component: the collider's wrapper may be of a base class.
            auto* collider = ostrel::As<Component>(LudexEngine::Object::FindObjectFromInstanceID(hit.collider));
            if (!LudexEngine::Object::op_Implicit(collider))
                continue;
            GameObject* go = collider->get_gameObject();
            // Only a sprite renderer gives the hit sorting keys.
            SpriteRenderer* renderer = go->GetComponent<SpriteRenderer>();
            RaycastResult result{};
            result.gameObject = go;
            result.module = this;
            const Vector3 point{hit.point.x, hit.point.y, 0.0f};
            // 2D hits are placed at z = 0, so the depth difference is the camera's z alone. A
            // camera at (0, 0, -10) and a hit at (3, 4) give sqrt(9 + 16 + 100), about 11.18.
            const float dx = cameraPosition.x - point.x, dy = cameraPosition.y - point.y, dz = cameraPosition.z;
            result.distance = std::sqrt(dx * dx + dy * dy + dz * dz);
            result.worldPosition = point;
            result.worldNormal = Vector3{hit.normal.x, hit.normal.y, 0.0f};
            result.screenPosition = eventData->position;
            result.displayIndex = displayIndex;
            result.index = float(results->get_Count());
            // Without a live sprite renderer both sorting keys are 0.
            result.sortingLayer = LudexEngine::Object::op_Implicit(renderer) ? renderer->get_sortingLayerID() : 0;
            result.sortingOrder = LudexEngine::Object::op_Implicit(renderer) ? renderer->get_sortingOrder() : 0;
            result.depth = 0;
            results->Add(result);
        }
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::EventSystems::RaycasterBase, LudexEngine::EventSystems::UiBehaviour, Abstract)
{
    // Not serialized, as it is a cache that get_rootRaycaster can fill again.
    OSTREL_FIELD(m_RootRaycaster, Private | NotSerialized)
    OSTREL_ABSTRACT(Raycast)
    OSTREL_ABSTRACT(get_eventCamera)
    OSTREL_VIRTUAL(get_priority)
    UI_OBSOLETE("Please use sortOrderPriority and renderOrderPriority")
    OSTREL_VIRTUALS(get_sortOrderPriority, get_renderOrderPriority)
    OSTREL_METHODS(get_rootRaycaster, OnEnable, OnDisable, OnCanvasHierarchyChanged, OnTransformParentChanged)
    OSTREL_OVERRIDE(ToString)
}

// Abstract together with Sealed marks a static class: there are no instances, and the list lives
// in a static field.
OSTREL_CLASS(LudexEngine::EventSystems::RaycasterRegistry, System::Object, Abstract | Sealed)
{
    OSTREL_FIELD(s_Raycasters, Private)
    OSTREL_METHODS(AddRaycaster, RemoveRaycasters, GetRaycasters)
}

OSTREL_CLASS(LudexEngine::EventSystems::PhysicsRaycaster, LudexEngine::EventSystems::RaycasterBase)
{
    // The required Camera is what get_eventCamera looks for first on this object.
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent, attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::Camera>())
    OSTREL_FIELD(m_EventCamera, Private | NotSerialized)
    OSTREL_FIELD(m_EventMask, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MaxRayIntersections, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_LastMaxRayIntersections, Private | NotSerialized)
    OSTREL_FIELD(m_Hits3D, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_METHODS(get_depth, get_finalEventMask, get_eventMask, set_eventMask, get_maxRayIntersections,
        set_maxRayIntersections)
    OSTREL_METHOD(ComputeRayAndDistance, Protected)
    OSTREL_OVERRIDES(get_eventCamera, Raycast)
}

OSTREL_CLASS(LudexEngine::EventSystems::Physics2DRaycaster, LudexEngine::EventSystems::PhysicsRaycaster)
{
    OSTREL_ATTRIBUTE_INIT(LudexEngine::RequireComponent, attribute->m_Type0 = ostrel::TypeObjectOf<LudexEngine::Camera>())
    OSTREL_FIELD(m_Hits, Private | NotSerialized)
    OSTREL_CTOR()
    OSTREL_OVERRIDE(Raycast)
}
