// Named data carried inside the program, such as its icon ("MAINICON").
#pragma once

#include <span>
#include <string_view>

void RegisterResource(std::string_view name, std::span<const unsigned char> data);
// Empty when the program carries no resource of that name.
std::span<const unsigned char> FindResource(std::string_view name);
