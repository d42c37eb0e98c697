#include "Managed/LudexEngine.Networking/NetworkAnimator.h"

#include <cstdio>
#include <string>

#include "Managed/LudexEngine.CoreModule/Logging.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/NetworkTransport.h"

namespace LudexEngine::Networking
{
    using AnimationModule::Animator;
    using AnimationModule::AnimatorControllerParameter;

    namespace
    {
        constexpr int32_t kAnimatorFloat = 1;
        constexpr int32_t kAnimatorInteger = 3;
        constexpr int32_t kAnimatorBool = 4;

        template<typename T>
        T* SharedAnimationMessage(ostrel::Ref<T>& message)
        {
            if (message.Get() == nullptr)
                message = ostrel::New<T>();
            return message;
        }

        // Reads the body into the shared message and finds the object's first animator; none when
        // either is missing.
        template<typename T>
        NetworkAnimator* ReceiveAnimationMessage(NetworkMessage* message, ostrel::Ref<T>& shared, bool server, T*& read)
        {
            read = SharedAnimationMessage(shared);
            message->ReadMessage(read);
            GameObject* gameObject = server
                ? NetworkServer::FindServerObject(read->ObjectId)
                : ClientScene::FindClientObject(read->ObjectId);
            if (!Object::op_Implicit(gameObject))
                return nullptr;
            NetworkAnimator* animator = gameObject->GetComponent<NetworkAnimator>();
            return Object::op_Implicit(animator) ? animator : nullptr;
        }

        void LogAnimationReceived(const char* kind, NetworkObjectId id, NetworkMessage* message)
        {
            if (LogFilter::get_DeveloperOn())
                NetLogLine("Received %s for object %u from connection %d", kind, id.m_Value,
                    message->Connection.Get() == nullptr ? -1 : message->Connection->ConnectionId);
        }
    }

    void NetworkAnimator::set_SyncedAnimator(Animator* value)
    {
        m_SyncedAnimator = value;
        ClearParameterMask();
    }

    void NetworkAnimator::SetParameterSent(int32_t index, bool on)
    {
        const uint32_t bit = 1u << (uint32_t(index) % 32u);
        m_ParameterSendMask = on ? (m_ParameterSendMask | bit) : (m_ParameterSendMask & ~bit);
    }

    bool NetworkAnimator::IsParameterSent(int32_t index)
    {
        return (m_ParameterSendMask & (1u << (uint32_t(index) % 32u))) != 0;
    }

    void NetworkAnimator::ClearParameterMask()
    {
        Debug::Log(ostrel::NewString("NetworkAnimator parameter mask cleared"));
        m_ParameterSendMask = 0;
    }

    System::String* NetworkAnimator::GetParameterTrace(int32_t index)
    {
        if (m_ParameterTraces.Get() == nullptr || index < 0 || index >= kTracedParameters)
            return nullptr;
        return (*m_ParameterTraces)[index];
    }

    void NetworkAnimator::Trace(int32_t index, bool sent, AnimatorControllerParameter* parameter, const char* value)
    {
        if (index >= kTracedParameters)
            return;
        if (m_ParameterTraces.Get() == nullptr)
            m_ParameterTraces = ostrel::Array<ostrel::Ref<System::String>>::New(kTracedParameters);
        const std::string text = std::string(sent ? "Sent: " : "Recv: ") + NetTextOf(parameter->get_name()) + ": " +
            value;
        (*m_ParameterTraces)[index] = ostrel::NewString(text.c_str());
    }

    // ---- Parameter blocks ----

