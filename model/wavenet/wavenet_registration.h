#pragma once
// The WaveNet family's hook into the architecture registry (called once while the registry is built).

namespace nam
{
class ConfigParserRegistry;
}

namespace nam::wavenet
{
void register_wavenet_family(nam::ConfigParserRegistry& registry);
}
