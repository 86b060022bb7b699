/*
 * Computes new pedal orders for drags and drops; each function returns a fresh order and leaves
 * its input untouched. Targets are boundaries between pedals, counted while the moved pedal is
 * still in place, so a move to the right loses one position once the pedal is taken out.
 */
#include "ui/pages/prefx/PedalReorder.h"

#include "rig/PedalOrderEdit.h"

#include <algorithm>

namespace virn::ui
{

namespace
{
bool isCapture(int code) { return code >= 7 && code <= 10; }
} // namespace

std::array<int, 7> moveBuiltin(const std::array<int, 7>& order, int code, int target)
{
    const auto at = std::find(order.begin(), order.end(), code);
    if (at == order.end() || target < 0 || target > 7)
        return order;
    const int from = int(at - order.begin());
    std::vector<int> rest(order.begin(), order.end());
    rest.erase(rest.begin() + from);
    // From 0..6, moving code 1 to boundary 4 takes it out at index 1 and reinserts it at 3, giving
    // 0, 2, 3, 1, 4, 5, 6.
    const int to = std::clamp(target > from ? target - 1 : target, 0, 6);
    rest.insert(rest.begin() + to, code);
    std::array<int, 7> moved {};
    std::copy(rest.begin(), rest.end(), moved.begin());
    return moved;
}

// Only places holding codes 0..6 are refilled, from left to right, so captures, REDSHIFT and
// SINGULARITY keep their positions.
PedalOrder withBuiltinOrder(const PedalOrder& order, const std::array<int, 7>& builtins)
{
    auto result = order;
    size_t next = 0;
    for (auto& code : result)
        if (code >= 0 && code <= 6 && next < builtins.size())
            code = builtins[next++];
    return result;
}

PedalOrder dropLowerItem(const PedalOrder& order, int code, int target)
{
    if (target >= 0)
        return insertIntoPedalOrder(order, code, target);
    if (target != homeTarget)
        return order;
    if (code == 11 || code == 12)
    {
        auto result = insertIntoPedalOrder(order, code, 0);
        // Both pedals have their home at the front, and REDSHIFT (11) stays ahead of SINGULARITY
        // (12) whichever was dropped last.
        if (result[0] == 12 && result[1] == 11)
            std::swap(result[0], result[1]);
        return result;
    }
    auto result = insertIntoPedalOrder(order, code, 7);
    for (int step = 0; step < numPedalStages; ++step)
    {
        const auto at = std::find(result.begin(), result.end(), code);
        // This check also ends the loop when the pedal is last, so the reads of at + 1 below stay
        // inside the order.
        if (at == result.end() || std::all_of(at + 1, result.end(), [](int c) { return isCapture(c); }))
            break;
        // Steps past captures with a lower code: 9, 7, 0 becomes 7, 9, 0 and stops at the built-in
        // pedal.
        if (isCapture(*(at + 1)) && *(at + 1) < code)
            std::iter_swap(at, at + 1);
        else
            break;
    }
    return result;
}

std::optional<PostOrder> moveLoopPedal(const PostOrder& order, int code, int boundary)
{
    if (boundary < 0)
        return std::nullopt;
    const auto at = std::find(order.begin(), order.end(), code);
    const int from = at == order.end() ? -1 : int(at - order.begin());
    const int to = std::clamp(boundary > from ? boundary - 1 : boundary, 0, 3);
    // Either boundary beside the pedal is no move: code 1 at index 1 gives 1 for boundaries 1 and
    // 2. The empty result covers this and a code that isn't in the order.
    if (to == from || from < 0)
        return std::nullopt;
    std::vector<int> rest(order.begin(), order.end());
    rest.erase(rest.begin() + from);
    rest.insert(rest.begin() + to, code);
    PostOrder moved {};
    std::copy(rest.begin(), rest.end(), moved.begin());
    return moved;
}

// Matches the home rule in dropLowerItem(): 11 and 12 in front, then the built-in pedals, then the
// captures in ascending order.
PedalOrder factoryPedalOrder() { return { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }; }

} // namespace virn::ui
