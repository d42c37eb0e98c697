// The component that makes a game object networked: here, the id it is known by.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkIds.h"

namespace LudexEngine::Networking
{
    struct NetworkIdentity : MonoBehaviour
    {
        NetworkObjectId m_ObjectId;

        // A new identity's id is NetworkObjectId.Zero.
        void _ctor() { m_ObjectId = NetworkObjectId::get_Zero(); }
        NetworkObjectId get_ObjectId() const { return m_ObjectId; }
        void SetObjectId(NetworkObjectId id) { m_ObjectId = id; }
    };
}
