#include <gtest/gtest.h>

#include "Runtime/GfxDevice/PluginInterface.h"

TEST(PluginInterfaceRegistry, InterfacesAreFoundByGuidHalvesAndTheFirstRegistrationStays)
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(registry, nullptr);  // the test main ran the start-up registrations
    int first = 0, second = 0, other = 0;
    const LudexInterfaceGUID guid = {0x8C5AD4926EB17B11ull, 0xBB65C3F8A3D4E210ull};
    registry->AddInterface(guid, &first);
    registry->AddInterfaceByHalves(guid.high, guid.low, &second);
    // Same high half, different low half: another interface.
    registry->AddInterfaceByHalves(guid.high, guid.low + 1, &other);
    EXPECT_EQ(registry->FindInterface(guid), &first);
    EXPECT_EQ(registry->FindInterfaceByHalves(guid.high, guid.low), &first);
    EXPECT_EQ(registry->FindInterfaceByHalves(guid.high, guid.low + 1), &other);
    EXPECT_EQ(registry->FindInterfaceByHalves(guid.low, guid.high), nullptr);  // halves in the wrong order
    EXPECT_EQ(registry->FindInterface(LudexInterfaceGUID{0, 0}), nullptr);
}
