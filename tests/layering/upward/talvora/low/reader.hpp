#pragma once

#include "talvora/high/writer.hpp"
#include "talvora/shared.hpp"
