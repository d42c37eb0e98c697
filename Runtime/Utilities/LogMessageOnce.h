// Logs a message only the first time a given {message, mode, instance ID} is seen.
#pragma once

#include <cstdint>

void LogMessageOnce(const char* message, int32_t mode, int32_t instanceID = 0);
// Forgets every logged triple.
void ClearLogMessagesOnce();
// Creates the set of logged triples (start-up) and destroys it (shutdown). Without the set every
// call logs. LogMessageOnce creates it on first use unless it was shut down.
void InitializeLogMessagesOnce();
void CleanupLogMessagesOnce();
