// The particle module's start-up and shut-down; each does nothing when already in that state.
#pragma once

void StartParticleSystemModule();
void StopParticleSystemModule();
