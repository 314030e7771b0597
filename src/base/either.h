// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <type_traits>
#include <utility>
#include <variant>

namespace quillory {

// The failing side of an operation: a message ready to show to the user.
struct Left
{
    QString value;
};

// The succeeding side of an operation.
template<typename T> struct Right
{
    T value;
};
template<typename T> Right(T) -> Right<T>;

// Success that carries nothing: written as Right<void>{}.
template<> struct Right<void>
{
};

// Two-way result of an operation that can fail: exactly one of Left or Right.
template<typename T> class Either
{
public:
    Either(Left left) : m_value(std::in_place_index<0>, std::move(left)) {}
    Either(Right<T> right) : m_value(std::in_place_index<1>, std::move(right)) {}

    bool isLeft() const { return m_value.index() == 0; }
    bool isRight() const { return m_value.index() == 1; }
    // Only valid on the matching side.
    const QString &leftValue() const { return std::get<0>(m_value).value; }
    const T &rightValue() const { return std::get<1>(m_value).value; }

    // Calls exactly one continuation with the value of its side and hands back what
    // that continuation returns (normally a task the caller awaits). Await the
    // result within the same expression: the continuations are borrowed until then.
    template<typename OnLeft, typename OnRight> auto foldAsync(OnLeft &&onLeft, OnRight &&onRight) const
    {
        using Result = std::invoke_result_t<OnLeft, const QString &>;
        static_assert(std::is_same_v<Result, std::invoke_result_t<OnRight, const T &>>,
                      "both continuations must return the same type");
        if (isLeft())
            return std::forward<OnLeft>(onLeft)(leftValue());
        return std::forward<OnRight>(onRight)(rightValue());
    }

private:
    std::variant<Left, Right<T>> m_value;
};

// The result of an operation that has nothing to hand back when it succeeds.
template<> class Either<void>
{
public:
    Either(Left left) : m_value(std::in_place_index<0>, std::move(left)) {}
    Either(Right<void> right) : m_value(std::in_place_index<1>, right) {}

    bool isLeft() const { return m_value.index() == 0; }
    bool isRight() const { return m_value.index() == 1; }
    // Only valid on failure.
    const QString &leftValue() const { return std::get<0>(m_value).value; }

    // As Either<T>::foldAsync; the success continuation takes no argument.
    template<typename OnLeft, typename OnRight> auto foldAsync(OnLeft &&onLeft, OnRight &&onRight) const
    {
        using Result = std::invoke_result_t<OnLeft, const QString &>;
        static_assert(std::is_same_v<Result, std::invoke_result_t<OnRight>>,
                      "both continuations must return the same type");
        if (isLeft())
            return std::forward<OnLeft>(onLeft)(leftValue());
        return std::forward<OnRight>(onRight)();
    }

private:
    std::variant<Left, Right<void>> m_value;
};

} // namespace quillory
