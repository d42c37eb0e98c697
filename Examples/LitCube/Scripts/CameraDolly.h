// The lit cube example's script ("LitCube.dll"): turns the camera around a point at the speed, keeping it at
// its distance and height and looking at the point.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.CoreModule/Vector.h"

namespace LitCube
{
    struct CameraDolly : LudexEngine::MonoBehaviour
    {
        // Degrees a second about the vertical through the point.
        float speed;
        float distance;
        float height;
        LudexEngine::Vector3 target;
        float angle;

        void _ctor();
        void Start();
        void Update();
        // At the angle's place, looking at the point.
        void Place();
    };
}
