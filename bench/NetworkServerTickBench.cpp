// The server's tick over 1,000 networked objects with one dirty synchronised field each, observed by
// one ready connection (the identity's due check, the update message per object, the send to the
// ready observers and the packing into packets), against the same frames written and packed by
// hand in plain C++, measured in the same run. The engine's object calls are answered by a small
// in-process stand-in; the packets end in the connection, which counts their bytes.
#include <benchmark/benchmark.h>

#include "bench/BenchMain.h"

#include <cstdint>
#include <deque>
#include <vector>

#include "Managed/LudexEngine.Networking/LogFilter.h"
#include "Managed/LudexEngine.Networking/NetworkBehaviour.h"
#include "Managed/LudexEngine.Networking/NetworkServer.h"
#include "Managed/LudexEngine.Networking/NetworkTransport.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Export/RegistrationLists/RegistrationLists.h"
#include "Runtime/Threads/Thread.h"

using namespace LudexEngine::Networking;

namespace BenchNetwork
{
    // Both benchmarks add to this counter, which gives the bytes they produce an observable use.
    int64_t g_SentBytes = 0;

    // A script with one synchronised field.
    struct CounterBehaviour : NetworkBehaviour
    {
        uint32_t m_Count;

        // The flag is ignored: the full value is written each time, and returning true reports
        // that something was written.
        bool SerializeStateImpl(NetworkWriter* writer, bool)
        {
            writer->WritePackedUInt32(m_Count);
            return true;
        }
    };

    // Keeps the game objects alive: only the stand-in engine refers to them otherwise.
    struct BenchRoots : System::Object
    {
        static inline ostrel::Ref<System::Collections::Generic::List<LudexEngine::GameObject*>> s_GameObjects;
    };

    // Its packets leave nowhere: the bytes are counted.
    struct CountingConnection : NetworkConnection
    {
        // Clearing the error and returning true reports a successful send, so the server carries
        // on as if the packet had left.
        bool TransportSendImpl(ByteArray*, int32_t count, int32_t, uint8_t& error)
        {
            error = 0;
            g_SentBytes += count;
            return true;
        }
    };
}

OSTREL_NAMESPACE(BenchNetwork, "BenchNetwork.dll")

OSTREL_CLASS(BenchNetwork::CounterBehaviour, LudexEngine::Networking::NetworkBehaviour)
{
    OSTREL_FIELDS(m_Count)
    OSTREL_OVERRIDES(SerializeState)
}
OSTREL_CLASS(BenchNetwork::BenchRoots, System::Object)
{
    OSTREL_FIELD(s_GameObjects, Private)
}
OSTREL_CLASS(BenchNetwork::CountingConnection, LudexEngine::Networking::NetworkConnection)
{
    OSTREL_OVERRIDES(TransportSend)
}

using namespace BenchNetwork;

namespace
{
    constexpr int kObjects = 1000;

    // The engine's side of an object: a component's game object, a game object's components.
    struct StandInNative
    {
        // One record serves both kinds of object: a component's record has gameObject set and no
        // components, a game object's record has a null gameObject and the list filled.
        int64_t header;
        int32_t instanceID;
        LudexEngine::GameObject* gameObject;
        std::vector<LudexEngine::Component*> components;
    };
    // A deque, because appending to it leaves existing elements where they are. The wrappers keep
    // raw pointers to these records, which a growing vector would invalidate.
    std::deque<StandInNative> g_Natives;
    // The time in seconds seen by the server, moved by the benchmark alone and not by a real
    // clock.
    float g_Now = 0;

