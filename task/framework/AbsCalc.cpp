// CAbsCalc: the three absorption formulas, the plausibility check of their result, and the task's calculator controls.
#include "task/framework/AbsCalc.h"

#include <cmath>
#include <initializer_list>

#include "core/controls/CtrlCat.h"
#include "core/controls/EEdit.h"
#include "core/controls/EList.h"
#include "core/controls/EStyle.h"
#include "core/controls/EText.h"
#include "core/controls/OruWnd.h"
#include "task/framework/Task.h"

namespace {

// The formulas were published with e raised to a power; keeping that form keeps their last digits.
constexpr double kE = 2.718281828459045;
double Exp(double x)
{
    return std::pow(kE, x);
}

// The relaxation term shared by every formula: a f1 f^2 / (f^2 + f1^2).
double Relax(double a, double f1, double f)
{
    // At f = f1 the result is half of a * f1: a = 2 and f1 = f = 10 give 2 * 10 * 100 / 200 = 10.
    // Far above f1 it levels off at a * f1.
    const double f2 = f * f;
    return a * f1 * f2 / (f2 + f1 * f1);
}

} // namespace

double CAbsCalc::FisherSimmons(double fKHz, double t, double d)
{
    // This formula works in Hz, unlike the other two, which take kHz as it comes.
    const double f = fKHz * 1000.0;
    // Roughly one atmosphere per ten metres: 50 m gives 5.
    const double p = d / 10.0;
    const double k = t + 273.1;
    const double a1 = 1.03e-8 + 2.36e-10 * t - 5.22e-12 * t * t;
    const double f1 = 1.32e3 * k * Exp(-1700.0 / k);
    const double a2 = 5.62e-8 + 7.52e-10 * t;
    const double f2 = 1.55e7 * k * Exp(-3052.0 / k);
    const double p2 = 1.0 - 10.3e-4 * p + 3.7e-7 * p * p;
    const double a3 = 1e-15 * (55.9 - 2.37 * t + 4.77e-2 * t * t - 3.48e-4 * t * t * t);
    const double p3 = 1.0 - 3.84e-4 * p + 7.57e-8 * p * p;
    // 8686 turns nepers per metre into dB/km: 8.686 dB per neper times 1000 m.
    return 8686.0 * (Relax(a1, f1, f) + p2 * Relax(a2, f2, f) + a3 * p3 * f * f);
}

double CAbsCalc::FrancoisGarrison(double f, double t, double d, double s, double pH)
{
    // The offset is 273.0 here and 273.1 in FisherSimmons; each belongs to its own formula's
    // constants, so sharing one would shift results.
    const double k = t + 273.0;
    // Sound speed in m/s: 8 degrees, 35 ppt and 50 m give about 1480.
    const double c = 1412.0 + 3.21 * t + 1.19 * s + 0.0167 * d;
    // Boric acid.
    const double a1 = 8.86 / c * std::pow(10.0, 0.78 * pH - 5.0);
    // Zero salinity makes f1 zero, and with it the whole boric term; a negative one gives NaN,
    // which GainFromAlpha rejects.
    const double f1 = 2.8 * std::sqrt(s / 35.0) * std::pow(10.0, 4.0 - 1245.0 / k);
    // Magnesium sulphate.
    const double a2 = 21.44 * s / c * (1.0 + 0.025 * t);
    const double p2 = 1.0 - 1.37e-4 * d + 6.2e-9 * d * d;
    const double f2 = 8.17 * std::pow(10.0, 8.0 - 1990.0 / k) / (1.0 + 0.0018 * (s - 35.0));
    // Pure water: two polynomials that meet (nearly) at 20 degrees.
    const double a3 = t <= 20.0 ? 4.937e-4 - 2.59e-5 * t + 9.11e-7 * t * t - 1.5e-8 * t * t * t
                                : 3.964e-4 - 1.146e-5 * t + 1.45e-7 * t * t - 6.5e-10 * t * t * t;
    const double p3 = 1.0 - 3.83e-5 * d + 4.9e-10 * d * d;
    // The class defaults give about 0.1 + 40.4 + 129.3 = 169.9, which becomes a gain of 170.
    return Relax(a1, f1, f) + p2 * Relax(a2, f2, f) + a3 * p3 * f * f;
}

double CAbsCalc::AinslieMcColm(double f, double t, double d, double s, double pH)
{
    // Depth in kilometres, as the exponents below expect.
    const double z = d / 1000.0;
    const double f1 = 0.78 * std::sqrt(s / 35.0) * Exp(t / 26.0);
    const double f2 = 42.0 * Exp(t / 17.0);
    const double term1 = Relax(0.106 * Exp((pH - 8.0) / 0.56), f1, f);
    const double term2 = Relax(0.52 * (1.0 + t / 43.0) * (s / 35.0) * Exp(-z / 6.0), f2, f);
    const double term3 = 0.00049 * f * f * Exp(-(t / 27.0 + z / 17.0));
    return term1 + term2 + term3;
}

