/*
 * Lists the parameter ID behind each slot, expanded from the shared slot list, and resolves an ID
 * to its slot's address or nullptr.
 */
#include "params/ParamSlots.h"

#include <cstring>

namespace virn
{

const char* const paramSlotIds[numParamSlots] = {
#define VIRN_PARAM_SLOT(name) #name,
#define VIRN_PARAM_SLOT_AS(name, id) #id,
#include "params/ParamSlotList.h"
#undef VIRN_PARAM_SLOT
#undef VIRN_PARAM_SLOT_AS
};

int paramSlotIndex(const char* id) noexcept
{
    if (id == nullptr)
        return -1;
    for (int i = 0; i < numParamSlots; ++i)
        if (std::strcmp(paramSlotIds[i], id) == 0)
            return i;
    return -1;
}

ParamResolver paramSlotResolver(const ParamSlotTable& table)
{
    // Holds the table by reference: a copy would hand out addresses that later table changes never
    // reach.
    return [&table](const char* id) -> const std::atomic<float>* const* {
        const int index = paramSlotIndex(id);
        return index >= 0 ? &table[size_t(index)] : nullptr;
    };
}

} // namespace virn
