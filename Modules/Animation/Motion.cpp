#include "Modules/Animation/Motion.h"

#include <algorithm>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeManager.h"

LUDEX_IMPLEMENT_MODULE_ABSTRACT_CLASS(Motion, NamedObject, 207, "", "Animation")

Motion::~Motion() {}

void Motion::WillDestroy()
{
    m_Users.clear();
    InvokeChangeCallbacks(2);
    m_ChangeCallbacks.clear();
    Super::WillDestroy();
}

void Motion::AddUser(Object* user)
{
    if (user == nullptr)
        return;
    const int32_t id = user->GetInstanceID();
    if (std::find(m_Users.begin(), m_Users.end(), id) == m_Users.end())
        m_Users.push_back(id);
}

void Motion::RemoveUser(Object* user)
{
    if (user != nullptr)
        m_Users.erase(std::remove(m_Users.begin(), m_Users.end(), user->GetInstanceID()), m_Users.end());
}

void Motion::SendMessageToUsers(const MessageIdentifier& message, MessageArgument& argument)
{
    // A user may unregister while it is told: walk a copy.
    const std::vector<int32_t> users = m_Users;
    for (int32_t id : users)
        if (Object* user = Object::FindInstanceIDInMemory(id, false))
            GetMessageHandler().SendMessage(user, message, argument);
}

void Motion::AddChangeCallback(ChangeCallback callback, void* userData)
{
    if (callback != nullptr)
        m_ChangeCallbacks.emplace_back(callback, userData);
}

void Motion::RemoveChangeCallback(ChangeCallback callback, void* userData)
{
    m_ChangeCallbacks.erase(
        std::remove(m_ChangeCallbacks.begin(), m_ChangeCallbacks.end(), std::make_pair(callback, userData)),
        m_ChangeCallbacks.end());
}

void Motion::InvokeChangeCallbacks(int32_t event)
{
    const std::vector<std::pair<ChangeCallback, void*>> callbacks = m_ChangeCallbacks;
    for (const auto& callback : callbacks)
        callback.first(callback.second, event);
}
