// The 22 modules of one particle system in their fixed order.
#pragma once

#include "Modules/ParticleSystem/Modules/ClampVelocityModule.h"
#include "Modules/ParticleSystem/Modules/CollisionModule.h"
#include "Modules/ParticleSystem/Modules/ColorModule.h"
#include "Modules/ParticleSystem/Modules/CustomDataModule.h"
#include "Modules/ParticleSystem/Modules/EmissionModule.h"
#include "Modules/ParticleSystem/Modules/ExternalForcesModule.h"
#include "Modules/ParticleSystem/Modules/ForceModule.h"
#include "Modules/ParticleSystem/Modules/InitialModule.h"
#include "Modules/ParticleSystem/Modules/LightsModule.h"
#include "Modules/ParticleSystem/Modules/NoiseModule.h"
#include "Modules/ParticleSystem/Modules/OtherModules.h"
#include "Modules/ParticleSystem/Modules/RotationBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/RotationModule.h"
#include "Modules/ParticleSystem/Modules/ShapeModule.h"
#include "Modules/ParticleSystem/Modules/SizeBySpeedModule.h"
#include "Modules/ParticleSystem/Modules/SizeModule.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Modules/ParticleSystem/Modules/TrailModule.h"
#include "Modules/ParticleSystem/Modules/TriggerModule.h"
#include "Modules/ParticleSystem/Modules/UVModule.h"
#include "Modules/ParticleSystem/Modules/VelocityModule.h"

struct alignas(16) ParticleSystemModuleSet
{
    explicit ParticleSystemModuleSet(MemLabelId label);

    // Every module's ResetDefaults in stored order.
    void ResetDefaults();

    // Calls visit(module, name) for every module in stored order.
    template<class Visit>
    void ForEachStored(Visit&& visit)
    {
        visit(initial, "InitialModule");
        visit(shape, "ShapeModule");
        visit(emission, "EmissionModule");
        visit(size, "SizeModule");
        visit(rotation, "RotationModule");
        visit(color, "ColorModule");
        visit(uv, "UVModule");
        visit(velocity, "VelocityModule");
        visit(inheritVelocity, "InheritVelocityModule");
        visit(force, "ForceModule");
        visit(externalForces, "ExternalForcesModule");
        visit(clampVelocity, "ClampVelocityModule");
        visit(noise, "NoiseModule");
        visit(sizeBySpeed, "SizeBySpeedModule");
        visit(rotationBySpeed, "RotationBySpeedModule");
        visit(colorBySpeed, "ColorBySpeedModule");
        visit(collision, "CollisionModule");
        visit(trigger, "TriggerModule");
        visit(sub, "SubModule");
        visit(lights, "LightsModule");
        visit(trail, "TrailModule");
        visit(customData, "CustomDataModule");
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        ForEachStored([&transfer](auto& module, const char* name) { transfer.Transfer(module, name); });
    }

    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    InheritVelocityModule inheritVelocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    NoiseModule noise;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    TrailModule trail;
    TriggerModule trigger;
    SubModule sub;
    LightsModule lights;
    CustomDataModule customData;
};
