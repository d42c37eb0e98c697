#include "Modules/Animation/RuntimeAnimatorController.h"

#include <algorithm>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"

LUDEX_IMPLEMENT_MODULE_ABSTRACT_CLASS(RuntimeAnimatorController, NamedObject, 93, "", "Animation")

RuntimeAnimatorController::~RuntimeAnimatorController() {}

void RuntimeAnimatorController::WillDestroy()
{
    NotifyUsers();
    m_Users.clear();
    NotifyListeners(2);
    m_Listeners.clear();
    Super::WillDestroy();
}

void RuntimeAnimatorController::AddUser(Object* user)
{
    if (user == nullptr)
        return;
    const int32_t id = user->GetInstanceID();
    if (std::find(m_Users.begin(), m_Users.end(), id) == m_Users.end())
        m_Users.push_back(id);
}

void RuntimeAnimatorController::RemoveUser(Object* user)
{
    if (user != nullptr)
        m_Users.erase(std::remove(m_Users.begin(), m_Users.end(), user->GetInstanceID()), m_Users.end());
}

void RuntimeAnimatorController::NotifyUsers()
{
    // A user may unregister while it is told: walk a copy.
    const std::vector<int32_t> users = m_Users;
    for (auto it = users.rbegin(); it != users.rend(); ++it)
    {
        Object* user = Object::FindInstanceIDInMemory(*it, false);
        if (user == nullptr)
            continue;
        MessageArgument argument;
        GetMessageHandler().SendMessage(user, kOnDidModifyAnimatorController, argument);
    }
}

void RuntimeAnimatorController::AddListener(ListenerCallback callback, void* userData)
{
    if (callback != nullptr)
        m_Listeners.emplace_back(callback, userData);
}

void RuntimeAnimatorController::NotifyListeners(int32_t event)
{
    const std::vector<std::pair<ListenerCallback, void*>> listeners = m_Listeners;
    for (const auto& listener : listeners)
        listener.first(listener.second, event);
}
