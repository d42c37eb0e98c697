// The component that makes a game object networked: its ids, the side it runs on, who has
// authority over it, and its player slot.
#pragma once

#include "Managed/LudexEngine.CoreModule/CoreModule.h"
#include "Managed/LudexEngine.Networking/NetworkIds.h"

namespace LudexEngine::Networking
{
    struct NetworkConnection;

    struct NetworkIdentity : MonoBehaviour
    {
        NetworkSceneObjectId m_SceneId;
        NetworkAssetId m_AssetId;
        bool m_ServerOnly;
        bool m_LocalPlayerAuthority;
        bool m_IsClient;
        bool m_IsServer;
        bool m_HasAuthority;
        NetworkObjectId m_ObjectId;
        bool m_IsLocalPlayer;
        ostrel::Ref<NetworkConnection> m_ConnectionToServer;
        ostrel::Ref<NetworkConnection> m_ConnectionToClient;
        int16_t m_PlayerControllerId;
        bool m_Reset;

        // A new identity has id 0 and player slot -1.
        void _ctor() { m_ObjectId = NetworkObjectId::get_Zero(), m_PlayerControllerId = -1; }

        NetworkObjectId get_ObjectId() const { return m_ObjectId; }
        NetworkSceneObjectId get_SceneId() const { return m_SceneId; }
        NetworkAssetId get_AssetId() const { return m_AssetId; }
        bool get_ServerOnly() const { return m_ServerOnly; }
        void set_ServerOnly(bool value) { m_ServerOnly = value; }
        bool get_LocalPlayerAuthority() const { return m_LocalPlayerAuthority; }
        void set_LocalPlayerAuthority(bool value) { m_LocalPlayerAuthority = value; }
        bool get_IsClient() const { return m_IsClient; }
        // Only while a server is active.
        bool get_IsServer() const;
        bool get_HasAuthority() const { return m_HasAuthority; }
        bool get_IsLocalPlayer() const { return m_IsLocalPlayer; }
        NetworkConnection* get_ConnectionToServer() { return m_ConnectionToServer; }
        NetworkConnection* get_ConnectionToClient() { return m_ConnectionToClient; }
        int16_t get_PlayerControllerId() const { return m_PlayerControllerId; }
        bool IsFlaggedForReset() const { return m_Reset; }

        // A valid asset id that differs is kept, with a warning.
        void AssignAssetId(NetworkAssetId assetId);
        // Id 0 also clears the server flag.
        void SetObjectId(NetworkObjectId id);
        void SetSceneId(NetworkSceneObjectId id) { m_SceneId = id; }
        // The flags are only ever raised here.
        void MergeRoleFlags(bool asClient, bool asServer);
        void FlagForReset() { m_Reset = true; }
    };
}
