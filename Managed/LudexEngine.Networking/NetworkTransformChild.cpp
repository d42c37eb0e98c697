/*
 * Keeps the local position and rotation of a child transform the same on every peer, using a
 * component that sits on the root object beside its NetworkTransform. The server compares the
 * child with the last written pose each fixed step and marks the object dirty, and clients store
 * the received pose as a target and ease towards it. An owning client instead sends its pose from
 * Update, and the server's handler finds the component by object id and slot, checks the sender
 * and takes the pose over. Both routes share one body format, and writing it also resets the pose
 * that movement is measured from. The slot comes from validation, which therefore has to run
 * before an owner sends.
 */
#include "Managed/LudexEngine.Networking/NetworkTransformChild.h"

#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.CoreModule/Transform.h"
#include "Managed/LudexEngine.Networking/ClientScene.h"
#include "Managed/LudexEngine.Networking/NetworkClient.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkIdentity.h"
#include "Managed/LudexEngine.Networking/NetworkMessages.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        // Compared with a squared distance and with an angle in degrees, so a child counts as
        // moved from about 0.0032 units or 0.00001 degrees.
        constexpr float kChildMovedEpsilon = 0.00001f;

        typedef ostrel::Array<ostrel::Ref<NetworkTransformChild>> ChildComponentArray;
    }

    void NetworkTransformChild::_ctor()
    {
        m_SendInterval = 0.1f;
        m_SyncedAxes = RotationAxes::XYZ;
        m_Compression = AngleCompression::None;
        m_MoveThreshold = 0.001f;
        m_RotationSmoothing = 0.5f;
        m_MovementSmoothing = 0.5f;
        // The rotations start as the identity, not the zero quaternion, which is no rotation: with no synced
        // axes the target rotation is never received, and easing the child towards a zero quaternion each
        // fixed step would leave it a degenerate rotation.
        m_TargetRotation3D = Quaternion{0, 0, 0, 1};
        m_PreviousRotation = Quaternion{0, 0, 0, 1};
    }

    // Validates at once, so a target that breaks the rules is already null again when this
    // returns.
    void NetworkTransformChild::set_ChildTarget(Transform* value)
    {
        m_ChildTarget = value;
        ValidateChildSettings();
    }

    // Accepts a target only if it has a parent, its topmost ancestor has a NetworkTransform, and
    // this component sits on that ancestor. Breaking one of these rules logs an error and clears
    // the target, which the fixed step and Update then take as nothing to do.
    void NetworkTransformChild::ValidateChildSettings()
    {
        if (Object::op_Implicit(m_ChildTarget))
        {
            Transform* root = m_ChildTarget->get_parent();
            if (!Object::op_Implicit(root))
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("NetworkTransformChild target cannot be the root transform.");
                m_ChildTarget = nullptr;
                return;
            }
            // Climbs to the top of the hierarchy, so a target several levels deep still finds the
            // one object that carries the NetworkTransform.
            while (Object::op_Implicit(root->get_parent()))
                root = root->get_parent();
            m_RootTransformSync = root->get_gameObject()->GetComponent<NetworkTransform>();
            if (!Object::op_Implicit(m_RootTransformSync))
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("NetworkTransformChild root must have a NetworkTransform.");
                m_RootTransformSync = nullptr;
                m_ChildTarget = nullptr;
                return;
            }
        }
        if (Object::op_Implicit(m_RootTransformSync))
        {
            // The slot is this component's index among those of its type on the root object, so
            // the third one gets 2. The server looks the component up by the same index, so both
            // ends need the same components in the same order.
            m_ChildSlot = kNoSlot;
            ChildComponentArray* children =
                m_RootTransformSync->get_gameObject()->GetComponents<NetworkTransformChild>();
            for (int64_t i = 0; children != nullptr && i < children->Length(); ++i)
            {
                if ((*children)[i].Get() == this)
                {
                    m_ChildSlot = uint32_t(i);
                    break;
                }
            }
            if (m_ChildSlot == kNoSlot)
            {
                if (LogFilter::get_ErrorOn())
                    NetLogError("NetworkTransformChild component must be on the root object.");
                m_ChildTarget = nullptr;
            }
        }
        // Also reached when no target is set, so the numbers are brought into range before one is
        // chosen.
        ClampSettings();
    }

    void NetworkTransformChild::ClampSettings()
    {
        if (m_SendInterval < 0)
            m_SendInterval = 0;
        // The unsigned cast catches negative values too: -1 becomes 4294967295, which is above
        // XYZ, and ends as None.
        if (uint32_t(m_SyncedAxes) > uint32_t(RotationAxes::XYZ))
            m_SyncedAxes = RotationAxes::None;
        if (m_MoveThreshold < 0)
            m_MoveThreshold = 0;
        // A negative smoothing becomes a small positive one and not zero, because zero means no
        // easing at all in ClientFixedStep. The upper limit of 1 already reaches the target in one
        // step.
        if (m_RotationSmoothing < 0)
            m_RotationSmoothing = 0.01f;
        if (m_RotationSmoothing > 1)
            m_RotationSmoothing = 1;
        if (m_MovementSmoothing < 0)
            m_MovementSmoothing = 0.01f;
        if (m_MovementSmoothing > 1)
            m_MovementSmoothing = 1;
    }

    void NetworkTransformChild::Awake()
    {
        // Starting from the current pose keeps an unmoved child from being reported as moved.
        m_PreviousPosition = m_ChildTarget->get_localPosition();
        m_PreviousRotation = m_ChildTarget->get_localRotation();
        // Only an object with local player authority sends states of its own. SendChildState does
        // nothing while there is no writer.
        if (get_LocalPlayerAuthority())
            m_ClientWriter = ostrel::New<NetworkWriter>();
    }

    void NetworkTransformChild::FixedUpdate()
    {
        // A target the validation cleared has nothing to move or watch.
        if (!Object::op_Implicit(m_ChildTarget))
            return;
        // On a host both steps run, the server's first.
        if (get_IsServer())
            ServerFixedStep();
        if (get_IsClient())
            ClientFixedStep();
    }

    // Marks the object dirty once the child has left the last written pose. It does nothing while
    // a change is already waiting to be sent or when the interval is zero.
    void NetworkTransformChild::ServerFixedStep()
    {
        if (get_DirtyBits() != 0 || !NetworkServer::get_IsActive() || !get_IsServer() || GetSendInterval() == 0)
            return;
        // This is the squared length, so a threshold of 0.001 is reached at about 0.032 units. The
        // same threshold is held against the angle in degrees.
        const float distance = (m_ChildTarget->get_localPosition() - m_PreviousPosition).get_sqrMagnitude();
        const float angle = Quaternion::Angle(m_PreviousRotation, m_ChildTarget->get_localRotation());
        // Either a move or a turn is enough, since both have to be below the threshold for the
        // child to count as still.
        if (distance < m_MoveThreshold && angle < m_MoveThreshold)
            return;
        MarkDirty(1);
    }

    // An update starts with 1 when a body follows and 0 when none does, while an initial state has
    // no such flag and always carries a body. DeserializeStateImpl reads by the same rule.
    bool NetworkTransformChild::SerializeStateImpl(NetworkWriter* writer, bool initialState)
    {
        if (!initialState)
        {
            if (get_DirtyBits() == 0)
            {
                // The zero is written even though nothing changed, because the reader expects a
                // flag here and would otherwise take the next component's data for it.
                writer->WritePackedUInt32(0);
                return false;
            }
            writer->WritePackedUInt32(1);
        }
        WriteChildState(writer);
        return true;
    }

    // Used both for the server's updates and for the owner's message, so a change of format
    // affects both and has to be matched in ReadChildState.
    void NetworkTransformChild::WriteChildState(NetworkWriter* writer)
    {
        // Without a target the body keeps its layout (the origin, no turn), so the object's other
        // state still reaches its peers.
        const bool hasTarget = Object::op_Implicit(m_ChildTarget);
        const Vector3 position = hasTarget ? m_ChildTarget->get_localPosition() : Vector3{0, 0, 0};
        const Quaternion rotation = hasTarget ? m_ChildTarget->get_localRotation() : Quaternion{0, 0, 0, 1};
        writer->WriteVector3(position);
        NetworkTransform::WriteRotation3D(writer, rotation, m_SyncedAxes, m_Compression);
        // This is the pose ServerFixedStep and SendChildState measure movement from, so a change
        // counts as sent as soon as it is written.
        m_PreviousPosition = position;
        m_PreviousRotation = rotation;
    }

    void NetworkTransformChild::DeserializeStateImpl(NetworkReader* reader, bool initialState)
    {
        // On a host the server side already holds this state, so nothing is read or applied.
        if (get_IsServer() && NetworkServer::get_LocalClientRunning())
            return;
        if (!initialState && reader->ReadPackedUInt32() == 0)
            return;
        ReadChildState(reader);
        // A nonzero time is what lets ClientFixedStep start easing.
        m_LastClientUpdateTime = NetworkEnvironment::GameTime();
    }

    void NetworkTransformChild::ReadChildState(NetworkReader* reader)
    {
        // Read whole before anything is kept, so a body cut short changes nothing.
        Vector3 position = reader->ReadVector3();
        Quaternion rotation = NetworkTransform::ReadRotation3D(reader, m_SyncedAxes, m_Compression);
        // The owner's own pose is the source, so a state coming back must not pull its child. The
        // check comes after the reads, so the reader still stands at the start of the next data.
        if (get_HasAuthority())
            return;
        if (get_IsServer() && m_MoveValidator3D.Get() != nullptr)
        {
            // The child's state has no velocity. The validator is given zero, and whatever it
            // writes there is dropped.
            Vector3 velocity{0, 0, 0};
            // Position and rotation are passed by reference, so the validator can correct them
            // before they become the target. A refusal keeps the previous target.
            if (!m_MoveValidator3D->Invoke(position, velocity, rotation))
                return;
        }
        m_TargetPosition = position;
        if (HasRotation())
            m_TargetRotation3D = rotation;
    }

    void NetworkTransformChild::ClientFixedStep()
    {
        // Before the first state the target position is still unset, and easing towards it would
        // drag the child away from its place. An owner is left out because it moves the child
        // itself.
        if (m_LastClientUpdateTime == 0 || (!NetworkServer::get_IsActive() && !NetworkClient::get_Active()) ||
            (!get_IsServer() && !get_IsClient()) || GetSendInterval() == 0 || get_HasAuthority())
            return;
        Transform* child = m_ChildTarget;
        // The smoothing is the share of the remaining way covered per fixed step. With 0.5, a
        // child at 0 with a target of 1 goes to 0.5, 0.75 and 0.875. It is not scaled by time, so
        // a different fixed step length changes how fast the child arrives.
        child->set_localPosition(m_MovementSmoothing > 0
                ? Vector3::Lerp(child->get_localPosition(), m_TargetPosition, m_MovementSmoothing)
                : m_TargetPosition);
        child->set_localRotation(m_RotationSmoothing > 0
                ? Quaternion::Slerp(child->get_localRotation(), m_TargetRotation3D, m_RotationSmoothing)
                : m_TargetRotation3D);
    }

    // Sends the pose only from an owning client. Where a server is active, as on a host,
    // ServerFixedStep reports the movement instead.
    void NetworkTransformChild::Update()
    {
        if (!Object::op_Implicit(m_ChildTarget) || !get_HasAuthority() || !get_LocalPlayerAuthority() ||
            NetworkServer::get_IsActive())
            return;
        const float now = NetworkEnvironment::GameTime();
        if (now - m_LastClientSendTime > GetSendInterval())
        {
            SendChildState();
            // The time is set even if the child had not moved and nothing was sent, so movement is
            // checked once per interval and not every frame.
            m_LastClientSendTime = now;
        }
    }

    void NetworkTransformChild::SendChildState()
    {
        Transform* child = m_ChildTarget;
        const bool moved = (child->get_localPosition() - m_PreviousPosition).get_sqrMagnitude() > kChildMovedEpsilon ||
            Quaternion::Angle(child->get_localRotation(), m_PreviousRotation) > kChildMovedEpsilon;
        if (!moved)
            return;
        NetworkConnection* connection = ClientScene::get_readyServerConnection();
        // Returns before WriteChildState, so the previous pose stays as it was and the movement is
        // still seen at the next try.
        if (connection == nullptr || m_ClientWriter.Get() == nullptr)
            return;
        NetworkWriter* writer = m_ClientWriter;
        // The one writer is reused for each message. The id and slot come before the body because
        // HandleChildClientState needs them to find the component that reads the rest, and the
        // message has to be ended before it is sent.
        writer->BeginMessage(NetworkMessageType::LocalChildTransform);
        writer->WritePackedUInt32(get_ObjectId().m_Value);
        writer->WritePackedUInt32(m_ChildSlot);
        WriteChildState(writer);
        writer->EndMessage();
        connection->SendWriter(writer, GetSendChannel());
    }

    // Takes an owner's child state on the server. Each check logs and drops the message before the
    // body is read, so a refused state changes nothing on the component.
    void NetworkTransformChild::HandleChildClientState(NetworkMessage* message)
    {
        const NetworkObjectId id = message->Reader->ReadObjectId();
        const uint32_t slot = message->Reader->ReadPackedUInt32();
        GameObject* gameObject = NetworkServer::FindServerObject(id);
        if (!Object::op_Implicit(gameObject))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Received a child transform state for no object (id %u)", id.m_Value);
            return;
        }
        ChildComponentArray* children = gameObject->GetComponents<NetworkTransformChild>();
        if (children == nullptr || children->Length() == 0)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Received a child transform state for an object without a NetworkTransformChild (id %u)",
                    id.m_Value);
            return;
        }
        // The slot comes from the message and must be checked before it is used as an index.
        // Widened to 64 bits it cannot turn negative, so even 4294967295 is refused as too large.
        if (int64_t(slot) >= children->Length())
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Received a child transform state for slot %u of object %u, which has %d", slot, id.m_Value,
                    int(children->Length()));
            return;
        }
        NetworkTransformChild* component = (*children)[int64_t(slot)];
        if (!Object::op_Implicit(component))
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("Received a child transform state for a missing component (id %u)", id.m_Value);
            return;
        }
        // Ownership is checked with the authority setting of the object this component belongs to,
        // and only then is the pose taken in.
        if (!AcceptOwnerState(message, id, component->get_LocalPlayerAuthority(), "child transform state"))
            return;
        component->ReadChildState(message->Reader);
        component->m_LastClientUpdateTime = NetworkEnvironment::GameTime();
        // A server that is not also a client never runs ClientFixedStep, so the child is placed
        // here without easing. ServerFixedStep then sees it away from the last written pose and
        // marks it dirty, which passes the move on to the other clients.
        if (!component->get_IsClient() && Object::op_Implicit(component->m_ChildTarget))
        {
            Transform* child = component->m_ChildTarget;
            child->set_localPosition(component->m_TargetPosition);
            child->set_localRotation(component->m_TargetRotation3D);
        }
    }
}

