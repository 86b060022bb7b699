/*
 * Keeps one process-wide map from architecture name to parser: the first access builds it and lets
 * the families register, and a later lookup runs the stored parser, which returns the object that
 * will create the model.
 */
#include "model/registry.h"

#include <stdexcept>

namespace nam
{
ConfigParserRegistry& ConfigParserRegistry::instance()
{
    // The hook is given r directly, because calling instance() from inside this initialiser would
    // re-enter a static that is still being initialised.
    static ConfigParserRegistry* registry = [] {
        static ConfigParserRegistry r;
        register_model_families(r);
        return &r;
    }();
    return *registry;
}

void ConfigParserRegistry::add(const std::string& name, ConfigParser parser)
{
    // emplace alone would silently keep the old parser, so a duplicate is refused first.
    if (parsers.count(name) != 0)
        throw std::runtime_error("Config parser already registered for: " + name);
    parsers.emplace(name, std::move(parser));
}

std::unique_ptr<ModelConfig> ConfigParserRegistry::parse(const std::string& name, const nlohmann::json& config,
                                                         double expected_sample_rate) const
{
    const auto it = parsers.find(name);
    if (it == parsers.end())
        throw std::runtime_error("No config parser registered for architecture: " + name);
    return it->second(config, expected_sample_rate);
}

bool ConfigParserRegistry::has(const std::string& name) const { return parsers.count(name) != 0; }

void register_config_parser(const std::string& name, ConfigParser parser)
{
    ConfigParserRegistry::instance().add(name, std::move(parser));
}
} // namespace nam
