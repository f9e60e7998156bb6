#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vortak::core {

// A failure of the standard-library layer: a code for programs, a sentence
// for the user and the component that raised it.
struct Error {
    std::string code;
    std::string message;
    std::string context;

    std::string toString() const;
};

Error MakeError(std::string code, std::string message, std::string context);

// Holds either a value or the error that prevented it. Callers test isOk()
// first; the throwing accessors only guard against misuse.
template <typename T>
class Result {
public:
    Result(const T& value) : m_data(std::in_place_index<0>, value) {}
    Result(Error&& error) : m_data(std::in_place_index<1>, std::move(error)) {}

    bool isOk() const { return m_data.index() == 0; }
    bool isError() const { return m_data.index() == 1; }

    T& value()
    {
        if (!isOk())
            throw std::runtime_error("Attempted to access value on Error Result: "
                                     + std::get<1>(m_data).toString());
        return std::get<0>(m_data);
    }
    const T& value() const { return const_cast<Result*>(this)->value(); }

    const Error& error() const
    {
        if (!isError())
            throw std::runtime_error("Attempted to access error on Ok Result");
        return std::get<1>(m_data);
    }

private:
    std::variant<T, Error> m_data;
};

template <>
class Result<void> {
public:
    Result() = default;
    Result(Error&& error) : m_error(std::move(error)) {}

    static Result ok() { return Result(); }

    bool isOk() const { return !m_error.has_value(); }
    bool isError() const { return m_error.has_value(); }

    const Error& error() const
    {
        if (!m_error)
            throw std::runtime_error("Attempted to access error on Ok Result<void>");
        return *m_error;
    }

private:
    std::optional<Error> m_error;
};

inline Result<void> Ok()
{
    return Result<void>::ok();
}

template <typename T>
Result<std::remove_cv_t<std::remove_reference_t<T>>> Ok(T&& value)
{
    using Value = std::remove_cv_t<std::remove_reference_t<T>>;
    return Result<Value>(static_cast<const Value&>(value));
}

} // namespace vortak::core
