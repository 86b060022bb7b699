#pragma once

namespace virn::dsp
{

// sin(2 pi p) for an LFO phase p in [0, 1), in double precision without a library call, so
// that the eight-lane loops that call it per sample vectorise. Any thread.
//
// The phase folds exactly (every subtraction below is exact for p in [0, 1)) onto
// t in [-1/4, 1/4], where sin(2 pi t) = sum_k (-1)^k (2 pi t)^(2k+1) / (2k+1)! is cut after
// the t^21 term: the first term left out is below 1e-17, so the result is within a few
// units of the last place of std::sin(2 pi p).
inline double sineOfTurns(double p) noexcept
{
    double t = p >= 0.5 ? p - 1.0 : p;
    t = t > 0.25 ? 0.5 - t : t;
    t = t < -0.25 ? -0.5 - t : t;
    // (2 pi)^(2k+1) / (2k+1)! with alternating signs, k = 0..10.
    constexpr double c1 = 6.283185307179586477;
    constexpr double c3 = -41.34170224039976023;
    constexpr double c5 = 81.60524927607505420;
    constexpr double c7 = -76.70585975306138584;
    constexpr double c9 = 42.05869394489765314;
    constexpr double c11 = -15.09464257682299039;
    constexpr double c13 = 3.819952584848282128;
    constexpr double c15 = -0.7181223017785005122;
    constexpr double c17 = 0.1042291622081398412;
    constexpr double c19 = -0.01203158594212062723;
    constexpr double c21 = 0.001130923748251796188;
    const double u = t * t;
    double poly = c19 + u * c21;
    poly = c17 + u * poly;
    poly = c15 + u * poly;
    poly = c13 + u * poly;
    poly = c11 + u * poly;
    poly = c9 + u * poly;
    poly = c7 + u * poly;
    poly = c5 + u * poly;
    poly = c3 + u * poly;
    poly = c1 + u * poly;
    return t * poly;
}

} // namespace virn::dsp
