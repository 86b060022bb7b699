// Every model family linked into the library, registered while the registry is created (see
// model/registry.h for how a family outside the core hooks in).
#include "model/container.h"
#include "model/convnet.h"
#include "model/linear.h"
#include "model/lstm.h"
#include "model/registry.h"
#include "model/sequential.h"
#include "model/wavenet/wavenet_registration.h"

namespace nam
{
void register_model_families(ConfigParserRegistry& registry)
{
    container::register_container(registry);
    convnet::register_convnet(registry);
    linear::register_linear(registry);
    lstm::register_lstm(registry);
    sequential::register_sequential(registry);
    wavenet::register_wavenet_family(registry);
}

namespace
{
// Fill the registry before main, so that the first load on any thread finds it complete.
[[maybe_unused]] const bool registry_ready = (ConfigParserRegistry::instance(), true);
} // namespace
} // namespace nam
