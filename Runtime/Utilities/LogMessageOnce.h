// Logs a message only the first time a given {message, mode, instance ID} is seen.
#pragma once

#include <cstdint>

void LogMessageOnce(const char* message, int32_t mode, int32_t instanceID = 0);
// Forgets every logged triple.
void ClearLogMessagesOnce();
