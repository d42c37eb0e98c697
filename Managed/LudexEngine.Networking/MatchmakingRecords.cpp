// The matchmaking records, the access tokens and the source id of this device.
#include <cstring>
#include <string>

#include "Managed/LudexEngine.CoreModule/SystemInfo.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/Matchmaking.h"
#include "Runtime/Utilities/Word.h"

namespace LudexEngine::Networking::Match
{
    namespace
    {
        std::string MatchBase64(const uint8_t* bytes, size_t count)
        {
            static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::string out;
            out.reserve((count + 2) / 3 * 4);
            for (size_t i = 0; i < count; i += 3)
            {
                const uint32_t a = bytes[i];
                const uint32_t b = i + 1 < count ? bytes[i + 1] : 0;
                const uint32_t c = i + 2 < count ? bytes[i + 2] : 0;
                const uint32_t word = (a << 16) | (b << 8) | c;
                out += kAlphabet[(word >> 18) & 63];
                out += kAlphabet[(word >> 12) & 63];
                out += i + 1 < count ? kAlphabet[(word >> 6) & 63] : '=';
                out += i + 2 < count ? kAlphabet[word & 63] : '=';
            }
            return out;
        }

        // Strict standard Base64 with padding; false for anything else.
        bool MatchUnbase64(const std::string& text, std::string& out)
        {
            if (text.empty() || text.size() % 4 != 0)
                return false;
            size_t end = text.size();
            for (int pad = 0; pad < 2 && text[end - 1] == '='; ++pad)
                --end;
            for (size_t i = 0; i < end; ++i)
            {
                const char c = text[i];
                if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/'))
                    return false;
            }
            uint8_t probe = 0;
            const size_t length = Base64Decode(text.data(), text.size(), &probe, 0);
            out.assign(length, '\0');
            return length != 0 &&
                Base64Decode(text.data(), text.size(), reinterpret_cast<uint8_t*>(out.data()), length) == length;
        }

        const char* Flag(bool value)
        {
            return value ? "True" : "False";
        }

        System::String* Line(const std::string& text)
        {
            return ostrel::NewString(text.c_str());
        }

        std::string Set(System::String* secret)
        {
            return secret != nullptr && secret->length > 0 ? "set" : "none";
        }
    }

    namespace
    {
        void NormalizeFlag(bool& flag)
        {
            uint8_t raw = 0;
            std::memcpy(&raw, &flag, 1);
            flag = raw != 0;
        }
    }

    void NormalizeMatchResponseFlags(MatchResponse* response)
    {
        NormalizeFlag(response->success);
        if (CreateMatchResponse* match = ostrel::As<CreateMatchResponse>(response))
            NormalizeFlag(match->usingRelay);
        ListMatchesResponse* list = ostrel::As<ListMatchesResponse>(response);
        for (int32_t i = 0; list != nullptr && list->matches != nullptr && i < list->matches->get_Count(); ++i)
            if (MatchDescription* description = list->matches->get_Item(i))
                NormalizeFlag(description->isPrivate);
    }

    void MatchAccessToken::_ctor()
    {
        m_Bytes = ostrel::Array<uint8_t>::New(kLength);
    }

    void MatchAccessToken::_ctor(System::String* text)
    {
        std::string decoded;
        if (text == nullptr || !MatchUnbase64(NetTextOf(text), decoded))
        {
            _ctor();
            return;
        }
        m_Bytes = ostrel::Array<uint8_t>::New(int32_t(decoded.size()));
        for (size_t i = 0; i < decoded.size(); ++i)
            (*m_Bytes)[int32_t(i)] = uint8_t(decoded[i]);
    }

    System::String* MatchAccessToken::GetByteString()
    {
        return Line(MatchBase64(m_Bytes->Data(), size_t(m_Bytes->Length())));
    }

    void MatchAccessTokens::SetAccessTokenForNetwork(uint64_t network, MatchAccessToken* token)
    {
        if (s_Tokens == nullptr)
            s_Tokens = ostrel::New<MatchTokenMap>();
        s_Tokens->set_Item(network, token);
    }

    MatchAccessToken* MatchAccessTokens::GetAccessTokenForNetwork(uint64_t network)
    {
        if (s_Tokens != nullptr && s_Tokens->ContainsKey(network))
            return s_Tokens->get_Item(network);
        return ostrel::New<MatchAccessToken>();
    }

    uint64_t MatchAccessTokens::GetSourceId()
    {
        // FNV-1a over the UTF-16 code units.
        System::String* id = SystemInfo::get_deviceUniqueIdentifier();
        uint32_t hash = 2166136261u;
        for (int32_t i = 0; id != nullptr && i < id->length; ++i)
        {
            hash ^= uint32_t(id->chars[i]);
            hash *= 16777619u;
        }
        return uint64_t(int64_t(int32_t(hash)));
    }

    void MatchResponse::SetFailure(System::String* text)
    {
        success = false;
        info = Line(NetTextOf(info) + NetTextOf(text));
    }

    void MatchDescription::_ctor()
    {
        attributes = ostrel::New<MatchAttributes>();
        peers = ostrel::New<MatchPeerInfoList>();
    }

