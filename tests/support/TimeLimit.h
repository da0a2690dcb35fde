// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <chrono>
#include <functional>
#include <optional>

namespace kelvaro::test {

// Runs work() in a child process and returns what it returned, or nothing
// when it did not finish within the limit (the child is then killed). For
// code that used to block for good, so a test fails instead of hanging.
// The child shares nothing with the test afterwards: what it finds out goes
// into the bytes it returns.
std::optional<QByteArray> finishedWithin(std::chrono::milliseconds limit,
                                         const std::function<QByteArray()>& work);

} // namespace kelvaro::test
