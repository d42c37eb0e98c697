// A connection's or the client scene's record of one player slot.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"

namespace LudexEngine::Networking
{
    struct PlayerController : System::Object
    {
        int16_t PlayerControllerId;
        ostrel::Ref<NetworkIdentity> Identity;
        ostrel::Ref<LudexEngine::GameObject> GameObject;

        // An empty record: id -1, no identity, no game object.
        void _ctor();
        // The game object must be present; its NetworkIdentity (or none) is looked up.
        void _ctor(LudexEngine::GameObject* gameObject, int16_t playerControllerId);
        bool get_IsValid() const { return PlayerControllerId != -1; }
        System::String* ToStringImpl();
        System::String* ToString() { return ToStringImpl(); }
    };
}
