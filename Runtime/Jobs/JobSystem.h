// Start-up and shutdown of the job system: the main queue, the background queue and the global
// batch.
#pragma once

void InitializeJobSystem();
// Publishes the global batch and stops the threads: the main queue at once, the background queue
// after it has run what is queued.
void StopJobSystem();
void DestroyJobSystem();
