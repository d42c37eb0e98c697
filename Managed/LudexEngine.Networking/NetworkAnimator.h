// Keeps an object's animator in step on every peer: the side allowed to send watches layer 0 and
// sends state changes (40), its selected parameters once per interval (41) and triggers game code
// asks for (42); the server applies an owner's messages and relays them to the ready observers.
#pragma once

#include "Managed/LudexEngine.AnimationModule/AnimationModule.h"
#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"
#include "Managed/LudexEngine.Networking/NetworkMessages.h"

namespace LudexEngine::Networking
{
    struct NetworkAnimator : NetworkBehaviour
    {
        static constexpr int32_t kTracedParameters = 6;

        ostrel::Ref<AnimationModule::Animator> m_SyncedAnimator;
        uint32_t m_ParameterSendMask;
        int32_t m_CurrentStateHash;
        int32_t m_CurrentTransitionHash;
        ostrel::Ref<NetworkWriter> m_ParameterWriter;
        float m_NextParameterSendTime;
        ostrel::Ref<ostrel::Array<ostrel::Ref<System::String>>> m_ParameterTraces;

        static inline ostrel::Ref<AnimationMessage> s_AnimationMessage;
        static inline ostrel::Ref<AnimationParametersMessage> s_ParametersMessage;
        static inline ostrel::Ref<AnimationTriggerMessage> s_TriggerMessage;

        void _ctor() {}

        AnimationModule::Animator* get_SyncedAnimator() { return m_SyncedAnimator; }
        void set_SyncedAnimator(AnimationModule::Animator* value);
        uint32_t get_ParameterSendMask() { return m_ParameterSendMask; }
        // Bit (index modulo 32).
        void SetParameterSent(int32_t index, bool on);
        bool IsParameterSent(int32_t index);
        void ClearParameterMask();
        // The last parameter sent or received at each index below 6, as text.
        System::String* GetParameterTrace(int32_t index);

        void SendTrigger(System::String* name);
        void SendTrigger(int32_t hash);
        void FixedUpdate();
        bool SerializeStateImpl(NetworkWriter* writer, bool initialState);
        void DeserializeStateImpl(NetworkReader* reader, bool initialState);

        // The parameter blocks: every parameter, or only those the mask selects.
        void WriteParameters(NetworkWriter* writer, bool masked);
        void ReadParameters(NetworkReader* reader, bool masked);

        static void ServerStateHandler(NetworkMessage* message);
        static void ServerParametersHandler(NetworkMessage* message);
        static void ServerTriggerHandler(NetworkMessage* message);
        static void ClientStateHandler(NetworkMessage* message);
        static void ClientParametersHandler(NetworkMessage* message);
        static void ClientTriggerHandler(NetworkMessage* message);

    private:
        bool MaySendAnimation();
        bool DetectStateChange(int32_t& stateHash, float& normalizedTime);
        void SendParametersIfDue();
        void SendAnimationMessage(int16_t messageType, MessageBase* message);
        ByteArray* ParameterBytes(bool masked);
        void ApplyStateMessage(AnimationMessage* message);
        void ApplyParametersMessage(AnimationParametersMessage* message);
        void ApplyTrigger(int32_t hash);
        void Trace(int32_t index, bool sent, AnimationModule::AnimatorControllerParameter* parameter,
            const char* value);
    };
}
