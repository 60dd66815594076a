// Feeds arbitrary Redis hash contents to the reader of shared session
// records: the first line is the session id, the following lines alternate
// field and value, as HGETALL gives them. Checks: a record is either
// refused with a reason or accepted with numbers in range, an id made of
// them and a 16-byte key digest; an accepted record written back as fields
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "relay/session_record_fields.h"

namespace {

bool same(const relay::session_record& a, const relay::session_record& b) {
    return a.number == b.number && a.second == b.second && a.id == b.id &&
           a.key_digest == b.key_digest && a.account == b.account && a.holder == b.holder &&
           a.created_ms == b.created_ms && a.client_joined == b.client_joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    if (lines.empty()) return 0;
    relay::record_fields fields;
    for (std::size_t i = 1; i + 1 < lines.size(); i += 2) fields.emplace_back(lines[i], lines[i + 1]);
    std::string why;
    const auto record = relay::record_from(lines[0], fields, why);
    if (!record) {
        qor_fuzz::check(!why.empty());
        return 0;
    }
    qor_fuzz::check(record->second >= 1);
    qor_fuzz::check(record->id == std::to_string(record->number) + ":" +
                                      std::to_string(record->second));
    qor_fuzz::check(record->key_digest.size() == 16);
    const auto written = relay::fields_of(*record);
    relay::record_fields again;
    for (std::size_t i = 0; i + 1 < written.size(); i += 2) again.emplace_back(written[i], written[i + 1]);
    const auto reread = relay::record_from(record->id, again, why);
    qor_fuzz::check(reread && same(*reread, *record));
    return 0;
}
