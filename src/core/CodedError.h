// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>

namespace kelvaro {

// A failure that carries a numeric code. The send call tells failures apart
// only by this code (port busy, no such port, overflow, ...).
class CodedError : public std::runtime_error
{
public:
    CodedError(int code, const std::string& what) : std::runtime_error(what), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

// Code of a number that does not fit the 16-bit range it is stored in.
inline constexpr int kOverflowErrorCode = 6;

} // namespace kelvaro
