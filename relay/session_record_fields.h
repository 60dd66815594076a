#pragma once
// A session record as the fields of a Redis hash, and back. What comes back
// is checked: a record that another program wrote, or that is damaged, is
// refused instead of becoming a session.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "relay/session_registry.h"

namespace relay {

using record_fields = std::vector<std::pair<std::string, std::string>>;

// Field, value, field, value... for HSET.
std::vector<std::string> fields_of(const session_record& record);
// The record of session `id` in `fields` (HGETALL's pairs); empty when a
// field is missing or makes no sense, with `why` saying which.
std::optional<session_record> record_from(const std::string& id, const record_fields& fields,
                                          std::string& why);

}  // namespace relay
