#include "Managed/LudexEngine.Networking/NetworkDiscovery.h"

#include <string>
#include <vector>

#include "Managed/LudexEngine.CoreModule/Rect.h"
#include "Managed/LudexEngine.CoreModule/SerializationTypes.h"
#include "Managed/LudexEngine.IMGUIModule/IMGUIModule.h"
#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkManager.h"
#include "Managed/LudexEngine.Networking/TransportLayer.h"

namespace LudexEngine::Networking
{
    namespace
    {
        using IMGUIModule::GUI;

        constexpr int32_t kUnavailablePlatform = 17;

        Rect PanelRow(float x, float y)
        {
            Rect rect;
            rect._ctor(x, y, 200, 20);
            return rect;
        }

        // The UTF-16 units of the text between colons.
        std::vector<std::u16string> SplitAtColons(System::String* text)
        {
            std::vector<std::u16string> fields(1);
            for (int32_t i = 0; text != nullptr && i < text->get_Length(); ++i)
            {
                if (text->chars[i] == u':')
                    fields.emplace_back();
                else
                    fields.back().push_back(text->chars[i]);
            }
            return fields;
        }

        // Decimal digits with an optional sign, within the int range.
        bool ParseDecimal(const std::u16string& text, int32_t& value)
        {
            const bool signed_ = !text.empty() && (text[0] == u'-' || text[0] == u'+');
            const bool negative = signed_ && text[0] == u'-';
            size_t i = signed_ ? 1 : 0;
            if (i == text.size())
                return false;
            int64_t result = 0;
            for (; i < text.size(); ++i)
            {
                if (text[i] < u'0' || text[i] > u'9')
                    return false;
                result = result * 10 + (text[i] - u'0');
                if (result > int64_t(INT32_MAX) + 1)
                    return false;
            }
            result = negative ? -result : result;
            if (result > INT32_MAX)
                return false;
            value = int32_t(result);
            return true;
        }
    }

    void NetworkDiscovery::_ctor()
    {
        m_DiscoveryPort = 47777;
        m_DiscoveryKey = kDefaultKey;
        m_DiscoveryVersion = 1;
        m_DiscoverySubVersion = 1;
        m_BroadcastIntervalMs = 1000;
        m_BroadcastText = ostrel::NewString("Ludex");
        m_DiscoveryPanelShown = true;
        m_DiscoveryHostId = -1;
    }

    void NetworkDiscovery::set_BroadcastText(System::String* value)
    {
        m_BroadcastText = value;
        m_OutgoingBytes = TextToBytes(value);
        if (m_AdvertiseManager && LogFilter::get_WarningOn())
            NetLogWarning("NetworkDiscovery set BroadcastText while AdvertiseManager is set: the text is not used");
    }

    ByteArray* NetworkDiscovery::TextToBytes(System::String* text)
    {
        const int32_t length = text == nullptr ? 0 : text->get_Length();
        ByteArray* bytes = ByteArray::New(int64_t(length) * 2);
        for (int32_t i = 0; i < length; ++i)
        {
            (*bytes)[i * 2] = uint8_t(text->chars[i] & 0xFF);
            (*bytes)[i * 2 + 1] = uint8_t(text->chars[i] >> 8);
        }
        return bytes;
    }

    System::String* NetworkDiscovery::BytesToText(ByteArray* bytes)
    {
        const int64_t units = bytes == nullptr ? 0 : bytes->Length() / 2;
        std::u16string chars(size_t(units), u'\0');
        for (int64_t i = 0; i < units; ++i)
            chars[size_t(i)] = char16_t((*bytes)[i * 2] | ((*bytes)[i * 2 + 1] << 8));
        return ostrel::NewStringUTF16(chars.data(), int32_t(units));
    }

    System::String* NetworkDiscovery::AdvertisementText(NetworkManager* manager)
    {
        std::string text = std::string(kMarker) + ":" + NetTextOf(manager->get_ServerAddress()) + ":" +
            std::to_string(manager->get_ServerPort());
        return ostrel::NewString(text.c_str());
    }

