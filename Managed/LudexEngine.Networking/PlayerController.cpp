// The player record's construction and text form.
#include "Managed/LudexEngine.Networking/PlayerController.h"

#include <string>

#include "Managed/LudexEngine.Networking/LogFilter.h"

namespace LudexEngine::Networking
{
    // Builds the record of one player slot, empty or for a game object, and describes it as text.
    // The constructor that takes an object looks the identity up once and keeps it, so an identity
    // added to the object later is not picked up.
    void PlayerController::_ctor()
    {
        PlayerControllerId = -1;
    }

    void PlayerController::_ctor(LudexEngine::GameObject* gameObject, int16_t playerControllerId)
    {
        if (gameObject == nullptr)
            ostrel::ThrowNew("System", "ArgumentNullException", "PlayerController: the game object is null");
        GameObject = gameObject;
        Identity = gameObject->GetComponent<NetworkIdentity>();
        PlayerControllerId = playerControllerId;
    }

    System::String* PlayerController::ToStringImpl()
    {
        const char* kAbsent = "null";
        std::string text = "ID=" + std::to_string(PlayerControllerId) + " NetworkIdentity NetID=";
        // Either reference may be absent: a record from the empty constructor reads "ID=-1
        // NetworkIdentity NetID=null Player=null".
        text += Identity ? std::to_string(Identity->get_ObjectId().m_Value) : kAbsent;
        text += " Player=";
        text += GameObject ? NetTextOf(GameObject->get_name()) : kAbsent;
        return ostrel::NewString(text.c_str());
    }
}

OSTREL_CLASS(LudexEngine::Networking::PlayerController, System::Object)
{
    OSTREL_FIELDS(PlayerControllerId, Identity, GameObject)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(LudexEngine::GameObject*, int16_t))
    OSTREL_METHODS(get_IsValid)
    OSTREL_OVERRIDE(ToString)
}
