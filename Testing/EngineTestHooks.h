// Engine state that only tests reach: resets and counters of engine units. Each is defined next to
// the state it reads or writes.
#pragma once

#include <cstddef>
#include <cstdint>

class Remapper;

// Pool entries of managed temporary memory made so far (each made once and reused).
int GetManagedTempMemPoolEntryCountForTests();

// Messages posted by plug-ins and not yet dispatched.
size_t GetQueuedPluginMessageCountForTests();

// Sets the highest instance ID the remapper has handed out.
void SetHighestInstanceIDForTests(Remapper& remapper, int32_t id);

// Forgets the process state of the player's start-up and shutdown (tests start every case from scratch).
void ResetPlayerCoreStateForTests();
