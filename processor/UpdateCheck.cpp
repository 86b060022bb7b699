#include "processor/UpdateCheck.h"

namespace virn::update
{

std::atomic<bool> updateAbortFlag { false };

void shutdownUpdateCheck() { updateAbortFlag.store(true); }

} // namespace virn::update
