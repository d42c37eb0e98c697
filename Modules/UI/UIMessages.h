// Message sending over a game object and all its descendants.
#pragma once

class GameObject;
class MessageIdentifier;

namespace UI
{
    // Sends the message (no argument) to the game object, then depth first to every descendant.
    void SendMessageToHierarchy(GameObject& root, const MessageIdentifier& message);
}
