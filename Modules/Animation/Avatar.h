// The rig an animator poses: an avatar constant built at run time from a human description and the
// transform hierarchy it describes, and the animators that use it. It has no stored form; its constant
// carries the node paths an optimized rig's exposed transforms are found by.
#pragma once

#include <cstdint>

#include "Modules/Animation/AvatarBuilder.h"
#include "Modules/Animation/kinetra/memory/Allocators.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectLinkList.h"

class Avatar : public NamedObject
{
    LUDEX_DECLARE_OBJECT(Avatar, NamedObject)
public:
    Avatar(MemLabelId label, ObjectCreationMode mode);
    ~Avatar() override;

    void WillDestroy() override;

    // Builds the constant from the transforms under root as the description maps them (a humanoid, or a
    // generic rig with the description's root-motion transform) and tells the users. When the hierarchy
    // does not fit the description the reason is logged, the avatar keeps no constant and false is
    // returned.
    bool Build(GameObject& root, const HumanDescription& description, bool humanoid);

    const kinetra::animation::AvatarConstant* GetAvatarConstant() const { return m_Built.constant; }
    bool IsValid() const { return m_Built.constant != nullptr; }
    bool IsHuman() const { return m_Built.constant != nullptr && m_Built.constant->IsHuman(); }
    const HumanDescription& GetHumanDescription() const { return m_Description; }
    // The CRC-32 of each avatar node's own name.
    const uint32_t* GetSkeletonNameIDs() const { return m_Built.skeletonNameIDArray; }
    uint32_t GetSkeletonNameIDCount() const { return m_Built.skeletonNameIDCount; }

    // Linked lists hear "OnDidModifyAvatar" when the constant changes or the avatar goes.
    ObjectLinkList& GetUsers() { return m_Users; }

private:
    void Release();

    HumanDescription m_Description;
    kinetra::memory::HeapAllocator m_Allocator{kMemAnimation};
    BuiltAvatarConstant m_Built;
    ObjectLinkList m_Users{this};
};
