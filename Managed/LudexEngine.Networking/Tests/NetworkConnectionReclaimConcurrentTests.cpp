// A connection the collector reclaims without Dispose gets Dispose(false) on the finaliser thread;
// one that was disposed does not, and a reclaimed one leaves the authority of its objects alone.
#include <atomic>

#include "Managed/LudexEngine.Networking/NetworkConnection.h"
#include "Managed/LudexEngine.Networking/Tests/NetworkServerTestSupport.h"

namespace NetworkTests
{
    std::atomic<int> g_Reclaimed{0};
    std::atomic<int> g_ReclaimedAfterDispose{0};

    struct ReclaimCountingConnection : LudexEngine::Networking::NetworkConnection
    {
        void _ctor() { NetworkConnection::_ctor(); }
        void DisposeImpl(bool disposing)
        {
            if (!disposing)
                (m_Disposed ? g_ReclaimedAfterDispose : g_Reclaimed).fetch_add(1);
            NetworkConnection::DisposeImpl(disposing);
        }
    };

    namespace
    {
        __attribute__((noinline)) void MakeUnreachable(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                ReclaimCountingConnection* disposed = ostrel::New<ReclaimCountingConnection>();
                ostrel::New<ReclaimCountingConnection>()->LastMessageTime = float(i);
                disposed->Dispose();
            }
        }

        // Connections that list the object as owned and are dropped undisposed.
        __attribute__((noinline)) void MakeUnreachableOwners(LudexEngine::Networking::NetworkIdentity* identity,
            int count)
        {
            for (int i = 0; i < count; ++i)
                ostrel::New<ReclaimCountingConnection>()->AddOwnedObject(identity);
        }

        void CollectUntilReclaimed(int atLeast)
        {
            // Conservative scanning may keep a few; most undisposed ones are reclaimed.
            for (int attempt = 0; attempt < 20 && g_Reclaimed.load() < atLeast; ++attempt)
            {
                ostrel_api_gc_collect(0);
                ostrel_api_gc_wait_for_pending_finalizers();
            }
        }

        class NetworkConnectionReclaimConcurrent : public NetworkServerTest
        {
        };
    }

    TEST_F(NetworkConnectionReclaimConcurrent, OnlyUndisposedConnectionsAreDisposedWhenReclaimed)
    {
        const int before = g_Reclaimed.load();
        MakeUnreachable(64);
        CollectUntilReclaimed(before + 8);
        EXPECT_GE(g_Reclaimed.load() - before, 8);
        EXPECT_LE(g_Reclaimed.load() - before, 64);
        EXPECT_EQ(0, g_ReclaimedAfterDispose.load());
    }

    // No live identity names a reclaimed connection as its owner: the object's owner now is another.
    TEST_F(NetworkConnectionReclaimConcurrent, AReclaimedConnectionLeavesTheAuthorityOfItsObjectsAlone)
    {
        Connect({1});
        Receive(1, LudexEngine::Networking::NetworkMessageType::Ready, {});
        ServerObject object = MakeObject({0});
        object.identity->set_LocalPlayerAuthority(true);
        ASSERT_TRUE(LudexEngine::Networking::NetworkServer::SpawnOwnedBy(object.gameObject, ConnectionOf(1)));
        const int before = g_Reclaimed.load();
        MakeUnreachableOwners(object.identity, 64);
        CollectUntilReclaimed(before + 8);
        EXPECT_GE(g_Reclaimed.load() - before, 8);
        EXPECT_EQ(ConnectionOf(1), object.identity->get_ClientAuthorityOwner());
    }
}

OSTREL_CLASS(NetworkTests::ReclaimCountingConnection, LudexEngine::Networking::NetworkConnection)
{
    OSTREL_CTOR(void())
    OSTREL_OVERRIDES(Dispose)
}
