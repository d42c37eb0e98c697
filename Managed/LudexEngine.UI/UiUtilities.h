// "LudexEngine.UI.dll", namespace LudexEngine.UI: small helpers several UI parts share. Destroying
// engine objects the UI way, pointer positions across displays, and the physics ray queries bound
// once (null where the query is not there).
#pragma once

#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.PhysicsModule/PhysicsModule.h"
#include "Managed/LudexEngine.UI/EventSystems.h"

namespace LudexEngine
{
    namespace UI
    {
        using ostrel::Ref;

        struct Misc : System::Object
        {
            // While playing, a game object leaves its parent first and goes at the end of the frame;
            // otherwise the object goes at once.
            static void Destroy(LudexEngine::Object* obj);
            // Destroys at the end of the frame, despite its name.
            static void DestroyImmediate(LudexEngine::Object* obj);
        };

        struct MultipleDisplayUtilities : System::Object
        {
            // False (position unchanged) while the pointer is on another display than the press.
            static bool GetRelativeMousePositionForDrag(EventSystems::PointerEventData* eventData, Vector2* position);
            static Vector2 GetMousePositionRelativeToMainDisplayWindow();
        };

        // The delegate types of the bound physics queries.
        struct Raycast3DCallback : System::MulticastDelegate
        {
            bool Invoke(Ray r, PhysicsModule::RaycastHit& hit, float f, int32_t i)
            {
                return ostrel::InvokeDelegate<bool, Ray, PhysicsModule::RaycastHit&, float, int32_t>(this, r, hit, f,
                    i);
            }
            OSTREL_DELEGATE_ASYNC
        };
        struct RaycastAllCallback : System::MulticastDelegate
        {
            ostrel::Array<PhysicsModule::RaycastHit>* Invoke(Ray r, float f, int32_t i)
            {
                return ostrel::InvokeDelegate<ostrel::Array<PhysicsModule::RaycastHit>*>(this, r, f, i);
            }
            OSTREL_DELEGATE_ASYNC
        };
        struct GetRaycastNonAllocCallback : System::MulticastDelegate
        {
            int32_t Invoke(Ray r, ostrel::Array<PhysicsModule::RaycastHit>* results, float f, int32_t i)
            {
                return ostrel::InvokeDelegate<int32_t>(this, r, results, f, i);
            }
            OSTREL_DELEGATE_ASYNC
        };
        struct Raycast2DCallback : System::MulticastDelegate
        {
            Physics2DModule::RaycastHit2D Invoke(Vector2 p1, Vector2 p2, float f, int32_t i)
            {
                return ostrel::InvokeDelegate<Physics2DModule::RaycastHit2D>(this, p1, p2, f, i);
            }
            OSTREL_DELEGATE_ASYNC
        };
        struct GetRayIntersectionAllCallback : System::MulticastDelegate
        {
            ostrel::Array<Physics2DModule::RaycastHit2D>* Invoke(Ray r, float f, int32_t i)
            {
                return ostrel::InvokeDelegate<ostrel::Array<Physics2DModule::RaycastHit2D>*>(this, r, f, i);
            }
            OSTREL_DELEGATE_ASYNC
        };
        struct GetRayIntersectionAllNonAllocCallback : System::MulticastDelegate
        {
            int32_t Invoke(Ray r, ostrel::Array<Physics2DModule::RaycastHit2D>* results, float f, int32_t i)
            {
                return ostrel::InvokeDelegate<int32_t>(this, r, results, f, i);
            }
            OSTREL_DELEGATE_ASYNC
        };

        // The physics ray queries the UI raycasts with, bound once.
        struct ReflectionMethodsCache : System::Object
        {
            static inline Ref<ReflectionMethodsCache> s_ReflectionMethodsCache;

            Ref<Raycast3DCallback> raycast3D;
            Ref<RaycastAllCallback> raycast3DAll;
            Ref<GetRaycastNonAllocCallback> getRaycastNonAlloc;
            Ref<Raycast2DCallback> raycast2D;
            Ref<GetRayIntersectionAllCallback> getRayIntersectionAll;
            Ref<GetRayIntersectionAllNonAllocCallback> getRayIntersectionAllNonAlloc;

            void _ctor();
            static ReflectionMethodsCache* GetInstance();

            static Physics2DModule::RaycastHit2D Raycast2D(Vector2 origin, Vector2 direction, float distance,
                int32_t layerMask);
            static ostrel::Array<Physics2DModule::RaycastHit2D>* GetRayIntersectionAll2D(Ray ray, float distance,
                int32_t layerMask);
            static int32_t GetRayIntersectionNonAlloc2D(Ray ray, ostrel::Array<Physics2DModule::RaycastHit2D>* results,
                float distance, int32_t layerMask);
        };
    }
}
