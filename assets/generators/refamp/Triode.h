#pragma once
// Koren's tube equations: plate current of a triode and of a beam power tube as smooth functions
// of the electrode voltages, with their partial derivatives for the Newton solves of the stages,
// and the grid's conduction once it swings positive of the cathode.

namespace virn::refamp
{

struct TriodeParams
{
    double mu, ex, kg1, kp, kvb;
};

// 12AX7 and 12AU7 as Koren fitted them to the published plate curves.
inline constexpr TriodeParams tube12AX7 { 100.0, 1.4, 1060.0, 600.0, 300.0 };
inline constexpr TriodeParams tube12AU7 { 21.5, 1.3, 1180.0, 84.0, 300.0 };

struct PentodeParams
{
    double mu, ex, kg1, kp, kvb;
};

inline constexpr PentodeParams tube6L6 { 8.7, 1.35, 1460.0, 48.0, 12.0 };
inline constexpr PentodeParams tubeEL34 { 11.0, 1.35, 650.0, 60.0, 24.0 };
inline constexpr PentodeParams tube6550 { 7.9, 1.35, 890.0, 60.0, 24.0 };
inline constexpr PentodeParams tubeEL84 { 19.0, 1.35, 600.0, 200.0, 300.0 };

struct TubeCurrent
{
    double ip;  // plate current, A
    double dVg; // dIp / dVgk
    double dVp; // dIp / dVpk
};

// Any thread; pure.
TubeCurrent triodeCurrent(const TriodeParams& t, double vgk, double vpk) noexcept;

// Plate current of a beam tube at a grid, screen and plate voltage (all against the cathode);
// dVp is the slope against the plate voltage, dVg against the grid.
TubeCurrent pentodeCurrent(const PentodeParams& t, double vg1k, double vg2k, double vpk) noexcept;

struct GridCurrent
{
    double ig;
    double slope;
};

// Grid conduction: about 1 kOhm once the grid is well positive, fading in over a tenth of a volt
// so the solve stays smooth.
GridCurrent gridCurrent(double vgk) noexcept;

} // namespace virn::refamp
