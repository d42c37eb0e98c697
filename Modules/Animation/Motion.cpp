/*
 * Connects a motion to whatever uses it and passes changes on along two separate routes: messages
 * go through m_Users, while plain functions are called from a list of function and user data
 * pairs.
 */
#include "Modules/Animation/Motion.h"

#include <algorithm>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeManager.h"

LUDEX_IMPLEMENT_MODULE_ABSTRACT_CLASS(Motion, NamedObject, 207, "", "Animation")

Motion::~Motion() {}

void Motion::WillDestroy()
{
    m_Users.Clear();
    InvokeChangeCallbacks(2);
    m_ChangeCallbacks.clear();
    Super::WillDestroy();
}

void Motion::AddObjectUser(ObjectLinkList& userList)
{
    m_Users.AddList(userList);
}

void Motion::SendMessageToUsers(const MessageIdentifier& message, MessageArgument& argument)
{
    m_Users.SendMessage(message, argument);
}

void Motion::AddChangeCallback(ChangeCallback callback, void* userData)
{
    if (callback != nullptr)
        m_ChangeCallbacks.emplace_back(callback, userData);
}

void Motion::RemoveChangeCallback(ChangeCallback callback, void* userData)
{
    // Erases each entry that matches in both parts, so a pair added twice goes in one call.
    m_ChangeCallbacks.erase(
        std::remove(m_ChangeCallbacks.begin(), m_ChangeCallbacks.end(), std::make_pair(callback, userData)),
        m_ChangeCallbacks.end());
}

void Motion::InvokeChangeCallbacks(int32_t event)
{
    // Loops over a copy, so a callback can add or remove entries without invalidating the
    // iteration.
    const std::vector<std::pair<ChangeCallback, void*>> callbacks = m_ChangeCallbacks;
    for (const auto& callback : callbacks)
        callback.first(callback.second, event);
}
