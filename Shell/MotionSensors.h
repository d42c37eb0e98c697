// Motion sensors and game controllers: the shell polls the motion manager and the connected
// controllers once per frame, turns the readings to the interface orientation and hands them to
// the engine's entry points. Main thread only.
#pragma once

#include "Platform/UIKit/Sensors.h"

void LudexApplyShellFeatureFlags();
void LudexSetGyroFeatureEnabled(int enabled);
void LudexStartMotionSensors();
void LudexStopMotionSensors();
// Stops the sensors and forgets the gyroscope flag and the game controllers' state (the shell's
// shutdown).
void ShutdownMotionSensors();
void LudexPollAccelerometer();
void LudexPollGyroscope();
bool LudexIsGyroscopeAvailable();
int LudexMaxQueuedAccelerationEvents();
void LudexPollGameControllers();
// One name per connected controller, kept until the next call.
const char* const* LudexGetGameControllerNames(int* count);
int LudexCapabilityStub();

// The motion manager, null before the sensors start.
plat::MotionManager* GetShellMotionManager();

// Interface rotation of a vector's x and y, and of an attitude, by content orientation.
void RotateVectorToInterface(int orientation, float& x, float& y);
plat::Quaterniond RotateAttitudeToInterface(int orientation, const plat::Quaterniond& q);
// The shortest-arc rotation from a to b.
plat::Quaterniond QuaternionFromTo(const plat::Vector3d& a, const plat::Vector3d& b);
// A controller's rotation rate from two gravity-only attitudes `seconds` apart.
plat::Vector3d RotationRateBetweenAttitudes(const plat::Quaterniond& previous, const plat::Quaterniond& current,
    double seconds);