    void ListMatchesResponse::_ctor()
    {
        matches = ostrel::New<MatchDescriptionList>();
    }

    void MatchInfo::_ctor(CreateMatchResponse* response)
    {
        address = response->address;
        port = response->port;
        domain = response->domain;
        networkId = response->networkId;
        accessToken = ostrel::New<MatchAccessToken>(response->accessTokenString.Get());
        nodeId = response->nodeId;
        usingRelay = response->usingRelay;
    }

    void MatchListingPeer::_ctor(MatchPeerInfo* peer)
    {
        nodeId = peer->nodeId;
        publicAddress = peer->publicAddress;
        privateAddress = peer->privateAddress;
        hostPriority = peer->hostPriority;
    }

    void MatchListing::_ctor(MatchDescription* description)
    {
        networkId = description->networkId;
        hostNodeId = description->hostNodeId;
        name = description->name;
        averageEloScore = description->averageEloScore;
        maxSize = description->maxSize;
        currentSize = description->currentSize;
        isPrivate = description->isPrivate;
        attributes = description->attributes;
        peers = ostrel::New<MatchListingPeerList>();
        for (int32_t i = 0; description->peers != nullptr && i < description->peers->get_Count(); ++i)
            peers->Add(ostrel::New<MatchListingPeer>(description->peers->get_Item(i)));
    }

    System::String* CreateMatchRequest::ToStringImpl()
    {
        return Line("CreateMatchRequest domain:" + std::to_string(domain) + " name:" + NetTextOf(name) +
            " size:" + std::to_string(size) + " advertise:" + Flag(advertise) + " password:" + Set(password) +
            " publicAddress:" + NetTextOf(publicAddress) + " privateAddress:" + NetTextOf(privateAddress) +
            " eloScore:" + std::to_string(eloScore));
    }

    System::String* JoinMatchRequest::ToStringImpl()
    {
        return Line("JoinMatchRequest domain:" + std::to_string(domain) + " networkId:" + std::to_string(networkId) +
            " publicAddress:" + NetTextOf(publicAddress) + " privateAddress:" + NetTextOf(privateAddress) +
            " eloScore:" + std::to_string(eloScore) + " password:" + Set(password));
    }

    System::String* DestroyMatchRequest::ToStringImpl()
    {
        return Line("DestroyMatchRequest domain:" + std::to_string(domain) + " networkId:" + std::to_string(networkId));
    }

    System::String* DropConnectionRequest::ToStringImpl()
    {
        return Line("DropConnectionRequest domain:" + std::to_string(domain) +
            " networkId:" + std::to_string(networkId) + " nodeId:" + std::to_string(nodeId));
    }

    System::String* ListMatchesRequest::ToStringImpl()
    {
        return Line("ListMatchesRequest domain:" + std::to_string(domain) +
            " pageSize:" + std::to_string(resultPageSize) + " page:" + std::to_string(startPageNumber) +
            " nameFilter:" + NetTextOf(nameFilter) + " filterOutPrivateMatches:" + Flag(filterOutPrivateMatches) +
            " eloScore:" + std::to_string(eloScore));
    }

    System::String* SetMatchAttributesRequest::ToStringImpl()
    {
        return Line("SetMatchAttributesRequest domain:" + std::to_string(domain) +
            " networkId:" + std::to_string(networkId) + " isListed:" + Flag(isListed));
    }

    System::String* BasicMatchResponse::ToStringImpl()
    {
        return Line(std::string("BasicMatchResponse success:") + Flag(success) + " info:" + NetTextOf(info));
    }

    System::String* CreateMatchResponse::ToStringImpl()
    {
        // A join response shares this form; the line names the record's own type.
        const char* type = ostrel::As<JoinMatchResponse>(this) != nullptr ? "JoinMatchResponse" : "CreateMatchResponse";
        return Line(std::string(type) + " success:" + Flag(success) + " info:" + NetTextOf(info) +
            " address:" + NetTextOf(address) + " port:" + std::to_string(port) + " domain:" + std::to_string(domain) +
            " networkId:" + std::to_string(networkId) + " accessToken:" + Set(accessTokenString) +
            " nodeId:" + std::to_string(nodeId) + " usingRelay:" + Flag(usingRelay));
    }

    System::String* DropConnectionResponse::ToStringImpl()
    {
        return Line(std::string("DropConnectionResponse success:") + Flag(success) + " info:" + NetTextOf(info) +
            " networkId:" + std::to_string(networkId));
    }

    System::String* MatchPeerInfo::ToStringImpl()
    {
        return Line("MatchPeerInfo nodeId:" + std::to_string(nodeId) + " publicAddress:" + NetTextOf(publicAddress) +
            " privateAddress:" + NetTextOf(privateAddress) + " hostPriority:" + std::to_string(hostPriority));
    }

