/*
 * Helpers for destroying engine objects, for mapping pointer positions between displays, and for
 * reaching physics queries through delegates. The query cache is built on the first GetInstance
 * call, and its constructor binds a delegate for a query only when the physics assembly behind it
 * is loaded. Callers therefore have to test a delegate for null before they invoke it. The 3D
 * delegates bind directly to the physics functions, while the 2D ones go through small static
 * adapters that fill in the physics scene.
 */
#include "Managed/LudexEngine.UI/UiUtilities.h"

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.InputLegacyModule/Input.h"
#include "Managed/LudexEngine.UI/EngineQueries.h"
#include "Runtime/Scripting/Scripting.h"

namespace LudexEngine::UI
{
    void Misc::Destroy(LudexEngine::Object* obj)
    {
        if (!LudexEngine::Object::op_Implicit(obj))
            return;
        if (!Application::get_isPlaying())
        {
            LudexEngine::Object::DestroyImmediate(obj);
            return;
        }
        // The deferred destroy leaves the object in place for the rest of the frame, so it is
        // detached now and its old parent no longer counts it as a child. Passing true keeps its
        // world placement. Components and other objects that are not game objects skip this step.
        if (auto* go = ostrel::As<GameObject>(obj))
            go->get_transform()->SetParent(nullptr, true);
        LudexEngine::Object::Destroy(obj);
    }

    void Misc::DestroyImmediate(LudexEngine::Object* obj)
    {
        if (LudexEngine::Object::op_Implicit(obj))
            LudexEngine::Object::Destroy(obj);
    }

    // The pointer is mapped to a display with its position cut to whole pixels, so (3.9, 7.2) is
    // looked up as (3, 7). The z of the answer is the display index. For display 0 the event's own
    // position is returned with its fractions kept; for other displays it is the mapped position.
    bool MultipleDisplayUtilities::GetRelativeMousePositionForDrag(EventSystems::PointerEventData* eventData,
        Vector2* position)
    {
        const int32_t pressDisplay = eventData->pointerPressRaycast.displayIndex;
        const Vector3 relative = EventSystems::EngineQueries::RelativeMouseAt(
            Vector2{float(int32_t(eventData->position.x)), float(int32_t(eventData->position.y))});
        if (int32_t(relative.z) != pressDisplay)
            return false;
        *position = pressDisplay != 0 ? Vector2{relative.x, relative.y} : eventData->position;
        return true;
    }

    Vector2 MultipleDisplayUtilities::GetMousePositionRelativeToMainDisplayWindow()
    {
        const Vector3 p = InputLegacyModule::Input::get_mousePosition();
        Vector2 result{p.x, p.y};
        int32_t renderingWidth = 0, renderingHeight = 0, systemWidth = 0, systemHeight = 0;
        if (!EventSystems::EngineQueries::MainDisplaySizes(renderingWidth, renderingHeight, systemWidth, systemHeight))
            return result;
        // The y offset is applied when the two heights differ and the pointer lies outside the
        // rendering area. With a rendering size of 800 by 600 and a system height of 1080, a
        // pointer at y = -100 becomes -100 + 480 = 380, while one at y = 300 with x inside the
        // width stays as it is.
        if (renderingHeight != systemHeight &&
            (result.x < 0.0f || result.x > float(renderingWidth) || result.y < 0.0f ||
                result.y > float(renderingHeight)))
            result.y += float(systemHeight - renderingHeight);
        return result;
    }