    AdvertisedServer NetworkDiscovery::ParseAdvertisement(System::String* text)
    {
        AdvertisedServer server{false, nullptr, 0};
        const std::vector<std::u16string> fields = SplitAtColons(text);
        const std::u16string marker(kMarker, kMarker + std::char_traits<char>::length(kMarker));
        if (fields.size() != 3 || fields[0] != marker || !ParseDecimal(fields[2], server.port))
            return server;
        server.address = ostrel::NewStringUTF16(fields[1].data(), int32_t(fields[1].size()));
        server.valid = true;
        return server;
    }

    bool NetworkDiscovery::Setup()
    {
        if (m_BroadcastText.Get() != nullptr && m_BroadcastText->get_Length() >= kBufferSize)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkDiscovery Setup: BroadcastText must be shorter than %d characters", kBufferSize);
            return false;
        }
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        if (!layer->IsStarted())
            layer->Init();
        NetworkManager* manager = NetworkManager::get_Instance();
        if (m_AdvertiseManager && Object::op_Implicit(manager))
        {
            m_BroadcastText = AdvertisementText(manager);
            if (LogFilter::get_InfoOn())
                NetLogLine("NetworkDiscovery advertising the manager: %s", NetTextOf(m_BroadcastText).c_str());
        }
        m_OutgoingBytes = TextToBytes(m_BroadcastText);
        m_IncomingBuffer = ByteArray::New(kBufferSize);
        m_ReceivedBroadcasts = ostrel::New<BroadcastResultTable>();
        ConnectionConfig* config = ostrel::New<ConnectionConfig>();
        config->AddChannel(0);
        m_DiscoveryTopology = ostrel::New<HostTopology>(config, 1);
        if (m_IsBroadcaster)
            StartBroadcasting();
        if (m_IsListener)
            StartListening();
        return true;
    }

    bool NetworkDiscovery::StartBroadcasting()
    {
        if (m_DiscoveryHostId != -1 || m_DiscoveryRunning)
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("NetworkDiscovery StartBroadcasting: discovery is already running");
            return false;
        }
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        m_DiscoveryHostId = layer->AddHost(m_DiscoveryTopology, 0, nullptr);
        if (m_DiscoveryHostId == -1)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkDiscovery StartBroadcasting: the host could not be added");
            return false;
        }
        NetworkTransport::SetMulticastLock(true);
        uint8_t error = 0;
        const int32_t length = m_OutgoingBytes.Get() == nullptr ? 0 : int32_t(m_OutgoingBytes->Length());
        if (!layer->StartBroadcastDiscovery(m_DiscoveryHostId, m_DiscoveryPort, m_DiscoveryKey, m_DiscoveryVersion,
                m_DiscoverySubVersion, m_OutgoingBytes, length, m_BroadcastIntervalMs, error))
        {
            // The host is the layer's: a layer other than the default one may not share the engine's ids.
            layer->RemoveHost(m_DiscoveryHostId);
            m_DiscoveryHostId = -1;
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkDiscovery StartBroadcasting: the broadcast did not start, error %d", int(error));
            return false;
        }
        m_DiscoveryRunning = true;
        m_IsBroadcaster = true;
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkDiscovery broadcasting on port %d", m_DiscoveryPort);
        Object::DontDestroyOnLoad(get_gameObject());
        return true;
    }

    bool NetworkDiscovery::StartListening()
    {
        if (m_DiscoveryHostId != -1 || m_DiscoveryRunning)
        {
            if (LogFilter::get_WarningOn())
                NetLogWarning("NetworkDiscovery StartListening: discovery is already running");
            return false;
        }
        if (m_IncomingBuffer.Get() == nullptr)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkDiscovery StartListening: Setup has not run");
            return false;
        }
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        m_DiscoveryHostId = layer->AddHost(m_DiscoveryTopology, m_DiscoveryPort, nullptr);
        if (m_DiscoveryHostId == -1)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkDiscovery StartListening: no host on port %d", m_DiscoveryPort);
            return false;
        }
        NetworkTransport::SetMulticastLock(true);
        uint8_t error = 0;
        layer->SetBroadcastCredentials(m_DiscoveryHostId, m_DiscoveryKey, m_DiscoveryVersion, m_DiscoverySubVersion,
            error);
        m_DiscoveryRunning = true;
        m_IsListener = true;
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkDiscovery listening on port %d", m_DiscoveryPort);
        return true;
    }

    void NetworkDiscovery::StopDiscovery()
    {
        if (m_DiscoveryHostId == -1)
        {
            if (LogFilter::get_ErrorOn())
                NetLogError("NetworkDiscovery StopDiscovery: no host");
            return;
        }
        if (!m_DiscoveryRunning)
        {
            NetLogWarning("NetworkDiscovery StopDiscovery: discovery is not running");
            return;
        }
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        if (m_IsBroadcaster)
            layer->StopBroadcastDiscovery();
        layer->RemoveHost(m_DiscoveryHostId);
        NetworkTransport::SetMulticastLock(false);
        m_DiscoveryHostId = -1;
        m_DiscoveryRunning = false;
        m_IsBroadcaster = false;
        m_IsListener = false;
        m_IncomingBuffer = nullptr;
        m_ReceivedBroadcasts = nullptr;
        if (LogFilter::get_DebugOn())
            NetLogLine("NetworkDiscovery stopped");
    }

    void NetworkDiscovery::PollBroadcasts()
    {
        if (m_DiscoveryHostId == -1 || m_IsBroadcaster || m_IncomingBuffer.Get() == nullptr)
            return;
        ITransportLayer* layer = NetworkManager::get_TransportLayer();
        while (true)
        {
            int32_t connectionId = 0;
            int32_t channelId = 0;
            int32_t receivedSize = 0;
            uint8_t error = 0;
            const int32_t event = layer->ReceiveFromHost(m_DiscoveryHostId, connectionId, channelId, m_IncomingBuffer,
                kBufferSize, receivedSize, error);
            if (event == NetworkEventType::Nothing)
                return;
            if (event != NetworkEventType::BroadcastEvent)
                continue;
            layer->GetBroadcastConnectionMessage(m_DiscoveryHostId, m_IncomingBuffer, kBufferSize, receivedSize, error);
            ostrel::Ref<System::String> address;
            int32_t port = 0;
            layer->GetBroadcastConnectionInfo(m_DiscoveryHostId, address, port, error);
            if (address.Get() == nullptr)
                address = ostrel::NewString("");
            // The sender decides the size it reports; the copy never reaches past the buffer.
            const int32_t kept = receivedSize < 0 ? 0 : (receivedSize > kBufferSize ? kBufferSize : receivedSize);
            ByteArray* payload = ByteArray::New(kept);
            for (int32_t i = 0; i < kept; ++i)
                (*payload)[i] = (*m_IncomingBuffer)[i];
            m_ReceivedBroadcasts->set_Item(address, BroadcastResult{address, payload});
            OnBroadcastReceived(address, BytesToText(m_IncomingBuffer));
            // The hook may have stopped the discovery (or started broadcasting); the rest waits for a listener.
            if (m_DiscoveryHostId == -1 || m_IsBroadcaster || m_IncomingBuffer.Get() == nullptr)
                return;
        }
    }

    void NetworkDiscovery::Release()
    {
        if (m_DiscoveryRunning && m_DiscoveryHostId != -1 && (m_IsBroadcaster || m_IsListener))
        {
            ITransportLayer* layer = NetworkManager::get_TransportLayer();
            if (m_IsBroadcaster)
                layer->StopBroadcastDiscovery();
            layer->RemoveHost(m_DiscoveryHostId);
        }
        if (m_DiscoveryRunning)
            NetworkTransport::SetMulticastLock(false);
    }

    bool NetworkDiscovery::JoinAdvertisedServer(const BroadcastResult& result)
    {
        if (!m_AdvertiseManager)
            return false;
        const AdvertisedServer server = ParseAdvertisement(BytesToText(result.Payload));
        NetworkManager* manager = NetworkManager::get_Instance();
        if (!server.valid || !Object::op_Implicit(manager) || manager->get_Client() != nullptr)
            return false;
        manager->set_ServerAddress(server.address);
        manager->set_ServerPort(server.port);
        manager->LaunchClient();
        return true;
    }

    void NetworkDiscovery::DrawPanel()
    {
        if (!m_DiscoveryPanelShown)
            return;
        const float x = float(m_PanelOffsetX + 10);
        const float top = float(m_PanelOffsetY);
        if (NetworkEnvironment::Platform() == kUnavailablePlatform)
        {
            GUI::Box(PanelRow(x, top + 40), ostrel::NewString("( LAN discovery is not available here )"));
            return;
        }
        if (m_IncomingBuffer.Get() == nullptr)
        {
            if (GUI::Button(PanelRow(x, top + 40), ostrel::NewString("Set up discovery")))
                Setup();
            return;
        }
        const char* role = m_IsListener ? "(listening)" : (m_IsBroadcaster ? "(broadcasting)" : "(ready)");
        GUI::Label(PanelRow(x, top + 40), ostrel::NewString((std::string("Discovery ") + role).c_str()));
        if (!m_DiscoveryRunning)
        {
            if (GUI::Button(PanelRow(x, top + 64), ostrel::NewString("Start broadcasting")))
                StartBroadcasting();
            if (GUI::Button(PanelRow(x, top + 88), ostrel::NewString("Start listening")))
                StartListening();
            return;
        }
        if (GUI::Button(PanelRow(x, top + 64), ostrel::NewString("Stop discovery")))
            StopDiscovery();
        if (m_ReceivedBroadcasts.Get() == nullptr)
            return;
        BroadcastResultTable::Enumerator entries = m_ReceivedBroadcasts->GetEnumerator();
        for (int32_t i = 0; entries.MoveNext(); ++i)
        {
            const BroadcastResult result = entries.get_Current().get_Value();
            const std::string label = "Game at " + NetTextOf(result.SenderAddress);
            if (GUI::Button(PanelRow(x, top + 108 + 24 * float(i)), ostrel::NewString(label.c_str())))
            {
                JoinAdvertisedServer(result);
                return;
            }
        }
    }
}