// clang-format off
OSTREL_CLASS(LudexEngine::Networking::NetworkTransformChild, LudexEngine::Networking::NetworkBehaviour)
{
    // The seven fields marked SerializeField are the component's settings. The others are filled
    // at run time, the slot and the root's NetworkTransform by ValidateChildSettings.
    OSTREL_FIELD(m_ChildTarget, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SendInterval, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_SyncedAxes, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_Compression, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MoveThreshold, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_RotationSmoothing, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MovementSmoothing, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_MoveValidator3D, Private)
    OSTREL_FIELD(m_ChildSlot, Private)
    OSTREL_FIELD(m_RootTransformSync, Private)
    OSTREL_FIELD(m_TargetPosition, Private)
    OSTREL_FIELD(m_TargetRotation3D, Private)
    OSTREL_FIELD(m_LastClientUpdateTime, Private)
    OSTREL_FIELD(m_LastClientSendTime, Private)
    OSTREL_FIELD(m_PreviousPosition, Private)
    OSTREL_FIELD(m_PreviousRotation, Private)
    OSTREL_FIELD(m_ClientWriter, Private)
    OSTREL_CTOR()
    OSTREL_OVERRIDES(GetSendChannel, GetSendInterval, SerializeState, DeserializeState)
    OSTREL_METHODS(get_ChildTarget, set_ChildTarget, Awake, OnValidate, FixedUpdate, Update, ValidateChildSettings,
        WriteChildState, ReadChildState, SendChildState, HandleChildClientState)
}
// clang-format on
