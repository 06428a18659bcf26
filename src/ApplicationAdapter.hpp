#pragma once

// An ApplicationListener whose operations do nothing; a program derives from it and overrides
// what it needs.

#include "ApplicationListener.hpp"

#include <cstdint>

namespace zid
{

class ApplicationAdapter : public ApplicationListener
{
public:
    void create() override {}
    void resize(int32_t, int32_t) override {}
    void render() override {}
    void pause() override {}
    void resume() override {}
    void dispose() override {}
};

} // namespace zid
