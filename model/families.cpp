// Every model family linked into the library, registered while the registry is created (see
// model/registry.h for how a family outside the core hooks in).
#include "model/registry.h"

#if __has_include("model/wavenet/wavenet_registration.h")
#include "model/wavenet/wavenet_registration.h"
#define VIRN_MODEL_HAS_WAVENET 1
#endif

namespace nam
{
void register_model_families(ConfigParserRegistry& registry)
{
    (void)registry;
#ifdef VIRN_MODEL_HAS_WAVENET
    wavenet::register_wavenet_family(registry);
#endif
}
} // namespace nam
