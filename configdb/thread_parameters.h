// Named parameters of the gateway's threads (TH_PARAMETERS), with the defaults of each thread
// type (TH_OPTIONS) standing in for values a thread does not hold yet.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "db/db_connection.h"

/// Names of the parameters the utility reads and writes outside the service dialogs.
namespace thread_parameter {
inline constexpr std::string_view kLogLevel = "LogLevel";  // of thread 1
inline constexpr std::string_view kDeviceName = "DeviceName";
inline constexpr std::string_view kDeviceClassId = "DeviceCLSID";
inline constexpr std::string_view kDeviceParameters = "DeviceParameters";
}  // namespace thread_parameter

/// A parameter's value: nothing, an integer (attribute kind 1) or a text (any other kind).
using ThreadParameter = std::variant<std::monostate, int32_t, std::string>;

/// Reads parameter `name` of thread `thread_id`: the thread's own value, else the default of
/// its type, else nothing. Texts come back trimmed. Returns false with `*error` on a
/// database failure (then `*value` is nothing).
bool GetThreadParameter(DbConnection& connection, int32_t thread_id, std::string_view name,
                        ThreadParameter* value, DbError* error);

/// Reads an integer parameter. Returns false with `*error` on a database failure, and when
/// the parameter has no value or is not a number (the conversion error a dialog reports).
bool GetThreadParameterInt(DbConnection& connection, int32_t thread_id, std::string_view name,
                           int32_t* value, DbError* error);

/// Reads a text parameter; nothing reads as empty, an integer as its decimal text.
bool GetThreadParameterText(DbConnection& connection, int32_t thread_id, std::string_view name,
                            std::string* value, DbError* error);

/// Writes parameter `name` of thread `thread_id`, creating its row with the thread's type on
/// the first write. An integer attribute keeps `value` in VALUE_INT and one blank in
/// VALUE_CHAR; a text attribute 0 and `value`. Meant to run inside the caller's transaction.
/// Returns false with `*error` when the name or thread is unknown, `value` does not fit the
/// attribute's kind, or a statement fails.
bool SetThreadParameter(DbConnection& connection, int32_t thread_id, std::string_view name,
                        const std::variant<int32_t, std::string>& value, DbError* error);
