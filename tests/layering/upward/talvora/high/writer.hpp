#pragma once

#include "talvora/low/reader.hpp"
