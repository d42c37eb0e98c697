// Base of the clips animators play: the objects that use the motion and are told when it changes,
// the change callbacks, and the queries of an animation's length, speed and kind.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectLinkList.h"
#include "Runtime/Math/Vector3.h"

class Motion : public NamedObject
{
    LUDEX_DECLARE_OBJECT(Motion, NamedObject)
public:
    typedef void (*ChangeCallback)(void* userData, int32_t event);

    Motion(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode), m_Users(this) {}
    ~Motion() override;

    // Empties the user list, then calls the change callbacks with event 2 and clears them.
    void WillDestroy() override;

    virtual float GetAverageDuration() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetApparentSpeed() const = 0;
    virtual bool IsHumanMotion() const = 0;
    virtual bool IsLooping() const = 0;
    // A new array the caller owns.
    virtual std::vector<int32_t> CollectAnimationClips() const = 0;
    virtual bool IsLegacy() const = 0;
    // Links the given list with the motion's users; it is told of changes until either side clears.
    virtual void AddObjectUser(ObjectLinkList& userList);

    ObjectLinkList& GetUsers() { return m_Users; }
    size_t GetUserCount() const { return m_Users.size(); }
    // Sends the message to the owner of every linked list, the most recently linked first.
    void SendMessageToUsers(const MessageIdentifier& message, MessageArgument& argument);

    void AddChangeCallback(ChangeCallback callback, void* userData);
    void RemoveChangeCallback(ChangeCallback callback, void* userData);
    void InvokeChangeCallbacks(int32_t event);

private:
    ObjectLinkList m_Users;
    std::vector<std::pair<ChangeCallback, void*>> m_ChangeCallbacks;
};
