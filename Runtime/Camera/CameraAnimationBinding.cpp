#include "Runtime/Camera/CameraAnimationBinding.h"

#include "Modules/Animation/Public/AnimationModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/Camera/Camera.h"

namespace
{
    GenericPropertyBindingT<16>* s_CameraBinding = nullptr;

    Camera& AsCamera(Object& o)
    {
        return static_cast<Camera&>(o);
    }

    float GetFieldOfView(Object& o)
    {
        return AsCamera(o).GetFieldOfViewForAnimation();
    }

    void SetFieldOfView(Object& o, float value)
    {
        AsCamera(o).SetFieldOfViewUnlessPhysical(value);
    }

    float GetFocalLength(Object& o)
    {
        return AsCamera(o).GetFocalLength();
    }

    void SetFocalLength(Object& o, float value)
    {
        Camera& camera = AsCamera(o);
        if (camera.GetFocalLength() != value)
            camera.SetFocalLength(value);
    }
}

void InitializeCameraAnimationBinding()
{
    IAnimation& animation = GetAnimationModule();
    if (!animation.IsRegistered())
        return;
    if (s_CameraBinding == nullptr)
    {
        s_CameraBinding = LUDEX_NEW(GenericPropertyBindingT<16>, kMemAnimation)();
        s_CameraBinding->Register("field of view", TypeOf<float>(), &GetFieldOfView, &SetFieldOfView, 0);
        s_CameraBinding->Register("m_FocalLength", TypeOf<float>(), &GetFocalLength, &SetFocalLength, 0);
    }
    animation.RegisterAnimationBinding(TypeOf<Camera>(), kCameraAnimationBindingType, s_CameraBinding);
}

void CleanupCameraAnimationBinding()
{
    LUDEX_DELETE(s_CameraBinding, kMemAnimation);
    s_CameraBinding = nullptr;
}

GenericPropertyBindingT<16>* GetCameraAnimationBinding()
{
    return s_CameraBinding;
}
