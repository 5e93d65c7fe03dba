// CShadeCoeffs: Dolph-Chebyshev amplitude shading of a line array at one of the ping's side-lobe levels.
#pragma once

#include <cstdint>

class CShadeCoeffs {
public:
    CShadeCoeffs() = default;
    CShadeCoeffs(int level, int n);
    // Each copy has its own coefficients.
    CShadeCoeffs(const CShadeCoeffs& o);
    CShadeCoeffs& operator=(const CShadeCoeffs& o);
    virtual ~CShadeCoeffs();

    void Init(int level, int n);
    void CalculateCheby();

    static void WinDolphChebyshev(double* w, double r, long n);
    static double ChebyshevPolynom(double order, double x);
    static void MinMax(double* min, double* max, const double* v, long n);
    static void Mul(double* v, double f, long n);

    int32_t m_nElem = 0;
    int32_t m_nLevel = 0;
    double* m_pCoeffs = nullptr;
};
