// What fixrec must write, computed the plain way: the whole input at once.
#pragma once

#include <cstdint>
#include <string>

std::string model_output(const std::string& input, std::int64_t width);
