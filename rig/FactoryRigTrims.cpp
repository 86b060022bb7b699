// Written by tools/virn-level-rigs from the rigs' own loudness measurement; run it again rather
// than editing (see the README). Each row holds the trim map value (the trim played plus 2 dB);
// the line above it: the loudness at the trim the rig had before, how many measurements the
// trim took, the loudness and peak at the new trim on the rig's phrase, and its loudness
// on the second phrase (target -13.37 LUFS guitar, -15.5 bass).
#include "rig/FactoryRigTrims.h"

#include <array>

namespace virn
{
namespace
{
constexpr std::array<FactoryRigTrim, 87> trims { {
    // -13.3 at -1.25, 1 pass: -13.35 LUFS, peak -8.7; riff -14.2
    { "CHUGS", 0.75f },
    // -13.4 at -10.31, 1 pass: -13.37 LUFS, peak -5.4; riff -14.0
    { "CLEAN SPARKLE", -8.31f },
    // -13.4 at -6.85, 1 pass: -13.36 LUFS, peak -4.8; riff -14.4
    { "BLUES CRUNCH", -4.85f },
    // -13.4 at -4.05, 1 pass: -13.37 LUFS, peak -6.8; riff -14.3
    { "MODERN LEAD", -2.05f },
    // -13.4 at -11.39, 1 pass: -13.36 LUFS, peak -5.2; riff -14.7
    { "AMBIENT CLEAN", -9.39f },
    // -13.4 at -8.23, 1 pass: -13.37 LUFS, peak -3.8; riff -15.3
    { "SHIMMER CLEAN", -6.23f },
    // -13.4 at -5.03, 1 pass: -13.37 LUFS, peak -5.0; riff -13.8
    { "VIBE LEAD", -3.03f },
    // -13.4 at -1.78, 1 pass: -13.39 LUFS, peak -7.0; riff -14.3
    { "RUZAZA DIVO", 0.22f },
    // -13.4 at -0.60, 1 pass: -13.36 LUFS, peak -8.6; riff -14.3
    { "DJENT FULL RIG", 1.40f },
    // -13.4 at 0.29, 1 pass: -13.37 LUFS, peak -8.4; riff -14.2
    { "DJENT RIG 2 + VERB", 2.29f },
    // -13.4 at -1.25, 1 pass: -13.37 LUFS, peak -7.1; riff -14.2
    { "DUAL ZOZEROZOVO + DAZU", 0.75f },
    // -13.4 at -0.87, 1 pass: -13.38 LUFS, peak -6.0; riff -14.3
    { "ZOZEROZOVO LEAD", 1.13f },
    // -13.4 at -1.01, 1 pass: -13.37 LUFS, peak -5.6; riff -13.8
    { "TWIN CLEAN", 0.99f },
    // -13.4 at 0.90, 1 pass: -13.37 LUFS, peak -4.7; riff -15.0
    { "TWIN EDGE", 2.90f },
    // -13.4 at 0.70, 1 pass: -13.36 LUFS, peak -4.6; riff -13.3
    { "BASSMAN CRUNCH", 2.70f },
    // -13.4 at 2.67, 1 pass: -13.37 LUFS, peak -3.5; riff -13.6
    { "BASSMAN LEAD", 4.67f },
    // -15.5 at -1.78, 1 pass: -15.50 LUFS, peak -7.8; riff -17.0
    { "BASSMAN BASS", 0.22f },
    // -15.5 at -5.89, 1 pass: -15.50 LUFS, peak -6.0; riff -17.1
    { "BASS DI", -3.89f },
    // -15.5 at 0.69, 1 pass: -15.50 LUFS, peak -7.0; riff -16.3
    { "BASS - CLEAN DI + GROWL", 2.69f },
    // -15.5 at -5.85, 1 pass: -15.50 LUFS, peak -5.4; riff -17.0
    { "BASS - PICK PUNCH", -3.85f },
    // -15.5 at -0.96, 1 pass: -15.50 LUFS, peak -9.5; riff -16.7
    { "BASS - FUZZ BLEND", 1.04f },
    // -13.4 at 4.77, 1 pass: -13.41 LUFS, peak -7.7; riff -14.1
    { "METAL - BRUTAL V30", 6.77f },
    // -13.4 at -1.93, 1 pass: -13.41 LUFS, peak -8.7; riff -14.3
    { "METAL - DV-77 DJENT", 0.07f },
    // -13.4 at -8.08, 1 pass: -13.41 LUFS, peak -7.1; riff -14.0
    { "HARD ROCK - ROCKDRIVER", -6.08f },
    // -15.5 at -3.13, 1 pass: -15.51 LUFS, peak -5.9; riff -16.9
    { "BASS - VIRIVU CLEAN", -1.13f },
    // -15.5 at 1.29, 1 pass: -15.50 LUFS, peak -6.5; riff -15.8
    { "BASS - VIRIVU GRIT", 3.29f },
    // -15.5 at -5.74, 1 pass: -15.50 LUFS, peak -5.9; riff -17.2
    { "BASS - VIRIVU FINGER", -3.74f },
    // -15.5 at -5.61, 1 pass: -15.50 LUFS, peak -5.0; riff -16.9
    { "BASS - VIRIVU PICK", -3.61f },
    // -15.5 at 1.81, 1 pass: -15.51 LUFS, peak -5.8; riff -15.5
    { "BASS - VIRIVU DRIVE", 3.81f },
    // -15.5 at 0.48, 1 pass: -15.50 LUFS, peak -6.7; riff -16.0
    { "BASS - FINGER GRIND", 2.48f },
    // -15.5 at -0.61, 1 pass: -15.50 LUFS, peak -6.5; riff -15.8
    { "BASS - MID GROWL", 1.39f },
    // -15.5 at 1.67, 1 pass: -15.51 LUFS, peak -5.8; riff -17.3
    { "BASS - DEEP CLEAN", 3.67f },
    // -15.5 at 2.66, 1 pass: -15.50 LUFS, peak -5.4; riff -17.4
    { "BASS - VIRIVU DUB", 4.66f },
    // -15.5 at -5.78, 1 pass: -15.50 LUFS, peak -5.2; riff -16.9
    { "BASS - SVT CLEAN", -3.78f },
    // -15.5 at 0.34, 1 pass: -15.50 LUFS, peak -6.0; riff -16.1
    { "BASS - SVT GRIT", 2.34f },
    // -15.5 at 1.27, 1 pass: -15.50 LUFS, peak -5.4; riff -15.6
    { "BASS - SVT DRIVE", 3.27f },
    // -15.5 at 0.49, 1 pass: -15.50 LUFS, peak -5.2; riff -17.0
    { "BASS - SCOOP COMP", 2.49f },
    // -13.4 at -0.22, 1 pass: -13.37 LUFS, peak -6.3; riff -14.7
    { "AMBIENT CHUG", 1.78f },
    // -13.4 at -6.93, 1 pass: -13.36 LUFS, peak -4.9; riff -14.2
    { "COMPRESSED CLEAN", -4.93f },
    // -13.4 at -8.02, 1 pass: -13.37 LUFS, peak -4.8; riff -14.1
    { "DOUBLED CLEAN", -6.02f },
    // -15.5 at 0.55, 1 pass: -15.50 LUFS, peak -6.3; riff -15.6
    { "BASS - PICK DRIVE", 2.55f },
    // -15.5 at -3.69, 1 pass: -15.50 LUFS, peak -5.5; riff -16.8
    { "BASS - DEEP BODY", -1.69f },
    // -13.4 at -0.94, 1 pass: -13.36 LUFS, peak -6.9; riff -14.6
    { "HIGH GAIN - OPEN AIR", 1.06f },
    // -13.4 at 0.94, 1 pass: -13.36 LUFS, peak -5.1; riff -14.2
    { "GLASS PING-PONG", 2.94f },
    // -13.4 at 1.28, 1 pass: -13.37 LUFS, peak -4.5; riff -13.3
    { "CRUNCH - DOUBLE TRACKED", 3.28f },
    // -13.4 at -5.04, 1 pass: -13.37 LUFS, peak -2.4; riff -12.5
    { "DREAM VIBE", -3.04f },
    // -13.4 at -4.56, 1 pass: -13.37 LUFS, peak -5.6; riff -13.3
    { "DAZU SINGING LEAD", -2.56f },
    // -13.4 at -3.50, 1 pass: -13.37 LUFS, peak -4.7; riff -13.5
    { "HARMONY LEAD - E MINOR", -1.50f },
    // -13.4 at -5.71, 1 pass: -13.36 LUFS, peak -5.0; riff -14.2
    { "DARK MATTER CLEAN", -3.71f },
    // -13.4 at 0.50, 1 pass: -13.37 LUFS, peak -5.7; riff -13.5
    { "MAGNETAR CRUNCH", 2.50f },
    // -13.4 at -4.10, 1 pass: -13.35 LUFS, peak -9.1; riff -14.3
    { "CHUGS UP FRONT", -2.10f },
    // -13.4 at -4.07, 1 pass: -13.38 LUFS, peak -7.4; riff -13.9
    { "CHUG - TIGHT WAD", -2.07f },
    // -13.4 at 9.62, 1 pass: -13.37 LUFS, peak -6.1; riff -13.3
    { "CHUG - DEEP THUMP", 11.62f },
    // -13.3 at -2.20, 1 pass: -13.34 LUFS, peak -8.3; riff -14.3
    { "CHUG - GORILLA BITE", -0.20f },
    // -13.3 at -9.23, 1 pass: -13.34 LUFS, peak -8.7; riff -14.2
    { "CHUG - IRON BAR", -7.23f },
    // -13.4 at -7.30, 1 pass: -13.37 LUFS, peak -7.6; riff -13.5
    { "CHUG - CHUNKY", -5.30f },
    // -13.3 at -9.49, 1 pass: -13.35 LUFS, peak -9.0; riff -14.3
    { "CHUG - SALTED MIDS", -7.49f },
    // -13.3 at -4.83, 1 pass: -13.34 LUFS, peak -7.9; riff -13.6
    { "CHUG - SANDY CRUNCH", -2.83f },
    // -13.4 at -10.61, 1 pass: -13.37 LUFS, peak -7.8; riff -14.3
    { "CHUG - GATED CHUG", -8.61f },
    // -13.4 at -4.20, 1 pass: -13.38 LUFS, peak -8.0; riff -14.1
    { "CHUG - OCTAVE CHUG", -2.20f },
    // -13.4 at -9.60, 1 pass: -13.36 LUFS, peak -9.1; riff -14.6
    { "CHUG - HIGH OCTAVE", -7.60f },
    // -13.3 at -8.10, 1 pass: -13.34 LUFS, peak -6.1; riff -13.5
    { "CHUG - DROWNING", -6.10f },
    // -13.4 at -4.18, 1 pass: -13.37 LUFS, peak -2.6; riff -13.5
    { "CLEAN CHUG - AMBIENT OCTAVE", -2.18f },
    // -13.4 at -0.48, 1 pass: -13.36 LUFS, peak -7.2; riff -13.5
    { "CHUG - BIG FATSO", 1.52f },
    // -13.4 at 6.97, 1 pass: -13.37 LUFS, peak -7.1; riff -14.2
    { "METAL - DEAD STAR BINARY", 8.97f },
    // -14.7 at 8.09, 4 passes: -14.67 LUFS, peak -2.3 (held by its true peak); riff -14.1
    { "FX ONLY", 10.09f },
    // -13.4 at 0.92, 1 pass: -13.36 LUFS, peak -4.6; riff -14.1
    { "PICKIN' PARLOR", 2.92f },
    // -13.4 at 2.31, 1 pass: -13.37 LUFS, peak -3.8; riff -13.9
    { "SLAPBACK SUNDAY", 4.31f },
    // -13.4 at -2.41, 1 pass: -13.36 LUFS, peak -6.0; riff -14.5
    { "BRIGHT BITE", -0.41f },
    // -13.3 at -0.11, 1 pass: -13.34 LUFS, peak -4.8; riff -14.0
    { "OIL FIELD TWANG", 1.89f },
    // -13.4 at 1.95, 1 pass: -13.37 LUFS, peak -5.8; riff -14.1
    { "HONKY TONK CRUNCH", 3.95f },
    // -13.4 at 0.78, 1 pass: -13.36 LUFS, peak -6.7; riff -14.8
    { "MAIN STREET LEAD", 2.78f },
    // -13.3 at 2.70, 1 pass: -13.35 LUFS, peak -4.2; riff -13.2
    { "PORCH LIGHT BALLAD", 4.70f },
    // -13.4 at 1.31, 1 pass: -13.36 LUFS, peak -5.2; riff -14.5
    { "STEEL HORIZON", 3.31f },
    // -13.4 at 1.85, 1 pass: -13.35 LUFS, peak -2.1; riff -13.3
    { "RIVERBOAT TREMOLO", 3.85f },
    // -13.4 at 2.80, 1 pass: -13.37 LUFS, peak -4.1; riff -13.5
    { "HOT CHICKEN SOLO", 4.80f },
    // -13.4 at 0.97, 1 pass: -13.40 LUFS, peak -3.4; riff -13.2
    { "COMET DUST", 2.97f },
    // -13.4 at 6.53, 1 pass: -13.37 LUFS, peak -6.4; riff -14.4
    { "EVENT HORIZON", 8.53f },
    // -13.4 at -5.56, 1 pass: -13.40 LUFS, peak -5.5; riff -14.5
    { "ION STORM", -3.56f },
    // -13.4 at 1.94, 1 pass: -13.41 LUFS, peak -7.3; riff -13.6
    { "IIC+ RHYTHM", 3.94f },
    // -13.4 at 1.38, 1 pass: -13.37 LUFS, peak -7.3; riff -14.0
    { "IIC+ LEAD", 3.38f },
    // -13.4 at -12.55, 1 pass: -13.37 LUFS, peak -5.5; riff -14.2
    { "AQUA CLEAN", -10.55f },
    // -13.4 at -0.62, 1 pass: -13.39 LUFS, peak -5.3; riff -13.3
    { "CHIME TOWN", 1.38f },
    // -13.4 at 2.71, 1 pass: -13.37 LUFS, peak -3.7; riff -14.1
    { "BROWNFACE SOUL", 4.71f },
    // -13.4 at 5.72, 1 pass: -13.36 LUFS, peak -4.5; riff -14.5
    { "NASHVILLE SESSION LEAD", 7.72f },
    // -13.4 at -0.21, 1 pass: -13.38 LUFS, peak -8.2; riff -14.3
    { "ARENA COUNTRY", 1.79f },
    // -13.4 at 2.05, 1 pass: -13.37 LUFS, peak -4.2; riff -13.4
    { "ROCKABILLY TAPE ECHO", 4.05f },
} };
} // namespace

std::span<const FactoryRigTrim> factoryRigTrimMap() { return trims; }

} // namespace virn