// clang-format off
OSTREL_STRUCT(LudexEngine::Networking::BroadcastResult)
{
    OSTREL_FIELDS(SenderAddress, Payload)
}

OSTREL_CLASS(LudexEngine::Networking::NetworkDiscovery, LudexEngine::MonoBehaviour)
{
    OSTREL_FIELD(m_DiscoveryPort, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_DiscoveryKey, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_DiscoveryVersion, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_DiscoverySubVersion, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_BroadcastIntervalMs, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_AdvertiseManager, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_BroadcastText, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_DiscoveryPanelShown, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PanelOffsetX, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_PanelOffsetY, Private) OSTREL_ATTRIBUTE(LudexEngine::SerializeField)
    OSTREL_FIELD(m_DiscoveryHostId, Private)
    OSTREL_FIELD(m_DiscoveryRunning, Private)
    OSTREL_FIELD(m_IsBroadcaster, Private)
    OSTREL_FIELD(m_IsListener, Private)
    OSTREL_FIELD(m_OutgoingBytes, Private)
    OSTREL_FIELD(m_IncomingBuffer, Private)
    OSTREL_FIELD(m_DiscoveryTopology, Private)
    OSTREL_FIELD(m_ReceivedBroadcasts, Private)
    OSTREL_CTOR()
    OSTREL_VIRTUALS(OnBroadcastReceived)
    OSTREL_METHODS(get_DiscoveryPort, set_DiscoveryPort, get_DiscoveryKey, set_DiscoveryKey, get_DiscoveryVersion,
        set_DiscoveryVersion, get_DiscoverySubVersion, set_DiscoverySubVersion, get_BroadcastIntervalMs,
        set_BroadcastIntervalMs, get_AdvertiseManager, set_AdvertiseManager, get_DiscoveryPanelShown,
        set_DiscoveryPanelShown, get_PanelOffsetX, set_PanelOffsetX, get_PanelOffsetY, set_PanelOffsetY,
        get_DiscoveryHostId, set_DiscoveryHostId, get_DiscoveryRunning, set_DiscoveryRunning, get_IsBroadcaster,
        set_IsBroadcaster, get_IsListener, set_IsListener, get_ReceivedBroadcasts)
    OSTREL_METHODS(get_BroadcastText, set_BroadcastText, Setup, StartBroadcasting, StartListening, StopDiscovery,
        PollBroadcasts, Release, Update, OnDestroy, OnGUI, DrawPanel, TextToBytes, BytesToText)
}
// clang-format on
