// What the attempt's sources share.
#pragma once

#include "Game/Scripts/Attempt.h"
#include "Game/Scripts/GameLiterals.h"

namespace Game
{
    using LudexEngine::GameObject;
    using LudexEngine::Transform;
    using LudexEngine::Vector2;
    using LudexEngine::Vector3;
    using P2D::RigidbodyType2D;

    // Drops z, since the 2D physics calls take a Vector2.
    inline Vector2 XY(Vector3 v)
    {
        return Vector2{v.x, v.y};
    }

    // Goes by tag and not by layer. The component must not be null.
    inline bool HasGroundTag(LudexEngine::Component* component)
    {
        return component->CompareTag(Text::Str(GameLiterals::Tags::kGround));
    }
}
