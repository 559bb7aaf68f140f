#pragma once

#include <chrono>
#include <functional>

namespace zanli::test {

// Polls condition every step until it holds (true) or timeout has passed (false; the condition
// is asked once more at the end, so a slow last step still counts).
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds timeout = std::chrono::seconds(30),
                std::chrono::milliseconds step = std::chrono::milliseconds(5));

}  // namespace zanli::test