    void ReflectionMethodsCache::_ctor()
    {
        // The 3D queries answer hit arrays of the 3D physics assembly's classes: without that
        // assembly loaded they stay unbound.
        if (::Scripting::FindClassInAssembly("LudexEngine.PhysicsModule.dll", "LudexEngine", "Physics") != nullptr)
        {
            using PhysicsModule::Physics;
            using RaycastFirst = bool (*)(Ray, PhysicsModule::RaycastHit&, float, int32_t);
            using RaycastAll = ostrel::Array<PhysicsModule::RaycastHit>* (*)(Ray, float, int32_t);
            // The static_cast picks the overload whose signature matches the delegate's Invoke.
            raycast3D = ostrel::NewDelegate<Raycast3DCallback, static_cast<RaycastFirst>(&Physics::Raycast)>();
            raycast3DAll = ostrel::NewDelegate<RaycastAllCallback, static_cast<RaycastAll>(&Physics::RaycastAll)>();
            using RaycastNonAlloc = int32_t (*)(Ray, ostrel::Array<PhysicsModule::RaycastHit>*, float, int32_t);
            getRaycastNonAlloc = ostrel::NewDelegate<GetRaycastNonAllocCallback,
                static_cast<RaycastNonAlloc>(&Physics::RaycastNonAlloc)>();
        }
        // Likewise the 2D queries without the 2D physics assembly.
        if (::Scripting::FindClassInAssembly("LudexEngine.Physics2DModule.dll", "LudexEngine", "Physics2D") == nullptr)
            return;
        // These bind to the adapters below, whose parameters match the delegates; the engine calls
        // behind two of them also want a scene and a split ray.
        raycast2D = ostrel::NewDelegate<Raycast2DCallback, &ReflectionMethodsCache::Raycast2D>();
        getRayIntersectionAll =
            ostrel::NewDelegate<GetRayIntersectionAllCallback, &ReflectionMethodsCache::GetRayIntersectionAll2D>();
        getRayIntersectionAllNonAlloc = ostrel::NewDelegate<GetRayIntersectionAllNonAllocCallback,
            &ReflectionMethodsCache::GetRayIntersectionNonAlloc2D>();
    }

    // The first call decides what is bound for good: later calls return the same object, so a
    // physics assembly loaded afterwards does not fill in its delegates.
    ReflectionMethodsCache* ReflectionMethodsCache::GetInstance()
    {
        if (s_ReflectionMethodsCache.Get() == nullptr)
            s_ReflectionMethodsCache = ostrel::New<ReflectionMethodsCache>();
        return s_ReflectionMethodsCache;
    }

    Physics2DModule::RaycastHit2D ReflectionMethodsCache::Raycast2D(Vector2 origin, Vector2 direction, float distance,
        int32_t layerMask)
    {
        return Physics2DModule::Physics2D::Raycast(origin, direction, distance, layerMask);
    }

    ostrel::Array<Physics2DModule::RaycastHit2D>* ReflectionMethodsCache::GetRayIntersectionAll2D(Ray ray,
        float distance, int32_t layerMask)
    {
        return Physics2DModule::Physics2D::GetRayIntersectionAll_Internal(Physics2DModule::PhysicsScene2D{0},
            ray.origin, ray.direction, distance, layerMask);
    }

    int32_t ReflectionMethodsCache::GetRayIntersectionNonAlloc2D(Ray ray,
        ostrel::Array<Physics2DModule::RaycastHit2D>* results, float distance, int32_t layerMask)
    {
        return Physics2DModule::PhysicsScene2D::GetRayIntersectionArray_Internal(Physics2DModule::PhysicsScene2D{0},
            ray.origin, ray.direction, distance, layerMask, results);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::UI::Misc, System::Object, Abstract | Sealed)
{
    // Abstract together with Sealed is how the runtime's metadata describes a static class.
    OSTREL_METHODS(Destroy, DestroyImmediate)
}

OSTREL_CLASS(LudexEngine::UI::MultipleDisplayUtilities, System::Object, Abstract | Sealed)
{
    OSTREL_METHODS(GetRelativeMousePositionForDrag, GetMousePositionRelativeToMainDisplayWindow)
}

OSTREL_CLASS(LudexEngine::UI::Raycast3DCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::UI::RaycastAllCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::UI::GetRaycastNonAllocCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::UI::Raycast2DCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::UI::GetRayIntersectionAllCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::UI::GetRayIntersectionAllNonAllocCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(LudexEngine::UI::ReflectionMethodsCache, System::Object)
{
    OSTREL_FIELD(s_ReflectionMethodsCache, Private)
    OSTREL_FIELDS(raycast3D, raycast3DAll, getRaycastNonAlloc, raycast2D, getRayIntersectionAll,
        getRayIntersectionAllNonAlloc)
    OSTREL_CTOR()
    OSTREL_METHODS(GetInstance, Raycast2D, GetRayIntersectionAll2D, GetRayIntersectionNonAlloc2D)
}