    void NetworkAnimator::WriteParameters(NetworkWriter* writer, bool masked)
    {
        ostrel::Array<AnimatorControllerParameter*>* parameters = m_SyncedAnimator->get_parameters();
        for (int32_t i = 0; parameters != nullptr && i < int32_t(parameters->Length()); ++i)
        {
            if (masked && !IsParameterSent(i))
                continue;
            AnimatorControllerParameter* parameter = (*parameters)[i];
            const int32_t hash = parameter->get_nameHash();
            char value[32];
            switch (parameter->get_type())
            {
                case kAnimatorInteger:
                {
                    const int32_t number = m_SyncedAnimator->GetInteger(hash);
                    writer->WritePackedUInt32(uint32_t(number));
                    std::snprintf(value, sizeof(value), "%d", number);
                    break;
                }
                case kAnimatorFloat:
                {
                    const float number = m_SyncedAnimator->GetFloat(hash);
                    writer->WriteSingle(number);
                    std::snprintf(value, sizeof(value), "%g", double(number));
                    break;
                }
                case kAnimatorBool:
                {
                    const bool flag = m_SyncedAnimator->GetBool(hash);
                    writer->WriteBoolean(flag);
                    std::snprintf(value, sizeof(value), "%s", flag ? "True" : "False");
                    break;
                }
                default: continue;
            }
            Trace(i, true, parameter, value);
        }
    }

    void NetworkAnimator::ReadParameters(NetworkReader* reader, bool masked)
    {
        ostrel::Array<AnimatorControllerParameter*>* parameters = m_SyncedAnimator->get_parameters();
        for (int32_t i = 0; parameters != nullptr && i < int32_t(parameters->Length()); ++i)
        {
            if (masked && !IsParameterSent(i))
                continue;
            AnimatorControllerParameter* parameter = (*parameters)[i];
            const int32_t hash = parameter->get_nameHash();
            char value[32];
            switch (parameter->get_type())
            {
                case kAnimatorInteger:
                {
                    const int32_t number = int32_t(reader->ReadPackedUInt32());
                    m_SyncedAnimator->SetInteger(hash, number);
                    std::snprintf(value, sizeof(value), "%d", number);
                    break;
                }
                case kAnimatorFloat:
                {
                    const float number = reader->ReadSingle();
                    m_SyncedAnimator->SetFloat(hash, number);
                    std::snprintf(value, sizeof(value), "%g", double(number));
                    break;
                }
                case kAnimatorBool:
                {
                    const bool flag = reader->ReadBoolean();
                    m_SyncedAnimator->SetBool(hash, flag);
                    std::snprintf(value, sizeof(value), "%s", flag ? "True" : "False");
                    break;
                }
                default: continue;
            }
            Trace(i, false, parameter, value);
        }
    }

    ByteArray* NetworkAnimator::ParameterBytes(bool masked)
    {
        if (m_ParameterWriter.Get() == nullptr)
            m_ParameterWriter = ostrel::New<NetworkWriter>();
        m_ParameterWriter->Rewind();
        WriteParameters(m_ParameterWriter, masked);
        return m_ParameterWriter->ToArray();
    }

    // ---- Sending ----

    bool NetworkAnimator::MaySendAnimation()
    {
        if (get_IsServer())
        {
            if (!get_LocalPlayerAuthority())
                return true;
            NetworkIdentity* identity = get_Identity();
            if (Object::op_Implicit(identity) && identity->get_ClientAuthorityOwner() == nullptr)
                return true;
        }
        return get_HasAuthority();
    }

    void NetworkAnimator::FixedUpdate()
    {
        if (!Object::op_Implicit(m_SyncedAnimator) || !MaySendAnimation())
            return;
        if (m_ParameterWriter.Get() == nullptr)
            m_ParameterWriter = ostrel::New<NetworkWriter>();
        SendParametersIfDue();
        int32_t stateHash = 0;
        float normalizedTime = 0;
        if (!DetectStateChange(stateHash, normalizedTime))
            return;
        AnimationMessage* message = ostrel::New<AnimationMessage>();
        message->ObjectId = get_ObjectId();
        message->StateHash = stateHash;
        message->NormalizedTime = normalizedTime;
        message->Parameters = ParameterBytes(false);
        SendAnimationMessage(NetworkMessageType::Animation, message);
    }

