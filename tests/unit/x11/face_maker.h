#pragma once
#include "forms/form.h"

#include <memory>

// The program's face window, loaded when first used.
std::unique_ptr<forms::Form> MakeFace();
