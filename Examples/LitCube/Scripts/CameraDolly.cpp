/*
 * Advances one angle by frame time and derives the camera's whole pose from it and the other
 * fields, so no frame builds on the last position.
 */
#include "Examples/LitCube/Scripts/CameraDolly.h"

#include <cmath>

#include "Managed/LudexEngine.CoreModule/Application.h"
#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"

namespace LitCube
{
    void CameraDolly::_ctor()
    {
        speed = 12.0f;
        distance = 5.0f;
        height = 2.0f;
        target = LudexEngine::Vector3{0.0f, 0.8f, 0.0f};
        angle = 0.0f;
    }

    void CameraDolly::Start()
    {
        // Drops any angle set earlier, so the circle starts on the target's -z side.
        angle = 0.0f;
        Place();
        // The lit cube run test expects this exact text once in the log.
        LudexEngine::Debug::Log(ostrel::NewString("LitCube: the camera circles the cube"));
    }

    void CameraDolly::Update()
    {
        // At 12 degrees a second a full circle takes 30 s, whatever the frame rate.
        angle += speed * LudexEngine::Time::get_deltaTime();
        Place();
    }

    void CameraDolly::Place()
    {
        // With the constructor's values, angle 0 gives position (0, 2.8, -5) and angle 90 gives
        // (-5, 2.8, 0).
        const float radians = angle * 3.14159265f / 180.0f;
        LudexEngine::Transform* transform = get_transform();
        transform->set_position(LudexEngine::Vector3{target.x - distance * std::sin(radians), target.y + height,
            target.z - distance * std::cos(radians)});
        // Comes after the move, because the direction to the target depends on the new position.
        transform->LookAt(target);
    }
}

OSTREL_NAMESPACE(LitCube, "LitCube.dll")

OSTREL_CLASS(LitCube::CameraDolly, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELDS(speed, distance, height, target, angle)
    OSTREL_CTOR()
    OSTREL_METHODS(Start, Update)
}
