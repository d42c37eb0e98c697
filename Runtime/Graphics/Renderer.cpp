#include "Runtime/Graphics/Renderer.h"

#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"
#include "Runtime/Transform/Transform.h"

LUDEX_IMPLEMENT_ABSTRACT_CLASS(Renderer, Component, 25, "")

Renderer::Renderer(MemLabelId label, ObjectCreationMode mode) : Component(label, mode)
{
    m_TransformInfo.worldMatrix.SetIdentity();
}

Renderer::~Renderer() {}

Transform& Renderer::GetTransform() const
{
    return *GetGameObject().QueryTransform();
}

const TransformInfo& Renderer::GetTransformInfo()
{
    m_TransformInfo.worldMatrix = GetTransform().GetLocalToWorldMatrix();
    m_TransformInfo.localAABB = ComputeLocalAABB();
    return m_TransformInfo;
}
