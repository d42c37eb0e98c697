#include "Modules/Animation/Avatar.h"

#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"
#include "Runtime/GameObjects/GameObject.h"

LUDEX_IMPLEMENT_MODULE_CLASS(Avatar, NamedObject, 2008, "", "Animation")

Avatar::Avatar(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

Avatar::~Avatar()
{
    Release();
}

void Avatar::WillDestroy()
{
    m_Users.SendMessage(kOnDidModifyAvatar);
    m_Users.Clear();
    Super::WillDestroy();
}

void Avatar::Release()
{
    DestroyBuiltAvatarConstant(m_Built, m_Allocator);
    m_Built = BuiltAvatarConstant();
}

bool Avatar::Build(GameObject& root, const HumanDescription& description, bool humanoid)
{
    // The users drop the old constant before it goes.
    m_Users.SendMessage(kOnDidModifyAvatar);
    Release();
    m_Description = description;
    m_Built = AvatarBuilder::BuildAvatarConstantFromDescription(GetName(), description, humanoid, root, m_Allocator);
    if (m_Built.constant == nullptr)
        return false;
    // The node paths an optimized rig finds its exposed transforms by: each sits right under the root,
    // so its path is the node's name. The root's own entry never matches a child.
    kinetra::animation::AvatarConstant& constant = *m_Built.constant;
    const uint32_t nodeCount = constant.m_AvatarSkeleton.Get() != nullptr ? constant.m_AvatarSkeleton->m_NodeCount : 0;
    if (nodeCount != 0 && m_Built.skeletonNameIDArray != nullptr && m_Built.skeletonNameIDCount == nodeCount)
    {
        kinetra::CreateBlobArray(constant.m_AvatarNodeIDs, nodeCount, m_Allocator);
        for (uint32_t i = 0; i < constant.m_AvatarNodeIDs.count; ++i)
            constant.m_AvatarNodeIDs[i] = m_Built.skeletonNameIDArray[i];
    }
    return true;
}
