#pragma once

#include "params/ParamRef.h"
#include "params/ParameterLayout.h"

#include <map>
#include <memory>
#include <string>

namespace virn::test
{

// The real parameter layout as raw atomic values at their defaults, served to a chain the
// way the processor's slot table serves them.
class ChainTestParams
{
public:
    ChainTestParams()
    {
        for (auto& param : createParameters())
        {
            const std::string id = param->getParameterID().toStdString();
            auto value = std::make_unique<std::atomic<float>>(param->convertFrom0to1(param->getDefaultValue()));
            slots[id] = value.get();
            values[id] = std::move(value);
        }
    }

    ParamResolver resolver()
    {
        return [this](const char* id) -> const std::atomic<float>* const* {
            auto it = slots.find(id);
            return it == slots.end() ? nullptr : &it->second;
        };
    }

    void set(const std::string& id, float v) { values.at(id)->store(v); }
    float get(const std::string& id) const { return values.at(id)->load(); }

private:
    std::map<std::string, std::unique_ptr<std::atomic<float>>> values;
    std::map<std::string, const std::atomic<float>*> slots;
};

} // namespace virn::test
