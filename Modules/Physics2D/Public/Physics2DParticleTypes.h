// The records particle systems exchange with 2D physics: particles four to a block, the query's
// parameters, and the collisions, forces and trigger flags that come back.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"

class Rigidbody2D;

// Four particles: index, positions before and after the step, radius.
struct ParticleBlock2D
{
    int32_t index[4];
    float startX[4], startY[4], startZ[4];
    float endX[4], endY[4], endZ[4];
    float radius[4];
};

struct ParticleCollisionParameters2D
{
    int32_t layerMask = -1;
    int32_t maxCandidateShapes = 256;
    float colliderForce = 0.0f;
    bool collideWithDynamic = true;
    bool multiplyBySize = false;
    bool multiplyBySpeed = false;
    bool multiplyByAngle = false;
};

// The first collider a particle hits in the step.
struct ParticleCollision2D
{
    int32_t particleIndex;
    Vector3f start;
    // Unit direction of motion, zero for a particle that did not move.
    Vector3f direction;
    // From the collider towards the particle.
    Vector3f normal;
    Vector3f point;
    int32_t colliderInstanceID;
    // The collider's Rigidbody2D, or the collider itself when it has none.
    int32_t rigidbodyInstanceID;
};

struct ParticleForce2D
{
    Vector3f force;
    Vector3f point;
    Rigidbody2D* rigidbody;
};

// Four particles for the trigger test: positions before and after, and a flag set on a touch.
struct ParticleTriggerBlock2D
{
    float startX[4], startY[4];
    float endX[4], endY[4];
    int32_t inside[4];
};