    System::String* MatchDescription::ToStringImpl()
    {
        return Line("MatchDescription networkId:" + std::to_string(networkId) + " name:" + NetTextOf(name) +
            " averageEloScore:" + std::to_string(averageEloScore) + " maxSize:" + std::to_string(maxSize) +
            " currentSize:" + std::to_string(currentSize) + " isPrivate:" + Flag(isPrivate) +
            " attributes:" + std::to_string(attributes != nullptr ? attributes->get_Count() : 0) + " hostNodeId:" +
            std::to_string(hostNodeId) + " peers:" + std::to_string(peers != nullptr ? peers->get_Count() : 0));
    }

    System::String* ListMatchesResponse::ToStringImpl()
    {
        return Line(std::string("ListMatchesResponse success:") + Flag(success) + " info:" + NetTextOf(info) +
            " matches:" + std::to_string(matches != nullptr ? matches->get_Count() : 0));
    }

    System::String* MatchInfo::ToStringImpl()
    {
        return Line("MatchInfo address:" + NetTextOf(address) + " port:" + std::to_string(port) +
            " domain:" + std::to_string(domain) + " networkId:" + std::to_string(networkId) +
            " nodeId:" + std::to_string(nodeId) + " usingRelay:" + Flag(usingRelay));
    }
}

using namespace LudexEngine::Networking::Match;

OSTREL_NAMESPACE(LudexEngine::Networking::Match, "LudexEngine.Networking.dll", "LudexEngine.Networking.Match")

// clang-format off
OSTREL_CLASS(MatchAccessToken, System::Object)
{
    OSTREL_FIELD(m_Bytes, Private)
    OSTREL_CTOR(void())
    OSTREL_CTOR(void(System::String*))
    OSTREL_METHODS(GetByteString, IsValid)
}

OSTREL_CLASS(MatchAccessTokens, System::Object, Sealed)
{
    OSTREL_FIELD(s_Tokens, Private)
    OSTREL_METHODS(SetAccessTokenForNetwork, GetAccessTokenForNetwork, GetSourceId)
}

OSTREL_CLASS(MatchRequest, System::Object, Serializable)
{
    OSTREL_FIELDS(domain)
}

OSTREL_CLASS(CreateMatchRequest, MatchRequest, Serializable)
{
    OSTREL_FIELDS(name, size, advertise, password, publicAddress, privateAddress, eloScore)
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(JoinMatchRequest, MatchRequest, Serializable)
{
    OSTREL_FIELDS(networkId, publicAddress, privateAddress, eloScore, password)
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(DestroyMatchRequest, MatchRequest, Serializable)
{
    OSTREL_FIELDS(networkId)
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(DropConnectionRequest, MatchRequest, Serializable)
{
    OSTREL_FIELDS(networkId, nodeId)
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(ListMatchesRequest, MatchRequest, Serializable)
{
    OSTREL_FIELDS(resultPageSize, startPageNumber, nameFilter, filterOutPrivateMatches, eloScore)
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(SetMatchAttributesRequest, MatchRequest, Serializable)
{
    OSTREL_FIELDS(networkId, isListed)
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(MatchResponse, System::Object, Serializable)
{
    OSTREL_FIELDS(success, info)
    OSTREL_METHODS(SetFailure)
}

OSTREL_CLASS(BasicMatchResponse, MatchResponse, Serializable)
{
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(CreateMatchResponse, MatchResponse, Serializable)
{
    OSTREL_FIELDS(address, port, domain, networkId, accessTokenString, nodeId, usingRelay)
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(JoinMatchResponse, CreateMatchResponse, Serializable)
{}

OSTREL_CLASS(DropConnectionResponse, MatchResponse, Serializable)
{
    OSTREL_FIELDS(networkId)
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(MatchPeerInfo, System::Object, Serializable)
{
    OSTREL_FIELDS(nodeId, publicAddress, privateAddress, hostPriority)
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(MatchDescription, System::Object, Serializable)
{
    OSTREL_FIELDS(networkId, name, averageEloScore, maxSize, currentSize, isPrivate, attributes, hostNodeId, peers)
    OSTREL_CTOR(void())
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(ListMatchesResponse, MatchResponse, Serializable)
{
    OSTREL_FIELDS(matches)
    OSTREL_CTOR(void())
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(MatchInfo, System::Object)
{
    OSTREL_FIELDS(address, port, domain, networkId, accessToken, nodeId, usingRelay)
    OSTREL_CTOR(void(CreateMatchResponse*))
    OSTREL_OVERRIDE(ToString)
}

OSTREL_CLASS(MatchListingPeer, System::Object)
{
    OSTREL_FIELDS(nodeId, publicAddress, privateAddress, hostPriority)
    OSTREL_CTOR(void(MatchPeerInfo*))
}

OSTREL_CLASS(MatchListing, System::Object)
{
    OSTREL_FIELDS(networkId, hostNodeId, name, averageEloScore, maxSize, currentSize, isPrivate, attributes, peers)
    OSTREL_CTOR(void(MatchDescription*))
}

OSTREL_CLASS(BasicResponseCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(MatchInfoResponseCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}

OSTREL_CLASS(MatchListResponseCallback, System::MulticastDelegate, Sealed)
{
    OSTREL_METHOD(Invoke)
}
// clang-format on
