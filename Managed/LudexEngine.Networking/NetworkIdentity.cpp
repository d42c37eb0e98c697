#include "Managed/LudexEngine.Networking/NetworkIdentity.h"

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"

namespace LudexEngine::Networking
{
    bool NetworkIdentity::get_IsServer() const
    {
        return m_IsServer && NetworkServer::get_IsActive();
    }

    void NetworkIdentity::AssignAssetId(NetworkAssetId assetId)
    {
        if (m_AssetId.get_IsValid() && !NetworkAssetId::op_Equality(m_AssetId, assetId))
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("SetDynamicAssetId object already has an assetId <%s>",
                    NetTextOf(m_AssetId.ToString()).c_str());
            return;
        }
        m_AssetId = assetId;
    }

    void NetworkIdentity::SetObjectId(NetworkObjectId id)
    {
        m_ObjectId = id;
        if (id.m_Value == 0)
            m_IsServer = false;
    }

    void NetworkIdentity::MergeRoleFlags(bool asClient, bool asServer)
    {
        m_IsClient = m_IsClient || asClient;
        m_IsServer = m_IsServer || asServer;
    }
}

OSTREL_CLASS(LudexEngine::Networking::NetworkIdentity, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(m_SceneId, Private)
    OSTREL_FIELD(m_AssetId, Private)
    OSTREL_FIELD(m_ServerOnly, Private)
    OSTREL_FIELD(m_LocalPlayerAuthority, Private)
    OSTREL_FIELD(m_IsClient, Private)
    OSTREL_FIELD(m_IsServer, Private)
    OSTREL_FIELD(m_HasAuthority, Private)
    OSTREL_FIELD(m_ObjectId, Private)
    OSTREL_FIELD(m_IsLocalPlayer, Private)
    OSTREL_FIELD(m_ConnectionToServer, Private)
    OSTREL_FIELD(m_ConnectionToClient, Private)
    OSTREL_FIELD(m_PlayerControllerId, Private)
    OSTREL_FIELD(m_Reset, Private)
    OSTREL_CTOR()
    OSTREL_METHODS(get_ObjectId, get_SceneId, get_AssetId, get_ServerOnly, set_ServerOnly, get_LocalPlayerAuthority,
        set_LocalPlayerAuthority, get_IsClient, get_IsServer, get_HasAuthority, get_IsLocalPlayer,
        get_ConnectionToServer, get_ConnectionToClient, get_PlayerControllerId, AssignAssetId, SetObjectId, SetSceneId,
        MergeRoleFlags, FlagForReset)
}
