/*
 * Builds errors from moved-in strings and renders them as text, such as "[E1] No tool (Context:
 * planner)", dropping the parenthesis when context is empty.
 */
#include "services/result.h"

namespace vortak::core {

std::string Error::toString() const
{
    std::string text = "[" + code + "] " + message;
    if (!context.empty())
        text += " (Context: " + context + ")";
    return text;
}

Error MakeError(std::string code, std::string message, std::string context)
{
    Error error;
    error.code = std::move(code);
    error.message = std::move(message);
    error.context = std::move(context);
    return error;
}

} // namespace vortak::core
