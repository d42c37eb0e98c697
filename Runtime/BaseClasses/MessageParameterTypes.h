// Types that message parameters name. Only their descriptors are used here, so they need not be
// complete; classes whose modules are not built keep unregistered descriptors.
#pragma once

#include "Runtime/BaseClasses/ClassDescriptor.h"

struct Vector3f;
class Polygon2D;
struct AudioMixerLiveUpdateBool;
struct AudioMixerLiveUpdateFloat;
struct Collision;
struct Collision2D;
struct MonoObject;
struct RootMotionData;

class GameObject;
namespace Ludex
{
    class Component;
}
using Ludex::Component;
class Collider;
class Collider2D;
class Joint2D;
class Mesh;
class AnimationClip;
class CompositeCollider2D;
class Tilemap;
struct SpriteTilingProperty;
struct ControllerColliderHit;