    // The id is the number of records made so far. With three binds per object, the first object
    // gets 0, 1 and 2 for game object, identity and behaviour, the second 3, 4 and 5.
    void Bind(LudexEngine::Object* wrapper, LudexEngine::GameObject* gameObject)
    {
        g_Natives.push_back(StandInNative{0, int32_t(g_Natives.size()), gameObject, {}});
        wrapper->m_CachedPtr.value = &g_Natives.back();
    }
    // The wrapper must have gone through Bind first; the pointer is used without a check.
    StandInNative& NativeOf(LudexEngine::Object* wrapper)
    {
        return *static_cast<StandInNative*>(wrapper->m_CachedPtr.value);
    }
    // Accepts the exact class or one derived from it, so asking for NetworkBehaviour also finds a
    // CounterBehaviour.
    bool IsOf(System::Object* object, System::Type* type)
    {
        return object->klass == type->GetClass() ||
            ostrel_api_class_is_subclass_of(object->klass, type->GetClass(), true);
    }
    // Returns the first match in list order, or null when the object has no such component.
    LudexEngine::Component* FirstOf(LudexEngine::GameObject* gameObject, System::Type* type)
    {
        for (LudexEngine::Component* component : NativeOf(gameObject).components)
            if (IsOf(component, type))
                return component;
        return nullptr;
    }
    LudexEngine::GameObject* StandInGameObject(LudexEngine::Component* self)
    {
        return NativeOf(self).gameObject;
    }
    void StandInComponentFastPath(LudexEngine::Component* self, System::Type* type, void* pastResult)
    {
        // The argument points just past the result slot, so one pointer is subtracted: with 8-byte
        // pointers, 0x1008 means the slot at 0x1000. A failed lookup stores null there.
        ostrel_api_store_reference(static_cast<System::Object**>(pastResult) - 1,
            FirstOf(NativeOf(self).gameObject, type));
    }
    void StandInGameObjectFastPath(LudexEngine::GameObject* self, System::Type* type, void* pastResult)
    {
        ostrel_api_store_reference(static_cast<System::Object**>(pastResult) - 1, FirstOf(self, type));
    }
    System::Array* StandInComponents(LudexEngine::GameObject* self, System::Type* type, uint8_t, uint8_t, uint8_t,
        uint8_t, System::Object*)
    {
        // Matches are gathered first because the array's length has to be known when it is
        // created. The remaining arguments are ignored, so the answer covers this game object's
        // own components and no others.
        std::vector<LudexEngine::Component*> found;
        for (LudexEngine::Component* component : NativeOf(self).components)
            if (IsOf(component, type))
                found.push_back(component);
        auto* array = reinterpret_cast<ostrel::Array<ostrel::Ref<LudexEngine::Component>>*>(
            ostrel_api_new_array(type->GetClass(), found.size()));
        for (size_t i = 0; i < found.size(); ++i)
            (*array)[int64_t(i)] = found[i];
        return array;
    }
    // The bench objects have no transform, so the answer is null for all of them.
    LudexEngine::Transform* StandInTransform(LudexEngine::GameObject*)
    {
        return nullptr;
    }
    float BenchClock()
    {
        return g_Now;
    }

    struct ServerScene
    {
        std::vector<CounterBehaviour*> behaviours;
    };

    // A server with one ready connection and the objects spawned on it.
    ServerScene& Scene()
    {
        // The lambda runs once, on the first call, and its result is never deleted. The runtime
        // has to be initialised before anything in it can be created.
        static ServerScene* scene = [] {
            ostrel_api_init("NetworkServerTickBench");
            // Every internal call the engine has (the server starts the transport, for one), then the stand-ins
            // of the engine's object calls over them.
            RegisterAllInternalCalls();
            ostrel_api_add_internal_call("LudexEngine.Component::get_gameObject",
                reinterpret_cast<const void*>(&StandInGameObject));
            ostrel_api_add_internal_call("LudexEngine.Component::GetComponentFastPath",
                reinterpret_cast<const void*>(&StandInComponentFastPath));
            ostrel_api_add_internal_call("LudexEngine.GameObject::GetComponentFastPath",
                reinterpret_cast<const void*>(&StandInGameObjectFastPath));
            ostrel_api_add_internal_call("LudexEngine.GameObject::GetComponentsInternal",
                reinterpret_cast<const void*>(&StandInComponents));
            ostrel_api_add_internal_call("LudexEngine.GameObject::get_transform",
                reinterpret_cast<const void*>(&StandInTransform));
            LogFilter::currentLogLevel = 6;
            // Both time sources read g_Now, so whether an object is due depends on the steps the
            // benchmark makes and not on how fast the machine runs.
            NetworkEnvironment::s_RealtimeSource = &BenchClock;
            NetworkEnvironment::s_GameTimeSource = &BenchClock;
            NetworkServer::set_ExternalOnly(true);
            NetworkServer::OpenHost(0);
            ConnectionConfig* config = ostrel::New<ConnectionConfig>();
            config->AddChannel(5);
            config->AddChannel(0);
            NetworkConnection* connection = ostrel::New<CountingConnection>();
            // Initialised before it is adopted, and marked ready before the spawn loop, so the
            // connection is there to observe the objects from the start.
            connection->Initialize(ostrel::NewString("127.0.0.1"), 0, 1, ostrel::New<HostTopology>(config, 8));
            NetworkServer::AdoptConnection(connection);
            NetworkServer::MarkReady(connection);
            auto* made = new ServerScene();
            // Created before the loop, so each game object can be added as soon as it is bound and
            // stays referenced while the next ones are allocated.
            BenchRoots::s_GameObjects = ostrel::New<System::Collections::Generic::List<LudexEngine::GameObject*>>();
            for (int i = 0; i < kObjects; ++i)
            {
                auto* gameObject = static_cast<LudexEngine::GameObject*>(
                    ostrel_api_new_object(ostrel::DeclaredClassOf<LudexEngine::GameObject>()));
                Bind(gameObject, nullptr);
                BenchRoots::s_GameObjects->Add(gameObject);
                auto* identity = static_cast<NetworkIdentity*>(
                    ostrel_api_new_object(ostrel::DeclaredClassOf<NetworkIdentity>()));
                // The constructor is called by hand, since the object comes straight from the
                // allocation call above.
                identity->_ctor();
                Bind(identity, gameObject);
                auto* behaviour = static_cast<CounterBehaviour*>(
                    ostrel_api_new_object(ostrel::DeclaredClassOf<CounterBehaviour>()));
                Bind(behaviour, gameObject);
                // Filled in before SpawnOnNetwork, because the component lookups are answered from
                // this list.
                NativeOf(gameObject).components = {identity, behaviour};
                NetworkServer::SpawnOnNetwork(gameObject);
                made->behaviours.push_back(behaviour);
            }
            return made;
        }();
        return *scene;
    }

