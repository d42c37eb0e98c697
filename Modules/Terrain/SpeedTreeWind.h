// The wind simulation of one tree: a target direction and strength become, step by step, a blended
// direction and strength with gusts, oscillation phases and the fifteen shader vectors the tree
// shaders read. The parameters are set by the code that makes the wind; the step reads them only.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class SpeedTreeWind
{
public:
    enum
    {
        kCurvePoints = 10,
        kComponentCount = 10,
        kOutputVectorCount = 15,
        kOptionCount = 16,
    };
    // Oscillation components: the frequency curves and phases, in this order.
    enum Component
    {
        kComponentGlobal = 0,
        kComponentBranch1,
        kComponentBranch2,
        kComponentLeaf1Ripple,
        kComponentLeaf1Tumble,
        kComponentLeaf1Twitch,
        kComponentLeaf2Ripple,
        kComponentLeaf2Tumble,
        kComponentLeaf2Twitch,
        kComponentFrondRipple,
    };
    // The option flags the step reads.
    enum Option
    {
        kOptionBranch1AdherenceScaling = 3,
        kOptionBranch2AdherenceScaling = 9,
    };
    // The output vectors, in the order of their shader properties ("_ST_WindVector" ...).
    enum OutputVector
    {
        kWindVector = 0,
        kWindGlobal,
        kWindBranch,
        kWindBranchTwitch,
        kWindBranchWhip,
        kWindBranchAnchor,
        kWindBranchAdherences,
        kWindTurbulences,
        kWindLeaf1Ripple,
        kWindLeaf1Tumble,
        kWindLeaf1Twitch,
        kWindLeaf2Ripple,
        kWindLeaf2Tumble,
        kWindLeaf2Twitch,
        kWindFrondRipple,
    };

    struct Branch
    {
        float main[kCurvePoints];
        float adherence[kCurvePoints];
        float whip[kCurvePoints];
        float turbulence;
        float twitch;
        float twitchScale;
    };

    struct LeafGroup
    {
        float ripple[kCurvePoints];
        float tumble[3][kCurvePoints];
        float twitch[kCurvePoints];
        float twitchScalar;
        float unread[4];
        float rippleScalar;
    };

    struct Parameters
    {
        float strengthResponse;
        float directionResponse;
        float anchorOffset;
        float anchorDistanceScale;
        float frequencies[kComponentCount][kCurvePoints];
        float globalDivisor;
        float globalExponent;
        float globalMain[kCurvePoints];
        float globalAdherence[kCurvePoints];
        Branch branches[2];
        LeafGroup leaves[2];
        float frondRipple[kCurvePoints];
        float frondRippleScalars[2];
        float unreadBeforeTravel[4];
        float travelFactor;
        float unreadAfterTravel[5];
        float gustFrequency;
        float gustStrengthMin;
        float gustStrengthMax;
        float gustDurationMin;
        float gustDurationMax;
        float gustRiseScalar;
        float gustFallScalar;
        Vector3f anchorBase;
        float anchorScale;
        uint8_t options[kOptionCount];
    };

    SpeedTreeWind();

    Parameters& GetParameters() { return m_Params; }
    const Parameters& GetParameters() const { return m_Params; }
    void SetGustingEnabled(bool enabled) { m_GustingEnabled = enabled; }

    // Starts the direction or strength transition when the target's direction or strength changed.
    void SetTarget(const Vector4f& directionAndStrength);
    // Moves the clock to time and, when advance is set, steps the simulation and writes the vectors;
    // otherwise writes the neutral vectors. The first step of a new wind has a time step of 0.
    void Advance(bool advance, double time);
    // Moves the clock only.
    void SetLastTime(double time) { m_LastTime = time; }
    void UpdateGusts(double time, double timeStep);
    Vector3f ComputeBranchAnchor() const;

    const Vector4f* GetOutputVectors() const { return m_Output; }
    const Vector4f& GetOutputVector(int i) const { return m_Output[i]; }
    double GetLastTime() const { return m_LastTime; }
    float GetBaseStrength() const { return m_BaseStrength; }
    float GetGustStrength() const { return m_GustStrength; }
    const Vector3f& GetDirection() const { return m_Direction; }
    const Vector3f& GetTargetDirection() const { return m_TargetDirection; }
    const Vector3f& GetHalfwayDirection() const { return m_HalfwayDirection; }
    float GetTargetStrength() const { return m_TargetStrength; }
    double GetDirectionTransitionEnd() const { return m_DirectionEnd; }
    double GetStrengthTransitionEnd() const { return m_StrengthEnd; }
    double GetGustRiseEnd() const { return m_GustRiseEnd; }
    double GetGustFallStart() const { return m_GustFallStart; }
    double GetGustEnd() const { return m_GustEnd; }
    double GetGustTarget() const { return m_GustTarget; }
    float GetPhase(int component) const { return m_Phases[component]; }
    float GetTravelOffset(int i) const { return m_TravelOffsets[i]; }

    // A curve's value at the effective strength: points G and H = G + 1 blended by the fraction of
    // 9 * strength, the last point from a strength of 1 on, the first below 0.
    static float SampleCurve(const float* curve, float strength);

private:
    void WriteNeutralVectors();
    void WriteOutputVectors(float strength);

    Parameters m_Params;

    float m_BaseStrength;
    Vector3f m_Direction;
    double m_LastTime;
    bool m_GustingEnabled;
    float m_GustStrength;
    double m_GustTarget;
    double m_GustRiseEnd;
    double m_GustEnd;
    double m_GustStart;
    double m_GustStrengthAtStart;
    double m_GustFallStart;
    float m_TargetStrength;
    double m_StrengthStart;
    double m_StrengthEnd;
    float m_StrengthAtStart;
    Vector3f m_TargetDirection;
    Vector3f m_HalfwayDirection;
    double m_DirectionStart;
    double m_DirectionEnd;
    Vector3f m_DirectionAtStart;
    float m_TravelOffsets[2];
    float m_PhaseSteps[kComponentCount];
    float m_Phases[kComponentCount];

    Vector4f m_Output[kOutputVectorCount];
};
