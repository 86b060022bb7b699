#pragma once

namespace virn
{
class VirnProcessor;

// The ROVAVURAD amp family's models, loaded once per chain A on a thread of their own.
class RovavuradLoader
{
public:
    explicit RovavuradLoader(VirnProcessor& chainToServe) : chain(chainToServe) {}

private:
    [[maybe_unused]] VirnProcessor& chain;
};

} // namespace virn
