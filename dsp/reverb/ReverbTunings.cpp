/*
 * Builds the four tuning records of the reverb sections and holds the tables that tie override
 * names to record fields. Ether starts from fixed values, orch from the finished ether record, air
 * from the defaults of its type, and bowed air from the finished air record. Because of this chain
 * an ether override also reaches orch unless VIRN_ORCH sets the same field, and an air override
 * reaches bowed air unless it names one of the four fields replaced there.
 */
#include "dsp/reverb/ReverbTunings.h"

#include "dsp/reverb/TuningOverrides.h"

#include <cstring>

namespace virn::dsp::ReverbTunings
{

namespace
{
using F = FdnTuning;
using A = AirTuning;

// clang-format off
const OverrideKey<F> etherKeys[] = {
    { "t60", &F::t60 }, { "t60Lo", &F::t60Lo }, { "t60Hi", &F::t60Hi }, { "hiHz", &F::hiHz },
    { "sizeMs", &F::sizeMs }, { "diff", &F::diff }, { "mod", &F::mod }, { "reg", &F::reg },
    { "reK", &F::reK }, { "shHp", &F::shHp }, { "shLp", &F::shLp }, { "preLp", &F::preLp },
    { "preHp", &F::preHp }, { "regLp", &F::regLp }, { "out", &F::out }, { "sOut", &F::sOut },
    { "width", &F::width }, { "lim", &F::lim }, { "t60S", &F::t60S }, { "inSh", &F::inSh },
    { "hallG", &F::hallG }, { "capR", &F::capR }, { "uSh", &F::uSh }, { "uOut", &F::uOut },
    { "smearMs", &F::smearMs }, { "smearP", &F::smearP }, { "smearN", &F::smearN },
};

// Fields such as t60, sizeMs and width have no entry here, so orch takes them from ether as they
// stand. In return the table names fields that etherKeys lacks, such as secN, vibHz and grain.
const OverrideKey<F> orchKeys[] = {
    { "reg", &F::reg }, { "reK", &F::reK }, { "shHp", &F::shHp }, { "shLp", &F::shLp },
    { "out", &F::out }, { "sOut", &F::sOut }, { "t60S", &F::t60S }, { "inSh", &F::inSh },
    { "hallG", &F::hallG }, { "capR", &F::capR }, { "uOut", &F::uOut }, { "smearMs", &F::smearMs },
    { "secN", &F::secN }, { "vibHz", &F::vibHz }, { "vibC", &F::vibC }, { "secDrift", &F::secDrift },
    { "body", &F::body }, { "secW", &F::secW }, { "grain", &F::grain }, { "grainMs", &F::grainMs },
    { "grainJit", &F::grainJit }, { "grainN", &F::grainN },
};

const OverrideKey<A> airKeys[] = {
    { "preMs", &A::preMs }, { "bw", &A::bw }, { "inDiff1", &A::inDiff1 }, { "inDiff2", &A::inDiff2 },
    { "decDiff1", &A::decDiff1 }, { "decDiff2", &A::decDiff2 }, { "damp", &A::damp }, { "exc", &A::exc },
    { "modHz", &A::modHz }, { "size", &A::size }, { "shim", &A::shim }, { "shHp", &A::shHp },
    { "shLp", &A::shLp }, { "oct2", &A::oct2 }, { "out", &A::out }, { "width", &A::width },
    { "lim", &A::lim }, { "vibC", &A::vibC }, { "vibHz", &A::vibHz }, { "hall", &A::hall },
    { "bowMs", &A::bowMs }, { "body", &A::body }, { "vib2Hz", &A::vib2Hz }, { "vib2C", &A::vib2C },
};
// clang-format on

FdnTuning buildEther()
{
    FdnTuning t = etherBeforeOverrides();
    applyTuningOverrides("VIRN_ETHER", etherKeys, t);
    return t;
}

FdnTuning buildOrch()
{
    // VIRN_ETHER is already applied to this copy, so an ether t60 changed from 14 to 10 gives orch
    // 10 as well. VIRN_ORCH must come last: before orchFromEther, a secN override would be
    // overwritten with 10.
    FdnTuning t = ether();
    orchFromEther(t);
    applyTuningOverrides("VIRN_ORCH", orchKeys, t);
    return t;
}

AirTuning buildAir()
{
    AirTuning t;
    applyTuningOverrides("VIRN_AIR", airKeys, t);
    return t;
}
} // namespace

// Fields not assigned here, such as shHp and width, keep the defaults of FdnTuning. modHz has no
// entry in either override table, so 0.3 holds for ether and orch alike.
FdnTuning etherBeforeOverrides() noexcept
{
    FdnTuning t;
    t.t60 = 14.0f;
    t.t60Lo = 6.0f;
    t.t60Hi = 5.0f;
    t.hiHz = 3500.0f;
    t.sizeMs = 80.0f;
    t.diff = 0.72f;
    t.mod = 3.0f;
    t.modHz = 0.3f;
    t.reg = 0.9f;
    t.reK = 0.4f;
    t.shLp = 4000.0f;
    t.preLp = 4000.0f;
    t.preHp = 180.0f;
    t.regLp = 5000.0f;
    t.out = 2.5f;
    t.t60S = 9.0f;
    t.inSh = 1.0f;
    t.hallG = 0.2f;
    t.capR = 1.0f;
    t.smearMs = 4.0f;
    t.smearP = 2.0f;
    t.smearN = 4.0f;
    t.uOut = 0.5f;
    return t;
}

void orchFromEther(FdnTuning& t) noexcept
{
    t.secN = 10.0f;
    t.vibHz = 5.5f;
    t.vibC = 22.0f;
    t.secDrift = 6.0f;
    t.body = 1.0f;
    t.secW = 1.0f;
}

AirTuning bowedFromAir(const AirTuning& air) noexcept
{
    AirTuning t = air;
    // Written after the copy, so VIRN_AIR values for these four fields show in air() but not in
    // the bowed record.
    t.bowMs = 350.0f;
    t.body = 1.0f;
    t.vib2Hz = 5.5f;
    t.vib2C = 15.0f;
    return t;
}

void applyEtherOverrides(const char* text, FdnTuning& record) noexcept
{
    applyOverrideText(std::string_view(text, std::strlen(text)), etherKeys, record);
}
void applyOrchOverrides(const char* text, FdnTuning& record) noexcept
{
    applyOverrideText(std::string_view(text, std::strlen(text)), orchKeys, record);
}
void applyAirOverrides(const char* text, AirTuning& record) noexcept
{
    applyOverrideText(std::string_view(text, std::strlen(text)), airKeys, record);
}

const FdnTuning& ether()
{
    static const FdnTuning record = buildEther();
    return record;
}

const FdnTuning& orch()
{
    // The build calls ether(), which builds that record first if nothing has requested it yet. The
    // dependency must stay one-way: a call back from ether's build would re-enter a static that is
    // still being initialised, which is undefined behaviour.
    static const FdnTuning record = buildOrch();
    return record;
}

const AirTuning& air()
{
    static const AirTuning record = buildAir();
    return record;
}

const AirTuning& bowedAir()
{
    static const AirTuning record = bowedFromAir(air());
    return record;
}

void prepareAll()
{
    ether();
    orch();
    air();
    bowedAir();
}

} // namespace virn::dsp::ReverbTunings