    bool NetworkAnimator::DetectStateChange(int32_t& stateHash, float& normalizedTime)
    {
        stateHash = 0;
        normalizedTime = 0;
        if (m_SyncedAnimator->IsInTransition(0))
        {
            const int32_t transition = m_SyncedAnimator->GetAnimatorTransitionInfo(0).get_fullPathHash();
            if (transition == m_CurrentTransitionHash)
                return false;
            m_CurrentStateHash = 0;
            m_CurrentTransitionHash = transition;
            return true;
        }
        const AnimationModule::AnimatorStateInfo state = m_SyncedAnimator->GetCurrentAnimatorStateInfo(0);
        if (state.get_fullPathHash() == m_CurrentStateHash)
            return false;
        // A state entered straight from another state is announced so that receivers play it.
        if (m_CurrentStateHash != 0)
        {
            stateHash = state.get_fullPathHash();
            normalizedTime = state.get_normalizedTime();
        }
        m_CurrentTransitionHash = 0;
        m_CurrentStateHash = state.get_fullPathHash();
        return true;
    }

    void NetworkAnimator::SendParametersIfDue()
    {
        const float now = NetworkEnvironment::GameTime();
        const float interval = GetSendInterval();
        if (!MaySendAnimation() || interval == 0 || !(m_NextParameterSendTime < now))
            return;
        m_NextParameterSendTime = now + interval;
        AnimationParametersMessage* message = ostrel::New<AnimationParametersMessage>();
        message->ObjectId = get_ObjectId();
        message->Parameters = ParameterBytes(true);
        SendAnimationMessage(NetworkMessageType::AnimationParameters, message);
    }

    void NetworkAnimator::SendAnimationMessage(int16_t messageType, MessageBase* message)
    {
        if (get_IsServer())
        {
            NetworkServer::SendToReadyObservers(get_gameObject(), messageType, message);
            return;
        }
        if (NetworkConnection* connection = ClientScene::get_readyServerConnection())
            connection->Send(messageType, message);
    }

    void NetworkAnimator::SendTrigger(System::String* name)
    {
        SendTrigger(Animator::StringToHash(name));
    }

    void NetworkAnimator::SendTrigger(int32_t hash)
    {
        AnimationTriggerMessage* message = ostrel::New<AnimationTriggerMessage>();
        message->ObjectId = get_ObjectId();
        message->TriggerHash = hash;
        if (get_HasAuthority() && get_LocalPlayerAuthority())
        {
            NetworkConnection* connection = ClientScene::get_readyServerConnection();
            if (NetworkClient::get_AllClients()->get_Count() > 0 && connection != nullptr)
                connection->Send(int16_t(NetworkMessageType::AnimationTrigger), message);
        }
        else if (get_IsServer() && !get_LocalPlayerAuthority())
            NetworkServer::SendToReadyObservers(get_gameObject(), NetworkMessageType::AnimationTrigger, message);
    }

    // ---- The identity's state ----

    bool NetworkAnimator::SerializeStateImpl(NetworkWriter* writer, bool initialState)
    {
        if (!initialState || !Object::op_Implicit(m_SyncedAnimator))
            return false;
        const AnimationModule::AnimatorStateInfo state = m_SyncedAnimator->IsInTransition(0)
            ? m_SyncedAnimator->GetNextAnimatorStateInfo(0)
            : m_SyncedAnimator->GetCurrentAnimatorStateInfo(0);
        writer->WriteInt32(state.get_fullPathHash());
        writer->WriteSingle(state.get_normalizedTime());
        WriteParameters(writer, false);
        return true;
    }

    void NetworkAnimator::DeserializeStateImpl(NetworkReader* reader, bool initialState)
    {
        if (!initialState || !Object::op_Implicit(m_SyncedAnimator))
            return;
        const int32_t hash = reader->ReadInt32();
        const float normalizedTime = reader->ReadSingle();
        ReadParameters(reader, false);
        m_SyncedAnimator->Play(hash, 0, normalizedTime);
    }

    // ---- Receiving ----

    void NetworkAnimator::ApplyStateMessage(AnimationMessage* message)
    {
        if (get_HasAuthority() || !Object::op_Implicit(m_SyncedAnimator))
            return;
        if (message->StateHash != 0)
            m_SyncedAnimator->Play(message->StateHash, 0, message->NormalizedTime);
        ReadParameters(ostrel::New<NetworkReader>(message->Parameters.Get()), false);
    }

