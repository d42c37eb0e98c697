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
    return m_Built.constant != nullptr;
}
