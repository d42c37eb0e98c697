/*
 * Maintains the links on both sides of a controller. RegisterClipDependencies joins
 * m_ClipDependencies to the user lists of its clips, so a message a motion sends to its users
 * reaches this controller; NotifyUsers and NotifyListeners carry news onwards.
 */
#include "Modules/Animation/RuntimeAnimatorController.h"

#include "Modules/Animation/Motion.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeManager.h"

LUDEX_IMPLEMENT_MODULE_ABSTRACT_CLASS(RuntimeAnimatorController, NamedObject, 93, "", "Animation")

RuntimeAnimatorController::~RuntimeAnimatorController() {}

void RuntimeAnimatorController::WillDestroy()
{
    // Must come before m_Users is cleared, or the message would reach nobody.
    NotifyUsers();
    m_ClipDependencies.Clear();
    m_Users.Clear();
    NotifyListeners(2);
    m_Listeners.clear();
    Super::WillDestroy();
}

void RuntimeAnimatorController::RegisterClipDependencies()
{
    const ClipReferences clips = GetDependencyClips();
    m_ClipDependencies.Clear();
    m_ClipDependencies.Reserve(clips.size());
    // A clip whose ID finds no object is passed over, so linking it later takes another call.
    for (const PPtr<AnimationClip>& reference : clips)
        if (Object* object = Object::FindInstanceIDInMemory(reference.GetInstanceID(), false))
            if (Motion* motion = dynamic_ludex_cast<Motion>(object))
                m_ClipDependencies.AddList(motion->GetUsers());
}

void RuntimeAnimatorController::NotifyUsers()
{
    MessageArgument argument;
    m_Users.SendMessage(kOnDidModifyAnimatorController, argument);
}

void RuntimeAnimatorController::AddListener(ListenerCallback callback, void* userData)
{
    if (callback != nullptr)
        m_Listeners.emplace_back(callback, userData);
}

void RuntimeAnimatorController::NotifyListeners(int32_t event)
{
    // Copied so that a listener may register others during the pass.
    const std::vector<std::pair<ListenerCallback, void*>> listeners = m_Listeners;
    for (const auto& listener : listeners)
        listener.first(listener.second, event);
}
