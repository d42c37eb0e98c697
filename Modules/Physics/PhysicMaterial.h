// A material of 3D colliders: friction, bounciness and how each combines with the other side's.
// It owns one kit material made from its values while the kit runs; the colliders that use it put
// that material on their shapes.
#pragma once

#include "Platform/PhysicsKit/PxKit.h"
#include "Runtime/BaseClasses/NamedObject.h"

class PhysicMaterial : public NamedObject
{
    LUDEX_DECLARE_OBJECT(PhysicMaterial, NamedObject)
    LUDEX_DECLARE_OBJECT_SERIALIZE()
public:
    static constexpr float kDefaultFriction = 0.6f;
    // The float just below the largest one.
    static constexpr float kLargestFriction = 3.4028233e38f;

    PhysicMaterial(MemLabelId label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    void Reset() override;
    void CheckConsistency() override;
    void AwakeFromLoad(int32_t awakeMode) override;

    float GetDynamicFriction() const { return m_DynamicFriction; }
    float GetStaticFriction() const { return m_StaticFriction; }
    float GetBounciness() const { return m_Bounciness; }
    int32_t GetFrictionCombine() const { return m_FrictionCombine; }
    int32_t GetBounceCombine() const { return m_BounceCombine; }
    // Each setter keeps the value in range and passes it to the kit material.
    void SetDynamicFriction(float value);
    void SetStaticFriction(float value);
    void SetBounciness(float value);
    void SetFrictionCombine(int32_t mode);
    void SetBounceCombine(int32_t mode);

    // The material's kit material, made on first use; null without a kit.
    physx::PxMaterial* GetKitMaterial();
    // Drops the kit material (shapes that still use it keep it until they go).
    void ReleaseKitMaterial();
    // Writes the values, in range, into a kit material.
    void CopyTo(physx::PxMaterial& kit) const;

    // Friction in [0, kLargestFriction], bounciness in [0, 1]; NaN is 0. Combine modes 0..3.
    static float ClampFriction(float value);
    static float ClampBounciness(float value);
    static physx::PxCombineMode::Enum ClampCombine(int32_t mode);

private:
    void Apply();

    float m_DynamicFriction;
    float m_StaticFriction;
    float m_Bounciness;
    int32_t m_FrictionCombine;
    int32_t m_BounceCombine;
    physx::PxMaterial* m_KitMaterial;
};
