// CAbsCalc: the absorption calculator of a task (sound absorption in seawater by one of three published formulas) and the check that turns its result into an absorption gain.
#pragma once

#include <cstdint>

// Created on first use by CTask::AddAbsorptionCalculatorCtrls and owned by the task. Values are
// edited on the main thread only.
class CAbsCalc {
public:
    // Method codes, as the method combo lists them.
    static constexpr int32_t FISHER_SIMMONS = 0;    // 1977
    static constexpr int32_t FRANCOIS_GARRISON = 1; // 1982
    static constexpr int32_t AINSLIE_MCCOLM = 2;    // 1998
    // What Fisher and Simmons assume; the other two methods let the user set these.
    static constexpr double kFixedSalinity = 35.0;
    static constexpr double kFixedAcidity = 8.0;
    // A rounded result outside these (dB/km) is taken for a mistake and not applied.
    static constexpr int kMinGain = 70;
    static constexpr int kMaxGain = 200;

    // Alpha in dB/km of the chosen method for the values below (any method code other than 0 and 1
    // is Ainslie and McColm).
    double Alpha() const;
    // The gain alpha gives: alpha + 0.5 truncated. True with gain set only when that is finite and
    // within kMinGain..kMaxGain; it is checked before it is narrowed to 16 bits, so no huge or
    // undefined value can wrap into the range. On false gain is untouched.
    static bool GainFromAlpha(double alpha, int16_t& gain);
    // Method 0 fixes salinity and acidity at its own values. True when the method lets the user
    // edit them.
    bool ApplyMethod();

    // The formulas: f in kHz, t in degrees Celsius, d in metres, s in ppt.
    static double FisherSimmons(double f, double t, double d);
    static double FrancoisGarrison(double f, double t, double d, double s, double pH);
    static double AinslieMcColm(double f, double t, double d, double s, double pH);

    double Frequency = 620.0; // kHz; no control changes it
    double Temperature = 8.0;
    double Depth = 50.0;
    double Salinity = kFixedSalinity;
    double Acidity = kFixedAcidity;
    int32_t Method = FRANCOIS_GARRISON;
};
