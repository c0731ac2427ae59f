#pragma once

#include <QString>

#include <utility>

namespace Dazeror {

// A failure as a value: adapters and the runtime hand these back instead of
// throwing, so one tier's trouble never unwinds through another's code.
struct LaneError
{
    QString domain;
    int code = 0;
    QString description;

    bool operator==(const LaneError &) const = default;
};

// Either a value or the LaneError that stood in its way. T must be
// default-constructible: a failed Expected holds T's empty value.
template<typename T>
class Expected
{
public:
    // No value and an empty error: what a result is before anything produced it.
    Expected() = default;
    Expected(T value) : m_value(std::move(value)), m_hasValue(true) {}
    Expected(LaneError error) : m_error(std::move(error)) {}

    bool hasValue() const { return m_hasValue; }
    explicit operator bool() const { return m_hasValue; }

    // Meaningful only with a value.
    const T &value() const { return m_value; }
    T &value() { return m_value; }
    // Meaningful only without a value.
    const LaneError &error() const { return m_error; }

private:
    T m_value{};
    bool m_hasValue = false;
    LaneError m_error;
};

} // namespace Dazeror