    void BM_Network_ServerTick(benchmark::State& state)
    {
        // The first call builds the whole scene, which is why it stands outside the timing loop.
        ServerScene& scene = Scene();
        for (auto _ : state)
        {
            // The new value always differs from the current one, and the mask 1 marks the single
            // field as dirty, so all 1,000 objects have something to send.
            for (CounterBehaviour* behaviour : scene.behaviours)
                behaviour->SetSyncValue(behaviour->m_Count + 1, behaviour->m_Count, 1u);
            // A whole second passes before the tick, so the send interval is no reason to hold an
            // update back.
            g_Now += 1;
            NetworkServer::Tick();
        }
        benchmark::DoNotOptimize(g_SentBytes);
        state.SetItemsProcessed(state.iterations() * kObjects);
    }

    // The same frames by hand: per object the due test, the frame (size, type 8, packed id, packed
    // value) into a packet of the connection's size, full packets handed on, the rest at the end.
    struct PlainObject
    {
        uint32_t id;
        uint32_t count;
        // A bit mask like the engine's, with bit 0 for the one field; zero means nothing to send.
        uint32_t dirty;
        float lastSend;
    };

    // Small values take fewer bytes, and the first byte tells the length: up to 240 it is the
    // value itself, 241 to 248 start a two-byte form and 249 a three-byte form.
    void WritePacked(std::vector<uint8_t>& out, uint32_t value)
    {
        if (value <= 240)
        {
            out.push_back(uint8_t(value));
            return;
        }
        if (value <= 2287)
        {
            // For 1000 the remainder after 240 is 760, which is 2 * 256 + 248, so the bytes are
            // 243 and 248. The top value 2287 gives 248 and 255, just below the marker 249.
            out.push_back(uint8_t((value - 240) / 256 + 241));
            out.push_back(uint8_t((value - 240) % 256));
            return;
        }
        // For 3000 the remainder after 2288 is 712, which is 2 * 256 + 200, so the bytes are 249,
        // 2 and 200.
        out.push_back(249);
        out.push_back(uint8_t((value - 2288) / 256));
        out.push_back(uint8_t((value - 2288) % 256));
    }

    void BM_Plain_PackedFrames(benchmark::State& state)
    {
        std::vector<PlainObject> objects(kObjects);
        // Ids start at 1, so the first 240 objects pack their id into one byte and the other 760
        // into two.
        for (int i = 0; i < kObjects; ++i)
            objects[i] = PlainObject{uint32_t(i + 1), 0, 0, 0};
        // Both buffers live outside the timing loop and keep their capacity when cleared, so after
        // the first rounds the appends need no allocation.
        std::vector<uint8_t> frame;
        std::vector<uint8_t> packet;
        packet.reserve(1500);
        // 1340 bytes: the packet size less a reserve of 100.
        const size_t packetLimit = 1440 - 100;
        float now = 0;
        for (auto _ : state)
        {
            for (PlainObject& object : objects)
                ++object.count, object.dirty |= 1;
            // The same one-second step as in the server benchmark, so all objects are due here
            // too.
            now += 1;
            for (PlainObject& object : objects)
            {
                // Skips an object that is unchanged or was sent no more than 0.1 seconds ago. In
                // the first round 1 - 0 exceeds 0.1, so all of them pass.
                if (object.dirty == 0 || !(now - object.lastSend > 0.1f))
                    continue;
                // Four header bytes, with the size still zero because the packed lengths are not
                // known yet.
                frame.assign({0, 0, 8, 0});
                WritePacked(frame, object.id);
                WritePacked(frame, object.count);
                // The size excludes the header: id 300 packs into 2 bytes and count 5 into 1, so
                // the frame has 7 bytes and the size is 3. Two packed values take at most 6 bytes,
                // so the low size byte is enough.
                frame[0] = uint8_t(frame.size() - 4);
                object.dirty = 0;
                object.lastSend = now;
                // A frame is never split across packets. With 1333 bytes waiting, a 7-byte frame
                // still fits at exactly 1340; with 1334 the packet is handed on first and the
                // frame opens the next one.
                if (packet.size() + frame.size() > packetLimit)
                {
                    g_SentBytes += int64_t(packet.size());
                    packet.clear();
                }
                packet.insert(packet.end(), frame.begin(), frame.end());
            }
            // The partly filled packet is counted at the end of each round, so no frame is carried
            // over into the next.
            g_SentBytes += int64_t(packet.size());
            packet.clear();
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(g_SentBytes);
        state.SetItemsProcessed(state.iterations() * kObjects);
    }
}

BENCHMARK(BM_Network_ServerTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plain_PackedFrames)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    // The scene is not built here but on the first entry into the server benchmark, which also
    // initialises the managed runtime.
    return RunMainThreadBenchmarks(argc, argv, {{"BM_Network_ServerTick", "BM_Plain_PackedFrames"}});
}
