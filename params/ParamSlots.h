#pragma once

#include "params/ParamRef.h"

#include <array>
#include <atomic>

// The fixed order of the parameter-pointer table every chain stage reads through. A stage
// binds each of its parameters once, at construction, by parameter ID (resolveParam through
// paramSlotResolver) to the address of that parameter's slot; on the audio thread it reads
// through the address only, so no string work happens there. The processor's own reads use
// the slot names below. The order is written once, in ParamSlotList.h.

namespace virn
{

namespace slot
{
enum : int
{
#define VIRN_PARAM_SLOT(name) name,
#define VIRN_PARAM_SLOT_AS(name, id) name,
#include "params/ParamSlotList.h"
#undef VIRN_PARAM_SLOT
#undef VIRN_PARAM_SLOT_AS
    count
};
} // namespace slot

inline constexpr int numParamSlots = slot::count;
static_assert(numParamSlots == 416, "the parameter-pointer table holds 416 slots");

// The parameter ID behind every slot, in slot order.
extern const char* const paramSlotIds[numParamSlots];

// The table itself: slot i points at the raw value of parameter paramSlotIds[i].
using ParamSlotTable = std::array<std::atomic<float>*, numParamSlots>;

// The first slot that reads this parameter ID, or -1 when no slot does. Any thread; a
// linear search, so it belongs in construction code only.
int paramSlotIndex(const char* id) noexcept;

// The resolver the chain stages bind their ParamRefs through: an ID resolves to its slot's
// address in this table, so that every read follows what the table holds at the time (its
// live or its frozen values). The table must outlive every ParamRef bound through it.
ParamResolver paramSlotResolver(const ParamSlotTable& table);

} // namespace virn
