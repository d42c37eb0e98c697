// The renderer component as far as the object model needs it: the transform it is placed by and
// its cached transform information (world matrix and local bounds). Drawing comes later.
#pragma once

#include "Runtime/GameObjects/Component.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

class Transform;

struct TransformInfo
{
    Matrix4x4f worldMatrix;
    // Centre and extents in the renderer's local space; zero extents mean no bounds.
    AABB localAABB;
};

class Renderer : public Component
{
    LUDEX_DECLARE_OBJECT(Renderer, Component)
public:
    Renderer(MemLabelId label, ObjectCreationMode mode);
    ~Renderer() override;

    // The transform against which the transform information is held: the game object's.
    Transform& GetTransform() const;
    // Brings the cached information up to date and returns it.
    const TransformInfo& GetTransformInfo();

protected:
    virtual AABB ComputeLocalAABB() const { return AABB(); }

private:
    TransformInfo m_TransformInfo;
};