    void NetworkAnimator::ApplyParametersMessage(AnimationParametersMessage* message)
    {
        if (get_HasAuthority() || !Object::op_Implicit(m_SyncedAnimator))
            return;
        ReadParameters(ostrel::New<NetworkReader>(message->Parameters.Get()), true);
    }

    void NetworkAnimator::ApplyTrigger(int32_t hash)
    {
        if (Object::op_Implicit(m_SyncedAnimator))
            m_SyncedAnimator->SetTrigger(hash);
    }

    void NetworkAnimator::ServerStateHandler(NetworkMessage* message)
    {
        AnimationMessage* read = nullptr;
        NetworkAnimator* animator = ReceiveAnimationMessage(message, s_AnimationMessage, true, read);
        if (animator == nullptr)
            return;
        LogAnimationReceived("an animation state", read->ObjectId, message);
        animator->ApplyStateMessage(read);
        NetworkServer::SendToReadyObservers(animator->get_gameObject(), NetworkMessageType::Animation, read);
    }

    void NetworkAnimator::ServerParametersHandler(NetworkMessage* message)
    {
        AnimationParametersMessage* read = nullptr;
        NetworkAnimator* animator = ReceiveAnimationMessage(message, s_ParametersMessage, true, read);
        if (animator == nullptr)
            return;
        LogAnimationReceived("animation parameters", read->ObjectId, message);
        animator->ApplyParametersMessage(read);
        NetworkServer::SendToReadyObservers(animator->get_gameObject(), NetworkMessageType::AnimationParameters, read);
    }

    void NetworkAnimator::ServerTriggerHandler(NetworkMessage* message)
    {
        AnimationTriggerMessage* read = nullptr;
        NetworkAnimator* animator = ReceiveAnimationMessage(message, s_TriggerMessage, true, read);
        if (animator == nullptr)
            return;
        LogAnimationReceived("an animation trigger", read->ObjectId, message);
        animator->ApplyTrigger(read->TriggerHash);
        NetworkServer::SendToReadyObservers(animator->get_gameObject(), NetworkMessageType::AnimationTrigger, read);
    }

    void NetworkAnimator::ClientStateHandler(NetworkMessage* message)
    {
        AnimationMessage* read = nullptr;
        if (NetworkAnimator* animator = ReceiveAnimationMessage(message, s_AnimationMessage, false, read))
            animator->ApplyStateMessage(read);
    }

    void NetworkAnimator::ClientParametersHandler(NetworkMessage* message)
    {
        AnimationParametersMessage* read = nullptr;
        if (NetworkAnimator* animator = ReceiveAnimationMessage(message, s_ParametersMessage, false, read))
            animator->ApplyParametersMessage(read);
    }

    void NetworkAnimator::ClientTriggerHandler(NetworkMessage* message)
    {
        AnimationTriggerMessage* read = nullptr;
        if (NetworkAnimator* animator = ReceiveAnimationMessage(message, s_TriggerMessage, false, read))
            animator->ApplyTrigger(read->TriggerHash);
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Networking::NetworkAnimator, LudexEngine::Networking::NetworkBehaviour)
{
    OSTREL_FIELD(m_SyncedAnimator, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_ParameterSendMask, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_CurrentStateHash, Private)
    OSTREL_FIELD(m_CurrentTransitionHash, Private)
    OSTREL_FIELD(m_ParameterWriter, Private)
    OSTREL_FIELD(m_NextParameterSendTime, Private)
    OSTREL_FIELD(m_ParameterTraces, Private)
    OSTREL_FIELD(s_AnimationMessage, Private)
    OSTREL_FIELD(s_ParametersMessage, Private)
    OSTREL_FIELD(s_TriggerMessage, Private)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(SerializeState, DeserializeState)
    OSTREL_METHODS(get_SyncedAnimator, set_SyncedAnimator, get_ParameterSendMask, SetParameterSent, IsParameterSent,
        ClearParameterMask, GetParameterTrace, FixedUpdate, WriteParameters, ReadParameters, ServerStateHandler,
        ServerParametersHandler, ServerTriggerHandler, ClientStateHandler, ClientParametersHandler,
        ClientTriggerHandler)
}
// clang-format on
