// The network manager's matchmaking: the service component it adds and removes, the service
// address it builds, and the results of matchmaking requests, which start a host or a client.
#include <string>

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"

namespace LudexEngine::Networking
{
    namespace
    {
        constexpr const char* kHttpPrefix = "http://";
        constexpr const char* kHttpsPrefix = "https://";
        constexpr const char* kLoopbackAddress = "127.0.0.1";

        bool StartsWith(const std::string& text, const std::string& prefix)
        {
            return text.compare(0, prefix.size(), prefix) == 0;
        }

        void EraseAll(std::string& text, const std::string& part)
        {
            for (size_t at = text.find(part); at != std::string::npos; at = text.find(part))
                text.erase(at, part.size());
        }

        const char* SuccessText(bool success)
        {
            return success ? "True" : "False";
        }
    }

    bool NetworkManager::HasMatchConnection()
    {
        return Object::op_Implicit(m_Matchmaker.Get()) && m_CurrentMatch.Get() != nullptr &&
            m_CurrentMatch->networkId != UINT64_MAX && m_CurrentMatch->nodeId != 0;
    }

    void NetworkManager::EnableMatchmaker()
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager enables the matchmaker");
        SetMatchService(m_MatchServiceHost, m_MatchServicePort, m_MatchServicePort == kSecureMatchServicePort);
    }

    void NetworkManager::SetMatchService(System::String* host, int32_t port, bool secure)
    {
        // A component destroyed behind the manager's back is replaced.
        if (!Object::op_Implicit(m_Matchmaker.Get()))
            m_Matchmaker = get_gameObject()->AddComponent<Match::MatchmakingClient>();
        std::string text = NetTextOf(host);
        if (text == kLoopbackAddress)
            text = kLocalHostName;
        if (StartsWith(text, kHttpPrefix))
            EraseAll(text, kHttpPrefix);
        if (StartsWith(text, kHttpsPrefix))
            EraseAll(text, kHttpsPrefix);
        m_MatchServiceHost = ostrel::NewString(text.c_str());
        m_MatchServicePort = port;
        const std::string address = (secure ? kHttpsPrefix : kHttpPrefix) + text + ":" + std::to_string(port);
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager matchmaking service: %s", address.c_str());
        if (Object::op_Implicit(m_Matchmaker.Get()))
            m_Matchmaker->set_baseUri(ostrel::NewString(address.c_str()));
    }

    void NetworkManager::DisableMatchmaker()
    {
        if (HasMatchConnection())
            m_Matchmaker->DropConnection(m_CurrentMatch->networkId, m_CurrentMatch->nodeId, m_CurrentMatch->domain,
                ConnectionDropCallback());
        if (Object::op_Implicit(m_Matchmaker.Get()))
            Object::Destroy(m_Matchmaker.Get());
        m_Matchmaker = nullptr;
        m_CurrentMatch = nullptr;
        m_ListedMatches = nullptr;
    }

    Match::MatchInfoResponseCallback* NetworkManager::MatchCreateCallback()
    {
        return ostrel::NewDelegate<Match::MatchInfoResponseCallback, &NetworkManager::ForwardMatchCreateResult>(this);
    }

    Match::MatchInfoResponseCallback* NetworkManager::MatchJoinCallback()
    {
        return ostrel::NewDelegate<Match::MatchInfoResponseCallback, &NetworkManager::ForwardMatchJoinResult>(this);
    }

    Match::MatchListResponseCallback* NetworkManager::MatchListCallback()
    {
        return ostrel::NewDelegate<Match::MatchListResponseCallback, &NetworkManager::ForwardMatchListResult>(this);
    }

    Match::BasicResponseCallback* NetworkManager::MatchDestroyCallback()
    {
        return ostrel::NewDelegate<Match::BasicResponseCallback, &NetworkManager::ForwardMatchDestroyResult>(this);
    }

    Match::BasicResponseCallback* NetworkManager::ConnectionDropCallback()
    {
        return ostrel::NewDelegate<Match::BasicResponseCallback, &NetworkManager::ForwardConnectionDropResult>(this);
    }

    Match::BasicResponseCallback* NetworkManager::MatchAttributesCallback()
    {
        return ostrel::NewDelegate<Match::BasicResponseCallback, &NetworkManager::ForwardMatchAttributesResult>(this);
    }

    void NetworkManager::ForwardMatchCreateResult(bool success, System::String* info, Match::MatchInfo* match)
    {
        OnMatchCreateResult(success, info, match);
    }

    void NetworkManager::ForwardMatchJoinResult(bool success, System::String* info, Match::MatchInfo* match)
    {
        OnMatchJoinResult(success, info, match);
    }

    void NetworkManager::ForwardMatchListResult(bool success, System::String* info, Match::MatchListingList* matches)
    {
        OnMatchListResult(success, info, matches);
    }

    void NetworkManager::ForwardMatchDestroyResult(bool success, System::String* info)
    {
        OnMatchDestroyResult(success, info);
    }

    void NetworkManager::ForwardConnectionDropResult(bool success, System::String* info)
    {
        OnConnectionDropResult(success, info);
    }

    void NetworkManager::ForwardMatchAttributesResult(bool success, System::String* info)
    {
        OnMatchAttributesResult(success, info);
    }

    void NetworkManager::OnMatchCreateResultImpl(bool success, System::String* info, Match::MatchInfo* match)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager OnMatchCreate Success:%s, ExtendedInfo:%s, matchInfo:%s", SuccessText(success),
                NetTextOf(info).c_str(), match != nullptr ? NetTextOf(match->ToString()).c_str() : "");
        if (success && match != nullptr)
            LaunchHost(match);
    }

    void NetworkManager::OnMatchListResultImpl(bool success, System::String* info, Match::MatchListingList* matches)
    {
        if (LogFilter::get_DebugOn())
        {
            if (matches != nullptr)
                NetLogLine("NetworkManager OnMatchList Success:%s, ExtendedInfo:%s, matches:%d", SuccessText(success),
                    NetTextOf(info).c_str(), matches->get_Count());
            else
                NetLogLine("NetworkManager OnMatchList Success:%s, ExtendedInfo:%s", SuccessText(success),
                    NetTextOf(info).c_str());
        }
        m_ListedMatches = matches;
    }

    void NetworkManager::OnMatchJoinResultImpl(bool success, System::String* info, Match::MatchInfo* match)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager OnMatchJoined Success:%s, ExtendedInfo:%s, matchInfo:%s", SuccessText(success),
                NetTextOf(info).c_str(), match != nullptr ? NetTextOf(match->ToString()).c_str() : "");
        if (success && match != nullptr)
            LaunchClient(match);
    }

    void NetworkManager::OnMatchDestroyResultImpl(bool success, System::String* info)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager OnDestroyMatch Success:%s, ExtendedInfo:%s", SuccessText(success),
                NetTextOf(info).c_str());
    }

    void NetworkManager::OnConnectionDropResultImpl(bool success, System::String* info)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager OnDropConnection Success:%s, ExtendedInfo:%s", SuccessText(success),
                NetTextOf(info).c_str());
    }

    void NetworkManager::OnMatchAttributesResultImpl(bool success, System::String* info)
    {
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkManager OnSetMatchAttributes Success:%s, ExtendedInfo:%s", SuccessText(success),
                NetTextOf(info).c_str());
    }
}