double CAbsCalc::Alpha() const
{
    switch (Method) {
    case FISHER_SIMMONS: return FisherSimmons(Frequency, Temperature, Depth);
    case FRANCOIS_GARRISON: return FrancoisGarrison(Frequency, Temperature, Depth, Salinity, Acidity);
    default: return AinslieMcColm(Frequency, Temperature, Depth, Salinity, Acidity);
    }
}

bool CAbsCalc::GainFromAlpha(double alpha, int16_t& gain)
{
    const double rounded = std::trunc(alpha + 0.5);
    // NaN compares false with both limits, so it needs the isfinite test. 69.5 rounds to 70 and
    // passes; 200.5 rounds to 201 and fails.
    if (!std::isfinite(rounded) || rounded < kMinGain || rounded > kMaxGain)
        return false;
    gain = int16_t(rounded);
    return true;
}

bool CAbsCalc::ApplyMethod()
{
    if (Method != FISHER_SIMMONS)
        return true;
    // Overwrites the user's entries, so a later switch to another method starts from these values.
    Salinity = kFixedSalinity;
    Acidity = kFixedAcidity;
    return false;
}

// ---- the task's calculator ----

namespace {

constexpr int kLabelW = 80, kCtrlW = 60, kUnitW = 30, kWideW = 170;

// A label, an edit bound to v within min..max, and its unit.
CEEdit* InsRow(CCtrlCat& cat, const char* label, double& v, double min, double max, const char* unit)
{
    cat.InsText(kLabelW, label);
    // The control is bound to v itself, so v has to outlive it.
    CECtrl* edit = cat.InsCtrl(kCtrlW, ECT_EDIT, v);
    edit->SetRange(min, max);
    cat.InsText(kUnitW, unit);
    cat.NewLn();
    return dynamic_cast<CEEdit*>(edit);
}

} // namespace

void CTask::AddAbsorptionCalculatorCtrls(CCtrlCat* cat)
{
    if (!cat)
        return;
    // Created once and then kept, so building the controls again keeps the entered values and the
    // bound references stay valid.
    if (!m_absCalc)
        m_absCalc = new CAbsCalc;
    CAbsCalc& calc = *m_absCalc;

    cat->InsText(kWideW, "Absorption Calculator", 6)->m_style = CEStyle::s_scrn6;
    cat->NewLn();
    cat->SetCtrlY(20);

    cat->InsText(kLabelW, "Method");
    CECtrl* method = cat->InsCtrl(kWideW, ECT_COMBO, calc.Method);
    if (auto* combo = dynamic_cast<CECombo*>(method)) {
        // The order must follow the method codes 0, 1 and 2, because the combo is bound to
        // calc.Method.
        combo->AddString("Fisher and Simmons 1977");
        combo->AddString("Francois and Garrison 1982");
        combo->AddString("Ainslie and McColm 1998");
    }
    method->SetCallback(this, &CTask::OnAbsorptionMethodChanged);
    cat->NewLn();

    InsRow(*cat, "Temperature", calc.Temperature, 0.0, 30.0, "\u00b0C");
    InsRow(*cat, "Depth", calc.Depth, 0.0, 10000.0, "m");
    // Only this edit and the acidity one are remembered, for OnAbsorptionMethodChanged to enable
    // or disable.
    m_absSalinityEdit = InsRow(*cat, "Salinity", calc.Salinity, 0.0, 40.0, "ppt");
    // The acidity scale ends at 14; a wider range would let any typo through to the formulas.
    m_absAcidityEdit = InsRow(*cat, "Acidity", calc.Acidity, 0.0, 14.0, "pH");

    cat->InsBtn(kWideW, "Calculate Absorption", 0, this, &CTask::OnCalculateAbsorption);
    cat->NewLn();
}

void CTask::OnAbsorptionMethodChanged()
{
    if (!m_absCalc)
        return;
    // Must run before the edits are updated, as it may change the numbers they are bound to.
    const bool editable = m_absCalc->ApplyMethod();
    for (CEEdit* edit : {m_absSalinityEdit, m_absAcidityEdit}) {
        if (!edit)
            continue;
        edit->SetFlag(ECF_ENABLED, editable);
        edit->Update(1);
    }
}

void CTask::OnCalculateAbsorption()
{
    if (!m_absCalc)
        return;
    int16_t gain = 0;
    // A rejected result leaves the previous gain in force.
    if (!CAbsCalc::GainFromAlpha(m_absCalc->Alpha(), gain))
        return;
    {
        // GetImg copies the ping block on the acquisition thread under this lock.
        CMutexLock hold(m_mainLock);
        m_ping.AbsorbGain = gain;
    }
    // Called after the lock is released, so the window updates do not hold up the acquisition
    // thread.
    COruWnd::UpdateAllWnds();
}
